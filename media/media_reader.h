#pragma once
// MediaReader: opens one media file in-process with FFmpeg, measures it and lists its streams,
// and plays it on three worker threads (demux, video decode, audio decode) into a ring of
// converted pictures and a ring of PCM chunks stamped in microseconds.
//
// Calling order: construct, set the options, Open once, read the figures and the stream table;
// to play: Play / Pause / Seek and the pulls; then Stop or destroy. Open, Play, Pause, Seek, Stop
// and the destructor belong to one controlling thread; the pulls and ReleaseEntry may run on
// consumer threads (render, sound feeder). Figures that the worker threads write are atomic.
// When the threads end (the end of the media, Stop, the destructor) each picture block is freed
// under its entry's lock, so a held entry stays valid until ReleaseEntry: a thread must release
// its entries before it calls Stop or destroys the reader itself.
//
// Lock order: demuxer -> video decoder -> audio decoder -> video queue -> audio queue ->
// video ring -> audio ring -> an entry's lock. A consumer takes a ring lock, then an entry's
// lock, and may keep the entry locked after the ring lock is released until ReleaseEntry.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "media/ffmpeg_handles.h"
#include "media/key_picture_wait.h"
#include "media/media_stream_table.h"
#include "platform/z_lock.h"
#include "platform/z_thread.h"

struct AVCodec;
struct AVPacket;
struct AVStream;
class SoundLayoutConverter;

// Called by Open with the video decoder's width, height, coded width, coded height, pixel
// format (an AVPixelFormat) and the user value, on Open's thread.
using MediaStreamInfoHook = void (*)(int width, int height, int codedWidth, int codedHeight,
                                     int pixelFormat, void *user);
// Called on the demux thread after the end of the media was played out and everything was
// released. It must not stop or delete the reader (it runs on the reader's own thread).
using MediaEndOfMediaHook = void (*)(void *user);

// One slot of the frame ring or the sample ring.
struct MediaRingEntry {
    uint8_t *data = nullptr;  // 32-byte aligned block, allocated at first use, kept and reused
    int32_t size = 0;         // bytes of picture or PCM in the block
    int32_t capacity = 0;     // bytes the block holds
    int64_t pts = 0;          // presentation time in microseconds
    std::atomic<int32_t> valid{0};  // 1 while the slot holds an entry not yet consumed
    ZLock lock;  // held while the slot is written, and from a pull until ReleaseEntry
};

// The reader's threads, packet queues and locks.
struct MediaReaderWorkers {
    ZThread demuxThread;
    ZThread videoThread;
    ZThread audioThread;
    std::deque<PacketPtr> videoQueue;  // guarded by videoQueueLock
    std::deque<PacketPtr> audioQueue;  // guarded by audioQueueLock
    int64_t videoQueueBytes = 0;       // guarded by videoQueueLock
    int64_t audioQueueBytes = 0;       // guarded by audioQueueLock
    ZLock videoQueueLock;
    ZLock audioQueueLock;
    ZLock videoRingLock;  // the frame ring's slot search, store, pull and flush
    ZLock audioRingLock;
    ZLock videoDecoderLock;  // held while one video packet is decoded and stored
    ZLock audioDecoderLock;
    ZLock demuxerLock;  // held around each packet read and during a whole seek
    // Raised by repeated decode failures and by the destructor; every thread ends on it.
    std::atomic<bool> sharedStop{false};
};

class MediaReader {
public:
    // Results of Open.
    static constexpr int kOpenFailed = 0;
    static constexpr int kOpenVideo = 1;
    static constexpr int kOpenAudio = 2;
    static constexpr int kOpenVideoAndAudio = 3;

    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader &) = delete;
    MediaReader &operator=(const MediaReader &) = delete;

    // ---- Options, set between construction and Open ----
    float bufferSeconds = 0.25f;  // seconds of decoded media each ring holds
    // Decode the video / audio stream. Open sets each to whether that stream and its decoder
    // were found; the decode thread clears its flag when it ends.
    std::atomic<bool> decodeVideo{true};
    std::atomic<bool> decodeAudio{true};
    bool ignoreTimestamps = false;        // stamp entries from their predecessor, not the packet
    uint32_t openTimeoutMs = 2500;        // longest blocking FFmpeg call; also the pre-fill budget
    std::atomic<int32_t> outputWidth{0};  // stored picture size; 0 = the source size
    std::atomic<int32_t> outputHeight{0};
    // AVPixelFormat of the stored pictures; -1 = rgba when requestedBitsPerPixel is 32, else
    // rgb24, resolved when the demux thread starts.
    std::atomic<int32_t> outputPixelFormat{-1};
    int32_t requestedBitsPerPixel = 24;
    int32_t maxAnalyzeDuration = -1;  // microseconds of stream analysis when 0 or more
    int32_t decoderThreads = 0;       // thread count given to the decoders when non-zero
    int32_t videoDecoderThreads = 0;  // when non-zero the video decoder gets decoderThreads too
    // Protocols FFmpeg may use for this reader. Local files need only "file"; a caller that
    // opens a URL on purpose names the protocols it allows.
    std::string protocolWhitelist = "file";
    MediaStreamInfoHook streamInfoHook = nullptr;
    void *streamInfoUser = nullptr;
    std::atomic<MediaEndOfMediaHook> endOfMediaHook{nullptr};
    std::atomic<void *> endOfMediaUser{nullptr};

    // ---- Figures, filled by Open (and by the decode threads where noted) ----
    int32_t sourceWidth = 0, sourceHeight = 0;
    std::atomic<int32_t> codedWidth{0}, codedHeight{0};  // video thread, first picture
    std::atomic<int32_t> frameWidth{0}, frameHeight{0};  // video thread, first picture
    float codecPixelAspect = 1.0f;   // sample aspect ratio of the codec parameters
    float streamPixelAspect = 1.0f;  // sample aspect ratio of the container's stream
    float frameRate = 0.0f;
    std::atomic<bool> interlaced{false};  // video thread: a decoded picture was interlaced
    int32_t videoBitRate = 0, audioBitRate = 0;
    // The sound's layout as the opened audio decoder gives it. A decoder that cannot tell it
    // when it opens tells it with its first frame: until then sampleFormat is -1 (the audio
    // thread then writes the rate and the channels first and the format last).
    std::atomic<float> sampleRate{0.0f};
    std::atomic<int32_t> channels{0};
    std::atomic<int32_t> sampleFormat{-1};        // an AVSampleFormat
    int64_t durationUs = 0;                       // 0 = none given
    std::atomic<int32_t> outputBitsPerPixel{24};  // video thread
    int64_t videoStartUs = 0, audioStartUs = 0;
    std::atomic<int64_t> videoFramesDecoded{0}, audioChunksDecoded{0};

    // ---- Playback state other threads read ----
    std::atomic<bool> playing{false};
    // Raised by a consumer while it holds its pictures back (a seek waiting for its sound):
    // the rings it holds are not played out, so the end of the media waits.
    std::atomic<bool> consumerHolds{false};
    // The clock reads GetMicroClock() - clockBaseUs; 0 = not started, nothing is due.
    std::atomic<int64_t> clockBaseUs{0};
    int32_t videoRingEntries = 0, audioRingEntries = 0;  // set by Open

    // Opens `path` (a local file; a string with "://" is a URL and passes the protocol
    // whitelist). `formatName` null or empty lets FFmpeg probe. The indexes are wished streams,
    // -1 for none. Returns kOpenVideoAndAudio, kOpenVideo, kOpenAudio or kOpenFailed; the
    // reader is then opened and paused with its rings filled.
    int Open(const char *path, const char *formatName, int videoIndex, int audioIndex);
    // Open with no format and no wishes; true when something can be played.
    bool Open(const char *path);

    // FFmpeg's interrupt callback: 1 aborts the blocking call in progress.
    static int InterruptCallback(void *reader);
    // The decision inside it, on explicit values (TimeGetTime milliseconds).
    static int InterruptDue(uint32_t blockingStartMs, uint32_t nowMs, uint32_t timeoutMs,
                            bool abort);
    // Makes a blocking FFmpeg call of this reader give up (any thread).
    void Abort() { abort_.store(true); }

    const MediaStreamTable &GetStreamTable() const { return table_; }
    // Degrees clockwise (0, 90, 180 or 270) that turn the stored pictures upright for display,
    // from the video stream's display matrix; 0 without one. The pictures in the ring and the
    // figures stay as stored. Filled by Open.
    int GetDisplayRotation() const { return displayRotation_; }
    int GetVideoStreamIndex() const { return videoIndex_.load(); }
    int GetAudioStreamIndex() const { return audioIndex_.load(); }
    void SetPixelFormat(int format) { outputPixelFormat.store(format); }
    int GetPixelFormat() const { return outputPixelFormat.load(); }
    bool IsOpened() const { return opened_.load(); }
    bool IsDemuxFinished() const { return demuxFinished_.load(); }
    bool IsEndOfMedia() const { return endOfMedia_.load(); }
    bool IsVideoFailed() const { return videoFailed_.load(); }
    bool IsAudioFailed() const { return audioFailed_.load(); }

    // ---- Playback ----
    bool Play();
    bool Pause();
    // Target in microseconds from the start of the media.
    bool Seek(int64_t targetUs);
    bool Stop();
    // The due picture / chunk, locked until ReleaseEntry, or null. `clockUs` forms take the
    // clock value instead of reading the reader's clock.
    uint8_t *GetVideoFrame(MediaRingEntry **entry, int32_t *size);
    uint8_t *GetVideoFrame(MediaRingEntry **entry, int32_t *size, int64_t clockUs);
    uint8_t *GetAudioChunk(MediaRingEntry **entry, int32_t *size);
    uint8_t *GetAudioChunk(MediaRingEntry **entry, int32_t *size, int64_t clockUs);
    static void ReleaseEntry(MediaRingEntry *entry);
    // Stop decoding one kind; any thread. The decode thread ends on its own soon after.
    void DisableVideo();
    void DisableAudio();
    // Where the last seek landed, in the streams' microseconds: the key picture at or before
    // the target (the first timestamped packet when there are no pictures); 0 before any seek.
    // A seek before the first Play counts too.
    int64_t GetSeekTimeUs() const { return seekTimeUs_.load(); }
    // For the sound feeder's priming (any thread): false once no more sound will come for where
    // the media last landed, because there is none there (it ended before, or starts later) or
    // all there was has been decoded and taken.
    bool SoundMayCome();

    // The newest valid entry with pts <= clock, locked (later slot wins ties); every other due
    // entry is dropped. Call under the ring's lock.
    static MediaRingEntry *PickDueEntry(MediaRingEntry *ring, int count, int64_t clockUs);
    // The first entry whose valid flag is clear, or null. Call under the ring's lock.
    static MediaRingEntry *FindFreeEntry(MediaRingEntry *ring, int count);
    // Presentation time of a new entry: `timestamp` (in `timeBaseNum/Den` units, AV_NOPTS_VALUE
    // when none) in microseconds, or the predecessor's time + `durationUs` when there is no
    // usable timestamp, timestamps are ignored, or the timestamp does not move forward.
    static int64_t StampPts(int64_t lastPts, bool hasLast, int64_t timestamp, int timeBaseNum,
                            int timeBaseDen, int64_t durationUs, bool ignoreTimestamps);
    // Time of the first counted picture after `startUs` (the stream's start, or where a seek
    // landed): its own `timestamp` when it lies at most kFirstPictureWindowUs after the start,
    // else the start. The first picture a decoder gives may come well after the start, from a
    // recording that begins part-way through a group of pictures.
    static int64_t FirstCountedPicturePts(int64_t startUs, int64_t timestamp, int timeBaseNum,
                                          int timeBaseDen);
    static constexpr int64_t kFirstPictureWindowUs = 10000000;

    // For the sound feeder, which primes from the sample ring itself (under AudioRingLock()).
    MediaRingEntry *SampleRing() { return audioRing_.get(); }
    ZLock &AudioRingLock() { return workers_->audioRingLock; }

private:
    // Open's steps.
    static uint32_t BlockingNow();
    int OpenFailed();
    void ResetForOpen();
    void ReleaseFFmpeg();
    void FillTableEntry(int index);
    void ChooseFrameRate(AVStream *st);
    CodecContextPtr OpenDecoder(AVStream *st, const AVCodec *decoder, bool useThreads);
    bool PreFill();

    // What one decode thread works on. Taking packets from the queue, decoding them under the
    // decoder lock and draining the decoder at the end of the input go the same way for
    // pictures and for sound; these are the parts that differ. It only names the reader's own
    // fields (their guards are the ones given where they are declared).
    struct DecodeStream {
        std::deque<PacketPtr> &queue;  // with queueBytes, guarded by queueLock
        int64_t &queueBytes;
        ZLock &queueLock;
        ZLock &decoderLock;  // held while one packet is decoded and its frames stored
        CodecContextPtr &context;
        FramePtr &frame;               // each decoded frame in turn; this thread only
        void (MediaReader::*start)();  // sets the thread's constants before the first packet
        bool (MediaReader::*store)(ZThread *thread, AVFrame *frame);  // one frame into the ring
        const int &queueThreshold;  // packets the decoder wants queued; 0 = no limit yet
        std::atomic<bool> &wantsPackets;
        std::atomic<bool> &idle;
        std::atomic<bool> &drained;
        std::atomic<bool> &failed;
        std::atomic<bool> &decode;      // the decodeVideo / decodeAudio option
        void (MediaReader::*giveUp)();  // what a decoder that keeps failing ends
    };
    DecodeStream VideoStream();
    DecodeStream AudioStream();

    // Thread bodies.
    static void DemuxThreadEntry(ZThread *thread, void *reader);
    static void VideoThreadEntry(ZThread *thread, void *reader);
    static void AudioThreadEntry(ZThread *thread, void *reader);
    void DemuxThread(ZThread *thread);
    void DecodeThread(ZThread *thread, const DecodeStream &stream);
    void DecodeLoop(ZThread *thread, const DecodeStream &stream);
    void StartVideoDecoding();
    void StartAudioDecoding();
    void StopAllDecoding();
    void GiveUpFailedSound();
    bool DemuxStartUp();
    bool DemuxReadOnePacket();
    // Queues what the wait for the first key picture passes on of `packet` (read from the start
    // of the media on). Under the demuxer lock.
    void QueueRead(PacketPtr packet);
    bool EndPlayedOut();
    void DemuxEnding(bool endOfMedia);
    void FreeRings();
    void FreeQueue(const DecodeStream &stream);
    bool QueueOverCap();
    bool QueuePacket(PacketPtr packet);
    // The oldest packet of the stream's queue, or null; also updates its wants-packets flag
    // against its threshold.
    PacketPtr PopPacket(const DecodeStream &stream);
    // Decodes one packet (null drains the decoder) and stores its frames; true once the
    // decoder is drained. Called under the stream's decoder lock.
    bool DecodePacket(ZThread *thread, const DecodeStream &stream, AVPacket *packet,
                      int &consecutiveErrors);
    // Store steps; false when the packet is given up (seek pending or stop).
    bool StoreVideoFrame(ZThread *thread, AVFrame *frame);
    // A scaler from pictures of this size and layout to the output, kept while they stay.
    bool UseScaler(int width, int height, int format);
    // The picture in the ring's layout at `destination`, through the scaler when `convert`.
    bool WritePicture(AVFrame *frame, uint8_t *destination, bool convert);
    bool StoreAudioFrame(ZThread *thread, AVFrame *frame);
    // One chunk of `samples` samples in the fixed layout (its planes, one when interleaved)
    // into the sample ring, stamped from `timestamp` (in the audio time base).
    bool StoreSoundChunk(ZThread *thread, const uint8_t *const *planes, int samples,
                         int64_t timestamp);
    // Takes the sound's layout from a decoded frame when the decoder did not tell it at its
    // opening (audio thread).
    void SettleSoundLayout(const AVFrame *frame);
    void SetupVideoFigures(AVFrame *frame);
    MediaRingEntry *WaitForFreeEntry(ZThread *thread, ZLock &ringLock, MediaRingEntry *ring,
                                     int count, int64_t slotWaitUs);
    bool ShouldGiveUpPacket(ZThread *thread) const;
    void FlushQueuesAndRings();
    bool CanPlay() const;
    void WaitForDecodersIdle();

    // Seek's reading, under the demuxer lock. What it found: the packets of the played streams
    // to queue, oldest first, and where the media lands.
    struct SeekReading {
        std::vector<PacketPtr> packets;
        int64_t landingUs = -1;  // the time the clock starts again at; -1 none
        bool onPicture = false;  // landed on a picture (else on the first sound read)
        bool onKeyPicture = false;
        int64_t firstSoundUs = -1;
        bool soundRead = false;
        bool endOfInput = false;  // the reading reached the end of the input
    };
    // One packet read after a seek: of a played stream (else null), with its time (-1 none).
    struct SeekPacket {
        PacketPtr packet;
        bool picture = false;
        int64_t timeUs = -1;
    };
    enum class SeekRead { kRead, kEnd, kStopped };
    // Moves the demuxer to the key picture at or before `timeUs` (absolute), as far as the
    // container can tell; false when it cannot move.
    bool MoveDemuxer(int64_t timeUs);
    // Reads one packet; kEnd at the end of the input, kStopped when the reader stops.
    SeekRead ReadSeekPacket(SeekPacket *out);
    bool PicturesPlayed() const;
    // Up to the first timestamped picture (the first timestamped sound without pictures).
    SeekReading ReadToFirstPicture();
    // From before `targetUs` (absolute) up to the key picture at or before it, else the first
    // one after it; landingUs -1 when none was found within a few seconds.
    SeekReading ReadToKeyPicture(int64_t targetUs);
    // Reads up to where a seek to `targetUs` (absolute) lands. Under the demuxer lock alone: it
    // touches nothing but the demuxer, so the consumers' pulls go on meanwhile.
    SeekReading ReadAfterSeek(int64_t targetUs);
    // Queues what plays from the landing and returns its time, -1 when nothing was read. Under
    // every lock of the seek.
    int64_t Land(SeekReading reading);
    // Whether sound plays where a seek landed on a picture, learnt from each packet read after
    // it; sound from before the landing is dropped (false). Under the demuxer lock.
    bool TakePacketAfterLanding(const AVPacket *packet, bool sound);
    // The reading cannot go on (the end of the input, or a full queue): if no sound has been
    // found near the landing by now, there is none.
    void EndSoundSearch();
    uint8_t *PullDue(ZLock &ringLock, const std::unique_ptr<MediaRingEntry[]> &ring,
                     const int &count, MediaRingEntry **entry, int32_t *size, int64_t clockUs);

    std::string path_;  // what Open was given; empty = never opened
    std::string url_;   // what FFmpeg was given
    MediaStreamTable table_;
    std::unique_ptr<MediaReaderWorkers> workers_;

    // Blocking-call start (TimeGetTime, 0 = none) and the abort flag, read by the interrupt
    // callback on whichever thread makes the call.
    std::atomic<uint32_t> blockingStart_{0};
    std::atomic<bool> abort_{false};

    // FFmpeg objects. Open creates them; after that the demux thread releases them, under the
    // demuxer lock, when it ends. The codec contexts are used under their decoder locks.
    FormatContextPtr format_;
    CodecContextPtr videoContext_;
    CodecContextPtr audioContext_;
    const AVCodec *videoDecoder_ = nullptr;
    const AVCodec *audioDecoder_ = nullptr;
    ScalerPtr scaler_;                                            // video thread only
    int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1;  // what scaler_ converts from
    FramePtr decodedFrame_;                                       // video thread only
    FramePtr convertedFrame_;  // video thread only: wraps the ring slot a picture goes into
    FramePtr audioFrame_;      // audio thread only
    // Brings sound frames of another layout into the fixed one. Audio thread, or whoever holds
    // the audio decoder lock (a seek); Open sets its output before the threads start.
    std::unique_ptr<SoundLayoutConverter> soundConverter_;

    std::atomic<int> videoIndex_{-1}, audioIndex_{-1};
    int displayRotation_ = 0;
    int videoTbNum_ = 0, videoTbDen_ = 1, audioTbNum_ = 0, audioTbDen_ = 1;
    int64_t containerStartUs_ = 0;  // the format context's start time, 0 when unknown
    int64_t videoStreamDuration_ = 0, audioStreamDuration_ = 0;  // microseconds, 0 = none
    // Output picture format and size, fixed when the demux thread starts.
    int outFormat_ = -1, outWidth_ = 0, outHeight_ = 0, pictureBytes_ = 0;
    // Size of the first decoded picture (video thread), for the figures.
    std::atomic<int32_t> decodedWidth_{0}, decodedHeight_{0};

    std::atomic<bool> opened_{false};
    std::atomic<bool> pauseRequested_{false};
    std::atomic<bool> endOfMedia_{false};
    std::atomic<bool> demuxFinished_{false};
    std::atomic<bool> videoIdle_{true}, audioIdle_{true};
    std::atomic<bool> videoFailed_{false}, audioFailed_{false};
    std::atomic<bool> videoWantsPackets_{false}, audioWantsPackets_{false};
    // Reading reached the end of the input (cleared by a seek); the decoders then drain.
    std::atomic<bool> endOfInput_{false};
    std::atomic<bool> videoDrained_{false}, audioDrained_{false};
    // The demux cannot read on because a packet queue is at its cap (a stream that never
    // fills its own queue, such as a cover picture, must not pull the whole file into memory).
    std::atomic<bool> readStalled_{false};

    // Rings; the arrays live until the reader goes, their blocks are freed when the demux
    // thread ends (each under its entry's lock, so a held entry is never freed under a consumer).
    std::unique_ptr<MediaRingEntry[]> videoRing_;
    std::unique_ptr<MediaRingEntry[]> audioRing_;
    // Stamping state, guarded by the ring lock of its kind.
    int64_t lastVideoPts_ = 0, lastAudioPts_ = 0;
    bool hasLastVideo_ = false, hasLastAudio_ = false;
    int64_t lastAudioDurationUs_ = 0;
    int64_t videoFrameUs_ = 40000;  // one picture's duration, set by Open
    // Decode-thread constants, set when each thread starts.
    int64_t videoSlotWaitUs_ = 20000;
    int videoThreshold_ = 1;
    int audioThreshold_ = 0;
    int64_t audioSlotWaitUs_ = 1000;

    // Clock fields.
    std::atomic<int64_t> firstClockBaseUs_{0};
    std::atomic<int64_t> pauseTimeUs_{0};  // GetMicroClock at Pause, 0 = none
    std::atomic<int64_t> seekTargetUs_{-1};
    std::atomic<int64_t> seekTimeUs_{0};
    std::atomic<int64_t> startPositionUs_{-1};  // a seek before the first Play starts there
    // Whether sound plays where the media last landed; unknown until the reading after a seek
    // has found sound, or gone far enough into the pictures without any.
    enum SoundAtLanding : int { kSoundUnknown, kSoundThere, kSoundNone };
    std::atomic<int> soundAtLanding_{kSoundThere};
    // Guarded by the demuxer lock: where the last seek landed on a picture, until the first
    // sound from there on is read (sound from before it is dropped); INT64_MIN otherwise.
    int64_t soundSearchFromUs_ = INT64_MIN;
    // Guarded by the demuxer lock: the pictures read from the start of the media wait for its
    // first key picture (a seek lands on one of its own).
    KeyPictureWait keyWait_;
};
