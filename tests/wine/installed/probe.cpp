// installed_app_probe EXE: starts the program at EXE and checks that its main
// window comes up with the title of copy 1, then closes it. Prints the title.
// Exit 0 when the title is right and the program ended on its own; 1 otherwise.
#include "app/product/build_notes.h"
#include "tests/wine/app/child_process.h"
#include "tests/wine/app/windows_of.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD WINDOW_TIMEOUT_MS = 60'000; // a cold start under Wine on a busy machine
constexpr DWORD EXIT_TIMEOUT_MS = 10'000;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: installed_app_probe EXE\n");
        return 2;
    }
    wintest::CChildProcess app;
    if (!app.Start(argv[1])) {
        std::fprintf(stderr, "could not start %s\n", argv[1]);
        return 1;
    }
    const HWND main = wintest::WaitForMainWindow(app.Id(), WINDOW_TIMEOUT_MS);
    if (main == nullptr) {
        std::fprintf(stderr, "no main window within %lu ms\n", static_cast<unsigned long>(WINDOW_TIMEOUT_MS));
        return 1;
    }
    const std::string title = wintest::TextOf(main);
    const std::string expected = dravo::WindowTitle(1);
    std::printf("title: %s\n", title.c_str());
    PostMessageA(main, WM_CLOSE, 0, 0);
    const bool ended = app.WaitExit(EXIT_TIMEOUT_MS);
    if (title != expected) {
        std::fprintf(stderr, "expected the title \"%s\"\n", expected.c_str());
        return 1;
    }
    if (!ended) {
        std::fprintf(stderr, "the program did not end on WM_CLOSE\n");
        return 1;
    }
    return 0;
}
