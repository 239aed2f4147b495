#include "chat/irc/irc_text.h"

#include "common/charset/windows1252.h"

#include <QHostAddress>
#include <QStringDecoder>

#include <algorithm>

namespace irc {

namespace {

constexpr int kMaxNickLength = 30;

bool IsPortText(const QString& text, quint16* port) {
    if (text.isEmpty() || text.size() > 5) {
        return false;
    }
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    const int value = text.toInt();
    if (value < 1 || value > 65535) {
        return false;
    }
    *port = static_cast<quint16>(value);
    return true;
}

// A host name or an IPv4 address: letters, digits, '.', '-' and '_', not starting or ending
// with '.'.
bool IsHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253 || host.startsWith(u'.') || host.endsWith(u'.')) {
        return false;
    }
    for (QChar c : host) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool IsIpv6(const QString& host) {
    QHostAddress address;
    return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

QString DecodeCp1252(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        out.append(QChar(charset::Windows1252(static_cast<unsigned char>(ch))));
    }
    return out;
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters that end a line or control the terminal: C0, DEL, C1, and the Unicode line and
// paragraph separators.
bool IsControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// Whether `text` holds a character IsControl names. Nearly every line holds none.
bool HasControl(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), IsControl);
}

// Whether `bytes`, decoded and cleaned, would come back as the same bytes: UTF-8 that holds
// no control character (C0 and DEL; C1, U+2028 and U+2029 as UTF-8 encodes them).
bool IsCleanUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool high = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < 0x20 || p[i] == 0x7F) {
            return false;
        }
        high = high || p[i] >= 0x80;
    }
    if (!high) {
        return true;
    }
    // A byte order mark at the start is kept as a character by the decoding, as are the bytes.
    if (!bytes.isValidUtf8()) {
        return false;
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (p[i] == 0xC2 && p[i + 1] <= 0x9F) {  // C1: U+0080 to U+009F
            return false;
        }
        if (p[i] == 0xE2 && i + 2 < n && p[i + 1] == 0x80 &&
            (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
            return false;  // U+2028, U+2029
        }
    }
    return true;
}

// The length of a run of up to `max` characters at `from` that satisfy `pred`.
template <typename Pred>
qsizetype RunLength(const QString& text, qsizetype from, qsizetype max, Pred pred) {
    qsizetype n = 0;
    while (n < max && from + n < text.size() && pred(text.at(from + n))) {
        ++n;
    }
    return n;
}

bool IsLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// RFC 2812: [ ] \ ` _ ^ { |  }
bool IsSpecial(QChar c) {
    return (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'}');
}

bool IsNickChar(QChar c) {
    return IsLetter(c) || IsDigit(c) || IsSpecial(c) || c == u'-';
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    ServerAddress result;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        const QString host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!IsIpv6(host)) {
            return std::nullopt;
        }
        if (!rest.isEmpty() && !(rest.startsWith(u':') && IsPortText(rest.mid(1), &result.port))) {
            return std::nullopt;
        }
        result.host = host;
        return result;
    }
    const qsizetype colons = t.count(u':');
    if (colons > 1) {
        if (!IsIpv6(t)) {
            return std::nullopt;
        }
        result.host = t;
        return result;
    }
    QString host = t;
    if (colons == 1) {
        const qsizetype colon = t.indexOf(u':');
        host = t.left(colon);
        if (!IsPortText(t.mid(colon + 1), &result.port)) {
            return std::nullopt;
        }
    }
    if (!IsHostName(host)) {
        return std::nullopt;
    }
    result.host = host;
    return result;
}

QString DecodeIrcBytes(QByteArrayView bytes) {
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return (b & 0x80) == 0; })) {
        return QString::fromLatin1(bytes);  // ASCII reads the same in both
    }
    // Stateless: a sequence cut off at the end of the line is an error, not a rest kept for later.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return DecodeCp1252(bytes);
}

QString CleanIncomingText(const QString& text) {
    if (!HasControl(text)) {
        return text;  // no formatting codes either: they are all control characters
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
            case 0x02:  // bold
            case 0x0F:  // reset
            case 0x11:  // monospace
            case 0x16:  // reverse
            case 0x1D:  // italic
            case 0x1E:  // strike-through
            case 0x1F:  // underline
                continue;
            case 0x03: {  // colour: up to two digits, then optionally a comma and two more
                qsizetype k = RunLength(text, i + 1, 2, IsDigit);
                if (k > 0 && i + 1 + k < n && text.at(i + 1 + k) == u',') {
                    const qsizetype bg = RunLength(text, i + 2 + k, 2, IsDigit);
                    if (bg > 0) {
                        k += 1 + bg;
                    }
                }
                i += k;
                continue;
            }
            case 0x04: {  // hex colour: six hex digits, then optionally a comma and six more
                qsizetype k = RunLength(text, i + 1, 6, IsHexDigit);
                if (k == 6 && i + 7 < n && text.at(i + 7) == u',' &&
                    RunLength(text, i + 8, 6, IsHexDigit) == 6) {
                    k = 13;
                } else if (k != 6) {
                    k = 0;
                }
                i += k;
                continue;
            }
            default:
                break;
        }
        out.append(IsControl(c) ? QChar(u' ') : c);
    }
    return out;
}

void AppendCleanIncomingUtf8(QByteArray& out, QByteArrayView bytes) {
    if (IsCleanUtf8(bytes)) {
        out.append(bytes);
    } else {
        out.append(CleanIncomingText(DecodeIrcBytes(bytes)).toUtf8());
    }
}

QString BlankControls(const QString& text) {
    if (!HasControl(text)) {
        return text;  // shared, not copied: most lines hold no control character
    }
    const auto first = std::find_if(text.cbegin(), text.cend(), IsControl);
    QString out = text;
    for (auto c = out.begin() + (first - text.cbegin()); c != out.end(); ++c) {
        if (IsControl(*c)) {
            *c = u' ';
        }
    }
    return out;
}

QString ActionAsText(const QString& action) {
    return QLatin1Char('*') + action + QLatin1Char('*');
}

QString DecodeNick(QByteArrayView bytes) {
    QString nick = DecodeIrcBytes(bytes);
    if (HasControl(nick)) {
        for (QChar& c : nick) {
            if (IsControl(c)) {
                c = QChar::ReplacementCharacter;
            }
        }
    }
    return nick;
}

bool IsValidNick(const QString& nick) {
    if (nick.isEmpty() || nick.size() > kMaxNickLength) {
        return false;
    }
    if (!IsLetter(nick.front()) && !IsSpecial(nick.front())) {
        return false;
    }
    for (QChar c : nick) {
        if (!IsNickChar(c)) {
            return false;
        }
    }
    return true;
}

QString MakeValidNick(const QString& wanted) {
    const QString trimmed = wanted.trimmed();
    QString nick;
    nick.reserve(trimmed.size() + 1);
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c.isHighSurrogate() && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate()) {
            ++i;  // one character, one '_'
        }
        nick.append(IsNickChar(c) ? c : QChar(u'_'));
    }
    if (nick.isEmpty()) {
        return QStringLiteral("Guest");
    }
    if (IsDigit(nick.front()) || nick.front() == u'-') {
        nick.prepend(u'N');
    }
    nick.truncate(kMaxNickLength);
    return nick;
}

bool IrcEquals(const QString& a, const QString& b, CaseMapping mapping) {
    return names::SameName(a, b, mapping);
}

bool IrcEquals(QByteArrayView bytes, const QString& b, CaseMapping mapping) {
    if (!std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) == 0; })) {
        return IrcEquals(DecodeIrcBytes(bytes), b, mapping);
    }
    // ASCII reads the same in every decoding, so it is compared as it stands.
    if (bytes.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (names::FoldCase(static_cast<char16_t>(bytes.at(i)), mapping) !=
            names::FoldCase(b.at(i).unicode(), mapping)) {
            return false;
        }
    }
    return true;
}

QString IrcLower(const QString& text, CaseMapping mapping) {
    return names::Folded(text, mapping);
}

bool IsValidChannelName(const QString& name) {
    if (name.size() < 2 || name.size() > 50) {
        return false;
    }
    if (!QStringLiteral("#&+!").contains(name.front())) {
        return false;
    }
    for (QChar c : name) {
        if (c.unicode() <= 0x20 || c == u',' || c == u':' || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace irc
