#include "player/game/dealer_lines.h"

#include "player/game/dealer_claims.h"
#include "player/game/dealer_messages.h"
#include "player/game/discard_answer.h"

namespace game {

namespace {

QString WholeLine(QStringView line) {
    return line.toString();
}

QString RosterEntryOf(QStringView line) {
    return RosterEntry(line);
}

bool IsDiscardAnswer(QStringView line, QStringView host) {
    return IsRedealLine(line, host) || IsDiscardRefusal(line, host);
}

}  // namespace

DealerLines::DealerLines()
    : deal_(IsDealLine),
      redeal_(IsRedealLine),
      hands_(IsFinalHandsLine),
      roster_(IsRosterLine, RosterEntryOf),
      dealer_(FromDealer, WholeLine),
      answers_(IsDiscardAnswer, WholeLine) {}

void DealerLines::Follow(const chatlink::TranscriptFollower& transcript, const QString& host,
                         const QString& marker) {
    lines_ = transcript.AllLines();
    const qsizetype count = lines_.size();
    // The follower knows the last banner's line, whoever said it.
    const qsizetype lastBanner = transcript.LineCount() - transcript.LinesAfterBanner().size() - 1;
    const bool anyone = TrimBlanks(host).isEmpty();
    qsizetype cut = cut_;
    const bool anew = transcript.generation() != generation_ || host != host_ || marker != marker_;
    if (anew) {
        cut = anyone ? lastBanner : LastBannerOf(transcript, marker, host);
    } else if (lastBanner != lastBanner_) {
        // A banner among the lines that came since: the dealer's moves the cut.
        if (anyone) {
            cut = lastBanner;
        } else {
            for (qsizetype i = seen_; i < count; ++i) {
                const QString line = lines_[i];
                if (IsBannerLine(line, marker) && SameChatName(BannerSpeaker(line, marker), host)) {
                    cut = i;
                }
            }
        }
    }
    seen_ = count;
    lastBanner_ = lastBanner;
    if (anew || cut != cut_) {
        generation_ = transcript.generation();
        host_ = host;
        marker_ = marker;
        cut_ = cut;
        StartOver();
    }
}

void DealerLines::StartOver() {
    for (First* first : {&deal_, &redeal_, &hands_}) {
        first->next = cut_ + 1;
        first->line.reset();
    }
    for (Every* every : {&roster_, &dealer_, &answers_}) {
        every->next = cut_ + 1;
        every->found.clear();
    }
}

const std::optional<QString>& DealerLines::Find(const First& first) const {
    for (; !first.line && first.next < lines_.size(); ++first.next) {
        QString line = lines_[first.next];
        if (first.accept(line, host_)) {
            first.line = std::move(line);
        }
    }
    return first.line;
}

const QStringList& DealerLines::Find(const Every& every) const {
    for (; every.next < lines_.size(); ++every.next) {
        const QString line = lines_[every.next];
        if (every.accept(line, host_)) {
            every.found.append(every.take(line));
        }
    }
    return every.found;
}

const std::optional<QString>& DealerLines::Deal() const {
    return Find(deal_);
}

const std::optional<QString>& DealerLines::Redeal() const {
    return Find(redeal_);
}

const std::optional<QString>& DealerLines::FinalHands() const {
    return Find(hands_);
}

const QStringList& DealerLines::RosterEntries() const {
    return Find(roster_);
}

const QStringList& DealerLines::FromDealerLines() const {
    return Find(dealer_);
}

const QStringList& DealerLines::DiscardAnswers() const {
    return Find(answers_);
}

}  // namespace game
