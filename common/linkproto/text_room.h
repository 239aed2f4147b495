// Room for a text of many megabytes, made so that writing it costs few page faults.
//
// A fresh page costs a page fault when it is first written, and on some machines (virtual ones
// especially) those faults cost more than the writing itself; a huge page takes one fault where
// small pages take hundreds. Room of many megabytes is therefore advised to the system as huge
// pages. Only advice: where the system does not follow it, nothing else changes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace linkproto {

// Makes room for `bytes` bytes in all in `text`, as QByteArray::reserve does; room of many
// megabytes is advised (the parts of it that cover whole aligned huge pages take them).
void ReserveTextRoom(QByteArray& text, qsizetype bytes);

// Memory for `bytes` bytes, to be given back with std::free. From a huge page on, it is a whole
// number of huge pages, aligned to them and advised, so that all of it takes huge pages; below,
// it is the heap's. Null when there is no memory.
void* AllocateRoom(std::size_t bytes);

// An allocator for containers that grow large a little at a time (the starts of a transcript's
// lines): their room takes few page faults as it is written.
template <class T>
struct RoomAllocator {
    using value_type = T;
    RoomAllocator() = default;
    template <class U>
    RoomAllocator(const RoomAllocator<U>&) {}  // NOLINT: allocators convert implicitly
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        void* room = AllocateRoom(n * sizeof(T));
        if (!room) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(room);
    }
    void deallocate(T* room, std::size_t) { std::free(room); }
    template <class U>
    bool operator==(const RoomAllocator<U>&) const {
        return true;
    }
};

// Room of a fixed capacity for text written at its end a little at a time, as a transcript that
// grows: made at once and never moved. Its memory comes from AllocateRoom, so all of it takes
// huge pages where the system gives them, and it is given memory as it is written: a huge page
// at a time, then.
class TextBlock {
public:
    // Room for at least `capacity` bytes; throws std::bad_alloc when there is no memory.
    explicit TextBlock(qsizetype capacity);

    qsizetype size() const { return size_; }
    qsizetype capacity() const { return capacity_; }
    bool Fits(qsizetype bytes) const { return bytes <= capacity_ - size_; }
    // Adds `bytes` at the end; they must fit.
    void Append(QByteArrayView bytes);
    // The bytes written so far, as an array that views them without a copy. Bytes once written
    // never change: the view stays as it is while the block grows, and is valid while the block
    // lives (moving the block does not move its bytes).
    QByteArray View() const { return QByteArray::fromRawData(bytes_.get(), size_); }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char[], Free> bytes_;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

}  // namespace linkproto
