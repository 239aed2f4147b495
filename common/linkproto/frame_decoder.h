// Cuts the chat link's frames out of a stream of bytes, however the bytes arrive: one at a time,
// in chunks that split a length prefix, or several frames at once. Both ends read with it: the
// chat client's requests (small, taken whole) and the program's answers (up to a gigabyte, taken
// in pieces as they arrive so that no body is ever held twice).
//
// A frame is a 4-byte big-endian body length, then the body (see link_wire.h). A length below
// the decoder's minimum or above its maximum stops the stream: the decoder says so and takes no
// more bytes until Reset().
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace linkproto {

class FrameDecoder {
public:
    enum class Delivery {
        Whole,   // the body is collected; Step::Frame hands it over
        Pieces,  // the body is handed out as Step::Piece, then Step::Frame ends it
    };
    enum class Step {
        NeedMore,  // every byte given was taken and the frame is not complete
        Piece,     // piece() is the next part of the body (Delivery::Pieces only)
        Frame,     // a frame is complete; body() holds it (Delivery::Whole)
        TooShort,  // the length prefix claims less than the minimum
        TooLong,   // the length prefix claims more than the maximum
    };

    FrameDecoder(qsizetype minBody, qsizetype maxBody, Delivery delivery = Delivery::Whole);

    // Takes bytes from the front of *input, advancing it, up to the next thing to report.
    // Call again while it returns Piece or Frame: the input may hold more.
    Step Next(QByteArrayView* input);

    // How many bytes the frame in hand still needs: the rest of its length prefix, or the rest
    // of its body once the prefix is read. Reading no more than this never reads into the
    // next frame.
    qsizetype Wanted() const;

    // The body length the frame in hand claims, once its prefix is read.
    quint32 length() const { return length_; }
    bool lengthKnown() const { return headerHave_ == kHeaderBytes; }
    // How much of the body came in so far.
    qsizetype bodyReceived() const { return received_; }

    QByteArrayView piece() const { return piece_; }
    const QByteArray& body() const { return body_; }

    // Forgets the frame in hand and any refusal.
    void Reset();

private:
    static constexpr qsizetype kHeaderBytes = 4;

    qsizetype minBody_;
    qsizetype maxBody_;
    Delivery delivery_;
    char header_[kHeaderBytes] = {};
    qsizetype headerHave_ = 0;
    quint32 length_ = 0;
    qsizetype received_ = 0;
    bool frameDone_ = false;  // the last Next() returned Frame: the next one starts anew
    Step refused_ = Step::NeedMore;
    QByteArrayView piece_;
    QByteArray body_;
};

}  // namespace linkproto
