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
            return "arrived " + e.nick.toStdString();
        case Kind::Left:
            return "left " + e.nick.toStdString();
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
    EXPECT_EQ(Members(roster), c.members);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChannelRosterTest,
    ::testing::Values(
        Case{"NamesStripPrefixesAndSortWithoutCase", {}, {}, {"bob", "Carol", "me"}},
        Case{"Arrival",
             {":Dan!u@h JOIN :#velmora"},
             {"arrived Dan", "list"},
             {"bob", "Carol", "Dan", "me"}},
        Case{"ArrivalOfAMemberAlreadyListed",
             {":BOB!u@h JOIN #velmora"},
             {},
             {"bob", "Carol", "me"}},
        Case{"ChannelNamesFollowIrcCase",
             {":Dan!u@h JOIN #VELMORA", ":Eve!u@h JOIN #velmorA"},
             {"arrived Dan", "list", "arrived Eve", "list"},
             {"bob", "Carol", "Dan", "Eve", "me"}},
        Case{"PartNamesTheNickAsListed",
             {":BOB!u@h PART #velmora :bye"},
             {"left bob", "list"},
             {"Carol", "me"}},
        Case{"KickOfAnother",
             {":me!u@h KICK #velmora carol :rude"},
             {"left Carol", "list"},
             {"bob", "me"}},
        Case{"QuitNeedsNoChannel", {":bob!u@h QUIT :gone"}, {"left bob", "list"}, {"Carol", "me"}},
        Case{"NickChangeIsALeaveAndAnArrival",
             {":bob!u@h NICK :Bobby"},
             {"left bob", "arrived Bobby", "list"},
             {"Bobby", "Carol", "me"}},
        Case{"BracketsAndBracesAreOneNick",
             {":[x]!u@h JOIN #velmora", ":{X}!u@h PART #velmora"},
             {"arrived [x]", "list", "left [x]", "list"},
             {"bob", "Carol", "me"}},
        Case{"OwnNickChange",
             {":me!u@h NICK me2", ":ME2!u@h PART #velmora"},
             {"own me2", "list", "list", "removed by= reason="},
             {}},
        Case{"OwnPart",
             {":me!u@h PART #velmora :see you", ":Dan!u@h JOIN #velmora"},
             {"list", "removed by= reason=see you"},
             {}},
        Case{"OwnKick",
             {":op!u@h KICK #velmora Me :\x02"
              "flood\x02"},
             {"list", "removed by=op reason=flood"},
             {}},
        Case{"OtherChannelsAndStrangersChangeNothing",
             {":Dan!u@h JOIN #other", ":bob!u@h PART #other", ":op!u@h KICK #other Carol",
              ":zed!u@h QUIT", ":zed!u@h NICK zed2", ":irc.test 353 me = #velmora :late"},
             {},
             {"bob", "Carol", "me"}},
        Case{"RejoinBuildsTheListAfresh",
             {":me!u@h PART #velmora", ":me!u@h JOIN #velmora", ":Dan!u@h JOIN #velmora",
              ":Dan!u@h NICK Dana", ":irc.test 353 me = #velmora :me Dana ~Fay", ":Fay!u@h QUIT :x",
              ":irc.test 366 me #velmora :End"},
             {"list", "removed by= reason=", "entered"},
             {"Dana", "me"}}),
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
                  (std::vector<std::string>{"arrived {deal}", "list", "left [Deal]", "list"}));
        EXPECT_EQ(Members(roster), (std::vector<std::string>{"me", "{deal}"}));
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
