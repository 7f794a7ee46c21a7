#pragma once
// Pen widths for scaled screens. The graphs are laid out in logical pixels;
// a line 1 logical pixel wide drawn at 1.5x would come out 1 or 2 device
// pixels wide depending on where it falls. Drawn as a whole number of device
// pixels instead, every line of a kind is equally wide at any scale, and at
// 1x nothing changes.

#include <QPen>

#include <algorithm>
#include <cmath>

inline void SetDeviceWidth(QPen& pen, int logicalWidth, qreal ratio)
{
    pen.setCosmetic(true);
    pen.setWidthF(std::max<qreal>(1.0, std::round(logicalWidth * ratio)));
}
