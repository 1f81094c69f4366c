// Builds the window of a dialog from its parsed template.
#pragma once

#include "platform/framework/dialog_template.h"
#include "platform/framework/qt/dialog_host.h"

#include <QFont>

namespace afx::qt {

// The template's font, or the application's when it names none. A face the
// system lacks (say "MS UI Gothic") falls back to Qt's choice at the same size.
QFont DialogFont(const DialogTemplate& dialogTemplate);

// Base units of a font, computed as Windows does for dialogs.
DialogBaseUnits BaseUnitsOf(const QFont& font);

AfxDialogHost* BuildDialog(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner);

} // namespace afx::qt
