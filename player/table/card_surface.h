// The card table's drawing surface: the card routines draw on it; the window shows it.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

namespace table {

class CardSurface {
public:
    // `size` in device-independent pixels; `dpr` the screen's device pixel ratio.
    CardSurface(QSize size, QColor background, qreal dpr = 1.0);

    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    QColor background() const { return background_; }
    qreal dpr() const { return image_.devicePixelRatio(); }

    // Fills the whole surface with the background.
    void Clear();

    // Told after every drawing, with the rectangle that changed (device-independent pixels).
    void SetChangedHandler(std::function<void(const QRect&)> handler) {
        changed_ = std::move(handler);
    }
    void Changed(const QRect& rect) {
        if (changed_) {
            changed_(rect);
        }
    }

private:
    QImage image_;
    QColor background_;
    std::function<void(const QRect&)> changed_;
};

}  // namespace table
