// The QDialog behind a running CDialog: it turns what Qt reports (clicks,
// keys, the close box, painting, the context menu) into the window messages
// the dialog's message map handles.
#pragma once

#include "platform/framework/afx.h"
#include "platform/framework/dialog_units.h"
#include "platform/framework/qt/backend.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class AfxDialogHost final : public QDialog {
public:
    AfxDialogHost(CDialog& dialog, QWidget* owner);

    CDialog* Dialog() const { return m_dialog; }
    // After WM_DESTROY: no more messages reach the CDialog.
    void Detach() { m_dialog = nullptr; }

    void AddControl(QWidget* control);
    const std::vector<QPointer<QWidget>>& Controls() const { return m_controls; }
    QWidget* FindControl(int id) const;

    void SetBaseUnits(afx::DialogBaseUnits units) { m_baseUnits = units; }
    afx::DialogBaseUnits BaseUnits() const { return m_baseUnits; }

    // Message delivery, as the platform's dialog manager would.
    void Command(int id, WORD code = BN_CLICKED);
    void SysCommand(UINT command);

    // The first command the application appended to the system menu (F1), or 0.
    UINT HelpKeyCommand() const;
    // Items of the context menu that stands in for the system menu.
    // "Close" first, then what the application appended.
    std::vector<AfxMenuItem> SystemMenuView() const;

    bool InPaint() const { return m_inPaint; }
    void RequestDefaultPaint() { m_defaultPaint = true; }

protected:
    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CDialog* m_dialog;
    std::vector<QPointer<QWidget>> m_controls;
    afx::DialogBaseUnits m_baseUnits;
    bool m_inPaint = false;
    bool m_defaultPaint = false;
};
