// The dealer's lines and the player's replies: recognition, cuts, card codes, composition.
#include "player/game/dealer_messages.h"
#include "player/game/lenient_number.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace {

using namespace game;

// Turns a recogniser's verdict into the text "yes" or "no", so boolean rows are compared by the
// same QString equality as every other row of the table.
QString Yes(bool b) {
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// Writes card codes as plain decimal numbers joined by commas, without zero padding: {12, 5, 0}
// prints "12,5,0". A field that could not be read shows as 0.
QString Join(const std::vector<std::int16_t>& cards) {
    QStringList out;
    for (int c : cards) {
        out << QString::number(c);
    }
    return out.join(QLatin1Char(','));
}

// The dealer's name given to the recognisers in most rows. Lines from "Kim" must pass; lines from
// "Kimberly" or "Kim2" must not.
const QString kHost = QStringLiteral("Kim");
// Thirty two-digit codes, 01 to 30 in order. Read as thirty fields of two characters, they give
// the numbers 1 to 30, so any shift in where the payload starts shows at once.
const QString kSixtyDigits =
    QStringLiteral("010203040506070809101112131415161718192021222324252627282930");

// One row of the table: a label that is printed only when the row fails, a deferred computation
// that runs inside the test, and the exact text it must produce.
struct Case {
    const char* what;
    std::function<QString()> actual;
    QString expected;
};

// Every example of the dealer's lines and the player's replies, one row each.
const std::vector<Case>& Cases() {
    // Built once, on the first call, as a function-local static. Each lambda returns text, with
    // numbers rendered by QString::number, so one EXPECT_EQ covers every row. For example, "2.5"
    // reads as 2 and "3.5" as 4 (halves round to even), and "99999" is clamped to 32767.
    static const std::vector<Case> cases = {
        // The lenient reading of a card field.
        {"a blank and 7", [] { return QString::number(LenientNumber(u" 7")); }, "7"},
        {"7 and a letter", [] { return QString::number(LenientNumber(u"7x")); }, "7"},
        {"a letter and 7", [] { return QString::number(LenientNumber(u"x7")); }, "0"},
        {"empty field", [] { return QString::number(LenientNumber(u"")); }, "0"},
        {"tab and line feed ignored", [] { return QString::number(LenientNumber(u"\t1\n2")); },
         "12"},
        {"half rounds to even (down)", [] { return QString::number(LenientNumber(u"2.5")); }, "2"},
        {"half rounds to even (up)", [] { return QString::number(LenientNumber(u"3.5")); }, "4"},
        {"negative half", [] { return QString::number(LenientNumber(u"-0.5")); }, "0"},
        {"sign then digits", [] { return QString::number(LenientNumber(u"-12")); }, "-12"},
        {"beyond 16 bits", [] { return QString::number(LenientNumber(u"99999")); }, "32767"},
        {"below 16 bits", [] { return QString::number(LenientNumber(u"-99999")); }, "-32768"},
        {"NUL stops the number",
         [] { return QString::number(LenientNumber(QStringLiteral("4") + QChar(0) + "5")); }, "4"},

        // The banner.
        {"banner length", [] { return QString::number(BuildDealerMarker().size()); }, "30"},
        {"banner no-break space",
         [] { return QString::number(BuildDealerMarker().at(3).unicode()); }, "160"},
        {"banner text", [] { return BuildDealerMarker().replace(QChar(0xA0), QLatin1Char('_')); },
         "***_Tollivane Poker Dealer ***"},
        {"banner line",
         [] { return Yes(IsBannerLine(kHost + ": " + BuildDealerMarker(), BuildDealerMarker())); },
         "yes"},
        {"banner with an ordinary blank is none",
         [] {
             // The same words as the banner, but with an ordinary blank where the marker has its
             // no-break space (code 160 at index 3). An exact match must refuse it.
             return Yes(IsBannerLine(u"Kim: *** Tollivane Poker Dealer ***", BuildDealerMarker()));
         },
         "no"},
        {"banner in other case is none",
         [] { return Yes(IsBannerLine(BuildDealerMarker().toUpper(), BuildDealerMarker())); },
         "no"},
        {"speaker of a banner",
         [] {
             // The speaker is the text before the marker with its ": " removed: "Kim: " gives
             // "Kim".
             return BannerSpeaker(QStringLiteral("Kim: ") + BuildDealerMarker(),
                                  BuildDealerMarker());
         },
         "Kim"},
        {"speaker trimmed",
         [] {
             // Blanks on both sides of the name are trimmed, so the result is "Kim" and not "  Kim
             // ".
             return BannerSpeaker(QStringLiteral("  Kim  : ") + BuildDealerMarker(),
                                  BuildDealerMarker());
         },
         "Kim"},
        {"two characters before the marker",
         [] {
             // Only ": " precedes the marker, so the speaker's name is empty rather than an error.
             return BannerSpeaker(QStringLiteral(": ") + BuildDealerMarker(), BuildDealerMarker());
         },
         ""},
        {"one character before the marker",
         [] {
             // A single character before the marker is too short to hold a name followed by ": ",
             // so the speaker comes out empty.
             return BannerSpeaker(QStringLiteral("K") + BuildDealerMarker(), BuildDealerMarker());
         },
         ""},
        {"marker at the start",
         [] { return BannerSpeaker(BuildDealerMarker(), BuildDealerMarker()); }, ""},
        {"anyone repeating the banner names himself",
         [] {
             // The result names whoever spoke the line, not a dealer whose words were repeated. A
             // caller must therefore still compare this speaker with the dealer's name before
             // trusting the banner.
             return BannerSpeaker(QStringLiteral("Mallory: ") + BuildDealerMarker() +
                                      QStringLiteral(" ") + BuildDealerMarker(),
                                  BuildDealerMarker());
         },
         "Mallory"},

        // The payload.
        {"payload after the first colon", [] { return Payload(u"Kim: a: b ").toString(); }, "a: b"},
        {"payload without a colon", [] { return Payload(u"  DEAL01  ").toString(); }, "DEAL01"},
        {"payload trims blanks only", [] { return Payload(u"Kim:\t x ").toString(); }, "\t x"},

        // The dealer's name as the user may type it: compared trimmed, by the chat's case rules.
        {"deal from a host typed in other case",
         [] { return Yes(IsDealLine(u"ESP from Kim: DEAL1225334007", u"kIM")); }, "yes"},
        {"redeal from a host typed with blanks around it",
         [] { return Yes(IsRedealLine(u"ESP from Kim: REDEAL1225334007", u"  Kim ")); }, "yes"},
        {"roster from a host typed in capitals with a blank",
         [] { return Yes(IsRosterLine(u"Kim: Player 2 - Bob", u"KIM ")); }, "yes"},
        {"final hands from a host typed in lower case",
         [] { return Yes(IsFinalHandsLine(u"Dealer: HANDS 01", u"dealer")); }, "yes"},
        // Under CASEMAPPING=ascii {deal} and [Deal] are two avatars: only ASCII letters fold.
        {"{deal} is not [Deal]",
         [] { return Yes(IsDealLine(u"ESP from {deal}: DEAL01", u"[Deal]")); }, "no"},
        {"[]\\~ are not the capitals of {}|^",
         [] { return Yes(IsDealLine(u"ESP from [Ann]\\~: DEAL01", u"{ann}|^")); }, "no"},
        {"a nick with a control character, kept as U+FFFD, is another avatar",
         [] { return Yes(IsDealLine(u"ESP from Dealer\uFFFD: DEAL01", u"Dealer")); }, "no"},
        {"[Deal] in other letter case is [Deal]",
         [] { return Yes(IsDealLine(u"ESP from [DEAL]: DEAL01", u"[deal]")); }, "yes"},
        {"letters beyond ASCII keep their case",
         [] { return Yes(IsDealLine(u"ESP from \u00c9mile: DEAL01", u"\u00e9mile")); }, "no"},
        {"a longer name in other case is still another avatar",
         [] { return Yes(IsDealLine(u"ESP from KIMBERLY: DEAL01", u"kim")); }, "no"},
        {"blanks inside the typed name are kept",
         [] { return Yes(IsFinalHandsLine(u"Kim: HANDS 01", u"K im")); }, "no"},
        {"same chat name", [] { return Yes(SameChatName(u" Dealer ", u"dEALER")); }, "yes"},

        // The roster.
        {"roster line", [] { return Yes(IsRosterLine(u"Kim: Player 2 - Kim", kHost)); }, "yes"},
        {"roster line by ESP",
         [] { return Yes(IsRosterLine(u"ESP from Kim: Player 2 - Bob", kHost)); }, "yes"},
        {"roster without the hyphen", [] { return Yes(IsRosterLine(u"Kim: Player 2 Bob", kHost)); },
         "no"},
        {"roster in lower case", [] { return Yes(IsRosterLine(u"Kim: player 2 - Bob", kHost)); },
         "no"},
        {"roster entry", [] { return RosterEntry(u"Kim: Player 2 - Kim"); }, "2 - Kim"},
        {"roster entry trimmed", [] { return RosterEntry(u"  Kim:  Player 3 - Ann  "); },
         "3 - Ann"},
        {"roster name", [] { return RosterName(u"2 - Kim"); }, "Kim"},
        {"roster name with blanks", [] { return RosterName(u"4 -   Dee Dee "); }, "Dee Dee"},
        {"roster name of a short entry", [] { return RosterName(u"2 -"); }, ""},

        // The deal and the redeal.
        {"deal", [] { return Yes(IsDealLine(u"ESP from Kim: DEAL1225334007", kHost)); }, "yes"},
        {"deal cards",
         [] { return Join(ReadCards(DealCardString(u"ESP from Kim: DEAL1225334007"), 5)); },
         "12,25,33,40,7"},
        {"deal takes at most 14 characters",
         [] { return DealCardString(u"ESP from Kim: DEAL1225334007abcdXYZ"); }, "1225334007abcd"},
        {"deal of six digits",
         [] { return Join(ReadCards(DealCardString(u"ESP from Kim: DEAL122533"), 5)); },
         "12,25,33,0,0"},
        {"deal with letters in its codes",
         [] { return Join(ReadCards(DealCardString(u"ESP from Kim: DEAL12x5 7ab01"), 5)); },
         "12,0,7,0,1"},
        {"deal in lower case",
         [] { return Yes(IsDealLine(u"ESP from Kim: deal1225334007", kHost)); }, "no"},
        {"a redeal passes the deal test",
         [] { return Yes(IsDealLine(u"ESP from Kim: REDEAL1225334007", kHost)); }, "yes"},
        {"a redeal read as a deal",
         [] { return Join(ReadCards(DealCardString(u"ESP from Kim: REDEAL1225334007"), 5)); },
         "0,12,25,33,40"},
        {"redeal", [] { return Yes(IsRedealLine(u"ESP from Kim: REDEAL1225334007", kHost)); },
         "yes"},
        {"a deal is no redeal",
         [] { return Yes(IsRedealLine(u"ESP from Kim: DEAL1225334007", kHost)); }, "no"},
        {"redeal cards",
         [] { return Join(ReadCards(RedealCardString(u"ESP from Kim: REDEAL1225334007"), 5)); },
         "12,25,33,40,7"},
        {"redeal takes at most 16 characters",
         [] { return RedealCardString(u"ESP from Kim: REDEAL1225334007abcdefXYZ"); },
         "1225334007abcdef"},

        // The final hands.
        {"final hands spoken", [] { return Yes(IsFinalHandsLine(u"Kim: HANDS 01", kHost)); },
         "yes"},
        {"final hands by ESP",
         [] { return Yes(IsFinalHandsLine(u"ESP from Kim: HANDS 01", kHost)); }, "yes"},
        {"final hands with a blank",
         [] {
             // Sixty digits after "HANDS " are read as thirty two-digit fields, giving 1 to 30 in
             // order.
             return Join(
                 ReadCards(FinalHandsCardString(QStringLiteral("Kim: HANDS ") + kSixtyDigits), 30));
         },
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30"},
        {"final hands without the blank",
         [] {
             // With no blank after HANDS, the same thirty cards come out, so the blank is
             // optional.
             return Join(
                 ReadCards(FinalHandsCardString(QStringLiteral("Kim: HANDS") + kSixtyDigits), 30));
         },
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30"},
        {"short final hands",
         [] { return Join(ReadCards(FinalHandsCardString(u"Kim: HANDS   0102  "), 6)); },
         "1,2,0,0,0,0"},

        // The replies.
        {"registration", [] { return kRegistrationText; }, "I'm in"},
        {"fold", [] { return kFoldText; }, "I Fold!"},
        {"card 5", [] { return CardCode(5); }, "05"},
        {"card 12", [] { return CardCode(12); }, "12"},
        {"card 0", [] { return CardCode(0); }, "00"},
        {"discard of the second and fifth",
         [] {
             // The hand vector has an unused slot 0, which puts the cards 12, 5, 33, 40 and 7 at
             // indices 1 to 5. Marked boxes send their card's two-digit code and unmarked ones
             // send 00, so marks on the second and fifth cards give 00 05 00 00 07.
             return DiscardText({0, 12, 5, 33, 40, 7}, {false, true, false, false, true});
         },
         "DISCARD0005000007"},
        {"discard of nothing",
         [] {
             // With no box marked, DISCARD is followed by ten zeros.
             return DiscardText({0, 12, 5, 33, 40, 7}, {false, false, false, false, false});
         },
         "DISCARD0000000000"},
        {"a marked 0 is sent as a kept card",
         [] {
             // The first box is marked, but the card at that place is 0. Its code, 00, cannot be
             // told apart from a kept card.
             return DiscardText({0, 0, 5, 33, 40, 7}, {true, false, false, false, false});
         },
         "DISCARD0000000000"},
        {"two cards announced", [] { return DiscardAnnouncement(2); }, "I discard 2 cards"},
        {"one card announced", [] { return DiscardAnnouncement(1); }, "I discard 1 cards"},
        {"no card announced", [] { return DiscardAnnouncement(0); }, "I discard 0 cards"},
    };
    return cases;
}

// EXPECT rather than ASSERT: a failing row reports its label and the remaining rows still run.
TEST(DealerMessages, EveryExample) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(c.actual(), c.expected) << c.what;
    }
}

// Only the dealer's own lines count: a deal or redeal only as a private message from the host,
// the roster and the final hands also when the host says them aloud.
TEST(DealerMessages, LinesFromOthersAreRefused) {
    // A line, and the verdict each of the four recognisers must give on it.
    struct Spoof {
        QString line;
        bool deal, redeal, roster, hands;
    };
    // The first fourteen lines imitate the dealer in different ways: another sender, a name that
    // begins like the dealer's, the dealer's line quoted inside someone else's, a leading blank,
    // "ESP to" in place of "ESP from", and a missing blank after the colon. All four recognisers
    // refuse every one of them. Of the last four lines, only the exact client shape passes, and a
    // REDEAL passes both the deal test and the redeal test.
    const Spoof spoofs[] = {
        {"ESP from Mallory: DEAL0102030405", false, false, false, false},
        {"ESP from Mallory: REDEAL0102030405", false, false, false, false},
        {"Mallory: HANDS 0102030405", false, false, false, false},
        {"Mallory: Player 7 - Eve", false, false, false, false},
        {"Kimberly: Player 1 - Eve", false, false, false, false},
        {"Kimberly: HANDS 0102", false, false, false, false},
        {"ESP from Kim2: DEAL0102030405", false, false, false, false},
        {"ESP from Kimberly: REDEAL0102030405", false, false, false, false},
        {"Mallory: ESP from Kim: DEAL0102030405", false, false, false, false},
        {"Mallory: Kim: HANDS 01", false, false, false, false},
        {" ESP from Kim: DEAL0102030405", false, false, false, false},
        {"ESP to Kim: DEAL0102030405", false, false, false, false},
        {"Kim: DEAL0102030405 ESP from", false, false, false, false},  // said, not sent
        {"Kim:HANDS 01", false, false, false, false},                  // not the client's shape
        {"ESP from Kim: DEAL0102030405", true, false, false, false},
        {"ESP from Kim: REDEAL0102030405", true, true, false, false},
        {"ESP from Kim: HANDS 01", false, false, false, true},
        {"Kim: Player 1 - Eve", false, false, true, false},
    };
    // Each recogniser is checked on its own and the line is printed on failure, so a mismatch
    // shows which line and which verdict went wrong.
    for (const Spoof& s : spoofs) {
        EXPECT_EQ(IsDealLine(s.line, kHost), s.deal) << s.line.toStdString();
        EXPECT_EQ(IsRedealLine(s.line, kHost), s.redeal) << s.line.toStdString();
        EXPECT_EQ(IsRosterLine(s.line, kHost), s.roster) << s.line.toStdString();
        EXPECT_EQ(IsFinalHandsLine(s.line, kHost), s.hands) << s.line.toStdString();
    }
}

// An empty dealer's name does not accept everyone. Only lines whose sender part is itself empty,
// such as "ESP from : " or ": ", pass.
TEST(DealerMessages, EmptyHostAcceptsOnlyNamelessSenders) {
    EXPECT_FALSE(IsDealLine(u"ESP from Kim: DEAL0102030405", u""));
    EXPECT_TRUE(IsDealLine(u"ESP from : DEAL0102030405", u""));
    EXPECT_TRUE(IsFinalHandsLine(u": HANDS 01", u""));
    EXPECT_FALSE(IsFinalHandsLine(u"Kim: HANDS 01", u""));
}

TEST(DealerMessages, CutsNeverFailOnShortOrOddText) {
    // Positions are 1-based. Starting at 5 lies past the three characters and gives empty text,
    // while starting at 2 with a length of 14 gives the "bc" that is there.
    EXPECT_EQ(MidText(u"abc", 5, 14).toString(), QString());
    EXPECT_EQ(MidText(u"abc", 2, 14).toString(), QStringLiteral("bc"));
    EXPECT_EQ(MidText(u"", 1).toString(), QString());
    EXPECT_EQ(RosterEntry(u"Player"), QString());
    EXPECT_EQ(DealCardString(u"ESP from Kim:"), QString());
    // Empty card text still yields as many cards as were asked for, each 0.
    EXPECT_EQ(Join(ReadCards(u"", 5)), QStringLiteral("0,0,0,0,0"));
    // Fields are numbered from 1, so asking for field 0 gives 0 rather than the first code.
    EXPECT_EQ(CardField(u"0102", 0), 0);  // no field 0
}

}  // namespace
