/*
 * Translates a Windows-style message box request into a QMessageBox and turns the button pressed
 * back into an ID* code. ShowMessageBox picks the icon and buttons from the icon and type bits of
 * the MB_* flags. It records the owner CWnd, flags, raw text and caption as properties on the box,
 * arms the modal hook, and runs the box modally inside a ModalLoopScope. A clicked button maps
 * straight to its result. A box closed without a click returns its escape button's result, or
 * IDCANCEL if it has none. Without a QApplication it returns 0.
 */
#include "platform/framework/qt/message_box.h"

#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/widget_text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace afx::qt {
namespace {

QMessageBox::Icon IconFor(UINT type)
{
    // Only the icon bits count, so MB_ICONHAND | MB_YESNO gives Critical; no icon bits, or any
    // other value, gives no icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape; // NoButton: no Cancel-like button to give Escape
};

// Only the MB_TYPEMASK bits count; MB_OK and every type not listed here get a single OK button.
ButtonSet ButtonsFor(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNOCANCEL:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNO:
        // NoButton here makes ShowMessageBox give the box no escape button.
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton};
    case MB_RETRYCANCEL:
        return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok, QMessageBox::Ok}; // Escape on an OK box is OK
    }
}

// Any button not listed, NoButton included, counts as IDCANCEL.
int ResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Retry:
        return IDRETRY;
    default:
        return IDCANCEL;
    }
}

} // namespace

int ShowMessageBox(QWidget* owner, const CWnd* ownerWnd, const char* text, const char* caption, UINT type)
{
    // Widgets need the application object; without one nobody can answer.
    if (!QApplication::instance())
        return 0;
    const ButtonSet set = ButtonsFor(type);
    QMessageBox box(IconFor(type), DisplayString(caption), DisplayString(text), set.buttons, owner);
    // Texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // box.button() can only find the escape button once the constructor has created the standard
    // buttons.
    box.setEscapeButton(set.escape == QMessageBox::NoButton ? nullptr : box.button(set.escape));
    // The CWnd pointer is stored as an integer (quintptr) so that a QVariant can hold it.
    box.setProperty(kPropBoxOwner, QVariant::fromValue(reinterpret_cast<quintptr>(ownerWnd)));
    box.setProperty(kPropBoxType, static_cast<uint>(type));
    // The caller's original bytes are kept beside the converted strings that the box displays.
    box.setProperty(kPropBoxText, QByteArray(text));
    box.setProperty(kPropBoxCaption, QByteArray(caption));
    // With an owner only its window is blocked; with none the whole application is.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    ArmModalHook(&box);
    const ModalLoopScope loop(&box);
    box.exec();
    // A box closed without any button being pressed has no clicked button. For example, a Yes/No
    // box closed from its title bar has no click and no escape button, so it returns IDCANCEL.
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return ResultOf(set.escape == QMessageBox::NoButton ? QMessageBox::Cancel : set.escape);
    return ResultOf(box.standardButton(clicked));
}

} // namespace afx::qt
