#include "media/z_wav.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files.h"

namespace {

// The format record: the fields of a PCM "fmt " chunk and of the extensible one after them.
constexpr int kRecordBytes = 44;
constexpr uint32_t kMaxFormatChunk = 40;
constexpr int kPcmRecordBytes = 20;
constexpr int kExtensibleRecordBytes = 40;
// No sound device plays faster; a rate above it is a damaged or forged header, and the players
// would size a quarter second of it (a gigabyte at 1 GHz) before finding that out.
constexpr uint32_t kMaxSampleRate = 768000;
// Offsets inside the record.
constexpr int kTagAt = 0, kChannelsAt = 2, kRateAt = 4, kByteRateAt = 8, kBlockAlignAt = 12,
              kBitsAt = 14, kValidBitsAt = 18, kSubFormatAt = 24;

uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IdIs(const uint8_t *id, const char *upper, const char *lower) {
    return std::memcmp(id, upper, 4) == 0 || std::memcmp(id, lower, 4) == 0;
}

bool KnownSampleWidth(uint16_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

int64_t FileSizeOf(FILE *file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

bool ZWav::Open(const char *path) {
    Close();
    if (!path) return false;
    file_.reset(OpenFileUtf8(path, "rb"));
    if (!file_) return false;
    FILE *f = file_.get();
    const int64_t fileSize = FileSizeOf(f);
    uint8_t head[12];
    if (fileSize < 12 || std::fread(head, 1, sizeof head, f) != sizeof head ||
        !IdIs(head, "RIFF", "riff") || !IdIs(head + 8, "WAVE", "wave")) {
        Close();
        return false;
    }

    uint8_t record[kRecordBytes] = {};
    uint16_t lastTag = 0;
    for (;;) {
        uint8_t header[8];
        const int64_t at = ftello(f);
        if (at < 0 || std::fread(header, 1, sizeof header, f) != sizeof header) break;
        const uint32_t size = Le32(header + 4);
        const int64_t body = at + 8;
        if (IdIs(header, "data", "DATA")) {
            if (TakeDataChunk(record, lastTag, body, size, fileSize)) return true;
            break;
        }
        if (IdIs(header, "fmt ", "FMT ") && size <= kMaxFormatChunk) {
            uint8_t chunk[kMaxFormatChunk] = {};
            if (std::fread(chunk, 1, size, f) == size && size >= 2) {
                lastTag = Le16(chunk + kTagAt);
                if (lastTag == kFormatPcm) std::memcpy(record, chunk, kPcmRecordBytes);
                if (lastTag == kFormatExtensible)
                    std::memcpy(record, chunk, kExtensibleRecordBytes);
            }
        }
        // A chunk of odd size is followed by a pad byte.
        const int64_t next = body + size + (size & 1);
        if (next > fileSize || fseeko(f, next, SEEK_SET) != 0) break;
    }
    Close();
    return false;
}

bool ZWav::TakeDataChunk(const uint8_t *record, uint16_t lastTag, int64_t offset, uint32_t size,
                         int64_t fileSize) {
    const uint16_t channels = Le16(record + kChannelsAt);
    const uint32_t rate = Le32(record + kRateAt);
    const uint16_t blockAlign = Le16(record + kBlockAlignAt);
    const uint16_t bits = Le16(record + kBitsAt);
    const uint16_t tag = Le16(record + kTagAt);
    // Everything later sizes reads and buffers from these: they must describe real PCM.
    if (channels == 0 || rate == 0 || rate > kMaxSampleRate || !KnownSampleWidth(bits) ||
        blockAlign == 0 || blockAlign != static_cast<uint32_t>(channels) * (bits / 8))
        return false;
    if (tag == kFormatExtensible && Le16(record + kValidBitsAt) > bits) return false;
    if (offset > UINT32_MAX) return false;

    // A data chunk that claims more than the file holds (a file cut short, or a size left
    // unknown by a streaming writer) is read as far as the file goes, in whole frames.
    int64_t available = std::min<int64_t>(size, fileSize - offset);
    available -= available % blockAlign;
    channels_ = channels;
    sampleRate_ = rate;
    byteRate_ = Le32(record + kByteRateAt);
    blockAlign_ = blockAlign;
    bitsPerSample_ = bits;
    formatCode_ = tag == kFormatExtensible ? Le32(record + kSubFormatAt) : 0;
    formatTag_ = lastTag;
    dataSize_ = static_cast<uint32_t>(std::max<int64_t>(0, available));
    dataOffset_ = static_cast<uint32_t>(offset);
    return fseeko(file_.get(), offset, SEEK_SET) == 0;
}

int64_t ZWav::Remaining() const {
    if (!file_) return 0;
    const int64_t at = ftello(file_.get());
    if (at < 0) return 0;
    return std::max<int64_t>(0, static_cast<int64_t>(dataOffset_) + dataSize_ - at);
}

int ZWav::Read(void *buffer, int length) {
    if (!file_ || !buffer || length <= 0) return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(length, Remaining()));
    return static_cast<int>(std::fread(buffer, 1, n, file_.get()));
}

std::unique_ptr<uint8_t[]> ZWav::ReadAlloc(int *length) {
    if (!length) return nullptr;
    const int64_t n = std::min<int64_t>(*length, Remaining());
    *length = 0;
    if (n <= 0) return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n]);
    if (!block) return nullptr;
    *length = static_cast<int>(std::fread(block.get(), 1, static_cast<size_t>(n), file_.get()));
    return block;
}

void ZWav::Rewind() {
    if (file_) fseeko(file_.get(), dataOffset_, SEEK_SET);
}
