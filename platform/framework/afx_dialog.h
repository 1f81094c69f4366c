// CDialog: a modal dialog built from a dialog template resource, with the
// default command handling of dialogs (IDOK and IDCANCEL end it unless the
// message map routes them elsewhere; Escape and the close box are IDCANCEL).
#pragma once

#include "platform/framework/afx_wnd.h"

#include <cstdint>
#include <memory>
#include <span>

class CDialogImpl; // defined by the backend

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate)
        , m_pDlgWnd(pDlgWnd)
    {
    }

    BOOL m_bSaveAndValidate; // FALSE: controls from members; TRUE: members from controls
    CWnd* m_pDlgWnd;

    // Marks the exchange as failed (MFC throws here; we report through UpdateData).
    void Fail() { m_bFailed = TRUE; }
    BOOL Failed() const { return m_bFailed; }

private:
    BOOL m_bFailed = FALSE;
};

// Binds `rControl` to the dialog's control `nIDC` the first time it runs.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    CDialog();
    ~CDialog() override;

    // Uses a template held in memory (copied) instead of a resource.
    BOOL InitModalIndirect(std::span<const std::uint8_t> dialogTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog until EndDialog; returns its result, or -1 when the
    // dialog could not be created (missing or malformed template).
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();

    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    friend struct AfxBackend;
    std::unique_ptr<CDialogImpl> m_pDialogImpl;
};
