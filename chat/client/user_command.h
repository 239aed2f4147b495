// What the user types into the input line: text to speak, or a command as IRC users know them.
#pragma once

#include <QString>
#include <QStringList>

namespace client {

struct UserCommand {
    enum class Kind {
        Nothing,     // a blank line
        Say,         // text: speak to the locale
        Esp,         // target, text: /esp, /msg, /query
        Action,      // text: /me
        Nick,        // target: /nick
        Topic,       // text: /topic (empty: show the topic); target: the channel, if named
        Whois,       // target: /whois
        Quit,        // text: /quit, with its reason
        Help,        // /help
        Join,        // /join: the client stays in its one locale
        Part,        // /part, /leave: the same
        Unknown,     // target: the command typed
        Incomplete,  // target: the command; text: how it is typed
    } kind = Kind::Nothing;
    QString target;
    QString text;
};

// Plain text speaks; "//text" and "/ text" speak a line that starts with a slash ("/text" and
// "text"); "/command ..." is a command, its name in any case.
UserCommand ParseUserInput(const QString& line);

// The commands, one line each, for /help and for a mistyped command.
QStringList CommandHelp();
// The commands' names, "/me /nick …", for a short hint.
QString CommandNames();

}  // namespace client
