// What the dealer's lines of the current game said, found once. The game's lines are those after
// the cut: the last banner said by the dealer (by anyone while the dealer's name is not known;
// every line when there is none). A banner said by another avatar moves nothing. They only grow, so
// what was found in the lines already looked at never changes: each recogniser remembers how far
// it looked and what it found, and the next click looks only at the lines that came since. The
// memory starts over when the text was read anew, when the cut moves, or when the dealer's name or
// the banner changes.
//
// Every line the recognisers accept is the dealer's, said aloud or sent privately. The lines are
// sifted once, on the UTF-8 they are kept in: only a line that may begin with the dealer's name,
// or with a private message's "ESP from" and the dealer's name, becomes a string and reaches the
// recognisers. Chatter is never decoded.
#pragma once

#include "player/chatlink/transcript_follower.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace game {

class DealerLines {
public:
    DealerLines();

    // The lines as a click read them: `host` is the dealer's name the sender checks use.
    void Follow(const chatlink::TranscriptFollower& transcript, const QString& host,
                const QString& marker);

    // The index of the cut's line among all lines; -1 when there is none.
    qsizetype cut() const { return cut_; }
    // The lines after the cut.
    chatlink::ChatLines LinesAfterCut() const { return lines_.mid(cut_ + 1); }

    // The first deal, redeal and final hands from the dealer after the cut.
    const std::optional<QString>& Deal() const;
    const std::optional<QString>& Redeal() const;
    const std::optional<QString>& FinalHands() const;
    // The roster entries of the dealer's roster lines after the cut, in order ("2 - Kim").
    const QStringList& RosterEntries() const;
    // Every line after the cut that the dealer said or sent, in order.
    const QStringList& FromDealerLines() const;
    // The dealer's answers to discards after the cut, in order: each a redeal, or a refusal that
    // asks for the discard again.
    const QStringList& DiscardAnswers() const;

private:
    // A recogniser's memory: the index among the candidates of the next it has to look at, and
    // what it found.
    struct First {
        explicit First(bool (*test)(QStringView line, QStringView host)) : accept(test) {}
        bool (*accept)(QStringView line, QStringView host);
        mutable qsizetype next = 0;
        mutable std::optional<QString> line;
    };
    struct Every {
        Every(bool (*test)(QStringView line, QStringView host), QString (*keep)(QStringView line))
            : accept(test), take(keep) {}
        bool (*accept)(QStringView line, QStringView host);
        QString (*take)(QStringView line);  // what is kept of a line it accepts
        mutable qsizetype next = 0;
        mutable QStringList found;
    };
    const std::optional<QString>& Find(const First& first) const;
    const QStringList& Find(const Every& every) const;
    // Sifts the lines that came since the last sifting, and gives the candidates.
    const std::vector<qsizetype>& Candidates() const;
    void StartOver();

    chatlink::ChatLines lines_;  // every line, as the last click read them
    quint64 generation_ = 0;
    qsizetype seen_ = 0;         // lines looked at for the dealer's banner
    qsizetype lastBanner_ = -1;  // the follower's last banner line when they were
    QString host_;
    QByteArray hostUtf8_;  // the host's name, blanks trimmed, ASCII letters folded
    QString marker_;
    QByteArray markerUtf8_;
    qsizetype cut_ = -1;
    // The lines after the cut that may be the host's, in order, up to the line `sifted_`.
    mutable std::vector<qsizetype> candidates_;
    mutable qsizetype sifted_ = 0;
    First deal_;
    First redeal_;
    First hands_;
    Every roster_;
    Every dealer_;
    Every answers_;
};

}  // namespace game
