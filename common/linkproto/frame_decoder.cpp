/*
 * Splits a byte stream into length-prefixed frames by keeping the partial header, the claimed
 * length and the count received across calls to Next. Bodies are either collected whole or handed
 * out as views into the caller's input. A refused length sticks until Reset, and a finished frame
 * resets the state on the following call.
 */
#include "common/linkproto/frame_decoder.h"

#include "common/linkproto/link_wire.h"

#include <algorithm>
#include <cstring>

namespace linkproto {

FrameDecoder::FrameDecoder(qsizetype minBody, qsizetype maxBody, Delivery delivery)
    : minBody_(minBody), maxBody_(maxBody), delivery_(delivery) {}

void FrameDecoder::Reset() {
    headerHave_ = 0;
    length_ = 0;
    received_ = 0;
    frameDone_ = false;
    refused_ = Step::NeedMore;
    piece_ = {};
    body_.clear();
}

qsizetype FrameDecoder::Wanted() const {
    // After a finished frame the next one has read nothing yet, so a whole 4-byte prefix is
    // wanted.
    if (frameDone_ || headerHave_ < kHeaderBytes) {
        return kHeaderBytes - (frameDone_ ? 0 : headerHave_);
    }
    return qsizetype(length_) - received_;
}

FrameDecoder::Step FrameDecoder::Next(QByteArrayView* input) {
    // The piece is a view into the caller's earlier input, so it is dropped before anything else.
    piece_ = {};
    if (refused_ != Step::NeedMore) {
        return refused_;
    }
    if (frameDone_) {
        Reset();  // the frame before was handed over: this is the next one
    }
    if (headerHave_ < kHeaderBytes) {
        // The prefix may come split over calls, e.g. 3 bytes then 1; the length is only checked
        // once all 4 are in.
        const qsizetype n = std::min(kHeaderBytes - headerHave_, input->size());
        std::memcpy(header_ + headerHave_, input->data(), size_t(n));
        headerHave_ += n;
        *input = input->sliced(n);
        if (headerHave_ < kHeaderBytes) {
            return Step::NeedMore;
        }
        length_ = ReadBigEndian32(header_);
        if (qsizetype(length_) < minBody_) {
            return refused_ = Step::TooShort;
        }
        if (qsizetype(length_) > maxBody_) {
            return refused_ = Step::TooLong;
        }
    }
    const qsizetype left = qsizetype(length_) - received_;
    if (left > 0 && !input->isEmpty()) {
        const qsizetype n = std::min(left, input->size());
        const QByteArrayView part = input->first(n);
        *input = input->sliced(n);
        received_ += n;
        if (delivery_ == Delivery::Pieces) {
            piece_ = part;
            return Step::Piece;
        }
        body_.append(part);
    }
    // In Pieces mode the last piece returns early, so Frame comes from a further call even with
    // empty input. A zero-length body that the minimum allows reaches Frame at once.
    if (received_ < qsizetype(length_)) {
        return Step::NeedMore;
    }
    frameDone_ = true;
    return Step::Frame;
}

}  // namespace linkproto
