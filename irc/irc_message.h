// One line of the IRC protocol, split into its prefix, command and parameters (RFC 2812 2.3.1).
#pragma once

#include <QByteArray>
#include <QList>

namespace velmora {

struct IrcMessage {
    QByteArray prefix;         // without the leading ':'; empty when the line has none
    QByteArray command;        // upper-cased; a numeric reply stays as its three digits
    QList<QByteArray> params;  // the trailing parameter, if any, is the last one

    QByteArray Param(qsizetype i) const { return i < params.size() ? params.at(i) : QByteArray(); }
    // The nick of a "nick!user@host" prefix; empty for a server prefix ("irc.example.org") or
    // none.
    QByteArray SourceNick() const;
};

// Parses a line without its CR LF. IRCv3 message tags ("@...") are skipped. Returns false for a
// line without a command.
bool ParseIrcLine(const QByteArray& line, IrcMessage* message);

}  // namespace velmora
