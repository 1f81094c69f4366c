/*
 * Returns the dialog hosted by Qt's active modal widget, or null when there is none or it hosts no
 * dialog.
 */
#include "tests/app/active_dialog.h"

#include "platform/framework/qt/dialog_host.h"

#include <QApplication>

namespace dravo::test {

CDialog* ActiveModalDialog()
{
    auto* host = dynamic_cast<AfxDialogHost*>(QApplication::activeModalWidget());
    return host != nullptr ? host->Dialog() : nullptr;
}

} // namespace dravo::test
