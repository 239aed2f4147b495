// Cutting text into PRIVMSG lines, and where a message goes, as pure functions. Each line may
// hold 390 bytes (510 less 120 kept for the relay prefix), so after "PRIVMSG #velmora :" the
// text of one line takes at most 372 bytes.
#include "chat/irc/privmsg_lines.h"

#include <gtest/gtest.h>

#include <QUtf8StringView>

#include <ostream>
#include <string>
#include <vector>

namespace irc {
namespace {

constexpr qsizetype kBudget = 390 - 18;  // after "PRIVMSG #velmora :"

QString X(qsizetype n, char16_t c = u'x') {
    return QString(n, QChar(c));
}

struct CutCase {
    const char* name;
    QString text;
    std::vector<QString> texts;  // the text of each line, after the head
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class PrivmsgLinesTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PrivmsgLinesTest, CutsWhereExpected) {
    const CutCase& c = GetParam();
    const QByteArray head = "PRIVMSG #velmora :";
    const QList<QByteArray> lines = PrivmsgLines(QStringLiteral("#velmora"), c.text);
    ASSERT_EQ(static_cast<size_t>(lines.size()), c.texts.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(head));
        EXPECT_LE(lines.at(i).size(), 390) << i;
        EXPECT_EQ(lines.at(i).mid(head.size()), c.texts.at(static_cast<size_t>(i)).toUtf8())
            << "line " << i;
    }
}

const QString kCard = QString::fromUtf8("\U0001F0A1");  // four bytes, two UTF-16 units

INSTANTIATE_TEST_SUITE_P(
    Text, PrivmsgLinesTest,
    ::testing::Values(
        CutCase{"Empty", QString(), {}}, CutCase{"FillsOneLineExactly", X(kBudget), {X(kBudget)}},
        CutCase{"OneByteMoreTakesASecondLine", X(kBudget + 1), {X(kBudget), X(1)}},
        CutCase{"TwoByteCharacterEndsTheLineExactly",
                X(kBudget - 2) + QChar(u'é'),
                {X(kBudget - 2) + QChar(u'é')}},
        CutCase{"FourByteCharacterIsNeverSplit", X(kBudget - 2) + kCard, {X(kBudget - 2), kCard}},
        CutCase{"CutBeforeABlankPastHalfTheLine",
                X(200, u'a') + u' ' + X(200, u'b'),
                {X(200, u'a'), u' ' + X(200, u'b')}},
        CutCase{"BlankBeforeHalfTheLineIsIgnored",
                X(100, u'a') + u' ' + X(300, u'b'),
                {X(100, u'a') + u' ' + X(kBudget - 101, u'b'), X(300 - (kBudget - 101), u'b')}},
        CutCase{"LeadingBlankIsNoPlaceToCut",
                u' ' + X(400),
                {u' ' + X(kBudget - 1), X(400 - (kBudget - 1))}},
        CutCase{"ControlCharactersBecomeBlanks",
                QStringLiteral("a\tb\r\nPRIVMSG x :y"),
                {QStringLiteral("a b  PRIVMSG x :y")}}),
    [](const auto& info) { return info.param.name; });

TEST(PrivmsgLinesLimitTest, ALoneSurrogateGoesOutAsValidUtf8WithinTheLine) {
    // Counted as the widest thing it could become, so it never pushes a line past the limit.
    const QString text = X(kBudget - 2) + QChar(0xD800) + QChar(u'y');
    const QList<QByteArray> lines = PrivmsgLines(QStringLiteral("#velmora"), text);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), "PRIVMSG #velmora :" + X(kBudget - 2).toUtf8());
    EXPECT_TRUE(lines.at(1).endsWith('y'));
    EXPECT_TRUE(QUtf8StringView(lines.at(1)).isValidUtf8());
}

TEST(PrivmsgLinesLimitTest, AShorterTargetLeavesMoreRoom) {
    const QList<QByteArray> lines = PrivmsgLines(QStringLiteral("Bea"), X(kBudget + 5));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).size(), 390);
}

// An action is cut like any text, but each line is an action of its own, marks included, and
// blanks around it are no action at all.
TEST(ActionLinesTest, EachLineIsAWholeActionWithinTheLimit) {
    const QByteArray head =
        "PRIVMSG #velmora :\x01"
        "ACTION ";
    EXPECT_EQ(ActionLines(QStringLiteral("#velmora"), QStringLiteral("  waves\r\nQUIT  ")),
              QList<QByteArray>{head + "waves  QUIT\x01"});
    EXPECT_TRUE(ActionLines(QStringLiteral("#velmora"), QStringLiteral(" \t ")).isEmpty());

    const QString longAction = X(300, u'a') + u' ' + X(300, u'b');
    const QList<QByteArray> lines = ActionLines(QStringLiteral("#velmora"), longAction);
    ASSERT_EQ(lines.size(), 2);
    QByteArray joined;
    for (const QByteArray& line : lines) {
        EXPECT_LE(line.size(), 390);
        EXPECT_TRUE(line.startsWith(head));
        EXPECT_TRUE(line.endsWith('\x01'));
        EXPECT_EQ(line.count('\x01'), 2);
        joined += line.mid(head.size()).chopped(1);
    }
    EXPECT_EQ(joined, longAction.toUtf8());
}

struct TargetCase {
    const char* target;
    const char* resolved;  // nullptr: refused
};

TEST(ResolveTargetTest, NicksAndChannelsGoThroughTheRestIsRefused) {
    const TargetCase cases[] = {
        {"", "#velmora"},     {"bob", "bob"}, {"[bot]", "[bot]"},     {"#other", "#other"},
        {"&local", "&local"}, {" ", nullptr}, {"bob smith", nullptr}, {"a,b", nullptr},
        {"1bob", nullptr},    {"#", nullptr}, {"bob!x@y", nullptr},   {"bob\x7f", nullptr},
    };
    for (const TargetCase& c : cases) {
        const std::optional<QString> to =
            ResolveTarget(QString::fromUtf8(c.target), QStringLiteral("#velmora"));
        if (c.resolved == nullptr) {
            EXPECT_FALSE(to.has_value()) << c.target;
        } else {
            ASSERT_TRUE(to.has_value()) << c.target;
            EXPECT_EQ(to->toStdString(), c.resolved);
        }
    }
}

}  // namespace
}  // namespace irc
