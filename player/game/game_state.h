// The state that every handler of the game window shares, and the state of the window's
// controls as the handlers set it. The game owns both; the window shows them and tests read them.
#pragma once

#include "player/chatlink/transcript_follower.h"
#include "player/game/game_buttons.h"
#include "player/game/lenient_number.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace game {

enum class Phase { Start, Register, Deal, GameOver, Other };

// GamePhase: the phase of the game, also known by its name ("Start", "Register", "Deal",
// "GameOver"), by which it may be set, compared and read. Any other name is kept as it is and
// is Phase::Other, for which the table stays empty.
class PhaseName {
public:
    PhaseName(Phase phase = Phase::Start);
    explicit PhaseName(const QString& name);
    PhaseName& operator=(const QString& name) { return *this = PhaseName(name); }

    Phase phase() const { return phase_; }
    const QString& name() const { return name_; }
    operator const QString&() const { return name_; }

    friend bool operator==(const PhaseName& a, Phase b) { return a.phase_ == b; }
    friend bool operator==(const PhaseName& a, const QString& b) { return a.name_ == b; }

private:
    Phase phase_;
    QString name_;
};

// NumPlayers: the player count with the caption that shows it, " 4". A caption set as text
// gives its count leniently (no number counts 0).
class PlayerCountCaption {
public:
    PlayerCountCaption& operator=(int count) {
        count_ = count;
        caption_ = QStringLiteral(" ") + QString::number(count);
        return *this;
    }
    PlayerCountCaption& operator=(const QString& caption) {
        caption_ = caption;
        count_ = LenientNumber(caption);
        return *this;
    }

    int count() const { return count_; }
    const QString& caption() const { return caption_; }
    operator const QString&() const { return caption_; }

    friend bool operator==(const PlayerCountCaption& a, const QString& b) {
        return a.caption_ == b;
    }

private:
    int count_ = 0;
    QString caption_;
};

inline constexpr int kHandSize = 5;
inline constexpr int kTableRows = 6;
inline constexpr int kTableColumns = 5;
inline constexpr int kDeckSize = 52;
inline constexpr int kHandRowY = 221;  // the user's own hand: row 6 of the table

// Top-left corner of card place (column c = 1-5, row r = 1-6), in pixels of the client area.
constexpr int PlaceX(int c) {
    return 16 * c - 15;
}
constexpr int PlaceY(int r) {
    return 44 * r - 43;
}

struct SharedState {
    PhaseName GamePhase;
    std::array<std::int16_t, kHandSize + 1> Hand{};        // positions 1-5; 0 is unused
    std::array<std::int16_t, kDeckSize + 1> TableCards{};  // positions 1-52; 0 is unused
    int BackDesign = 1;                                    // 1-6
    QString DealerMarker;
    // The dealer of the user's last game seen to its end, kept across runs by the history; the
    // aids set it. Register prefers it when more than one avatar says the banner.
    QString LastGameDealer;
    // Every avatar that said the banner when Register (or Show All, for an onlooker) named the
    // dealer, earliest first, when more than one did; empty otherwise. DealerWasKnown: whether
    // the program knew a dealer to prefer then (else it took the last banner's speaker).
    QStringList DealerClaimants;
    bool DealerWasKnown = false;
    QString LinkStatus;
    QString IniFolder;
    std::optional<double> ReservedSetting1;
    std::optional<double> ReservedSetting2;
};

struct CheckBox {
    bool checked = false;
    bool visible = false;
};

struct Label {
    QString caption;
    bool visible = false;
};

// Every control whose state the game handlers read or write.
struct Controls {
    // Whether each game button can be clicked, by MoveIndex.
    std::array<bool, kMoveCount> enabled = EnabledAtStart();
    bool Enabled(Move move) const { return enabled[MoveIndex(move)]; }

    QString HostName;  // the dealer's name; the user may type it
    std::array<CheckBox, kHandSize> DiscardThisCard{};
    std::array<Label, kTableRows> PlayerNam{{{QStringLiteral("None")},
                                             {QStringLiteral("None")},
                                             {QStringLiteral("None")},
                                             {QStringLiteral("None")},
                                             {QStringLiteral("None")},
                                             {QStringLiteral("None")}}};
    Label AllPlayers;

    // Hidden controls: never shown, they hold what the handlers work on.
    PlayerCountCaption NumPlayers;                          // player count, " 4"
    chatlink::ChatLines ChatList;                           // transcript lines
    QStringList List2;                                      // roster entries, kept sorted
    chatlink::ChatText WorldText{QStringLiteral("Text1")};  // the whole chat text
};

}  // namespace game
