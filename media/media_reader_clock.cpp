// MediaReader's clock and the operations that move it: Play, Pause, Seek, Stop, and the pulls
// that hand the due picture or chunk to a consumer.

#include <algorithm>

#include "media/media_reader.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

int64_t Now() {
    return static_cast<int64_t>(GetMicroClock());
}

// A clock base of 0 means "not started"; keep a real one away from it.
int64_t NonZeroBase(int64_t base) {
    return base == 0 ? 1 : base;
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

int64_t MediaReader::FirstCountedPicturePts(int64_t startUs, int64_t timestamp, int timeBaseNum,
                                            int timeBaseDen) {
    if (timestamp == AV_NOPTS_VALUE || timestamp < 0 || timeBaseDen == 0) return startUs;
    const int64_t own =
        av_rescale_q(timestamp, AVRational{timeBaseNum, timeBaseDen}, AVRational{1, 1000000});
    // Timestamps far from the start are the unreliable kind that counting is for.
    return own >= startUs && own - startUs <= kFirstPictureWindowUs ? own : startUs;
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
    const int64_t target = targetUs + containerStartUs_;
    if (!MoveDemuxer(target)) {
        seekTargetUs_.store(-1);
        pauseRequested_.store(wasPauseRequested);
        return false;
    }
    SeekReading reading = ReadAfterSeek(target);

    int64_t seekTime;
    {
        ZLockGuard videoDecoder(workers_->videoDecoderLock);
        ZLockGuard audioDecoder(workers_->audioDecoderLock);
        ZLockGuard videoQueue(workers_->videoQueueLock);
        ZLockGuard audioQueue(workers_->audioQueueLock);
        ZLockGuard videoRing(workers_->videoRingLock);
        ZLockGuard audioRing(workers_->audioRingLock);
        FlushQueuesAndRings();
        videoDrained_.store(false);
        audioDrained_.store(false);
        seekTime = Land(std::move(reading));
        if (seekTime < 0) seekTime = target;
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
