// The channel roster fed server lines directly: what each line does to the member list and
// which events it gives, after we joined #velmora as "me" with bob and Carol present.
#include "chat/irc/channel_roster.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace irc {
namespace {

IrcMessage Line(const char* text) {
    IrcMessage m;
    EXPECT_TRUE(ParseIrcLine(text, &m)) << text;
    return m;
}

std::string Show(const RosterEvent& e) {
    using Kind = RosterEvent::Kind;
    switch (e.kind) {
        case Kind::Arrived:
            return "arrived " + e.marks.toStdString() + e.nick.toStdString();
        case Kind::Left:
            return "left " + e.nick.toStdString();
        case Kind::Renamed:
            return "renamed " + e.old.toStdString() + ">" + e.marks.toStdString() +
                   e.nick.toStdString();
        case Kind::ModesChanged:
            return "modes " + e.nick.toStdString() + "=" + e.marks.toStdString();
        case Kind::ListChanged:
            return "list";
        case Kind::Entered:
            return "entered";
        case Kind::Removed:
            return "removed by=" + e.by.toStdString() + " reason=" + e.reason.toStdString();
        case Kind::OwnNick:
            return "own " + e.nick.toStdString();
    }
    return "?";
}

// Feeds `lines` and returns the events they gave, one string each.
std::vector<std::string> Feed(ChannelRoster& roster, const std::vector<const char*>& lines) {
    std::vector<std::string> shown;
    for (const char* text : lines) {
        for (const RosterEvent& e : roster.Take(Line(text))) {
            shown.push_back(Show(e));
        }
    }
    return shown;
}

std::vector<std::string> Members(const ChannelRoster& roster) {
    std::vector<std::string> names;
    for (const QString& n : roster.Members()) {
        names.push_back(n.toStdString());
    }
    return names;
}

// The members with their marks, in the order of Members.
std::vector<std::string> Marked(const ChannelRoster& roster) {
    QHash<QString, QString> marks;
    for (const ChannelMember& m : roster.Listing()) {
        marks.insert(m.nick, m.marks);
    }
    std::vector<std::string> names;
    for (const QString& n : roster.Members()) {
        names.push_back((marks.value(n) + n).toStdString());
    }
    return names;
}

const std::vector<const char*> kJoined = {
    ":me!u@h JOIN #velmora",
    ":irc.test 353 me = #velmora :@me +bob Carol",
    ":irc.test 366 me #velmora :End of NAMES list",
};

struct Case {
    const char* name;
    std::vector<const char*> lines;  // after the join
    std::vector<std::string> events;
    std::vector<std::string> members;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ChannelRosterTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChannelRosterTest, LinesGiveEventsAndTheList) {
    const Case& c = GetParam();
    ChannelRoster roster(QStringLiteral("#velmora"));
    roster.SetOwnNick(QStringLiteral("me"));
    ASSERT_EQ(Feed(roster, kJoined), std::vector<std::string>{"entered"});
    ASSERT_TRUE(roster.InChannel());
    EXPECT_EQ(Feed(roster, c.lines), c.events);
    EXPECT_EQ(Marked(roster), c.members);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChannelRosterTest,
    ::testing::Values(
        Case{"NamesGiveMarksAndSortWithoutCase", {}, {}, {"+bob", "Carol", "@me"}},
        Case{"Arrival",
             {":Dan!u@h JOIN :#velmora"},
             {"arrived Dan"},
             {"+bob", "Carol", "Dan", "@me"}},
        Case{"ArrivalOfAMemberAlreadyListed",
             {":BOB!u@h JOIN #velmora"},
             {},
             {"+bob", "Carol", "@me"}},
        Case{"ChannelNamesFollowIrcCase",
             {":Dan!u@h JOIN #VELMORA", ":Eve!u@h JOIN #velmorA"},
             {"arrived Dan", "arrived Eve"},
             {"+bob", "Carol", "Dan", "Eve", "@me"}},
        Case{"PartNamesTheNickAsListed",
             {":BOB!u@h PART #velmora :bye"},
             {"left bob"},
             {"Carol", "@me"}},
        Case{"KickOfAnother",
             {":me!u@h KICK #velmora carol :rude"},
             {"left Carol"},
             {"+bob", "@me"}},
        Case{"QuitNeedsNoChannel", {":bob!u@h QUIT :gone"}, {"left bob"}, {"Carol", "@me"}},
        Case{"NickChangeKeepsTheModes",
             {":bob!u@h NICK :Bobby", ":bobby!u@h NICK :BOBBY"},
             {"renamed bob>+Bobby", "renamed Bobby>+BOBBY"},
             {"+BOBBY", "Carol", "@me"}},
        Case{"BracketsAndBracesAreOneNick",
             {":[x]!u@h JOIN #velmora", ":{X}!u@h PART #velmora"},
             {"arrived [x]", "left [x]"},
             {"+bob", "Carol", "@me"}},
        Case{"OwnNickChange",
             {":me!u@h NICK me2", ":ME2!u@h PART #velmora"},
             {"own me2", "renamed me>@me2", "list", "removed by= reason="},
             {}},
        Case{"ModesWithTheirArgumentsInOneLine",
             {":op!u@h MODE #velmora +o-v+v Carol BOB carol",
              ":op!u@h MODE #velmora -o+b me *!*@spam"},
             {"modes Carol=@", "modes bob=", "modes Carol=@+", "modes me="},
             {"bob", "@+Carol", "me"}},
        // A list, key or limit takes an argument of its own that must not be read as a nick;
        // a limit only when set. Modes on strangers and modes already held change nothing.
        Case{"OtherModesTakeTheirArguments",
             {":op!u@h MODE #velmora +bkl-l+o bob key 5 Carol",
              ":op!u@h MODE #velmora +o-v+v me zed Carol", ":op!u@h MODE #velmora +mo",
              ":op!u@h MODE me +i"},
             {"modes Carol=@", "modes Carol=@+"},
             {"+bob", "@+Carol", "@me"}},
        Case{"OwnPart",
             {":me!u@h PART #velmora :see you", ":Dan!u@h JOIN #velmora",
              ":op!u@h MODE #velmora +o Dan"},
             {"list", "removed by= reason=see you"},
             {}},
        Case{"OwnKick",
             {":op!u@h KICK #velmora Me :\x02"
              "flood\x02"},
             {"list", "removed by=op reason=flood"},
             {}},
        Case{"OtherChannelsAndStrangersChangeNothing",
             {":Dan!u@h JOIN #other", ":bob!u@h PART #other", ":op!u@h KICK #other Carol",
              ":zed!u@h QUIT", ":zed!u@h NICK zed2", ":irc.test 353 me = #velmora :late",
              ":op!u@h MODE #other +o bob"},
             {},
             {"+bob", "Carol", "@me"}},
        // While the names come, changes go into the list being built, without events.
        Case{"RejoinBuildsTheListAfresh",
             {":me!u@h PART #velmora", ":me!u@h JOIN #velmora", ":Dan!u@h JOIN #velmora",
              ":Dan!u@h NICK Dana", ":irc.test 353 me = #velmora :me Dana ~Fay", ":Fay!u@h QUIT :x",
              ":op!u@h MODE #velmora +v Dana", ":irc.test 366 me #velmora :End"},
             {"list", "removed by= reason=", "entered"},
             {"+Dana", "me"}}),
    [](const auto& info) { return info.param.name; });

// A server that announces CASEMAPPING=ascii tells [x] from {x}; the roster keeps them apart,
// however its members came (the NAMES reply, or adopted by a plugin loaded after the join).
TEST(ChannelRosterCaseTest, TheServersCaseMappingKeepsBracketsApartFromBraces) {
    for (const bool adopted : {false, true}) {
        SCOPED_TRACE(adopted ? "adopted" : "named");
        ChannelRoster roster(QStringLiteral("#velmora"));
        roster.SetOwnNick(QStringLiteral("me"));
        roster.SetCaseMapping(CaseMapping::Ascii);
        if (adopted) {
            roster.Adopt({QStringLiteral("me"), QStringLiteral("[Deal]")});
        } else {
            Feed(roster, {":me!u@h JOIN #velmora", ":irc.test 353 me = #velmora :me [Deal]",
                          ":irc.test 366 me #velmora :End"});
        }
        EXPECT_EQ(Feed(roster, {":{deal}!u@h JOIN #velmora", ":[DEAL]!u@h PART #velmora"}),
                  (std::vector<std::string>{"arrived {deal}", "left [Deal]"}));
        EXPECT_EQ(Members(roster), (std::vector<std::string>{"me", "{deal}"}));
    }
}

// The server's own prefix modes, as its 005 reply names them: several marks on one name (a
// server with multi-prefix), and marks it did not name are not modes.
TEST(ChannelRosterPrefixTest, TheServersPrefixModesAreKeptHighestFirst) {
    ChannelRoster roster(QStringLiteral("#velmora"));
    roster.SetOwnNick(QStringLiteral("me"));
    roster.SetPrefixes("(qaohv)~&@%+");
    roster.SetChannelModes("beI,kL,lj,imnpst");
    EXPECT_EQ(roster.PrefixMarks(), QStringLiteral("~&@%+"));
    Feed(roster,
         {":me!u@h JOIN #velmora", ":irc.test 353 me = #velmora :~&@me %+ann @Bob +cy dee!d@host",
          ":irc.test 353 me = #velmora :+%eve", ":irc.test 366 me #velmora :End"});
    EXPECT_EQ(Marked(roster),
              (std::vector<std::string>{"%+ann", "@Bob", "+cy", "dee", "%+eve", "~&@me"}));
    EXPECT_EQ(
        Feed(roster, {":op!u@h MODE #velmora +jLhq 3:5 x dee dee", ":op!u@h MODE #velmora -%"}),
        (std::vector<std::string>{"modes dee=%", "modes dee=~%"}));
    // A new set keeps the modes it still has.
    roster.SetPrefixes("(ov)@+");
    EXPECT_EQ(Marked(roster),
              (std::vector<std::string>{"+ann", "@Bob", "+cy", "dee", "+eve", "@me"}));
    // One that does not parse changes nothing.
    for (const char* broken : {"(ov)@", "ov@+", "(ov"}) {
        roster.SetPrefixes(broken);
        EXPECT_EQ(roster.PrefixMarks(), QStringLiteral("@+")) << broken;
    }
}

TEST(ChannelRosterClearTest, ClearLeavesTheChannelUntilTheNextJoin) {
    ChannelRoster roster(QStringLiteral("#velmora"));
    roster.SetOwnNick(QStringLiteral("me"));
    EXPECT_FALSE(roster.Clear());
    EXPECT_EQ(Feed(roster, {":Dan!u@h JOIN #velmora"}), std::vector<std::string>{});
    Feed(roster, kJoined);
    EXPECT_TRUE(roster.IsMember(QStringLiteral("CAROL")));
    EXPECT_TRUE(roster.Clear());
    EXPECT_FALSE(roster.InChannel());
    EXPECT_EQ(Members(roster), std::vector<std::string>{});
    EXPECT_EQ(Feed(roster, {":Dan!u@h JOIN #velmora", ":bob!u@h QUIT"}),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace irc
