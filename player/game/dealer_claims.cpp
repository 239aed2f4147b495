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
    const chatlink::KeptTranscript& kept = transcript.kept();
    // No line after the last banner line holds the marker: the search begins where that line
    // ends, however much was said since.
    const qsizetype lastBanner = transcript.LineCount() - transcript.LinesAfterBanner().size() - 1;
    const qsizetype searchEnd = lastBanner + 1 < qsizetype(kept.lineStarts.size())
                                    ? kept.lineStarts[size_t(lastBanner + 1)]
                                    : kept.size;
    // A piece holds whole lines and a marker holds no line break, so each hit lies in one piece,
    // in one line; the line is found among the line starts.
    for (size_t p = kept.pieces.size(); p-- > 0;) {
        const qsizetype pieceStart = kept.pieceStarts[p];
        if (pieceStart >= searchEnd) {
            continue;
        }
        const QByteArrayView piece =
            QByteArrayView(kept.pieces[p])
                .first(std::min(kept.pieces[p].size(), searchEnd - pieceStart));
        for (qsizetype hit = LastHit(piece, m); hit >= 0;) {
            const auto after =
                std::upper_bound(kept.lineStarts.begin(), kept.lineStarts.end(), pieceStart + hit);
            const qsizetype index = qsizetype(after - kept.lineStarts.begin()) - 1;
            const qsizetype begin = std::max(kept.lineStarts[size_t(index)], pieceStart);
            qsizetype end = piece.indexOf('\r', hit);
            end = pieceStart + (end < 0 ? piece.size() : end);
            const QString line = QString::fromUtf8(kept.Bytes(begin, end));
            if (!visit(index, BannerSpeaker(line, marker))) {
                return;
            }
            hit = LastHit(piece.first(begin - pieceStart), m);
        }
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
