// CStatic and CEdit on QLabel and QLineEdit.
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/control_factory.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/icons.h"
#include "platform/framework/qt/widget_props.h"

#include <QLabel>
#include <QLineEdit>

// Returns the handle stored under kPropIcon before the swap, or null if the window is not a
// QLabel; a null hIcon clears the picture and is stored, so GetIcon then returns null.
HICON CStatic::SetIcon(HICON hIcon)
{
    HICON previous = nullptr;
    afx::qt::RunOnGui([&] {
        auto* label = qobject_cast<QLabel*>(AfxBackend::Widget(*this));
        if (!label)
            return;
        previous = reinterpret_cast<HICON>(label->property(afx::qt::kPropIcon).value<quintptr>());
        label->setProperty(afx::qt::kPropIcon, QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
        if (hIcon)
            label->setPixmap(afx::qt::IconPixmap(hIcon, GetSystemMetrics(SM_CXICON)));
        else
            label->clear();
    });
    return previous;
}

// Reads the same kPropIcon property that MakeStatic and SetIcon write.
HICON CStatic::GetIcon() const
{
    HICON icon = nullptr;
    afx::qt::RunOnGui([&] {
        if (auto* label = qobject_cast<QLabel*>(AfxBackend::Widget(*this)))
            icon = reinterpret_cast<HICON>(label->property(afx::qt::kPropIcon).value<quintptr>());
    });
    return icon;
}

// Returns FALSE and changes nothing when the window is not a QLineEdit.
BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    BOOL done = FALSE;
    afx::qt::RunOnGui([&] {
        if (auto* edit = qobject_cast<QLineEdit*>(AfxBackend::Widget(*this))) {
            afx::qt::SetEditReadOnly(*edit, bReadOnly != FALSE);
            done = TRUE;
        }
    });
    return done;
}
