// A sorted list that also knows each element's position: insertion, removal, lookup and the
// element at a position each take time in the logarithm of the size, where a sorted array
// would move half its elements on every insertion. A treap: a binary search tree by `Less`,
// balanced by random priorities, each node counting the nodes below it.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace client {

template <typename T, typename Less>
class RankedList {
public:
    int size() const { return Size(root_); }
    bool empty() const { return !root_; }
    void clear() { root_.reset(); }

    // Replaces the contents with `sorted`, which must be in order.
    void Assign(std::vector<T> sorted) { root_ = Build(sorted, 0, int(sorted.size())); }

    // The position of the first element not before `probe` (size() when there is none).
    int LowerBound(const T& probe) const {
        int before = 0;
        for (const Node* n = root_.get(); n;) {
            if (less_(n->value, probe)) {
                before += Size(n->left) + 1;
                n = n->right.get();
            } else {
                n = n->left.get();
            }
        }
        return before;
    }

    const T& At(int index) const { return Find(root_.get(), index)->value; }
    T& At(int index) { return Find(root_.get(), index)->value; }

    // Inserts `value` after the elements before it and any equal to it; returns its position.
    int Insert(T value) {
        const int at = UpperBound(value);
        auto node = std::make_unique<Node>(std::move(value), NextPriority());
        auto [left, right] = Split(std::move(root_), at);
        root_ = Merge(Merge(std::move(left), std::move(node)), std::move(right));
        return at;
    }

    // Removes the element at `index` and returns it.
    T Take(int index) {
        auto [left, rest] = Split(std::move(root_), index);
        auto [taken, right] = Split(std::move(rest), 1);
        root_ = Merge(std::move(left), std::move(right));
        return std::move(taken->value);
    }

private:
    struct Node {
        Node(T v, std::uint32_t p) : value(std::move(v)), priority(p) {}
        T value;
        std::uint32_t priority;
        int size = 1;
        std::unique_ptr<Node> left;
        std::unique_ptr<Node> right;
    };
    using Link = std::unique_ptr<Node>;

    static int Size(const Link& n) { return n ? n->size : 0; }
    static void Update(Node* n) { n->size = Size(n->left) + Size(n->right) + 1; }

    static Node* Find(Node* n, int index) {
        for (;;) {
            const int left = Size(n->left);
            if (index < left) {
                n = n->left.get();
            } else if (index == left) {
                return n;
            } else {
                index -= left + 1;
                n = n->right.get();
            }
        }
    }

    int UpperBound(const T& value) const {
        int before = 0;
        for (const Node* n = root_.get(); n;) {
            if (less_(value, n->value)) {
                n = n->left.get();
            } else {
                before += Size(n->left) + 1;
                n = n->right.get();
            }
        }
        return before;
    }

    // The first `count` elements, and the rest.
    static std::pair<Link, Link> Split(Link n, int count) {
        if (!n) {
            return {};
        }
        if (Size(n->left) >= count) {
            auto [left, right] = Split(std::move(n->left), count);
            n->left = std::move(right);
            Update(n.get());
            return {std::move(left), std::move(n)};
        }
        auto [left, right] = Split(std::move(n->right), count - Size(n->left) - 1);
        n->right = std::move(left);
        Update(n.get());
        return {std::move(n), std::move(right)};
    }

    static Link Merge(Link a, Link b) {
        if (!a || !b) {
            return a ? std::move(a) : std::move(b);
        }
        if (a->priority > b->priority) {
            a->right = Merge(std::move(a->right), std::move(b));
            Update(a.get());
            return a;
        }
        b->left = Merge(std::move(a), std::move(b->left));
        Update(b.get());
        return b;
    }

    // A balanced tree of sorted[from, to): its middle at the root, priorities falling below.
    Link Build(std::vector<T>& sorted, int from, int to, std::uint32_t priority = ~0u) {
        if (from >= to) {
            return nullptr;
        }
        const int middle = from + (to - from) / 2;
        auto n = std::make_unique<Node>(std::move(sorted[middle]), priority);
        n->left = Build(sorted, from, middle, priority - 1);
        n->right = Build(sorted, middle + 1, to, priority - 1);
        Update(n.get());
        return n;
    }

    std::uint32_t NextPriority() {
        // xorshift32 from a random start, so that whoever chooses the order of the elements (a
        // chat server) cannot line them up with the priorities into one long chain.
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        return seed_;
    }

    Link root_;
    Less less_;
    std::uint32_t seed_ = std::random_device()() | 1u;  // xorshift never leaves 0
};

}  // namespace client
