// The dealer's side of a game as transcript lines, and a table that plays a Game against the
// test doubles. Reusable by any test that drives the game's handlers.
#pragma once

#include "common/dealercore/dealer_texts.h"
#include "player/chatlink/link_session.h"
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace game_script {

inline QString Codes(std::initializer_list<int> cards) {
    QString out;
    for (int c : cards) {
        out += game::CardCode(c);
    }
    return out;
}

inline QString Codes(const std::vector<int>& cards) {
    QString out;
    for (int c : cards) {
        out += game::CardCode(c);
    }
    return out;
}

// The dealer's lines, in its own words (common/dealercore/dealer_texts.h), as the transcript
// shows them. The banner, said aloud.
inline QString Banner(const QString& host) {
    return host + QStringLiteral(": ") + dealercore::BannerText();
}
// A roster line, said aloud: "Kim: Player 2 - Bob".
inline QString Roster(const QString& host, int number, const QString& name) {
    return host + QStringLiteral(": ") +
           QString(QLatin1String(dealercore::kRosterLine)).arg(number).arg(name);
}
// The deal and the redeal, as the player receives them privately.
inline QString Deal(const QString& host, std::initializer_list<int> cards) {
    return QStringLiteral("ESP from ") + host + QStringLiteral(": ") +
           QLatin1String(dealercore::kDealPrefix) + Codes(cards);
}
inline QString Redeal(const QString& host, std::initializer_list<int> cards) {
    return QStringLiteral("ESP from ") + host + QStringLiteral(": ") +
           QLatin1String(dealercore::kRedealPrefix) + Codes(cards);
}
// The final hands, said aloud: thirty codes, players 1-6, five each.
inline QString Hands(const QString& host, const std::vector<int>& thirty) {
    return host + QStringLiteral(": ") + QLatin1String(dealercore::kHandsPrefix) +
           QLatin1Char(' ') + Codes(thirty);
}

inline const QString kTitle = QStringLiteral("Rodir Edozaz");

// A Game wired to a scripted chat link and a recording card library, the way the window wires
// it: the link session's text hook feeds Game::OnAllText. The game starts up as the window
// starts it; from the fixed seed it picks back design 4. The shuffle runs on a fake clock that
// moves on 4 ms at every look, so it takes no real time. No spool file is written.
class GameTable {
public:
    GameTable()
        : session(
              link, kTitle,
              {[this](const QString& text) { game.OnAllText(text); },
               [this](const QString& why) { failures << why; }, [](std::chrono::milliseconds) {}}),
          game(
              cards, session,
              {[this] { return clock += clockStep; }, [this] { return seed; }, [](double) {}, {}}) {
        game.StartUp();
        game.SetSpoolPath(QString());
        link.calls.clear();
    }

    void Say(const QString& line) { link.AddLine(line); }

    // The enabled game buttons, in the window's order, e.g. "NewGame GetPlayers FinalCards".
    QString Enabled() const {
        using game::Move;
        QStringList on;
        for (Move m : {Move::Register, Move::GetPlayers, Move::GetCards, Move::SortHand,
                       Move::NewCards, Move::Fold, Move::ShowAll, Move::Discard}) {
            if (game.controls().Enabled(m)) {
                on << QLatin1String(game::ButtonOf(m).name);
            }
        }
        return on.join(QLatin1Char(' '));
    }

    // The five hand positions, 1-5.
    std::vector<int> Hand() const {
        return std::vector<int>(game.state().Hand.begin() + 1, game.state().Hand.end());
    }

    std::vector<bool> Marks() const {
        std::vector<bool> out;
        for (const auto& box : game.controls().DiscardThisCard) {
            out.push_back(box.checked);
        }
        return out;
    }

    testing_support::ScriptedChatLink link;
    testing_support::RecordingCardLibrary cards;
    QStringList failures;
    double clock = 5000.0;
    double clockStep = 0.004;
    std::uint32_t seed = 3;
    chatlink::LinkSession session;
    game::Game game;
};

}  // namespace game_script
