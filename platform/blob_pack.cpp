/*
 * Reads and writes the IfmPack format. blobs_ and sizes_ are parallel arrays with one entry per
 * blob. Files load through LoadFile and ReadBlobs; images load through AttachMemory or LoadMemory
 * and ReadImage. Both load paths check every size with DecodeSizes and gather new blobs in a
 * BlobArray, which frees the partial work on failure and hands it to blobs_ through Adopt on
 * success. WriteHead builds the header for both SaveFile and ToMemory, and OpenPack nests a
 * non-owning pack over one blob.
 */
#include "platform/blob_pack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"

namespace {

struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// This is the largest value a 32-bit size field holds; AddFile refuses longer files.
constexpr uint64_t kMaxBlobBytes = 0xFFFFFFFFu;
constexpr size_t kSizeBytes = 4;

uint32_t GetLe32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

void PutLe32(uint8_t *out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool HasTagPrefix(const uint8_t *tag) {
    return std::memcmp(tag, IfmPack::kTagPrefix, 3) == 0;
}

// The tag bytes as text, up to a zero byte.
std::string TagText(const uint8_t *tag) {
    // Bytes "IFMA" followed by four zeros give "IFMA"; eight non-zero bytes give all eight.
    const void *zero = std::memchr(tag, 0, IfmPack::kTagBytes);
    const size_t n =
        zero ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - tag) : IfmPack::kTagBytes;
    return std::string(reinterpret_cast<const char *>(tag), n);
}

// The length of an open file, leaving it at the start; -1 when it cannot be measured.
int64_t MeasureAndRewind(FILE *f) {
    // The file is left at offset 0 because the callers read the contents from the start right
    // after this.
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t length = ftello(f);
    if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return -1;
    return length;
}

bool ReadExactly(FILE *f, void *out, size_t n) {
    return n == 0 || std::fread(out, 1, n, f) == n;
}

// Decodes `count` sizes, each checked against the bytes still `available` after the ones
// before it, so the blobs together never claim more than is there. Null when they do or
// without memory; a count of 0 gives an empty (non-null) array.
std::unique_ptr<uint32_t[]> DecodeSizes(const uint8_t *bytes, uint32_t count, uint64_t available) {
    // Example: with count 2 and 10 bytes available, sizes 6 and 5 fail, because the first leaves
    // only 4 bytes for the second.
    std::unique_ptr<uint32_t[]> sizes(new (std::nothrow) uint32_t[count]);
    if (!sizes) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        sizes[i] = GetLe32(bytes + kSizeBytes * i);
        if (sizes[i] > available) return nullptr;
        available -= sizes[i];
    }
    return sizes;
}

// Blobs made so far, freed unless handed over.
class BlobArray {
public:
    // When owned is false (an attached image), the destructor never deletes the pointers, which
    // point into the caller's memory. Add does not check bounds, so callers add at most `count`
    // items.
    BlobArray(uint32_t count, bool owned)
        : items_(new (std::nothrow) void *[count ? count : 1]), owned_(owned) {}
    ~BlobArray() {
        if (owned_ && items_)
            for (uint32_t i = 0; i < made_; ++i) delete[] static_cast<uint8_t *>(items_[i]);
    }
    bool Ok() const { return items_ != nullptr; }
    void Add(void *blob) { items_[made_++] = blob; }
    // Setting made_ to 0 and releasing items_ means the destructor frees nothing after the
    // handover.
    void **Release() {
        made_ = 0;
        return items_.release();
    }

private:
    std::unique_ptr<void *[]> items_;
    uint32_t made_ = 0;
    bool owned_;
};

}  // namespace

IfmPack::IfmPack() : tag_(kNewTag) {}

IfmPack::IfmPack(const std::string &tag) : tag_(tag) {}

IfmPack::~IfmPack() {
    Clear();
}

// ownsBlobs_ is not reset, so an attached pack stays non-owning after clearing.
void IfmPack::Clear() {
    if (ownsBlobs_)
        for (uint32_t i = 0; i < blobs_.count; ++i)
            delete[] static_cast<uint8_t *>(blobs_.items[i]);
    blobs_.Clear();
    delete[] sizes_;
    sizes_ = nullptr;
    tag_ = kClearedTag;
}

// sizes_ is copied into an array one entry longer on each append. It is replaced only after that
// allocation succeeds, so running out of memory leaves the pack unchanged. The UINT32_MAX check
// keeps count + 1 from wrapping to 0.
bool IfmPack::Append(uint8_t *blob, uint32_t size) {
    const uint32_t count = blobs_.count;
    if (count == UINT32_MAX) return false;
    uint32_t *grown = new (std::nothrow) uint32_t[count + 1];
    if (!grown) return false;
    if (count) std::memcpy(grown, sizes_, count * sizeof(uint32_t));
    grown[count] = size;
    delete[] sizes_;
    sizes_ = grown;
    blobs_.PushBack(blob);
    return true;
}

bool IfmPack::AddBlob(const void *data, uint32_t size) {
    if (!ownsBlobs_ || (!data && size)) return false;
    // A zero size still allocates an array, so every owned blob is a distinct non-null pointer.
    uint8_t *blob = new (std::nothrow) uint8_t[size];
    if (!blob) return false;
    if (size) std::memcpy(blob, data, size);
    if (Append(blob, size)) return true;
    delete[] blob;
    return false;
}

bool IfmPack::AddFile(const std::string &path) {
    if (path.empty() || !ownsBlobs_) return false;
    FilePtr f(OpenFileUtf8(path.c_str(), "rb"));
    if (!f) return false;
    const int64_t length = MeasureAndRewind(f.get());
    // A file of exactly 4 GiB is 0x100000000 bytes, which is over the limit and refused.
    if (length < 0 || static_cast<uint64_t>(length) > kMaxBlobBytes) return false;
    const uint32_t size = static_cast<uint32_t>(length);
    std::unique_ptr<uint8_t[]> blob(new (std::nothrow) uint8_t[size]);
    if (!blob || !ReadExactly(f.get(), blob.get(), size)) return false;
    if (!Append(blob.get(), size)) return false;
    // Ownership passes to the pack only after Append succeeds; otherwise the unique_ptr frees the
    // blob.
    blob.release();
    return true;
}

const uint8_t *IfmPack::GetBlob(uint32_t index) const {
    return static_cast<const uint8_t *>(blobs_.GetAt(index));
}

uint32_t IfmPack::GetBlobSize(uint32_t index) const {
    return index < blobs_.count && sizes_ ? sizes_[index] : 0;
}

bool IfmPack::SaveBlob(uint32_t index, const std::string &path) const {
    if (index >= blobs_.count) return false;
    FILE *f = OpenFileUtf8(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t size = sizes_[index];
    const bool written = size == 0 || std::fwrite(GetBlob(index), 1, size, f) == size;
    // Flush and close are both checked because buffered write errors can surface only there.
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    return written && flushed && closed;
}

IfmPack *IfmPack::OpenPack(uint32_t index) const {
    const uint8_t *blob = GetBlob(index);
    if (!blob) return nullptr;
    IfmPack *inner = new (std::nothrow) IfmPack;
    if (!inner) return nullptr;
    // The inner pack is bounded by this blob's recorded size and does not own its blobs.
    if (inner->AttachMemory(blob, sizes_[index])) return inner;
    delete inner;
    return nullptr;
}

void IfmPack::DeletePack(IfmPack *pack) {
    delete pack;
}

bool IfmPack::LoadFile(const std::string &path) {
    if (path.empty() || !ownsBlobs_) return false;
    FilePtr f(OpenFileUtf8(path.c_str(), "rb"));
    if (!f) return false;
    const int64_t length = MeasureAndRewind(f.get());
    if (length < 0) return false;
    uint8_t tag[kTagBytes];
    if (!ReadExactly(f.get(), tag, kTagBytes)) {
        Clear();
        return false;
    }
    // The prefix is checked before Clear, so a file that is not a pack leaves the current contents
    // untouched.
    if (!HasTagPrefix(tag)) return false;
    Clear();
    tag_ = TagText(tag);

    // The 8-byte tag read succeeded, so the length is at least 8 and the subtraction cannot wrap.
    if (ReadBlobs(f.get(), static_cast<uint64_t>(length) - kTagBytes)) return true;
    Clear();
    return false;
}

// Every count and size is checked against what the file still holds before it sizes an
// allocation: a damaged file fails without asking for gigabytes.
bool IfmPack::ReadBlobs(FILE *f, uint64_t remaining) {
    uint8_t countBytes[kSizeBytes];
    // Example: 20 bytes after the tag. The count takes 4 and leaves 16, and a count of 3 passes (3
    // ≤ 4). The sizes take 12 and leave 4, so sizes 1, 1, 2 pass and 1, 1, 3 fail.
    if (remaining < kSizeBytes || !ReadExactly(f, countBytes, kSizeBytes)) return false;
    remaining -= kSizeBytes;
    const uint32_t count = GetLe32(countBytes);
    if (count > remaining / kSizeBytes) return false;
    const size_t sizeBytes = kSizeBytes * static_cast<size_t>(count);
    std::unique_ptr<uint8_t[]> encoded(new (std::nothrow) uint8_t[sizeBytes]);
    if (!encoded || !ReadExactly(f, encoded.get(), sizeBytes)) return false;
    std::unique_ptr<uint32_t[]> sizes = DecodeSizes(encoded.get(), count, remaining - sizeBytes);
    if (!sizes) return false;
    BlobArray blobs(count, true);
    if (!blobs.Ok()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *blob = new (std::nothrow) uint8_t[sizes[i]];
        if (!blob) return false;
        // The blob is added before it is read, so the BlobArray also frees it after a short read.
        blobs.Add(blob);
        if (!ReadExactly(f, blob, sizes[i])) return false;
    }
    // A count of 0 leaves sizes_ null, which keeps the rule that sizes_ is null when there are no
    // blobs.
    sizes_ = count ? sizes.release() : nullptr;
    blobs_.Adopt(blobs.Release(), count);
    return true;
}

bool IfmPack::SaveFile(const std::string &path) const {
    const uint32_t count = blobs_.count;
    // An empty pack is refused before the file is opened, so no file appears.
    if (count == 0 || !sizes_) return false;
    FILE *f = OpenFileUtf8(path.c_str(), "wb");
    if (!f) return false;
    // The head holds the tag, the count and one size per blob: 2 blobs give 12 + 8 = 20 bytes.
    const size_t headBytes = kHeaderBytes + kSizeBytes * static_cast<size_t>(count);
    std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[headBytes]);
    bool ok = head != nullptr;
    if (ok) {
        WriteHead(head.get());
        ok = std::fwrite(head.get(), 1, headBytes, f) == headBytes;
    }
    // An empty blob has nothing to write and is complete as it is.
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = sizes_[i] == 0 || std::fwrite(GetBlob(i), 1, sizes_[i], f) == sizes_[i];
    // The call comes before `&& ok`, so flush and close always run, even after a failed write.
    ok = std::fflush(f) == 0 && ok;
    // Only what this call wrote is removed: never a device or a fifo that the path named.
    struct stat info {};
    // fstat needs the descriptor, so it must run before fclose.
    const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
    ok = std::fclose(f) == 0 && ok;
    if (!ok && regular) RemoveFile(path);
    return ok;
}

void IfmPack::WriteHead(uint8_t *out) const {
    std::memset(out, 0, kTagBytes);
    // A tag longer than 8 bytes is cut to 8; a shorter one is padded with the zero bytes from the
    // memset.
    std::memcpy(out, tag_.data(), std::min(tag_.size(), kTagBytes));
    PutLe32(out + kTagBytes, blobs_.count);
    for (uint32_t i = 0; i < blobs_.count; ++i)
        PutLe32(out + kHeaderBytes + kSizeBytes * i, sizes_[i]);
}

bool IfmPack::ReadImage(const uint8_t *image, size_t length, bool copy) {
    // Clearing first means every failure below leaves the pack empty. The prefix failure sets
    // kNewTag; the later failures call Clear and so end with kClearedTag.
    Clear();
    // The length check comes first, so a short image is never read past its end.
    if (length < kTagBytes || !HasTagPrefix(image)) {
        tag_ = kNewTag;
        return false;
    }
    tag_ = TagText(image);
    if (length < kHeaderBytes) {
        Clear();
        return false;
    }
    const uint32_t count = GetLe32(image + kTagBytes);
    const size_t available = length - kHeaderBytes;
    std::unique_ptr<uint32_t[]> sizes;
    // The count is checked before `available - 4 × count` is computed, so the subtraction cannot
    // wrap. Example: length 20 leaves 8 bytes, so count 2 fits only when both sizes are 0.
    if (count <= available / kSizeBytes)
        sizes = DecodeSizes(image + kHeaderBytes, count, available - kSizeBytes * count);
    if (!sizes) {
        Clear();
        return false;
    }
    BlobArray blobs(count, copy);
    if (!blobs.Ok()) {
        Clear();
        return false;
    }
    const uint8_t *next = image + kHeaderBytes + kSizeBytes * static_cast<size_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (copy) {
            uint8_t *blob = new (std::nothrow) uint8_t[sizes[i]];
            if (!blob) {
                Clear();
                return false;
            }
            if (sizes[i]) std::memcpy(blob, next, sizes[i]);
            blobs.Add(blob);
        } else {
            blobs.Add(const_cast<uint8_t *>(next));
        }
        next += sizes[i];
    }
    // Ownership is given up only after success, so a failed attach leaves the pack owning.
    if (!copy) ownsBlobs_ = false;
    sizes_ = count ? sizes.release() : nullptr;
    blobs_.Adopt(blobs.Release(), count);
    return true;
}

bool IfmPack::AttachMemory(const void *image, size_t length) {
    if (!image) return false;
    return ReadImage(static_cast<const uint8_t *>(image), length, false);
}

bool IfmPack::AttachMemory(const void *image) {
    // SIZE_MAX makes the available space so large that no count or size is refused.
    return AttachMemory(image, SIZE_MAX);
}

bool IfmPack::LoadMemory(const void *image, size_t length) {
    if (!image || !ownsBlobs_) return false;
    return ReadImage(static_cast<const uint8_t *>(image), length, true);
}

bool IfmPack::LoadMemory(const void *image) {
    return LoadMemory(image, SIZE_MAX);
}

uint64_t IfmPack::GetPackedSize() const {
    // The sum uses 64 bits so that large packs do not wrap. Example: blobs of 3 and 5 bytes give
    // 12 + 8 + 8 = 28.
    uint64_t total = kHeaderBytes + kSizeBytes * static_cast<uint64_t>(blobs_.count);
    for (uint32_t i = 0; i < blobs_.count; ++i) total += sizes_[i];
    return total;
}

uint8_t *IfmPack::ToMemory() const {
    if (blobs_.count == 0 || !sizes_) return nullptr;
    const uint64_t total = GetPackedSize();
    // On builds where size_t is narrower than 64 bits, an image too large to address is refused.
    if (total > SIZE_MAX) return nullptr;
    uint8_t *out = new (std::nothrow) uint8_t[static_cast<size_t>(total)];
    if (!out) return nullptr;
    WriteHead(out);
    uint8_t *next = out + kHeaderBytes + kSizeBytes * static_cast<size_t>(blobs_.count);
    for (uint32_t i = 0; i < blobs_.count; ++i) {
        if (sizes_[i]) std::memcpy(next, GetBlob(i), sizes_[i]);
        next += sizes_[i];
    }
    return out;
}
