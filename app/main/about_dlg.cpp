#include "app/main/about_dlg.h"

#include "app/product/build_notes.h"
#include "app/product/product_names.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg()
    : CDialog(IDD_ABOUTBOX)
{
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRODUCT_TITLE, m_productTitle);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Always without the instance number: it names the product, not this copy.
    m_productTitle.SetWindowText(dravo::PRODUCT_TITLE);
    // A build with the stand-in images says so in the caption too.
    CString caption;
    GetWindowText(caption);
    SetWindowText(dravo::WithImagesNote(caption.str()).c_str());
    return TRUE;
}
