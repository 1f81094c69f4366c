// The program's main(): the framework runs the application object. mingw's
// start-up code calls main for GUI-subsystem programs too.
#include "platform/framework/afx_app.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
