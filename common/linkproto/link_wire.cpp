/*
 * Builds and parses the link's frames. The encoders reserve a zeroed 4-byte length prefix, append
 * the body fields and then patch the prefix with the body's length. The decoders walk a body with
 * a running position and report Malformed as soon as a field would run past the end. The answer
 * and prefix decoders take only the bytes received so far, so a reader can call them again as more
 * arrive until they stop returning Incomplete. Every field order here must match between each
 * encoder and its decoder.
 */
#include "common/linkproto/link_wire.h"

#include <limits>

namespace linkproto {

namespace {

// The prefix counts UTF-8 bytes, not QString characters: "é" is one character but writes the
// prefix 2.
void AppendText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    AppendBigEndian32(out, quint32(utf8.size()));
    out.append(utf8);
}

// Reads a text field's bytes at *pos, as they are; false when it runs past the end of the body.
bool ReadBytes(QByteArrayView body, qsizetype* pos, QByteArrayView* bytes) {
    // The 4-byte count must be present before it is read; pos never passes body.size(), so the
    // subtraction cannot go negative.
    if (body.size() - *pos < 4) {
        return false;
    }
    const quint32 length = ReadBigEndian32(body.data() + *pos);
    *pos += 4;
    // Compared as 64-bit unsigned so that a count near 4 GiB cannot overflow or turn negative.
    if (quint64(length) > quint64(body.size() - *pos)) {
        return false;
    }
    *bytes = body.sliced(*pos, qsizetype(length));
    *pos += qsizetype(length);
    return true;
}

bool ReadBytes(QByteArrayView body, qsizetype* pos, QByteArray* bytes) {
    QByteArrayView view;
    if (!ReadBytes(body, pos, &view)) {
        return false;
    }
    *bytes = view.toByteArray();
    return true;
}

// Reads a text field at *pos as UTF-8; false when it runs past the end of the body.
bool ReadText(QByteArrayView body, qsizetype* pos, QString* text) {
    QByteArrayView view;
    if (!ReadBytes(body, pos, &view)) {
        return false;
    }
    *text = QString::fromUtf8(view);
    return true;
}

// Writes the length prefix of a frame whose body is `bodyBytes` long.
void SetFrameLength(QByteArray& frame, quint64 bodyBytes) {
    for (int i = 0; i < 4; ++i) {
        // Only the low 32 bits are written, high byte first, into the 4 zero bytes the caller left
        // at the front: a body of 300 bytes gives 00 00 01 2C.
        frame[i] = char((bodyBytes >> (24 - 8 * i)) & 0xff);
    }
}

}  // namespace

void AppendBigEndian32(QByteArray& out, quint32 value) {
    const char bytes[4] = {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff),
                           char(value & 0xff)};
    out.append(bytes, 4);
}

void AppendBigEndian64(QByteArray& out, quint64 value) {
    AppendBigEndian32(out, quint32(value >> 32));
    AppendBigEndian32(out, quint32(value & 0xffffffffu));
}

quint64 ReadBigEndian64(const char* bytes) {
    return (quint64(ReadBigEndian32(bytes)) << 32) | quint64(ReadBigEndian32(bytes + 4));
}

quint32 ReadBigEndian32(const char* bytes) {
    // Bytes are taken as unsigned so that one of 0x80 or more is not sign-extended into the upper
    // bits.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

QByteArray EncodeLinkRequest(const LinkRequest& request) {
    // The length placeholder goes first and is filled by SetFrameLength once the whole body is
    // known.
    QByteArray frame(kLinkFrameHeaderBytes, '\0');
    frame.append(char(request.op));
    AppendText(frame, request.title);
    if (request.op == LinkOp::Communicate) {
        AppendBigEndian32(frame, quint32(request.mode));
        AppendText(frame, request.target);
        AppendText(frame, request.text);
    }
    if (request.op == LinkOp::GetNewText) {
        // The session is written as a text field, but from raw bytes with no UTF-8 conversion.
        AppendBigEndian32(frame, quint32(request.session.size()));
        frame.append(request.session);
        AppendBigEndian64(frame, quint64(request.held));
    }
    SetFrameLength(frame, quint64(frame.size() - kLinkFrameHeaderBytes));
    return frame;
}

LinkDecode DecodeLinkRequest(QByteArrayView body, LinkRequest* request, quint8* op) {
    if (body.isEmpty()) {
        return LinkDecode::Malformed;
    }
    *op = quint8(body[0]);
    if (*op < quint8(LinkOp::Register) || *op > quint8(LinkOp::GetNewText)) {
        return LinkDecode::UnknownOp;
    }
    *request = LinkRequest{};
    request->op = LinkOp(*op);
    qsizetype pos = 1;
    if (!ReadText(body, &pos, &request->title)) {
        return LinkDecode::Malformed;
    }
    if (request->op == LinkOp::Communicate) {
        if (body.size() - pos < 4) {
            return LinkDecode::Malformed;
        }
        // Read through qint32 so that a mode sent as a negative number comes back negative.
        request->mode = int(qint32(ReadBigEndian32(body.data() + pos)));
        pos += 4;
        if (!ReadText(body, &pos, &request->target) || !ReadText(body, &pos, &request->text)) {
            return LinkDecode::Malformed;
        }
    }
    if (request->op == LinkOp::GetNewText) {
        if (!ReadBytes(body, &pos, &request->session) ||
            request->session.size() > kLinkMaxSessionBytes || body.size() - pos < 8) {
            return LinkDecode::Malformed;
        }
        const quint64 held = ReadBigEndian64(body.data() + pos);
        pos += 8;
        // held is signed in LinkRequest, so an offset above qint64's maximum cannot be stored and
        // is refused.
        if (held > quint64(std::numeric_limits<qint64>::max())) {
            return LinkDecode::Malformed;
        }
        request->held = qint64(held);
    }
    // Trailing bytes after the op's last field make the body malformed.
    return pos == body.size() ? LinkDecode::Ok : LinkDecode::Malformed;
}

QByteArray EncodeLinkAnswerHead(int status, const QString& explanation, qsizetype payloadBytes) {
    QByteArray head(kLinkFrameHeaderBytes, '\0');
    AppendBigEndian32(head, quint32(status));
    AppendText(head, explanation);
    // The length covers payload the caller has not yet appended: with a 12-byte explanation and
    // 100 payload bytes, the prefix says 120.
    SetFrameLength(head, quint64(head.size() - kLinkFrameHeaderBytes) + quint64(payloadBytes));
    return head;
}

std::optional<LinkAnswerHead> DecodeLinkAnswerHead(QByteArrayView body) {
    LinkAnswerHead head;
    // The whole body is both start and bodyBytes here, so every explanation that fits is already
    // present: only Ok or Malformed can come back.
    if (DecodeLinkAnswerHead(body, body.size(), &head) != HeadDecode::Ok) {
        return std::nullopt;
    }
    return head;
}

HeadDecode DecodeLinkAnswerHead(QByteArrayView start, qsizetype bodyBytes, LinkAnswerHead* head) {
    if (bodyBytes < kLinkMinAnswerBytes) {
        return HeadDecode::Malformed;
    }
    if (start.size() < kLinkMinAnswerBytes) {
        return HeadDecode::Incomplete;
    }
    const quint32 explanationBytes = ReadBigEndian32(start.data() + 4);
    // Checked against the claimed body length before waiting for more bytes, so a frame that
    // cannot hold its explanation fails at once: with a 20-byte body, an explanation of 15 bytes
    // exceeds the 12 left.
    if (quint64(explanationBytes) > quint64(bodyBytes - kLinkMinAnswerBytes)) {
        return HeadDecode::Malformed;
    }
    const qsizetype end = kLinkMinAnswerBytes + qsizetype(explanationBytes);
    if (start.size() < end) {
        return HeadDecode::Incomplete;
    }
    head->status = int(qint32(ReadBigEndian32(start.data())));
    head->explanation = QString::fromUtf8(start.data() + kLinkMinAnswerBytes, explanationBytes);
    head->payloadOffset = end;
    return HeadDecode::Ok;
}

QByteArray EncodeNewTextPrefix(const QByteArray& session, qint64 from) {
    QByteArray prefix;
    // 4 bytes of length, the session, then 8 bytes of offset: the 12 fixed bytes
    // DecodeNewTextPrefix expects.
    AppendBigEndian32(prefix, quint32(session.size()));
    prefix.append(session);
    AppendBigEndian64(prefix, quint64(from));
    return prefix;
}

qint64 NewTextStart(const QByteArray& current, qint64 size, const QByteArray& heldSession,
                    qint64 held, const std::function<bool(qint64)>& crlfAt) {
    // crlfAt is asked only when held < size; held == size means the program already has
    // everything. With size 100, held 40 is returned only if CR LF stands at 40, and held 120
    // gives 0.
    if (!current.isEmpty() && heldSession == current && held > 0 && held <= size &&
        (held == size || crlfAt(held))) {
        return held;
    }
    return 0;
}

std::optional<QByteArray> EncodeTextAnswerHead(const QByteArray& prefix, bool newText,
                                               qint64 textBytes) {
    const qint64 payload = prefix.size() + textBytes;
    QByteArray head = EncodeLinkAnswerHead(
        Status::Sent, newText ? QStringLiteral("new text follows") : QStringLiteral("text follows"),
        payload);
    // head.size() minus the prefix is the status plus the explanation; the check covers the whole
    // body that would follow, payload included.
    if (head.size() - kLinkFrameHeaderBytes + payload > kLinkMaxAnswerBytes) {
        return std::nullopt;
    }
    head.append(prefix);
    return head;
}

QString TranscriptTooLongText() {
    return QStringLiteral("the transcript is over %1 bytes").arg(kLinkMaxAnswerBytes);
}

PrefixDecode DecodeNewTextPrefix(QByteArrayView start, qsizetype payloadBytes,
                                 NewTextPrefix* prefix) {
    // 12 is the 4-byte session length plus the 8-byte offset; as in DecodeLinkAnswerHead,
    // Malformed is decided before Incomplete.
    if (payloadBytes < 12) {
        return PrefixDecode::Malformed;
    }
    if (start.size() < 4) {
        return PrefixDecode::Incomplete;
    }
    const quint32 sessionBytes = ReadBigEndian32(start.data());
    if (qsizetype(sessionBytes) > kLinkMaxSessionBytes ||
        qsizetype(sessionBytes) > payloadBytes - 12) {
        return PrefixDecode::Malformed;
    }
    const qsizetype end = 12 + qsizetype(sessionBytes);
    if (start.size() < end) {
        return PrefixDecode::Incomplete;
    }
    // With a 5-byte session the offset sits at bytes 9 to 16 and the prefix ends at 17.
    const quint64 from = ReadBigEndian64(start.data() + 4 + sessionBytes);
    if (from > quint64(std::numeric_limits<qint64>::max())) {
        return PrefixDecode::Malformed;
    }
    prefix->session = start.sliced(4, sessionBytes).toByteArray();
    prefix->from = qint64(from);
    prefix->bytes = end;
    return PrefixDecode::Ok;
}

}  // namespace linkproto
