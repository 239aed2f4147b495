/*
 * Wraps the dealer's engine or a robot player behind the Bot interface and drives it from Qt. Each
 * event from the locale is handed to the bot with the monotonic clock's time, then Carry takes the
 * bot's queued actions and gives them to the AvatarPort. When the port does not report sending
 * itself, a line counts as sent once it is given. When it does, reports arriving during Carry are
 * held in sentLater_ and delivered after that round's actions. After each Carry, one single-shot
 * timer is armed for the bot's next deadline, and its timeout ticks the bot and carries again.
 */
#include "common/dealercore/bot_driver.h"

#include <algorithm>
#include <utility>

namespace dealercore {

namespace {

// Forwards each call unchanged to a DealerEngine and, unlike RobotBot, overrides Start, OnArrived,
// OnLeft and OnLineSent.
class DealerBot : public Bot {
public:
    DealerBot(DealerOptions options, RandomSource random)
        : engine_(std::move(options), std::move(random)) {}
    void Start(Millis now) override { engine_.Start(now); }
    void OnSpoken(const QString& from, const QString& text, Millis now) override {
        engine_.OnSpoken(from, text, now);
    }
    void OnEsp(const QString& from, const QString& text, Millis now) override {
        engine_.OnEsp(from, text, now);
    }
    void OnArrived(const QString& nick, Millis now) override { engine_.OnArrived(nick, now); }
    void OnLeft(const QString& nick, Millis now) override { engine_.OnLeft(nick, now); }
    void Tick(Millis now) override { engine_.Tick(now); }
    void OnLineSent(std::uint64_t serial, Millis now) override { engine_.OnLineSent(serial, now); }
    std::vector<ChatAction> TakeActions() override { return engine_.TakeActions(); }
    std::optional<Millis> NextDeadline() const override { return engine_.NextDeadline(); }

private:
    DealerEngine engine_;
};

// Leaves Start, OnArrived, OnLeft and OnLineSent as Bot's empty defaults and adds OnJoinedLate for
// joining a running table.
class RobotBot : public Bot {
public:
    RobotBot(const QString& name, RandomSource random, RobotOptions options)
        : robot_(name, std::move(random), options) {}
    void OnSpoken(const QString& from, const QString& text, Millis now) override {
        robot_.OnSpoken(from, text, now);
    }
    void OnEsp(const QString& from, const QString& text, Millis now) override {
        robot_.OnEsp(from, text, now);
    }
    void OnJoinedLate(const QString& dealer, Millis now) override {
        robot_.OnJoinedLate(dealer, now);
    }
    void Tick(Millis now) override { robot_.Tick(now); }
    std::vector<ChatAction> TakeActions() override { return robot_.TakeActions(); }
    std::optional<Millis> NextDeadline() const override { return robot_.NextDeadline(); }

private:
    RobotPlayer robot_;
};

}  // namespace

std::unique_ptr<Bot> MakeDealerBot(DealerOptions options, RandomSource random) {
    return std::make_unique<DealerBot>(std::move(options), std::move(random));
}

std::unique_ptr<Bot> MakeRobotBot(const QString& name, RandomSource random, RobotOptions options) {
    return std::make_unique<RobotBot>(name, std::move(random), options);
}

BotDriver::BotDriver(std::unique_ptr<Bot> bot, AvatarPort& port, QObject* parent)
    : QObject(parent), bot_(std::move(bot)), port_(port) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        bot_->Tick(Now());
        Carry();
    });
}

void BotDriver::Start() {
    bot_->Start(Now());
    Carry();
}

void BotDriver::Spoken(const QString& from, const QString& text) {
    bot_->OnSpoken(from, text, Now());
    Carry();
}

void BotDriver::EspReceived(const QString& from, const QString& text) {
    bot_->OnEsp(from, text, Now());
    Carry();
}

void BotDriver::Arrived(const QString& avatar) {
    bot_->OnArrived(avatar, Now());
    Carry();
}

void BotDriver::JoinedLate(const QString& dealer) {
    bot_->OnJoinedLate(dealer, Now());
    Carry();
}

void BotDriver::Left(const QString& avatar) {
    bot_->OnLeft(avatar, Now());
    Carry();
}

void BotDriver::Sent(std::uint64_t serial) {
    // Serial 0 marks an unnumbered line, so there is nothing to report.
    if (serial == 0) {
        return;
    }
    if (carrying_) {
        // Reported from inside the port while the queued actions go out: the engine hears it
        // once they are all given, so that what it queues in turn cannot overtake them.
        sentLater_.push_back(serial);
        return;
    }
    bot_->OnLineSent(serial, Now());
    Carry();
}

void BotDriver::Carry() {
    // Carrying out an action can make the locale report lines back at once (an in-process
    // locale does), which may queue more actions: take them until none is left.
    carrying_ = true;
    // The cap stops a locale that keeps echoing from looping forever; actions still queued after
    // 100 rounds wait in the bot for the next Carry.
    for (int rounds = 0; rounds < 100; ++rounds) {
        const std::vector<ChatAction> actions = bot_->TakeActions();
        // Emptied before delivery, so reports that come in while this round's lines go out are
        // handled in the next round.
        const std::vector<std::uint64_t> sent = std::exchange(sentLater_, {});
        if (actions.empty() && sent.empty()) {
            break;
        }
        for (const ChatAction& a : actions) {
            port_.Send(a);
            // With a port that does not report, each numbered line counts as sent the moment it is
            // given; a reporting port calls Sent later instead.
            if (!port_.ReportsSent() && a.serial != 0) {
                bot_->OnLineSent(a.serial, Now());
            }
        }
        for (const std::uint64_t serial : sent) {
            bot_->OnLineSent(serial, Now());
        }
    }
    carrying_ = false;
    const std::optional<Millis> next = bot_->NextDeadline();
    if (!next) {
        timer_.stop();
        return;
    }
    // A deadline already past gives 0 and fires at once. The wait is capped at one day to fit the
    // timer's int; for example, a deadline 1500 ms ahead starts a 1500 ms timer.
    const qint64 wait = std::max<qint64>(0, (*next - Now()).count());
    timer_.start(static_cast<int>(std::min<qint64>(wait, 24LL * 3600 * 1000)));
}

}  // namespace dealercore
