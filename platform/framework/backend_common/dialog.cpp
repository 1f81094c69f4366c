// CDialog's behaviour that every backend shares: its default commands, its
// initialisation and control binding.
#include "platform/framework/afx_dialog.h"

#include "platform/framework/portable/trace.h"

// Entries for IDOK and IDCANCEL; a derived dialog's map is searched first, so its own entry for
// either id replaces these.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::OnInitDialog()
{
    // Fills the controls from the members; a failure is only traced and the dialog still opens.
    if (!UpdateData(FALSE))
        AFX_TRACE("CDialog::OnInitDialog: a control could not be bound\n");
    return TRUE;
}

void CDialog::OnOK()
{
    // Validation failed: the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    if (!rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd)) {
        AFX_TRACE("DDX_Control: no control %d to bind, or it is bound elsewhere\n", nIDC);
        pDX->Fail();
    }
}
