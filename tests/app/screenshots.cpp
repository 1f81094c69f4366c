// Not a test: renders the main window (idle, and as it looks during an update)
// and the About box to PNG files in the folder given, offscreen.
//   app_screenshots <folder>
#include "app/main/dravo_updator_app.h"
#include "app/main/dravo_updator_dlg.h"
#include "tests/support/framework/afx_test.h"
#include "platform/winmm/calls/backend_select.h"
#include "tests/support/winmm_fake/fake_backend.h"
#include "res/resource.h"
#include "tests/app/active_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Sets up one offscreen GUI session whose fake MIDI backend lists Synth and Lumora, then shows the
// main window modally. The callback queued before DoModal takes all three pictures from within the
// modal run, opens the About box through a system command with its own queued callback, and then
// ends the window.
CDravoUpdatorApp theApp;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The last argument 0 keeps a platform the caller has already set; only an unset variable
    // becomes offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A fresh runtime folder keeps this run's instance locks apart from any other running copy; it
    // is removed before exit.
    std::string runtime = (std::filesystem::temp_directory_path() / "app-screenshots-XXXXXX").string();
    if (mkdtemp(runtime.data()) == nullptr)
        return 1;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    bool saved = true;
    {
        afxtest::CGuiSession gui(argc, argv);
        dravo::winmm::FakeBackend fake;
        fake.AddOutput("Synth");
        fake.AddOutput("Lumora");
        fake.AddInput("Lumora");
        dravo::winmm::UseBackends({&fake});
        // Copy 1 looks for unnumbered names, so Lumora is pre-selected in both lists.
        theApp.m_nInstance = 1;

        CDravoUpdatorDlg window;
        theApp.m_pMainWnd = &window;
        afxtest::OnNextModal([&] {
            // The save comes before the `&& saved`, so every picture is still attempted after one
            // has failed.
            saved = afxtest::SaveScreenshot(window, (folder / "main-window.png").string()) && saved;

            // As the worker leaves it halfway through writing the boot image.
            for (const int id : {IDC_MIDI_IN, IDC_MIDI_OUT, IDOK, IDC_RESCAN_DEVICE})
                window.GetDlgItem(id)->EnableWindow(FALSE);
            window.ShowStep("5/9");
            window.ShowStatus("Data transmit  73728 / 143360 ");
            window.SetProgressRange(0, 143360);
            window.SetProgress(73728);
            saved = afxtest::SaveScreenshot(window, (folder / "main-window-updating.png").string()) && saved;

            afxtest::OnNextModal([&] {
                if (CDialog* about = dravo::test::ActiveModalDialog()) {
                    saved = afxtest::SaveScreenshot(*about, (folder / "about-box.png").string()) && saved;
                    about->EndDialog(IDOK);
                } else {
                    // Finding no modal dialog counts as a picture that could not be saved.
                    saved = false;
                }
            });
            window.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            window.EndDialog(IDCANCEL);
        });
        window.DoModal();
        theApp.m_pMainWnd = nullptr;
        // This runs before the fake is destroyed at the closing brace.
        dravo::winmm::ResetBackends();
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    if (!saved)
        std::fprintf(stderr, "a picture could not be saved\n");
    return saved ? 0 : 1;
}
