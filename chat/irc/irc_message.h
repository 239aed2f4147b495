// One line of the IRC protocol, split into its prefix, command and parameters.
//
// The grammar taken (RFC 2812 2.3.1, with IRCv3 tags in front), the line without its CR LF:
//
//   line     = [ "@" tags SPACE ] [ ":" prefix SPACE ] command params
//   params   = *( SPACE middle ) [ SPACE ":" trailing ]
//   prefix   = servername / ( nick [ [ "!" user ] "@" host ] )
//   command  = 1*letter / 3digit    (any word is taken; letters are upper-cased)
//   middle   = a word of any bytes but SPACE, not starting with ":"
//   trailing = any bytes (SPACE and ":" included), up to the end of the line
//   SPACE    = one or more blanks (servers that send runs of them are read leniently)
//
// Tags are skipped. The trailing parameter, when present, is the last of the parameters and is
// kept even when empty. A line without a command is refused.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>

namespace irc {

struct IrcMessage {
    QByteArray prefix;         // without the leading ':'; empty when the line has none
    QByteArray command;        // upper-cased; a numeric reply stays as its three digits
    QList<QByteArray> params;  // the trailing parameter, if any, is the last one

    QByteArray Param(qsizetype i) const { return i < params.size() ? params.at(i) : QByteArray(); }
    // The nick of a "nick!user@host" prefix; empty for a server prefix ("irc.example.org") or
    // none.
    QByteArray SourceNick() const;
};

// The same split as views into the line's bytes, for reading a busy channel without copying
// every word: valid only while those bytes are. The command is as sent (not upper-cased).
struct IrcLineView {
    QByteArrayView prefix;
    QByteArrayView command;
    QVarLengthArray<QByteArrayView, 16> params;  // a server sends at most 15

    QByteArrayView Param(qsizetype i) const {
        return i < params.size() ? params.at(i) : QByteArrayView();
    }
    QByteArrayView SourceNick() const;
    // Copies of the parts, the command upper-cased.
    IrcMessage ToMessage() const;
    // Views of a message's parts.
    static IrcLineView Of(const IrcMessage& m);
};

// Parses a line without its CR LF. IRCv3 message tags ("@...") are skipped. Returns false for a
// line without a command.
bool ParseIrcLine(const QByteArray& line, IrcMessage* message);
bool ParseIrcLine(QByteArrayView line, IrcLineView* view);

}  // namespace irc
