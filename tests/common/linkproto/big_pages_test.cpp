#include "common/linkproto/big_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace linkproto {
namespace {

// Text grown byte run by byte run from the heap into blocks of its own keeps every byte, and a big
// block begins on a huge page.
TEST(TextBytes, KeepsItsBytesAsItGrowsIntoBlocksOfItsOwn) {
    QByteArray expected;
    TextBytes text;
    for (int i = 0; expected.size() < qsizetype(3 * kBigPagesFrom); ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " of chatter\r\n";
        expected += line;
        text.append(line);
    }
    ASSERT_EQ(text.view(), QByteArrayView(expected));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text.constData()) % (std::uintptr_t(2) << 20), 0u);

    // Room made is left as it is; what was there stays.
    const qsizetype size = text.size();
    text.reserve(8 * size);
    text.resize(size + 5);
    std::memcpy(text.data() + size, "tail!", 5);
    EXPECT_EQ(text.view().first(size), QByteArrayView(expected));
    EXPECT_EQ(text.view().last(5), QByteArrayView("tail!"));
}

// As a QByteArray: an empty text's bytes are not null, and what is removed beyond the end is
// nothing.
TEST(TextBytes, BehavesAsAByteArrayAtItsEdges) {
    TextBytes empty;
    EXPECT_NE(empty.constData(), nullptr);
    EXPECT_TRUE(empty.view().isEmpty());
    EXPECT_EQ(empty.view().lastIndexOf("marker"), -1);

    const struct {
        qsizetype at, count;
        const char* left;
    } cases[] = {
        {0, 2, "cdef"},    {4, 9, "abcd"},   {6, 1, "abcdef"}, {9, 1, "abcdef"},
        {-1, 2, "abcdef"}, {2, 0, "abcdef"}, {0, 6, ""},
    };
    for (const auto& c : cases) {
        TextBytes text("abcdef");
        text.remove(c.at, c.count);
        EXPECT_EQ(text, QByteArray(c.left)) << c.at << " " << c.count;
    }
}

}  // namespace
}  // namespace linkproto
