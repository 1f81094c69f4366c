/*
 * Converts window texts between the API's ANSI byte strings and the QStrings that widgets display.
 * SetWidgetText writes the converted text into whatever text slot the widget kind has, whether
 * title, label, button, line edit or group title. It then records both the original bytes and the
 * text the widget reports afterwards. WidgetText returns those bytes for as long as the widget
 * still shows that recorded text, and the widget's own text as UTF-8 once it differs. A combo box
 * is read from its selected item's data instead.
 */
#include "platform/framework/qt/widget_text.h"

#include "platform/framework/ansi_text.h"
#include "platform/framework/qt/widget_props.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace afx::qt {
namespace {

// The text the widget shows now, where it has one.
bool CurrentText(const QWidget* widget, QString& text)
{
    // Top-level windows are checked first, so a top-level widget yields its title whatever its
    // class.
    if (widget->isWindow()) {
        text = widget->windowTitle();
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        text = edit->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = group->title();
    } else {
        // Other widget kinds have no text to compare against the recorded one.
        return false;
    }
    return true;
}

} // namespace

QString DisplayString(std::string_view bytes)
{
    const std::string utf8 = AnsiToDisplayUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void SetWidgetText(QWidget* widget, std::string_view bytes)
{
    QString shown = DisplayString(bytes);
    if (widget->isWindow()) {
        widget->setWindowTitle(shown);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Unless the control has SS_NOPREFIX, a label's access key marks are stripped before it is
        // shown.
        if (!(ControlStyle(widget) & SS_NOPREFIX)) {
            const std::string stripped = StripAccessKeyMarks(shown.toStdString());
            shown = QString::fromStdString(stripped);
        }
        label->setText(shown);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(shown); // Qt reads '&' as the access key mark, as Windows does
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(shown);
    }
    // The recorded text is read back from the widget rather than taken from `shown`, so a later
    // comparison uses exactly what the widget returns. Widgets without a text slot record `shown`.
    QString current;
    if (!CurrentText(widget, current))
        current = shown;
    // The bytes are copied, so the caller's string_view need not outlive this call.
    widget->setProperty(kPropTextBytes, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    widget->setProperty(kPropTextShown, current);
}

std::string WidgetText(const QWidget* widget)
{
    // The selected item's data must hold its bytes; with nothing selected (index -1) the text is
    // empty.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // A drop-down list's text is its selected item's.
        const QByteArray bytes = combo->currentIndex() < 0 ? QByteArray()
                                                           : combo->itemData(combo->currentIndex()).toByteArray();
        return bytes.toStdString();
    }
    const QByteArray bytes = widget->property(kPropTextBytes).toByteArray();
    QString current;
    if (!CurrentText(widget, current))
        return bytes.toStdString();
    // If the edit was set from bytes and the user then typed "abc", the two differ, and "abc"
    // comes back as UTF-8 rather than in the ANSI code page.
    if (widget->property(kPropTextShown).toString() == current)
        return bytes.toStdString();
    // Changed since (typed by the user): give what it shows.
    return current.toUtf8().toStdString();
}

} // namespace afx::qt
