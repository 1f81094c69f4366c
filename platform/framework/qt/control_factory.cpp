/*
 * Turns one parsed dialog-template item into a child widget of the dialog. CreateControl picks a
 * builder by the item's class name, and each builder maps that class's style bits onto a Qt
 * widget. CreateControl then stores the id, class, styles and dialog-unit rectangle as properties
 * and sets pixel geometry, text, focus policy, enabled state and visibility. The caller owns
 * madeDefaultButton and passes the same flag for every item of one dialog. CEdit::SetReadOnly also
 * calls SetEditReadOnly, so a read-only edit looks the same from the template or at run time.
 */
#include "platform/framework/qt/control_factory.h"

#include "platform/framework/afx_app.h"
#include "platform/framework/portable/trace.h"
#include "platform/framework/qt/icons.h"
#include "platform/framework/qt/widget_props.h"
#include "platform/framework/qt/widget_text.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace afx::qt {
namespace {

// Windows' system icon size; an icon static ignores its template size.
constexpr int kIconSide = 32;

// Reads the low two style bits: 1 centres, 2 right-aligns, and 0 or 3 align left; edits and text
// statics both use it.
Qt::Alignment HorizontalAlignment(DWORD style)
{
    switch (style & 0x3) {
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Group boxes become QGroupBox; any other type that is not a push button is traced and still built
// as a QPushButton.
QWidget* MakeButton(const DialogItemTemplate& item, QWidget* dialog, bool& madeDefaultButton)
{
    const DWORD type = item.style & BS_TYPEMASK;
    if (type == BS_GROUPBOX)
        return new QGroupBox(dialog);
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
        AFX_TRACE("dialog template: button type %u is shown as a push button\n", static_cast<unsigned>(type));
    auto* button = new QPushButton(dialog);
    // Enter presses the focused push button, else the default one, as in Windows dialogs.
    button->setAutoDefault(true);
    // Qt has one default button; the first one the template marks gets it.
    if (type == BS_DEFPUSHBUTTON && !madeDefaultButton) {
        button->setDefault(true);
        madeDefaultButton = true;
    }
    return button;
}

// Icon statics get a picture only from an ordinal title, and the handle is kept under kPropIcon
// for CStatic::GetIcon and SetIcon; a failed load leaves an empty label. Text statics wrap unless
// their type is SS_LEFTNOWORDWRAP or SS_SIMPLE.
QWidget* MakeStatic(const DialogItemTemplate& item, QWidget* dialog)
{
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    const DWORD type = item.style & SS_TYPEMASK;
    if (type == SS_ICON) {
        if (item.title.isOrdinal) {
            if (HICON icon = LoadIconResource(item.title.ordinal)) {
                label->setPixmap(IconPixmap(icon, kIconSide));
                label->setProperty(kPropIcon, QVariant::fromValue(reinterpret_cast<quintptr>(icon)));
            }
        }
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else if (type == SS_BITMAP) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        label->setAlignment(HorizontalAlignment(item.style) | Qt::AlignTop);
        label->setWordWrap(type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE);
    }
    return label;
}

// The frame is drawn only with WS_BORDER or WS_EX_CLIENTEDGE; ES_MULTILINE is traced but still
// yields a one-line QLineEdit.
QWidget* MakeEdit(const DialogItemTemplate& item, QWidget* dialog)
{
    if (item.style & ES_MULTILINE)
        AFX_TRACE("dialog template: multi-line edit %u is shown on one line\n", item.id);
    auto* edit = new QLineEdit(dialog);
    edit->setFrame((item.style & WS_BORDER) || (item.exStyle & WS_EX_CLIENTEDGE));
    SetEditReadOnly(*edit, item.style & ES_READONLY);
    edit->setAlignment(HorizontalAlignment(item.style) | Qt::AlignVCenter);
    return edit;
}

QWidget* MakeComboBox(const DialogItemTemplate& item, QWidget* dialog)
{
    auto* combo = new QComboBox(dialog);
    // CBS_DROPDOWN and CBS_SIMPLE get an editable text field; any other value gives a pick-only
    // list.
    const DWORD type = item.style & 0x3;
    combo->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
    if (item.style & CBS_SORT)
        AFX_TRACE("dialog template: combo box %u is not kept sorted\n", item.id);
    return combo;
}

QWidget* MakeProgress(QWidget* dialog)
{
    auto* progress = new QProgressBar(dialog);
    progress->setTextVisible(false); // Windows shows no percentage
    progress->setRange(0, 100);
    progress->setValue(0);
    return progress;
}

// Only buttons, line edits and combo boxes can take focus; labels, group boxes, progress bars and
// frames get Qt::NoFocus in CreateControl.
bool IsFocusable(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

} // namespace

// Read-only sets Base to the parent's Window colour, otherwise to the parent's Base colour, so the
// state can be switched back; with no parent a default QPalette supplies both.
void SetEditReadOnly(QLineEdit& edit, bool readOnly)
{
    edit.setReadOnly(readOnly);
    QPalette palette = edit.palette();
    const QPalette standard = edit.parentWidget() ? edit.parentWidget()->palette() : QPalette();
    palette.setColor(QPalette::Base, readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    edit.setPalette(palette);
}

QWidget* CreateControl(const DialogItemTemplate& item, bool extended, QWidget* dialog, DialogBaseUnits units,
                       bool& madeDefaultButton)
{
    // Names compare case-insensitively, so "BUTTON" and "button" both reach MakeButton.
    const std::string className = ClassNameOf(item.windowClass);
    const QString name = QString::fromStdString(className);
    QWidget* widget = nullptr;
    if (name.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0) {
        widget = MakeButton(item, dialog, madeDefaultButton);
    } else if (name.compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0) {
        widget = MakeStatic(item, dialog);
    } else if (name.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0) {
        widget = MakeEdit(item, dialog);
    } else if (name.compare(QLatin1String("ComboBox"), Qt::CaseInsensitive) == 0) {
        widget = MakeComboBox(item, dialog);
    } else if (name.compare(QLatin1String(PROGRESS_CLASSA), Qt::CaseInsensitive) == 0) {
        widget = MakeProgress(dialog);
    } else {
        AFX_TRACE("dialog template: class %s is shown as an empty frame\n", className.c_str());
        widget = new QFrame(dialog);
    }

    // These properties are read back later, for example the id by ControlId in FindControl and in
    // BuildDialog's click handler.
    widget->setProperty(kPropId, ControlIdOf(item, extended));
    widget->setProperty(kPropClass, name);
    widget->setProperty(kPropStyle, static_cast<uint>(item.style));
    widget->setProperty(kPropExStyle, static_cast<uint>(item.exStyle));
    widget->setProperty(kPropDialogUnits, QRect(item.x, item.y, item.cx, item.cy));

    const PixelRect frame = DialogRectToPixels(item.x, item.y, item.cx, item.cy, units);
    int height = frame.height;
    if (qobject_cast<QComboBox*>(widget)) {
        // The template height includes the drop-down list; the closed box is as tall as its font needs.
        height = widget->sizeHint().height();
    }
    // An icon static is forced to kIconSide square, whatever the template's cx and cy, to match
    // the pixmap MakeStatic drew.
    const bool isIcon = qobject_cast<QLabel*>(widget) && (item.style & SS_TYPEMASK) == SS_ICON &&
                        name.compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0;
    if (isIcon)
        widget->setGeometry(frame.x, frame.y, kIconSide, kIconSide);
    else
        widget->setGeometry(frame.x, frame.y, frame.width, height);

    // An ordinal title holds a resource id rather than text, so only string titles are set as
    // text.
    if (!item.title.isOrdinal) {
        const std::string text = Utf16ToUtf8(item.title.text);
        SetWidgetText(widget, text);
    }

    // StrongFocus includes tab focus and so puts the control in BuildDialog's tab chain;
    // ClickFocus leaves it reachable by mouse only.
    if (IsFocusable(widget))
        widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    else
        widget->setFocusPolicy(Qt::NoFocus);
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setVisible(item.style & WS_VISIBLE);
    return widget;
}

} // namespace afx::qt
