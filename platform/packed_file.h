#pragma once
// Packed buffers and the ZSCF packed file. Any thread: nothing here keeps state.
//
// A packed block is the uncompressed size (8 bytes, little-endian) followed by a zlib stream.
// A ZSCF file is the magic "ZSCF" followed by one such block. Everything is done in memory in
// one pass: the source, the block and the result are held at once.
//
// Buffers returned here come from malloc: the caller frees them with free().

#include <cstddef>
#include <cstdint>

// The largest buffer packed: the block's size field is only ever written below 4 GiB.
inline constexpr uint64_t kPackMaxBytes = 0xFFFFFFFFu;
// Bytes in front of the zlib stream in a block, and in front of the block in a ZSCF file.
inline constexpr size_t kPackHeaderBytes = 8;
inline constexpr size_t kPackMagicBytes = 4;
inline constexpr char kPackFileMagic[] = "ZSCF";

// Results of PackFile and UnpackFile.
enum PackFileResult : int {
    kPackDone = 0,
    kPackBadPath = -1,       // a path is null or empty
    kPackSourceFailed = -2,  // source cannot be opened, measured or read; not a ZSCF file
    kPackShortWrite = -3,    // the target received fewer bytes than it should
    kPackNoMemory = -4,      // no memory for the source's contents
    kPackFailed = -5,        // packing or unpacking failed, or the target cannot be created
};

// Packs `size` bytes; on success `size` becomes the block's length (8 + stream). Null for null
// data, an empty buffer, a buffer of 4 GiB or more, or a compressor failure.
void *PackBuffer(const void *data, uint64_t &size);
// Unpacks a block of `size` bytes; on success `size` becomes the unpacked length. Null for a
// block of 8 bytes or fewer, a corrupt or truncated stream, a stored size too small for the
// data, or a stored size no zlib stream of this length can expand to (checked before anything
// is allocated, so a forged size costs nothing).
void *UnpackBuffer(const void *block, uint64_t &size);

// The same operations under their second names.
void *PackMemory(const void *data, uint64_t &size);
void *UnpackMemory(const void *block, uint64_t &size);

// Packs the source file into a ZSCF file at `target` (created or truncated). A target whose
// write fails is left as far as it was written.
int PackFile(const char *source, const char *target);
// Unpacks a ZSCF file into `target`. Nothing is created unless the whole file unpacked.
int UnpackFile(const char *source, const char *target);
