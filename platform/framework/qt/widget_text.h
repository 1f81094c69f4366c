// Window texts: byte strings in the ANSI code page on the API side, QString
// in the widgets. The bytes set are kept, and given back as long as the
// widget still shows what they showed.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace afx::qt {

QString DisplayString(std::string_view bytes);

void SetWidgetText(QWidget* widget, std::string_view bytes);
std::string WidgetText(const QWidget* widget);

} // namespace afx::qt
