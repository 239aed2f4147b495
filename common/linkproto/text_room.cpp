#include "common/linkproto/text_room.h"

#include <cstdint>

#include <sys/mman.h>

namespace linkproto {

namespace {

// Room below this is not advised: it holds few huge pages, if any.
constexpr qsizetype kAdviseFrom = qsizetype(4) << 20;
constexpr std::uintptr_t kPage = 4096;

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

}  // namespace linkproto
