// CProgressCtrl on QProgressBar, which differs from the Windows control in
// two ways handled here: it ignores (rather than clamps) an out-of-range
// value, and it shows a "busy" animation when its range is empty.
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/gui_thread.h"

#include <QProgressBar>

#include <algorithm>

namespace {

// The bar is given 0..1 for an empty range, so the range and position the caller asked for are
// kept in these properties. Every getter reads its answer from them.
constexpr char kPropLower[] = "afxRangeLower";
constexpr char kPropUpper[] = "afxRangeUpper";
constexpr char kPropPos[] = "afxPos";

struct Range {
    int lower;
    int upper;
};

// Before the first SetRange32 the property is invalid, so the bar's own range is returned.
Range RangeOf(const QProgressBar& bar)
{
    const QVariant lower = bar.property(kPropLower);
    if (!lower.isValid())
        return {bar.minimum(), bar.maximum()};
    return {lower.toInt(), bar.property(kPropUpper).toInt()};
}

int PosOf(const QProgressBar& bar)
{
    const QVariant pos = bar.property(kPropPos);
    return pos.isValid() ? pos.toInt() : bar.value();
}

// The bounds are ordered first so that a reversed range still clamps. For example, range {10, 0}
// with pos 15 gives low 0, high 10, and the result is 10.
int Clamp(int pos, Range range)
{
    const int low = std::min(range.lower, range.upper);
    const int high = std::max(range.lower, range.upper);
    return std::clamp(pos, low, high);
}

void Show(QProgressBar& bar, Range range, int pos)
{
    // Range {5, 5} shows as 0..1 at 0, while the properties still hold 5, 5 and position 5.
    if (range.lower < range.upper) {
        bar.setRange(range.lower, range.upper);
        bar.setValue(pos);
    } else {
        // An empty (or reversed) range draws an empty bar, never the busy animation.
        bar.setRange(0, 1);
        bar.setValue(0);
    }
}

// Runs `function` on the GUI thread with the QProgressBar behind wnd. If wnd has no widget, or its
// widget is not a progress bar, `fallback` is returned.
template <class Result, class Function>
Result WithBar(const CWnd& wnd, Result fallback, Function&& function)
{
    Result result = fallback;
    afx::qt::RunOnGui([&] {
        if (auto* bar = qobject_cast<QProgressBar*>(AfxBackend::Widget(wnd)))
            result = function(*bar);
    });
    return result;
}

} // namespace

void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    // The int result is unused; it only lets the setter share WithBar with the getters.
    WithBar(*this, 0, [&](QProgressBar& bar) {
        const Range range{nLower, nUpper};
        // The old position is clamped into the new range before it is stored. For example,
        // position 50 with a new range of 0..20 becomes 20.
        const int pos = Clamp(PosOf(bar), range);
        bar.setProperty(kPropLower, nLower);
        bar.setProperty(kPropUpper, nUpper);
        bar.setProperty(kPropPos, pos);
        Show(bar, range, pos);
        return 0;
    });
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    const Range range = WithBar(*this, Range{0, 0}, [](QProgressBar& bar) { return RangeOf(bar); });
    nLower = range.lower;
    nUpper = range.upper;
}

int CProgressCtrl::SetPos(int nPos)
{
    return WithBar(*this, 0, [&](QProgressBar& bar) {
        // The stored position before this call, not the nPos just passed, is what SetPos returns.
        const int previous = PosOf(bar);
        const Range range = RangeOf(bar);
        const int pos = Clamp(nPos, range);
        bar.setProperty(kPropPos, pos);
        Show(bar, range, pos);
        return previous;
    });
}

int CProgressCtrl::GetPos() const
{
    return WithBar(*this, 0, [](QProgressBar& bar) { return PosOf(bar); });
}
