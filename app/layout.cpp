/*
 * Builds the looks the windows share: fonts by family with a style hint, palette colours, the icon
 * from this library's resources, and centring on a screen. ApplicationIcon registers those
 * resources on its first call, so no setup is needed before.
 */
#include "app/layout.h"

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

QFont SansFont(qreal points, bool bold) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont SerifFont(qreal points, bool bold) {
    QFont f(QStringLiteral("Serif"));
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void SetColours(QWidget* w, const QColor& background, const QColor& text) {
    QPalette pal = w->palette();
    // An invalid background leaves the palette and the widget's fill untouched; a valid one also
    // sets Button, so buttons match.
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

QIcon ApplicationIcon() {
    // The static's initialiser runs InitResources on the first call only.
    static const bool registered = (InitResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/rodir-edozaz.svg"));
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, it centres in an 800 by 600 area at the origin.
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    QMargins frame;
    window->winId();  // the native window tells its frame once it exists
    if (window->windowHandle()) {
        frame = window->windowHandle()->frameMargins();
    }
    // Frame margins are added so the whole outer window is centred; without a native handle they
    // stay zero.
    const QSize outer = window->size().grownBy(frame);
    window->move(s.left() + (s.width() - outer.width()) / 2,
                 s.top() + (s.height() - outer.height()) / 2);
}

}  // namespace app
