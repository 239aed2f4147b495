// The chat link's wire format, shared by the program's side (SocketLink) and the chat client's
// side (LinkServer). docs/link-protocol.md describes it for anyone writing another chat client;
// FrameDecoder (frame_decoder.h) cuts the frames out of the bytes as they arrive.
//
// Every message is a frame: a 4-byte big-endian body length, then the body.
//
//   request body: op (1 byte), then the op's fields:
//     Register, Unregister, GetAllText: title
//     Communicate:                      title, mode (4-byte big-endian signed), target, text
//     GetNewText:                       title, session (text), held (8-byte big-endian)
//   a text field is a 4-byte big-endian byte count, then that many bytes of UTF-8.
//
//   answer body: status (4-byte big-endian), explanation (a text field), then the payload, which
//     runs to the end of the body: the transcript for GetAllText, empty otherwise. GetNewText's
//     payload begins with the session (a text field) and the byte offset of the text that follows
//     (8-byte big-endian): 0 for the whole transcript, the held count for what came after it.
//
// One request, then one answer, in order, on a connection that stays open.
#pragma once

#include "common/linkproto/link_status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace linkproto {

enum class LinkOp : quint8 {
    Register = 1,
    Unregister = 2,
    GetAllText = 3,
    Communicate = 4,
    GetNewText = 5,
};

inline constexpr qsizetype kLinkFrameHeaderBytes = 4;
// The shortest answer body: a status and the length of its explanation.
inline constexpr qsizetype kLinkMinAnswerBytes = 8;
// A request body longer than this is a protocol error: the server closes the connection.
inline constexpr qsizetype kLinkMaxRequestBytes = 64 * 1024;
// An answer body longer than this is a protocol error: the program closes the connection.
inline constexpr qsizetype kLinkMaxAnswerBytes = qsizetype(1) << 30;

struct LinkRequest {
    LinkOp op = LinkOp::Register;
    QString title;
    int mode = 0;  // Communicate only
    QString target;
    QString text;
    QByteArray session;  // GetNewText only: the transcript's session the program holds text of
    qint64 held = 0;     // GetNewText only: how many bytes of that transcript it holds
};

// The whole frame of a request, length prefix included.
QByteArray EncodeLinkRequest(const LinkRequest& request);

enum class LinkDecode {
    Ok,
    UnknownOp,  // a well-formed frame whose op this side does not know; *op holds it
    Malformed,  // fields that do not fit the body
};
// Decodes a request body (the frame without its length prefix).
LinkDecode DecodeLinkRequest(QByteArrayView body, LinkRequest* request, quint8* op);

// The start of an answer frame, length prefix included; `payloadBytes` bytes of payload follow.
QByteArray EncodeLinkAnswerHead(int status, const QString& explanation, qsizetype payloadBytes);
inline QByteArray EncodeLinkAnswerHead(Status status, const QString& explanation,
                                       qsizetype payloadBytes) {
    return EncodeLinkAnswerHead(int(status), explanation, payloadBytes);
}

struct LinkAnswerHead {
    int status = 0;
    QString explanation;
    qsizetype payloadOffset = 0;  // where the payload begins in the body
};
// Decodes the start of an answer body; nullopt when it is malformed.
std::optional<LinkAnswerHead> DecodeLinkAnswerHead(QByteArrayView body);

enum class HeadDecode {
    Ok,
    Incomplete,  // `start` ends before the explanation does: more of the body is needed
    Malformed,   // the body cannot hold a status and its explanation
};
// Decodes the start of an answer body from its first bytes, `start`, while the rest is still to
// come; `bodyBytes` is the whole body's length, as its frame claims.
HeadDecode DecodeLinkAnswerHead(QByteArrayView start, qsizetype bodyBytes, LinkAnswerHead* head);

// The start of GetNewText's payload: the session and the byte offset of the text that follows.
QByteArray EncodeNewTextPrefix(const QByteArray& session, qint64 from);

// Where a client's answer to GetNewText starts: after the `held` bytes the program holds of
// transcript `heldSession`, when that is still the client's transcript `current` (a client that
// names none answers with the whole text), the held bytes lie within its `size` bytes and end
// where a line ends (`crlfAt(held)` says whether CR LF stands there); 0, the whole text, otherwise.
qint64 NewTextStart(const QByteArray& current, qint64 size, const QByteArray& heldSession,
                    qint64 held, const std::function<bool(qint64)>& crlfAt);

// The head of an answer that carries transcript text: status Sent, "text follows" (or "new text
// follows" when the text starts after what the program holds), then `prefix` (GetNewText's
// session and offset; empty for the whole text), for `textBytes` bytes of text to follow it.
// Nothing when such an answer would pass kLinkMaxAnswerBytes: the client answers TooLong with
// TranscriptTooLongText() instead.
std::optional<QByteArray> EncodeTextAnswerHead(const QByteArray& prefix, bool newText,
                                               qint64 textBytes);
QString TranscriptTooLongText();
struct NewTextPrefix {
    QByteArray session;
    qint64 from = 0;
    qsizetype bytes = 0;  // how long the prefix is
};
enum class PrefixDecode { Ok, Incomplete, Malformed };
// Decodes the prefix from the payload's first bytes; `payloadBytes` is the whole payload's size.
PrefixDecode DecodeNewTextPrefix(QByteArrayView start, qsizetype payloadBytes,
                                 NewTextPrefix* prefix);
// A session name is at most this long; a longer one is malformed.
inline constexpr qsizetype kLinkMaxSessionBytes = 256;

// The 4-byte big-endian numbers of the frames, and the 8-byte ones of byte offsets.
void AppendBigEndian64(QByteArray& out, quint64 value);
quint64 ReadBigEndian64(const char* bytes);
void AppendBigEndian32(QByteArray& out, quint32 value);
quint32 ReadBigEndian32(const char* bytes);

}  // namespace linkproto
