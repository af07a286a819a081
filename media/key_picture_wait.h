#pragma once
// KeyPictureWait: holds the pictures read from the start of a media back until its first key
// picture, so that their decoder starts there. A recording begins wherever the recorder started,
// mostly part-way through a group of pictures that refer to pictures before the cut. Some
// decoders (HEVC) do not wait for a key picture themselves: they show those pictures made up
// against grey references, then leave out the leading pictures of the key picture, and pictures
// counted from the first one shown run ahead of the sound.
//
// Bounded, so that no picture is lost: a stream that marks no key picture within a few seconds
// of its pictures (or a few thousand packets, or the end of the input) has all it held passed on,
// and plays from its start as if there had been no wait.
//
// Not locked: its owner guards it (the media reader's demuxer lock).

#include <cstdint>
#include <vector>

#include "media/ffmpeg_handles.h"

class KeyPictureWait {
public:
    // How long the wait lasts at most: pictures this far past the earliest one held, this many
    // packets read, this many bytes held.
    static constexpr int64_t kMaxWaitUs = 5000000;
    static constexpr int kMaxReads = 4096;
    static constexpr int64_t kMaxHeldBytes = 64 * 1024 * 1024;

    // Waits for the first key picture of stream `pictures`, whose time base is given.
    void Begin(int pictures, int timeBaseNum, int timeBaseDen);
    // Stops waiting and drops what is held (a seek lands on a key picture of its own).
    void Cancel();
    bool Waiting() const { return waiting_; }

    // Takes the next packet read and appends to `out`, oldest first, what passes on now: the
    // packets of other streams at once, the pictures from the first key picture on (those held
    // before it are dropped), and everything held once the wait gives up.
    void Take(PacketPtr packet, std::vector<PacketPtr> *out);
    // The input ended before a key picture came: what is held passes on.
    void End(std::vector<PacketPtr> *out);

private:
    void Hold(PacketPtr packet);
    bool GivesUp() const;

    bool waiting_ = false;
    int pictures_ = -1;
    int timeBaseNum_ = 0, timeBaseDen_ = 1;
    std::vector<PacketPtr> held_;
    int64_t heldBytes_ = 0;
    int reads_ = 0;
    int64_t earliestUs_ = -1, latestUs_ = -1;  // of the pictures held with a time; -1 none
};
