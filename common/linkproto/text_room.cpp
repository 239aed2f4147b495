#include "common/linkproto/text_room.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace linkproto {

namespace {

// Room below this is not advised by ReserveTextRoom: it holds few whole huge pages, if any.
constexpr qsizetype kAdviseFrom = qsizetype(4) << 20;
constexpr std::uintptr_t kPage = 4096;
// The size of a huge page on the machines this runs on; where it differs, the advice merely
// does not take.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void ReserveTextRoom(QByteArray& text, qsizetype bytes) {
    text.reserve(bytes);
    if (text.capacity() < kAdviseFrom) {
        return;
    }
    // The whole pages of the room after the text; the system makes huge pages of the parts
    // that cover whole aligned huge pages.
    const auto start = reinterpret_cast<std::uintptr_t>(text.constData() + text.size());
    const auto end = reinterpret_cast<std::uintptr_t>(text.constData() + text.capacity());
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = end & ~(kPage - 1);
    if (last > begin) {
        ::madvise(reinterpret_cast<void*>(begin), last - begin, MADV_HUGEPAGE);
    }
}

void* AllocateRoom(std::size_t bytes) {
    if (bytes < kHugePage) {
        return std::malloc(std::max<std::size_t>(bytes, 1));
    }
    if (bytes > std::size_t(-1) - kHugePage) {
        return nullptr;
    }
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* room = std::aligned_alloc(kHugePage, whole);
    if (room) {
        ::madvise(room, whole, MADV_HUGEPAGE);
    }
    return room;
}

TextBlock::TextBlock(qsizetype capacity) : capacity_(std::max(capacity, qsizetype(0))) {
    // Room of a huge page or more is a whole number of them: the rest of the last is used too.
    if (std::size_t(capacity_) >= kHugePage) {
        capacity_ = qsizetype((std::size_t(capacity_) + kHugePage - 1) / kHugePage * kHugePage);
    }
    bytes_.reset(static_cast<char*>(AllocateRoom(std::size_t(capacity_))));
    if (!bytes_) {
        throw std::bad_alloc();
    }
}

void TextBlock::Append(QByteArrayView bytes) {
    Q_ASSERT(Fits(bytes.size()));
    if (!bytes.isEmpty()) {
        std::memcpy(bytes_.get() + size_, bytes.data(), std::size_t(bytes.size()));
        size_ += bytes.size();
    }
}

}  // namespace linkproto
