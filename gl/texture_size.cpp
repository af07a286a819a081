/*
 * Turns image sizes into texture sizes: rounded up to a power of two, or only made even once the
 * atomic flag has been switched on from outside.
 */
#include "gl/texture_size.h"

#include <GL/glew.h>

#include <atomic>

#include "gl/builtin_shaders.h"
#include "gl/gl_env.h"
#include "gl/gl_extensions.h"

namespace {

std::atomic<bool> g_nonPowerOfTwo{false};

}  // namespace

void SetNonPowerOfTwoAllowed(bool allowed) {
    g_nonPowerOfTwo = allowed;
}
bool NonPowerOfTwoAllowed() {
    return g_nonPowerOfTwo;
}

bool ProbeNonPowerOfTwo() {
    if (!GLExt.loaded || !GLShadersActive() || !GLBuiltinProgramsReady()) return false;
    return glewIsSupported("GL_ARB_texture_non_power_of_two");
}

uint32_t RoundTextureSize(uint32_t size) {
    // Above 2^31, doubling would wrap to 0 and loop forever, and size + 1 could overflow.
    if (size > 0x80000000u) return 0;
    // With the flag on, 7 becomes 8, 6 stays 6 and 0 gives 1.
    if (NonPowerOfTwoAllowed()) return size == 0 ? 1 : size + (size & 1);
    uint32_t rounded = 1;
    while (rounded < size) rounded <<= 1;
    return rounded;
}
