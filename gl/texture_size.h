#pragma once
// How image sizes become texture sizes. Any thread (the flag is atomic).

#include <cstdint>

// Whether textures may keep a non-power-of-two size (rounded to even). Off at start; the
// main window's start hook sets it from ProbeNonPowerOfTwo once the environment exists.
void SetNonPowerOfTwoAllowed(bool allowed);
bool NonPowerOfTwoAllowed();
// Render thread: shader mode is on and the driver lists GL_ARB_texture_non_power_of_two.
bool ProbeNonPowerOfTwo();

// The smallest power of two not below `size` (0 and 1 give 1), or, with non-power-of-two
// textures allowed, `size` made even. 0 for sizes that fit no texture (above 2^31).
uint32_t RoundTextureSize(uint32_t size);
