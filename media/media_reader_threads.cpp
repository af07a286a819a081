// MediaReader's worker threads: the demux thread reads packets into two queues, the video
// thread decodes and converts pictures into the frame ring, the audio thread decodes PCM chunks
// into the sample ring. The demux thread owns the release of every FFmpeg object.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/media_reader.h"
#include "media/sound_layout_converter.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kMaxConsecutiveDecodeErrors = 25;
// Each audio slot starts this large and grows when one decoded frame needs more.
constexpr int kAudioSlotBytes = 288000;
// Read-ahead cap per packet queue: beyond it the demux waits, whatever a decoder wants.
constexpr size_t kMaxQueuedPackets = 2048;
constexpr int64_t kMaxQueuedBytes = 64 * 1024 * 1024;
constexpr int kBlockAlignment = 32;
constexpr int64_t kMinSlotWaitUs = 1000;
constexpr int kMinAudioQueueThreshold = 4;
// Pictures at least this large are converted by several threads at once.
constexpr int64_t kThreadedScalePixels = 640 * 360;
constexpr int kMaxScaleThreads = 16;
// A full ring whose newest entry has been due this long has no consumer.
constexpr int64_t kUnconsumedRingUs = 1000000;

// A zeroed, 32-byte aligned block of at least `bytes`, or null.
uint8_t *AllocateBlock(int64_t bytes) {
    if (bytes <= 0) return nullptr;
    const size_t rounded = (static_cast<size_t>(bytes) + kBlockAlignment - 1) &
                           ~static_cast<size_t>(kBlockAlignment - 1);
    auto *p = static_cast<uint8_t *>(std::aligned_alloc(kBlockAlignment, rounded));
    if (p) std::memset(p, 0, rounded);
    return p;
}

// Makes `entry` hold at least `bytes`; false (slot left empty) when that cannot be had.
bool EnsureCapacity(MediaRingEntry *entry, int64_t bytes) {
    if (entry->data && entry->capacity >= bytes) return true;
    std::free(entry->data);
    entry->data = AllocateBlock(bytes);
    entry->capacity = entry->data ? static_cast<int32_t>(bytes) : 0;
    entry->size = 0;
    return entry->data != nullptr;
}

bool IsFormat(int format, std::initializer_list<AVPixelFormat> list) {
    return std::find(list.begin(), list.end(), static_cast<AVPixelFormat>(format)) != list.end();
}

bool IsYuv420Family(int format) {
    return IsFormat(
        format, {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P16LE,
                 AV_PIX_FMT_YUV420P16BE, AV_PIX_FMT_YUV420P9BE, AV_PIX_FMT_YUV420P9LE,
                 AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_YUV420P10LE});
}

// Bits per pixel that the users of the frame ring assume for an output format.
int OutputBitsPerPixel(int format) {
    if (IsYuv420Family(format)) return 8;
    if (IsFormat(format, {AV_PIX_FMT_ARGB, AV_PIX_FMT_RGBA, AV_PIX_FMT_ABGR, AV_PIX_FMT_BGRA}))
        return 32;
    if (IsFormat(format, {AV_PIX_FMT_RGB565BE, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_RGB555BE,
                          AV_PIX_FMT_RGB555LE, AV_PIX_FMT_BGR565BE, AV_PIX_FMT_BGR565LE,
                          AV_PIX_FMT_BGR555BE, AV_PIX_FMT_BGR555LE, AV_PIX_FMT_RGB444LE,
                          AV_PIX_FMT_RGB444BE, AV_PIX_FMT_BGR444LE, AV_PIX_FMT_BGR444BE}))
        return 16;
    return 24;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Thread entries. A C++ exception inside a body ends everything, as a decode failure does.

void MediaReader::DemuxThreadEntry(ZThread *thread, void *reader) {
    auto *self = static_cast<MediaReader *>(reader);
    try {
        self->DemuxThread(thread);
    } catch (...) {
        self->workers_->sharedStop.store(true);
        self->DemuxEnding(false);
    }
}

void MediaReader::VideoThreadEntry(ZThread *thread, void *reader) {
    auto *self = static_cast<MediaReader *>(reader);
    self->DecodeThread(thread, self->VideoStream());
}

void MediaReader::AudioThreadEntry(ZThread *thread, void *reader) {
    auto *self = static_cast<MediaReader *>(reader);
    self->DecodeThread(thread, self->AudioStream());
}

void MediaReader::DecodeThread(ZThread *thread, const DecodeStream &stream) {
    try {
        DecodeLoop(thread, stream);
    } catch (...) {
        workers_->sharedStop.store(true);
        stream.failed.store(true);
    }
    FreeQueue(stream);
    stream.idle.store(true);
    stream.decode.store(false);
}

// ---------------------------------------------------------------------------------------------
// Demux thread.

void MediaReader::DemuxThread(ZThread *thread) {
    bool endOfMedia = false;
    if (DemuxStartUp()) {
        while (!workers_->sharedStop.load() && thread->ShouldContinue(0)) {
            bool worked = false;
            if (endOfInput_.load()) {
                if (EndPlayedOut()) {
                    endOfMedia = true;
                    break;
                }
            } else if (!pauseRequested_.load() &&
                       (videoWantsPackets_.load() || audioWantsPackets_.load())) {
                const bool stalled = QueueOverCap();
                readStalled_.store(stalled);
                if (stalled) EndSoundSearch();
                if (!stalled) worked = DemuxReadOnePacket();
            }
            // Reads run back to back while there is work; an idle pass waits 1 ms.
            if (!worked && !thread->ShouldContinue(1)) break;
        }
    }
    DemuxEnding(endOfMedia);
}

bool MediaReader::DemuxStartUp() {
    if (outputPixelFormat.load() < 0)
        outputPixelFormat.store(requestedBitsPerPixel == 32 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24);
    outFormat_ = outputPixelFormat.load();

    if (decodeVideo.load()) {
        decodedFrame_.reset(av_frame_alloc());
        convertedFrame_.reset(av_frame_alloc());
        if (!decodedFrame_ || !convertedFrame_) return false;
        // The texture upload wants rows whose width is a multiple of 4 pixels.
        if (sourceWidth % 4 != 0) {
            outputWidth.store(static_cast<int>(sourceWidth * 0.25 + 0.5) * 4);
            outputHeight.store(sourceHeight);
        }
        outWidth_ = outputWidth.load() > 0 ? outputWidth.load() : sourceWidth;
        outHeight_ = outputHeight.load() > 0 ? outputHeight.load() : sourceHeight;
        pictureBytes_ = av_image_get_buffer_size(static_cast<AVPixelFormat>(outFormat_), outWidth_,
                                                 outHeight_, 1);
        if (pictureBytes_ <= 0) return false;
        if (!UseScaler(sourceWidth, sourceHeight, videoContext_->pix_fmt)) return false;
    }
    if (decodeAudio.load()) {
        audioFrame_.reset(av_frame_alloc());
        if (!audioFrame_) return false;
    }
    {
        ZLockGuard videoRing(workers_->videoRingLock);
        videoRing_.reset(videoRingEntries > 0 ? new MediaRingEntry[videoRingEntries] : nullptr);
    }
    {
        ZLockGuard audioRing(workers_->audioRingLock);
        audioRing_.reset(audioRingEntries > 0 ? new MediaRingEntry[audioRingEntries] : nullptr);
    }
    if (decodeVideo.load() && !workers_->videoThread.Start()) return false;
    if (decodeAudio.load() && !workers_->audioThread.Start()) return false;
    return true;
}

bool MediaReader::QueueOverCap() {
    auto over = [](ZLock &lock, const std::deque<PacketPtr> &queue, const int64_t &bytes) {
        ZLockGuard guard(lock);
        return queue.size() >= kMaxQueuedPackets || bytes >= kMaxQueuedBytes;
    };
    return over(workers_->videoQueueLock, workers_->videoQueue, workers_->videoQueueBytes) ||
           over(workers_->audioQueueLock, workers_->audioQueue, workers_->audioQueueBytes);
}

bool MediaReader::QueuePacket(PacketPtr packet) {
    const int index = packet->stream_index;
    if (index == videoIndex_.load() && videoContext_ && decodeVideo.load()) {
        TakePacketAfterLanding(packet.get(), false);
        ZLockGuard guard(workers_->videoQueueLock);
        workers_->videoQueueBytes += packet->size;
        workers_->videoQueue.push_back(std::move(packet));
        return true;
    }
    if (index == audioIndex_.load() && audioContext_ && decodeAudio.load()) {
        if (!TakePacketAfterLanding(packet.get(), true)) return false;
        ZLockGuard guard(workers_->audioQueueLock);
        workers_->audioQueueBytes += packet->size;
        workers_->audioQueue.push_back(std::move(packet));
        return true;
    }
    return false;
}

bool MediaReader::DemuxReadOnePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    // The packet is queued before the demuxer lock is released, so a seek never sees a packet
    // from before it arrive after its flush.
    ZLockGuard demuxer(workers_->demuxerLock);
    blockingStart_.store(BlockingNow());
    const int ret = av_read_frame(format_.get(), packet.get());
    blockingStart_.store(0);
    if (ret == AVERROR(EAGAIN)) return false;
    if (ret < 0) {
        // No I/O error recorded, or the end of the file: the media ended. An I/O error short of
        // the end is tried again by the next read.
        if (!format_->pb || !format_->pb->error || avio_feof(format_->pb)) {
            // Pictures still waiting for a key picture that never came play after all, queued
            // before the decoders can see the end and drain.
            std::vector<PacketPtr> held;
            keyWait_.End(&held);
            for (PacketPtr &p : held) QueuePacket(std::move(p));
            endOfInput_.store(true);
            EndSoundSearch();
        }
        return false;
    }
    QueueRead(std::move(packet));
    return true;
}

void MediaReader::QueueRead(PacketPtr packet) {
    if (!keyWait_.Waiting()) {
        QueuePacket(std::move(packet));
        return;
    }
    std::vector<PacketPtr> passed;
    keyWait_.Take(std::move(packet), &passed);
    for (PacketPtr &p : passed) QueuePacket(std::move(p));
}

bool MediaReader::EndPlayedOut() {
    // Each decoder first hands over its held-back pictures. A ring that nobody has taken from
    // for a long while (all entries due, the newest long past: no sound consumer, say) does not
    // hold up the end; a consumer that is merely slow does.
    const int64_t base = clockBaseUs.load();
    if (!playing.load() || pauseTimeUs_.load() != 0 || base == 0) return false;
    // Pictures held back by their consumer are not played out, however long ago they fell due.
    if (consumerHolds.load()) return false;
    // A seek under way decides what plays next: the rings hold the old place until it lands.
    if (seekTargetUs_.load() >= 0) return false;
    const int64_t clock = static_cast<int64_t>(GetMicroClock()) - base;
    int64_t end = 0;
    // Whether one kind is done, and the end time of what it stored (under its ring lock).
    auto done = [clock, &end](bool active, bool drained, ZLock &lock, MediaRingEntry *ring,
                              int count, const int64_t &lastPts, const bool &hasLast,
                              const int64_t &durationUs) {
        if (!active) return true;
        ZLockGuard guard(lock);
        if (hasLast) end = std::max(end, lastPts + durationUs);
        if (drained) return true;
        int64_t newest = INT64_MIN;
        for (int i = 0; i < count; ++i) {
            if (!ring[i].valid.load()) return false;
            newest = std::max(newest, ring[i].pts);
        }
        return count > 0 && newest + kUnconsumedRingUs <= clock;
    };
    const bool videoDone = done(decodeVideo.load() && workers_->videoThread.IsRunning(),
                                videoDrained_.load(), workers_->videoRingLock, videoRing_.get(),
                                videoRingEntries, lastVideoPts_, hasLastVideo_, videoFrameUs_);
    const bool audioDone =
        done(decodeAudio.load() && workers_->audioThread.IsRunning(), audioDrained_.load(),
             workers_->audioRingLock, audioRing_.get(), audioRingEntries, lastAudioPts_,
             hasLastAudio_, lastAudioDurationUs_);
    return videoDone && audioDone && clock >= end;
}

void MediaReader::FreeQueue(const DecodeStream &stream) {
    ZLockGuard guard(stream.queueLock);
    stream.queue.clear();
    stream.queueBytes = 0;
}

void MediaReader::FreeRings() {
    // Each block is freed under its entry's lock: a consumer that still holds an entry keeps
    // its picture until ReleaseEntry. The entry arrays themselves live as long as the reader.
    auto freeRing = [](ZLock &ringLock, MediaRingEntry *ring, int count) {
        ZLockGuard guard(ringLock);
        for (int i = 0; ring && i < count; ++i) {
            ZLockGuard entry(ring[i].lock);
            std::free(ring[i].data);
            ring[i].data = nullptr;
            ring[i].size = ring[i].capacity = 0;
            ring[i].valid.store(0);
        }
    };
    freeRing(workers_->videoRingLock, videoRing_.get(), videoRingEntries);
    freeRing(workers_->audioRingLock, audioRing_.get(), audioRingEntries);
}

void MediaReader::DemuxEnding(bool endOfMedia) {
    blockingStart_.store(0);
    if (endOfMedia) {
        clockBaseUs.store(0);
        firstClockBaseUs_.store(0);
    }
    workers_->videoThread.Stop();
    workers_->audioThread.Stop();
    {
        // Seek checks the finished flag under this lock before it touches FFmpeg.
        ZLockGuard demuxer(workers_->demuxerLock);
        demuxFinished_.store(true);
        keyWait_.Cancel();
        FreeRings();
        FreeQueue(VideoStream());
        FreeQueue(AudioStream());
        ReleaseFFmpeg();
    }
    playing.store(false);
    if (endOfMedia) {
        endOfMedia_.store(true);
        MediaEndOfMediaHook hook = endOfMediaHook.load();
        if (hook) hook(endOfMediaUser.load());
    }
}

// ---------------------------------------------------------------------------------------------
// Decode threads: one loop, run over the video or the audio stream's parts.

MediaReader::DecodeStream MediaReader::VideoStream() {
    return {.queue = workers_->videoQueue,
            .queueBytes = workers_->videoQueueBytes,
            .queueLock = workers_->videoQueueLock,
            .decoderLock = workers_->videoDecoderLock,
            .context = videoContext_,
            .frame = decodedFrame_,
            .start = &MediaReader::StartVideoDecoding,
            .store = &MediaReader::StoreVideoFrame,
            .queueThreshold = videoThreshold_,
            .wantsPackets = videoWantsPackets_,
            .idle = videoIdle_,
            .drained = videoDrained_,
            .failed = videoFailed_,
            .decode = decodeVideo,
            .giveUp = &MediaReader::StopAllDecoding};
}

MediaReader::DecodeStream MediaReader::AudioStream() {
    return {.queue = workers_->audioQueue,
            .queueBytes = workers_->audioQueueBytes,
            .queueLock = workers_->audioQueueLock,
            .decoderLock = workers_->audioDecoderLock,
            .context = audioContext_,
            .frame = audioFrame_,
            .start = &MediaReader::StartAudioDecoding,
            .store = &MediaReader::StoreAudioFrame,
            .queueThreshold = audioThreshold_,
            .wantsPackets = audioWantsPackets_,
            .idle = audioIdle_,
            .drained = audioDrained_,
            .failed = audioFailed_,
            .decode = decodeAudio,
            .giveUp = &MediaReader::GiveUpFailedSound};
}

void MediaReader::DecodeLoop(ZThread *thread, const DecodeStream &stream) {
    (this->*stream.start)();
    int errors = 0;
    while (!workers_->sharedStop.load()) {
        bool worked = false;
        // Not idle before looking at the pause request: a seek that raised it and then sees
        // this thread idle can rely on it not starting a packet.
        stream.idle.store(false);
        if (!pauseRequested_.load()) {
            if (PacketPtr packet = PopPacket(stream)) {
                worked = true;
                ZLockGuard decoder(stream.decoderLock);
                DecodePacket(thread, stream, packet.get(), errors);
            } else if (endOfInput_.load() && !stream.drained.load()) {
                worked = true;
                ZLockGuard decoder(stream.decoderLock);
                if (DecodePacket(thread, stream, nullptr, errors)) stream.drained.store(true);
            }
        }
        if (!worked) stream.idle.store(true);
        if (!thread->ShouldContinue(worked ? 0 : 1)) break;
    }
}

PacketPtr MediaReader::PopPacket(const DecodeStream &stream) {
    ZLockGuard guard(stream.queueLock);
    const int threshold = stream.queueThreshold;
    stream.wantsPackets.store(threshold <= 0 || static_cast<int>(stream.queue.size()) < threshold);
    if (stream.queue.empty()) return nullptr;
    PacketPtr packet = std::move(stream.queue.front());
    stream.queue.pop_front();
    stream.queueBytes -= packet->size;
    return packet;
}

bool MediaReader::DecodePacket(ZThread *thread, const DecodeStream &stream, AVPacket *packet,
                               int &errors) {
    AVCodecContext *context = stream.context.get();
    AVFrame *frame = stream.frame.get();
    bool gotFrame = false, failed = false, gaveUp = false;
    int ret = avcodec_send_packet(context, packet);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) failed = true;
    for (;;) {
        ret = avcodec_receive_frame(context, frame);
        if (ret < 0) {
            if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) failed = true;
            break;
        }
        gotFrame = true;
        const bool stored = (this->*stream.store)(thread, frame);
        av_frame_unref(frame);
        // The frames still inside the decoder are discarded by the seek's flush.
        if (!stored) {
            gaveUp = true;
            break;
        }
    }
    // One undecodable packet is dropped; only a long run of them ends playback.
    if (gotFrame) {
        errors = 0;
    } else if (failed && ++errors >= kMaxConsecutiveDecodeErrors) {
        stream.failed.store(true);
        (this->*stream.giveUp)();
    }
    return !gaveUp && ret == AVERROR_EOF;
}

void MediaReader::StopAllDecoding() {
    workers_->sharedStop.store(true);
}

void MediaReader::GiveUpFailedSound() {
    // Sound that cannot be decoded is given up as the sound feeder gives up sound it cannot
    // play: the pictures play on alone. Without pictures nothing is left to play.
    if (decodeVideo.load())
        DisableAudio();
    else
        StopAllDecoding();
}

bool MediaReader::ShouldGiveUpPacket(ZThread *thread) const {
    return seekTargetUs_.load() >= 0 || workers_->sharedStop.load() || thread->IsStopRequested();
}

MediaRingEntry *MediaReader::WaitForFreeEntry(ZThread *thread, ZLock &ringLock,
                                              MediaRingEntry *ring, int count, int64_t slotWaitUs) {
    for (;;) {
        ringLock.Lock();
        MediaRingEntry *entry = FindFreeEntry(ring, count);
        if (entry) {
            entry->lock.Lock();
            return entry;  // ring lock and entry lock held
        }
        ringLock.Unlock();
        // A pending seek takes precedence over a full ring: give the packet up.
        if (ShouldGiveUpPacket(thread)) return nullptr;
        if (!thread->ShouldContinueUs(std::max(slotWaitUs, kMinSlotWaitUs))) return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Video decode thread.

void MediaReader::StartVideoDecoding() {
    videoThreshold_ = std::max(1, static_cast<int>(bufferSeconds * frameRate * 2));
    videoSlotWaitUs_ = videoFrameUs_ / 2;
}

void MediaReader::SetupVideoFigures(AVFrame *frame) {
    codedWidth.store(videoContext_->coded_width);
    codedHeight.store(videoContext_->coded_height);
    decodedWidth_.store(frame->width);
    decodedHeight_.store(frame->height);
    const int bits = OutputBitsPerPixel(outFormat_);
    outputBitsPerPixel.store(bits);
    frameWidth.store(outWidth_);
    // The planar 4:2:0 layouts are described as one plane 1.5 times as high.
    frameHeight.store(IsYuv420Family(outFormat_) ? static_cast<int>(outHeight_ * 1.5) : outHeight_);
}

bool MediaReader::UseScaler(int width, int height, int format) {
    if (scaler_ && width == scalerWidth_ && height == scalerHeight_ && format == scalerFormat_)
        return true;
    scaler_.reset(sws_alloc_context());
    if (!scaler_) return false;
    SwsContext *s = scaler_.get();
    av_opt_set_int(s, "srcw", width, 0);
    av_opt_set_int(s, "srch", height, 0);
    av_opt_set_int(s, "src_format", format, 0);
    av_opt_set_int(s, "dstw", outWidth_, 0);
    av_opt_set_int(s, "dsth", outHeight_, 0);
    av_opt_set_int(s, "dst_format", outFormat_, 0);
    av_opt_set_int(s, "sws_flags", SWS_FAST_BILINEAR, 0);
    // Converting a large picture is as much work as decoding it; it is spread over the
    // processors in slices, as ffmpeg's own scaler does. Small pictures are not worth it.
    const bool large = static_cast<int64_t>(outWidth_) * outHeight_ >= kThreadedScalePixels;
    av_opt_set_int(s, "threads", large ? std::min(av_cpu_count(), kMaxScaleThreads) : 1, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        scaler_.reset();
        return false;
    }
    scalerWidth_ = width;
    scalerHeight_ = height;
    scalerFormat_ = format;
    return true;
}

bool MediaReader::WritePicture(AVFrame *frame, uint8_t *destination, bool convert) {
    AVFrame *out = convertedFrame_.get();
    if (av_image_fill_arrays(out->data, out->linesize, destination,
                             static_cast<AVPixelFormat>(outFormat_), outWidth_, outHeight_, 1) < 0)
        return false;
    if (!convert) {
        av_image_copy(out->data, out->linesize, const_cast<const uint8_t **>(frame->data),
                      frame->linesize, static_cast<AVPixelFormat>(outFormat_), outWidth_,
                      outHeight_);
        return true;
    }
    // The scaler writes straight into the ring slot (a buffer it must not free).
    out->format = outFormat_;
    out->width = outWidth_;
    out->height = outHeight_;
    out->buf[0] = av_buffer_create(
        destination, pictureBytes_, [](void *, uint8_t *) {}, nullptr, 0);
    if (!out->buf[0]) return false;
    const int ret = sws_scale_frame(scaler_.get(), out, frame);
    av_frame_unref(out);
    return ret >= 0;
}

bool MediaReader::StoreVideoFrame(ZThread *thread, AVFrame *frame) {
    if (frameWidth.load() == 0) SetupVideoFigures(frame);
    if (frame->interlaced_frame) interlaced.store(true);

    // Copied as it is only when format and size already match; anything else goes through
    // the scaler, rebuilt when a picture's size or format differs from the last one.
    const bool convert = frame->format != outFormat_ || frame->width != outWidth_ ||
                         frame->height != outHeight_ || frame->interlaced_frame;
    if (convert && !UseScaler(frame->width, frame->height, frame->format))
        return true;  // nothing stored, decoding goes on

    MediaRingEntry *entry = WaitForFreeEntry(thread, workers_->videoRingLock, videoRing_.get(),
                                             videoRingEntries, videoSlotWaitUs_);
    if (!entry) return false;
    // The slot is not valid, and this thread alone stores into the ring (a seek waits for
    // the decoder lock it holds): the picture goes in without the ring lock, so the pulls of
    // the render thread are not held up by the conversion.
    workers_->videoRingLock.Unlock();
    const bool written =
        EnsureCapacity(entry, pictureBytes_) && WritePicture(frame, entry->data, convert);
    entry->lock.Unlock();
    if (!written) return true;

    ZLockGuard ring(workers_->videoRingLock);
    // Counting starts at the first picture the decoder gives, which comes later than the start
    // where the media begins part-way through a group (a recording cut anywhere): counted from
    // the start, every picture would run ahead of the sound.
    const int64_t pts = ignoreTimestamps && !hasLastVideo_
                            ? FirstCountedPicturePts(lastVideoPts_, frame->best_effort_timestamp,
                                                     videoTbNum_, videoTbDen_)
                            : StampPts(lastVideoPts_, hasLastVideo_, frame->best_effort_timestamp,
                                       videoTbNum_, videoTbDen_, videoFrameUs_, ignoreTimestamps);
    entry->size = pictureBytes_;
    entry->pts = pts;
    entry->valid.store(1);
    lastVideoPts_ = pts;
    hasLastVideo_ = true;
    videoFramesDecoded.fetch_add(1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Audio decode thread.

void MediaReader::StartAudioDecoding() {
    audioThreshold_ = 0;  // no limit until the first chunk shows the chunk size
    audioSlotWaitUs_ = kMinSlotWaitUs;
}

void MediaReader::SettleSoundLayout(const AVFrame *frame) {
    if (frame->format < 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return;
    soundConverter_->SetOutput(frame->format, frame->ch_layout, frame->sample_rate);
    sampleRate.store(static_cast<float>(frame->sample_rate));
    channels.store(frame->ch_layout.nb_channels);
    sampleFormat.store(frame->format);  // last: a reader that sees it sees the other two
}

bool MediaReader::StoreAudioFrame(ZThread *thread, AVFrame *frame) {
    if (frame->nb_samples <= 0) return true;
    if (sampleFormat.load() < 0) SettleSoundLayout(frame);
    // The sound plays in the layout fixed by the decoder's opening or its first frame, from
    // start to end. A recording that changes its layout part-way (from a stereo advert to a 5.1
    // film) has its other frames converted to it: mixed down or up and resampled.
    if (soundConverter_->InOutputLayout(frame)) {
        soundConverter_->Reset();  // the next change starts a converter afresh
        return StoreSoundChunk(thread, frame->extended_data, frame->nb_samples,
                               frame->best_effort_timestamp);
    }
    int samples = 0;
    const uint8_t *const *planes = soundConverter_->Convert(frame, &samples);
    if (!planes || samples <= 0) return true;  // nothing to store; decoding goes on
    return StoreSoundChunk(thread, planes, samples, frame->best_effort_timestamp);
}

bool MediaReader::StoreSoundChunk(ZThread *thread, const uint8_t *const *planes, int samples,
                                  int64_t timestamp) {
    const int format = sampleFormat.load();
    const int channelCount = channels.load();
    const float rate = sampleRate.load();
    const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(format));
    if (bytesPerSample <= 0) return true;
    const int64_t planeBytes = static_cast<int64_t>(samples) * bytesPerSample;
    const int64_t size = planeBytes * channelCount;
    if (size > std::numeric_limits<int32_t>::max()) return true;
    const double bytesPerSecond = static_cast<double>(channelCount) * rate * bytesPerSample;
    const int64_t chunkUs = static_cast<int64_t>(size / bytesPerSecond * 1e6);
    if (audioThreshold_ == 0) {
        int threshold = static_cast<int>(bufferSeconds * rate / size * channelCount);
        audioThreshold_ = threshold < 2 ? kMinAudioQueueThreshold : threshold;
        audioSlotWaitUs_ = std::max<int64_t>(0, chunkUs - 1000);
    }

    MediaRingEntry *entry = WaitForFreeEntry(thread, workers_->audioRingLock, audioRing_.get(),
                                             audioRingEntries, audioSlotWaitUs_);
    if (!entry) return false;
    const int64_t pts = StampPts(lastAudioPts_, hasLastAudio_, timestamp, audioTbNum_, audioTbDen_,
                                 chunkUs, ignoreTimestamps);
    if (EnsureCapacity(entry, std::max<int64_t>(size, kAudioSlotBytes))) {
        // Planar audio: one plane after the other (the layout the sound feeder converts from).
        if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(format))) {
            for (int ch = 0; ch < channelCount; ++ch)
                std::memcpy(entry->data + ch * planeBytes, planes[ch], planeBytes);
        } else {
            std::memcpy(entry->data, planes[0], size);
        }
        entry->size = static_cast<int32_t>(size);
        entry->pts = pts;
        entry->valid.store(1);
        lastAudioPts_ = pts;
        lastAudioDurationUs_ = chunkUs;
        hasLastAudio_ = true;
        audioChunksDecoded.fetch_add(1);
    }
    entry->lock.Unlock();
    workers_->audioRingLock.Unlock();
    return true;
}
