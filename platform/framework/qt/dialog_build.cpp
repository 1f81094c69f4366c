/*
 * Builds the QDialog host for a parsed template. Style bits choose the window buttons, and the
 * template font gives the base units that convert the dialog and every control rectangle to
 * pixels. Controls are created in template order through CreateControl, and each button's click is
 * wired to a WM_COMMAND. Tab order follows the template order.
 */
#include "platform/framework/qt/dialog_build.h"

#include "platform/framework/qt/control_factory.h"
#include "platform/framework/qt/widget_props.h"
#include "platform/framework/qt/widget_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace afx::qt {

// A field overrides the application font only when set: a non-positive point size or weight keeps
// the default, and the weight is clamped to 1..1000 before the cast.
QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font = QApplication::font();
    if (!dialogTemplate.hasFont)
        return font;
    font.setFamily(QString::fromStdU16String(dialogTemplate.typeface));
    if (dialogTemplate.pointSize > 0)
        font.setPointSize(dialogTemplate.pointSize);
    if (dialogTemplate.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(dialogTemplate.weight, 1, 1000)));
    font.setItalic(dialogTemplate.italic);
    return font;
}

// The advance of the 52 Latin letters is the width measure passed to BaseUnitsFromFont with the
// line height.
DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int extent =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // QFontMetrics::height() is ascent + descent, which is what Windows takes.
    return BaseUnitsFromFont(extent, metrics.height());
}

AfxDialogHost* BuildDialog(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner)
{
    auto* host = new AfxDialogHost(dialog, owner);
    const DWORD style = dialogTemplate.style;

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION is tested as a whole mask, so a style with only part of it gets no title bar.
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    // With CustomizeWindowHint, only the hints added here appear, and the minimize and maximize
    // buttons also need WS_SYSMENU.
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    host->setWindowFlags(flags);
    host->setProperty(kPropStyle, static_cast<uint>(style));
    host->setProperty(kPropExStyle, static_cast<uint>(dialogTemplate.exStyle));
    host->setProperty(kPropDialogUnits,
                      QRect(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy));

    const QFont font = DialogFont(dialogTemplate);
    host->setFont(font);
    const DialogBaseUnits units = BaseUnitsOf(font);
    host->SetBaseUnits(units);

    // The template's size is the client area.
    const PixelRect frame = DialogRectToPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy,
                                               units);
    // Only WS_THICKFRAME dialogs can be resized; others are fixed at the converted size.
    if (style & WS_THICKFRAME)
        host->resize(frame.width, frame.height);
    else
        host->setFixedSize(frame.width, frame.height);

    SetWidgetText(host, Utf16ToUtf8(dialogTemplate.title));

    // Shared by all items, so only the first BS_DEFPUSHBUTTON becomes the default button.
    bool madeDefaultButton = false;
    QWidget* previousTabStop = nullptr;
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        QWidget* control = CreateControl(item, dialogTemplate.extended, host, units, madeDefaultButton);
        host->AddControl(control);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // A click is WM_COMMAND with BN_CLICKED, as the button tells its dialog on Windows.
            const int id = ControlId(control);
            QObject::connect(button, &QAbstractButton::clicked, host, [host, id] { host->Command(id, BN_CLICKED); });
        }
        // Template order is the tab order.
        if (control->focusPolicy() & Qt::TabFocus) {
            // Controls without tab focus are skipped, so each tab stop links straight to the next
            // tab stop.
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, control);
            previousTabStop = control;
        }
    }
    return host;
}

} // namespace afx::qt
