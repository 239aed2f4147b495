#include "irc/irc_message.h"

#include <algorithm>

namespace velmora {

namespace {

// The next space-delimited word from `pos`, skipping runs of spaces.
QByteArray NextWord(const QByteArray& line, qsizetype* pos) {
    while (*pos < line.size() && line.at(*pos) == ' ') {
        ++*pos;
    }
    const qsizetype start = *pos;
    while (*pos < line.size() && line.at(*pos) != ' ') {
        ++*pos;
    }
    return line.mid(start, *pos - start);
}

}  // namespace

QByteArray IrcMessage::SourceNick() const {
    const qsizetype bang = prefix.indexOf('!');
    if (bang >= 0) {
        return prefix.left(bang);
    }
    const qsizetype at = prefix.indexOf('@');
    if (at >= 0) {
        return prefix.left(at);
    }
    // A bare prefix is a server name when it has a dot, else a nick.
    return prefix.contains('.') ? QByteArray() : prefix;
}

bool ParseIrcLine(const QByteArray& line, IrcMessage* message) {
    *message = IrcMessage();
    qsizetype pos = 0;
    QByteArray word = NextWord(line, &pos);
    if (word.startsWith('@')) {
        word = NextWord(line, &pos);
    }
    if (word.startsWith(':')) {
        message->prefix = word.mid(1);
        word = NextWord(line, &pos);
    }
    if (word.isEmpty()) {
        return false;
    }
    const bool upper =
        std::none_of(word.cbegin(), word.cend(), [](char c) { return c >= 'a' && c <= 'z'; });
    message->command = upper ? word : word.toUpper();
    while (true) {
        while (pos < line.size() && line.at(pos) == ' ') {
            ++pos;
        }
        if (pos >= line.size()) {
            break;
        }
        if (line.at(pos) == ':') {
            message->params.append(line.mid(pos + 1));
            break;
        }
        message->params.append(NextWord(line, &pos));
    }
    return true;
}

}  // namespace velmora
