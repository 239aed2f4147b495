#include "player/game/dealer_messages.h"

#include "common/dealercore/dealer_texts.h"
#include "common/linkproto/transcript_line.h"
#include "common/names/case_fold.h"
#include "player/game/lenient_number.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace game {

namespace {

using linkproto::TranscriptKind;

// The line as the transcript wrote it, when `host` sent or said it: aloud (Speech, when
// `aloud`) or by ESP to the user.
std::optional<linkproto::TranscriptLineView> FromHost(QStringView line, QStringView host,
                                                      bool aloud) {
    const std::optional<linkproto::TranscriptLineView> read = linkproto::ReadTranscriptLine(line);
    if (!read ||
        !(read->kind == TranscriptKind::EspFrom ||
          (aloud && read->kind == TranscriptKind::Speech)) ||
        !SameChatName(read->name, host)) {
        return std::nullopt;
    }
    return read;
}

// The text of a line from the host, aloud or by ESP, when it holds all of `words`.
bool HostSays(QStringView line, QStringView host, bool aloud,
              std::initializer_list<QStringView> words) {
    const auto read = FromHost(line, host, aloud);
    return read && std::all_of(words.begin(), words.end(),
                               [&](QStringView word) { return read->text.contains(word); });
}

}  // namespace

QString BuildDealerMarker() {
    return dealercore::BannerText();
}

QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

QStringView MidText(QStringView text, qsizetype from, qsizetype count) {
    if (from < 1) {
        // Positions before the first character hold nothing.
        if (count >= 0) {
            count = count > 1 - from ? count - (1 - from) : 0;
        }
        from = 1;
    }
    if (from > text.size()) {
        return {};
    }
    const qsizetype start = from - 1;
    const qsizetype available = text.size() - start;
    if (count < 0 || count > available) {
        count = available;
    }
    return text.mid(start, count);
}

QStringView Payload(QStringView line) {
    const qsizetype colon = line.indexOf(u':');
    return TrimBlanks(colon < 0 ? line : line.mid(colon + 1));
}

bool SameChatName(QStringView a, QStringView b) {
    // The server's own mapping may tell []\~ from {}|^ (CASEMAPPING=ascii): only the folding
    // every mapping shares keeps one avatar from passing for another.
    return names::SameName(TrimBlanks(a), TrimBlanks(b), names::CaseMapping::Ascii);
}

bool FromDealerEsp(QStringView line, QStringView host) {
    return FromHost(line, host, /*aloud=*/false).has_value();
}

bool FromDealer(QStringView line, QStringView host) {
    return FromHost(line, host, /*aloud=*/true).has_value();
}

bool IsBannerLine(QStringView line, QStringView marker) {
    return !marker.isEmpty() && line.contains(marker);
}

QString BannerSpeaker(QStringView line, QStringView marker) {
    if (marker.isEmpty()) {
        return {};
    }
    const qsizetype at = line.indexOf(marker);  // 0-based: the marker's position less one
    if (at < 2) {
        return {};
    }
    return TrimBlanks(line.left(at - 2)).toString();
}

bool IsRosterLine(QStringView line, QStringView host) {
    return HostSays(TrimBlanks(line), host, /*aloud=*/true, {u"Player", u" - "});
}

QString RosterEntry(QStringView line) {
    return TrimBlanks(MidText(Payload(TrimBlanks(line)), 7)).toString();
}

QString RosterName(QStringView entry) {
    return TrimBlanks(MidText(entry, 4)).toString();
}

bool IsDealLine(QStringView line, QStringView host) {
    return HostSays(line, host, /*aloud=*/false, {u"DEAL"});
}

bool IsRedealLine(QStringView line, QStringView host) {
    return HostSays(line, host, /*aloud=*/false, {u"REDEAL"});
}

bool IsFinalHandsLine(QStringView line, QStringView host) {
    return HostSays(line, host, /*aloud=*/true, {u"HANDS"});
}

QString DealCardString(QStringView line) {
    return MidText(Payload(line), 5, 14).toString();
}

QString RedealCardString(QStringView line) {
    return MidText(Payload(line), 7, 16).toString();
}

QString FinalHandsCardString(QStringView line) {
    return TrimBlanks(MidText(Payload(line), 6)).toString();
}

std::int16_t CardField(QStringView cardString, int field) {
    return LenientNumber(MidText(cardString, 2 * field - 1, 2));
}

std::vector<std::int16_t> ReadCards(QStringView cardString, int count) {
    std::vector<std::int16_t> cards;
    cards.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 1; i <= count; ++i) {
        cards.push_back(CardField(cardString, i));
    }
    return cards;
}

QString CardCode(int card) {
    const QString digits = QString::number(card);
    return card < 10 ? QStringLiteral("0") + digits : digits;
}

QString DiscardText(const std::array<std::int16_t, 6>& hand, const std::array<bool, 5>& marked) {
    QString code;
    for (size_t i = 0; i < marked.size(); ++i) {
        code += marked[i] ? CardCode(hand[i + 1]) : QStringLiteral("00");
    }
    return QStringLiteral("DISCARD") + code;
}

QString DiscardAnnouncement(int count) {
    return QStringLiteral("I discard ") + QString::number(count) + QStringLiteral(" cards");
}

}  // namespace game
