#pragma once
// ALSound: a whole WAV file in one OpenAL buffer, played as a source. Load, Play, Pause and
// Stop on one thread at a time.

#include <string>

#include "media/al_obj.h"

class ALSound : public ALObj {
public:
    ALSound() = default;
    ~ALSound() override = default;

    // Loads an 8- or 16-bit PCM WAV file into the source's buffer (replacing an earlier one).
    bool Load(const char *path) override;
    bool Load(const std::string &path) { return Load(path.c_str()); }
};
