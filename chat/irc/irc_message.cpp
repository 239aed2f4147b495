/*
 * Splits one IRC line into prefix, command and parameters held as views into the line's bytes, and
 * converts between views and owned copies. ParseIrcLine walks the line with NextWord: a tag word
 * is skipped, a ':' word becomes the prefix, the next word the command, then middle parameters
 * until a word starting with ':' takes the rest. The byte-array overload parses into a view and
 * copies it through ToMessage.
 */
#include "chat/irc/irc_message.h"

#include <algorithm>

namespace irc {

namespace {

// The next space-delimited word from `pos`, skipping runs of spaces.
QByteArrayView NextWord(QByteArrayView line, qsizetype* pos) {
    while (*pos < line.size() && line.at(*pos) == ' ') {
        ++*pos;
    }
    const qsizetype start = *pos;
    while (*pos < line.size() && line.at(*pos) != ' ') {
        ++*pos;
    }
    // When only spaces remain, start equals the line's size and the slice is empty, which
    // ParseIrcLine reads as no command.
    return line.sliced(start, *pos - start);
}

QByteArrayView NickOf(QByteArrayView prefix) {
    const qsizetype bang = prefix.indexOf('!');
    if (bang >= 0) {
        return prefix.first(bang);
    }
    const qsizetype at = prefix.indexOf('@');
    if (at >= 0) {
        return prefix.first(at);
    }
    // A bare prefix is a server name when it has a dot, else a nick.
    return prefix.contains('.') ? QByteArrayView() : prefix;
}

}  // namespace

QByteArray IrcMessage::SourceNick() const {
    return NickOf(prefix).toByteArray();
}

QByteArrayView IrcLineView::SourceNick() const {
    return NickOf(prefix);
}

IrcMessage IrcLineView::ToMessage() const {
    IrcMessage m;
    m.prefix = prefix.toByteArray();
    // A command with no lowercase ASCII letter, such as "001" or "PRIVMSG", is copied as it stands
    // without upper-casing.
    const bool upper =
        std::none_of(command.cbegin(), command.cend(), [](char c) { return c >= 'a' && c <= 'z'; });
    m.command = upper ? command.toByteArray() : command.toByteArray().toUpper();
    m.params.reserve(params.size());
    for (const QByteArrayView p : params) {
        m.params.append(p.toByteArray());
    }
    return m;
}

IrcLineView IrcLineView::Of(const IrcMessage& m) {
    IrcLineView view;
    view.prefix = m.prefix;
    view.command = m.command;
    for (const QByteArray& p : m.params) {
        view.params.append(p);
    }
    return view;
}

bool ParseIrcLine(QByteArrayView line, IrcLineView* view) {
    view->prefix = {};
    view->command = {};
    view->params.clear();
    qsizetype pos = 0;
    QByteArrayView word = NextWord(line, &pos);
    // A line of tags alone leaves an empty word here and is refused below.
    if (word.startsWith('@')) {
        word = NextWord(line, &pos);
    }
    if (word.startsWith(':')) {
        view->prefix = word.sliced(1);
        word = NextWord(line, &pos);
    }
    // Also refuses an empty line and a bare ":prefix".
    if (word.isEmpty()) {
        return false;
    }
    view->command = word;
    while (true) {
        while (pos < line.size() && line.at(pos) == ' ') {
            ++pos;
        }
        if (pos >= line.size()) {
            break;
        }
        // A ':' only counts at a word's start; the trailing is kept even when empty, so "PRIVMSG
        // #c :" gives "#c" and "".
        if (line.at(pos) == ':') {
            view->params.append(line.sliced(pos + 1));
            break;
        }
        view->params.append(NextWord(line, &pos));
    }
    return true;
}

bool ParseIrcLine(const QByteArray& line, IrcMessage* message) {
    IrcLineView view;
    // The message is reset on failure so nothing from an earlier parse remains.
    if (!ParseIrcLine(QByteArrayView(line), &view)) {
        *message = IrcMessage();
        return false;
    }
    *message = view.ToMessage();
    return true;
}

}  // namespace irc
