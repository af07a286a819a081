#pragma once
// Clips the application tests drop on the program, made with the system's ffmpeg and kept in
// the build tree.

#include <string>

#include "tests/convert/media_fixtures.h"

namespace test {

// A clip with sound from one of ffmpeg's picture sources, coarsely coded so that even a long
// one stays small.
inline std::string Clip(const std::string &name, const std::string &pictures, int seconds) {
    const std::string d = std::to_string(seconds);
    return fixtures::Make(
        name,
        fixtures::Concat(fixtures::Lavfi(pictures + ":duration=" + d,
                                         "sine=frequency=440:sample_rate=22050:duration=" + d),
                         {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "45", "-pix_fmt",
                          "yuv420p", "-c:a", "aac", "-b:a", "16k", "-ac", "1", "-shortest"}));
}

// Two minutes of large still pictures: a small file that takes the converter a while, long
// enough to catch it at work.
inline std::string LongStillClip() {
    return Clip("app-still-2min.mp4", "color=c=gray:size=1280x720:rate=50", 120);
}

}  // namespace test
