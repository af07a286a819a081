// MediaReader's clock and the operations that move it: Play, Pause, Seek, Stop, and the pulls
// that hand the due picture or chunk to a consumer.

#include <algorithm>
#include <vector>

#include "media/media_reader.h"
#include "media/sound_layout_converter.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Seek reads at most this many packets itself to find the new clock time.
constexpr int kSeekReadPackets = 63;
// Sound that starts this soon after where a seek landed plays there; sound that starts later is
// a late start, and the pictures go on without it.
constexpr int64_t kSoundNearLandingUs = 500000;
// Pictures read this far past the landing without any sound in between: there is none there.
// Well beyond how far apart files keep the sound and the pictures of one moment.
constexpr int64_t kSoundSearchUs = 2000000;

int64_t Now() {
    return static_cast<int64_t>(GetMicroClock());
}

// A clock base of 0 means "not started"; keep a real one away from it.
int64_t NonZeroBase(int64_t base) {
    return base == 0 ? 1 : base;
}

int64_t PacketTimeUs(const AVPacket *p, int tbNum, int tbDen) {
    const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE || ts < 0 || tbDen == 0) return -1;
    return av_rescale_q(ts, AVRational{tbNum, tbDen}, AVRational{1, 1000000});
}

}  // namespace

int64_t MediaReader::StampPts(int64_t lastPts, bool hasLast, int64_t timestamp, int timeBaseNum,
                              int timeBaseDen, int64_t durationUs, bool ignoreTimestamps) {
    const int64_t counted = hasLast ? lastPts + durationUs : lastPts;
    if (ignoreTimestamps || timestamp == AV_NOPTS_VALUE || timestamp < 0 || timeBaseDen == 0)
        return counted;
    const int64_t pts =
        av_rescale_q(timestamp, AVRational{timeBaseNum, timeBaseDen}, AVRational{1, 1000000});
    // Timestamps that stand still or go backwards continue from the predecessor instead.
    if (hasLast && lastPts >= pts) return lastPts + durationUs;
    return pts;
}

MediaRingEntry *MediaReader::FindFreeEntry(MediaRingEntry *ring, int count) {
    for (int i = 0; ring && i < count; ++i) {
        if (!ring[i].valid.load()) return &ring[i];
    }
    return nullptr;
}

MediaRingEntry *MediaReader::PickDueEntry(MediaRingEntry *ring, int count, int64_t clockUs) {
    MediaRingEntry *best = nullptr;
    for (int i = 0; ring && i < count; ++i) {
        MediaRingEntry &e = ring[i];
        if (e.valid.load() && e.pts <= clockUs && (!best || e.pts >= best->pts)) best = &e;
    }
    if (!best) return nullptr;
    // A consumer that fell behind skips to the newest due entry.
    for (int i = 0; i < count; ++i) {
        MediaRingEntry &e = ring[i];
        if (&e != best && e.valid.load() && e.pts <= clockUs) e.valid.store(0);
    }
    best->lock.Lock();
    return best;
}

void MediaReader::ReleaseEntry(MediaRingEntry *entry) {
    if (!entry) return;
    // Cleared while still held, so the producer can never refill the slot and then see its
    // new entry cleared by this release.
    entry->valid.store(0);
    entry->lock.Unlock();
}

uint8_t *MediaReader::PullDue(ZLock &ringLock, const std::unique_ptr<MediaRingEntry[]> &ring,
                              const int &count, MediaRingEntry **entry, int32_t *size,
                              int64_t clockUs) {
    if (entry) *entry = nullptr;
    if (size) *size = 0;
    ZLockGuard guard(ringLock);
    MediaRingEntry *e = PickDueEntry(ring.get(), count, clockUs);
    if (!e) return nullptr;
    if (!e->data || e->size <= 0) {
        ReleaseEntry(e);
        return nullptr;
    }
    if (entry) *entry = e;
    if (size) *size = e->size;
    return e->data;
}

uint8_t *MediaReader::GetVideoFrame(MediaRingEntry **entry, int32_t *size) {
    const int64_t base = clockBaseUs.load();
    if (base == 0) {
        if (entry) *entry = nullptr;
        if (size) *size = 0;
        return nullptr;
    }
    return GetVideoFrame(entry, size, Now() - base);
}

uint8_t *MediaReader::GetVideoFrame(MediaRingEntry **entry, int32_t *size, int64_t clockUs) {
    return PullDue(workers_->videoRingLock, videoRing_, videoRingEntries, entry, size, clockUs);
}

uint8_t *MediaReader::GetAudioChunk(MediaRingEntry **entry, int32_t *size) {
    const int64_t base = clockBaseUs.load();
    if (base == 0) {
        if (entry) *entry = nullptr;
        if (size) *size = 0;
        return nullptr;
    }
    return GetAudioChunk(entry, size, Now() - base);
}

uint8_t *MediaReader::GetAudioChunk(MediaRingEntry **entry, int32_t *size, int64_t clockUs) {
    return PullDue(workers_->audioRingLock, audioRing_, audioRingEntries, entry, size, clockUs);
}

bool MediaReader::CanPlay() const {
    return workers_ && !path_.empty() && opened_.load() && workers_->demuxThread.IsRunning();
}

bool MediaReader::Play() {
    if (!CanPlay()) return false;
    const int64_t now = Now();
    const int64_t pauseTime = pauseTimeUs_.exchange(0);
    if (clockBaseUs.load() != 0) {
        // Resume: the clock skips the time spent paused.
        if (pauseTime != 0) clockBaseUs.store(NonZeroBase(clockBaseUs.load() + now - pauseTime));
    } else {
        // First play: the clock starts at the later stream's start (or where a seek before
        // the first play landed).
        const int64_t start = startPositionUs_.load() >= 0 ? startPositionUs_.load()
                                                           : std::max(videoStartUs, audioStartUs);
        clockBaseUs.store(NonZeroBase(now - start));
        firstClockBaseUs_.store(clockBaseUs.load());
    }
    pauseRequested_.store(false);
    playing.store(true);
    return true;
}

bool MediaReader::Pause() {
    if (!CanPlay()) return false;
    pauseRequested_.store(true);
    pauseTimeUs_.store(Now());
    return true;
}

bool MediaReader::Stop() {
    if (!workers_) return true;
    // A blocking read of the demux thread gives up at once instead of at its time-out.
    abort_.store(true);
    workers_->demuxThread.Stop();
    if (!path_.empty()) playing.store(false);
    return true;
}

// A consumer thread (the sound feeder) may give a kind up while the demux thread or the owner
// stops the same decode thread: only the stop request is raised here, and whoever stops the
// reader waits for the thread as always.
void MediaReader::DisableVideo() {
    videoIndex_.store(-1);
    videoWantsPackets_.store(false);
    if (workers_->videoThread.IsRunning()) workers_->videoThread.RequestStop();
}

void MediaReader::DisableAudio() {
    audioIndex_.store(-1);
    audioWantsPackets_.store(false);
    if (workers_->audioThread.IsRunning()) workers_->audioThread.RequestStop();
}

void MediaReader::WaitForDecodersIdle() {
    auto busy = [](const std::atomic<bool> &decode, const ZThread &thread,
                   const std::atomic<bool> &idle) {
        return decode.load() && thread.IsRunning() && !idle.load();
    };
    while (busy(decodeVideo, workers_->videoThread, videoIdle_)) SleepMs(1);
    while (busy(decodeAudio, workers_->audioThread, audioIdle_)) SleepMs(1);
}

void MediaReader::FlushQueuesAndRings() {
    FreeQueue(VideoStream());
    FreeQueue(AudioStream());
    for (int i = 0; videoRing_ && i < videoRingEntries; ++i) videoRing_[i].valid.store(0);
    for (int i = 0; audioRing_ && i < audioRingEntries; ++i) audioRing_[i].valid.store(0);
    if (videoContext_) avcodec_flush_buffers(videoContext_.get());
    if (audioContext_) avcodec_flush_buffers(audioContext_.get());
    // Sound the converter holds back belongs to the old position.
    soundConverter_->Reset();
}

// Reads the packets after a seek up to where it landed and returns that time in microseconds,
// or -1. With pictures the landing is the first timestamped picture: the demuxer may hand out
// sound from before the key picture first (the last sound packets, when the sound ended before
// the pictures), and the clock must not start there. That sound is dropped. Without pictures the
// first timestamped packet is the landing.
int64_t MediaReader::ReadToLanding() {
    const bool pictures = videoContext_ && decodeVideo.load();
    soundSearchFromUs_ = INT64_MIN;
    std::vector<PacketPtr> sound;  // read before the landing picture
    int64_t landing = -1, firstSound = -1;
    bool soundRead = false;
    for (int i = 0; i < kSeekReadPackets && landing < 0; ++i) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) break;
        blockingStart_.store(BlockingNow());
        const int ret = av_read_frame(format_.get(), packet.get());
        blockingStart_.store(0);
        if (ret < 0) {
            if (ret == AVERROR(EAGAIN)) continue;
            if (!format_->pb || !format_->pb->error || avio_feof(format_->pb)) {
                endOfInput_.store(true);
                break;
            }
            continue;
        }
        if (pictures && packet->stream_index == videoIndex_.load()) {
            landing = PacketTimeUs(packet.get(), videoTbNum_, videoTbDen_);
            QueuePacket(std::move(packet));
        } else if (packet->stream_index == audioIndex_.load() && audioContext_) {
            const int64_t time = PacketTimeUs(packet.get(), audioTbNum_, audioTbDen_);
            if (firstSound < 0) firstSound = time;
            soundRead = true;
            if (pictures) {
                sound.push_back(std::move(packet));
            } else {
                QueuePacket(std::move(packet));
                landing = time;
            }
        }
    }
    if (landing >= 0 && pictures) {
        soundSearchFromUs_ = landing;
        soundAtLanding_.store(kSoundUnknown);
    } else {
        // No picture came: the sound's time, as in media without pictures.
        landing = firstSound;
        soundAtLanding_.store(soundRead || !endOfInput_.load() ? kSoundThere : kSoundNone);
    }
    for (PacketPtr &packet : sound) QueuePacket(std::move(packet));
    if (endOfInput_.load()) EndSoundSearch();
    return landing;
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

bool MediaReader::Seek(int64_t targetUs) {
    if (targetUs < 0 || !workers_ || demuxFinished_.load()) return false;
    ZLockGuard demuxer(workers_->demuxerLock);
    if (demuxFinished_.load() || !format_) return false;
    seekTargetUs_.store(targetUs);
    const bool wasPauseRequested = pauseRequested_.exchange(true);
    // A decode thread waiting for a free slot gives its packet up because a seek is pending.
    WaitForDecodersIdle();

    // Positions are relative to the start of the media; the demuxer wants absolute times.
    blockingStart_.store(BlockingNow());
    const int ret =
        av_seek_frame(format_.get(), -1, targetUs + containerStartUs_, AVSEEK_FLAG_BACKWARD);
    blockingStart_.store(0);
    if (ret < 0) {
        seekTargetUs_.store(-1);
        pauseRequested_.store(wasPauseRequested);
        return false;
    }

    int64_t seekTime;
    {
        ZLockGuard videoDecoder(workers_->videoDecoderLock);
        ZLockGuard audioDecoder(workers_->audioDecoderLock);
        ZLockGuard videoQueue(workers_->videoQueueLock);
        ZLockGuard audioQueue(workers_->audioQueueLock);
        ZLockGuard videoRing(workers_->videoRingLock);
        ZLockGuard audioRing(workers_->audioRingLock);
        FlushQueuesAndRings();
        endOfInput_.store(false);
        videoDrained_.store(false);
        audioDrained_.store(false);
        seekTime = ReadToLanding();
        if (seekTime < 0) seekTime = targetUs + containerStartUs_;
        // The next entries are stamped from the seek time on.
        lastVideoPts_ = lastAudioPts_ = seekTime;
        hasLastVideo_ = hasLastAudio_ = false;
        seekTargetUs_.store(-1);
    }
    seekTimeUs_.store(seekTime);
    const int64_t now = Now();
    if (clockBaseUs.load() != 0) {
        // While paused the clock stays at the seek time until Play resumes it.
        if (pauseTimeUs_.load() != 0) pauseTimeUs_.store(now);
        clockBaseUs.store(NonZeroBase(now - seekTime));
    } else {
        startPositionUs_.store(seekTime);
    }
    videoWantsPackets_.store(decodeVideo.load());
    audioWantsPackets_.store(decodeAudio.load());
    pauseRequested_.store(false);
    return true;
}
