// Where a seek lands: the reading after a seek up to the picture (or, without pictures, the sound)
// that the clock starts again at, and the search for the sound that plays from there.
//
// Containers with an index (MP4, Matroska, AVI) land on the key picture at or before the target.
// Those without one (MPEG-TS, MPEG-PS) land on whatever packet lies near it, mostly part-way
// through a group whose pictures cannot be decoded before its key picture: there the reading
// goes back and finds that key picture, so that the pictures and the sound start together.

#include <algorithm>
#include <iterator>
#include <vector>

#include "media/media_reader.h"
#include "media/packet_time.h"
#include "media/sound_layout_converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Read at most this many packets to find the first picture after a seek.
constexpr int kSeekReadPackets = 63;
// Sound that starts this soon after where a seek landed plays there; sound that starts later is
// a late start, and the pictures go on without it.
constexpr int64_t kSoundNearLandingUs = 500000;
// Pictures read this far past the landing without any sound in between: there is none there.
// Well beyond how far apart files keep the sound and the pictures of one moment.
constexpr int64_t kSoundSearchUs = 2000000;
// The key picture of the group a seek landed in is searched for from this far before the target,
// then from further back: broadcast groups last from half a second to a few seconds.
constexpr int64_t kKeySearchBackUs[] = {1000000, 5000000};
// The search reads at most this far past the target, and this many packets.
constexpr int64_t kKeySearchAheadUs = 5000000;
constexpr int kKeySearchPackets = 4096;

// Finds, among packets read in order from before a target, the key picture the media lands on:
// the last one at or before the target or, when told to take it, the first one after it. It keeps
// the packets of the played streams from there on. Pictures before the key picture are dropped
// (the decoder could not show them); sound before it is kept for the search for the sound at the
// landing, which drops what ends before the landing.
class KeyPictureSearch {
public:
    KeyPictureSearch(int64_t targetUs, bool takeLaterKey)
        : targetUs_(targetUs),
          limitUs_(targetUs + kKeySearchAheadUs),
          takeLaterKey_(takeLaterKey) {}

    // Takes the next packet; false once the search is over (found, or given up).
    bool Take(PacketPtr packet, bool picture, int64_t timeUs) {
        if (!picture) {
            kept_.push_back(std::move(packet));
            return timeUs <= limitUs_;
        }
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && timeUs >= 0;
        if (key && (timeUs <= targetUs_ || (takeLaterKey_ && !Found()))) {
            LandOn(std::move(packet), timeUs);
            return timeUs <= targetUs_;
        }
        if (!Found()) return timeUs <= (takeLaterKey_ ? limitUs_ : targetUs_);
        kept_.push_back(std::move(packet));
        // A picture past the target: no later key picture lies at or before it.
        return timeUs <= targetUs_;
    }

    bool Found() const { return landingUs_ >= 0; }
    int64_t LandingUs() const { return landingUs_; }
    std::vector<PacketPtr> TakePackets() { return std::move(kept_); }

private:
    void LandOn(PacketPtr packet, int64_t timeUs) {
        const int pictures = packet->stream_index;
        kept_.erase(
            std::remove_if(kept_.begin(), kept_.end(),
                           [pictures](const PacketPtr &p) { return p->stream_index == pictures; }),
            kept_.end());
        landingUs_ = timeUs;
        kept_.push_back(std::move(packet));
    }

    const int64_t targetUs_, limitUs_;
    const bool takeLaterKey_;
    int64_t landingUs_ = -1;
    std::vector<PacketPtr> kept_;
};

}  // namespace

void MediaReader::FlushQueuesAndRings() {
    // A seek lands on a key picture of its own.
    keyWait_.Cancel();
    FreeQueue(VideoStream());
    FreeQueue(AudioStream());
    for (int i = 0; videoRing_ && i < videoRingEntries; ++i) videoRing_[i].valid.store(0);
    for (int i = 0; audioRing_ && i < audioRingEntries; ++i) audioRing_[i].valid.store(0);
    if (videoContext_) avcodec_flush_buffers(videoContext_.get());
    if (audioContext_) avcodec_flush_buffers(audioContext_.get());
    // Sound the converter holds back belongs to the old position.
    soundConverter_->Reset();
}

bool MediaReader::MoveDemuxer(int64_t timeUs) {
    blockingStart_.store(BlockingNow());
    const int ret = av_seek_frame(format_.get(), -1, timeUs, AVSEEK_FLAG_BACKWARD);
    blockingStart_.store(0);
    return ret >= 0;
}

MediaReader::SeekRead MediaReader::ReadSeekPacket(SeekPacket *out) {
    if (abort_.load() || workers_->sharedStop.load()) return SeekRead::kStopped;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return SeekRead::kStopped;
    blockingStart_.store(BlockingNow());
    const int ret = av_read_frame(format_.get(), packet.get());
    blockingStart_.store(0);
    if (ret < 0) {
        // No I/O error recorded, or the end of the file: the media ended. Other errors (and
        // "try again") are passed over.
        const bool ended = ret != AVERROR(EAGAIN) &&
                           (!format_->pb || !format_->pb->error || avio_feof(format_->pb));
        return ended ? SeekRead::kEnd : SeekRead::kRead;
    }
    const int index = packet->stream_index;
    if (PicturesPlayed() && index == videoIndex_.load()) {
        out->picture = true;
        out->timeUs = PacketTimeUs(packet.get(), videoTbNum_, videoTbDen_);
    } else if (audioContext_ && index == audioIndex_.load()) {
        out->timeUs = PacketTimeUs(packet.get(), audioTbNum_, audioTbDen_);
    } else {
        return SeekRead::kRead;  // a stream that does not play: freed
    }
    out->packet = std::move(packet);
    return SeekRead::kRead;
}

bool MediaReader::PicturesPlayed() const {
    return videoContext_ && decodeVideo.load();
}

// With pictures the landing is the first timestamped picture: the demuxer may hand out sound from
// before the key picture first (the last sound packets, when the sound ended before the
// pictures), and the clock must not start there. Without pictures the first timestamped packet is
// the landing.
MediaReader::SeekReading MediaReader::ReadToFirstPicture() {
    SeekReading reading;
    int64_t landing = -1;
    for (int i = 0; i < kSeekReadPackets && landing < 0; ++i) {
        SeekPacket read;
        const SeekRead result = ReadSeekPacket(&read);
        reading.endOfInput = result == SeekRead::kEnd;
        if (result != SeekRead::kRead) break;
        if (!read.packet) continue;
        if (read.picture) {
            landing = read.timeUs;
            reading.onKeyPicture = (read.packet->flags & AV_PKT_FLAG_KEY) != 0;
        } else {
            if (!reading.soundRead) reading.firstSoundUs = read.timeUs;
            reading.soundRead = true;
            if (!PicturesPlayed()) landing = read.timeUs;
        }
        reading.packets.push_back(std::move(read.packet));
    }
    reading.onPicture = PicturesPlayed() && landing >= 0;
    reading.landingUs = reading.onPicture ? landing : reading.firstSoundUs;
    return reading;
}

MediaReader::SeekReading MediaReader::ReadToKeyPicture(int64_t targetUs) {
    for (size_t i = 0; i < std::size(kKeySearchBackUs); ++i) {
        const int64_t from = std::max(containerStartUs_, targetUs - kKeySearchBackUs[i]);
        // From the start of the media there is nothing further back: a key picture after the
        // target is the best there is. So it is on the last try.
        const bool lastTry = i + 1 == std::size(kKeySearchBackUs) || from == containerStartUs_;
        if (!MoveDemuxer(from)) break;
        KeyPictureSearch search(targetUs, lastTry);
        bool more = true, ended = false;
        for (int n = 0; more && n < kKeySearchPackets; ++n) {
            SeekPacket read;
            const SeekRead result = ReadSeekPacket(&read);
            ended = result == SeekRead::kEnd;
            if (result != SeekRead::kRead) break;
            if (read.packet) more = search.Take(std::move(read.packet), read.picture, read.timeUs);
        }
        if (search.Found()) {
            SeekReading reading;
            reading.packets = search.TakePackets();
            reading.landingUs = search.LandingUs();
            reading.onPicture = reading.onKeyPicture = true;
            reading.endOfInput = ended;
            return reading;
        }
        if (lastTry) break;
    }
    return {};
}

MediaReader::SeekReading MediaReader::ReadAfterSeek(int64_t targetUs) {
    SeekReading reading = ReadToFirstPicture();
    if (!reading.onPicture || reading.onKeyPicture) return reading;
    // Part-way through a group: its pictures would only come from its next key picture on, up to
    // a whole group after the sound of the landing.
    SeekReading key = ReadToKeyPicture(targetUs);
    if (key.onPicture) return key;
    // No key picture to be found (a stream that marks none): the first landing stands.
    if (!MoveDemuxer(targetUs)) return {};
    return ReadToFirstPicture();
}

int64_t MediaReader::Land(SeekReading reading) {
    endOfInput_.store(reading.endOfInput);
    soundSearchFromUs_ = INT64_MIN;
    if (reading.onPicture) {
        // Sound from before the landing picture is dropped.
        soundSearchFromUs_ = reading.landingUs;
        soundAtLanding_.store(kSoundUnknown);
    } else {
        // No picture came: the sound's time, as in media without pictures.
        soundAtLanding_.store(reading.soundRead || !reading.endOfInput ? kSoundThere : kSoundNone);
    }
    // In the order read, as the demux thread would have queued them: the search for the sound
    // at the landing sees the packets as they come.
    for (PacketPtr &packet : reading.packets) QueuePacket(std::move(packet));
    if (reading.endOfInput) EndSoundSearch();
    return reading.landingUs;
}

bool MediaReader::TakePacketAfterLanding(const AVPacket *packet, bool sound) {
    const int64_t landing = soundSearchFromUs_;
    if (landing == INT64_MIN) return true;
    if (!sound) {
        if (PacketTimeUs(packet, videoTbNum_, videoTbDen_) > landing + kSoundSearchUs)
            EndSoundSearch();
        return true;
    }
    const int64_t start = PacketTimeUs(packet, audioTbNum_, audioTbDen_);
    const int64_t duration =
        packet->duration > 0 && audioTbDen_ != 0
            ? av_rescale_q(packet->duration, AVRational{audioTbNum_, audioTbDen_},
                           AVRational{1, 1000000})
            : 0;
    if (start >= 0 && start + duration <= landing) return false;
    // The first sound from the landing on decides; after it the sound is taken as it comes
    // (timestamps that start again further on must not cut it).
    int unknown = kSoundUnknown;
    soundAtLanding_.compare_exchange_strong(
        unknown, start <= landing + kSoundNearLandingUs ? kSoundThere : kSoundNone);
    soundSearchFromUs_ = INT64_MIN;
    return true;
}

void MediaReader::EndSoundSearch() {
    int unknown = kSoundUnknown;
    soundAtLanding_.compare_exchange_strong(unknown, kSoundNone);
}

bool MediaReader::SoundMayCome() {
    if (!workers_ || !decodeAudio.load()) return false;
    const int atLanding = soundAtLanding_.load();
    if (atLanding == kSoundNone) return false;
    if (atLanding == kSoundUnknown || !audioDrained_.load()) return true;
    // Every chunk is decoded: what is left is what the ring still holds.
    ZLockGuard ring(workers_->audioRingLock);
    for (int i = 0; audioRing_ && i < audioRingEntries; ++i)
        if (audioRing_[i].valid.load()) return true;
    return false;
}
