/*
 * Pins the device presets and the planning around them. A golden table gives the full joined
 * argument list for each device id and variant, via GoldenArgs. Further tests cover the model
 * texts, how FitToDevice fits size, frame rate and bit rate to a device box, and when
 * PlanDeviceRun copies a stream instead of encoding it, including its second, re-encoding plan.
 * Special framing is checked for XviD DVD, PSP, Wii, Apple TV 1 and the sound-only presets. The
 * later tests build sources with Source, plan with Plan or Args, and read single option values
 * with ValueOf. Args passes each plan through BuildConverterArgs, so the presets and the argument
 * builder are tested together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/device_presets.h"
#include "tests/convert/golden_sources.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// One row per device id and variant. GoldenArgs turns the pair into words, and the joined words
// must equal args. Ids 0 to 4, 7, 8, 25 and 57 give no words for any variant.
struct GoldenRow {
    int id;
    int variant;
    const char *args;  // words joined by one blank; "" = no preset
};

// Reviewed once against the preset texts, then kept as the reference. A change here is a change
// of what every device receives; regenerate only with a reason.
const GoldenRow kGolden[] = {
    {0, 0, ""},
    {0, 1, ""},
    {0, 2, ""},
    {1, 0, ""},
    {1, 1, ""},
    {1, 2, ""},
    {2, 0, ""},
    {2, 1, ""},
    {2, 2, ""},
    {3, 0, ""},
    {3, 1, ""},
    {3, 2, ""},
    {4, 0, ""},
    {4, 1, ""},
    {4, 2, ""},
    {5, 0,
     "-i /in/src.mkv -s 720x576 -aspect 1.7778 -r 25.00 -codec:v libxvid -b:v 5050k -vf "
     "pad=1280:720:0:0,setdar=16/9 -g 250 -bf 2 -async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a "
     "128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {5, 1,
     "-i /in/src.mkv -s 720x576 -aspect 1.7778 -r 25.00 -codec:v libxvid -b:v 3050k -vf "
     "yadif,pad=853:480:66:0,setdar=16/9 -g 300 -bf 2 -async 1 -pix_fmt yuv420p -codec:a "
     "libmp3lame -b:a 128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {5, 2,
     "-i /in/src.mkv -s 720x576 -aspect 1.7778 -r 25.00 -codec:v libxvid -b:v 5050k -vf "
     "pad=1280:720:0:0,setdar=16/9 -g 250 -bf 2 -async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a "
     "128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {6, 0,
     "-i /in/src.mkv -s 720x480 -aspect 1.7778 -r 30.00 -codec:v libxvid -b:v 5050k -vf "
     "pad=1280:720:0:0,setdar=16/9 -g 250 -bf 2 -async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a "
     "128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {6, 1,
     "-i /in/src.mkv -s 720x480 -aspect 1.7778 -r 30.00 -codec:v libxvid -b:v 3050k -vf "
     "yadif,pad=853:480:66:0,setdar=16/9 -g 300 -bf 2 -async 1 -pix_fmt yuv420p -codec:a "
     "libmp3lame -b:a 128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {6, 2,
     "-i /in/src.mkv -s 720x480 -aspect 1.7778 -r 30.00 -codec:v libxvid -b:v 5050k -vf "
     "pad=1280:720:0:0,setdar=16/9 -g 250 -bf 2 -async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a "
     "128k -ac 2 -sn -f avi -threads 2 -y /out/dst"},
    {7, 0, ""},
    {7, 1, ""},
    {7, 2, ""},
    {8, 0, ""},
    {8, 1, ""},
    {8, 2, ""},
    {9, 0,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 250 "
     "-keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {9, 1,
     "-i /in/src.mkv -s 480x320 -r 29.97 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 300 "
     "-keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y "
     "/out/dst"},
    {9, 2,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 250 "
     "-keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y "
     "/out/dst"},
    {10, 0,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 250 "
     "-keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {10, 1,
     "-i /in/src.mkv -s 480x320 -r 29.97 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 300 "
     "-keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y "
     "/out/dst"},
    {10, 2,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -flags +loop -maxrate 2000k "
     "-bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions +parti4x4+parti8x8+partp8x8 -g 250 "
     "-keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor "
     "0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y "
     "/out/dst"},
    {11, 0,
     "-i /in/src.mkv -s 960x540 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile baseline -flags "
     "+loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {11, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile baseline -flags "
     "+loop -maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {11, 2,
     "-i /in/src.mkv -s 960x540 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile baseline -flags "
     "+loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {12, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile baseline -flags "
     "+loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {12, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile baseline -flags "
     "+loop -maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {12, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    // 9:10 pixels: shown exactly 648 wide, already even, so no aspect of its own.
    {12, 3,
     "-i /in/src.mkv -s 648x576 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile baseline -flags "
     "+loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {13, 0,
     "-i /in/src.mkv -s 320x180 -r 25.00 -codec:v libx264 -b:v 512k -vprofile baseline -flags "
     "+loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {13, 1,
     "-i /in/src.mkv -s 320x214 -aspect 1.5023 -r 29.97 -codec:v libx264 -b:v 512k -vprofile "
     "baseline -flags +loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a "
     "aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {13, 2,
     "-i /in/src.mkv -s 320x180 -r 25.00 -codec:v libx264 -b:v 512k -vprofile baseline -flags "
     "+loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k "
     "-ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {14, 0,
     "-i /in/src.mkv -s 320x180 -r 25.00 -codec:v libx264 -b:v 512k -vprofile baseline -flags "
     "+loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {14, 1,
     "-i /in/src.mkv -s 320x214 -aspect 1.5023 -r 29.97 -codec:v libx264 -b:v 512k -vprofile "
     "baseline -flags +loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a "
     "aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {14, 2,
     "-i /in/src.mkv -s 320x180 -r 25.00 -codec:v libx264 -b:v 512k -vprofile baseline -flags "
     "+loop -maxrate 512k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k "
     "-ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {15, 0,
     "-i /in/src.mkv -s 376x212 -aspect 1.7820 -r 25.00 -codec:v libx264 -b:v 1250k -vprofile "
     "baseline -flags +loop -maxrate 1250k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {15, 1,
     "-i /in/src.mkv -s 360x240 -r 29.97 -codec:v libx264 -b:v 1250k -vprofile baseline -flags "
     "+loop -maxrate 1250k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {15, 2,
     "-i /in/src.mkv -s 376x212 -aspect 1.7820 -r 25.00 -codec:v libx264 -b:v 1250k -vprofile "
     "baseline -flags +loop -maxrate 1250k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a "
     "aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {16, 0,
     "-i /in/src.mkv -s 1024x576 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {16, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {16, 2,
     "-i /in/src.mkv -s 1024x576 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {17, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {17, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {17, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {18, 0,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v libx264 -b:v 2500k -vprofile baseline -flags "
     "+loop -maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {18, 1,
     "-i /in/src.mkv -s 640x426 -r 29.97 -codec:v libx264 -b:v 2500k -vprofile baseline -flags "
     "+loop -maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {18, 2,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v libx264 -b:v 2500k -vprofile baseline -flags "
     "+loop -maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 256k "
     "-ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {19, 0,
     "-i /in/src.mkv -s 1280x720 -r 24.00 -codec:v libx264 -b:v 5000k -vprofile baseline -flags "
     "+loop -maxrate 5000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {19, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile baseline -flags "
     "+loop -maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mp4 -threads 2 -y /out/dst"},
    {19, 2,
     "-i /in/src.mkv -s 1280x720 -r 24.00 -codec:v libx264 -b:v 5000k -vprofile baseline -flags "
     "+loop -maxrate 5000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {20, 0,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v libx264 -b:v 2500k -vprofile main -flags +loop "
     "-maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {20, 1,
     "-i /in/src.mkv -s 640x426 -r 29.97 -codec:v libx264 -b:v 2500k -vprofile main -flags +loop "
     "-maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {20, 2,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v libx264 -b:v 2500k -vprofile main -flags +loop "
     "-maxrate 2500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {21, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {21, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mp4 -threads 2 -y /out/dst"},
    {21, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {22, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {22, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mp4 -threads 2 -y /out/dst"},
    {22, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {23, 0,
     "-i /in/src.mkv -s 368x208 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1000k -codec:a aac "
     "-b:a 64k -ac 2 -ar 24000 -sn -f psp -threads 2 -y /out/dst"},
    {23, 1,
     "-i /in/src.mkv -s 368x208 -r 29.97 -codec:v mpeg4 -b:v 1000k -vf "
     "yadif,scale=312:208,pad=368:208:28:0 -pix_fmt yuv420p -codec:a aac -b:a 64k -ac 2 -ar 24000 "
     "-sn -f psp -threads 2 -y /out/dst"},
    {23, 2,
     "-i /in/src.mkv -s 368x208 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1000k -async 1 "
     "-codec:a aac -b:a 64k -ac 2 -ar 24000 -sn -f psp -threads 2 -y /out/dst"},
    {24, 0,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 1500k -vprofile "
     "baseline -flags +loop -maxrate 1500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {24, 1,
     "-i /in/src.mkv -s 416x272 -aspect 1.5000 -r 29.97 -codec:v libx264 -b:v 1500k -vprofile "
     "baseline -flags +loop -maxrate 1500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a "
     "aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {24, 2,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 1500k -vprofile "
     "baseline -flags +loop -maxrate 1500k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a "
     "copy -sn -f mp4 -threads 2 -y /out/dst"},
    {25, 0, ""},
    {25, 1, ""},
    {25, 2, ""},
    {26, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {26, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v mpeg4 -b:v 2500k -g 300 -pix_fmt "
     "yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {26, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {27, 0,
     "-i /in/src.mkv -s 800x450 -r 25.00 -codec:v wmv2 -b:v 3000k -g 250 -async 1 -pix_fmt yuv420p "
     "-codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {27, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v wmv2 -b:v 3000k -g 300 -async 1 -pix_fmt yuv420p "
     "-vf yadif -codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {27, 2,
     "-i /in/src.mkv -s 800x450 -r 25.00 -codec:v wmv2 -b:v 3000k -g 250 -async 1 -pix_fmt yuv420p "
     "-codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {28, 0,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v wmv2 -b:v 2500k -g 250 -async 1 -pix_fmt yuv420p "
     "-codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {28, 1,
     "-i /in/src.mkv -s 640x426 -r 29.97 -codec:v wmv2 -b:v 2500k -g 300 -async 1 -pix_fmt yuv420p "
     "-vf yadif -codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {28, 2,
     "-i /in/src.mkv -s 640x360 -r 25.00 -codec:v wmv2 -b:v 2500k -g 250 -async 1 -pix_fmt yuv420p "
     "-codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {29, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v wmv2 -b:v 5050k -g 250 -async 1 -pix_fmt "
     "yuv420p -codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {29, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v wmv2 -b:v 3050k -g 300 -async 1 -pix_fmt yuv420p "
     "-vf yadif -codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {29, 2,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v wmv2 -b:v 5050k -g 250 -async 1 -pix_fmt "
     "yuv420p -codec:a wmav2 -b:a 128k -ac 2 -sn -f asf -y /out/dst"},
    {30, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 192k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {30, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "192k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {30, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {31, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mjpeg -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y /out/dst"},
    {31, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v mjpeg -b:v 2500k -g 300 -pix_fmt "
     "yuv420p -vf yadif -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y "
     "/out/dst"},
    {31, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mjpeg -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y /out/dst"},
    {32, 0,
     "-i /in/src.mkv -s 320x192 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 768k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 96k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {32, 1,
     "-i /in/src.mkv -s 320x224 -aspect 1.5023 -r 29.97 -codec:v mpeg4 -b:v 768k -g 300 -async 1 "
     "-pix_fmt yuv420p -vf yadif -codec:a aac -b:a 96k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {32, 2,
     "-i /in/src.mkv -s 320x192 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 768k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 96k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {33, 0,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {33, 1,
     "-i /in/src.mkv -s 480x320 -r 29.97 -codec:v mpeg4 -b:v 1500k -g 300 -async 1 -pix_fmt "
     "yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {33, 2,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {34, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {34, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v mpeg4 -b:v 2500k -g 300 -async 1 "
     "-pix_fmt yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {34, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {35, 0,
     "-i /in/src.mkv -s 640x360 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {35, 1,
     "-i /in/src.mkv -s 528x360 -aspect 1.5000 -r 29.97 -codec:v mpeg4 -b:v 2500k -g 300 -async 1 "
     "-pix_fmt yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {35, 2,
     "-i /in/src.mkv -s 640x360 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 2500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {36, 0,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {36, 1,
     "-i /in/src.mkv -s 480x320 -r 29.97 -codec:v mpeg4 -b:v 1500k -g 300 -async 1 -pix_fmt "
     "yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {36, 2,
     "-i /in/src.mkv -s 480x272 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 1500k -g 250 -async 1 "
     "-pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f 3gp -threads 2 -y /out/dst"},
    {37, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mjpeg -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y /out/dst"},
    {37, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v mjpeg -b:v 2500k -g 300 -pix_fmt "
     "yuv420p -vf yadif -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y "
     "/out/dst"},
    {37, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mjpeg -b:v 2500k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a pcm_s16le -b:a 160k -ac 1 -ar 32000 -sn -f avi -y /out/dst"},
    {38, 0,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {38, 1,
     "-i /in/src.mkv -s 480x320 -r 29.97 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {38, 2,
     "-i /in/src.mkv -s 480x270 -r 25.00 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k "
     "-ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {39, 0,
     "-i /in/src.mkv -s 960x540 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {39, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {39, 2,
     "-i /in/src.mkv -s 960x540 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {40, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {40, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {40, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {41, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v libxvid -b:v 5050k -g 250 -bf 2 "
     "-async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a 128k -ac 2 -sn -f avi -threads 2 -y "
     "/out/dst"},
    {41, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v libxvid -b:v 3050k -g 300 -bf 2 "
     "-async 1 -pix_fmt yuv420p -vf yadif -codec:a libmp3lame -b:a 128k -ac 2 -sn -f avi -threads "
     "2 -y /out/dst"},
    {41, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v libxvid -b:v 5050k -g 250 -bf 2 "
     "-async 1 -pix_fmt yuv420p -codec:a libmp3lame -b:a 128k -ac 2 -sn -f avi -threads 2 -y "
     "/out/dst"},
    {42, 0,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 3000k -g 250 -pix_fmt "
     "yuv420p -codec:a aac -b:a 128k -ac 2 -sn -f mov -threads 2 -y /out/dst"},
    {42, 1,
     "-i /in/src.mkv -s 640x432 -aspect 1.5023 -r 29.97 -codec:v mpeg4 -b:v 3000k -g 300 -pix_fmt "
     "yuv420p -vf yadif -codec:a aac -b:a 128k -ac 2 -sn -f mov -threads 2 -y /out/dst"},
    {42, 2,
     "-i /in/src.mkv -s 640x368 -aspect 1.7778 -r 25.00 -codec:v mpeg4 -b:v 3000k -g 250 -pix_fmt "
     "yuv420p -async 1 -codec:a aac -b:a 128k -ac 2 -sn -f mov -threads 2 -y /out/dst"},
    {43, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mov -threads 2 -y /out/dst"},
    {43, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mov -threads 2 -y /out/dst"},
    {43, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mov -threads 2 -y /out/dst"},
    {44, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mov -threads 2 -y /out/dst"},
    {44, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mov -threads 2 -y /out/dst"},
    {44, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mov -threads 2 -y /out/dst"},
    {45, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {45, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mp4 -threads 2 -y /out/dst"},
    {45, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {46, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {46, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "768k -ac 6 -sn -f mp4 -threads 2 -y /out/dst"},
    {46, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {47, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 256k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {47, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {47, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {48, 0,
     "-i /in/src.mkv -s 960x544 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5000k -vprofile "
     "baseline -flags +loop -maxrate 5000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {48, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile baseline -flags "
     "+loop -maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {48, 2,
     "-i /in/src.mkv -s 960x544 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5000k -vprofile "
     "baseline -flags +loop -maxrate 5000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
     "-partitions +parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 "
     "-qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a "
     "copy -sn -f mp4 -threads 2 -y /out/dst"},
    {49, 0,
     "-i /in/src.mkv -s 1136x640 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile "
     "main -flags +loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {49, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {49, 2,
     "-i /in/src.mkv -s 1136x640 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile "
     "main -flags +loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {50, 0,
     "-i /in/src.mkv -s 1280x720 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile main -flags +loop "
     "-maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {50, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 40 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {50, 2,
     "-i /in/src.mkv -codec:v copy -async 1 -codec:a copy -sn -f mp4 -threads 2 -y /out/dst"},
    {51, 0,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 128k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {51, 1,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 128k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {51, 2,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 128k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {52, 0,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 256k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {52, 1,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 256k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {52, 2,
     "-i /in/src.mkv -vn -codec:a libmp3lame -b:a 256k -ac 2 -sn -f mp3 -threads 2 -y /out/dst"},
    {53, 0, "-i /in/src.mkv -vn -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {53, 1, "-i /in/src.mkv -vn -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {53, 2, "-i /in/src.mkv -vn -codec:a aac -b:a 128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {54, 0, "-i /in/src.mkv -vn -codec:a aac -b:a 256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {54, 1, "-i /in/src.mkv -vn -codec:a aac -b:a 256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {54, 2, "-i /in/src.mkv -vn -codec:a aac -b:a 256k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {55, 0,
     "-i /in/src.mkv -s 1136x640 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile "
     "main -flags +loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {55, 1,
     "-i /in/src.mkv -s 720x480 -r 29.97 -codec:v libx264 -b:v 3050k -vprofile main -flags +loop "
     "-maxrate 3050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {55, 2,
     "-i /in/src.mkv -s 1136x640 -aspect 1.7778 -r 25.00 -codec:v libx264 -b:v 5050k -vprofile "
     "main -flags +loop -maxrate 5050k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 31 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a copy -sn -f "
     "mp4 -threads 2 -y /out/dst"},
    {56, 0,
     "-i /in/src.mkv -s 426x240 -r 25.00 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -codec:a aac -b:a 128k -ac 2 "
     "-sn -f mp4 -threads 2 -y /out/dst"},
    {56, 1,
     "-i /in/src.mkv -s 360x240 -r 29.97 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 300 -keyint_min 30 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -vf yadif -codec:a aac -b:a "
     "128k -ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {56, 2,
     "-i /in/src.mkv -s 426x240 -r 25.00 -codec:v libx264 -b:v 2000k -vprofile baseline -flags "
     "+loop -maxrate 2000k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 -partitions "
     "+parti4x4+parti8x8+partp8x8 -g 250 -keyint_min 25 -level 30 -qmin 10 -qmax 51 -qcomp 0.6 "
     "-trellis 2 -sc_threshold 40 -i_qfactor 0.71 -pix_fmt yuv420p -async 1 -codec:a aac -b:a 128k "
     "-ac 2 -sn -f mp4 -threads 2 -y /out/dst"},
    {57, 0, ""},
    {57, 1, ""},
    {57, 2, ""},
};

// A blank goes before every word except the first. An empty first word would leave j empty and
// glue the next word on with no blank, which is one reason the golden test rejects empty words.
std::string Join(const std::vector<std::string> &words) {
    std::string j;
    for (const std::string &w : words) j += (j.empty() ? "" : " ") + w;
    return j;
}

// Variant 1 rows are the only ones with 29.97 fps and yadif, and variant 2 rows add "-async 1". Id
// 12 also has a variant 3 row.
TEST(DevicePresetGolden, EveryDeviceIdGivesItsReferenceCommandLine) {
    for (const GoldenRow &row : kGolden) {
        std::vector<std::string> args = GoldenArgs(row.id, row.variant);
        // Labels each failure with its id and variant, because the rows themselves carry no name.
        SCOPED_TRACE("device " + std::to_string(row.id) + " variant " +
                     std::to_string(row.variant));
        // Joining hides word boundaries, so check them separately.
        for (const std::string &w : args) {
            EXPECT_FALSE(w.empty());
            // A blank inside a word would join to the same string as two words, so such a word
            // could pass the string comparison unnoticed.
            EXPECT_EQ(w.find(' '), std::string::npos) << w;
        }
        EXPECT_EQ(Join(args), row.args);
        // Ties HasDevicePreset to the table: true exactly for ids whose rows produce words.
        EXPECT_EQ(HasDevicePreset(row.id), !args.empty());
    }
}

TEST(DevicePresetGolden, ModelTexts) {
    // The expected texts begin with a blank.
    EXPECT_STREQ(GetDeviceModelText(5), " (XVid PAL)");
    EXPECT_STREQ(GetDeviceModelText(26), " (generical Android device)");
    EXPECT_STREQ(GetDeviceModelText(35), " (generical mobile - 3GP 640x360)");
    EXPECT_STREQ(GetDeviceModelText(24), " (PlayStation portable - full res. AVC)");
    EXPECT_STREQ(GetDeviceModelText(50), " (iPhone 1080p)");
    // The list mixes ids with no preset (7, 8, 25, 57), ids that have a preset but no model text
    // (37 and 51 to 56), and 0 and -1. All must return an empty string, which also requires a
    // non-null pointer for every id listed.
    for (int id : {7, 8, 25, 37, 51, 52, 53, 54, 55, 56, 0, 57, -1}) {
        EXPECT_STREQ(GetDeviceModelText(id), "") << id;
    }
    int withText = 0;
    // Reading [0] for every id up to 59 requires a valid string for every one of them, including
    // ids past the table. Only non-empty texts are counted.
    for (int id = 0; id < 60; ++id) withText += GetDeviceModelText(id)[0] != 0;
    EXPECT_EQ(withText, 42);  // the model text table lists 42 devices
}

// The source size and frame rate go in, along with the alignment, the device box, the frame-rate
// limit and the bit-rate limit. The fields from wantW on are the expected values after fitting;
// wantAspect 0 means no aspect is passed on.
struct FitCase {
    int w, h, align, boxW, boxH;
    double fps, maxFps;
    int kbps, maxKbps;
    int wantW, wantH;
    double wantAspect, wantFps;
    int wantKbps;
};

// Bit rates in the table follow one pattern. A nonzero rate gains 50 and is capped at the device
// maximum: 800 becomes 850, 4000 becomes 4050, and 11990 is capped at 12000. A rate of 0 takes the
// maximum. 1280x720 into a 368-wide box gives 368 × 720 / 1280 = 207, which the 16-pixel alignment
// raises to 208. The aspect 368/207 is then passed on to keep the picture's shape. Case 5 is
// limited by height (360); 50 fps is capped at 30, and 23.976 fps comes out as 23.98.
TEST(FitToDevice, Table) {
    const FitCase cases[] = {
        // Scaled down, already aligned: no aspect for the converter.
        {1280, 720, 2, 320, 240, 25, 30, 5000, 512, 320, 180, 0, 25, 512},
        // Height-limited portrait picture.
        {480, 960, 2, 320, 240, 25, 30, 5000, 512, 120, 240, 0, 25, 512},
        // 16:9 into the PSP box: 207 rises to 208.
        {1280, 720, 16, 368, 240, 25, 30, 800, 1000, 368, 208, 368.0 / 207, 25, 850},
        // Rounding up overflows a box whose height is no multiple of 16.
        {1280, 720, 16, 640, 360, 29.97, 30, 4000, 12000, 640, 360, 640.0 / 360, 29.97, 4050},
        {720, 480, 16, 640, 360, 50, 30, 11990, 12000, 528, 360, 1.5, 30, 12000},
        // Nothing to do but the frame rate and bit rate.
        {640, 480, 2, 640, 480, 23.976, 30, 0, 2500, 640, 480, 0, 23.98, 2500},
        // No picture at all (a sound file): no division by zero.
        {0, 0, 16, 368, 240, 0, 30, 0, 1000, 0, 0, 0, 0, 1000},
    };
    for (const FitCase &c : cases) {
        // Width, height, bit rate, aspect and frame rate are passed by reference and changed in
        // place, so they are copied out of the const case.
        int w = c.w, h = c.h, kbps = c.kbps;
        double aspect = 0, fps = c.fps;
        // Note the order: height, then alignment, then width, then the outputs and limits.
        FitToDevice(h, c.align, w, aspect, fps, kbps, c.boxW, c.boxH, c.maxFps, c.maxKbps);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // Aspects are ratios of doubles, so the check uses a tolerance rather than equality.
        EXPECT_NEAR(aspect, c.wantAspect, 1e-9);
        EXPECT_NEAR(fps, c.wantFps, 1e-9);
        EXPECT_EQ(kbps, c.wantKbps);
    }
}

// Only a finite frame rate is required for a NaN input; the test does not fix the value chosen.
TEST(FitToDevice, NonFiniteFrameRateIsNotCarriedOn) {
    int w = 640, h = 480, kbps = 100;
    double aspect = 0, fps = std::nan("");
    // Box and source are both 640x480, so only the frame rate has any fitting to do.
    FitToDevice(h, 2, w, aspect, fps, kbps, 640, 480, 30, 2500);
    EXPECT_TRUE(std::isfinite(fps));
}

// A square-pixel source whose stored and displayed sizes match, with 48 kHz stereo AAC at 128
// kb/s. wholeFps rounds up, so 29.97 gives 30. The display aspect is 0 when the height is not
// positive, which avoids a division by zero. Tests change single fields afterwards.
JobValues Source(int w, int h, double fps, int kbps, int codecId) {
    JobValues v;
    v.storedWidth = v.width = w;
    v.storedHeight = v.height = h;
    v.displayAspect = h > 0 ? static_cast<double>(w) / h : 0;
    v.fps = fps;
    v.wholeFps = static_cast<int>(std::ceil(fps));
    v.videoKbps = kbps;
    v.videoCodecId = codecId;
    v.audioFreq = 48000;
    v.audioChannels = 2;
    v.audioKbps = 128;
    v.audioCodecId = AV_CODEC_ID_AAC;
    v.pixelAspect = 1;
    return v;
}

// remux defaults to true so the copy rules can apply. The fourth argument, false, asks for the
// first plan; the second, re-encoding plan comes with true. A planning failure marks the test
// failed, but the plan is still returned.
DevicePlan Plan(int id, JobValues v, bool remux = true, bool trackChosen = false) {
    JobOptions o;
    o.remux = remux;
    o.audioTrackChosen = trackChosen;
    DevicePlan plan;
    EXPECT_TRUE(PlanDeviceRun(id, v, o, false, &plan));
    return plan;
}

TEST(DevicePresetCopy, VideoCopyRules) {
    const JobValues fits = Source(1280, 720, 25, 5000, AV_CODEC_ID_H264);
    // The baseline that copies: 1280x720, 25 fps, 5000 kb/s H.264 on id 12. Each check below
    // changes one value and expects an encode instead.
    EXPECT_EQ(Plan(12, fits).run.videoCodec, kVideoCopy);
    EXPECT_NE(Plan(12, fits, false).run.videoCodec, kVideoCopy);  // remux off

    JobValues odd = fits;
    // A width of 1279 is still inside the 1280 limit, so the odd width alone stops the copy.
    odd.storedWidth = odd.width = 1278 + 1;
    EXPECT_NE(Plan(12, odd).run.videoCodec, kVideoCopy);
    JobValues wide = Source(1281, 720, 25, 5000, AV_CODEC_ID_H264);
    EXPECT_NE(Plan(12, wide).run.videoCodec, kVideoCopy);
    JobValues interlaced = fits;
    interlaced.interlaced = true;
    EXPECT_NE(Plan(12, interlaced).run.videoCodec, kVideoCopy);
    EXPECT_NE(Plan(12, Source(1280, 720, 50, 5000, AV_CODEC_ID_H264)).run.videoCodec, kVideoCopy);
    // 12001 kb/s is enough to stop the copy; the limit itself is not shown here.
    EXPECT_NE(Plan(12, Source(1280, 720, 25, 12001, AV_CODEC_ID_H264)).run.videoCodec, kVideoCopy);
    EXPECT_NE(Plan(12, Source(1280, 720, 25, 5000, AV_CODEC_ID_MPEG4)).run.videoCodec, kVideoCopy);
    // WMV presets take the three WMV codecs and nothing else.
    for (int codec : {AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3})
        EXPECT_EQ(Plan(28, Source(640, 480, 25, 2000, codec)).run.videoCodec, kVideoCopy);
    EXPECT_NE(Plan(28, Source(640, 480, 25, 2000, AV_CODEC_ID_H264)).run.videoCodec, kVideoCopy);
    // Apple TV 1 never copies the picture.
    EXPECT_NE(Plan(19, Source(640, 360, 25, 1000, AV_CODEC_ID_H264)).run.videoCodec, kVideoCopy);
}

// hz goes into audioFreq. trackChosen sets the option that an audio track was picked. copies is
// the expected outcome, checked both as the codec and as the plan flag.
struct AudioCase {
    int id;
    double hz;
    int channels, kbps, codec;
    bool trackChosen;
    bool copies;
};

// The row comments name the audio rule each device follows. The limits they test are sample rate,
// channel count, bit rate, codec, and whether a chosen track blocks the copy.
TEST(DevicePresetCopy, AudioCopyRules) {
    const AudioCase cases[] = {
        {12, 44100, 2, 160, AV_CODEC_ID_AAC, false, true},   // A1 at its limits
        {12, 48000, 2, 128, AV_CODEC_ID_AAC, false, false},  // A1 stops at 44.1 kHz
        {12, 44100, 2, 161, AV_CODEC_ID_AAC, false, false},
        {12, 44100, 2, 128, AV_CODEC_ID_AAC, true, false},  // track test
        {16, 48000, 2, 320, AV_CODEC_ID_AAC, false, true},  // A2
        {16, 15999, 2, 128, AV_CODEC_ID_AAC, false, false},
        {16, 48000, 1, 128, AV_CODEC_ID_AAC, false, false},  // exactly two channels
        {16, 48000, 2, 128, AV_CODEC_ID_MP3, false, false},
        {20, 48000, 2, 128, AV_CODEC_ID_AAC, true, true},    // A2 without track test
        {24, 48000, 2, 129, AV_CODEC_ID_AAC, false, false},  // A3 limit 128
        {43, 48000, 6, 384, AV_CODEC_ID_AAC, false, true},   // A6 keeps 5.1
        {43, 48000, 7, 384, AV_CODEC_ID_AAC, false, false},
        {43, 48000, 6, 384, AV_CODEC_ID_AAC, true, false},
        {21, 48000, 6, 384, AV_CODEC_ID_AAC, true, true},    // A6 without track test
        {19, 48000, 6, 769, AV_CODEC_ID_AAC, false, false},  // A6 at most 768
        {19, 48000, 6, 768, AV_CODEC_ID_AAC, false, true},
        {49, 48000, 2, 960, AV_CODEC_ID_AAC, false, true},   // A7
        {28, 48000, 2, 128, AV_CODEC_ID_WMAV2, true, true},  // W, no track test
        {28, 48000, 2, 128, AV_CODEC_ID_ATRAC3P, false, true},
        {28, 48000, 2, 128, AV_CODEC_ID_AAC, false, false},
        {9, 48000, 2, 128, AV_CODEC_ID_AAC, false, false},  // no rule
    };
    for (const AudioCase &c : cases) {
        JobValues v = Source(1280, 720, 25, 5000, AV_CODEC_ID_MPEG4);
        v.audioFreq = c.hz;
        v.audioChannels = c.channels;
        v.audioKbps = c.kbps;
        v.audioCodecId = c.codec;
        DevicePlan p = Plan(c.id, v, true, c.trackChosen);
        SCOPED_TRACE("device " + std::to_string(c.id) + " " + std::to_string(c.hz));
        // The codec and the copiesAudio flag must agree in every row.
        EXPECT_EQ(p.run.audioCodec == kAudioCopy, c.copies);
        EXPECT_EQ(p.copiesAudio, c.copies);
        // Only for copying rows: the channels must pass through as they are, and no audio extra
        // words may appear.
        if (c.copies) {
            // A copied stream keeps its channels and gets no rate or bit-rate words.
            EXPECT_EQ(p.run.channels, c.channels);
            EXPECT_EQ(p.run.extraAudio, "");
        }
    }
}

// The first plan on id 12 copies both streams, marks a rerun as allowed, and carries "-async 1"
// because audioSync is on. The re-encoding plan encodes both streams with no -async at all. Its
// bit rate is 5000 + 50 = 5050.
TEST(DevicePresetCopy, ReencodePlanCopiesNothingAndDropsAudioSync) {
    JobValues v = Source(1280, 720, 25, 5000, AV_CODEC_ID_H264);
    v.audioFreq = 44100;
    JobOptions o;
    // remux and audioSync are both turned on, so the copy rules and the -async word can both come
    // into play.
    o.remux = o.audioSync = true;
    DevicePlan first, second;
    ASSERT_TRUE(PlanDeviceRun(12, v, o, false, &first));
    EXPECT_TRUE(first.copiesVideo && first.copiesAudio && first.mayRerun);
    EXPECT_NE(first.run.extraVideo.find("-async 1"), std::string::npos);
    // The same v is passed again, now asking for the re-encoding plan.
    ASSERT_TRUE(PlanDeviceRun(12, v, o, true, &second));
    EXPECT_EQ(second.run.videoCodec, kVideoX264);
    EXPECT_EQ(second.run.audioCodec, kAudioAac);
    EXPECT_EQ(second.run.videoKbps, 5050);
    EXPECT_EQ(second.run.extraVideo.find("-async"), std::string::npos);
    // An encoded first run fitted the values already; the second fit adds another 50.
    JobValues w = Source(1280, 720, 25, 5000, AV_CODEC_ID_MPEG4);
    ASSERT_TRUE(PlanDeviceRun(12, w, o, false, &first));
    ASSERT_TRUE(PlanDeviceRun(12, w, o, true, &second));
    EXPECT_EQ(second.run.videoKbps, 5100);
    // Apple TV 1 copies sound but never runs again.
    JobValues a = Source(1280, 720, 25, 5000, AV_CODEC_ID_H264);
    // The same options as before, on a copyable H.264 source, yet mayRerun must stay false.
    ASSERT_TRUE(PlanDeviceRun(19, a, o, false, &first));
    EXPECT_TRUE(first.copiesAudio);
    EXPECT_FALSE(first.mayRerun);
}

std::vector<std::string> Args(int id, JobValues v, bool audioSync = false) {
    JobOptions o;
    o.audioSync = audioSync;
    DevicePlan plan;
    if (!PlanDeviceRun(id, v, o, false, &plan)) return {};
    plan.run.source = "/s";
    plan.run.output = "/o";
    return BuildConverterArgs(plan.run);
}

std::string ValueOf(const std::vector<std::string> &args, const std::string &option) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return "<none>";
}

// Ids 5 and 6 always scale to their fixed frame (720x576 or 720x480). The picture's shape is
// carried by the pad filter and by -aspect.
TEST(DevicePresetSpecial, XvidDvdPadsToTheFrameShape) {
    // 4:3: padded to itself, run at 4:3.
    auto a = Args(5, Source(640, 480, 25, 2000, AV_CODEC_ID_MPEG4));
    EXPECT_EQ(ValueOf(a, "-vf"), "pad=640:480:0:0,setdar=16/9");
    EXPECT_EQ(ValueOf(a, "-s"), "720x576");
    EXPECT_EQ(ValueOf(a, "-aspect"), "1.3333");
    // 16:9 anamorphic: the pixel aspect widens the padded height.
    JobValues ana = Source(720, 576, 25, 2000, AV_CODEC_ID_MPEG2VIDEO);
    ana.pixelAspect = 64.0 / 45.0;
    ana.displayAspect = 1024.0 / 576.0;
    a = Args(5, ana);
    EXPECT_EQ(ValueOf(a, "-vf"), "pad=720:576:0:0,setdar=16/9");
    EXPECT_EQ(ValueOf(a, "-aspect"), "1.7778");
    // Between 4:3 and 1.7 with an odd height: the frame's sides are made even.
    a = Args(6, Source(720, 481, 29.97, 2000, AV_CODEC_ID_MPEG4));
    EXPECT_EQ(ValueOf(a, "-vf"), "pad=856:482:68:0,setdar=16/9");
    EXPECT_EQ(ValueOf(a, "-s"), "720x480");
    EXPECT_EQ(ValueOf(a, "-r"), "30.00");
}

// ffmpeg can pad a 4:2:0 picture only to even sides, so a picture with an odd side gets an even
// frame in every branch, and the bars' offsets stay whole pixels.
TEST(DevicePresetSpecial, XvidDvdFramesAPictureWithAnOddSideEvenly) {
    // Inputs and the expected -vf and -aspect values; both ids 5 and 6 run each case.
    struct Case {
        int w, h;
        double pixelAspect, displayAspect;  // 0: w / h
        const char *pad;
        const char *aspect;
    };
    // Offsets are rounded down to whole pixels. 720x401 pads to 406 high with (406 − 401) / 2 =
    // 2.5, giving 2. 641 wide in an 854 frame gives 106.5, which becomes 106. 479 wide gives
    // 187.5, which becomes 187. An odd side is raised by one: 721 becomes 722, 405 becomes 406.
    const Case cases[] = {
        // 1.7 or wider: bars above and below.
        {720, 405, 1, 0, "pad=720:406:0:0,setdar=16/9", "1.7778"},
        {721, 404, 1, 0, "pad=722:406:0:1,setdar=16/9", "1.7778"},
        {720, 401, 1, 0, "pad=720:406:0:2,setdar=16/9", "1.7778"},
        {703, 575, 64.0 / 45, 1.74, "pad=704:576:0:0,setdar=16/9", "1.7778"},
        // Between 4:3 and 1.7: bars at the sides.
        {720, 481, 1, 0, "pad=856:482:68:0,setdar=16/9", "1.7778"},
        {641, 480, 1, 0, "pad=854:480:106:0,setdar=16/9", "1.7778"},
        {1025, 576, 0.8, 820.0 / 576, "pad=1026:576:0:0,setdar=16/9", "1.7778"},
        // 4:3 or narrower.
        {721, 404, 1616.0 / 2163, 538.0 / 404, "pad=722:404:0:0,setdar=16/9", "1.3333"},
        {640, 481, 1, 0, "pad=642:482:1:0,setdar=16/9", "1.3333"},
        {479, 640, 1, 0, "pad=854:640:187:0,setdar=16/9", "1.3333"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        JobValues v = Source(c.w, c.h, 25, 2000, AV_CODEC_ID_MPEG2VIDEO);
        v.pixelAspect = c.pixelAspect;
        // 0 in the table means the w / h that Source already set is kept.
        if (c.displayAspect > 0) v.displayAspect = c.displayAspect;
        for (int id : {5, 6}) {
            auto a = Args(id, v);
            EXPECT_EQ(ValueOf(a, "-vf"), c.pad) << id;
            EXPECT_EQ(ValueOf(a, "-aspect"), c.aspect) << id;
            // The two ids must differ only in the -s size.
            EXPECT_EQ(ValueOf(a, "-s"), id == 5 ? "720x576" : "720x480");
        }
    }
}

// A 16:9 source fits the 368x208 frame exactly, so no -vf appears. Other shapes are scaled and
// padded, with offsets rounded down. 720x480 scales to 312 wide, giving (368 − 312) / 2 = 28.
// 1280x560 scales to 161 high, giving (208 − 161) / 2 = 23. 720x576 uses the 320x240 frame, with
// (320 − 300) / 2 = 10. No -aspect is passed when the picture is boxed.
TEST(DevicePresetSpecial, PspLetterbox) {
    auto a = Args(23, Source(1280, 720, 25, 800, AV_CODEC_ID_H264));
    EXPECT_EQ(ValueOf(a, "-s"), "368x208");
    EXPECT_EQ(ValueOf(a, "-vf"), "<none>");
    a = Args(23, Source(720, 480, 25, 800, AV_CODEC_ID_H264));  // 1.5
    EXPECT_EQ(ValueOf(a, "-vf"), "scale=312:208,pad=368:208:28:0");
    EXPECT_EQ(ValueOf(a, "-s"), "368x208");
    EXPECT_EQ(ValueOf(a, "-aspect"), "<none>");
    a = Args(23, Source(1280, 560, 25, 800, AV_CODEC_ID_H264));  // fits to 368x176
    EXPECT_EQ(ValueOf(a, "-vf"), "scale=368:161,pad=368:208:0:23");
    a = Args(23, Source(720, 576, 25, 800, AV_CODEC_ID_H264));  // 1.25
    EXPECT_EQ(ValueOf(a, "-vf"), "scale=300:240,pad=320:240:10:0");
    EXPECT_EQ(ValueOf(a, "-s"), "320x240");
    // 1.4 fits to 336x240, which cannot be padded into 320x240; it takes the wide frame.
    a = Args(23, Source(700, 500, 25, 800, AV_CODEC_ID_H264));
    EXPECT_EQ(ValueOf(a, "-vf"), "scale=291:208,pad=368:208:38:0");
    EXPECT_EQ(ValueOf(a, "-s"), "368x208");
    EXPECT_EQ(ValueOf(a, "-ar"), "24000");
}

TEST(DevicePresetSpecial, WiiAppleTvAndSoundOnly) {
    // The -b:v word is 2500k even though the source runs at 1000 kb/s.
    auto a = Args(31, Source(640, 480, 25, 1000, AV_CODEC_ID_H264));
    EXPECT_EQ(ValueOf(a, "-b:v"), "2500k");
    // Ids 31 and 37 must produce identical words.
    EXPECT_EQ(a, Args(37, Source(640, 480, 25, 1000, AV_CODEC_ID_H264)));
    // AVI keeps no start time per stream: the Wii fills a late sound start whatever the setting.
    EXPECT_EQ(a, Args(31, Source(640, 480, 25, 1000, AV_CODEC_ID_H264), true));
    // On Apple TV 1, a 30 fps 1920x1080 source comes out at 24.00, while a 30 fps 960x540 source
    // keeps 30.00.
    EXPECT_EQ(ValueOf(Args(19, Source(1920, 1080, 30, 4000, AV_CODEC_ID_H264)), "-r"), "24.00");
    EXPECT_EQ(ValueOf(Args(19, Source(960, 540, 30, 4000, AV_CODEC_ID_H264)), "-r"), "30.00");
    JobValues low = Source(1280, 720, 25, 4000, AV_CODEC_ID_H264);
    // An 8 kHz source gets "-ar 16000" on each sound-only id.
    low.audioFreq = 8000;
    for (int id = 51; id <= 54; ++id) {
        a = Args(id, low);
        // -vn must be followed directly by -codec:a, and no -s size may appear for these ids.
        EXPECT_EQ(ValueOf(a, "-vn"), "-codec:a") << id;
        EXPECT_EQ(ValueOf(a, "-ar"), "16000");
        EXPECT_EQ(ValueOf(a, "-s"), "<none>");
    }
}

}  // namespace
