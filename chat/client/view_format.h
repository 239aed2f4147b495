// How the chat view shows a transcript line: its time stamp, whether it names the user, its links,
// and whether it is one of the dealer's lines for card programs, shown muted. The view takes the
// lines as they were made (linkproto::TranscriptLine) and shows them in the transcript's shapes,
// but for actions, which it shows as IRC clients do; the transcript keeps every line as it came.
#pragma once

#include "common/linkproto/transcript_line.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QUrl>

namespace client {

// The stamp before a line in the view, "[HH:MM] ". Minutes are enough to place a line, and the
// view shares half the screen with the card program, so a shorter stamp wraps fewer lines.
QString ViewStamp(const QTime& time);

// True when `text` holds `nick` as a whole word, ASCII letters compared without case. A word
// ends where a character that may be part of a nick (letter, digit, _ - ` ^ | \) does not follow.
bool NamesNick(QStringView text, QStringView nick);

// True for the text of one of the dealer's lines meant for card programs: "DEAL" or "REDEAL" with
// five card codes, "HANDS " with thirty, or a fair-deck line (commitment, seed, secret, order,
// seeds) with exactly its value. Anything else, however close, is ordinary talk.
bool IsDealerMachineText(QStringView text);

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
    QList<LinkSpan> links;            // positions in the line's text
};
// `ownNick` is the user's nick now; empty: nothing is a mention by name.
LineFormat FormatLine(const linkproto::TranscriptLineView& line, QStringView ownNick);

// Tells which of many lines, as the transcript keeps them (UTF-8), is a mention as FormatLine
// judges it, for lines that are never shown. Only the lines that could be one, an ESP to the
// user or one whose text holds the nick, are decoded and judged: a long run of lines nobody will
// see costs a search of their bytes.
class MentionFinder {
public:
    explicit MentionFinder(QString ownNick);
    bool IsMention(const linkproto::TranscriptLineUtf8& line) const;

private:
    QString nick_;
    QByteArray folded_;  // the nick's UTF-8, its ASCII letters in lower case
};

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
// Adds `line` after `stamp` (may be empty) as the last line of `view`. An action said in the
// locale shows as IRC clients show one, "* Kim waves"; every other line in its transcript shape.
void AppendViewLine(ViewText& view, QStringView stamp, const linkproto::TranscriptLineView& line,
                    QStringView ownNick);

}  // namespace client
