// What a backend does around the run of the program (AfxWinMain, the same for
// every backend): its GUI for the length of the run, made before the
// application object is looked at and gone after its Run.
#pragma once

#include <memory>

namespace afx {

class GuiRun {
public:
    virtual ~GuiRun() = default;
};

// Names an application object that gave no name after the executable.
std::unique_ptr<GuiRun> StartGuiRun(int& argc, char** argv);

} // namespace afx
