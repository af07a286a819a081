/*
 * Turns seed inputs into varied, often malformed test inputs and limits how long a fuzz loop runs.
 * FuzzBudget hands out runs until either a count or a wall-clock deadline is reached, unless an
 * environment variable sets the count by hand. InputMutator draws every choice from its own random
 * engine: Mutate applies one to four EditOnce steps and clamps the size after each.
 * OverwriteAlignedField and Splice are separate single changes, and Digits builds number text.
 * Edits favour boundary numbers and caller-given tokens, so parsers meet edge values and their own
 * syntax.
 */
#include "tests/support/fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace test {

namespace {

// Values that sit on the edges readers get wrong: zero, sign bits, all ones, sizes a header
// might claim.
constexpr uint32_t kBoundaryValues[] = {0,      1,          0x7F,       0x80,      0xFF,
                                        0x7FFF, 0x8000,     0xFFFF,     0x10000,   0x7FFFFFFF,
                                        32768,  0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
// Mutate applies between 1 and kMaxEdits edits per call.
constexpr size_t kMaxEdits = 4;
// A run inserts between 1 and kMaxRun copies of one byte.
constexpr size_t kMaxRun = 64;

}  // namespace

// A positive MORVANE_FUZZ_RUNS replaces the run count and removes the time limit. For example, a
// value of 500 gives exactly 500 runs however long they take. Zero, a negative value or text that
// is not a number (atoll gives 0) keeps the defaults.
FuzzBudget::FuzzBudget(size_t runs, std::chrono::milliseconds time)
    : runs_(runs), deadline_(std::chrono::steady_clock::now() + time) {
    const char *text = std::getenv("MORVANE_FUZZ_RUNS");
    const long long byHand = text ? std::atoll(text) : 0;
    if (byHand > 0) {
        runs_ = static_cast<size_t>(byHand);
        deadline_ = std::chrono::steady_clock::time_point::max();
    }
}

// done_ counts only granted runs. With runs 3 and time to spare, the calls give true, true, true
// and then false.
bool FuzzBudget::Next() {
    if (done_ >= runs_ || std::chrono::steady_clock::now() >= deadline_) return false;
    ++done_;
    return true;
}

// Without the guard, bound - 1 would wrap to the largest size_t and the draw would span every
// value. With it, a zero bound gives 0.
size_t InputMutator::Below(size_t bound) {
    if (bound == 0) return 0;
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random_);
}

// The digit count is 1 to maxDigits, and a maxDigits of 0 still gives one digit. One time in four,
// the first count/2 places stay '0'. For example, with count 5, places 0 and 1 are '0' and places
// 2 to 4 are random.
std::string InputMutator::Digits(size_t maxDigits) {
    const size_t count = 1 + Below(maxDigits);
    std::string digits(count, '0');
    const bool leadingZeros = OneIn(4);
    for (size_t i = 0; i < count; ++i) {
        if (leadingZeros && i < count / 2) continue;
        digits[i] = static_cast<char>('0' + Below(10));
    }
    return digits;
}

void InputMutator::EditOnce(std::string &s, const std::vector<std::string> &tokens) {
    // at can equal s.size(), so inserts may append. Single-byte edits take at % size, which turns
    // that end position into 0.
    const size_t at = Below(s.size() + 1);
    switch (Below(10)) {
        case 0:  // flip one bit
            if (!s.empty()) s[at % s.size()] ^= static_cast<char>(1u << Below(8));
            break;
        case 1:  // any byte value
            if (!s.empty()) s[at % s.size()] = static_cast<char>(Below(256));
            break;
        case 2: {  // a boundary number, 1, 2 or 4 bytes, either byte order
            // The width is 1, 2 or 4. Bytes that would pass the end are dropped, not appended. For
            // example, 0x8000 written big-endian with width 2 gives 0x80 and then 0x00.
            const uint32_t value = kBoundaryValues[Below(std::size(kBoundaryValues))];
            const size_t width = size_t{1} << Below(3);
            const bool bigEndian = OneIn(2);
            for (size_t i = 0; i < width && at + i < s.size(); ++i) {
                const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
                s[at + i] = static_cast<char>((value >> shift) & 0xFF);
            }
            break;
        }
        case 3: {  // insert a few random bytes
            std::string bytes(1 + Below(8), '\0');
            for (char &c : bytes) c = static_cast<char>(Below(256));
            s.insert(at, bytes);
            break;
        }
        case 4:  // delete a range
            // The erase length is 1 to max(1, size/4). std::string::erase stops at the end, and at
            // == size erases nothing.
            s.erase(at, 1 + Below(std::max<size_t>(1, s.size() / 4)));
            break;
        case 5: {  // repeat a range somewhere else
            if (s.empty()) break;
            const size_t from = Below(s.size());
            // The range length is at most s.size() - from, so the copy never reads past the end.
            const std::string range = s.substr(from, 1 + Below(s.size() - from));
            s.insert(Below(s.size() + 1), range);
            break;
        }
        case 6: {  // a run of one byte: long numbers, many blank lines, many zeros
            char c = static_cast<char>(Below(256));
            // Half the time, the run repeats a token's first byte, so syntax characters pile up.
            if (!tokens.empty() && OneIn(2)) {
                const std::string &token = Pick(tokens);
                if (!token.empty()) c = token.front();
            }
            s.insert(at, 1 + Below(kMaxRun), c);
            break;
        }
        case 7:  // cut the end off
            // Because at <= size, resize only shortens the string or leaves it unchanged.
            s.resize(at);
            break;
        case 8:
        case 9: {  // a token, inserted or written over what is there
            if (tokens.empty()) break;
            const std::string &token = Pick(tokens);
            if (token.empty()) break;
            if (OneIn(2)) {
                s.insert(at, token);
            } else {
                // The overwrite replaces at most up to the end, so a token longer than the rest of
                // the string lengthens it.
                s.replace(at, std::min(token.size(), s.size() - at), token);
            }
            break;
        }
    }
}

std::string InputMutator::Mutate(std::string input, const std::vector<std::string> &tokens,
                                 size_t maxSize) {
    const size_t edits = 1 + Below(kMaxEdits);
    for (size_t i = 0; i < edits; ++i) {
        EditOnce(input, tokens);
        // Clamping after every edit, not only at the end, keeps each intermediate string within
        // maxSize.
        if (input.size() > maxSize) input.resize(maxSize);
    }
    return input;
}

void InputMutator::OverwriteAlignedField(std::string &s, size_t width) {
    if (width == 0 || s.size() < width) return;
    uint64_t value = kBoundaryValues[Below(std::size(kBoundaryValues))];
    // Eight-byte fields also meet values whose high half is set.
    if (width == 8 && OneIn(2)) value = (value << 32) | (OneIn(2) ? 0xFFFFFFFFu : 0u);
    // The field starts at a multiple of width and lies wholly inside s. For size 10 and width 4,
    // it starts at 0 or 4, and the value is written low byte first.
    const size_t at = Below(s.size() / width) * width;
    for (size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A prefix of a of random length 0 to a.size() is followed by b from a random point, so either
// part may be empty.
std::string InputMutator::Splice(std::string_view a, std::string_view b) {
    std::string out(a.substr(0, Below(a.size() + 1)));
    out.append(b.substr(Below(b.size() + 1)));
    return out;
}

}  // namespace test
