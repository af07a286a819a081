#include "platform/packed_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files.h"

namespace {

// Deflate never expands more than about 1032:1, so a block whose stored size exceeds this for
// its stream length cannot be genuine and is refused before the size sizes an allocation.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
// A ZSCF file holds the magic and a block's size field at least.
constexpr int64_t kPackFileMinBytes = 12;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using MallocPtr = std::unique_ptr<unsigned char, FreeDeleter>;

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void PutLe64(unsigned char *out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLe64(const unsigned char *in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

bool Empty(const char *path) {
    return !path || !*path;
}

// malloc that gives a freeable pointer for 0 bytes too.
unsigned char *Allocate(uint64_t n) {
    if (n > SIZE_MAX) return nullptr;
    return static_cast<unsigned char *>(std::malloc(n ? static_cast<size_t>(n) : 1));
}

// The length of an open file, leaving it positioned at the start; -1 on failure.
int64_t MeasureAndRewind(FILE *f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(f);
    if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return -1;
    return length;
}

// Writes the pieces to a new target. kPackFailed when it cannot be created or the first
// piece (the magic) falls short, kPackShortWrite when a later piece or the close falls short.
int WriteTarget(const char *target, const void *head, size_t headBytes, const void *body,
                size_t bodyBytes) {
    FILE *f = OpenFileUtf8(target, "wb");
    if (!f) return kPackFailed;
    if (headBytes && std::fwrite(head, 1, headBytes, f) != headBytes) {
        std::fclose(f);
        return kPackFailed;
    }
    const bool bodyWritten = std::fwrite(body, 1, bodyBytes, f) == bodyBytes;
    // Buffered bytes reach the disk at the close: a failing close lost some of them.
    const bool closed = std::fclose(f) == 0;
    return bodyWritten && closed ? kPackDone : kPackShortWrite;
}

}  // namespace

void *PackBuffer(const void *data, uint64_t &size) {
    if (!data || size == 0 || size > kPackMaxBytes) return nullptr;
    const uLong bound = compressBound(static_cast<uLong>(size));
    MallocPtr block(Allocate(static_cast<uint64_t>(bound) + kPackHeaderBytes));
    if (!block) return nullptr;
    PutLe64(block.get(), size);
    uLongf streamBytes = bound;
    if (compress(block.get() + kPackHeaderBytes, &streamBytes, static_cast<const Bytef *>(data),
                 static_cast<uLong>(size)) != Z_OK)
        return nullptr;
    size = static_cast<uint64_t>(streamBytes) + kPackHeaderBytes;
    return block.release();
}

void *UnpackBuffer(const void *block, uint64_t &size) {
    if (!block || size <= kPackHeaderBytes) return nullptr;
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    const uint64_t streamBytes = size - kPackHeaderBytes;
    const uint64_t stored = GetLe64(bytes);
    // Blocks are only ever written with sizes below 4 GiB; a larger size is damage.
    if (stored > kPackMaxBytes) return nullptr;
    const uint64_t limit =
        streamBytes > kPackMaxBytes ? UINT64_MAX : streamBytes * kMaxInflateRatio + kInflateSlack;
    if (stored > limit) return nullptr;
    MallocPtr out(Allocate(stored));
    if (!out) return nullptr;
    uLongf produced = static_cast<uLongf>(stored);
    if (uncompress(out.get(), &produced, bytes + kPackHeaderBytes,
                   static_cast<uLong>(streamBytes)) != Z_OK)
        return nullptr;
    size = produced;
    return out.release();
}

void *PackMemory(const void *data, uint64_t &size) {
    return PackBuffer(data, size);
}

void *UnpackMemory(const void *block, uint64_t &size) {
    return UnpackBuffer(block, size);
}

int PackFile(const char *source, const char *target) {
    if (Empty(source) || Empty(target)) return kPackBadPath;
    FilePtr in(OpenFileUtf8(source, "rb"));
    if (!in) return kPackSourceFailed;
    const int64_t length = MeasureAndRewind(in.get());
    if (length < 0) return kPackSourceFailed;
    // PackBuffer would refuse it anyway; do not read gigabytes first.
    if (static_cast<uint64_t>(length) > kPackMaxBytes) return kPackFailed;
    MallocPtr contents(Allocate(static_cast<uint64_t>(length)));
    if (!contents) return kPackNoMemory;
    const size_t read = std::fread(contents.get(), 1, static_cast<size_t>(length), in.get());
    in.reset();
    if (read != static_cast<size_t>(length)) return kPackSourceFailed;

    uint64_t size = static_cast<uint64_t>(length);
    MallocPtr block(static_cast<unsigned char *>(PackBuffer(contents.get(), size)));
    if (!block) return kPackFailed;
    contents.reset();
    return WriteTarget(target, kPackFileMagic, kPackMagicBytes, block.get(),
                       static_cast<size_t>(size));
}

int UnpackFile(const char *source, const char *target) {
    if (Empty(source) || Empty(target)) return kPackBadPath;
    FilePtr in(OpenFileUtf8(source, "rb"));
    if (!in) return kPackSourceFailed;
    const int64_t length = MeasureAndRewind(in.get());
    if (length < kPackFileMinBytes) return kPackSourceFailed;
    char magic[kPackMagicBytes];
    if (std::fread(magic, 1, kPackMagicBytes, in.get()) != kPackMagicBytes ||
        std::memcmp(magic, kPackFileMagic, kPackMagicBytes) != 0)
        return kPackSourceFailed;
    const uint64_t blockBytes = static_cast<uint64_t>(length) - kPackMagicBytes;
    MallocPtr block(Allocate(blockBytes));
    if (!block) return kPackNoMemory;
    const size_t read = std::fread(block.get(), 1, static_cast<size_t>(blockBytes), in.get());
    in.reset();
    if (read != blockBytes) return kPackSourceFailed;

    uint64_t size = blockBytes;
    MallocPtr unpacked(static_cast<unsigned char *>(UnpackBuffer(block.get(), size)));
    if (!unpacked) return kPackFailed;
    block.reset();
    return WriteTarget(target, nullptr, 0, unpacked.get(), static_cast<size_t>(size));
}
