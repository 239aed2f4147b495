#include "player/game/dealer_claims.h"

#include "player/game/dealer_messages.h"

#include <algorithm>

namespace game {

namespace {

// Where `marker` last begins in `text`, or -1 (Qt's search reads before a text shorter than the
// marker: such a text holds none).
qsizetype LastHit(QByteArrayView text, QByteArrayView marker) {
    return text.size() < marker.size() ? -1 : text.lastIndexOf(marker);
}

}  // namespace

void BannersBackwards(const chatlink::TranscriptFollower& transcript, const QString& marker,
                      const std::function<bool(qsizetype line, const QString& speaker)>& visit) {
    if (marker.isEmpty() || !transcript.BannerLine()) {
        return;
    }
    const QByteArray m = marker.toUtf8();
    const QByteArrayView text = transcript.text();
    // The follower knows the last banner's line; the lines before it are counted from there.
    qsizetype index = transcript.LineCount() - transcript.LinesAfterBanner().size() - 1;
    for (qsizetype hit = LastHit(text, m); hit >= 0;) {
        // The line that holds the hit: after the CR (and its LF) before it, up to the next CR.
        qsizetype begin = text.first(hit).lastIndexOf('\r') + 1;
        if (begin > 0 && text[begin] == '\n') {
            ++begin;
        }
        qsizetype end = text.indexOf('\r', hit);
        if (end < 0) {
            end = text.size();
        }
        const QString line = QString::fromUtf8(text.sliced(begin, end - begin));
        if (!visit(index, BannerSpeaker(line, marker))) {
            return;
        }
        const qsizetype previous = LastHit(text.first(begin), m);
        if (previous >= 0) {
            // Each CR between the two ends a line.
            index -= std::count(text.begin() + previous, text.begin() + begin, '\r');
        }
        hit = previous;
    }
}

qsizetype LastBannerOf(const chatlink::TranscriptFollower& transcript, const QString& marker,
                       QStringView host) {
    qsizetype found = -1;
    BannersBackwards(transcript, marker, [&](qsizetype line, const QString& speaker) {
        if (SameChatName(speaker, host)) {
            found = line;
            return false;
        }
        return true;
    });
    return found;
}

DealerChoice ChooseDealer(const chatlink::TranscriptFollower& transcript, const QString& marker,
                          QStringView known, bool typed, QStringView lastGameDealer) {
    // The speakers, latest first, each once: back to the known dealer's last banner.
    QStringList speakers;
    const auto among = [&speakers](QStringView name) -> const QString* {
        for (const QString& s : speakers) {
            if (SameChatName(s, name)) {
                return &s;
            }
        }
        return nullptr;
    };
    BannersBackwards(transcript, marker, [&](qsizetype, const QString& speaker) {
        if (!among(speaker)) {
            speakers.append(speaker);
        }
        return TrimBlanks(known).isEmpty() || !SameChatName(speaker, known);
    });
    DealerChoice choice;
    if (speakers.isEmpty()) {
        return choice;
    }
    choice.dealer = speakers.front();  // the last banner's speaker
    if (speakers.size() == 1) {
        return choice;
    }
    std::reverse(speakers.begin(), speakers.end());
    const QString* chosen = nullptr;
    if (typed) {
        chosen = among(known);
    }
    if (!chosen && !TrimBlanks(lastGameDealer).isEmpty()) {
        chosen = among(lastGameDealer);
    }
    if (!chosen && !TrimBlanks(known).isEmpty()) {
        chosen = among(known);
    }
    if (chosen) {
        choice.dealer = *chosen;
    }
    choice.claimants = speakers;
    return choice;
}

}  // namespace game
