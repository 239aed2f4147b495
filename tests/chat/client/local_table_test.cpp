// A whole game at the client's practice table: the user, the dealer and three robots in the
// client's own locale, with short times so the game takes a few seconds.
#include "chat/client/local_table.h"
#include "chat/client/client_core.h"
#include "chat/client/local_locale.h"
#include "common/dealercore/dealer_texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

namespace client {
namespace {

class PracticeTable : public ::testing::Test {
protected:
    PracticeTable() : locale(QStringLiteral("Kim")), core(locale) {
        LocalTableOptions o;
        o.dealer.registrationTime = std::chrono::milliseconds(300);
        o.dealer.waitForLimit = std::chrono::seconds(20);
        o.dealer.discardTime = std::chrono::seconds(20);
        o.dealer.pauseBetweenGames = std::chrono::seconds(60);
        o.robot.minDelay = std::chrono::milliseconds(10);
        o.robot.maxDelay = std::chrono::milliseconds(50);
        o.robot.foldPerMille = 0;
        table = std::make_unique<LocalTable>(locale, o);
        locale.Start();
        table->Start();
    }

    QStringList Lines() const {
        return QString::fromUtf8(core.TranscriptText()).split(QStringLiteral("\r\n"));
    }
    // The first line that matches, waiting for it up to 10 s.
    QString WaitForLine(const QString& pattern) {
        const QRegularExpression re(pattern);
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& l : Lines()) {
                    if (re.match(l).hasMatch()) {
                        found = l;
                        return true;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    LocalLocale locale;
    ClientCore core;
    std::unique_ptr<LocalTable> table;
};

TEST_F(PracticeTable, DealerWaitsForTheUserThenPlaysAWholeGame) {
    const QString banner = QStringLiteral("Dealer: ") + dealercore::BannerText();
    EXPECT_EQ(WaitForLine(QRegularExpression::escape(banner)), banner);
    EXPECT_EQ(locale.Members(), (QStringList{"Ann", "Bob", "Cid", "Dealer", "Kim"}));
    // The robots are in at once; registration stays open for the user well past its 300 ms.
    QTest::qWait(800);
    EXPECT_TRUE(Lines().filter(QStringLiteral("Dealer: Player")).isEmpty());
    ASSERT_EQ(
        core.Send(2, QStringLiteral("Dealer"), QLatin1String(dealercore::kRegisterText)).status, 0);

    const QString deal = WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    ASSERT_FALSE(deal.isEmpty()) << Lines().join('\n').toStdString();
    EXPECT_EQ(Lines().filter(QRegularExpression(QStringLiteral("^Dealer: Player \\d - "))).size(),
              4);
    const QString cards = deal.right(10);
    ASSERT_EQ(core.Send(2, QStringLiteral("Dealer"),
                        QLatin1String(dealercore::kDiscardPrefix) + cards.left(4) +
                            QStringLiteral("000000"))
                  .status,
              0);
    const QString redeal = WaitForLine(QStringLiteral("^ESP from Dealer: REDEAL\\d{10}$"));
    ASSERT_FALSE(redeal.isEmpty()) << Lines().join('\n').toStdString();
    EXPECT_EQ(redeal.right(6), cards.right(6));  // kept cards stay in their places
    const QString hands = WaitForLine(QStringLiteral("^Dealer: HANDS \\d{60}$"));
    ASSERT_FALSE(hands.isEmpty()) << Lines().join('\n').toStdString();
    EXPECT_TRUE(hands.contains(redeal.right(10)));
    EXPECT_FALSE(WaitForLine(QStringLiteral("^Dealer: .*(wins|split the pot)")).isEmpty());
}

// The user's program sends its discard, then its announcement a moment later: both are in the
// locale before the dealer answers, so the announcement is not read after the showdown.
TEST_F(PracticeTable, TheUsersTwoMessagesComeBeforeTheDealersAnswer) {
    ASSERT_FALSE(WaitForLine(QStringLiteral("Registration is open")).isEmpty());
    ASSERT_EQ(
        core.Send(2, QStringLiteral("Dealer"), QLatin1String(dealercore::kRegisterText)).status, 0);
    const QString deal = WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    ASSERT_FALSE(deal.isEmpty());
    // The robots discard first: the user's discard is the last the dealer waits for.
    (void)QTest::qWaitFor([&] { return Lines().filter(QStringLiteral(": I discard")).size() == 3; },
                          10000);
    ASSERT_EQ(
        core.Send(2, QStringLiteral("Dealer"),
                  QLatin1String(dealercore::kDiscardPrefix) + deal.right(10).left(4) + "000000")
            .status,
        0);
    QTest::qWait(20);  // the program's next request comes through the socket
    ASSERT_EQ(core.Send(0, QString(), QStringLiteral("I discard 2 cards")).status, 0);
    ASSERT_FALSE(WaitForLine(QStringLiteral("^Dealer: HANDS")).isEmpty());
    const QStringList lines = Lines();
    const qsizetype announced = lines.indexOf(QStringLiteral("Kim: I discard 2 cards"));
    const qsizetype redealt =
        lines.indexOf(QRegularExpression(QStringLiteral("^ESP from Dealer: REDEAL\\d{10}$")));
    ASSERT_GE(announced, 0);
    EXPECT_LT(announced, redealt) << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace client
