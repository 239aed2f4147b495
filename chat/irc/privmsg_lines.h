// Cutting outgoing text into PRIVMSG lines.
//
// A wire line without its CR LF may hold 510 bytes, and a server relaying our PRIVMSG puts
// ":nick!user@host " in front, so each line we send keeps 120 bytes free for that. Long text is
// cut at UTF-8 character boundaries, before a blank where one is near (the blank opens the next
// line, as servers drop blanks at the end of a line). Control characters become blanks, so text
// can never add a command.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace irc {

// Where a message goes: `channel` for an empty target, else the target itself when it is a
// valid nick or channel name; nullopt otherwise.
std::optional<QString> ResolveTarget(const QString& target, const QString& channel);

// The wire lines (without CR LF) that carry `text` to the resolved `target`; empty when the
// text is empty.
QList<QByteArray> PrivmsgLines(const QString& target, const QString& text);
// The same for a CTCP ACTION ("/me waves"): each line is a whole action of its own, its text
// trimmed; empty when nothing but blanks is left.
QList<QByteArray> ActionLines(const QString& target, const QString& text);

}  // namespace irc
