// Memory for a transcript of many megabytes: its text and where its lines begin.
//
// Fresh memory is made by the system page by page as it is first written; at 4 KiB a page that
// can cost more than the writing itself. A block of its own, mapped in whole 2 MiB pages and
// advised as huge pages before anything is written to it, is made 2 MiB at a time instead. Memory
// from malloc cannot be: its first page is written by malloc before any advice can apply, and the
// huge page it would share with other memory is never made one. Small requests still come from
// the heap.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace linkproto {

// Requests of this many bytes or more get a block of their own.
inline constexpr std::size_t kBigPagesFrom = std::size_t(1) << 20;

// A block of at least `bytes` bytes, aligned to 2 MiB and advised as huge pages; nullptr when
// the system has no memory for it. Its pages are made as they are first written.
void* MapBigPages(std::size_t bytes);
// Gives back a block MapBigPages made for `bytes` bytes.
void UnmapBigPages(void* block, std::size_t bytes);

// An allocator that gives big requests blocks of their own (see above). Elements added by
// growing a container are left unwritten, as a buffer's room should be: the system's pages are
// made when the text is written into them, not before.
template <class T>
struct BigPageAllocator {
    using value_type = T;

    BigPageAllocator() = default;
    template <class U>
    BigPageAllocator(const BigPageAllocator<U>&) noexcept {}  // NOLINT: rebinding

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kBigPagesFrom) {
            return std::allocator<T>().allocate(n);
        }
        if (void* block = MapBigPages(n * sizeof(T))) {
            return static_cast<T*>(block);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kBigPagesFrom) {
            std::allocator<T>().deallocate(p, n);
        } else {
            UnmapBigPages(p, n * sizeof(T));
        }
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const BigPageAllocator&, const BigPageAllocator&) { return true; }
};

// Where each line of a text begins, in its bytes (or characters).
using LineStarts = std::vector<qsizetype, BigPageAllocator<qsizetype>>;

// A text's bytes, in big pages when it is big. Grows as a vector does (by moving, at least
// doubling), and never writes the room it makes.
class TextBytes {
public:
    TextBytes() = default;
    TextBytes(QByteArrayView bytes) { append(bytes); }  // NOLINT: bytes stand for themselves
    TextBytes(const char* bytes) : TextBytes(QByteArrayView(bytes)) {}        // NOLINT: as above
    TextBytes(const QByteArray& bytes) : TextBytes(QByteArrayView(bytes)) {}  // NOLINT: as above

    // Never null, as for a QByteArray: an empty text's bytes are "".
    const char* constData() const { return bytes_.empty() ? "" : bytes_.data(); }
    const char* data() const { return constData(); }
    char* data() { return bytes_.data(); }
    qsizetype size() const { return qsizetype(bytes_.size()); }
    bool isEmpty() const { return bytes_.empty(); }
    qsizetype capacity() const { return qsizetype(bytes_.capacity()); }
    char operator[](qsizetype i) const { return bytes_[std::size_t(i)]; }

    // Room for `bytes` bytes in all; nothing is written.
    void reserve(qsizetype bytes) { bytes_.reserve(std::size_t(bytes)); }
    // Bytes added are left unwritten.
    void resize(qsizetype bytes) { bytes_.resize(std::size_t(bytes)); }
    // Copied at once: the allocator's own construct would copy the bytes one at a time.
    void append(QByteArrayView bytes) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + std::size_t(bytes.size()));
        if (!bytes.isEmpty()) {
            std::memcpy(bytes_.data() + at, bytes.data(), std::size_t(bytes.size()));
        }
    }
    // Drops `count` bytes from `at`, as far as there are any.
    void remove(qsizetype at, qsizetype count) {
        if (at < 0 || at >= size() || count <= 0) {
            return;
        }
        count = std::min(count, size() - at);
        bytes_.erase(bytes_.begin() + at, bytes_.begin() + at + count);
    }

    QByteArrayView view() const { return {constData(), size()}; }
    operator QByteArrayView() const { return view(); }  // NOLINT: a view of the bytes
    bool startsWith(QByteArrayView bytes) const { return view().startsWith(bytes); }
    QByteArray toByteArray() const { return view().toByteArray(); }

    friend bool operator==(const TextBytes& a, const TextBytes& b) { return a.view() == b.view(); }
    friend bool operator==(const TextBytes& a, QByteArrayView b) { return a.view() == b; }
    friend bool operator==(const TextBytes& a, const QByteArray& b) { return a.view() == b; }

private:
    std::vector<char, BigPageAllocator<char>> bytes_;
};

}  // namespace linkproto
