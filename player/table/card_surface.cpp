/*
 * Keeps the table as an image of size times dpr device pixels, rounded up (100 at 1.5 gives 150),
 * tagged with dpr, so drawing uses device-independent coordinates; Clear repaints and reports the
 * whole area.
 */
#include "player/table/card_surface.h"

#include <cmath>

namespace table {

CardSurface::CardSurface(QSize size, QColor background, qreal dpr)
    : image_(QSize(static_cast<int>(std::ceil(size.width() * dpr)),
                   static_cast<int>(std::ceil(size.height() * dpr))),
             QImage::Format_ARGB32_Premultiplied),
      background_(background) {
    image_.setDevicePixelRatio(dpr);
    image_.fill(background_);
}

void CardSurface::Clear() {
    image_.fill(background_);
    Changed(QRect(QPoint(0, 0), image_.deviceIndependentSize().toSize()));
}

}  // namespace table
