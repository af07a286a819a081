#pragma once
// Fuzz drivers that run as ordinary tests, in the normal and the sanitizer suites alike.
// Everything is derived from a fixed seed, so a failing input comes back on every run and
// every machine; the run is bounded in inputs and in time, so a slow sanitizer build only
// tests fewer inputs, never hangs. Any thread (each mutator is used by one thread).

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace test {

class FuzzMutator {
public:
    explicit FuzzMutator(uint64_t seed) : rng_(seed) {}

    // A number in [0, n); 0 when n is 0.
    uint64_t Below(uint64_t n);
    std::string RandomBytes(size_t n);
    // A copy of `input` with one to four edits: flipped bits, bytes set to edge values (0,
    // 0x7F, 0x80, 0xFF), 16-, 32- or 64-bit little-endian edge values written over (0, 1, -1,
    // the signed limits, the input's own length and neighbours of it), bytes inserted or
    // removed, a cut, or a piece repeated. Size fields of binary formats meet absurd values
    // this way; the length-related values hit off-by-one checks.
    std::string Mutate(const std::string &input);

private:
    void WriteWord(std::string &data, size_t width, uint64_t value);
    uint64_t EdgeValue(size_t width, size_t inputLength);

    std::mt19937_64 rng_;
};

struct FuzzBudget {
    int inputs = 3000;
    std::chrono::milliseconds time{3000};
};

// Calls `target` with mutations of the seed inputs (taken in turn, each mutation sometimes
// mutated again) and, every tenth input, with fresh random bytes, until `budget` is spent.
// Returns the number of inputs run. The target checks its own expectations; a crash or a
// sanitizer report ends the test program.
int RunFuzz(const std::vector<std::string> &seeds, uint64_t seed, const FuzzBudget &budget,
            const std::function<void(const std::string &)> &target);

}  // namespace test
