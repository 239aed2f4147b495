/*
 * Runs the practice game's avatars in process. Start builds one Seat per avatar, dealer first and
 * then each robot, each holding a BotDriver that speaks through the LocalLocale under that
 * avatar's name. Locale signals are not delivered at once: Later queues each with a deadline
 * kHearingDelay ahead, and one single-shot timer runs RunDue to drain what has come due in arrival
 * order. Arrivals and departures reach only the dealer's driver, speech every seat but the
 * speaker's, and an ESP the seat whose name matches without case.
 */
#include "chat/client/local_table.h"

#include "common/dealercore/random_source.h"

namespace client {

// One in-process avatar: its driver and the port through which it speaks in the locale.
class LocalTable::Seat : public dealercore::AvatarPort {
public:
    Seat(LocalLocale& locale, QString name) : locale_(locale), name_(std::move(name)) {}

    // The SendResult from the locale is dropped; a seat has no way to see a refusal.
    void Say(const QString& text) override { locale_.SayAs(name_, text); }
    void Esp(const QString& to, const QString& text) override { locale_.EspAs(name_, to, text); }

    const QString& name() const { return name_; }
    dealercore::BotDriver& driver() { return *driver_; }
    void SetDriver(std::unique_ptr<dealercore::Bot> bot) {
        driver_ = std::make_unique<dealercore::BotDriver>(std::move(bot), *this);
    }

private:
    LocalLocale& locale_;
    QString name_;
    std::unique_ptr<dealercore::BotDriver> driver_;
};

LocalTable::LocalTable(LocalLocale& locale, LocalTableOptions options, QObject* parent)
    : QObject(parent), locale_(locale), options_(std::move(options)) {}

LocalTable::~LocalTable() = default;

void LocalTable::Start() {
    dealercore::DealerOptions dealerOptions = options_.dealer;
    // The dealer waits for the user's name as it is at Start; a later rename does not update it.
    dealerOptions.waitFor = locale_.OwnName();
    auto dealerSeat = std::make_unique<Seat>(locale_, options_.dealerName);
    dealerSeat->SetDriver(
        dealercore::MakeDealerBot(dealerOptions, dealercore::SystemRandomSource()));
    // The dealer must be first: seats_.front() is taken as the dealer for arrivals, departures and
    // Start.
    seats_.push_back(std::move(dealerSeat));
    for (const QString& name : options_.robots) {
        auto seat = std::make_unique<Seat>(locale_, name);
        seat->SetDriver(
            dealercore::MakeRobotBot(name, dealercore::SystemRandomSource(), options_.robot));
        seats_.push_back(std::move(seat));
    }
    // The avatars hear the locale one event at a time, in order, a moment after it happened:
    // what the user's program sends next reaches the locale before the dealer answers.
    pendingTimer_.setSingleShot(true);
    pendingTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pendingTimer_, &QTimer::timeout, this, &LocalTable::RunDue);
    connect(&locale_, &LocalLocale::lineSaid, this,
            [this](const QString& avatar, const QString& text) {
                Later([this, avatar, text] { Hear(avatar, text); });
            });
    connect(&locale_, &LocalLocale::espPassed, this,
            [this](const QString& from, const QString& to, const QString& text) {
                Later([this, from, to, text] { Deliver(from, to, text); });
            });
    connect(&locale_, &LocalLocale::arrived, this, [this](const QString& avatar) {
        Later([this, avatar] { seats_.front()->driver().Arrived(avatar); });
    });
    connect(&locale_, &LocalLocale::left, this, [this](const QString& avatar) {
        Later([this, avatar] { seats_.front()->driver().Left(avatar); });
    });
    // Entry happens after the signal connections so arrivals are queued for the dealer; a robot
    // whose name is already present is skipped by Enter.
    for (const auto& seat : seats_) {
        locale_.Enter(seat->name());
    }
    // The dealer starts at once, while the arrivals just queued reach it only after kHearingDelay.
    seats_.front()->driver().Start();
}

void LocalTable::Later(std::function<void()> event) {
    pending_.push_back({QDeadlineTimer(kHearingDelay), std::move(event)});
    if (!pendingTimer_.isActive()) {
        // Every event gets the same delay, so the front is always the earliest; the timer is
        // started only when idle.
        pendingTimer_.start(int(pending_.front().due.remainingTime()));
    }
}

void LocalTable::RunDue() {
    // An event may say something, which queues more behind it: only what is due now runs.
    while (!pending_.empty() && pending_.front().due.hasExpired()) {
        // Each event is moved out and popped before it runs, so events it queues land behind an
        // already-consistent queue.
        std::function<void()> event = std::move(pending_.front().event);
        pending_.pop_front();
        event();
    }
    // An event may already have restarted the timer through Later; otherwise it is armed for the
    // new front, e.g. events at 0 and 40 ms fire at 150 and then about 40 ms later.
    if (!pending_.empty() && !pendingTimer_.isActive()) {
        pendingTimer_.start(int(pending_.front().due.remainingTime()));
    }
}

void LocalTable::Hear(const QString& avatar, const QString& text) {
    for (const auto& seat : seats_) {
        // Speech skips the speaker by exact name, while Deliver below matches the ESP target
        // without case.
        if (seat->name() != avatar) {
            seat->driver().Spoken(avatar, text);
        }
    }
}

void LocalTable::Deliver(const QString& from, const QString& to, const QString& text) {
    for (const auto& seat : seats_) {
        if (seat->name().compare(to, Qt::CaseInsensitive) == 0) {
            seat->driver().EspReceived(from, text);
        }
    }
}

}  // namespace client
