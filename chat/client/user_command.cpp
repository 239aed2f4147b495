/*
 * Turns a typed line into a UserCommand. Text without a leading slash is said as it is; a slash
 * command is looked up in kCommands, and its argument is split as that command's kind needs. When
 * a needed argument is missing, the result is Incomplete, with the command in target and its usage
 * in text. The same table feeds CommandHelp and CommandNames, which leave out entries with an
 * empty help string (join, part, leave) though the parser still accepts them.
 */
#include "chat/client/user_command.h"

#include <tuple>

namespace client {

namespace {

using Kind = UserCommand::Kind;

// An empty help string keeps an entry out of the help and the name list. Usage is what an
// Incomplete command reports.
struct CommandInfo {
    const char* name;
    Kind kind;
    const char* usage;  // empty: needs no argument
    const char* help;
};

// In the order /help lists them.
constexpr CommandInfo kCommands[] = {
    {"me", Kind::Action, "/me text", "an action to the locale, shown as \"* Kim waves\""},
    {"esp", Kind::Esp, "/esp Name text", "an ESP (a private message) to one avatar"},
    {"msg", Kind::Esp, "/msg Name text", "the same as /esp"},
    {"query", Kind::Esp, "/query Name text", "the same as /esp; ESPs show in this window"},
    {"nick", Kind::Nick, "/nick name", "take another name"},
    {"topic", Kind::Topic, "", "/topic [#locale] [text]: show the locale's topic, or set it"},
    {"whois", Kind::Whois, "/whois Name", "what the server knows of an avatar"},
    {"quit", Kind::Quit, "", "/quit [reason]: leave, saying why, and close the client"},
    {"help", Kind::Help, "", "/help: this list"},
    {"join", Kind::Join, "", ""},
    {"part", Kind::Part, "", ""},
    {"leave", Kind::Part, "", ""},
};

// The first word of `rest` and what follows it, the blanks between them dropped.
std::pair<QString, QString> SplitWord(const QString& rest) {
    // Only spaces separate words: "Bob  hi there" gives "Bob" and "hi there", while a tab stays
    // inside a word.
    const qsizetype gap = rest.indexOf(QLatin1Char(' '));
    if (gap < 0) {
        return {rest, QString()};
    }
    qsizetype start = gap + 1;
    while (start < rest.size() && rest.at(start) == QLatin1Char(' ')) {
        ++start;
    }
    return {rest.left(gap), rest.mid(start)};
}

}  // namespace

UserCommand ParseUserInput(const QString& line) {
    UserCommand c;
    // A blank line returns the command as default-made.
    if (line.trimmed().isEmpty()) {
        return c;
    }
    if (!line.startsWith(QLatin1Char('/'))) {
        c.kind = Kind::Say;
        // The line is said whole, leading blanks included.
        c.text = line;
        return c;
    }
    if (line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1String("/ "))) {
        // A line that begins with a slash of its own, or says what follows "/ " as it stands.
        c.kind = Kind::Say;
        // "//x" says "/x" and "/ hi" says "hi". A line that leaves nothing but blanks becomes
        // Nothing.
        c.text = line.mid(line.at(1) == QLatin1Char('/') ? 1 : 2);
        if (c.text.trimmed().isEmpty()) {
            c.kind = Kind::Nothing;
        }
        return c;
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    // Lowercased, so "/ME" works too. "/Esp Bob hi" gives "esp" with rest "Bob hi", and a line
    // without a space gives everything after the slash.
    const QString command = line.mid(1, space < 0 ? -1 : space - 1).toLower();
    // What follows the command, without the blanks that separate them.
    QString rest = space < 0 ? QString() : line.mid(space + 1);
    while (rest.startsWith(QLatin1Char(' '))) {
        rest.remove(0, 1);
    }
    const CommandInfo* info = nullptr;
    // The names are distinct, so at most one entry matches.
    for (const CommandInfo& i : kCommands) {
        if (command == QLatin1String(i.name)) {
            info = &i;
        }
    }
    if (!info) {
        c.kind = Kind::Unknown;
        // The unknown command, lowercased, goes back in target for the message.
        c.target = command;
        return c;
    }
    c.kind = info->kind;
    switch (info->kind) {
        case Kind::Esp: {
            const auto [name, text] = SplitWord(rest.trimmed());
            c.target = name;
            c.text = text;
            // An ESP needs both a name and text that is not blank. Otherwise the result is cleared
            // and marked Incomplete: "/msg Bob" is Incomplete.
            if (name.isEmpty() || text.trimmed().isEmpty()) {
                c = {};
                c.kind = Kind::Incomplete;
            }
            break;
        }
        case Kind::Nick:
        case Kind::Whois:
            // Only the first word counts; any words after it are dropped.
            c.target = SplitWord(rest).first;
            if (c.target.isEmpty()) {
                c.kind = Kind::Incomplete;
            }
            break;
        case Kind::Action:
            // The action keeps its text as typed, trailing blanks included.
            c.text = rest;
            if (rest.trimmed().isEmpty()) {
                c.kind = Kind::Incomplete;
            }
            break;
        case Kind::Topic:
            // "/topic #locale text", as HexChat takes it: a first word that names a channel is
            // the channel, the rest the topic.
            if (rest.startsWith(QLatin1Char('#')) || rest.startsWith(QLatin1Char('&'))) {
                // "/topic #velmora" alone gives target "#velmora" and an empty text.
                std::tie(c.target, rest) = SplitWord(rest);
            }
            // An empty text asks for the topic to be shown, per the help text; anything else sets
            // it.
            c.text = rest.trimmed().isEmpty() ? QString() : rest;
            break;
        case Kind::Quit:
            c.text = rest.trimmed().isEmpty() ? QString() : rest;
            break;
        // Help, Join and Part take no argument.
        default:
            break;
    }
    if (c.kind == Kind::Incomplete) {
        // "/nick" alone gives target "nick" and text "/nick name".
        c.target = command;
        c.text = QLatin1String(info->usage);
    }
    return c;
}

QStringList CommandHelp() {
    QStringList lines;
    for (const CommandInfo& i : kCommands) {
        if (*i.help == 0) {
            continue;
        }
        const QString usage = QLatin1String(i.usage);
        // Entries without a usage carry their syntax in the help text itself.
        lines << (usage.isEmpty() ? QLatin1String(i.help)
                                  : QStringLiteral("%1: %2").arg(usage, QLatin1String(i.help)));
    }
    lines << QStringLiteral("//text or / text: say a line that starts with a slash");
    lines << QStringLiteral(
        "Keys: Up and Down recall the lines sent, Tab completes a name, Page Up and Page Down "
        "scroll the transcript");
    return lines;
}

QString CommandNames() {
    QStringList names;
    for (const CommandInfo& i : kCommands) {
        // Same filter as the help, giving e.g. "/me /esp /msg ...".
        if (*i.help != 0) {
            names << QLatin1Char('/') + QLatin1String(i.name);
        }
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace client
