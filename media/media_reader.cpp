// MediaReader: construction, Open, the stream table and the figures.

#include "media/media_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include "media/sound_layout_converter.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// Fallback frame rate for a video stream that states none: the decode thread's frame duration
// and the ring size must stay finite.
constexpr float kDefaultFrameRate = 25.0f;
// A stream time base that implies a higher rate than the stated one replaces it up to this.
constexpr float kMaxImpliedFrameRate = 60.0f;
// Stated rates above this are field or tick rates, not picture rates.
constexpr float kMaxFrameRate = 120.0f;
constexpr float kFallbackHighFrameRate = 30.0f;
// Ring sizes.
constexpr int kMinVideoRingEntries = 2;
constexpr int kMinAudioRingEntries = 10;

void SilenceFFmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Keeps at most `maxBytes` of a UTF-8 text, never cutting a character in two.
std::string CutUtf8(const char *text, size_t maxBytes) {
    std::string s(text ? text : "");
    if (s.size() <= maxBytes) return s;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

float RationalToFloat(AVRational r) {
    if (r.den == 0) return 0.0f;
    return static_cast<float>(r.num) / static_cast<float>(r.den);
}

float AspectOrOne(AVRational r) {
    if (r.num == 0 || r.den == 0) return 1.0f;
    return RationalToFloat(r);
}

// Clockwise quarter turns that show the stream upright. The display matrix holds the angle
// counter-clockwise; cameras write only quarter turns, so anything else is rounded to one.
int DisplayRotationOf(const AVStream *st) {
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    int32_t matrix[9];
    if (!data || size < sizeof(matrix)) return 0;
    std::memcpy(matrix, data, sizeof(matrix));
    const double counterClockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterClockwise)) return 0;
    const long quarters = std::lround(-counterClockwise / 90.0) % 4;
    return static_cast<int>((quarters + 4) % 4) * 90;
}

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

int64_t StreamTimeToUs(int64_t t, AVRational timeBase) {
    return av_rescale_q(t, timeBase, AVRational{1, 1000000});
}

// Local paths reach FFmpeg as "file:" + absolute path, so no part of a file name can pick a
// protocol; only a caller that passes a URL on purpose gets one (and the whitelist decides).
std::string MakeUrl(const std::string &path) {
    if (path.find("://") != std::string::npos) return path;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    return "file:" + (ec ? path : abs.string());
}

}  // namespace

MediaReader::MediaReader()
    : workers_(std::make_unique<MediaReaderWorkers>()),
      soundConverter_(std::make_unique<SoundLayoutConverter>()) {
    SilenceFFmpegLog();
    workers_->demuxThread.SetCallback(&MediaReader::DemuxThreadEntry, this);
    workers_->videoThread.SetCallback(&MediaReader::VideoThreadEntry, this);
    workers_->audioThread.SetCallback(&MediaReader::AudioThreadEntry, this);
}

MediaReader::~MediaReader() {
    Stop();
    // A blocking call still running (only possible if Stop could not end it) is aborted.
    abort_.store(true);
    workers_->sharedStop.store(true);
    workers_->demuxThread.Stop();
    workers_->videoThread.Stop();
    workers_->audioThread.Stop();
    // Normally the demux thread released all of this; a reader whose thread never ran did not.
    FreeRings();
    FreeQueue(VideoStream());
    FreeQueue(AudioStream());
    ReleaseFFmpeg();
}

int MediaReader::InterruptDue(uint32_t blockingStartMs, uint32_t nowMs, uint32_t timeoutMs,
                              bool abort) {
    if (blockingStartMs == 0) return 0;
    if (abort) return 1;
    // Unsigned difference: the millisecond counter's wrap does no harm.
    return static_cast<uint32_t>(nowMs - blockingStartMs) > timeoutMs ? 1 : 0;
}

int MediaReader::InterruptCallback(void *reader) {
    auto *self = static_cast<MediaReader *>(reader);
    if (!self) return 0;
    return InterruptDue(self->blockingStart_.load(), TimeGetTime(), self->openTimeoutMs,
                        self->abort_.load());
}

uint32_t MediaReader::BlockingNow() {
    uint32_t now = TimeGetTime();
    return now == 0 ? 1 : now;  // 0 means "no call running"
}

void MediaReader::ReleaseFFmpeg() {
    videoContext_.reset();
    audioContext_.reset();
    format_.reset();
    scaler_.reset();
    scalerFormat_ = -1;
    decodedFrame_.reset();
    convertedFrame_.reset();
    audioFrame_.reset();
    soundConverter_->Reset();
    videoDecoder_ = audioDecoder_ = nullptr;
}

int MediaReader::OpenFailed() {
    blockingStart_.store(0);
    ReleaseFFmpeg();
    opened_.store(false);
    return kOpenFailed;
}

bool MediaReader::Open(const char *path) {
    return Open(path, nullptr, -1, -1) != kOpenFailed;
}

void MediaReader::ResetForOpen() {
    // A reader that played before: its thread is gone and released everything; start afresh.
    workers_->sharedStop.store(false);
    abort_.store(false);
    opened_.store(false);
    pauseRequested_.store(false);
    playing.store(false);
    endOfMedia_.store(false);
    demuxFinished_.store(false);
    endOfInput_.store(false);
    videoDrained_.store(false);
    audioDrained_.store(false);
    readStalled_.store(false);
    videoFailed_.store(false);
    audioFailed_.store(false);
    videoIdle_.store(true);
    audioIdle_.store(true);
    clockBaseUs.store(0);
    firstClockBaseUs_.store(0);
    pauseTimeUs_.store(0);
    seekTargetUs_.store(-1);
    seekTimeUs_.store(0);
    startPositionUs_.store(-1);
    videoFramesDecoded.store(0);
    audioChunksDecoded.store(0);
    decodedWidth_.store(0);
    decodedHeight_.store(0);
    hasLastVideo_ = hasLastAudio_ = false;
    lastVideoPts_ = lastAudioPts_ = 0;
    // Figures of an earlier file.
    sourceWidth = sourceHeight = 0;
    codedWidth.store(0);
    codedHeight.store(0);
    frameWidth.store(0);
    frameHeight.store(0);
    codecPixelAspect = streamPixelAspect = 1.0f;
    frameRate = 0.0f;
    sampleRate.store(0.0f);
    interlaced.store(false);
    videoBitRate = audioBitRate = 0;
    channels.store(0);
    sampleFormat.store(-1);
    soundConverter_->Clear();
    durationUs = 0;
    videoStartUs = audioStartUs = 0;
    videoRingEntries = audioRingEntries = 0;
    videoStreamDuration_ = audioStreamDuration_ = 0;
    displayRotation_ = 0;
}

void MediaReader::FillTableEntry(int i) {
    AVStream *st = format_->streams[i];
    const AVCodecParameters *par = st->codecpar;
    MediaStreamEntry &e = table_.entries[i];
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    e.codecType = par->codec_type;
    e.codecId = par->codec_id;
    e.codecTag = par->codec_tag;
    e.profile = par->profile;
    e.decoderAvailable = decoder ? 1 : 0;
    e.codecTagCopy = e.codecTag;
    e.codecName = decoder ? CutUtf8(decoder->name, kMediaCodecNameMaxBytes) : std::string();
    e.streamIndex = i;
    table_.count += 1;
    const AVDictionaryEntry *tag = nullptr;
    while ((tag = av_dict_get(st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (std::strcmp(tag->key, "title") == 0) e.title = CutUtf8(tag->value, kMediaTagMaxBytes);
        if (std::strcmp(tag->key, "language") == 0)
            e.language = CutUtf8(tag->value, kMediaTagMaxBytes);
    }
}

void MediaReader::ChooseFrameRate(AVStream *st) {
    float rate = RationalToFloat(st->r_frame_rate);
    // A stream without a usable stated rate falls back to its average rate, then to a default,
    // so that the frame duration and the ring size stay finite.
    if (!(rate > 0.0f) || !std::isfinite(rate)) rate = RationalToFloat(st->avg_frame_rate);
    if (!(rate > 0.0f) || !std::isfinite(rate)) rate = kDefaultFrameRate;
    // The rate the stream's time base implies wins when it is higher and plausible (a 25 fps
    // stream with time base 1/50 reports 50).
    if (st->time_base.num > 0 && st->time_base.den > 0) {
        float implied = static_cast<float>(st->time_base.den) / st->time_base.num;
        if (implied > rate && implied <= kMaxImpliedFrameRate) rate = implied;
    }
    if (rate > kMaxFrameRate) rate = kFallbackHighFrameRate;
    frameRate = rate;
}

int MediaReader::Open(const char *path, const char *formatName, int wishedVideo, int wishedAudio) {
    // A reader opened before is stopped first; its demux thread releases everything.
    workers_->demuxThread.Stop();
    ResetForOpen();
    if (!path || !*path) return kOpenFailed;
    path_ = path;
    url_ = MakeUrl(path_);
    table_.Clear();
    videoIndex_.store(-1);
    audioIndex_.store(-1);

    // Opening and analysing the input may block on slow media: both run under the time-out.
    blockingStart_.store(BlockingNow());
    const AVInputFormat *format = nullptr;
    if (formatName && *formatName) format = av_find_input_format(formatName);
    format_.reset(avformat_alloc_context());
    if (!format_) return OpenFailed();
    format_->interrupt_callback.callback = &MediaReader::InterruptCallback;
    format_->interrupt_callback.opaque = this;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocolWhitelist.c_str(), 0);
    AVFormatContext *opening = format_.release();
    int ret = avformat_open_input(&opening, url_.c_str(), format, &options);
    format_.reset(opening);  // FFmpeg frees the context and clears the pointer on failure
    av_dict_free(&options);
    if (ret != 0) return OpenFailed();

    blockingStart_.store(BlockingNow());
    if (maxAnalyzeDuration >= 0) format_->max_analyze_duration = maxAnalyzeDuration;
    if (avformat_find_stream_info(format_.get(), nullptr) < 0) return OpenFailed();
    blockingStart_.store(0);

    table_.containerName = format_->iformat && format_->iformat->name ? format_->iformat->name : "";
    for (char &c : table_.containerName) c = static_cast<char>(std::tolower((unsigned char)c));

    // Every stream below the table's size gets an entry; the first stream of each kind is
    // played unless a wished index names a stream of that kind.
    int chosenVideo = -1, chosenAudio = -1;
    bool wishedVideoIsVideo = false, wishedAudioIsAudio = false;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        const AVMediaType type = format_->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) {
            if (decodeVideo.load() && chosenVideo < 0) chosenVideo = index;
            if (index == wishedVideo) wishedVideoIsVideo = true;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            if (decodeAudio.load() && chosenAudio < 0) chosenAudio = index;
            if (index == wishedAudio) wishedAudioIsAudio = true;
        }
        if (index < kMediaStreamTableSize) FillTableEntry(index);
    }
    if (wishedVideo >= 0 && wishedVideoIsVideo) chosenVideo = wishedVideo;
    if (wishedAudio >= 0 && wishedAudioIsAudio) chosenAudio = wishedAudio;
    if (chosenVideo < 0 && chosenAudio < 0) return OpenFailed();
    videoIndex_.store(chosenVideo);
    audioIndex_.store(chosenAudio);
    AVStream *videoStream = chosenVideo >= 0 ? format_->streams[chosenVideo] : nullptr;
    AVStream *audioStream = chosenAudio >= 0 ? format_->streams[chosenAudio] : nullptr;

    // One decoder that opens is enough to play.
    if (videoStream) videoDecoder_ = avcodec_find_decoder(videoStream->codecpar->codec_id);
    if (audioStream) audioDecoder_ = avcodec_find_decoder(audioStream->codecpar->codec_id);
    if (!videoDecoder_ && !audioDecoder_) return OpenFailed();
    if (videoDecoder_)
        videoContext_ = OpenDecoder(videoStream, videoDecoder_, videoDecoderThreads != 0);
    if (audioDecoder_) audioContext_ = OpenDecoder(audioStream, audioDecoder_, true);
    if (!videoContext_ && !audioContext_) return OpenFailed();
    decodeVideo.store(videoContext_ != nullptr);
    decodeAudio.store(audioContext_ != nullptr);

    if (videoStream) {
        const AVCodecParameters *par = videoStream->codecpar;
        ChooseFrameRate(videoStream);
        videoFrameUs_ = static_cast<int64_t>(1e6 / frameRate);
        videoTbNum_ = videoStream->time_base.num;
        videoTbDen_ = videoStream->time_base.den;
        if (videoStream->start_time != AV_NOPTS_VALUE)
            videoStartUs = StreamTimeToUs(videoStream->start_time, videoStream->time_base);
        sourceWidth = par->width;
        sourceHeight = par->height;
        codecPixelAspect = AspectOrOne(par->sample_aspect_ratio);
        streamPixelAspect = AspectOrOne(videoStream->sample_aspect_ratio);
        displayRotation_ = DisplayRotationOf(videoStream);
        if (par->width <= 0 || par->height <= 0 || par->format < 0) decodeVideo.store(false);
        if (videoContext_) videoBitRate = ClampToInt32(par->bit_rate);
    }
    if (audioContext_) {
        // The layout of the decoder that plays the sound, not of the stream's parameters: those
        // hold what FFmpeg's analysis saw, with a decoder of its own choosing (layer-2 sound in
        // MPEG-TS is analysed as MP3, in floats, while the MP2 decoder gives 16-bit samples).
        const AVCodecContext *ctx = audioContext_.get();
        sampleRate.store(static_cast<float>(ctx->sample_rate));
        channels.store(ctx->ch_layout.nb_channels);
        // What the decoder cannot tell yet, its first frame tells (the audio thread).
        const bool told = ctx->sample_fmt != AV_SAMPLE_FMT_NONE && ctx->sample_rate > 0 &&
                          ctx->ch_layout.nb_channels > 0;
        if (told) soundConverter_->SetOutput(ctx->sample_fmt, ctx->ch_layout, ctx->sample_rate);
        sampleFormat.store(told ? ctx->sample_fmt : -1);
        audioTbNum_ = audioStream->time_base.num;
        audioTbDen_ = audioStream->time_base.den;
        if (audioStream->start_time != AV_NOPTS_VALUE)
            audioStartUs = StreamTimeToUs(audioStream->start_time, audioStream->time_base);
        audioBitRate = ClampToInt32(audioStream->codecpar->bit_rate);
    }
    if (streamInfoHook && videoContext_) {
        streamInfoHook(videoContext_->width, videoContext_->height, videoContext_->coded_width,
                       videoContext_->coded_height, videoContext_->pix_fmt, streamInfoUser);
    }
    // Counted stamps (pictures and chunks without usable timestamps, or all of them when
    // timestamps are ignored) start where their stream starts, as the clock does: counted from
    // 0 in a file that starts later (1.4 s in an MPEG-TS recording), every picture would fall
    // due at once.
    lastVideoPts_ = videoStartUs;
    lastAudioPts_ = audioStartUs;
    keyWait_.Begin(decodeVideo.load() ? chosenVideo : -1, videoTbNum_, videoTbDen_);
    durationUs = format_->duration > 0 ? format_->duration : 0;
    containerStartUs_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;

    // Without a rate of either kind nothing could ever be due.
    bool opened = frameRate != 0.0f || sampleRate.load() != 0.0f;
    if (opened) {
        const float seconds = bufferSeconds > 0.0f ? bufferSeconds : 0.0f;
        const int byRate = static_cast<int>(std::min(seconds * frameRate, 100000.0f));
        videoRingEntries = decodeVideo.load() ? std::max(kMinVideoRingEntries, byRate) : 0;
        audioRingEntries =
            decodeAudio.load() ? std::max(kMinAudioRingEntries, videoRingEntries) : 0;
        // The pre-fill may fill a missing duration from the streams; read them now, before the
        // demux thread can touch the format context.
        if (videoStream && videoStream->duration != AV_NOPTS_VALUE && videoStream->duration > 0)
            videoStreamDuration_ = StreamTimeToUs(videoStream->duration, videoStream->time_base);
        if (audioStream && audioStream->duration != AV_NOPTS_VALUE && audioStream->duration > 0)
            audioStreamDuration_ = StreamTimeToUs(audioStream->duration, audioStream->time_base);
        videoWantsPackets_.store(decodeVideo.load());
        audioWantsPackets_.store(decodeAudio.load());
        opened_.store(true);
        if (!workers_->demuxThread.Start()) {
            opened_.store(false);
            return OpenFailed();
        }
        opened = PreFill();
        pauseRequested_.store(true);
    }
    opened_.store(opened);

    if (!opened || workers_->sharedStop.load()) {
        workers_->demuxThread.Stop();  // it releases every FFmpeg object
        ReleaseFFmpeg();               // nothing left when the thread never got that far
        opened_.store(false);
        return kOpenFailed;
    }
    if (videoStream && audioStream) return kOpenVideoAndAudio;
    return videoStream ? kOpenVideo : kOpenAudio;
}

CodecContextPtr MediaReader::OpenDecoder(AVStream *st, const AVCodec *decoder, bool useThreads) {
    CodecContextPtr ctx(avcodec_alloc_context3(decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = st->time_base;
    if (useThreads && decoderThreads != 0) ctx->thread_count = decoderThreads;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0) return nullptr;
    return ctx;
}

bool MediaReader::PreFill() {
    int64_t budget = openTimeoutMs;
    auto interrupted = [this] { return workers_->sharedStop.load() || abort_.load(); };

    // Reaching the end of a short file while filling is not a failure: the rings then hold
    // all there is. Only a failure, an abort or the budget running out fail Open.
    auto videoDone = [this] {
        return videoFramesDecoded.load() >= videoRingEntries || videoDrained_.load() ||
               !decodeVideo.load() || readStalled_.load();
    };
    auto audioDone = [this] {
        return audioChunksDecoded.load() >= audioRingEntries || audioDrained_.load() ||
               !decodeAudio.load() || readStalled_.load();
    };
    if (videoRingEntries > 0) {
        while (!videoDone() && !demuxFinished_.load()) {
            if (--budget <= 0 || interrupted()) break;
            SleepMs(1);
        }
        if (!demuxFinished_.load()) {
            if (decodedWidth_.load() > 0) {
                sourceWidth = decodedWidth_.load();
                sourceHeight = decodedHeight_.load();
            }
            if (durationUs == 0) durationUs = videoStreamDuration_;
        }
    }
    if (audioRingEntries > 0 && budget > 0 && !interrupted()) {
        while (!audioDone() && !demuxFinished_.load()) {
            if (--budget <= 0 || interrupted()) break;
            SleepMs(1);
        }
        if (durationUs == 0) durationUs = audioStreamDuration_;
    }
    return budget > 0 && !interrupted();
}
