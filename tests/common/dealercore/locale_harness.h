// A small in-process locale for the dealer tests: routes lines between the dealer's engine and
// robot players, with one clock.
#pragma once

#include "common/dealercore/dealer_engine.h"
#include "common/dealercore/robot_player.h"

#include "dealer_test_support.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dealer_test {

// The dealer's engine and robot players in one locale. Lines said go to every other member,
// ESPs to their target. Each member's transcript is kept as a client shows it, in the shapes
// the player program reads: "Name: text", "ESP from Name: text", "ESP to Name: text".
class Locale {
public:
    Locale(const QString& dealerNick, dealercore::DealerOptions options,
           dealercore::RandomSource random)
        : dealerNick_(dealerNick), engine_(std::move(options), std::move(random)) {}

    dealercore::DealerEngine& Engine() { return engine_; }
    Millis Now() const { return now_; }
    const std::vector<QString>& DealerSaid() const { return dealerSaid_; }
    const std::vector<ChatAction>& DealerActions() const { return dealerActions_; }
    const QStringList& TranscriptOf(const QString& nick) { return transcripts_[nick]; }

    dealercore::RobotPlayer& AddRobot(const QString& name, std::uint64_t seed,
                                      dealercore::RobotOptions options = {}) {
        robots_.push_back(std::make_unique<dealercore::RobotPlayer>(
            name, dealercore::SeededRandomSource(seed), options));
        members_.push_back(name);
        engine_.OnArrived(name, now_);
        Route();
        return *robots_.back();
    }

    void Start() {
        engine_.Start(now_);
        Route();
    }

    // Advances the clock to the next deadline of anyone and lets everyone act, until
    // `done()` holds or `limit` has passed. Returns whether `done()` held.
    template <typename Done>
    bool RunUntil(Done done, Millis limit) {
        const Millis end = now_ + limit;
        for (int step = 0; step < 100000 && !done(); ++step) {
            std::optional<Millis> next = engine_.NextDeadline();
            for (auto& r : robots_) {
                const auto d = r->NextDeadline();
                if (d && (!next || *d < *next)) {
                    next = d;
                }
            }
            if (!next || *next > end) {
                return done();
            }
            now_ = std::max(now_, *next);
            engine_.Tick(now_);
            for (auto& r : robots_) {
                r->Tick(now_);
            }
            Route();
        }
        return done();
    }

    // Delivers everything queued until nobody has anything left to say.
    void Route() {
        for (bool any = true; any;) {
            any = false;
            for (const ChatAction& a : engine_.TakeActions()) {
                any = true;
                dealerActions_.push_back(a);
                engine_.OnLineSent(a.serial, now_);  // the locale passes every line at once
                Deliver(dealerNick_, a);
            }
            for (auto& r : robots_) {
                for (const ChatAction& a : r->TakeActions()) {
                    any = true;
                    Deliver(r->Name(), a);
                }
            }
        }
    }

private:
    void Deliver(const QString& from, const ChatAction& a) {
        if (a.kind == ChatAction::Kind::kSay) {
            if (from == dealerNick_) {
                dealerSaid_.push_back(a.text);
            }
            const QString line = from + QStringLiteral(": ") + a.text;
            transcripts_[from] << line;
            for (const QString& m : members_) {
                if (m != from) {
                    transcripts_[m] << line;
                }
            }
            if (from != dealerNick_) {
                engine_.OnSpoken(from, a.text, now_);
            }
            for (auto& r : robots_) {
                if (r->Name() != from) {
                    r->OnSpoken(from, a.text, now_);
                }
            }
            return;
        }
        transcripts_[from] << QStringLiteral("ESP to %1: %2").arg(a.target, a.text);
        transcripts_[a.target] << QStringLiteral("ESP from %1: %2").arg(from, a.text);
        if (a.target == dealerNick_) {
            engine_.OnEsp(from, a.text, now_);
        }
        for (auto& r : robots_) {
            if (r->Name() == a.target) {
                r->OnEsp(from, a.text, now_);
            }
        }
    }

    QString dealerNick_;
    dealercore::DealerEngine engine_;
    std::vector<std::unique_ptr<dealercore::RobotPlayer>> robots_;
    QStringList members_;
    Millis now_{0};
    std::vector<QString> dealerSaid_;
    std::vector<ChatAction> dealerActions_;
    std::map<QString, QStringList> transcripts_;
};

}  // namespace dealer_test
