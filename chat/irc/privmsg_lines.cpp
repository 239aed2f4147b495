#include "chat/irc/privmsg_lines.h"

#include "chat/irc/irc_text.h"

namespace irc {

namespace {

// With a 30-character nick, a ten-character user name and a 63-character host the relay prefix
// is 107 bytes; 120 are kept free for it.
constexpr int kMaxWireLine = 510;
constexpr int kRelayPrefixBudget = 120;
constexpr int kMaxOwnLine = kMaxWireLine - kRelayPrefixBudget;

// The UTF-8 size of the character starting at `i`, and how many QChars it takes.
int Utf8Size(const QString& text, qsizetype i, int* units) {
    const char16_t u = text.at(i).unicode();
    *units = 1;
    if (u < 0x80) {
        return 1;
    }
    if (u < 0x800) {
        return 2;
    }
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    return 3;  // a lone surrogate: at most three bytes (U+FFFD) whatever it becomes
}

}  // namespace

std::optional<QString> ResolveTarget(const QString& target, const QString& channel) {
    if (target.isEmpty()) {
        return channel;
    }
    if (target.trimmed().isEmpty()) {
        return std::nullopt;
    }
    for (QChar c : target) {
        if (c.unicode() <= 0x20 || c == u',' || c.unicode() == 0x7F) {
            return std::nullopt;
        }
    }
    if (IsValidNick(target) || IsValidChannelName(target)) {
        return target;
    }
    return std::nullopt;
}

namespace {

// Cuts `text` into lines of `head` + piece + `tail`, each within the own-line budget.
QList<QByteArray> CutLines(const QByteArray& head, const QByteArray& tail, const QString& text) {
    const QString body = BlankControls(text);
    if (body.isEmpty()) {
        return {};
    }
    const qsizetype budget = kMaxOwnLine - head.size() - tail.size();
    QList<QByteArray> pieces;
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = start;
        qsizetype bytes = 0;
        qsizetype lastBlank = -1;  // the last blank that fits, not at the piece's start
        qsizetype bytesAtBlank = 0;
        while (end < body.size()) {
            int units = 1;
            const int size = Utf8Size(body, end, &units);
            if (bytes + size > budget) {
                break;
            }
            if (end > start && body.at(end) == u' ') {
                lastBlank = end;
                bytesAtBlank = bytes;
            }
            bytes += size;
            end += units;
        }
        // Cut before a blank, so that the blank opens the next piece (servers drop blanks at
        // the end of a line), unless that leaves the piece less than half full.
        if (end < body.size() && lastBlank > start && bytesAtBlank * 2 >= budget) {
            end = lastBlank;
        }
        pieces.append(head + body.mid(start, end - start).toUtf8() + tail);
        start = end;
    }
    return pieces;
}

}  // namespace

QList<QByteArray> PrivmsgLines(const QString& target, const QString& text) {
    return CutLines("PRIVMSG " + target.toUtf8() + " :", QByteArray(), text);
}

QList<QByteArray> ActionLines(const QString& target, const QString& text) {
    const QString action = BlankControls(text).trimmed();
    return CutLines("PRIVMSG " + target.toUtf8() +
                        " :\x01"
                        "ACTION ",
                    "\x01", action);
}

}  // namespace irc
