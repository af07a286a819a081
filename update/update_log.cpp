#include "update/update_log.h"

#include <unistd.h>

namespace {

constexpr const char *kLinePrefix = "morvane: update: ";
// Enough for a reason and a checker's last words; the rest of a runaway text is dropped.
constexpr size_t kMaxTextBytes = 1000;

bool IsBlankOrControl(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

}  // namespace

void ReportUpdateRefusal(const std::string &text) {
    std::string line = kLinePrefix;
    bool blank = false;
    for (unsigned char c : text) {
        if (line.size() >= kMaxTextBytes) break;
        if (IsBlankOrControl(c)) {
            blank = true;
            continue;
        }
        if (blank && line.size() > std::char_traits<char>::length(kLinePrefix)) line += ' ';
        blank = false;
        line += static_cast<char>(c);
    }
    line += '\n';
    // One write, so lines of two threads do not mix.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t count = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (count <= 0) return;
        done += static_cast<size_t>(count);
    }
}
