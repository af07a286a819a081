// KeyPictureWait: the pictures from the start of a media begin at its first key picture.

#include "media/key_picture_wait.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

void KeyPictureWait::Begin(int pictures, int timeBaseNum, int timeBaseDen) {
    Cancel();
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
    timed_ = false;
    earliestUs_ = latestUs_ = 0;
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
    if (waiting_ && (++reads_ >= kMaxReads || GivesUp())) End(out);
}

void KeyPictureWait::Hold(PacketPtr packet) {
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts != AV_NOPTS_VALUE && timeBaseDen_ != 0) {
        const int64_t us =
            av_rescale_q(ts, AVRational{timeBaseNum_, timeBaseDen_}, AVRational{1, 1000000});
        earliestUs_ = timed_ ? std::min(earliestUs_, us) : us;
        latestUs_ = timed_ ? std::max(latestUs_, us) : us;
        timed_ = true;
    }
    heldBytes_ += packet->size;
    held_.push_back(std::move(packet));
}

void KeyPictureWait::End(std::vector<PacketPtr> *out) {
    for (PacketPtr &packet : held_) out->push_back(std::move(packet));
    Cancel();
}

bool KeyPictureWait::GivesUp() const {
    return heldBytes_ >= kMaxHeldBytes || (timed_ && latestUs_ - earliestUs_ > kMaxWaitUs);
}
