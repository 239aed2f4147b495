// Units and looks shared by the program's windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace app {

inline const QString kApplicationTitle = QStringLiteral("Rodir Edozaz");
inline const QString kMainCaption = QStringLiteral("Rodir Edozaz Ver 3.5");

// Window positions and sizes are given in twips; 15 twips make one pixel.
constexpr int Tw(int twips) {
    return (twips * 2 + 15) / 30;
}  // nearest pixel
inline QRect TwRect(int left, int top, int width, int height) {
    return QRect(Tw(left), Tw(top), Tw(width), Tw(height));
}

inline const QColor kLightYellow(255, 255, 128);
inline const QColor kYellow(255, 255, 0);
inline const QColor kMaroon(128, 0, 0);

// The program's sans and serif faces (Liberation Sans and Serif) at the given point size; where
// they are missing, the desktop's sans and serif faces stand in.
QFont SansFont(qreal points, bool bold);
QFont SerifFont(qreal points, bool bold);

// Background and text colours of a widget; an invalid colour keeps the system's.
void SetColours(QWidget* w, const QColor& background, const QColor& text = QColor());
// Gives a window the platform's window colours: its background and text are those of a text
// box (QPalette::Base and QPalette::Text, white and black by default).
void UseWindowColours(QWidget* w);

// The program's icon.
QIcon ApplicationIcon();

// The screen a window is on (the primary one before it is placed); its whole area.
QRect ScreenArea(const QWidget* window);

// The outer corner (frame included) that centres an outer size on a screen.
QPoint CentredCorner(const QRect& screen, const QSize& outer);

// Places a window by its outer corner and size, frame included. `place` gets the frame's
// margins and sets the window's client geometry. A window manager frames a window only once it
// is shown, so until then the frame counts as none: `place` runs now with the frame known so
// far, and once more when the window is first shown if the window manager's frame turns out
// different. Without a window manager there is no frame and it runs once.
void PlaceByFrame(QWidget* window, std::function<void(const QMargins& frame)> place);

// Puts the window's outer corner at `outerCorner` with a client area of `client`.
void PlaceClient(QWidget* window, QPoint outerCorner, const QMargins& frame, QSize client);

// Centres a window, frame included, on its screen (see PlaceByFrame).
void CentreOnScreen(QWidget* window);

}  // namespace app
