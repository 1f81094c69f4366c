/*
 * Relays Qt events of a running dialog to its CDialog as messages through AfxBackend::Dispatch,
 * and keeps the dialog's controls for lookup by id. Every message path checks m_dialog first, so
 * the host stays quiet once Detach clears it. OK, Cancel, F1, the close box and the context menu
 * only send commands and do not end the dialog themselves.
 */
#include "platform/framework/qt/dialog_host.h"

#include "platform/framework/qt/widget_props.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>

AfxDialogHost::AfxDialogHost(CDialog& dialog, QWidget* owner)
    : QDialog(owner)
    , m_dialog(&dialog)
{
}

void AfxDialogHost::AddControl(QWidget* control)
{
    m_controls.emplace_back(control);
}

// Linear search in template order; destroyed controls are skipped through their QPointer, and for
// duplicate ids the first match wins.
QWidget* AfxDialogHost::FindControl(int id) const
{
    for (const auto& control : m_controls) {
        if (control && afx::qt::ControlId(control) == id)
            return control;
    }
    return nullptr;
}

void AfxDialogHost::Command(int id, WORD code)
{
    // The id goes in the low word and the code in the high word, so ids are cut to 16 bits.
    if (m_dialog)
        AfxBackend::Dispatch(*m_dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0);
}

void AfxDialogHost::SysCommand(UINT command)
{
    if (m_dialog)
        AfxBackend::Dispatch(*m_dialog, WM_SYSCOMMAND, command, 0);
}

// The first enabled, non-separator item of the stored system menu; 0 when detached or when no such
// item exists, which also turns F1 off.
UINT AfxDialogHost::HelpKeyCommand() const
{
    if (!m_dialog)
        return 0;
    for (const AfxMenuItem& item : AfxBackend::MenuImpl(AfxBackend::DialogImpl(*m_dialog).systemMenu).items) {
        if (!item.separator && item.enabled)
            return item.id;
    }
    return 0;
}

std::vector<AfxMenuItem> AfxDialogHost::SystemMenuView() const
{
    std::vector<AfxMenuItem> view;
    if (!m_dialog)
        return view;
    // Close is built here and always enabled; it is not in the stored menu, so clearing that menu
    // leaves it.
    view.push_back(AfxMenuItem{false, SC_CLOSE, QStringLiteral("&Close"), true});
    const auto& items = AfxBackend::MenuImpl(AfxBackend::DialogImpl(*m_dialog).systemMenu).items;
    view.insert(view.end(), items.begin(), items.end());
    return view;
}

void AfxDialogHost::accept()
{
    // Sent as an IDOK command instead of closing, so the message map decides whether the dialog
    // ends.
    Command(IDOK);
}

// Escape arrives here.
void AfxDialogHost::reject()
{
    Command(IDCANCEL);
}

void AfxDialogHost::closeEvent(QCloseEvent* event)
{
    // The close box is the system menu's Close; ending is up to the handlers
    // (by default WM_CLOSE -> IDCANCEL -> EndDialog).
    event->ignore();
    SysCommand(SC_CLOSE);
}

void AfxDialogHost::keyPressEvent(QKeyEvent* event)
{
    // Without a help command the F1 key falls through to QDialog.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (const UINT command = HelpKeyCommand()) {
            SysCommand(command);
            return;
        }
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // With no default push button at all, Enter is IDOK as on Windows;
        // otherwise QDialog presses the default (or focused) button.
        bool anyDefault = qobject_cast<QPushButton*>(focusWidget()) != nullptr;
        for (const auto& control : m_controls) {
            if (auto* button = qobject_cast<QPushButton*>(control.data()); button && button->isDefault())
                anyDefault = true;
        }
        if (!anyDefault) {
            Command(IDOK);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void AfxDialogHost::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<AfxMenuItem> items = SystemMenuView();
    if (items.empty())
        return;
    const UINT helpCommand = HelpKeyCommand();
    QMenu menu(this);
    for (const AfxMenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QString text = item.text;
        // Labels the entry that F1 sends with a tab-separated shortcut.
        if (item.id == helpCommand)
            text += QStringLiteral("\tF1");
        QAction* action = menu.addAction(text);
        action->setData(item.id);
        action->setEnabled(item.enabled);
    }
    // The command runs after the menu has closed, as a system command would.
    if (QAction* chosen = menu.exec(event->globalPos()))
        SysCommand(chosen->data().toUInt());
}

void AfxDialogHost::paintEvent(QPaintEvent* event)
{
    if (!m_dialog) {
        QDialog::paintEvent(event);
        return;
    }
    // InPaint is true only during the WM_PAINT dispatch; a handler that calls RequestDefaultPaint
    // gets QDialog's own painting after it returns.
    m_inPaint = true;
    m_defaultPaint = false;
    AfxBackend::Dispatch(*m_dialog, WM_PAINT, 0, 0);
    m_inPaint = false;
    if (m_defaultPaint)
        QDialog::paintEvent(event);
}
