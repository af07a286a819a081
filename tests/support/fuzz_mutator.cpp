/*
 * Turns a seed into damaged inputs that come out the same on every run and feeds them to a test
 * target. Every random choice goes through Below, which draws from one mt19937_64 stream, so the
 * seed and the order of calls fix every byte. Mutate applies a few edits per input, with WriteWord
 * and EdgeValue for fixed-width fields. RunFuzz chooses what to mutate, calls the target and stops
 * on its input count or its time.
 */
#include "tests/support/fuzz_mutator.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace test {

uint64_t FuzzMutator::Below(uint64_t n) {
    // mt19937_64 is specified exactly; the standard distributions are not, so the modulo keeps
    // the inputs identical across library versions.
    return n ? rng_() % n : 0;
}

std::string FuzzMutator::RandomBytes(size_t n) {
    std::string out(n, '\0');
    for (char &c : out) c = static_cast<char>(rng_() & 0xFF);
    return out;
}

void FuzzMutator::WriteWord(std::string &data, size_t width, uint64_t value) {
    if (data.size() < width) return;
    // Binary formats mostly keep their fields aligned: aim at aligned offsets half the time.
    const size_t slots = data.size() - width + 1;
    // Half the time any offset where `width` bytes fit, otherwise a multiple of `width`: for 21
    // bytes and width 4 there are 18 slots, and the aligned draw picks 0, 4, 8, 12 or 16, all of
    // which still fit.
    const size_t at = Below(2) ? Below(slots) : Below((slots + width - 1) / width) * width;
    for (size_t i = 0; i < width; ++i) data[at + i] = static_cast<char>(value >> (8 * i));
}

uint64_t FuzzMutator::EdgeValue(size_t width, size_t inputLength) {
    // A shift by 64 is undefined, so width 8 takes all ones directly; width 2 gives 0xFFFF, whose
    // half 0x7FFF and 0x8000 are the signed limits as unsigned bits.
    const uint64_t mask = width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
    const uint64_t signedMax = mask >> 1;
    const uint64_t values[] = {0,
                               1,
                               mask,
                               signedMax,
                               signedMax + 1,
                               inputLength,
                               inputLength + 1,
                               inputLength ? inputLength - 1 : 0,
                               Below(mask) + 1};
    // The mask trims a value to the field, so a length of 70000 written to a 2-byte field becomes
    // 70000 & 0xFFFF = 4464.
    return values[Below(std::size(values))] & mask;
}

std::string FuzzMutator::Mutate(const std::string &input) {
    static const unsigned char kEdgeBytes[] = {0x00, 0x7F, 0x80, 0xFF};
    std::string data = input;
    // Cases 2 and 3 both write a field, so a quarter of all edits are field writes, and width 4 is
    // drawn half the time.
    const int edits = 1 + static_cast<int>(Below(4));
    for (int e = 0; e < edits; ++e) {
        switch (Below(8)) {
            case 0:
                if (!data.empty()) data[Below(data.size())] ^= static_cast<char>(1u << Below(8));
                break;
            case 1:
                if (!data.empty())
                    data[Below(data.size())] = static_cast<char>(kEdgeBytes[Below(4)]);
                break;
            case 2:
            case 3: {
                const size_t widths[] = {2, 4, 4, 8};
                const size_t width = widths[Below(4)];
                // Lengths come from the unedited input, not from the data after earlier edits.
                WriteWord(data, width, EdgeValue(width, input.size()));
                break;
            }
            case 4:
                data.insert(Below(data.size() + 1), RandomBytes(1 + Below(16)));
                break;
            case 5:
                if (!data.empty()) {
                    const size_t at = Below(data.size());
                    // The count is capped by the bytes left after `at`, so the erase never runs
                    // past the end.
                    data.erase(at, 1 + Below(std::min<size_t>(16, data.size() - at)));
                }
                break;
            case 6:
                data.resize(Below(data.size() + 1));
                break;
            case 7:
                if (!data.empty()) {
                    const size_t at = Below(data.size());
                    const size_t n = 1 + Below(std::min<size_t>(64, data.size() - at));
                    // Copies up to 64 bytes and inserts them at any position, the end included.
                    data.insert(Below(data.size() + 1), data.substr(at, n));
                }
                break;
        }
    }
    return data;
}

int RunFuzz(const std::vector<std::string> &seeds, uint64_t seed, const FuzzBudget &budget,
            const std::function<void(const std::string &)> &target) {
    FuzzMutator mutator(seed);
    const auto deadline = std::chrono::steady_clock::now() + budget.time;
    std::string previous;
    int run = 0;
    for (; run < budget.inputs; ++run) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::string input;
        // Fresh random bytes (0 to 255 of them) on every tenth input, and on every input when
        // there are no seeds, so an empty seed list is never indexed.
        if (seeds.empty() || run % 10 == 9)
            input = mutator.RandomBytes(mutator.Below(256));
        else if (!previous.empty() && mutator.Below(4) == 0)
            input = mutator.Mutate(previous);  // damage stacks up over a few steps
        else
            input = mutator.Mutate(seeds[run % seeds.size()]);
        target(input);
        previous = std::move(input);
    }
    return run;
}

}  // namespace test
