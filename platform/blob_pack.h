#pragma once
// IfmPack: a numbered list of byte blobs under an 8-byte tag, kept as one file or one memory
// image. Not thread-safe: a pack is used by one thread at a time.
//
// Image layout, little-endian, no padding:
//   0               8 bytes   tag, the first three "IFM" (zero bytes fill a shorter tag)
//   8               4 bytes   count of blobs
//   12              4 x count size of each blob
//   12 + 4 x count  the blobs back to back, in order
//
// A pack owns its blobs until AttachMemory points it into an image that belongs to the caller:
// from then on, for good, it refuses AddBlob, AddFile, LoadFile and LoadMemory, and neither
// Clear nor the destructor touches the blobs. The image must outlive the pack and every use
// of its blobs.
//
// Every size read from a file or from an image with a known length is checked against the
// bytes actually there before it sizes anything, so a damaged pack fails cleanly. The forms
// without a length are for images this program made itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ptr_list.h"

class IfmPack {
public:
    static constexpr size_t kTagBytes = 8;
    static constexpr size_t kHeaderBytes = 12;  // tag and count
    static constexpr const char *kTagPrefix = "IFM";
    static constexpr const char *kNewTag = "IFMNULL0";      // ends in the digit zero
    static constexpr const char *kClearedTag = "IFMNULLO";  // ends in the letter O

    IfmPack();
    explicit IfmPack(const std::string &tag);
    ~IfmPack();
    IfmPack(const IfmPack &) = delete;
    IfmPack &operator=(const IfmPack &) = delete;

    // Frees owned blobs and empties the pack; the tag becomes kClearedTag. Ownership stays.
    void Clear();

    // Appends a copy of `size` bytes. False when the pack does not own its blobs, for null data
    // with a non-zero size, or without memory.
    bool AddBlob(const void *data, uint32_t size);
    // Appends the whole contents of a file. Files of 4 GiB or more are refused: a blob's size
    // field has 32 bits.
    bool AddFile(const std::string &path);

    uint32_t GetCount() const { return blobs_.count; }
    // Null when the index is out of range.
    const uint8_t *GetBlob(uint32_t index) const;
    // 0 when the index is out of range.
    uint32_t GetBlobSize(uint32_t index) const;
    // Writes one blob to a file; true when all of it reached the file.
    bool SaveBlob(uint32_t index, const std::string &path) const;

    // A pack over a blob that is itself a pack image, without copying; null when the index is
    // out of range or the blob is no valid image. It points into this pack's blob: free it
    // with DeletePack before this pack changes or goes.
    IfmPack *OpenPack(uint32_t index) const;
    static void DeletePack(IfmPack *pack);

    // Replaces the contents with a pack file. A file whose tag does not start with "IFM" leaves
    // the pack as it was; any other failure after the file opened leaves it empty (kClearedTag).
    bool LoadFile(const std::string &path);
    // Writes the image; a file that could not be written completely is removed. An empty pack
    // is refused and creates no file.
    bool SaveFile(const std::string &path) const;

    // Replaces the contents with blobs pointing into `image` (`length` bytes). An image that
    // does not start with "IFM", or is shorter than a tag, leaves the pack empty with kNewTag;
    // one whose count or sizes run past `length` leaves it empty with kClearedTag.
    bool AttachMemory(const void *image, size_t length);
    // As above for an image made by this program; reads as far as the image says.
    bool AttachMemory(const void *image);
    // As AttachMemory, but copies the blobs and keeps owning them.
    bool LoadMemory(const void *image, size_t length);
    bool LoadMemory(const void *image);

    // Length of the image: 12 + 4 x count + the sum of the sizes.
    uint64_t GetPackedSize() const;
    // A new array holding the image (free it with delete[]); null when the pack is empty.
    uint8_t *ToMemory() const;

    void SetTag(const std::string &tag) { tag_ = tag; }
    std::string GetTag() const { return tag_; }
    bool OwnsBlobs() const { return ownsBlobs_; }

private:
    bool Append(uint8_t *blob, uint32_t size);
    bool ReadBlobs(FILE *f, uint64_t remaining);  // count, sizes and blobs after the tag
    bool ReadImage(const uint8_t *image, size_t length, bool copy);
    void WriteHead(uint8_t *out) const;  // tag, count and sizes

    PtrList blobs_;              // uint8_t arrays (new[]) when owned, else pointers into an image
    uint32_t *sizes_ = nullptr;  // exactly one per blob; null when there are none
    std::string tag_;
    bool ownsBlobs_ = true;
};
