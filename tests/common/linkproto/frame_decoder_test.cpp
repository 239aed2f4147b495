// The frame decoder cuts the same frames out of a stream however it is split, and stops at a
// length it must refuse; the answer's head is told apart from its payload from any prefix.
#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_wire.h"

#include <gtest/gtest.h>

#include <QList>

#include <string>
#include <vector>

namespace linkproto {
namespace {

using Step = FrameDecoder::Step;
using Delivery = FrameDecoder::Delivery;

// A frame as the link carries it: the body's size in a four-byte prefix, then the body, so
// Frame("ok") is 6 bytes.
QByteArray Frame(const QByteArray& body) {
    QByteArray out;
    AppendBigEndian32(out, quint32(body.size()));
    return out + body;
}

// What one Decode run saw: the bodies in the order they were cut, the step that ended the run, and
// the bytes consumed.
struct Outcome {
    QList<QByteArray> frames;
    Step stop = Step::NeedMore;  // NeedMore when the stream ended cleanly
    qsizetype taken = 0;         // bytes the decoder took in all
};

// Feeds `stream` in pieces of the sizes `split` gives, cycling through it.
Outcome Decode(const QByteArray& stream, const std::vector<qsizetype>& split, qsizetype minBody,
               qsizetype maxBody, Delivery delivery) {
    // A fresh decoder for each run, so nothing carries over from one split or delivery to the
    // next.
    FrameDecoder decoder(minBody, maxBody, delivery);
    Outcome out;
    QByteArray current;
    qsizetype at = 0;
    // Each outer round feeds one piece, taking its size from `split` in turn. The run also ends
    // when the stream runs out in the middle of a frame, and then `stop` stays NeedMore.
    for (size_t i = 0; at < stream.size(); ++i) {
        // The last piece is clipped to what is left. A 10-byte stream with split {7, 1} is fed as
        // 7, then 1, then min(7, 2) = 2.
        const qsizetype n = std::min(split[i % split.size()], stream.size() - at);
        QByteArrayView input(stream.constData() + at, n);
        at += n;
        // One piece may hold the ends of several frames, so Next is called until it asks for more.
        for (bool more = true; more;) {
            const qsizetype before = input.size();
            const Step step = decoder.Next(&input);
            // Consumption is measured by how far Next moved the front of `input`.
            out.taken += before - input.size();
            switch (step) {
                case Step::NeedMore:
                    more = false;
                    break;
                // With Pieces delivery, the body comes in parts that are copied and joined here
                // until Frame ends it.
                case Step::Piece:
                    current += decoder.piece().toByteArray();
                    break;
                case Step::Frame:
                    // With Whole delivery, the body is read at Frame. With Pieces, it was already
                    // gathered in `current`, which is cleared for the next frame.
                    out.frames.append(delivery == Delivery::Whole ? decoder.body() : current);
                    current.clear();
                    break;
                // A refusal ends the run. Calling Next again on the same input must refuse in the
                // same way.
                case Step::TooShort:
                case Step::TooLong:
                    out.stop = step;
                    EXPECT_EQ(decoder.Next(&input), step) << "a refusal must stay";
                    return out;
            }
        }
    }
    return out;
}

// Fixed piece sizes, some cycled, plus one two-piece split for every cut from 1 to streamBytes -
// 1. The second size is never smaller than what is left, so for 10 bytes, {3, 10} feeds 3 and then
// 7.
std::vector<std::vector<qsizetype>> Splits(qsizetype streamBytes) {
    std::vector<std::vector<qsizetype>> splits = {{1}, {2}, {3}, {5}, {7, 1}, {4096}};
    for (qsizetype first = 1; first < streamBytes; ++first) {
        splits.push_back({first, streamBytes});  // one cut at every place
    }
    return splits;
}

// Shows a split in failure messages, e.g. "7 1 ".
std::string Describe(const std::vector<qsizetype>& split) {
    std::string s;
    for (qsizetype n : split) {
        s += std::to_string(n) + " ";
    }
    return s;
}

TEST(FrameDecoder, GivesTheSameFramesHoweverTheStreamIsSplit) {
    // 70000 bytes is more than the 65536-byte split below, so even that split cuts this body.
    const QByteArray big(70000, 'x');
    struct Case {
        const char* name;
        QList<QByteArray> bodies;
        qsizetype minBody;
        qsizetype maxBody;
    } cases[] = {
        {"one frame", {"\x04hello"}, 1, 64},
        {"frames back to back", {"a", "bc", QByteArray(300, 'z'), "d"}, 1, 1024},
        {"an empty body where it is allowed", {"", "x", ""}, 0, 16},
        {"a body of exactly the maximum", {QByteArray(64, 'm')}, 1, 64},
        {"a body with every byte value",
         {[] {
             QByteArray all;
             for (int b = 0; b < 256; ++b)
                 all.append(char(b));
             return all;
         }()},
         1,
         256},
        {"a long body across many reads", {big, "tail"}, 1, 1 << 20},
    };
    for (const Case& c : cases) {
        QByteArray stream;
        for (const QByteArray& body : c.bodies) {
            stream += Frame(body);
        }
        // Every cut for short streams; the big one is cut a few ways only.
        const auto splits = stream.size() < 2000
                                ? Splits(stream.size())
                                : std::vector<std::vector<qsizetype>>{{1}, {4093}, {65536}};
        // Every split with both deliveries must give the same bodies, end cleanly and consume the
        // whole stream.
        for (const auto& split : splits) {
            for (Delivery delivery : {Delivery::Whole, Delivery::Pieces}) {
                const Outcome got = Decode(stream, split, c.minBody, c.maxBody, delivery);
                EXPECT_EQ(got.frames, c.bodies) << c.name << ", split " << Describe(split);
                EXPECT_EQ(got.stop, Step::NeedMore) << c.name;
                EXPECT_EQ(got.taken, stream.size()) << c.name;
            }
        }
    }
}

TEST(FrameDecoder, RefusesALengthOutsideItsLimitsAndTakesNothingAfterIt) {
    struct Case {
        const char* name;
        QByteArray stream;
        qsizetype minBody;
        qsizetype maxBody;
        QList<QByteArray> framesFirst;
        Step stop;
    } cases[] = {
        {"an empty request", Frame(""), 1, 64, {}, Step::TooShort},
        {"an answer shorter than its head", Frame("1234567"), 8, 1 << 30, {}, Step::TooShort},
        {"one byte over", Frame(QByteArray(65, 'x')), 1, 64, {}, Step::TooLong},
        {"a length of 4 GiB - 1",
         QByteArray("\xff\xff\xff\xff") + "rest",
         1,
         1 << 30,
         {},
         Step::TooLong},
        {"after a good frame",
         Frame("ok") + Frame(QByteArray(100, 'x')) + Frame("never"),
         1,
         64,
         {"ok"},
         Step::TooLong},
    };
    for (const Case& c : cases) {
        // One byte at a time, 3-byte pieces that cut the length prefix, and the whole stream at
        // once.
        for (const auto& split : std::vector<std::vector<qsizetype>>{{1}, {3}, {1 << 20}}) {
            for (Delivery delivery : {Delivery::Whole, Delivery::Pieces}) {
                const Outcome got = Decode(c.stream, split, c.minBody, c.maxBody, delivery);
                EXPECT_EQ(got.frames, c.framesFirst) << c.name;
                EXPECT_EQ(got.stop, c.stop) << c.name << ", split " << Describe(split);
                // The refused frame's length prefix is the last thing taken.
                qsizetype before = 0;
                // The accepted frames' bytes. For "after a good frame" that is 6, so exactly 10
                // must be taken: none of the refused frame's 100 body bytes.
                for (const QByteArray& body : c.framesFirst) {
                    before += Frame(body).size();
                }
                EXPECT_EQ(got.taken, before + 4) << c.name;
            }
        }
    }
}

TEST(FrameDecoder, ReadingWhatItWantsNeverReachesIntoTheNextFrame) {
    const QByteArray first = Frame("first body");
    const QByteArray stream = first + Frame("second");
    // Default delivery.
    FrameDecoder decoder(1, 64);
    qsizetype at = 0;
    // Each read is exactly the size the decoder says it wants, until it yields a frame.
    for (Step step = Step::NeedMore; step != Step::Frame;) {
        ASSERT_GT(decoder.Wanted(), 0);
        QByteArrayView input(stream.constData() + at, decoder.Wanted());
        at += decoder.Wanted();
        // Reading what is wanted never goes past the first frame's end.
        ASSERT_LE(at, first.size());
        step = decoder.Next(&input);
        // The decoder consumes all it asked for.
        EXPECT_TRUE(input.isEmpty());
    }
    EXPECT_EQ(at, first.size());
    EXPECT_EQ(decoder.body(), QByteArray("first body"));
    EXPECT_EQ(decoder.Wanted(), 4);  // the next frame's length prefix
}

TEST(AnswerHead, IsIncompleteUntilTheExplanationEndsThenSplitsOffThePayload) {
    const QByteArray frame =
        EncodeLinkAnswerHead(Status::Busy, QStringLiteral("busy: connecting"), 5) + "12345";
    // mid(4) drops the frame's length prefix; the head decoder works on the body.
    const QByteArray body = frame.mid(4);
    // An 8-byte fixed part, then the explanation's 16 UTF-8 bytes, so the head is 24 bytes and the
    // 5 payload bytes follow.
    const qsizetype headBytes = 8 + qsizetype(QByteArray("busy: connecting").size());
    // Every prefix of the body, from empty to whole.
    for (qsizetype n = 0; n <= body.size(); ++n) {
        LinkAnswerHead head;
        // The whole body's size is passed with only `n` bytes present, so a head can be judged
        // before all of the body has come.
        const HeadDecode got = DecodeLinkAnswerHead(body.first(n), body.size(), &head);
        // Fewer than 24 bytes present is not yet an error.
        if (n < headBytes) {
            EXPECT_EQ(got, HeadDecode::Incomplete) << n;
            continue;
        }
        ASSERT_EQ(got, HeadDecode::Ok) << n;
        EXPECT_EQ(head.status, kLinkBusy);
        EXPECT_EQ(head.explanation, QStringLiteral("busy: connecting"));
        // payloadOffset is 24 here, so mid() gives exactly the payload.
        EXPECT_EQ(body.mid(head.payloadOffset), QByteArray("12345"));
    }

    // Heads that are wrong whatever follows. A declared length that cannot fit in `bodyBytes` is
    // Malformed rather than Incomplete, even when few bytes are present.
    struct Case {
        const char* name;
        QByteArray start;
        qsizetype bodyBytes;
    } malformed[] = {
        {"a body too short for a head", QByteArray(7, '\0'), 7},
        {"an explanation longer than the body", QByteArray("\0\0\0\0\0\0\0\x09", 8) + "12345678",
         16},
        {"an explanation of 4 GiB - 1", QByteArray("\0\0\0\0\xff\xff\xff\xff", 8), 1 << 30},
    };
    for (const Case& c : malformed) {
        LinkAnswerHead head;
        EXPECT_EQ(DecodeLinkAnswerHead(c.start, c.bodyBytes, &head), HeadDecode::Malformed)
            << c.name;
    }
}

}  // namespace
}  // namespace linkproto
