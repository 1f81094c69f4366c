// CDialog on Qt: template lookup, the modal run and the window's end.
#include "platform/framework/portable/trace.h"
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/dialog_build.h"
#include "platform/framework/qt/gui_thread.h"

#include <QWidget>

namespace {

// Returns an empty span when the dialog resource cannot be found, loaded or locked; DoModal treats
// empty as missing.
std::span<const std::uint8_t> TemplateResource(UINT id)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_DIALOG_ID));
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found)};
}

// The window a new dialog is modal over: the given parent, else the
// application's main window (unless that is the dialog itself).
QWidget* OwnerWidget(const CDialog& dialog, CWnd* parent)
{
    CWnd* owner = parent ? parent : AfxGetMainWnd();
    if (!owner || owner == &dialog)
        return nullptr;
    // window() gives the owner's top-level window, so a child control as parent still makes the
    // dialog modal over its frame.
    QWidget* widget = AfxBackend::Widget(*owner);
    return widget ? widget->window() : nullptr;
}

void FocusFirstTabStop(const AfxDialogHost& host)
{
    for (const auto& control : host.Controls()) {
        // isHidden rather than isVisible, because this runs before exec shows the host, when every
        // control reads as invisible.
        if (control && (control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && !control->isHidden()) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd)
    , m_pDialogImpl(std::make_unique<CDialogImpl>())
{
    m_pDialogImpl->templateId = nIDTemplate;
}

CDialog::CDialog()
    : m_pDialogImpl(std::make_unique<CDialogImpl>())
{
}

CDialog::~CDialog() = default;

// The bytes are copied, so the caller's buffer need not outlive DoModal; an empty template is
// refused and leaves the dialog unchanged.
BOOL CDialog::InitModalIndirect(std::span<const std::uint8_t> dialogTemplate, CWnd* pParentWnd)
{
    if (dialogTemplate.empty())
        return FALSE;
    m_pDialogImpl->indirect = true;
    m_pDialogImpl->indirectTemplate.assign(dialogTemplate.begin(), dialogTemplate.end());
    m_pParentWnd = pParentWnd;
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    // Stays -1 when the dialog is already running, there is no application object, or the template
    // is missing or fails to parse.
    INT_PTR result = -1;
    afx::qt::RunOnGui([&] {
        CDialogImpl& impl = *m_pDialogImpl;
        if (impl.running || !QCoreApplication::instance())
            return;
        const std::span<const std::uint8_t> bytes = impl.indirect ? std::span<const std::uint8_t>(impl.indirectTemplate)
                                                                  : TemplateResource(impl.templateId);
        afx::DialogTemplate parsed;
        const afx::TemplateStatus status = afx::ParseDialogTemplate(bytes, parsed);
        if (bytes.empty() || status != afx::TemplateStatus::Ok) {
            AFX_TRACE("DoModal: dialog template %u is missing or malformed (%d)\n", impl.templateId,
                      static_cast<int>(status));
            return;
        }

        QWidget* owner = OwnerWidget(*this, m_pParentWnd);
        AfxDialogHost* host = afx::qt::BuildDialog(*this, parsed, owner);
        impl.host = host;
        impl.running = true;
        impl.ended = false;
        impl.result = 0;
        AfxBackend::WndImpl(*this).widget = host;

        // A FALSE return leaves focus where OnInitDialog put it.
        if (OnInitDialog())
            FocusFirstTabStop(*host);

        // EndDialog inside OnInitDialog sets ended while the host is still hidden, so the loop is
        // skipped and the stored result returned.
        if (!impl.ended) {
            // Windows disables the owner for the run; with no owner nothing else is blocked.
            host->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
            afx::qt::ArmModalHook(host);
            const afx::qt::ModalLoopScope loop(host);
            host->exec();
        }

        // The window is destroyed: OnDestroy still sees its controls.
        AfxBackend::Dispatch(*this, WM_DESTROY, 0, 0);
        // After WM_DESTROY, Detach stops later Qt events from reaching the CDialog while the host
        // is deleted.
        host->Detach();
        AfxBackend::WndImpl(*this).widget = nullptr;
        impl.host = nullptr;
        delete host; // controls go with it, and every wrapper's pointer to them
        impl.temporaries.clear();
        // Clearing the per-run state lets the same CDialog run DoModal again from a clean start.
        AfxBackend::MenuImpl(impl.systemMenu).items.clear();
        impl.running = false;
        result = impl.result;
    });
    return result;
}

void CDialog::EndDialog(int nResult)
{
    afx::qt::RunOnGui([&] {
        CDialogImpl& impl = *m_pDialogImpl;
        // Only the first call of a run counts; later calls and calls outside DoModal are ignored.
        if (!impl.running || impl.ended)
            return;
        impl.ended = true;
        impl.result = nResult;
        // done ends exec only when the host is shown; otherwise DoModal sees the ended flag and
        // skips the loop.
        if (impl.host && impl.host->isVisible())
            impl.host->done(nResult);
    });
}
