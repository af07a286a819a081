#pragma once
// ALStream: plays a WAV or MP3 file through 8 queued OpenAL buffers, refilled by a thread of
// its own, with pause, gain and looping.
//
// Open, Play, Pause, Stop, SetGain and SetLooping run on the caller's thread (one at a time);
// the stream thread alone touches the reader and the queue while it runs and sees the
// caller's wishes through the atomic paused and loop flags and its stop request.

#include <atomic>
#include <memory>
#include <string>

#include "media/al_obj.h"
#include "media/z_audio.h"
#include "platform/z_thread.h"

class ALStream : public ALObj {
public:
    static constexpr int kBufferCount = 8;
    // The thread's refill cycle.
    static constexpr int kCycleMs = 20;

    ALStream();
    ~ALStream() override;

    // Opens a file: a WAV file by its "wav" extension, anything else as MP3. Replaces an
    // earlier file; the stream waits for Play.
    bool Open(const char *path);
    bool Open(const std::string &path) { return Open(path.c_str()); }
    bool Load(const char *path) override { return Open(path); }

    // Starts the stream, or resumes it after Pause.
    bool Play() override;
    // Ends the stream and rewinds: the next Play starts from the beginning.
    bool Stop() override;
    bool Pause() override;
    // Values outside 0..1 become 1.
    void SetGain(float gain) override;
    float GetGain() override { return gain_.load(); }
    // Rewinds at the end instead of ending.
    void SetLooping(bool looping) override { loop_.store(looping); }
    bool GetLooping() override { return loop_.load(); }

    // The stream thread is running (primed, playing or paused).
    bool IsStreaming() const { return thread_.IsRunning(); }

private:
    static void StreamThreadEntry(ZThread *thread, void *stream);
    void StreamThread(ZThread *thread);
    bool Prime(ALenum format, uint8_t *chunk, int chunkBytes, int frequency);
    // One refill pass; false ends the stream.
    bool Refill(ALenum format, uint8_t *chunk, int chunkBytes, int frequency);
    // Reads the next piece, rewinding at the end when looping.
    int ReadPiece(uint8_t *chunk, int chunkBytes);
    void EndStream();
    // Ends the thread and frees the buffers and the owned source (Play makes new ones).
    void EndAndFree();

    ZThread thread_;
    std::unique_ptr<ZAudio> decoder_;
    bool decoderIsMp3_ = false;
    std::atomic<bool> loop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<float> gain_{1.0f};
};
