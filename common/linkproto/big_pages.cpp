#include "common/linkproto/big_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace linkproto {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t Mapped(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void* MapBigPages(std::size_t bytes) {
    const std::size_t length = Mapped(bytes);
    if (length < bytes) {
        return nullptr;  // wrapped around
    }
    // Mapped a huge page longer and trimmed to where the huge pages begin: newer systems place
    // such a mapping there themselves, older ones do not.
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t block = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (block > start) {
        ::munmap(mapped, block - start);
    }
    const std::uintptr_t end = start + length + kHugePage;
    if (end > block + length) {
        ::munmap(reinterpret_cast<void*>(block + length), end - (block + length));
    }
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(block), length, MADV_HUGEPAGE);  // advice only
#endif
    return reinterpret_cast<void*>(block);
}

void UnmapBigPages(void* block, std::size_t bytes) {
    if (block) {
        ::munmap(block, Mapped(bytes));
    }
}

}  // namespace linkproto
