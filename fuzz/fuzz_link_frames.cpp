// The chat link's frames, both ways, fed in chunks: the chat client cutting requests out of
// what a program sends, and the program reading an answer piece by piece. Input: one byte that
// picks the direction and the chunk size, then the stream. The same stream in one chunk must
// give the same frames, and an answer's text decoded as a string and as UTF-8 the same text.
#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/line_decoder.h"
#include "common/linkproto/link_wire.h"

#include <cstddef>
#include <cstdint>

namespace {

using linkproto::FrameDecoder;

// Everything the stream gives, as one text to compare.
QByteArray Requests(QByteArrayView stream, qsizetype chunk) {
    linkproto::FrameDecoder decoder(1, linkproto::kLinkMaxRequestBytes);
    QByteArray seen;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        QByteArrayView input = stream.sliced(at, std::min(chunk, stream.size() - at));
        for (;;) {
            const linkproto::FrameDecoder::Step step = decoder.Next(&input);
            if (step == linkproto::FrameDecoder::Step::Frame) {
                linkproto::LinkRequest request;
                quint8 op = 0;
                const auto result = linkproto::DecodeLinkRequest(decoder.body(), &request, &op);
                seen += "frame " + QByteArray::number(int(result)) + ' ' + request.title.toUtf8() +
                        ' ' + request.text.toUtf8() + '\n';
                continue;
            }
            if (step != linkproto::FrameDecoder::Step::NeedMore) {
                return seen + "refused " + QByteArray::number(int(step));
            }
            break;
        }
    }
    return seen;
}

QByteArray Answers(QByteArrayView stream, qsizetype chunk) {
    linkproto::FrameDecoder decoder(linkproto::kLinkMinAnswerBytes, linkproto::kLinkMaxAnswerBytes,
                                    linkproto::FrameDecoder::Delivery::Pieces);
    QByteArray seen;
    QByteArray head;
    bool headDone = false;
    linkproto::TextLineDecoder text;
    linkproto::Utf8LineDecoder utf8;  // the same rule, its text as UTF-8
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        QByteArrayView input = stream.sliced(at, std::min(chunk, stream.size() - at));
        for (;;) {
            const linkproto::FrameDecoder::Step step = decoder.Next(&input);
            if (step == linkproto::FrameDecoder::Step::Piece) {
                if (headDone) {
                    text.Feed(decoder.piece());
                    utf8.Feed(decoder.piece());
                    continue;
                }
                head += decoder.piece();
                linkproto::LinkAnswerHead decoded;
                switch (linkproto::DecodeLinkAnswerHead(head, decoder.length(), &decoded)) {
                    case linkproto::HeadDecode::Incomplete:
                        break;
                    case linkproto::HeadDecode::Malformed:
                        return seen + "malformed";
                    case linkproto::HeadDecode::Ok:
                        headDone = true;
                        seen += QByteArray::number(decoded.status) + ' ' +
                                decoded.explanation.toUtf8() + '\n';
                        text.Feed(QByteArrayView(head).sliced(decoded.payloadOffset));
                        utf8.Feed(QByteArrayView(head).sliced(decoded.payloadOffset));
                        break;
                }
                continue;
            }
            if (step == linkproto::FrameDecoder::Step::Frame) {
                const QByteArray decoded = text.Finish().toUtf8();
                if (utf8.Finish() != decoded) {
                    __builtin_trap();  // the two forms of the text must say the same
                }
                seen += decoded + "\nend\n";
                head.clear();
                headDone = false;
                continue;
            }
            if (step != linkproto::FrameDecoder::Step::NeedMore) {
                return seen + "refused " + QByteArray::number(int(step));
            }
            break;
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool answers = data[0] & 0x80;
    const qsizetype chunk = (data[0] & 0x7F) % 17 + 1;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray inPieces = answers ? Answers(stream, chunk) : Requests(stream, chunk);
    const QByteArray whole =
        answers ? Answers(stream, stream.size() + 1) : Requests(stream, stream.size() + 1);
    if (inPieces != whole) {
        __builtin_trap();  // what the bytes mean must not depend on how they arrive
    }
    return 0;
}
