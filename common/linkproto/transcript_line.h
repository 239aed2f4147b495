// One line of the chat transcript, as what it records: someone speaking, an ESP received or sent,
// someone arriving or leaving.
//
// A chat client keeps its locale's transcript as text and serves it over the link, one line for
// each thing that happened, in a shape for each kind ("The transcript's lines" in
// docs/link-protocol.md): WriteTranscriptLine gives a line's text and ReadTranscriptLine takes it
// back, and no other code writes or reads those shapes. A change of name is written as the old
// name's departure and the new name's arrival.
//
// The text holds less than the type can: a line is read back as it was written only when its name
// holds no ": " (chat names hold neither blank nor colon), neither name nor text holds a line
// break, and an action's text is a word or more that neither begins nor ends with an asterisk.
// Spoken text between asterisks reads back as an action, as it reads to anyone in the chat.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <optional>

namespace linkproto {

// What a line records. A change of name has no kind of its own yet: it is written as two lines.
enum class TranscriptKind : quint8 {
    Speech,     // said to everyone in the locale (the user's own lines too)
    EspFrom,    // an ESP to the user
    EspTo,      // an ESP the user sent
    Arrival,    // someone came into the locale
    Departure,  // someone left it
};

// A transcript line: its kind, the avatar it names (who spoke, who sent or was sent the ESP, who
// came or went) and its text (empty for an arrival or a departure). `action` marks text that is
// an action rather than words said ("/me waves": the text is "waves"); only spoken lines and ESPs
// are actions. The same line holds its strings as owned text (TranscriptLine), as views of text
// kept elsewhere (TranscriptLineView: what ReadTranscriptLine gives), or as views of UTF-8
// (TranscriptLineUtf8: what a byte transcript is written from).
template <typename String>
struct BasicTranscriptLine {
    TranscriptKind kind = TranscriptKind::Speech;
    bool action = false;
    String name;
    String text;

    friend bool operator==(const BasicTranscriptLine&, const BasicTranscriptLine&) = default;
};
using TranscriptLine = BasicTranscriptLine<QString>;
using TranscriptLineView = BasicTranscriptLine<QStringView>;
using TranscriptLineUtf8 = BasicTranscriptLine<QUtf8StringView>;

// A view of `line`, valid while `line` lives and is not changed.
TranscriptLineView ViewOf(const TranscriptLine& line);
// A line of its own with the same kind, name and text.
TranscriptLine OwnedLine(const TranscriptLineView& line);

// Where WriteTranscriptLine put the line's name and its text, as positions in what it wrote to.
// The text of an arrival or a departure is empty and stands at the line's end.
struct TranscriptPlaces {
    qsizetype name = 0;
    qsizetype text = 0;
};

// Appends `line` to `out` in its shape, as UTF-8 or as UTF-16 text; the line break between lines
// is the caller's (the link joins lines with CR LF). Names and text are written as they are:
// blanking control characters, so that no line breaks in two, is for whoever makes the line.
TranscriptPlaces WriteTranscriptLine(QByteArray& out, const TranscriptLineUtf8& line);
TranscriptPlaces WriteTranscriptLine(QString& out, const TranscriptLineView& line);
// How many bytes WriteTranscriptLine writes for `line`.
qsizetype TranscriptLineSize(const TranscriptLineUtf8& line);
// The same as UTF-8 into room made for it: writes TranscriptLineSize(line) bytes from `out` on,
// the places counted from `out`. For a store that keeps its text in room of its own.
TranscriptPlaces WriteTranscriptLine(char* out, const TranscriptLineUtf8& line);

// The line that `text` (one line, without its line break) is, in views of `text`; nothing when
// the text has none of the shapes. A name runs to the first ": " after the ESP prefix; a line
// without one is an arrival or a departure by its end, the name being all that comes before.
std::optional<TranscriptLineView> ReadTranscriptLine(QStringView text);

}  // namespace linkproto
