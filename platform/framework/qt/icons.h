// Icons loaded from the program's resources. An HICON points at one of these;
// they are shared per resource id and live until the process ends, like the
// icons LoadIcon gives on Windows. They hold images only, so they may
// outlive the GUI.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <vector>

struct HICON__ {
    std::vector<QImage> images; // one per size, the deepest colour depth of each
};

namespace afx::qt {

// The icon group with that id, or null when it is missing or unreadable.
HICON LoadIconResource(unsigned id);

// GUI thread only (pixmaps).
QIcon ToQIcon(HICON icon);
QPixmap IconPixmap(HICON icon, int side);

} // namespace afx::qt
