/*
 * Renders card faces and back design 1 from an SVG deck, paints backs 2 to 6 and the placeholder
 * with QPainter, and caches each image in its slot. Load returns an object only when the file
 * exists, parses, and has all 52 face elements and the back. InitializeDeck then binds a
 * CardSurface, copies its device pixel ratio and takes the instance lock, which the object holds
 * until destroyed. Each Draw call fetches a cached image, re-rendered when its ratio differs from
 * the surface's, and Blit copies it onto the surface and reports a card-sized changed rectangle.
 */
#include "player/table/deck_art.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace table {

namespace {

// Inset half a pixel so a 1-pixel pen on the edge falls on whole pixels; it spans 0.5 to 70.5 by
// 0.5 to 95.5.
constexpr QRectF kCardRect(0.5, 0.5, kCardWidth - 1, kCardHeight - 1);

QImage NewImage(qreal dpr) {
    // At dpr 1.5 this is 107 x 144 device pixels (106.5 rounds up); the ratio lets painters keep
    // 71 x 96 coordinates.
    QImage img(qRound(kCardWidth * dpr), qRound(kCardHeight * dpr),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

// A card's white rim with a thin black edge, and the rectangle inside it for a back's pattern.
QRectF PaintRim(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(kCardRect, 3, 3);
    // The pattern area lies 3.5 inside the edge: 4 to 67 across, 4 to 92 down.
    return kCardRect.adjusted(3.5, 3.5, -3.5, -3.5);
}

void PaintLattice(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(178, 24, 32));
    p.setPen(QPen(QColor(255, 210, 210), 1));
    // Starting at minus the height lets diagonals that begin left of the area still cross it; the
    // parts outside are cut by the clip BackImage sets.
    for (qreal d = -r.height(); d < r.width(); d += 6) {
        p.drawLine(QPointF(r.left() + d, r.top()), QPointF(r.left() + d + r.height(), r.bottom()));
        p.drawLine(QPointF(r.left() + d, r.bottom()), QPointF(r.left() + d + r.height(), r.top()));
    }
}

void PaintDiamonds(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(22, 46, 128));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 160, 235));
    for (qreal y = r.top() + 4; y < r.bottom(); y += 8) {
        for (qreal x = r.left() + 4; x < r.right(); x += 8) {
            const QPointF pts[] = {{x, y - 3}, {x + 3, y}, {x, y + 3}, {x - 3, y}};
            p.drawPolygon(pts, 4);
        }
    }
}

void PaintTartan(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(18, 102, 52));
    QColor stripe(240, 210, 70, 150);
    for (qreal x = r.left() + 5; x < r.right(); x += 12) {
        p.fillRect(QRectF(x, r.top(), 3, r.height()), stripe);
    }
    for (qreal y = r.top() + 5; y < r.bottom(); y += 12) {
        p.fillRect(QRectF(r.left(), y, r.width(), 3), stripe);
    }
}

void PaintRings(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(96, 36, 120));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(235, 200, 245), 1.2));
    const QPointF c = r.center();
    // Radii 4, 9, up to 39: eight rings, cut at the pattern area by the clip.
    for (qreal rad = 4; rad < 40; rad += 5) {
        p.drawEllipse(c, rad, rad);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 200, 245));
    for (const QPointF corner :
         {r.topLeft() + QPointF(5, 5), r.topRight() + QPointF(-5, 5),
          r.bottomLeft() + QPointF(5, -5), r.bottomRight() + QPointF(-5, -5)}) {
        p.drawEllipse(corner, 2, 2);
    }
}

void PaintChequers(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(30, 30, 30));
    const QColor gold(212, 160, 40);
    int row = 0;
    // Squares alternate by the parity of row plus column; qMin trims the last ones so they end at
    // the area's edge.
    for (qreal y = r.top(); y < r.bottom(); y += 5, ++row) {
        int col = 0;
        for (qreal x = r.left(); x < r.right(); x += 5, ++col) {
            if ((row + col) % 2 == 0) {
                p.fillRect(QRectF(x, y, qMin(5.0, r.right() - x), qMin(5.0, r.bottom() - y)), gold);
            }
        }
    }
    p.setPen(QPen(gold, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(-1, -1, 1, 1));
}

}  // namespace

QString DefaultDeckFile() {
    // A set but empty variable counts as unset.
    const QByteArray env = qgetenv("RODIR_CARD_DECK");
    if (!env.isEmpty()) {
        return QString::fromLocal8Bit(env);
    }
    return QStringLiteral("/usr/share/carddecks/svg-standard/standard.svgz");
}

DeckArt::~DeckArt() = default;

QString DeckArt::ElementId(int card) {
    static const char* const suits[] = {"club", "diamond", "heart", "spade"};
    static const char* const courts[] = {"jack", "queen", "king"};
    // Valid for 1-52 only, which every caller here passes: card 51 gives suit 50/13 = 3 (spade)
    // and rank 50%13+1 = 12, so courts[1], "queen_spade".
    const int suit = (card - 1) / 13;
    const int rank = (card - 1) % 13 + 1;
    const QString r = rank <= 10 ? QString::number(rank) : QString::fromLatin1(courts[rank - 11]);
    return r + QLatin1Char('_') + QLatin1String(suits[suit]);
}

std::unique_ptr<DeckArt> DeckArt::Load(const QString& deckFile, QString* error) {
    // Each failed check returns nullptr, and the unique_ptr deletes the partly built object.
    std::unique_ptr<DeckArt> art(new DeckArt);
    if (!QFile::exists(deckFile)) {
        if (error) {
            *error = QStringLiteral("%1 does not exist").arg(deckFile);
        }
        return nullptr;
    }
    art->svg_ = std::make_unique<QSvgRenderer>(deckFile);
    if (!art->svg_->isValid()) {
        if (error) {
            *error = QStringLiteral("%1 cannot be read as card images").arg(deckFile);
        }
        return nullptr;
    }
    // Checking all faces here means FaceImage never has to handle a missing element.
    for (int card = 1; card <= 52; ++card) {
        if (!art->svg_->elementExists(ElementId(card))) {
            if (error) {
                *error = QStringLiteral("%1 has no image of %2").arg(deckFile, ElementId(card));
            }
            return nullptr;
        }
    }
    if (!art->svg_->elementExists(QStringLiteral("back"))) {
        if (error) {
            *error = QStringLiteral("%1 has no card back").arg(deckFile);
        }
        return nullptr;
    }
    return art;
}

int DeckArt::InitializeDeck(CardSurface* surface, const QString& lockFile) {
    surface_ = surface;
    // Without a surface the ratio stays 1 and Blit draws nothing.
    dpr_ = surface ? surface->dpr() : 1.0;
    // A runtime folder that cannot hold the lock does not stop the program.
    return lock_.Take(lockFile) == settings::InstanceLock::Outcome::HeldElsewhere ? 0 : 1;
}

const QImage& DeckArt::FaceImage(int card) {
    // Every number outside 1-52 shares slot 0, the blank face with a grey question mark.
    const int slot = (card >= 1 && card <= 52) ? card : 0;
    QImage& img = faces_[static_cast<size_t>(slot)];
    // Rendered on first use or when the surface's ratio changed; the returned reference points
    // into faces_.
    if (img.isNull() || img.devicePixelRatio() != dpr_) {
        img = NewImage(dpr_);
        QPainter p(&img);
        if (slot == 0) {
            PaintRim(p);
            p.setPen(QColor(150, 150, 150));
            QFont f = p.font();
            f.setPixelSize(40);
            f.setBold(true);
            p.setFont(f);
            p.drawText(kCardRect, Qt::AlignCenter, QStringLiteral("?"));
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            svg_->render(&p, ElementId(slot), QRectF(0, 0, kCardWidth, kCardHeight));
        }
    }
    return img;
}

const QImage& DeckArt::BackImage(int design) {
    // Any design outside 1-6 falls back to slot 1, the deck's own back.
    const int slot = (design >= 1 && design <= kBackDesigns) ? design : 1;
    QImage& img = backs_[static_cast<size_t>(slot)];
    if (img.isNull() || img.devicePixelRatio() != dpr_) {
        img = NewImage(dpr_);
        QPainter p(&img);
        if (slot == 1) {
            p.setRenderHint(QPainter::Antialiasing);
            svg_->render(&p, QStringLiteral("back"), QRectF(0, 0, kCardWidth, kCardHeight));
        } else {
            const QRectF inner = PaintRim(p);
            // The clip keeps each pattern inside the rim; save and restore drop it afterwards.
            p.save();
            p.setClipRect(inner);
            switch (slot) {
                case 2:
                    PaintLattice(p, inner);
                    break;
                case 3:
                    PaintDiamonds(p, inner);
                    break;
                case 4:
                    PaintTartan(p, inner);
                    break;
                case 5:
                    PaintRings(p, inner);
                    break;
                // Here slot is 2 to 6, so default only ever paints design 6.
                default:
                    PaintChequers(p, inner);
                    break;
            }
            p.restore();
        }
    }
    return img;
}

// The symbol number is ignored: there is one placeholder image.
const QImage& DeckArt::SymbolImage(int) {
    // Every symbol is the placeholder of an empty card place.
    if (placeholder_.isNull() || placeholder_.devicePixelRatio() != dpr_) {
        placeholder_ = NewImage(dpr_);
        QPainter p(&placeholder_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 150, 40), 1, Qt::DashLine));
        p.setBrush(QColor(236, 236, 104));
        p.drawRoundedRect(kCardRect, 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(205, 205, 80));
        const QPointF c = kCardRect.center();
        const QPointF pts[] = {
            {c.x(), c.y() - 10}, {c.x() + 7, c.y()}, {c.x(), c.y() + 10}, {c.x() - 7, c.y()}};
        p.drawPolygon(pts, 4);
    }
    return placeholder_;
}

void DeckArt::Blit(const QImage& img, int x, int y) {
    if (!surface_) {
        return;
    }
    {
        // The painter is ended at the brace, before the handler is told of the change.
        QPainter p(&surface_->image());
        p.drawImage(QPoint(x, y), img);
    }
    // The reported rectangle is always one card at x, y in device-independent pixels, whatever the
    // image's dpr.
    surface_->Changed(QRect(x, y, kCardWidth, kCardHeight));
}

void DeckArt::DrawCard(int card, int x, int y) {
    Blit(FaceImage(card), x, y);
}
void DeckArt::DrawBack(int design, int x, int y) {
    Blit(BackImage(design), x, y);
}
void DeckArt::DrawSymbol(int symbol, int x, int y) {
    Blit(SymbolImage(symbol), x, y);
}

}  // namespace table
