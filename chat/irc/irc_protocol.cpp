/*
 * Builds the outgoing lines of the client side that need no socket (registration, nick retries,
 * CTCP answers, PONG, TOPIC, QUIT) and sorts ERROR texts into passing refusals. Text from the user
 * goes through BlankControls before cutting, so no control character can end or split a line. It
 * is cut by bytes with CutBytes, or for the topic with CutUtf8 at a character boundary. NextNick
 * keeps a shrunk nick length in the caller's maxNickLength across attempts.
 */
#include "chat/irc/irc_protocol.h"

#include "chat/irc/irc_text.h"

namespace irc {

namespace {

constexpr int kShortNickLength = 9;  // RFC 2812's limit, for servers that refuse longer nicks

QByteArray CutBytes(const QByteArray& bytes, qsizetype max) {
    return bytes.size() <= max ? bytes : bytes.left(max);
}

// The first `max` bytes of UTF-8 text or fewer, never ending inside a character.
QByteArray CutUtf8(QByteArray bytes, qsizetype max) {
    if (bytes.size() <= max) {
        return bytes;
    }
    qsizetype end = max;  // the first byte not kept: a continuation byte drops its whole character
    // With "abc" then C3 A9 then "x" and max 4, byte 4 (A9) is a continuation, so end falls to 3
    // and "abc" is kept.
    while (end > 0 && (static_cast<uchar>(bytes.at(end)) & 0xC0) == 0x80) {
        --end;
    }
    bytes.truncate(end);
    return bytes;
}

constexpr qsizetype kMaxTopicBytes = 390;

}  // namespace

QList<QByteArray> RegistrationLines(const QByteArray& password, const QString& nick,
                                    const QString& realName) {
    QList<QByteArray> lines;
    if (!password.isEmpty()) {
        // The password goes after ':' so spaces in it stay one parameter.
        lines.append("PASS :" + password);
    }
    lines.append("NICK " + nick.toUtf8());
    QByteArray name = BlankControls(realName).trimmed().toUtf8();
    if (name.isEmpty()) {
        name = "Velmora";
    }
    // The name is the trailing parameter after the user name and RFC 2812's mode and unused
    // fields, so its spaces stay in it.
    lines.append("USER velmora 0 * :" + CutBytes(name, 100));
    return lines;
}

QString NextNick(const QString& wanted, const QString& tried, int attempt, bool refused,
                 int* maxNickLength) {
    // Through the pointer, the limit of 9 holds for this and every later attempt.
    if (refused && tried.size() > kShortNickLength) {
        *maxNickLength = kShortNickLength;
    }
    QString root = wanted.left(*maxNickLength);
    // A refused short nick cannot be blamed on length, so "Guest" replaces the wanted root.
    if (refused && tried.size() <= kShortNickLength) {
        root = QStringLiteral("Guest");
    }
    // Trailing digits are dropped so numbers do not pile up: "Al23" gives root "Al", and "123"
    // keeps "1".
    while (root.size() > 1 && root.back().isDigit()) {
        root.chop(1);
    }
    // Wanted "Rosalind" with limit 9 gives "Rosalind1" at attempt 0 and "Rosalin10" at attempt 9;
    // a number is skipped only when its nick matches `tried` case-insensitively.
    for (int n = attempt + 1;; ++n) {
        const QString digits = QString::number(n);
        const QString next = root.left(*maxNickLength - digits.size()) + digits;
        if (IrcLower(next) != IrcLower(tried)) {
            return next;
        }
    }
}

CtcpRequest ParseCtcp(const QByteArray& raw) {
    // "\x01ping 123\x01" gives command "PING" and args "123"; a missing closing mark is tolerated.
    QByteArray inner = raw.mid(1);
    if (inner.endsWith('\x01')) {
        inner.chop(1);
    }
    const qsizetype blank = inner.indexOf(' ');
    return {(blank < 0 ? inner : inner.left(blank)).toUpper(),
            blank < 0 ? QByteArray() : inner.mid(blank + 1)};
}

std::optional<QByteArray> CtcpAnswer(const CtcpRequest& request, const QDateTime& nowUtc) {
    QByteArray reply;
    if (request.command == "VERSION") {
        reply = "VERSION velmora-client";
    } else if (request.command == "PING") {
        // The echoed arguments are decoded, blanked and cut so the reply cannot carry a line
        // break.
        reply = "PING " + CutBytes(BlankControls(DecodeIrcBytes(request.args)).toUtf8(), 100);
    } else if (request.command == "TIME") {
        reply = "TIME " + nowUtc.toString(Qt::ISODate).toUtf8();
    } else if (request.command == "CLIENTINFO") {
        reply = "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION";
    } else {
        return std::nullopt;
    }
    return "\x01" + reply + "\x01";
}

std::optional<PassingRefusal> PassingRefusalOf(const QString& error) {
    // Matching is by lowercase substrings, and throttling is checked first, so a text naming both
    // counts as a throttle.
    const QString e = error.toLower();
    auto has = [&e](const char* words) { return e.contains(QLatin1String(words)); };
    if (has("throttl") || has("too fast") || has("too soon")) {
        return PassingRefusal{
            true, QStringLiteral("the server throttles reconnects from one address; its operator "
                                 "can shorten that (ircd-hybrid: throttle_time in general, "
                                 "InspIRCd: the connectban module's threshold)")};
    }
    if (has("too many") || has("no more connections") || has("max connections") ||
        has("maximum connections")) {
        return PassingRefusal{
            false,
            QStringLiteral("the server limits connections from one address; its operator "
                           "can raise that (ngircd: MaxConnectionsIP, InspIRCd: <connect "
                           "localmax globalmax>, ircd-hybrid: number_per_ip_local of the class)")};
    }
    return std::nullopt;
}

QByteArray PongLine(const QByteArray& token) {
    // The token is sent as trailing so spaces in it survive, cut to 400 bytes.
    return "PONG :" + CutBytes(token, 400);
}

QByteArray TopicLine(const QString& channel, const QString& text) {
    return "TOPIC " + channel.toUtf8() + " :" +
           CutUtf8(BlankControls(text).toUtf8(), kMaxTopicBytes);
}

QByteArray QuitLine(const QString& message) {
    QByteArray quit = "QUIT";
    const QByteArray text = CutBytes(BlankControls(message).toUtf8(), 300);
    // A message empty after blanking and cutting sends a bare QUIT with no trailing parameter.
    if (!text.isEmpty()) {
        quit += " :" + text;
    }
    return quit;
}

}  // namespace irc
