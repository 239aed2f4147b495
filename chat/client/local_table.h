// A practice table in the client's own locale: the dealer and robot players as in-process
// avatars. The dealer keeps registration open for the user (up to a minute) before each game.
#pragma once

#include "chat/client/local_locale.h"
#include "common/dealercore/bot_driver.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

#include <memory>
#include <vector>

namespace client {

struct LocalTableOptions {
    QString dealerName = QStringLiteral("Dealer");
    QStringList robots = {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid")};
    dealercore::DealerOptions dealer = Defaults();
    dealercore::RobotOptions robot;

    static dealercore::DealerOptions Defaults() {
        dealercore::DealerOptions o;
        o.registrationTime = std::chrono::seconds(8);
        o.waitForLimit = std::chrono::seconds(60);
        o.discardTime = std::chrono::seconds(120);
        o.pauseBetweenGames = std::chrono::seconds(20);
        o.fairDeck = true;  // the practice game shows the fair-deck check too
        return o;
    }
};

class LocalTable : public QObject {
    Q_OBJECT
public:
    // The avatars enter `locale` when Start is called; `locale` must outlive the table.
    LocalTable(LocalLocale& locale, LocalTableOptions options = {}, QObject* parent = nullptr);
    ~LocalTable() override;

    void Start();

    // How long the avatars take to hear what is said: a person's few tenths of a second, in
    // which a program's second message (a discard's announcement after the discard itself)
    // reaches the locale before the dealer answers the first.
    static constexpr std::chrono::milliseconds kHearingDelay{150};

private:
    class Seat;
    void Hear(const QString& avatar, const QString& text);
    void Deliver(const QString& from, const QString& to, const QString& text);
    // Runs `event` for the avatars once kHearingDelay has passed, events in the order they came.
    void Later(std::function<void()> event);
    void RunDue();

    struct Pending {
        QDeadlineTimer due;
        std::function<void()> event;
    };
    std::deque<Pending> pending_;
    QTimer pendingTimer_;

    LocalLocale& locale_;
    LocalTableOptions options_;
    std::vector<std::unique_ptr<Seat>> seats_;  // the dealer first
};

}  // namespace client
