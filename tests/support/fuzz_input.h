#pragma once
// Seeded inputs for the small fuzz drivers that run as ordinary tests: damaged copies of valid
// inputs (flipped bits, boundary numbers, inserted tokens, cut, repeated and spliced ranges).
// The same seed gives the same inputs, so a failure is found again by running the same test.
// One object per thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Bounds a fuzz run: `runs` inputs, or fewer once `time` has passed, so that a loaded machine or
// a sanitizer build tests a shorter prefix of the same inputs instead of running long. The
// environment variable MORVANE_FUZZ_RUNS sets another number of inputs and lifts the time
// bound, for a longer run by hand.
class FuzzBudget {
public:
    explicit FuzzBudget(size_t runs, std::chrono::milliseconds time = std::chrono::seconds(10));

    // True while another input may run; counts it.
    bool Next();
    // Inputs run so far; the current one is Done() - 1.
    size_t Done() const { return done_; }

private:
    size_t runs_;
    size_t done_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

class InputMutator {
public:
    explicit InputMutator(uint64_t seed) : random_(seed) {}

    // Uniform in [0, bound); 0 when `bound` is 0.
    size_t Below(size_t bound);
    bool OneIn(size_t n) { return Below(n) == 0; }
    template <typename T>
    const T &Pick(const std::vector<T> &items) {
        return items[Below(items.size())];
    }
    // A decimal number of 1 to `maxDigits` digits, sometimes with leading zeros.
    std::string Digits(size_t maxDigits);

    // `input` with one to a few random edits. Tokens (" -->", "tEXt", a JPEG marker...) are
    // inserted or written over the input, so that edits hit the structure a reader looks
    // for. The result stays below `maxSize` bytes.
    std::string Mutate(std::string input, const std::vector<std::string> &tokens = {},
                       size_t maxSize = 1 << 16);
    // Writes a boundary number little-endian over a field of `width` bytes (2, 4 or 8) at an
    // offset that is a multiple of `width`. Binary formats keep their counts and sizes at such
    // offsets, where a random position rarely lands. A shorter input is left alone.
    void OverwriteAlignedField(std::string &s, size_t width);
    // The head of `a` and the tail of `b`, cut at random places.
    std::string Splice(std::string_view a, std::string_view b);

private:
    void EditOnce(std::string &s, const std::vector<std::string> &tokens);

    std::mt19937_64 random_;
};

}  // namespace test
