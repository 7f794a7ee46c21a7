#pragma once
// Dialog units to pixels, for the window's fixed layout: x × 3 / 2 and
// y × 13 / 8, the scale of an 8-point dialog font at 96 dpi.

#include <QRect>

inline constexpr int DluToPixelsX(int x) { return x * 3 / 2; }
inline constexpr int DluToPixelsY(int y) { return y * 13 / 8; }

// Position and size are scaled one by one, so that a control's size in
// pixels does not depend on where it sits.
inline QRect DluToPixels(int x, int y, int w, int h)
{
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(w), DluToPixelsY(h));
}
