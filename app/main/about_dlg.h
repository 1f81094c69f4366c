// The About box: the application icon, the product title and the maker's notice.
#pragma once

#include "platform/framework/afx.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

    CEdit m_productTitle;
};
