#include "common/linkproto/transcript_line.h"

#include <cstring>
#include <utility>

namespace linkproto {

namespace {

// The shapes, by kind:
//
//   Speech      Name: text              an action: Name: *text*
//   EspFrom     ESP from Name: text     an action: ESP from Name: *text*
//   EspTo       ESP to Name: text       an action: ESP to Name: *text*
//   Arrival     Name has arrived.
//   Departure   Name has left.
//
// and their own characters, all ASCII:
constexpr QLatin1StringView kEspFrom("ESP from ");
constexpr QLatin1StringView kEspTo("ESP to ");
constexpr QLatin1StringView kSaid(": ");
constexpr QLatin1StringView kActionMark("*");
constexpr QLatin1StringView kArrived(" has arrived.");
constexpr QLatin1StringView kLeft(" has left.");

// Writes UTF-8 into room made before.
class Utf8Writer {
public:
    Utf8Writer(char* base, qsizetype at) : base_(base), at_(at) {}
    void Put(QLatin1StringView ascii) { Copy(ascii.data(), ascii.size()); }
    void Put(QUtf8StringView text) { Copy(text.data(), text.size()); }
    qsizetype At() const { return at_; }

private:
    void Copy(const void* from, qsizetype size) {
        if (size > 0) {
            std::memcpy(base_ + at_, from, size_t(size));
            at_ += size;
        }
    }
    char* base_;
    qsizetype at_;
};

// Counts the bytes a Utf8Writer would write.
class Utf8Counter {
public:
    void Put(QLatin1StringView ascii) { size_ += ascii.size(); }
    void Put(QUtf8StringView text) { size_ += text.size(); }
    qsizetype At() const { return size_; }

private:
    qsizetype size_ = 0;
};

class Utf16Writer {
public:
    explicit Utf16Writer(QString& out) : out_(out) {}
    void Put(QLatin1StringView ascii) { out_.append(ascii); }
    void Put(QStringView text) { out_.append(text); }
    qsizetype At() const { return out_.size(); }

private:
    QString& out_;
};

// The one place that knows the shapes, for every way of writing them.
template <typename Writer, typename String>
TranscriptPlaces Write(Writer& out, const BasicTranscriptLine<String>& line) {
    TranscriptPlaces places;
    switch (line.kind) {
        case TranscriptKind::Arrival:
        case TranscriptKind::Departure:
            places.name = out.At();
            out.Put(line.name);
            out.Put(line.kind == TranscriptKind::Arrival ? kArrived : kLeft);
            places.text = out.At();
            return places;
        case TranscriptKind::EspFrom:
            out.Put(kEspFrom);
            break;
        case TranscriptKind::EspTo:
            out.Put(kEspTo);
            break;
        case TranscriptKind::Speech:
            break;
    }
    places.name = out.At();
    out.Put(line.name);
    out.Put(kSaid);
    if (line.action) {
        out.Put(kActionMark);
    }
    places.text = out.At();
    out.Put(line.text);
    if (line.action) {
        out.Put(kActionMark);
    }
    return places;
}

// The action in `text`, when the text is one written as an action: between asterisks, and
// neither empty, nor blank, nor beginning or ending with another asterisk ("*** Welcome ***" is
// words). Empty when it is none.
QStringView ActionIn(QStringView text) {
    const QChar mark = kActionMark.front();
    if (text.size() < 3 || text.front() != mark || text.back() != mark) {
        return {};
    }
    const QStringView action = text.sliced(1, text.size() - 2);
    if (action.front() == mark || action.back() == mark || action.trimmed().isEmpty()) {
        return {};
    }
    return action;
}

}  // namespace

TranscriptLineView ViewOf(const TranscriptLine& line) {
    return {line.kind, line.action, line.name, line.text};
}

TranscriptLine OwnedLine(const TranscriptLineView& line) {
    return {line.kind, line.action, line.name.toString(), line.text.toString()};
}

TranscriptPlaces WriteTranscriptLine(QByteArray& out, const TranscriptLineUtf8& line) {
    const qsizetype from = out.size();
    out.resize(from + TranscriptLineSize(line));
    Utf8Writer writer(out.data(), from);
    return Write(writer, line);
}

TranscriptPlaces WriteTranscriptLine(char* out, const TranscriptLineUtf8& line) {
    Utf8Writer writer(out, 0);
    return Write(writer, line);
}

TranscriptPlaces WriteTranscriptLine(QString& out, const TranscriptLineView& line) {
    Utf16Writer writer(out);
    return Write(writer, line);
}

qsizetype TranscriptLineSize(const TranscriptLineUtf8& line) {
    Utf8Counter counter;
    Write(counter, line);
    return counter.At();
}

std::optional<TranscriptLineView> ReadTranscriptLine(QStringView text) {
    TranscriptLineView line;
    QStringView rest = text;
    if (text.startsWith(kEspFrom)) {
        line.kind = TranscriptKind::EspFrom;
        rest = text.sliced(kEspFrom.size());
    } else if (text.startsWith(kEspTo)) {
        line.kind = TranscriptKind::EspTo;
        rest = text.sliced(kEspTo.size());
    }
    if (const qsizetype said = rest.indexOf(kSaid); said >= 0) {
        line.name = rest.first(said);
        line.text = rest.sliced(said + kSaid.size());
        if (const QStringView action = ActionIn(line.text); !action.isEmpty()) {
            line.action = true;
            line.text = action;
        }
        return line;
    }
    for (const auto& [kind, end] : {std::pair{TranscriptKind::Arrival, kArrived},
                                    std::pair{TranscriptKind::Departure, kLeft}}) {
        if (text.endsWith(end)) {
            line.kind = kind;
            line.name = text.chopped(end.size());
            line.text = text.sliced(text.size());
            return line;
        }
    }
    return std::nullopt;
}

}  // namespace linkproto
