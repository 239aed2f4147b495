#include "common/linkproto/text_room.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace linkproto {

namespace {

// Room below this is not advised: it holds few whole huge pages, if any.
constexpr std::size_t kAdviseFrom = std::size_t(4) << 20;
constexpr std::uintptr_t kPage = 4096;
// The least room a list of line starts grows by: the starts of many clicks' lines.
constexpr std::size_t kLeastLineStep = (std::size_t(512) << 10) / sizeof(qsizetype);

// Advises the whole pages from `from` to `to` as huge pages, when they are many; the system
// makes huge pages of the parts that cover whole aligned huge pages.
void Advise(const void* from, const void* to) {
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const auto end = reinterpret_cast<std::uintptr_t>(to);
    if (end - start < kAdviseFrom) {
        return;
    }
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = end & ~(kPage - 1);
    if (last > begin) {
        ::madvise(reinterpret_cast<void*>(begin), last - begin, MADV_HUGEPAGE);
    }
}

}  // namespace

void ReserveTextRoom(QByteArray& text, qsizetype bytes) {
    text.reserve(bytes);
    Advise(text.constData() + text.size(), text.constData() + text.capacity());
}

void ReserveWrittenTextRoom(QByteArray& text, qsizetype bytes) {
    ReserveTextRoom(text, bytes);
    // A shrinking resize keeps the capacity: the room is written and the text is as it was.
    const qsizetype size = text.size();
    text.resize(text.capacity(), '\0');
    text.resize(size);
}

void ReserveLineRoom(std::vector<qsizetype>& starts, std::size_t more) {
    const std::size_t size = starts.size();
    if (starts.capacity() - size >= more) {
        return;
    }
    const std::size_t need = size + more;
    // The new room is advised before anything is written to it, the starts there are too: a
    // page written before the advice stays a small page.
    std::vector<qsizetype> grown;
    grown.reserve(need + std::max(need / 4, kLeastLineStep));
    Advise(grown.data(), grown.data() + grown.capacity());
    grown.assign(starts.begin(), starts.end());
    grown.resize(grown.capacity());
    grown.resize(size);
    starts.swap(grown);
}

}  // namespace linkproto
