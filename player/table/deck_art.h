// The card library: 52 faces, six back designs and the placeholder symbol, 71 x 96 pixels each,
// drawn onto the card table's surface. Faces and back design 1 come from Debian's classic SVG
// deck; backs 2 to 6 and the symbols are drawn here. Each image is rendered once and cached.
#pragma once

#include "player/settings/instance_lock.h"
#include "player/table/card_library.h"
#include "player/table/card_surface.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>

class QSvgRenderer;

namespace table {

// Where the classic deck lies: $RODIR_CARD_DECK if set, else Debian's carddecks folder.
QString DefaultDeckFile();

// The single-instance lock: one copy of the program per user at a time.
inline QString LockFilePath() {
    return settings::InstanceLockPath();
}

class DeckArt : public CardLibrary {
public:
    ~DeckArt() override;

    // Loads the card images; nullptr when they cannot be read (the library "cannot be loaded").
    static std::unique_ptr<DeckArt> Load(const QString& deckFile, QString* error = nullptr);

    // Binds the library to the surface it draws on and takes the single-instance lock, which
    // the library holds until it is destroyed. Returns 0 when another copy of the program holds
    // the lock, non-zero otherwise.
    int InitializeDeck(CardSurface* surface, const QString& lockFile = LockFilePath());

    void DrawCard(int card, int x, int y) override;
    void DrawBack(int design, int x, int y) override;
    void DrawSymbol(int symbol, int x, int y) override;

    // The cached image of a face (1-52, others blank), a back (1-6) or a symbol.
    const QImage& FaceImage(int card);
    const QImage& BackImage(int design);
    const QImage& SymbolImage(int symbol);

    // The classic deck's element for a card number, e.g. 1 -> "1_club", 51 -> "queen_spade".
    static QString ElementId(int card);

private:
    DeckArt() = default;
    QImage Blank() const;
    void Blit(const QImage& img, int x, int y);

    std::unique_ptr<QSvgRenderer> svg_;
    CardSurface* surface_ = nullptr;
    qreal dpr_ = 1.0;
    settings::InstanceLock lock_;
    std::array<QImage, 53> faces_{};  // 0: the blank face for numbers outside 1-52
    std::array<QImage, kBackDesigns + 1> backs_{};
    QImage placeholder_;
};

}  // namespace table
