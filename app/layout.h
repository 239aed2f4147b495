// Units and looks shared by the program's windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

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

// The desktop's sans and serif fonts at the given point size.
QFont SansFont(qreal points, bool bold);
QFont SerifFont(qreal points, bool bold);

// Background and text colours of a widget; an invalid colour keeps the system's.
void SetColours(QWidget* w, const QColor& background, const QColor& text = QColor());

// The program's icon.
QIcon ApplicationIcon();

// Places a window with the given outer size at the centre of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace app
