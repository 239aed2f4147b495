#include "player/game/dealer_lines.h"

#include "common/names/case_fold.h"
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

QByteArrayView SkipBlanks(QByteArrayView bytes) {
    while (bytes.startsWith(' ')) {
        bytes = bytes.sliced(1);
    }
    return bytes;
}

char16_t Folded(char byte) {
    return names::FoldCase(static_cast<unsigned char>(byte), names::CaseMapping::Ascii);
}

// Whether `bytes` begin with `folded` once their ASCII letters are folded as SameChatName folds
// a name's (`folded` is folded already). In UTF-8 no byte of another character is an ASCII
// letter, so two names are the same under that folding just when their UTF-8 is.
bool BeginsFolded(QByteArrayView bytes, QByteArrayView folded) {
    if (bytes.size() < folded.size()) {
        return false;
    }
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (Folded(bytes[i]) != char16_t(static_cast<unsigned char>(folded[i]))) {
            return false;
        }
    }
    return true;
}

// Whether `bytes` begin with blanks, the host's name (`host`: folded), blanks and ":".
bool NameThenColon(QByteArrayView bytes, QByteArrayView host) {
    bytes = SkipBlanks(bytes);
    return BeginsFolded(bytes, host) && SkipBlanks(bytes.sliced(host.size())).startsWith(':');
}

// Whether a line, as UTF-8, may be the host's (`host`: its name as UTF-8, blanks trimmed,
// folded): said aloud, it begins with the name and then, but for blanks, the ": " that ends a
// speaker's name; sent privately, with "ESP from" and then the same. A line this refuses is
// neither FromDealer's nor FromDealerEsp's, whether trimmed first or not; one it lets through is
// decoded and judged by the recognisers.
bool MayBeFromHost(QByteArrayView line, QByteArrayView host) {
    line = SkipBlanks(line);
    constexpr QByteArrayView kEsp("esp from");
    return NameThenColon(line, host) ||
           (BeginsFolded(line, kEsp) && NameThenColon(line.sliced(kEsp.size()), host));
}

// Calls `visit(i)` for each line i from `from` to before `to` whose UTF-8 `may` lets through;
// for every line when the lines are strings only.
template <class May, class Visit>
void Sift(const chatlink::ChatLines& lines, qsizetype from, qsizetype to, May may, Visit visit) {
    const bool sifted = lines.ForEachUtf8(from, to, [&](qsizetype i, QByteArrayView line) {
        if (may(line)) {
            visit(i);
        }
    });
    for (qsizetype i = from; !sifted && i < to; ++i) {
        visit(i);
    }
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
        } else if (!markerUtf8_.isEmpty()) {
            const auto holdsMarker = [this](QByteArrayView line) {
                return line.contains(markerUtf8_);
            };
            Sift(lines_, seen_, count, holdsMarker, [&](qsizetype i) {
                const QString line = lines_[i];
                if (IsBannerLine(line, marker) && SameChatName(BannerSpeaker(line, marker), host)) {
                    cut = i;
                }
            });
        }
    }
    seen_ = count;
    lastBanner_ = lastBanner;
    if (anew || cut != cut_) {
        generation_ = transcript.generation();
        host_ = host;
        hostUtf8_ = names::Folded(TrimBlanks(host), names::CaseMapping::Ascii).toUtf8();
        marker_ = marker;
        markerUtf8_ = marker.toUtf8();
        cut_ = cut;
        StartOver();
    }
}

void DealerLines::StartOver() {
    candidates_.clear();
    sifted_ = cut_ + 1;
    for (First* first : {&deal_, &redeal_, &hands_}) {
        first->next = 0;
        first->line.reset();
    }
    for (Every* every : {&roster_, &dealer_, &answers_}) {
        every->next = 0;
        every->found.clear();
    }
}

const std::vector<qsizetype>& DealerLines::Candidates() const {
    const qsizetype count = lines_.size();
    if (sifted_ < count) {
        Sift(
            lines_, sifted_, count,
            [this](QByteArrayView line) { return MayBeFromHost(line, hostUtf8_); },
            [this](qsizetype i) { candidates_.push_back(i); });
        sifted_ = count;
    }
    return candidates_;
}

const std::optional<QString>& DealerLines::Find(const First& first) const {
    if (first.line) {
        return first.line;  // found: the lines that came since need not be sifted for it
    }
    const std::vector<qsizetype>& candidates = Candidates();
    for (; !first.line && first.next < qsizetype(candidates.size()); ++first.next) {
        QString line = lines_[candidates[size_t(first.next)]];
        if (first.accept(line, host_)) {
            first.line = std::move(line);
        }
    }
    return first.line;
}

const QStringList& DealerLines::Find(const Every& every) const {
    const std::vector<qsizetype>& candidates = Candidates();
    for (; every.next < qsizetype(candidates.size()); ++every.next) {
        const QString line = lines_[candidates[size_t(every.next)]];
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
