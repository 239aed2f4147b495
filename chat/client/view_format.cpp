#include "chat/client/view_format.h"

#include "common/dealercore/dealer_texts.h"
#include "common/fairdeck/fair_deck.h"
#include "common/poker/hand_eval.h"

#include <algorithm>
#include <utility>

namespace client {

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool SameAscii(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

// Where `lower` (ASCII letters in lower case) starts in `bytes` at or after `from`, ASCII
// letters matched in either case; -1 where it does not. The candidates are the places of its
// first byte in either case, each found with the library's byte search.
qsizetype FindAsciiFolded(QByteArrayView bytes, QByteArrayView lower, qsizetype from) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    const char first = lower.front();
    const char other = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    qsizetype nextFirst = bytes.indexOf(first, from);
    qsizetype nextOther = other == first ? -1 : bytes.indexOf(other, from);
    while (nextFirst >= 0 || nextOther >= 0) {
        const bool takeFirst = nextOther < 0 || (nextFirst >= 0 && nextFirst < nextOther);
        const qsizetype at = takeFirst ? nextFirst : nextOther;
        if (at + lower.size() > bytes.size()) {
            return -1;
        }
        if (std::equal(lower.begin(), lower.end(), bytes.begin() + at,
                       [&](char a, char b) { return a == fold(b); })) {
            return at;
        }
        (takeFirst ? nextFirst : nextOther) = bytes.indexOf(takeFirst ? first : other, at + 1);
    }
    return -1;
}

// What may continue a nick, so that a nick followed by it is part of a longer word.
bool IsNickChar(QChar c) {
    if (c.unicode() < 0x80) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'-' || u == u'`' || u == u'^' || u == u'|' || u == u'\\';
    }
    return c.isLetterOrNumber() || c.isMark();
}

bool IsDigits(QStringView s) {
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

bool IsHex(QStringView s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) {
            return false;
        }
    }
    return true;
}

// `count` two-digit card codes, each a card (01-52) or, with `emptyToo`, 00 for no card.
bool IsCardCodes(QStringView s, qsizetype count, bool emptyToo) {
    if (s.size() != 2 * count || !IsDigits(s)) {
        return false;
    }
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int code = (s[i].unicode() - u'0') * 10 + (s[i + 1].unicode() - u'0');
        if (code > fairdeck::kCards || (code == 0 && !emptyToo)) {
            return false;
        }
    }
    return true;
}

// The text after `tag` when `text` begins with it, else nothing.
bool After(QStringView text, QLatin1String tag, QStringView* rest) {
    if (!text.startsWith(tag)) {
        return false;
    }
    *rest = text.mid(tag.size());
    return true;
}

bool IsSeedList(QStringView s) {
    if (s == u"none") {
        return true;
    }
    constexpr qsizetype kSeed = 2 * fairdeck::kSeedBytes;
    if ((s.size() + 1) % (kSeed + 1) != 0) {
        return false;
    }
    for (qsizetype i = 0; i < s.size(); i += kSeed + 1) {
        if (!IsHex(s.mid(i, kSeed)) || (i + kSeed < s.size() && s[i + kSeed] != u' ')) {
            return false;
        }
    }
    return true;
}

// May stand in a link: printable ASCII but for quotes and brackets that commonly enclose one,
// and letters, digits and marks beyond ASCII (international names). Blanks, controls, invisible
// formatting characters and other punctuation end a link.
bool IsLinkChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return u > 0x20 && u < 0x7f && u != u'"' && u != u'<' && u != u'>' && u != u'`' &&
               u != u'{' && u != u'}' && u != u'|' && u != u'\\' && u != u'^';
    }
    return c.isLetterOrNumber() || c.isMark();
}

// A link's start must not follow one of these: "xhttp://" and "foo.www.bar" are no links, nor
// "file://www.host", whose scheme is not ours.
bool JoinsLinkStart(QChar c) {
    return c.isLetterOrNumber() || c == u'/' || c == u':' || c == u'.' || c == u'@' || c == u'-' ||
           c == u'_' || c == u'+';
}

bool StartsWithAscii(QStringView text, qsizetype at, QStringView prefix) {
    return text.size() - at >= prefix.size() && SameAscii(text.mid(at, prefix.size()), prefix);
}

// How long the link prefix at `at` is (http://, https://, www.), or 0.
qsizetype LinkPrefix(QStringView text, qsizetype at) {
    const char16_t c = AsciiLower(text[at].unicode());
    if (c == u'h') {
        if (StartsWithAscii(text, at, u"http://")) {
            return 7;
        }
        if (StartsWithAscii(text, at, u"https://")) {
            return 8;
        }
    } else if (c == u'w' && StartsWithAscii(text, at, u"www.")) {
        return 4;
    }
    return 0;
}

// Leaves out what ends a sentence rather than the link: trailing punctuation, and closing
// brackets that close nothing opened within the link.
qsizetype TrimLinkEnd(QStringView link) {
    qsizetype end = link.size();
    while (end > 0) {
        const QChar c = link[end - 1];
        if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' ||
            c == u'\'' || c == u'*') {
            --end;
            continue;
        }
        if (c == u')' || c == u']') {
            const QChar open = c == u')' ? u'(' : u'[';
            const QStringView kept = link.left(end);
            if (kept.count(open) < kept.count(c)) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

}  // namespace

QString ViewStamp(const QTime& time) {
    return QLatin1Char('[') + time.toString(u"HH:mm") + QLatin1String("] ");
}

bool NamesNick(QStringView text, QStringView nick) {
    if (nick.isEmpty()) {
        return false;
    }
    const char16_t first = AsciiLower(nick[0].unicode());
    const qsizetype last = text.size() - nick.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (AsciiLower(text[i].unicode()) != first) {
            continue;
        }
        if (i > 0 && IsNickChar(text[i - 1])) {
            continue;
        }
        const qsizetype end = i + nick.size();
        if (end < text.size() && IsNickChar(text[end])) {
            continue;
        }
        if (SameAscii(text.mid(i, nick.size()), nick)) {
            return true;
        }
    }
    return false;
}

bool IsDealerMachineText(QStringView text) {
    constexpr qsizetype kHand = poker::kHandSize;
    QStringView rest;
    if (After(text, QLatin1String(dealercore::kDealPrefix), &rest) ||
        After(text, QLatin1String(dealercore::kRedealPrefix), &rest)) {
        return IsCardCodes(rest, kHand, false);
    }
    if (After(text, QLatin1String(dealercore::kHandsPrefix), &rest)) {
        return rest.startsWith(u' ') &&
               IsCardCodes(rest.mid(1), dealercore::kMaxSeats * kHand, true);
    }
    QStringView value;
    if (After(text, QLatin1String(fairdeck::kCommitmentTag), &value)) {
        return value.size() == 2 * fairdeck::kHashBytes && IsHex(value);
    }
    if (After(text, QLatin1String(fairdeck::kSecretTag), &value)) {
        return value.size() == 2 * fairdeck::kSecretBytes && IsHex(value);
    }
    if (After(text, QLatin1String(fairdeck::kSeedTag), &value)) {
        return value.size() == 2 * fairdeck::kSeedBytes && IsHex(value);
    }
    if (After(text, QLatin1String(fairdeck::kOrderTag), &value)) {
        return IsCardCodes(value, fairdeck::kCards, false);
    }
    if (After(text, QLatin1String(fairdeck::kSeedsTag), &value)) {
        return IsSeedList(value);
    }
    return false;
}

QList<LinkSpan> FindLinks(QStringView text, qsizetype max) {
    QList<LinkSpan> links;
    for (qsizetype i = 0; i < text.size() && links.size() < max; ++i) {
        const qsizetype prefix = LinkPrefix(text, i);
        if (prefix == 0 || (i > 0 && JoinsLinkStart(text[i - 1]))) {
            continue;
        }
        qsizetype end = i + prefix;
        while (end < text.size() && IsLinkChar(text[end])) {
            ++end;
        }
        const qsizetype length = TrimLinkEnd(text.mid(i, end - i));
        // Something must follow the prefix, and begin like a host name.
        if (length > prefix && text[i + prefix].isLetterOrNumber()) {
            links.append({i, length});
        }
        i = end - 1;
    }
    return links;
}

QUrl LinkTarget(QStringView link) {
    QString text = link.toString();
    if (StartsWithAscii(link, 0, u"www.")) {
        text.prepend(QLatin1String("http://"));
    }
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return {};
    }
    return url;
}

LineFormat FormatLine(const linkproto::TranscriptLineView& line, QStringView ownNick) {
    using Kind = linkproto::TranscriptKind;
    LineFormat f;
    if (line.kind == Kind::Arrival || line.kind == Kind::Departure) {
        return f;  // nobody speaks
    }
    if (!line.action && IsDealerMachineText(line.text)) {
        f.look = LineLook::Muted;
        return f;
    }
    if (line.kind == Kind::EspFrom ||
        (line.kind == Kind::Speech && !SameAscii(line.name, ownNick) &&
         NamesNick(line.text, ownNick))) {
        f.look = LineLook::Mention;
    }
    f.links = FindLinks(line.text);
    return f;
}

MentionFinder::MentionFinder(QString ownNick)
    : nick_(std::move(ownNick)), folded_(nick_.toUtf8().toLower()) {}

bool MentionFinder::IsMention(const linkproto::TranscriptLineUtf8& line) const {
    using Kind = linkproto::TranscriptKind;
    const QByteArrayView text(line.text.data(), line.text.size());
    // Which line could be one: an ESP to the user, or a line whose text holds the nick, ASCII
    // letters in either case, which is how FormatLine compares names (what it takes for the
    // nick differs from it in nothing else).
    if (line.kind != Kind::EspFrom &&
        (line.kind != Kind::Speech || folded_.isEmpty() || FindAsciiFolded(text, folded_, 0) < 0)) {
        return false;
    }
    const QString name = QString::fromUtf8(line.name);
    const QString said = QString::fromUtf8(line.text);
    return FormatLine({line.kind, line.action, name, said}, nick_).look == LineLook::Mention;
}

void AppendViewLine(ViewText& view, QStringView stamp, const linkproto::TranscriptLineView& line,
                    QStringView ownNick) {
    if (view.lines > 0) {
        view.text.append(QChar::ParagraphSeparator);
    }
    ++view.lines;
    view.text.append(stamp);
    const qsizetype start = view.text.size();
    qsizetype textAt = 0;
    if (line.kind == linkproto::TranscriptKind::Speech && line.action) {
        view.text.append(QLatin1String("* ")).append(line.name).append(QLatin1Char(' '));
        textAt = view.text.size();
        view.text.append(line.text);
    } else {
        textAt = linkproto::WriteTranscriptLine(view.text, line).text;
    }
    // A line stays one line of the view: a separator within it, which a peer may send to make
    // the rest look like a line of someone else's, shows as a blank.
    const auto separated = [](QStringView s) {
        return s.contains(QChar::ParagraphSeparator) || s.contains(QChar::LineSeparator);
    };
    if (separated(line.name) || separated(line.text)) {
        for (qsizetype i = start; i < view.text.size(); ++i) {
            if (view.text[i] == QChar::ParagraphSeparator || view.text[i] == QChar::LineSeparator) {
                view.text[i] = QLatin1Char(' ');
            }
        }
    }
    const qsizetype end = view.text.size();
    const LineFormat f = FormatLine(line, ownNick);
    view.mentioned = view.mentioned || f.look == LineLook::Mention;
    // The line's look covers it all, links included; links stand out within it.
    qsizetype at = start;
    for (const LinkSpan& link : f.links) {
        const qsizetype linkAt = textAt + link.start;
        if (f.look != LineLook::Plain && linkAt > at) {
            view.spans.append({at, linkAt - at, f.look, false});
        }
        view.spans.append({linkAt, link.length, f.look, true});
        at = linkAt + link.length;
    }
    if (f.look != LineLook::Plain && at < end) {
        view.spans.append({at, end - at, f.look, false});
    }
}

}  // namespace client
