/*
 * Implements the afxtest hooks over the Qt backend. Each CWnd is mapped to its AfxDialogHost
 * widget, control state is read from the widgets and from properties the backend stores on them,
 * and user actions are sent as QTest mouse and key events, so Qt's normal event handling runs.
 * Modal state comes from afx::qt::ModalWindows(), the windows of the running modal loops, which
 * are scanned newest first both to decide blocking and to find message boxes. Every function
 * returns empty, none or false when the CWnd has no dialog host.
 */
#include "tests/support/framework/afx_test.h"

#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/dialog_host.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/icons.h"
#include "platform/framework/qt/message_box.h"
#include "platform/framework/qt/session.h"
#include "platform/framework/qt/widget_props.h"
#include "platform/framework/qt/widget_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace afxtest {
namespace {

AfxDialogHost* HostOf(const CWnd& dialog)
{
    // The cast gives null for a widget that is not a dialog host, which is why every caller checks
    // the result.
    return dynamic_cast<AfxDialogHost*>(AfxBackend::Widget(dialog));
}

CRect ToCRect(const QRect& rect)
{
    // right and bottom are left + width and top + height; QRect::right() would be one pixel less.
    // For example, a QRect at (10,20) of size 30x40 becomes (10,20,40,60).
    return CRect(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
}

ControlInfo Describe(const AfxDialogHost& host, const QWidget& control)
{
    ControlInfo info;
    info.id = afx::qt::ControlId(&control);
    info.className = afx::qt::ControlClass(&control).toStdString();
    info.text = afx::qt::WidgetText(&control);
    info.style = afx::qt::ControlStyle(&control);
    info.exStyle = afx::qt::ControlExStyle(&control);
    info.enabled = control.isEnabled();
    // isHidden reflects only the control's own flag, so a control in a dialog not yet shown still
    // counts as visible.
    info.visible = !control.isHidden();
    info.focused = host.focusWidget() == &control;
    info.tabStop = (control.focusPolicy() & Qt::TabFocus) != 0;
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        info.defaultButton = button->isDefault();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control))
        info.readOnly = edit->isReadOnly();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        const QPixmap pixmap = label->pixmap();
        info.hasImage = !pixmap.isNull();
        info.imageWidth = pixmap.width();
        info.imageHeight = pixmap.height();
    }
    // A control without the property reads as an empty QRect, which gives (0,0,0,0).
    const QRect units = control.property(afx::qt::kPropDialogUnits).toRect();
    info.dialogUnits = ToCRect(units);
    info.pixels = ToCRect(control.geometry());
    return info;
}

// The window and the windows it belongs to (a dialog's owner, and so on).
std::vector<const QWidget*> OwnerChain(const QWidget* window)
{
    std::vector<const QWidget*> chain;
    // Each step moves to the top-level window of the current window's parent, so the chain lists
    // the window, its owner window, that window's owner, and so on.
    for (; window; window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        chain.push_back(window);
    return chain;
}

// Qt's rule for modal windows, over the loops the framework runs, newest
// first: a window is free under its own loop or one of its children's; an
// application-modal window above it blocks it, a window-modal one blocks the
// windows it belongs to.
bool IsBlocked(const QWidget& window)
{
    const auto& loops = afx::qt::ModalWindows();
    const std::vector<const QWidget*> windowChain = OwnerChain(&window);
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        const QWidget* modal = it->data();
        // Skips loops whose window is gone or no longer shown.
        if (!modal || !modal->isVisible())
            continue;
        const std::vector<const QWidget*> modalChain = OwnerChain(modal);
        // The newest live modal window leaves `window` free when it is `window` itself or one of
        // the windows `window` belongs to.
        if (modal == &window || std::find(windowChain.begin(), windowChain.end(), modal) != windowChain.end())
            return false;
        if (modal->windowModality() == Qt::ApplicationModal)
            return true;
        // A window-modal box blocks only its own owners. For example, with B modal over A, B's
        // chain is [B, A], so A is blocked, while a window unrelated to B falls through to the
        // older loops.
        for (const QWidget* owner : modalChain) {
            if (owner != modal && std::find(windowChain.begin(), windowChain.end(), owner) != windowChain.end())
                return true;
        }
    }
    // No loop blocked it.
    return false;
}

QMessageBox* NewestMessageBox()
{
    const auto& loops = afx::qt::ModalWindows();
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        if (auto* box = qobject_cast<QMessageBox*>(it->data()); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QWidget* Control(const CWnd& dialog, int id)
{
    AfxDialogHost* host = HostOf(dialog);
    return host ? host->FindControl(id) : nullptr;
}

} // namespace

// Keeps the Qt session alive for as long as the CGuiSession, while the header stays free of Qt
// types.
struct CGuiSession::Impl {
    Impl(int& argc, char** argv)
        : session(argc, argv)
    {
    }
    afx::qt::GuiSession session;
};

CGuiSession::CGuiSession(int& argc, char** argv)
    : m_impl(std::make_unique<Impl>(argc, argv))
{
}
CGuiSession::~CGuiSession() = default;

void OnNextModal(std::function<void()> action)
{
    afx::qt::PushModalHook(std::move(action));
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    // PumpWhile runs while its condition holds, hence the negation; its result is returned as is.
    return afx::qt::PumpWhile([&] { return !done(); }, timeoutMs);
}

std::optional<DialogInfo> Dialog(const CWnd& dialog)
{
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return std::nullopt;
    DialogInfo info;
    info.title = afx::qt::WidgetText(host);
    info.style = afx::qt::ControlStyle(host);
    info.exStyle = afx::qt::ControlExStyle(host);
    info.dialogUnits = ToCRect(host->property(afx::qt::kPropDialogUnits).toRect());
    info.clientWidth = host->width();
    info.clientHeight = host->height();
    info.baseUnitX = host->BaseUnits().x;
    info.baseUnitY = host->BaseUnits().y;
    const QFontInfo font(host->font());
    info.fontFamily = font.family().toStdString();
    info.fontPointSize = font.pointSize();
    info.visible = host->isVisible();
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    info.fixedSize = host->minimumSize() == host->maximumSize();
    const Qt::WindowFlags flags = host->windowFlags();
    info.hasCloseButton = flags.testFlag(Qt::WindowCloseButtonHint);
    info.hasMinimizeButton = flags.testFlag(Qt::WindowMinimizeButtonHint);
    info.hasMaximizeButton = flags.testFlag(Qt::WindowMaximizeButtonHint);
    info.blocked = IsBlocked(*host);
    // An owner is reported only when the parent widget is itself a dialog host.
    if (auto* owner = dynamic_cast<AfxDialogHost*>(host->parentWidget()))
        info.owner = owner->Dialog();
    // A nonzero stored handle means a big icon was set.
    info.hasIcon = host->property("afxBigIcon").value<quintptr>() != 0;
    return info;
}

std::vector<ControlInfo> Controls(const CWnd& dialog)
{
    std::vector<ControlInfo> controls;
    if (AfxDialogHost* host = HostOf(dialog)) {
        for (const auto& control : host->Controls()) {
            if (control)
                controls.push_back(Describe(*host, *control));
        }
    }
    return controls;
}

std::optional<ControlInfo> FindControl(const CWnd& dialog, int id)
{
    AfxDialogHost* host = HostOf(dialog);
    QWidget* control = host ? host->FindControl(id) : nullptr;
    if (!control)
        return std::nullopt;
    return Describe(*host, *control);
}

std::vector<int> TabOrder(const CWnd& dialog)
{
    std::vector<int> order;
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return order;
    // Counts only widgets that are among the host's controls and accept Tab focus, so other
    // widgets in Qt's focus chain are skipped.
    auto isStop = [&](QWidget* widget) {
        for (const auto& control : host->Controls()) {
            if (control == widget)
                return (widget->focusPolicy() & Qt::TabFocus) != 0;
        }
        return false;
    };
    // The walk starts at the first tab stop in template order.
    QWidget* first = nullptr;
    for (const auto& control : host->Controls()) {
        if (control && isStop(control)) {
            first = control;
            break;
        }
    }
    if (!first)
        return order;
    QWidget* widget = first;
    do {
        if (isStop(widget))
            order.push_back(afx::qt::ControlId(widget));
        widget = widget->nextInFocusChain();
    } while (widget && widget != first && order.size() <= host->Controls().size());
    return order;
}

bool ClickButton(CWnd& dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    // Like a user, a test cannot press a disabled or hidden button.
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    // A real press and release, so the button's clicked handling runs.
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool PressKey(CWnd& dialog, Key key)
{
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return false;
    QWidget* target = host->focusWidget() ? host->focusWidget() : host;
    // Only an initial value; the switch sets it for every Key.
    Qt::Key qtKey = Qt::Key_Return;
    switch (key) {
    case Key::Enter:
        qtKey = Qt::Key_Return;
        break;
    case Key::Escape:
        qtKey = Qt::Key_Escape;
        break;
    case Key::F1:
        qtKey = Qt::Key_F1;
        break;
    case Key::Tab:
        qtKey = Qt::Key_Tab;
        break;
    }
    QTest::keyClick(target, qtKey);
    return true;
}

bool CloseWindow(CWnd& dialog)
{
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return false;
    // close() sends a close event, so the dialog's own close handling runs as it would for the
    // title-bar button.
    host->close();
    return true;
}

bool TypeText(CWnd& dialog, int id, const std::string& text)
{
    QWidget* control = Control(dialog, id);
    // Controls that take no focus cannot take typing either.
    if (!control || !control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(control, QString::fromStdString(text));
    return true;
}

std::optional<std::string> SelectAllAndCopy(CWnd& dialog, int id)
{
    auto* edit = qobject_cast<QLineEdit*>(Control(dialog, id));
    if (!edit)
        return std::nullopt;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clearing first keeps old clipboard text from passing for the copy. If the copy does nothing,
    // the result is an empty string, not none.
    clipboard->clear();
    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    return clipboard->text().toStdString();
}

std::vector<MenuItemInfo> SystemMenu(const CWnd& dialog)
{
    std::vector<MenuItemInfo> items;
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return items;
    // Only the item carrying the help-key command is shown with the F1 shortcut.
    const UINT helpCommand = host->HelpKeyCommand();
    for (const AfxMenuItem& item : host->SystemMenuView()) {
        MenuItemInfo info;
        info.separator = item.separator;
        info.id = item.id;
        info.text = item.text.toStdString();
        info.enabled = item.enabled;
        if (!item.separator && item.id == helpCommand)
            info.shortcut = "F1";
        items.push_back(std::move(info));
    }
    return items;
}

bool ChooseSystemMenuItem(CWnd& dialog, UINT id)
{
    AfxDialogHost* host = HostOf(dialog);
    if (!host)
        return false;
    for (const AfxMenuItem& item : host->SystemMenuView()) {
        // Separators and disabled items cannot be chosen, so they give false, as a click on them
        // would do nothing.
        if (!item.separator && item.id == id && item.enabled) {
            host->SysCommand(id);
            return true;
        }
    }
    return false;
}

std::optional<MessageBoxInfo> FindMessageBox()
{
    QMessageBox* box = NewestMessageBox();
    if (!box)
        return std::nullopt;
    MessageBoxInfo info;
    info.text = box->property(afx::qt::kPropBoxText).toByteArray().toStdString();
    info.caption = box->property(afx::qt::kPropBoxCaption).toByteArray().toStdString();
    const UINT type = box->property(afx::qt::kPropBoxType).toUInt();
    // The type flags are split with the masks; for example, MB_OKCANCEL | MB_ICONERROR gives icon
    // MB_ICONERROR and buttons MB_OKCANCEL.
    info.icon = type & MB_ICONMASK;
    info.buttons = type & MB_TYPEMASK;
    // The owner is stored as an integer property and turned back into a pointer.
    info.owner = reinterpret_cast<const CWnd*>(box->property(afx::qt::kPropBoxOwner).value<quintptr>());
    info.modal = box->isModal();
    return info;
}

bool CloseMessageBox(int result)
{
    QMessageBox* box = NewestMessageBox();
    if (!box)
        return false;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
    // Only these five results map to buttons; any other result gives false.
    switch (result) {
    case IDOK:
        standard = QMessageBox::Ok;
        break;
    case IDCANCEL:
        standard = QMessageBox::Cancel;
        break;
    case IDYES:
        standard = QMessageBox::Yes;
        break;
    case IDNO:
        standard = QMessageBox::No;
        break;
    case IDRETRY:
        standard = QMessageBox::Retry;
        break;
    default:
        return false;
    }
    QAbstractButton* button = box->button(standard);
    // A box without the matching button gives false, e.g. IDCANCEL on an MB_OK box.
    if (!button)
        return false;
    button->click();
    return true;
}

bool IsAttached(const CWnd& wnd)
{
    return AfxBackend::Widget(wnd) != nullptr;
}

bool SaveScreenshot(const CWnd& dialog, const std::string& pngPath)
{
    AfxDialogHost* host = HostOf(dialog);
    // grab() renders the widget as it looks now, and save gives false when the PNG cannot be
    // written.
    return host && host->grab().save(QString::fromStdString(pngPath), "PNG");
}

std::vector<int> IconSizes(HICON icon)
{
    std::vector<int> sizes;
    if (icon) {
        // One width per image the icon holds, in the order it stores them.
        for (const QImage& image : icon->images)
            sizes.push_back(image.width());
    }
    return sizes;
}

} // namespace afxtest
