// The member list's model, driven by a scripted locale: the order and marks it shows, and that
// each change touches one row (rows inserted, removed or moved, never the whole list reset), so
// that a view and anything holding a row stay right.
#include "chat/client/member_model.h"
#include "chat/client/client_core.h"
#include "chat/client/irc_backend.h"
#include "fake_irc_server.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QTest>

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

namespace client {
namespace {

class ScriptedLocale : public LocaleBackend {
public:
    void Start() override {}
    void Stop() override {}
    QString OwnName() const override { return QStringLiteral("Kim"); }
    QStringList Members() const override { return {}; }
    QList<Member> Listing() const override { return listing; }
    QString MarkOrder() const override { return order; }
    QString StateText() const override { return {}; }
    SendResult Say(const QString&) override { return {}; }
    SendResult Esp(const QString&, const QString&) override { return {}; }
    SendResult Act(const QString&) override { return {}; }
    SendResult Rename(const QString&) override { return {}; }
    QString Topic() const override { return {}; }
    SendResult SetTopic(const QString&) override { return {}; }
    SendResult Whois(const QString&) override { return {}; }
    void Quit(const QString&) override {}

    // One step: "+Name" or "+Name:@" arrives, "-Name" leaves, "Old>New" is renamed,
    // "Name=@+" has new marks.
    void Step(const QString& step) {
        const QString body = step.mid(1);
        if (step.startsWith(u'+')) {
            const QStringList parts = body.split(u':');
            emit memberAdded(parts.at(0), parts.value(1));
        } else if (step.startsWith(u'-')) {
            emit memberRemoved(body);
        } else if (step.contains(u'>')) {
            emit memberRenamed(step.section(u'>', 0, 0), step.section(u'>', 1));
        } else {
            emit memberModesChanged(step.section(u'=', 0, 0), step.section(u'=', 1));
        }
    }

    QList<Member> listing;
    QString order = QStringLiteral("~@%+");
};

QStringList Shown(const MemberModel& model) {
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        rows << model.index(i).data().toString();
    }
    return rows;
}

const QList<Member> kPresent = {
    {QStringLiteral("zed"), {}},  {QStringLiteral("Ann"), QStringLiteral("+")},
    {QStringLiteral("bob"), "@"}, {QStringLiteral("Cy"), QStringLiteral("@+")},
    {QStringLiteral("dee"), {}},  {QStringLiteral("Eve"), QStringLiteral("+")},
    {QStringLiteral("Kim"), "%"},
};

struct Case {
    const char* name;
    QStringList steps;
    QStringList shown;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class MemberModelTest : public ::testing::TestWithParam<Case> {};

TEST_P(MemberModelTest, EachChangeMovesOneRowIntoPlace) {
    const Case& c = GetParam();
    ScriptedLocale locale;
    locale.listing = kPresent;
    MemberModel model(locale);
    // Checks every insertion, removal and move against what the model then holds.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::map<QString, QPersistentModelIndex> held;
    for (int i = 0; i < model.rowCount(); ++i) {
        held[model.NameAt(i)] = QPersistentModelIndex(model.index(i));
    }
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (const QString& step : c.steps) {
        locale.Step(step);
    }
    EXPECT_EQ(Shown(model), c.shown);
    EXPECT_EQ(resets, 0);
    // A row held by anyone (a view's current item, say) still names its member, wherever the
    // changes moved it, unless the member left or another took its name.
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i) {
        names << model.NameAt(i);
    }
    for (const auto& [name, index] : held) {
        const int row = model.RowOf(name);
        EXPECT_EQ(row, names.indexOf(name)) << name.toStdString();
        const bool replaced = std::any_of(c.steps.begin(), c.steps.end(), [&](const QString& s) {
            return s == u'-' + name || s.endsWith(u'>' + name);
        });
        if (row >= 0 && !replaced) {
            EXPECT_EQ(index.row(), row) << name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MemberModelTest,
    ::testing::Values(Case{"ByStandingThenNameWithoutCase",
                           {},
                           {"@bob", "@Cy", "%Kim", "+Ann", "+Eve", "dee", "zed"}},
                      Case{"ArrivalsAndLeaves",
                           {"+carl", "+Abe:@", "-zed", "-nobody", "+Dee2", "-Abe", "+Abe"},
                           {"@bob", "@Cy", "%Kim", "+Ann", "+Eve", "Abe", "carl", "dee", "Dee2"}},
                      Case{"NewMarksMoveTheRow",
                           {"Ann=@+", "bob=", "Cy=+", "dee=~", "nobody=@", "Kim=%"},
                           {"~dee", "@Ann", "%Kim", "+Cy", "+Eve", "bob", "zed"}},
                      Case{"ARenameKeepsTheMarks",
                           {"bob>Zara", "dee>DEE", "Ann>aaron", "nobody>Nemo"},
                           {"@Cy", "@Zara", "%Kim", "+aaron", "+Eve", "DEE", "Nemo", "zed"}},
                      // A member already listed is not listed twice: a repeated arrival updates the
                      // marks, a rename onto a listed name replaces it.
                      Case{"NoNameIsListedTwice",
                           {"+Ann:@", "Eve>zed"},
                           {"@Ann", "@bob", "@Cy", "%Kim", "+zed", "dee"}},
                      // Marks the locale does not name sort with the unmarked; names equal but for
                      // case keep one order.
                      Case{"StrangeMarksAndCase",
                           {"+ann", "+Zoe:!", "+ANN"},
                           {"@bob", "@Cy", "%Kim", "+Ann", "+Eve", "ANN", "ann", "dee", "zed",
                            "!Zoe"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemberModelResetTest, AWholeNewListResetsOnceAndOddNamesKeepToOneLine) {
    ScriptedLocale locale;
    MemberModel model(locale);
    EXPECT_EQ(model.rowCount(), 0);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const QString bell = QStringLiteral("Bad") + QChar(0x07) + QStringLiteral("Bot");
    const QString broken = QStringLiteral("two") + QChar(0x2028) + QStringLiteral("lines");
    locale.listing = {{bell, {}}, {broken, QStringLiteral("+")}, {QStringLiteral("Kim"), {}}};
    locale.order = QStringLiteral("@+");
    emit locale.membersChanged();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Shown(model), (QStringList{"+two\uFFFDlines", "Bad\uFFFDBot", "Kim"}));
    // What acts on a row gets the name as it is.
    EXPECT_EQ(model.index(1).data(MemberModel::kNameRole).toString(), bell);
    EXPECT_EQ(model.RowOf(broken), 0);
    locale.Step(QStringLiteral("-") + bell);
    EXPECT_EQ(Shown(model), (QStringList{"+two\uFFFDlines", "Kim"}));
    locale.listing.clear();
    emit locale.membersChanged();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets, 2);
}

// Over IRC: the server's own prefix modes, the marks of the names reply, modes set and taken in
// one line, nick changes (ours too) and a quit each move one row; the transcript keeps telling
// of arrivals and leaves as before, and the plain names stay at hand for completion.
TEST(MemberListOverIrcTest, TheServersModesAndNamesReachTheList) {
    chat_test::FakeServer fake;
    irc::IrcConnection::Settings settings;
    settings.port = fake.port();
    settings.nick = QStringLiteral("Kim");
    IrcBackend backend(settings);
    ClientCore core(backend);
    MemberModel model(backend);
    backend.Start();
    ASSERT_TRUE(fake.WaitForLine("USER velmora 0 * :Velmora"));
    fake.Send(
        ":fake 001 Kim :Welcome\r\n"
        ":fake 005 Kim PREFIX=(qov)~@+ CHANMODES=beI,k,l,imnpst :are supported\r\n");
    ASSERT_TRUE(fake.AnswerJoin("Kim", "~Boss @Op +Vee plain bad\x07nick"));
    const QStringList entered{"~Boss", "@Op", "+Vee", "bad\uFFFDnick", "Kim", "plain"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(model) == entered; }, 10000))
        << Shown(model).join(u' ').toStdString();
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const qsizetype before = core.transcript().LineCount();

    fake.Send(
        ":Op!o@h MODE #velmora +v-o+ol plain Op Kim 10\r\n"
        ":Vee!v@h NICK :Vera\r\n"
        ":New!n@h JOIN #velmora\r\n"
        ":Boss!b@h QUIT :bye\r\n"
        ":Kim!k@h NICK :Kim2\r\n");
    const QStringList after{"@Kim2", "+plain", "+Vera", "bad\uFFFDnick", "New", "Op"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(model) == after; }, 10000))
        << Shown(model).join(u' ').toStdString();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(
        QString::fromUtf8(core.TranscriptText()).split(QStringLiteral("\r\n")).mid(before),
        (QStringList{"Vee has left.", "Vera has arrived.", "New has arrived.", "Boss has left."}));
    EXPECT_EQ(backend.Members(),
              (QStringList{"bad\uFFFDnick", "Kim2", "New", "Op", "plain", "Vera"}));
}

}  // namespace
}  // namespace client
