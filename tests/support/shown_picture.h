#pragma once
// A picture of a media file as a player shows it, for tests of shape and orientation: ffmpeg
// turns the first picture upright by its stream's display rotation, stretches it to square
// pixels and writes it as a PPM; the test then reads where the picture lies in the frame (black
// bars left out) and which corner of it holds a red marker. Any thread.

#include <string>
#include <vector>

namespace test {

enum class Corner { None, TopLeft, TopRight, BottomRight, BottomLeft };

// ffmpeg arguments (after the program) for a short clip, 320x180 H.264 at 10 fps with one second
// of stereo AAC, grey with a red square in the top-left corner of the stored picture. The output
// path follows them.
std::vector<std::string> MarkedClipArgs();

// ffmpeg arguments (after the program) that write the first picture of `media`, as shown, to
// `ppm`.
std::vector<std::string> ShowFirstPictureArgs(const std::string &media, const std::string &ppm);

struct ShownPicture {
    int width = 0;  // the whole frame; 0 when the PPM could not be read
    int height = 0;
    // The box around everything that is not black; right and bottom are exclusive.
    int left = 0, top = 0, right = 0, bottom = 0;
    Corner marker = Corner::None;  // the one corner of that box that is red, if exactly one is

    int PictureWidth() const { return right - left; }
    int PictureHeight() const { return bottom - top; }
};

ShownPicture ReadShownPicture(const std::string &ppm);

// Degrees clockwise that carry the top-left corner of a picture to `corner` (-1 for None).
int TurnToCorner(Corner corner);

}  // namespace test
