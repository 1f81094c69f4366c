// Creates the widget of one dialog-template control at its converted frame.
#pragma once

#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"

#include <QLineEdit>
#include <QWidget>

namespace afx::qt {

// What class a control is; "Button", "Edit", "Static", "ComboBox" and the
// progress bar are built as their Qt counterparts, anything else as an empty frame.
QWidget* CreateControl(const DialogItemTemplate& item, bool extended, QWidget* dialog, DialogBaseUnits units,
                       bool& madeDefaultButton);

// Read-only edits are drawn on the dialog's background, as Windows draws them.
void SetEditReadOnly(QLineEdit& edit, bool readOnly);

} // namespace afx::qt
