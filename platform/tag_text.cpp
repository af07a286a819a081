/*
 * Keeps a text of <name>value</name> entries in text_, appends entries with CR LF line ends, and
 * finds values by plain substring search. GetValue and FindFrom share one cursor, position_, and
 * every text replacement resets it. Files are read whole under a size cap and loaded as plain
 * bytes, as UTF-16LE, or as one of two encoded forms told apart by a leading magic; each load cuts
 * the text at its first zero. Saving replaces the target through a synced temporary file and a
 * rename, and writes in place only when the target exists but is no regular file.
 */
#include "platform/tag_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/text_encoding.h"

namespace {

// Documents are small (skins, settings, a reply of a few kilobytes); anything far larger is not
// one of ours and is refused before it sizes an allocation.
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

constexpr char kRotatedMagic[] = "ZEN2";
constexpr size_t kMagicLength = 4;
constexpr uint8_t kRotationCounts[] = {1, 3, 5, 2, 7, 4, 6};
constexpr size_t kRotationCycle = sizeof(kRotationCounts);

constexpr size_t kLegacyWordBytes = 4;
constexpr uint32_t kLegacyFrame = 0x4D000056;
constexpr uint8_t kLegacyXor = 0xA7;
constexpr uint8_t kLegacyCheckFactor = 29;
constexpr uint8_t kLegacyCheckOffset = 0x5B;

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kLeftSingleQuote = 0x2018;
constexpr char16_t kRightSingleQuote = 0x2019;

const char *const kLineEnd = "\r\n";

// Everything before the first zero byte; with none, find returns npos and substr takes the whole
// text.
std::string_view UpToZero(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// --- the two encoded forms ---

uint32_t LegacyImage(uint8_t byte) {
    // Each byte becomes one 32-bit word: the frame bits, the byte XORed with kLegacyXor in bits 16
    // to 23, and a check byte derived from the byte in bits 8 to 15.
    uint32_t high = static_cast<uint8_t>(byte ^ kLegacyXor);
    uint32_t check = static_cast<uint8_t>(byte * kLegacyCheckFactor + kLegacyCheckOffset);
    return kLegacyFrame | high << 16 | check << 8;
}

std::string EncodeLegacy(std::string_view text) {
    std::string out;
    out.reserve(text.size() * kLegacyWordBytes);
    for (char c : text) {
        uint32_t word = LegacyImage(static_cast<uint8_t>(c));
        // Words are written low byte first, whatever the host's byte order.
        for (size_t i = 0; i < kLegacyWordBytes; ++i)
            out.push_back(static_cast<char>(word >> (8 * i)));
    }
    return out;
}

// False when a word is no byte's image (a corrupt or foreign file).
bool DecodeLegacy(std::string_view file, std::string *text) {
    std::string out;
    // Bytes after the last whole word are ignored.
    size_t words = file.size() / kLegacyWordBytes;
    out.reserve(words);
    for (size_t w = 0; w < words; ++w) {
        uint32_t word = 0;
        for (size_t i = 0; i < kLegacyWordBytes; ++i)
            word |= uint32_t{static_cast<uint8_t>(file[w * kLegacyWordBytes + i])} << (8 * i);
        uint8_t byte = static_cast<uint8_t>((word >> 16) ^ kLegacyXor);
        // The byte is taken from bits 16 to 23 and its whole word rebuilt for comparison, so both
        // the frame and the check byte are verified.
        if (LegacyImage(byte) != word) return false;
        out.push_back(static_cast<char>(byte));
    }
    *text = std::move(out);
    return true;
}

uint8_t RotateLeft(uint8_t value, unsigned count) {
    count &= 7;
    // Counts are taken modulo 8, so 0 and 8 both leave the value unchanged.
    if (count == 0) return value;
    return static_cast<uint8_t>(value << count | value >> (8 - count));
}

uint8_t RotateRight(uint8_t value, unsigned count) {
    // Turning right by n equals turning left by 8 - n, so RotateRight(x, 3) is RotateLeft(x, 5); n
    // = 0 gives 8, which RotateLeft masks back to 0.
    return RotateLeft(value, 8 - (count & 7));
}

// Even positions turn left, odd ones right; decoding turns the other way.
uint8_t RotateAt(uint8_t value, size_t position, bool decode) {
    // Counts repeat every seven positions while the direction alternates at each position.
    // Position 8 therefore uses the second count and turns left when encoding.
    unsigned count = kRotationCounts[position % kRotationCycle];
    bool left = (position % 2 == 0) != decode;
    return left ? RotateLeft(value, count) : RotateRight(value, count);
}

std::string EncodeRotated(std::string_view text) {
    // The magic lets LoadEncoded tell this form from the legacy one, and positions count from 0
    // after it, as DecodeRotated expects.
    std::string out(kRotatedMagic, kMagicLength);
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(static_cast<char>(RotateAt(static_cast<uint8_t>(text[i]), i, false)));
    return out;
}

std::string DecodeRotated(std::string_view payload) {
    std::string out(payload.size(), '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        out[i] = static_cast<char>(RotateAt(static_cast<uint8_t>(payload[i]), i, true));
    return out;
}

// --- files ---

class Fd {
public:
    // Owns one descriptor and closes it on scope exit, so every early return in the file functions
    // releases it.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        int fd = fd_;
        // The member is cleared before close, so the destructor does not close the same number
        // again.
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

bool IsEmptyPath(const char *path) {
    return !path || !*path;
}

// The whole file; false for a folder, an unreadable or an absurdly large file.
bool ReadWholeFile(const char *path, std::string *bytes) {
    if (IsEmptyPath(path)) return false;
    Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // The size is checked before reserve, so an oversized st_size never sizes the allocation.
    if (st.st_size > kMaxFileBytes) return false;

    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd.get(), buffer, sizeof(buffer));
        // An interrupted read is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        // Checked again while reading because the file may grow after fstat; passing the limit
        // fails the whole read.
        if (static_cast<int64_t>(out.size()) + n > kMaxFileBytes) return false;
        out.append(buffer, static_cast<size_t>(n));
    }
    *bytes = std::move(out);
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// For a target that exists but is no regular file (a device, a pipe): renaming over it would
// replace the node itself.
bool WriteInPlace(const std::string &path, std::string_view bytes) {
    // There is no O_CREAT, so the node must already exist.
    Fd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return false;
    if (!WriteAll(fd.get(), bytes)) return false;
    return fd.Close();
}

void SyncFolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    // "a/b.xml" gives "a", "/b.xml" gives "/", and "b.xml" gives ".".
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: the rename is done either way, this only hurries it to the disk.
    if (fd.get() >= 0) fsync(fd.get());
}

// Writes `bytes` to a temporary file beside `path`, syncs and closes it, then renames it over
// `path`. The old file stays whole until the new one is complete on disk.
bool WriteFileReplacing(const char *pathText, std::string_view bytes) {
    if (IsEmptyPath(pathText)) return false;
    std::string path = pathText;

    // Write through a symbolic link to its target rather than replace the link.
    struct stat st {};
    // lstat looks at the link itself, and realpath swaps in its final target so the rename below
    // replaces that file and keeps the link; if realpath fails, the path stays as given.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char *resolved = realpath(path.c_str(), nullptr);
        if (resolved) {
            path = resolved;
            free(resolved);
        }
    }
    bool exists = stat(path.c_str(), &st) == 0;
    // Folders are refused, and other non-regular targets go to WriteInPlace.
    if (exists && S_ISDIR(st.st_mode)) return false;
    if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(path, bytes);

    static std::atomic<unsigned> counter{0};
    // The process id plus a process-wide counter keep temporary names apart across processes and
    // across saves in this one, and O_EXCL refuses any existing file of that name.
    std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" +
                       std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    // A replaced file keeps its permissions (the settings stay private when they were).
    bool ok = !exists || fchmod(fd.get(), st.st_mode & 07777) == 0;
    // fsync runs before the rename, so the data is on disk by the time the new name appears.
    ok = ok && WriteAll(fd.get(), bytes) && fsync(fd.get()) == 0;
    // Close runs even after an earlier failure, and its own failure fails the save.
    ok = fd.Close() && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // On any failure the temporary file is removed and the target is left as it was.
        unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable.
    SyncFolderOf(path);
    return true;
}

// Low byte first: unit 0x00E9 becomes the bytes E9 00.
std::string Utf16LeBytes(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

const char *OrEmpty(const char *text) {
    return text ? text : "";
}

}  // namespace

// --- reading ---

std::string TagText::GetValue(const char *name) {
    return GetValue(std::string(OrEmpty(name)));
}

// Repeated calls with one name walk through successive entries. With "<a>1</a><a>2</a>", the first
// call finds "<a>" at 0, stops at "</a>" at 4 and returns "1"; the second searches from 4 and
// returns "2"; the third misses and returns ""; the fourth starts over and returns "1".
std::string TagText::GetValue(const std::string &name) {
    std::string open = "<" + name + ">";
    if (open != lastTag_ || position_ < 0) {
        lastTag_ = open;
        position_ = 0;
    }
    size_t start = text_.find(open, static_cast<size_t>(position_));
    if (start == std::string::npos) {
        // A miss sets the cursor to -1, so the next call starts from the top.
        position_ = -1;
        return {};
    }
    position_ = static_cast<int64_t>(start);
    size_t valueStart = start + open.size();
    size_t end = text_.find("</" + name + ">", valueStart);
    if (end == std::string::npos) {
        position_ = -1;
        return {};
    }
    // The cursor rests on the closing tag, so the next search for the same open tag begins past
    // this entry.
    position_ = static_cast<int64_t>(end);
    return text_.substr(valueStart, end - valueStart);
}

int64_t TagText::FindFrom(const char *needle) {
    // Searches from the shared cursor, or from the start after a miss or a replacement, and leaves
    // the cursor on the match; a following GetValue for the tag it last used continues from there.
    size_t from = position_ < 0 ? 0 : static_cast<size_t>(position_);
    size_t found = text_.find(OrEmpty(needle), from);
    position_ = found == std::string::npos ? -1 : static_cast<int64_t>(found);
    return position_;
}

// --- writing entries ---

void TagText::AddEntry(const char *name, const char *value) {
    AddEntry(std::string(OrEmpty(name)), std::string(OrEmpty(value)));
}

void TagText::AddEntry(const std::string &name, const std::string &value) {
    // Name and value are inserted as given, without escaping.
    text_ += "<" + name + ">" + value + "</" + name + ">" + kLineEnd;
}

void TagText::AddOpenTag(const char *name) {
    AddOpenTag(std::string(OrEmpty(name)));
}

void TagText::AddOpenTag(const std::string &name) {
    text_ += "<" + name + ">" + kLineEnd;
}

void TagText::AddCloseTag(const char *name) {
    AddCloseTag(std::string(OrEmpty(name)));
}

void TagText::AddCloseTag(const std::string &name) {
    text_ += "</" + name + ">" + kLineEnd;
}

// --- whole text ---

void TagText::ReplaceText(std::string text) {
    text_ = std::move(text);
    // Every replacement resets the cursor, so the next read starts from the top.
    position_ = -1;
}

void TagText::SetText(const char *text) {
    ReplaceText(OrEmpty(text));
}

void TagText::SetText(const std::string &text) {
    // Cut at the first zero byte, matching what the const char * form sees.
    ReplaceText(std::string(UpToZero(text)));
}

void TagText::SetTextUtf16(const std::wstring &text) {
    std::wstring_view view(text);
    if (!view.empty() && view.front() == static_cast<wchar_t>(kByteOrderMark))
        view.remove_prefix(1);
    ReplaceText(FromWide(std::wstring(view)));
}

std::string TagText::FromWide(const wchar_t *text) {
    return text ? std::string(UpToZero(WideToUtf8String(text))) : std::string();
}

std::string TagText::FromWide(const std::wstring &text) {
    return std::string(UpToZero(WideToUtf8String(std::wstring_view(text))));
}

// --- loading ---

bool TagText::LoadPlain(const char *path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    ReplaceText(std::string(UpToZero(bytes)));
    return true;
}

bool TagText::LoadUtf16(const char *path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Pairs are read low byte first, a trailing odd byte is ignored, and a zero unit ends the
    // text. The bytes FF FE 41 00 give units FEFF and 0041; after the mark is dropped, the text is
    // "A".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        // Curly single quotes become the ASCII apostrophe before conversion.
        if (unit == kLeftSingleQuote || unit == kRightSingleQuote) unit = u'\'';
        units.push_back(unit);
    }
    std::u16string_view view(units);
    if (!view.empty() && view.front() == kByteOrderMark) view.remove_prefix(1);
    ReplaceText(Utf16ToUtf8(view));
    return true;
}

bool TagText::LoadEncoded(const char *path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    // Fewer than four bytes cannot hold the magic. Any other file that does not start with it is
    // tried as the legacy form, which fails on a single bad word.
    if (bytes.size() < kMagicLength) return false;
    std::string text;
    if (bytes.compare(0, kMagicLength, kRotatedMagic) == 0) {
        // The bare magic holds no document.
        if (bytes.size() == kMagicLength) return false;
        text = DecodeRotated(std::string_view(bytes).substr(kMagicLength));
    } else if (!DecodeLegacy(bytes, &text)) {
        return false;
    }
    ReplaceText(std::string(UpToZero(text)));
    return true;
}

// --- saving ---

bool TagText::Save(const char *path) const {
    return WriteFileReplacing(path, text_);
}

bool TagText::SaveWithNewline(const char *path) const {
    return WriteFileReplacing(path, text_ + "\n");
}

bool TagText::SaveUtf16(const char *path) const {
    // The byte-order mark comes first, and LoadUtf16 and SetTextUtf16 strip it on the way back.
    std::u16string units(1, kByteOrderMark);
    units += WideToUtf16(Utf8OrLatin1ToWString(text_));
    return WriteFileReplacing(path, Utf16LeBytes(units));
}

bool TagText::SaveLegacy(const char *path) const {
    return WriteFileReplacing(path, EncodeLegacy(text_));
}

bool TagText::SaveEncoded(const char *path) const {
    // Empty text is refused, matching LoadEncoded's refusal of a file that holds only the magic.
    if (text_.empty()) return false;
    return WriteFileReplacing(path, EncodeRotated(text_));
}

// --- std::string forms ---

bool TagText::LoadPlain(const std::string &path) {
    // These forms forward through c_str, so a path containing a zero byte ends there.
    return LoadPlain(path.c_str());
}
bool TagText::LoadUtf16(const std::string &path) {
    return LoadUtf16(path.c_str());
}
bool TagText::LoadEncoded(const std::string &path) {
    return LoadEncoded(path.c_str());
}
bool TagText::Save(const std::string &path) const {
    return Save(path.c_str());
}
bool TagText::SaveWithNewline(const std::string &path) const {
    return SaveWithNewline(path.c_str());
}
bool TagText::SaveUtf16(const std::string &path) const {
    return SaveUtf16(path.c_str());
}
bool TagText::SaveLegacy(const std::string &path) const {
    return SaveLegacy(path.c_str());
}
bool TagText::SaveEncoded(const std::string &path) const {
    return SaveEncoded(path.c_str());
}
