// CComboBox on QComboBox. Each item keeps the bytes it was added with.
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/widget_text.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// Runs the function on the window's QComboBox through RunOnGui; when the widget is null or not a
// QComboBox the fallback is returned unchanged.
template <class Result, class Function>
Result WithCombo(const CWnd& wnd, Result fallback, Function&& function)
{
    Result result = fallback;
    afx::qt::RunOnGui([&] {
        if (auto* combo = qobject_cast<QComboBox*>(AfxBackend::Widget(wnd)))
            result = function(*combo);
    });
    return result;
}

} // namespace

void CComboBox::ResetContent()
{
    WithCombo(*this, 0, [](QComboBox& combo) {
        combo.clear();
        return 0;
    });
}

int CComboBox::AddString(LPCSTR lpszString)
{
    if (!lpszString)
        return CB_ERR;
    return WithCombo(*this, CB_ERR, [&](QComboBox& combo) {
        const int selected = combo.currentIndex();
        // The original bytes are stored as item data, so text read back is exactly what was added,
        // whatever the display conversion does.
        const QByteArray bytes(lpszString);
        // QComboBox selects the first item added to an empty list; a Windows
        // list stays unselected, and nobody should see a selection come and go.
        const QSignalBlocker quiet(&combo);
        combo.addItem(afx::qt::DisplayString(lpszString), bytes);
        // Restores the earlier index, which is -1 for a list that was empty, so adding an item
        // changes no selection.
        if (combo.currentIndex() != selected)
            combo.setCurrentIndex(selected);
        // addItem appends, so the new item is the last one.
        return combo.count() - 1;
    });
}

int CComboBox::GetCount() const
{
    return WithCombo(*this, 0, [](QComboBox& combo) { return combo.count(); });
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    return WithCombo(*this, CB_ERR, [&](QComboBox& combo) {
        if (nIndex < 0 || nIndex >= combo.count())
            return CB_ERR;
        // A length in stored bytes, not in displayed characters.
        return static_cast<int>(combo.itemData(nIndex).toByteArray().size());
    });
}

int CComboBox::GetLBText(int nIndex, CString& rString) const
{
    std::string text;
    const int length = WithCombo(*this, CB_ERR, [&](QComboBox& combo) {
        if (nIndex < 0 || nIndex >= combo.count())
            return CB_ERR;
        text = combo.itemData(nIndex).toByteArray().toStdString();
        return static_cast<int>(text.size());
    });
    // On failure text stays empty, so rString is cleared as well as CB_ERR being returned.
    rString = CString(std::move(text));
    return length;
}

int CComboBox::SetCurSel(int nSelect)
{
    return WithCombo(*this, CB_ERR, [&](QComboBox& combo) {
        // Any out-of-range index, including -1, clears the selection and returns CB_ERR.
        if (nSelect < 0 || nSelect >= combo.count()) {
            combo.setCurrentIndex(-1);
            return CB_ERR;
        }
        combo.setCurrentIndex(nSelect);
        return nSelect;
    });
}

int CComboBox::GetCurSel() const
{
    return WithCombo(*this, CB_ERR, [](QComboBox& combo) {
        const int index = combo.currentIndex();
        // No selection is reported as CB_ERR.
        return index < 0 ? CB_ERR : index;
    });
}
