// The dealer's lines of a game, remembered between clicks: a click looks only at the lines that
// came since the last, and finds exactly what a look at every line after the cut would find,
// however the text reached it (whole on every read, or only what is new) and whatever changed
// in between (a new banner, a text read anew, another dealer's name).
#include "game_script.h"

#include <gtest/gtest.h>

#include <random>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using game_script::Banner;
using game_script::Deal;
using game_script::GameTable;
using game_script::Hands;
using game_script::Redeal;
using game_script::Roster;

// What the game should have found: every line of ChatList after its last banner said by the
// dealer (by anyone while no dealer is named), judged one by one (Register leaves the whole
// transcript in ChatList).
struct Expected {
    std::optional<QString> deal, redeal, hands;
    QStringList roster, dealer;
};

Expected LookAtEveryLine(const game::Game& g) {
    const QStringList lines = g.controls().ChatList.toStringList();
    const QString& host = g.controls().HostName;
    const QString& marker = g.state().DealerMarker;
    const auto cuts = [&](const QString& line) {
        return game::IsBannerLine(line, marker) &&
               (host.trimmed().isEmpty() ||
                game::SameChatName(game::BannerSpeaker(line, marker), host));
    };
    qsizetype from = lines.size();
    while (from > 0 && !cuts(lines[from - 1])) {
        --from;
    }
    Expected e;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!e.deal && game::IsDealLine(line, host)) {
            e.deal = line;
        }
        if (!e.redeal && game::IsRedealLine(line, host)) {
            e.redeal = line;
        }
        if (!e.hands && game::IsFinalHandsLine(line, host)) {
            e.hands = line;
        }
        if (game::IsRosterLine(line, host)) {
            e.roster << game::RosterEntry(line);
        }
        if (game::FromDealer(line, host)) {
            e.dealer << line;
        }
    }
    return e;
}

void ExpectFoundAsEveryLineSays(const game::Game& g) {
    const Expected e = LookAtEveryLine(g);
    const game::DealerLines& found = g.found();
    EXPECT_EQ(found.Deal(), e.deal);
    EXPECT_EQ(found.Redeal(), e.redeal);
    EXPECT_EQ(found.FinalHands(), e.hands);
    EXPECT_EQ(found.RosterEntries(), e.roster);
    EXPECT_EQ(found.FromDealerLines(), e.dealer);
}

// A line of a busy table: the dealer's lines, another avatar's copies of them, and chatter,
// from names that are the dealer's only under ASCII folding and names that begin as the dealer's.
QString SomeLine(std::mt19937& random) {
    const QString senders[] = {QStringLiteral("Kim"),      QStringLiteral(" KIM "),
                               QStringLiteral("Mallory"),  QStringLiteral("Lee"),
                               QStringLiteral("Kimberly"), QStringLiteral("Zo\u00eb"),
                               QStringLiteral("ZO\u00cb"), QStringLiteral("ESP from Kim")};
    const QString& who = senders[random() % std::size(senders)];
    const int card = static_cast<int>(random() % 52) + 1;
    switch (random() % 14) {
        case 0:
            return Banner(who);
        case 1:
        case 2:
            return Roster(who, static_cast<int>(random() % 6) + 1, QStringLiteral("P%1").arg(card));
        case 3:
            return Deal(who, {card, 2, 3, 4, 5});
        case 4:
            return Redeal(who, {card, 7, 8, 9, 10});
        case 5: {
            std::vector<int> thirty(30, 0);
            thirty[0] = card;
            return Hands(who, thirty);
        }
        case 6:
            return QStringLiteral(" ") + Roster(who, 1, QStringLiteral("Blank"));
        case 7:
            return QStringLiteral("Ann: ") + Deal(who, {card, 1, 1, 1, 1});  // quoted aloud
        case 8:
            return who + QStringLiteral(": Fair deck commitment: %1").arg(card);
        case 9:  // a private roster line after blanks
            return QStringLiteral("  ESP from ") + who + QStringLiteral(" : Player 3 - Eve");
        case 10:  // no blank after the colon
            return who + QStringLiteral(":HANDS ") + QString::number(card);
        default:
            return QStringLiteral("Bob: chatter %1").arg(random());
    }
}

// Two programs at one table: one reads the whole text on every click, the other only what is
// new (and now and then all of it again, as after a client restart). Every click of a long
// random game leaves both in the same state, with what a look at every line finds.
TEST(DealerLines, EachClickFindsWhatALookAtEveryLineFinds) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        GameTable whole;
        GameTable growing;
        growing.link.answerNewText = true;
        const game::Move clicks[] = {
            game::Move::Register, game::Move::GetPlayers, game::Move::GetCards,
            game::Move::NewCards, game::Move::ShowAll,
        };
        for (int step = 0; step < 400; ++step) {
            const unsigned action = random() % 20;
            if (action < 12) {
                const QString line = SomeLine(random);
                whole.Say(line);
                growing.Say(line);
            } else if (action < 17) {
                const auto click = clicks[random() % std::size(clicks)];
                whole.game.Play(click);
                growing.game.Play(click);
                ExpectFoundAsEveryLineSays(whole.game);
                ExpectFoundAsEveryLineSays(growing.game);
                ASSERT_EQ(growing.Hand(), whole.Hand()) << step;
                ASSERT_EQ(growing.game.state().TableCards, whole.game.state().TableCards) << step;
                ASSERT_EQ(growing.game.controls().List2, whole.game.controls().List2) << step;
                ASSERT_EQ(growing.game.controls().HostName, whole.game.controls().HostName) << step;
                ASSERT_EQ(growing.link.TakeSent(), whole.link.TakeSent()) << step;
            } else if (action == 17) {
                growing.game.FollowChat();  // the turn alert's reading between clicks
            } else if (action == 18) {
                growing.link.session += "'";  // the client started anew: the whole text comes
            } else {
                const QString typed[] = {QString(), QStringLiteral("Kim"),
                                         QStringLiteral("mallory"), QStringLiteral("zo\u00eb"),
                                         QStringLiteral("ESP from Kim")};
                const QString& name = typed[random() % std::size(typed)];
                whole.game.TypeDealerName(name);
                growing.game.TypeDealerName(name);
            }
        }
        EXPECT_TRUE(growing.link.Operations().contains(QStringLiteral("LinkGetNewText")));
    }
}

// The memory itself: it starts over when the cut moves, the text is read anew, or the dealer's
// name changes; otherwise lines already looked at are not looked at again.
TEST(DealerLines, StartsOverOnlyWhenTheGameOrTheDealerChanges) {
    GameTable t;
    t.link.answerNewText = true;
    const QString kim = QStringLiteral("Kim");
    t.game.TypeDealerName(kim);
    t.Say(Banner(kim));
    t.Say(Deal(kim, {1, 2, 3, 4, 5}));
    t.game.ReadDealerLines();
    EXPECT_EQ(t.game.found().cut(), 0);
    EXPECT_EQ(t.game.found().Deal(), Deal(kim, {1, 2, 3, 4, 5}));

    // Lines added: the first deal stays the first.
    t.Say(Deal(kim, {9, 9, 9, 9, 9}));
    t.game.ReadDealerLines();
    EXPECT_EQ(t.game.found().Deal(), Deal(kim, {1, 2, 3, 4, 5}));

    // A new banner: the next game's deal.
    t.Say(Banner(kim));
    t.Say(Deal(kim, {6, 7, 8, 9, 10}));
    t.game.ReadDealerLines();
    EXPECT_EQ(t.game.found().cut(), 3);
    EXPECT_EQ(t.game.found().Deal(), Deal(kim, {6, 7, 8, 9, 10}));

    // Another dealer's name: the same lines judged for that name.
    t.game.TypeDealerName(QStringLiteral("Lee"));
    t.game.ReadDealerLines();
    EXPECT_EQ(t.game.found().Deal(), std::nullopt);
    EXPECT_TRUE(t.game.found().FromDealerLines().isEmpty());

    // A text read anew that differs from the one held (a new client): nothing of the old one
    // is remembered.
    t.game.TypeDealerName(kim);
    t.link.transcript = Banner(kim) + QStringLiteral("\r\n") + Deal(kim, {11, 12, 13, 14, 15});
    t.link.session = "restarted";
    t.game.ReadDealerLines();
    EXPECT_EQ(t.game.found().cut(), 0);
    EXPECT_EQ(t.game.found().Deal(), Deal(kim, {11, 12, 13, 14, 15}));
}

}  // namespace
