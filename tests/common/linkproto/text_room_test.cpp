// Room for a growing text: what was written stays where it was, and big room is whole, aligned
// huge pages (room that is not would still work, but take small pages' faults at its ends).
#include "common/linkproto/text_room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace linkproto {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

TEST(TextBlock, ViewsKeepTheirBytesWhileTheBlockGrowsToItsCapacity) {
    TextBlock block(3 << 20);
    EXPECT_EQ(block.capacity(), qsizetype(4) << 20);  // the rest of the last huge page is used
    QByteArray written;
    std::vector<QByteArray> views;  // some of the views taken on the way
    for (int i = 0; block.Fits(1000); ++i) {
        const QByteArray line = "\r\nAnn: line " + QByteArray::number(i) + QByteArray(i % 900, 'x');
        block.Append(line);
        written += line;
        if (i % 97 == 0) {
            views.push_back(block.View());
        }
    }
    EXPECT_GT(views.size(), 20u);
    EXPECT_EQ(block.View(), written);
    EXPECT_FALSE(block.Fits(block.capacity() - block.size() + 1));
    EXPECT_TRUE(block.Fits(block.capacity() - block.size()));
    for (const QByteArray& view : views) {
        ASSERT_EQ(view.constData(), views.front().constData());
        ASSERT_EQ(view, QByteArrayView(written).first(view.size()));
    }
    // Moving the block leaves its bytes where they are.
    const TextBlock moved = std::move(block);
    EXPECT_EQ(moved.View().constData(), views.front().constData());
    EXPECT_EQ(moved.View(), written);
}

TEST(TextBlock, SmallAndEmptyRoomWorkAsBigRoomDoes) {
    for (const qsizetype capacity : {qsizetype(0), qsizetype(1), qsizetype(100)}) {
        TextBlock block(capacity);
        EXPECT_EQ(block.capacity(), capacity);
        EXPECT_TRUE(block.Fits(capacity));
        block.Append(QByteArray(capacity, 'x'));
        EXPECT_EQ(block.View(), QByteArray(capacity, 'x'));
        EXPECT_FALSE(block.Fits(1));
        block.Append({});
        EXPECT_EQ(block.size(), capacity);
    }
}

TEST(AllocateRoom, RoomOfAHugePageOrMoreIsAlignedToHugePages) {
    for (const std::size_t bytes : {std::size_t(2) << 20, (std::size_t(5) << 20) + 3}) {
        void* room = AllocateRoom(bytes);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % kHugePage, 0u) << bytes;
        static_cast<char*>(room)[bytes - 1] = 'x';  // all of it is there
        std::free(room);
    }
    std::vector<qsizetype, RoomAllocator<qsizetype>> starts;
    starts.reserve(1 << 20);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(starts.data()) % kHugePage, 0u);
}

}  // namespace
}  // namespace linkproto
