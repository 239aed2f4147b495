#include "player/app/layout.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// The icon lives in this library's resources, which a static library must register itself.
static void InitResources() {
    Q_INIT_RESOURCE(app);
}

namespace app {

namespace {

QFont Face(const QString& family, QFont::StyleHint hint, qreal points, bool bold) {
    QFont f(family);
    f.setStyleHint(hint);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

// Liberation Sans and Serif have the widths of the faces the layout was drawn for; the
// desktop's default faces (DejaVu) are much wider and overflow the controls.
QFont SansFont(qreal points, bool bold) {
    return Face(QStringLiteral("Liberation Sans"), QFont::SansSerif, points, bold);
}

QFont SerifFont(qreal points, bool bold) {
    return Face(QStringLiteral("Liberation Serif"), QFont::Serif, points, bold);
}

void SetColours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette pal = w->palette();
    if (background.isValid()) {
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::Button, background);
        w->setAutoFillBackground(true);
    }
    if (text.isValid()) {
        pal.setColor(QPalette::WindowText, text);
    }
    w->setPalette(pal);
}

void UseWindowColours(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QIcon ApplicationIcon() {
    static const bool registered = (InitResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/rodir-edozaz.svg"));
}

QRect ScreenArea(const QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}

QPoint CentredCorner(const QRect& screen, const QSize& outer) {
    return QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                  screen.top() + (screen.height() - outer.height()) / 2);
}

namespace {

QMargins FrameOf(QWidget* window) {
    window->winId();  // the native window tells its frame once it exists
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

// Waits for the window's first exposure; by then a window manager has framed it and told the
// frame's size. Places the window again if that frame is not the one it was placed with.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void(const QMargins&)> place, QMargins used)
        : QObject(window), window_(window), place_(std::move(place)), used_(used) {
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            const QMargins frame = window_->windowHandle()->frameMargins();
            if (frame != used_) {
                used_ = frame;
                place_(frame);
            }
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void(const QMargins&)> place_;
    QMargins used_;
};

}  // namespace

void PlaceClient(QWidget* window, QPoint outerCorner, const QMargins& frame, QSize client) {
    // A window's geometry is its client area's, whatever the frame.
    window->setGeometry(QRect(outerCorner + QPoint(frame.left(), frame.top()), client));
}

void PlaceByFrame(QWidget* window, std::function<void(const QMargins& frame)> place) {
    const QMargins frame = FrameOf(window);
    place(frame);
    if (window->windowHandle() && !window->windowHandle()->isExposed()) {
        new FrameWatcher(window, std::move(place), frame);
    }
}

void CentreOnScreen(QWidget* window) {
    PlaceByFrame(window, [window](const QMargins& frame) {
        const QPoint corner = CentredCorner(ScreenArea(window), window->size().grownBy(frame));
        PlaceClient(window, corner, frame, window->size());
    });
}

}  // namespace app
