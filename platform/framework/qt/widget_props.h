// What a control keeps from its template, stored on its widget so that every
// wrapper of it (bound or temporary) sees the same.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

class CWnd;

namespace afx::qt {

inline constexpr char kPropId[] = "afxId";
inline constexpr char kPropClass[] = "afxClass";
inline constexpr char kPropStyle[] = "afxStyle";
inline constexpr char kPropExStyle[] = "afxExStyle";
inline constexpr char kPropDialogUnits[] = "afxDialogUnits"; // QRect: x, y, cx, cy
inline constexpr char kPropBoundWnd[] = "afxBoundWnd";       // the CWnd bound by DDX_Control
inline constexpr char kPropTextBytes[] = "afxTextBytes";     // the bytes last set
inline constexpr char kPropTextShown[] = "afxTextShown";     // what those bytes showed as
inline constexpr char kPropIcon[] = "afxIcon";               // HICON of an icon static

inline int ControlId(const QWidget* widget)
{
    const QVariant id = widget->property(kPropId);
    return id.isValid() ? id.toInt() : 0;
}

inline DWORD ControlStyle(const QWidget* widget)
{
    return widget->property(kPropStyle).toUInt();
}
inline DWORD ControlExStyle(const QWidget* widget)
{
    return widget->property(kPropExStyle).toUInt();
}
inline QString ControlClass(const QWidget* widget)
{
    return widget->property(kPropClass).toString();
}

inline CWnd* BoundWnd(const QWidget* widget)
{
    return reinterpret_cast<CWnd*>(widget->property(kPropBoundWnd).value<quintptr>());
}

inline void SetBoundWnd(QWidget* widget, CWnd* wnd)
{
    widget->setProperty(kPropBoundWnd, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
}

} // namespace afx::qt
