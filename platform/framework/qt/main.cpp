// The program's main(): the framework runs the application object.
#include "platform/framework/afx_app.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
