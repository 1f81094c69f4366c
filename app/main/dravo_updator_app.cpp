#include "app/main/dravo_updator_app.h"

#include "app/product/build_notes.h"
#include "app/product/instance_claim.h"
#include "app/main/dravo_updator_dlg.h"
#include "app/main/probe.h"
#include "app/main/window_options.h"
#include "update/stand_in_guard.h"

#include <cstdio>
#include <memory>
#include <string>

BEGIN_MESSAGE_MAP(CDravoUpdatorApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

namespace {
// The application object of this kind, while it exists (there is at most one CWinApp).
const CDravoUpdatorApp* g_updaterApp = nullptr;
} // namespace

// No name given: the framework names the application after the executable.
CDravoUpdatorApp::CDravoUpdatorApp()
{
    g_updaterApp = this;
}

CDravoUpdatorApp::~CDravoUpdatorApp()
{
    if (g_updaterApp == this)
        g_updaterApp = nullptr;
}

BOOL CDravoUpdatorApp::InitInstance()
{
    // The progress bar's class is one of these.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();

    const dravo::WindowOptions options = dravo::ParseWindowOptions(m_arguments);
    if (options.version) {
        std::fputs(dravo::VersionLine("lumora-updater").c_str(), stdout);
        std::fflush(stdout);
        return FALSE;
    }
    if (options.allowStandInImages)
        dravo::AllowStandInImagesOnAnyUnit();

    if (!ClaimInstanceNumber()) {
        CString refusal;
        refusal.Format(INSTANCE_REFUSAL_FORMAT, MAX_INSTANCES);
        dravo::ProbeReport("refused", refusal.str());
        AfxMessageBox(refusal, MB_OK);
        return FALSE;
    }

    {
        auto window = std::make_unique<CDravoUpdatorDlg>();
        m_pMainWnd = window.get();
        window->DoModal();
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

BOOL CDravoUpdatorApp::ClaimInstanceNumber()
{
    for (std::int32_t n = 1; n <= MAX_INSTANCES; ++n) {
        // The title of copy n is also the name of its mutex.
        m_hInstanceMutex = dravo::ClaimInstance(n);
        if (m_hInstanceMutex != nullptr) {
            m_nInstance = n;
            return TRUE;
        }
    }
    return FALSE;
}

std::int32_t CurrentInstanceNumber()
{
    return g_updaterApp != nullptr ? g_updaterApp->GetInstanceNumber() : 1;
}
