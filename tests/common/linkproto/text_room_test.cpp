// Room for a growing text and for the starts of its lines: made ahead, written once, and then
// filled in place, so that what was written stays where it was.
#include "common/linkproto/text_room.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/resource.h>

namespace linkproto {
namespace {

// The page faults this thread has taken so far.
long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

TEST(ReserveWrittenTextRoom, KeepsTheTextAndItsCapacityAndAppendsInPlace) {
    // Small room, room at the threshold of the advice, and big room; empty text and text there.
    for (const qsizetype bytes :
         {qsizetype(0), qsizetype(100), qsizetype(2) << 20, (qsizetype(5) << 20) + 3}) {
        for (const QByteArray& start : {QByteArray(), QByteArray("Ann: hi")}) {
            QByteArray text = start;
            ReserveWrittenTextRoom(text, bytes);
            ASSERT_EQ(text, start) << bytes;
            ASSERT_GE(text.capacity(), bytes);
            const char* const data = text.constData();
            const QByteArray before = QByteArray::fromRawData(data, text.size());
            QByteArray written = start;
            for (int i = 0; text.capacity() - text.size() >= 1000; ++i) {
                const QByteArray line =
                    "\r\nBo: line " + QByteArray::number(i) + QByteArray(i % 900, 'x');
                text.append(line);
                written += line;
            }
            EXPECT_EQ(text.constData(), data) << bytes;  // never moved
            EXPECT_EQ(text, written);
            EXPECT_EQ(before, start);  // a view taken before still reads what it read
        }
    }
}

// Filling room that was written when it was made takes no page faults; filling room only
// reserved takes one on each of its fresh pages.
TEST(ReserveWrittenTextRoom, FillingTheRoomTakesNoPageFaults) {
    // Room bigger than the heap keeps for reuse, so that it is fresh memory from the system.
    constexpr qsizetype kBytes = qsizetype(40) << 20;
    const QByteArray line = "\r\nAnn: " + QByteArray(4000, 'x');
    auto faultsFilling = [&](QByteArray& text) {
        const long before = PageFaults();
        while (text.capacity() - text.size() >= line.size()) {
            text.append(line);
        }
        return PageFaults() - before;
    };
    QByteArray reserved;
    reserved.reserve(kBytes);
    if (faultsFilling(reserved) < 100) {
        GTEST_SKIP() << "fresh room took no page faults here: nothing to tell apart";
    }
    QByteArray written;
    ReserveWrittenTextRoom(written, kBytes);
    EXPECT_LT(faultsFilling(written), 5);

    std::vector<qsizetype> starts{0};
    ReserveLineRoom(starts, 1);
    const long before = PageFaults();
    while (starts.size() < starts.capacity()) {
        starts.push_back(qsizetype(starts.size()));
    }
    EXPECT_LT(PageFaults() - before, 5);
}

TEST(ReserveTextRoom, MakesRoomWithoutChangingTheText) {
    for (const qsizetype bytes : {qsizetype(10), qsizetype(6) << 20}) {
        QByteArray text("abc");
        ReserveTextRoom(text, bytes);
        EXPECT_EQ(text, "abc");
        EXPECT_GE(text.capacity(), bytes);
    }
}

TEST(ReserveLineRoom, GrowsAheadInStepsAndKeepsWhatIsThere) {
    std::vector<qsizetype> starts{0};
    ReserveLineRoom(starts, 10);
    EXPECT_EQ(starts, std::vector<qsizetype>{0});
    const size_t room = starts.capacity();
    EXPECT_GT(room, 1000u);  // many clicks' lines before it grows again
    const qsizetype* const data = starts.data();
    // Appends within the room do not move the list nor make it grow.
    for (size_t i = 1; i < room; ++i) {
        ReserveLineRoom(starts, 1);
        starts.push_back(qsizetype(i) * 7);
    }
    EXPECT_EQ(starts.data(), data);
    EXPECT_EQ(starts.capacity(), room);
    // Past it, room is made for at least a quarter more than is needed.
    ReserveLineRoom(starts, 1);
    EXPECT_GE(starts.capacity(), room + 1 + (room + 1) / 4);
    ASSERT_EQ(starts.size(), room);
    for (size_t i = 0; i < room; ++i) {
        ASSERT_EQ(starts[i], qsizetype(i) * 7);
    }
    // A big batch gets room for all of it at once.
    ReserveLineRoom(starts, 3'000'000);
    EXPECT_GE(starts.capacity(), room + 3'000'000);
    EXPECT_EQ(starts.size(), room);
}

}  // namespace
}  // namespace linkproto
