#include "widgets/text_scale.h"

#if __has_include("gl/text_base.h")
#include "gl/text_base.h"

void SetWindowTextScale(float x, float y, float z) {
    GLTextSetGlobalScale(x, y, z);
}
#else
// Built without text objects: nothing reads the scale.
void SetWindowTextScale(float, float, float) {}
#endif
