// The process's GUI: the QApplication with the settings the framework relies
// on, and the application's name.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace afx::qt {

class GuiSession {
public:
    // `argc` must outlive the session (Qt keeps a reference to it).
    GuiSession(int& argc, char** argv);
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;
    ~GuiSession();

private:
    std::unique_ptr<QApplication> m_app; // null when one existed already
};

// The executable's file name without its extension.
std::string ExecutableBaseName();

} // namespace afx::qt
