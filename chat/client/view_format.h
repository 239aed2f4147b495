// How the chat view shows a transcript line: its time stamp, whether it names the user, its links,
// and whether it is one of the dealer's lines for card programs, shown muted. Only the view's
// formatting changes: the transcript keeps the line as it came.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QUrl>

namespace client {

// The stamp before a line in the view, "[HH:MM] ". Minutes are enough to place a line, and the
// view shares half the screen with the card program, so a shorter stamp wraps fewer lines.
QString ViewStamp(const QTime& time);

// A transcript line taken apart: "Name: text", "ESP from Name: text", "ESP to Name: text", or
// another line (arrivals, departures), whose text is the whole line.
struct LineParts {
    enum class Kind { Said, EspFrom, EspTo, Other };
    Kind kind = Kind::Other;
    QStringView name;
    QStringView text;
    qsizetype textStart = 0;  // where `text` begins in the line
};
LineParts SplitLine(QStringView line);

// True when `text` holds `nick` as a whole word, ASCII letters compared without case. A word
// ends where a character that may be part of a nick (letter, digit, _ - ` ^ | \) does not follow.
bool NamesNick(QStringView text, QStringView nick);

// True for the text of one of the dealer's lines meant for card programs: "DEAL" or "REDEAL" with
// five card codes, "HANDS " with thirty, or a fair-deck line (commitment, seed, secret, order,
// seeds) with exactly its value. Anything else, however close, is ordinary talk.
bool IsDealerMachineText(QStringView text);

// One transcript line as the view shows it if it holds an action: "Name: *text*" shows as
// "* Name text", whose text keeps its place ("Name: *" and "* Name " are as long). Empty for any
// other line; a line whose text starts or ends with a second asterisk ("Dealer: *** Welcome
// ***") is no action: actions never look like that.
QString ShownAction(QStringView line);

// A link within a text: http://…, https://… or www.…, without trailing punctuation.
struct LinkSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};
// A line with more links than this shows the rest as plain text.
inline constexpr qsizetype kMaxLinksPerLine = 32;
QList<LinkSpan> FindLinks(QStringView text, qsizetype max = kMaxLinksPerLine);

// Where a link found by FindLinks leads: an http or https URL with a host ("www." links get
// "http://"), or an empty URL for anything else.
QUrl LinkTarget(QStringView link);

// How a line looks: as it is, highlighted because it is meant for the user (it names the user's
// nick and comes from someone else, or it is an ESP to the user), or muted (a dealer's line for
// card programs; such a line never counts as naming the user).
enum class LineLook { Plain, Mention, Muted };

struct LineFormat {
    LineLook look = LineLook::Plain;  // of the whole line
    QList<LinkSpan> links;            // positions in the line
};
// `ownNick` is the user's nick now; empty: nothing is a mention by name.
LineFormat FormatLine(QStringView line, QStringView ownNick);
// Whether any of `lines` (UTF-8, CRLF between lines) is a mention as FormatLine judges it. Only
// the lines that could be, an ESP or one holding the nick, are decoded and judged: a long run
// of lines nobody will see costs a search of its bytes.
bool AnyMention(QByteArrayView lines, QStringView ownNick);

// A run of the view's text shown in a look of its own, a link or not.
struct ViewSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    LineLook look = LineLook::Plain;
    bool link = false;
    friend bool operator==(const ViewSpan&, const ViewSpan&) = default;
};

// Lines ready for the view: their text, lines apart by U+2029 (a paragraph separator), and the
// runs to format; text outside every span is plain.
struct ViewText {
    QString text;
    QList<ViewSpan> spans;
    bool mentioned = false;  // some line is meant for the user
    qsizetype lines = 0;
};
// Adds `line` after `stamp` (may be empty) as the last line of `view`.
void AppendViewLine(ViewText& view, QStringView stamp, QStringView line, QStringView ownNick);

}  // namespace client
