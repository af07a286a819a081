// KeyPictureWait: the pictures from the start of a media begin at its first key picture.

#include "media/key_picture_wait.h"

#include <algorithm>

#include "media/packet_time.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

void KeyPictureWait::Begin(int pictures, int timeBaseNum, int timeBaseDen) {
    Cancel();
    // A negative stream index leaves the wait off, so Take passes every packet straight on.
    waiting_ = pictures >= 0;
    pictures_ = pictures;
    timeBaseNum_ = timeBaseNum;
    timeBaseDen_ = timeBaseDen;
}

void KeyPictureWait::Cancel() {
    waiting_ = false;
    held_.clear();
    heldBytes_ = 0;
    reads_ = 0;
    earliestUs_ = latestUs_ = -1;
}

void KeyPictureWait::Take(PacketPtr packet, std::vector<PacketPtr> *out) {
    const bool picture = packet->stream_index == pictures_;
    // The decoder starts here: the pictures before it could only be shown made up.
    if (waiting_ && picture && (packet->flags & AV_PKT_FLAG_KEY)) Cancel();
    if (!waiting_ || !picture) {
        out->push_back(std::move(packet));
    } else {
        Hold(std::move(packet));
    }
    // Every packet taken counts toward the reads, other streams included; once a bound is reached,
    // the held pictures go out after the current packet.
    if (waiting_ && (++reads_ >= kMaxReads || GivesUp())) End(out);
}

void KeyPictureWait::Hold(PacketPtr packet) {
    const int64_t us = PacketTimeUs(packet.get(), timeBaseNum_, timeBaseDen_);
    // A packet whose time comes out negative adds only to the bytes, not to the span.
    if (us >= 0) {
        earliestUs_ = earliestUs_ < 0 ? us : std::min(earliestUs_, us);
        latestUs_ = std::max(latestUs_, us);
    }
    heldBytes_ += packet->size;
    held_.push_back(std::move(packet));
}

void KeyPictureWait::End(std::vector<PacketPtr> *out) {
    for (PacketPtr &packet : held_) out->push_back(std::move(packet));
    // Cancel clears the emptied entries and ends the wait, so later pictures pass straight on.
    Cancel();
}

bool KeyPictureWait::GivesUp() const {
    // For example, with the earliest held picture at 1.0 s, one at 6.1 s spans 5.1 s, beyond 5 s,
    // so the wait gives up.
    return heldBytes_ >= kMaxHeldBytes ||
           (earliestUs_ >= 0 && latestUs_ - earliestUs_ > kMaxWaitUs);
}
