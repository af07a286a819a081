// fake-tool: a stand-in for the converter, MP4Box or curl in tests, for the cases the real tools
// cannot show (a crash after some progress, an exit code, a tool that ignores "q").
//
// It is steered by environment variables. NAME is the upper-cased file name it was started
// under, other characters than letters and digits turned into "_" ("MP4Box" -> MP4BOX), so one
// test can give a linked "ffmpeg" and "MP4Box" different parts; the plain name is the fallback.
//
//   FAKE_TOOL_ARGV_FILE_<NAME>, FAKE_TOOL_ARGV_FILE
//       The whole argv (argv[0] first) is written to this file, each element followed by a zero
//       byte, before anything else happens.
//   FAKE_TOOL_SCRIPT_<NAME>, FAKE_TOOL_SCRIPT
//       Steps, one a line, run in order; at the end the tool exits with 0.
//
// Steps (TEXT takes \n \r \t \\ and \xHH escapes):
//   out TEXT            write TEXT to standard output
//   err TEXT            write TEXT to standard error
//   bytes N             write N bytes to standard output: byte i is 'a' + i % 26
//   count N MS [busy]   write "1\n" .. "N\n", one every MS ms; "busy" burns the processor between
//   sleep MS            do nothing for MS ms
//   quit-on-q CODE      from now on, a "q" read on standard input ends the tool with CODE
//                       (checked while sleeping and counting)
//   cat                 copy standard input to standard output until its end
//   fds                 write the open descriptor numbers, blank-separated, and "\n"
//   file PATH TEXT      write TEXT into the file PATH
//   pid [PATH]          write the tool's process id and "\n" into the file PATH, or to standard
//                       output without one
//   exit CODE           end now with CODE
//   crash               end by a segmentation fault

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBadScriptExit = 90;
int quitCode = -1;  // the code a "q" on input ends with; -1: "q" is ignored

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count <= 0) return;  // the reader has gone; a real tool would give up too
        done += static_cast<size_t>(count);
    }
}

std::string Unescape(const std::string &text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'n')
            result += '\n';
        else if (next == 'r')
            result += '\r';
        else if (next == 't')
            result += '\t';
        else if (next == 'x' && i + 2 < text.size()) {
            result += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            result += next;
    }
    return result;
}

std::string NameKey(const char *argv0) {
    const char *slash = std::strrchr(argv0, '/');
    std::string key;
    for (const char *c = slash ? slash + 1 : argv0; *c; ++c)
        key += std::isalnum(static_cast<unsigned char>(*c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c)))
                   : '_';
    return key;
}

const char *Setting(const std::string &base, const std::string &key) {
    const char *specific = std::getenv((base + "_" + key).c_str());
    return specific ? specific : std::getenv(base.c_str());
}

long long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Reads what is waiting on standard input (waiting up to `ms`) and ends the tool on "q".
void CheckInput(int ms) {
    if (quitCode < 0) {
        if (ms > 0) poll(nullptr, 0, ms);
        return;
    }
    struct pollfd entry = {STDIN_FILENO, POLLIN, 0};
    if (poll(&entry, 1, ms) <= 0) return;
    if (!(entry.revents & POLLIN)) {
        // The writer has gone: nothing more will come, so just let the time pass.
        if (ms > 0) poll(nullptr, 0, ms);
        return;
    }
    char buffer[256];
    ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
    for (ssize_t i = 0; i < count; ++i)
        if (buffer[i] == 'q') std::_Exit(quitCode);
}

void Wait(long long ms, bool busy) {
    long long end = NowMs() + ms;
    for (long long now = NowMs(); now < end; now = NowMs()) {
        if (busy) {
            CheckInput(0);
            continue;
        }
        CheckInput(static_cast<int>(end - now));
    }
}

void WriteArgv(int argc, char **argv, const char *path) {
    std::string record;
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::_Exit(kBadScriptExit);
    WriteAll(fd, record);
    close(fd);
}

std::string OpenDescriptors() {
    std::string list;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder) return "?\n";
    int own = dirfd(folder);
    while (struct dirent *entry = readdir(folder)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        if (std::atoi(entry->d_name) == own) continue;
        if (!list.empty()) list += ' ';
        list += entry->d_name;
    }
    closedir(folder);
    return list + "\n";
}

void WriteTextFile(const std::string &path, const std::string &text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::_Exit(kBadScriptExit);
    WriteAll(fd, text);
    close(fd);
}

// Splits "word rest of line" into the word and the rest.
void SplitStep(const std::string &line, std::string &word, std::string &rest) {
    size_t blank = line.find(' ');
    word = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

void RunStep(const std::string &line) {
    std::string word, rest;
    SplitStep(line, word, rest);
    if (word.empty()) return;
    if (word == "out") {
        WriteAll(STDOUT_FILENO, Unescape(rest));
    } else if (word == "err") {
        WriteAll(STDERR_FILENO, Unescape(rest));
    } else if (word == "bytes") {
        long long count = std::atoll(rest.c_str());
        std::string block;
        for (long long i = 0; i < count; ++i) block += static_cast<char>('a' + i % 26);
        WriteAll(STDOUT_FILENO, block);
    } else if (word == "count") {
        std::string countText, msText, mode;
        SplitStep(rest, countText, rest);
        SplitStep(rest, msText, mode);
        long long count = std::atoll(countText.c_str());
        for (long long i = 1; i <= count; ++i) {
            WriteAll(STDOUT_FILENO, std::to_string(i) + "\n");
            Wait(std::atoll(msText.c_str()), mode == "busy");
        }
    } else if (word == "sleep") {
        Wait(std::atoll(rest.c_str()), false);
    } else if (word == "quit-on-q") {
        quitCode = std::atoi(rest.c_str());
    } else if (word == "cat") {
        char buffer[4096];
        ssize_t count;
        while ((count = read(STDIN_FILENO, buffer, sizeof(buffer))) > 0)
            WriteAll(STDOUT_FILENO, std::string(buffer, count));
    } else if (word == "fds") {
        WriteAll(STDOUT_FILENO, OpenDescriptors());
    } else if (word == "file") {
        std::string path, text;
        SplitStep(rest, path, text);
        WriteTextFile(path, Unescape(text));
    } else if (word == "pid") {
        const std::string text = std::to_string(getpid()) + "\n";
        if (rest.empty())
            WriteAll(STDOUT_FILENO, text);
        else
            WriteTextFile(rest, text);
    } else if (word == "exit") {
        std::_Exit(std::atoi(rest.c_str()));
    } else if (word == "crash") {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    } else {
        WriteAll(STDERR_FILENO, "fake-tool: unknown step \"" + line + "\"\n");
        std::_Exit(kBadScriptExit);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string key = NameKey(argc > 0 ? argv[0] : "");
    if (const char *argvFile = Setting("FAKE_TOOL_ARGV_FILE", key)) WriteArgv(argc, argv, argvFile);
    const char *script = Setting("FAKE_TOOL_SCRIPT", key);
    if (!script) return 0;
    std::string text = script;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        RunStep(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
