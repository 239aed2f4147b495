// The store on its own thread: games and questions in order, answers and notices back on the
// caller's thread, and the retries that write the games kept while the database was away.
#include "dealer/scores/score_service.h"
#include "tests/dealer/scores/store_fixture.h"

#include <QDir>
#include <QSignalSpy>

namespace scores_test {
namespace {

using scores::ScoreCommand;
using scores::ScoreQuestion;
using scores::ScoreService;

// Drives ScoreService, which runs an SqlScoreStore on a worker thread. Record queues a finished
// game and Ask queues a question, while the answered and notice signals come back on the test's
// thread, caught by QSignalSpy. Ask builds a question about the asker, or about the given nick,
// keyed by a nick identity because these players have no accounts. The fixture points each service
// at an SQLite file in a temporary folder. Start passes a retry interval, 30 s unless a test
// shortens it.
ScoreQuestion Ask(ScoreCommand::Kind kind, const QString& asker, const QString& about = {}) {
    ScoreQuestion q;
    q.command.kind = kind;
    q.command.nick = about;
    q.asker = asker;
    q.name = about.isEmpty() ? asker : about;
    q.identity = scores::Identity({}, q.name);
    return q;
}

// The current time puts the game in the current quarter, the season the store is made with.
GameRecord Now(const QString& id, const std::vector<Player>& players) {
    return Game(id, QDateTime::currentDateTimeUtc(), players);
}

class ScoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The file sits two folders deep, so the service has to create them. The retry test relies
        // on this to block it.
        target_.path = dir_.filePath("data/velmora-dealer/scores.sqlite");
    }
    std::unique_ptr<ScoreService> Start(
        std::chrono::milliseconds retry = std::chrono::seconds(30)) {
        auto service = std::make_unique<ScoreService>(
            [t = target_] {
                return std::make_unique<scores::SqlScoreStore>(t, scores::Season::kQuarter);
            },
            retry);
        return service;
    }
    // The answers to these questions, in the order they come.
    QStringList Answers(ScoreService& service, const std::vector<ScoreQuestion>& questions) {
        // The spy is attached before asking so that no answer can be missed.
        QSignalSpy spy(&service, &ScoreService::answered);
        for (const ScoreQuestion& q : questions) {
            service.Ask(q);
        }
        QStringList lines;
        // The loop stops once every answer has come, or when 10 s pass with no signal.
        while (spy.size() < static_cast<int>(questions.size()) && spy.wait(10000)) {
        }
        for (const QList<QVariant>& args : spy) {
            // Argument 0 of answered is the question and argument 1 is the answer text.
            lines << args.at(1).toString();
        }
        return lines;
    }

    QTemporaryDir dir_;
    DatabaseTarget target_;
};

TEST_F(ScoreServiceTest, AnswersInOrderWithWhatWasRecordedBefore) {
    auto service = Start();
    // Kim's flush beats Lee's aces, taking 10 of a two-seat game. In s2, Kim takes 10, Lee takes 5
    // for second of three, and the folded Sam takes 0. So Kim has 2 games, 2 wins and 20 points,
    // rated 10·8/28 ≈ 2.9. Lee has 5 points over 2 games, rated about 0.7.
    service->Record(Now("s1", {{"Kim", kFlush}, {"Lee", kAces}}));
    service->Record(Now("s2", {{"Kim", kFlush}, {"Lee", kAces}, {"Sam", kHighCard, true}}));
    QSignalSpy spy(service.get(), &ScoreService::answered);
    const ScoreQuestion stats = Ask(ScoreCommand::Kind::kStats, "Kim");
    service->Ask(stats);
    service->Ask(Ask(ScoreCommand::Kind::kTop, "Lee"));
    // The question names "sam" in lower case, and the answer uses the stored name Sam, since
    // identities are lowercased.
    service->Ask(Ask(ScoreCommand::Kind::kRank, "Lee", "sam"));
    while (spy.size() < 3 && spy.wait(10000)) {
    }
    ASSERT_EQ(spy.size(), 3);
    // Answers arrive in the order the questions were asked.
    EXPECT_EQ(spy[0][0].value<ScoreQuestion>().asker, "Kim");
    EXPECT_TRUE(spy[0][1].toString().startsWith("Kim: 2 games, 2 wins, 20 points, rank 1 in "))
        << spy[0][1].toString().toStdString();
    EXPECT_TRUE(spy[1][1].toString().startsWith("Top in ")) << spy[1][1].toString().toStdString();
    EXPECT_TRUE(spy[1][1].toString().contains(": 1. Kim 2.9, 2. Lee 0.7, 3. Sam 0.0"))
        << spy[1][1].toString().toStdString();
    EXPECT_TRUE(spy[2][1].toString().startsWith("Sam: rank 3 in "))
        << spy[2][1].toString().toStdString();
}

TEST_F(ScoreServiceTest, RetriesOnItsOwnAndWritesTheGamesKeptMeanwhile) {
    // A plain file is made where the store's folder should be, after creating its parent. Creating
    // the folder then fails.
    const QString folder = QFileInfo(target_.path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto service = Start(std::chrono::milliseconds(50));
    QSignalSpy notices(service.get(), &ScoreService::notice);
    service->Record(Now("r1", {{"Kim", kFlush}, {"Lee", kAces}}));
    ASSERT_TRUE(notices.wait(10000));
    EXPECT_TRUE(
        notices[0][0].toString().startsWith("Scores are not being kept: cannot make the "
                                            "folder"))
        << notices[0][0].toString().toStdString();
    // While the store is down, questions get the unreadable answer instead of waiting.
    const QStringList down = Answers(*service, {Ask(ScoreCommand::Kind::kStats, "Kim")});
    EXPECT_EQ(down, QStringList{"Scores cannot be read right now; please ask again later."});
    EXPECT_EQ(notices.size(), 1);  // said once, however often it retried

    // With the blocker gone, the next retry (every 50 ms here) can open the store.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(notices.wait(10000));
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1][0].toString(), "Scores are kept again.");
    const QStringList up = Answers(*service, {Ask(ScoreCommand::Kind::kStats, "Kim")});
    ASSERT_EQ(up.size(), 1);
    // The game recorded while the store was down, r1, is written after recovery, and it is Kim's
    // only game.
    EXPECT_TRUE(up[0].startsWith("Kim: 1 game, 1 win, 10 points")) << up[0].toStdString();
}

TEST_F(ScoreServiceTest, EndingWritesWhatItWasGiven) {
    {
        // The service is destroyed right after queueing 20 games. Destruction must still write all
        // of them.
        auto service = Start();
        for (int i = 0; i < 20; ++i) {
            service->Record(Now(QStringLiteral("e%1").arg(i), {{"Kim", kFlush}, {"Lee", kAces}}));
        }
    }
    EXPECT_EQ(Count(target_, "games"), 20);
}

}  // namespace
}  // namespace scores_test
