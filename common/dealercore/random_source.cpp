/*
 * Supplies 32-bit random words and shuffled decks. The system source fills a 64-word buffer per
 * refill from getrandom, and after one failed call it uses std::random_device for every later
 * refill. The seeded source gives a repeatable stream for replays. ShuffledDeck numbers the cards
 * 1 to 52 and passes them to the shared shuffle with whichever source it is given.
 */
#include "common/dealercore/random_source.h"

#include "common/fairdeck/uniform_draw.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define VELMORA_HAVE_GETRANDOM 1
#endif

namespace dealercore {

namespace {

// Reads the kernel's random pool in blocks, falling back to std::random_device when the
// getrandom call is missing or fails.
class SystemWords {
public:
    std::uint32_t Next() {
        // pos_ starts at the buffer's size, so the first call fills the buffer before anything is
        // read.
        if (pos_ == buffer_.size()) {
            Refill();
        }
        return buffer_[pos_++];
    }

private:
    void Refill() {
        pos_ = 0;
#ifdef VELMORA_HAVE_GETRANDOM
        if (!useFallback_) {
            auto* bytes = reinterpret_cast<unsigned char*>(buffer_.data());
            std::size_t have = 0;
            const std::size_t want = sizeof(buffer_);
            while (have < want) {
                const ssize_t n = getrandom(bytes + have, want - have, 0);
                if (n > 0) {
                    have += static_cast<std::size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    // An interrupted call is retried; a result of zero or any other error switches
                    // this source to the fallback, which then overwrites the whole buffer.
                    continue;
                } else {
                    useFallback_ = true;
                    break;
                }
            }
            if (have == want) {
                return;
            }
        }
#endif
        if (!device_) {
            device_ = std::make_unique<std::random_device>();
        }
        for (auto& w : buffer_) {
            w = (*device_)();
        }
    }

    std::array<std::uint32_t, 64> buffer_{};
    std::size_t pos_ = buffer_.size();
    bool useFallback_ = false;
    std::unique_ptr<std::random_device> device_;
};

}  // namespace

RandomSource SystemRandomSource() {
    // The state is held in a shared_ptr, so copies of the returned function draw from one stream
    // and do not repeat each other's words.
    auto words = std::make_shared<SystemWords>();
    return [words] { return words->Next(); };
}

RandomSource SeededRandomSource(std::uint64_t seed) {
    auto engine = std::make_shared<std::mt19937_64>(seed);
    return [engine] { return static_cast<std::uint32_t>((*engine)() >> 32); };
}

std::array<int, kDeckSize> ShuffledDeck(const RandomSource& source) {
    std::array<int, kDeckSize> deck{};
    for (int i = 0; i < kDeckSize; ++i) {
        deck[i] = i + 1;
    }
    fairdeck::Shuffle(deck, source);
    return deck;
}

}  // namespace dealercore
