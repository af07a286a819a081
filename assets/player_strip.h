#pragma once
// Where the player strip "vp_gfx.zpg" holds each picture, in pixels from the image's top-left
// corner. The asset generator draws the pictures at these places and the preview player cuts
// them out from here, so the two cannot drift apart. The close pair is fixed by the player's
// design; the other places are ours. Plain constants: no dependencies, any thread.

struct PlayerStripPiece {
    int x = 0, y = 0, x1 = 0, y1 = 0;
    constexpr int Width() const { return x1 - x; }
    constexpr int Height() const { return y1 - y; }
};

namespace player_strip {
inline constexpr PlayerStripPiece kClose{0, 0, 30, 26};
inline constexpr PlayerStripPiece kClosePressed{0, 26, 30, 52};
inline constexpr PlayerStripPiece kPlay{30, 0, 60, 26};
inline constexpr PlayerStripPiece kPlayPressed{30, 26, 60, 52};
inline constexpr PlayerStripPiece kPause{60, 0, 90, 26};
inline constexpr PlayerStripPiece kPausePressed{60, 26, 90, 52};
inline constexpr PlayerStripPiece kSeekKnob{90, 0, 106, 16};
inline constexpr PlayerStripPiece kTooltip{0, 52, 64, 76};
// The image's size.
inline constexpr int kWidth = 128;
inline constexpr int kHeight = 80;
}  // namespace player_strip
