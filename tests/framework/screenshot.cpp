// Renders a dialog template of the program as the framework builds it and
// saves it as a PNG:  framework_screenshot <out.png> [template id, default 103]
#include "platform/framework/afx.h"
#include "tests/support/framework/afx_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png> [template id]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const UINT id = argc > 2 ? static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)) : 103;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    afxtest::CGuiSession gui(argc, argv);

    CDialog dialog(id);
    bool saved = false;
    afxtest::OnNextModal([&] {
        saved = afxtest::SaveScreenshot(dialog, path);
        dialog.EndDialog(IDCANCEL);
    });
    if (dialog.DoModal() < 0) {
        std::fprintf(stderr, "no dialog template %u\n", id);
        return 1;
    }
    if (!saved) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
