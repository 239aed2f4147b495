// Another avatar saying the dealer's banner: once the dealer's name is known, only its banner
// opens a game, and Register names the dealer the program has reason to trust and who else
// claims to deal. A table with one dealer plays as it always did.
#include "player/game/dealer_claims.h"
#include "game_script.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using game_script::Banner;
using game_script::Deal;
using game_script::GameTable;
using game_script::Redeal;

const QString kDealer = QStringLiteral("Dealer");
const QString kMallory = QStringLiteral("Mallory");

// The dealer says its banner, Mallory says it after; Mallory then deals privately too.
TEST(DealerClaims, ABannerRepeatedByAnotherAvatarDoesNotTakeTheGame) {
    struct Case {
        const char* what;
        QString typed;           // in the dealer box before Register
        QString lastGameDealer;  // from the history
        QString dealer;          // Register's choice
        bool known;
        QStringList claimants;
    };
    const QStringList both = {kDealer, kMallory};
    const Case cases[] = {
        {"the dealer of the last game", {}, kDealer, kDealer, true, both},
        {"the dealer in the box", kDealer, {}, kDealer, true, both},
        {"no dealer known: the last banner's speaker, with a warning",
         {},
         {},
         kMallory,
         false,
         both},
        {"the name box overrides the last game's dealer", kDealer, kMallory, kDealer, true, both},
        {"since Mallory's banner, typed, only Mallory claims", kMallory, {}, kMallory, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameTable t;
        t.game.RememberLastGameDealer(c.lastGameDealer);
        t.game.TypeDealerName(c.typed);
        t.Say(Banner(kDealer));
        t.Say(Banner(kMallory));
        t.game.Play(game::Move::Register);
        EXPECT_EQ(t.game.controls().HostName, c.dealer);
        EXPECT_EQ(t.game.state().DealerClaimants, c.claimants);
        EXPECT_EQ(t.game.state().DealerWasKnown, c.known);
        ASSERT_FALSE(t.link.sent.empty());
        EXPECT_EQ(t.link.sent.front().target, c.dealer);  // "I'm in"
        t.link.TakeSent();

        t.Say(Deal(kMallory, {1, 2, 3, 4, 5}));
        t.Say(Deal(kDealer, {6, 7, 8, 9, 10}));
        t.game.Play(game::Move::GetCards);
        const std::vector<int> dealerHand = {6, 7, 8, 9, 10};
        const std::vector<int> malloryHand = {1, 2, 3, 4, 5};
        EXPECT_EQ(t.Hand(), c.dealer == kDealer ? dealerHand : malloryHand);
        t.game.Play(game::Move::Discard);
        ASSERT_FALSE(t.link.sent.empty());
        EXPECT_EQ(t.link.sent.front().target, c.dealer);  // the discard
    }
}

// After the dealer's deal, a banner from anyone else moves nothing: the deal is still found, and
// the dealer's next banner opens the next game. Read whole or only what is new, alike.
TEST(DealerClaims, OnlyTheDealersBannerMovesTheCut) {
    for (const bool newText : {false, true}) {
        SCOPED_TRACE(newText ? "new text" : "whole text");
        GameTable t;
        t.link.answerNewText = newText;
        t.Say(Banner(kDealer));
        t.game.Play(game::Move::Register);
        ASSERT_EQ(t.game.controls().HostName, kDealer);
        EXPECT_TRUE(t.game.state().DealerClaimants.isEmpty());
        t.Say(Deal(kDealer, {6, 7, 8, 9, 10}));
        t.game.Play(game::Move::GetCards);
        t.Say(Banner(kMallory));
        t.Say(Banner(QStringLiteral("{dealer}")));  // another avatar under CASEMAPPING=ascii
        t.game.Play(game::Move::GetCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{6, 7, 8, 9, 10}));
        t.Say(Redeal(kDealer, {6, 7, 8, 11, 12}));
        t.game.Play(game::Move::NewCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{6, 7, 8, 11, 12}));

        t.Say(Banner(QStringLiteral("DEALER")));  // the dealer's own, in other letter case
        t.game.Play(game::Move::GetCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{6, 7, 8, 11, 12}));  // nothing dealt yet
        EXPECT_TRUE(t.game.controls().ChatList.isEmpty());
        t.Say(Deal(kDealer, {20, 21, 22, 23, 24}));
        t.game.Play(game::Move::GetCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{20, 21, 22, 23, 24}));
    }
}

// The banners found from the end of the text's bytes sit on the lines the follower counts,
// whatever breaks the lines (CR LF, a lone CR, an LF inside a line) and however long they are.
TEST(DealerClaims, BannersAreFoundOnTheirLines) {
    const QString marker = game::BuildDealerMarker();
    chatlink::TranscriptFollower follower;
    follower.SetMarker(marker);
    const QStringList lines = {
        QStringLiteral("Ann: hello"),
        Banner(QStringLiteral("Kim")),
        QStringLiteral("a\nb"),
        Banner(kMallory) + QStringLiteral(" and again ") + marker,
        QStringLiteral("\u00e9t\u00e9"),
        Banner(QStringLiteral("Lee")),
        QStringLiteral("x"),
    };
    follower.TakeWholeText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\ry"));
    std::vector<std::pair<qsizetype, QString>> seen;
    game::BannersBackwards(follower, marker, [&](qsizetype line, const QString& speaker) {
        seen.emplace_back(line, speaker);
        EXPECT_EQ(follower.AllLines()[line].contains(marker), true);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::pair<qsizetype, QString>>{
                        {5, QStringLiteral("Lee")}, {3, kMallory}, {1, QStringLiteral("Kim")}}));
    EXPECT_EQ(game::LastBannerOf(follower, marker, u"kim"), 1);
    EXPECT_EQ(game::LastBannerOf(follower, marker, u"Bob"), -1);
}

// The same banners, on the same lines, however the reads brought the text: a read of a
// megabyte is a piece of its own and smaller ones share a piece, and the search starts at the
// end of the last banner line, wherever that lies among them.
TEST(DealerClaims, BannersAreFoundWhicheverReadsBroughtThem) {
    const QString marker = game::BuildDealerMarker();
    QStringList chatter;
    for (int i = 0; i < 20000; ++i) {
        chatter << QStringLiteral("Bob: line %1 of chatter in the locale").arg(i);
    }
    const QString kim = Banner(QStringLiteral("Kim"));
    const QString lee = Banner(QStringLiteral("Lee"));
    const QString mallory = Banner(kMallory);
    const QString ann = QStringLiteral("Ann: hi");
    const std::vector<std::vector<QStringList>> cases = {
        {chatter + QStringList{kim}, {ann, ann}, {mallory}},
        {chatter + QStringList{kim}, {ann}},
        {chatter + QStringList{kim}, {mallory}, {ann}},
        {chatter, {kim, ann}, {mallory, ann, lee}, {ann}},
        {QStringList{kim} + chatter, {ann}, {lee}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        chatlink::TranscriptFollower whole;
        whole.SetMarker(marker);
        chatlink::TranscriptFollower read;
        read.SetMarker(marker);
        QStringList all;
        for (const QStringList& lines : cases[c]) {
            chatlink::NewText update;
            update.session = "s";
            update.from = read.heldBytes();
            update.text = (all.isEmpty() ? QString() : QStringLiteral("\r\n")).toUtf8() +
                          lines.join(QStringLiteral("\r\n")).toUtf8();
            update.bytes = update.text.size();
            ASSERT_TRUE(read.TakeNewText(update)) << c;
            all += lines;
        }
        whole.TakeWholeText(all.join(QStringLiteral("\r\n")));
        auto banners = [&](const chatlink::TranscriptFollower& follower) {
            std::vector<std::pair<qsizetype, QString>> seen;
            game::BannersBackwards(follower, marker, [&](qsizetype line, const QString& speaker) {
                seen.emplace_back(line, speaker);
                return true;
            });
            return seen;
        };
        const auto expected = banners(whole);
        EXPECT_FALSE(expected.empty()) << c;
        EXPECT_EQ(banners(read), expected) << c;
        EXPECT_EQ(game::LastBannerOf(read, marker, u"Kim"), all.lastIndexOf(kim)) << c;
    }
}

}  // namespace
