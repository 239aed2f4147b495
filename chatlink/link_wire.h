// The chat link's wire format, shared by the program's side (SocketLink) and the chat client's
// side (LinkServer). docs/link-protocol.md describes it for anyone writing another chat client.
//
// Every message is a frame: a 4-byte big-endian body length, then the body.
//
//   request body: op (1 byte), then the op's fields:
//     Register, Unregister, GetAllText: title
//     Communicate:                      title, mode (4-byte big-endian signed), target, text
//   a text field is a 4-byte big-endian byte count, then that many bytes of UTF-8.
//
//   answer body: status (4-byte big-endian), explanation (a text field), then the payload, which
//     runs to the end of the body: the transcript for GetAllText, empty otherwise.
//
// One request, then one answer, in order, on a connection that stays open.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/un.h>

namespace chatlink {

enum class LinkOp : quint8 {
    Register = 1,
    Unregister = 2,
    GetAllText = 3,
    Communicate = 4,
};

inline constexpr qsizetype kLinkFrameHeaderBytes = 4;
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

struct LinkAnswerHead {
    int status = 0;
    QString explanation;
    qsizetype payloadOffset = 0;  // where the payload begins in the body
};
// Decodes the start of an answer body; nullopt when it is malformed.
std::optional<LinkAnswerHead> DecodeLinkAnswerHead(QByteArrayView body);

// The 4-byte big-endian numbers of the frames.
void AppendBigEndian32(QByteArray& out, quint32 value);
quint32 ReadBigEndian32(const char* bytes);

// The short name of a status number: "sent", "bad request", "busy", ...
QString LinkStatusName(int status);
// The explanation a status carries on the wire: the name, then the detail when there is one,
// e.g. "busy: still connecting to the server". A detail that already begins with the name is
// used as it is.
QString LinkStatusExplanation(int status, const QString& detail);
// The status text the program sees: "6 busy: still connecting to the server".
QString FormatLinkStatus(int status, const QString& explanation);

// Where the chat client listens and the program looks for it:
//   $VELMORA_LINK_SOCKET if set, else $XDG_RUNTIME_DIR/velmora-link, else
//   <temp>/velmora-<uid>/link in a folder of the user's own (created with mode 0700).
// Empty, with *error set, when that folder exists but belongs to someone else, is not a plain
// folder, or is open to others.
QString DefaultLinkSocketPath(QString* error);
QString DefaultLinkSocketPath();

// The Unix-domain address of the socket at `path`; nothing when the path is empty or too long
// for one.
std::optional<sockaddr_un> LinkSocketAddress(const QString& path);

}  // namespace chatlink
