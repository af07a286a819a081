#include "gl/gl_state.h"

namespace {

struct StateCache {
    int viewport[4] = {0, 0, 0, 0};
    int scissor[4] = {0, 0, 0, 0};
    GLint blendSource = -1;
    GLint blendDestination = -1;
    bool depthTest = false;
    bool normalize = false;
    bool alphaTest = false;
    bool scissorTest = false;
    bool texture2D = false;
    GLuint boundTexture = 0;
    float texEnvMode = static_cast<float>(GL_MODULATE);
    bool clientArrays[4] = {false, false, false, false};
    float scale[3] = {1, 1, 1};
};

StateCache g_state;

bool *CachedFlag(GLenum cap) {
    switch (cap) {
        case GL_DEPTH_TEST:
            return &g_state.depthTest;
        case GL_NORMALIZE:
            return &g_state.normalize;
        case GL_ALPHA_TEST:
            return &g_state.alphaTest;
        case GL_SCISSOR_TEST:
            return &g_state.scissorTest;
        default:
            return nullptr;
    }
}

bool SameBox(const int *box, int x, int y, int w, int h) {
    return box[0] == x && box[1] == y && box[2] == w && box[3] == h;
}

void StoreBox(int *box, int x, int y, int w, int h) {
    box[0] = x;
    box[1] = y;
    box[2] = w;
    box[3] = h;
}

}  // namespace

void GLStateReset() {
    g_state = StateCache();
    // Without a current context these calls change nothing and the defaults above stay.
    glGetIntegerv(GL_VIEWPORT, g_state.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, g_state.scissor);
    g_state.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    g_state.normalize = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
    g_state.alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    g_state.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    g_state.texture2D = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    g_state.boundTexture = static_cast<GLuint>(bound);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &g_state.texEnvMode);
    glGetError();  // a call without a context may leave an error behind; it is not ours to report
}

bool GLStateViewport(int x, int y, int width, int height) {
    if (SameBox(g_state.viewport, x, y, width, height)) return false;
    StoreBox(g_state.viewport, x, y, width, height);
    glViewport(x, y, width, height);
    return true;
}

bool GLStateScissor(int x, int y, int width, int height) {
    if (SameBox(g_state.scissor, x, y, width, height)) return false;
    StoreBox(g_state.scissor, x, y, width, height);
    glScissor(x, y, width, height);
    return true;
}

bool GLStateBlendFunc(GLenum source, GLenum destination) {
    if (g_state.blendSource == static_cast<GLint>(source) &&
        g_state.blendDestination == static_cast<GLint>(destination))
        return false;
    g_state.blendSource = static_cast<GLint>(source);
    g_state.blendDestination = static_cast<GLint>(destination);
    glBlendFunc(source, destination);
    return true;
}

GLint GetBlendSource() {
    return g_state.blendSource;
}
GLint GetBlendDestination() {
    return g_state.blendDestination;
}

bool GLStateEnable(GLenum cap) {
    bool *flag = CachedFlag(cap);
    if (flag && *flag) return false;
    if (flag) *flag = true;
    glEnable(cap);
    return true;
}

bool GLStateDisable(GLenum cap) {
    bool *flag = CachedFlag(cap);
    if (flag && !*flag) return false;
    if (flag) *flag = false;
    glDisable(cap);
    return true;
}

bool GLStateIsEnabled(GLenum cap) {
    const bool *flag = CachedFlag(cap);
    return flag && *flag;
}

bool EnableTexture2D() {
    if (g_state.texture2D) return false;
    g_state.texture2D = true;
    glEnable(GL_TEXTURE_2D);
    return true;
}

bool DisableTexture2D() {
    if (!g_state.texture2D) return false;
    g_state.texture2D = false;
    glDisable(GL_TEXTURE_2D);
    return true;
}

bool GLStateBindTexture(GLuint id) {
    if (g_state.boundTexture == id) return false;
    g_state.boundTexture = id;
    glBindTexture(GL_TEXTURE_2D, id);
    return true;
}

GLuint GLStateBoundTexture() {
    return g_state.boundTexture;
}

// OpenGL reverts the binding of a deleted name to 0; the copy must follow.
void GLStateForgetTexture(GLuint id) {
    if (id != 0 && g_state.boundTexture == id) g_state.boundTexture = 0;
}

bool SetTexEnvModeCached(float mode) {
    if (g_state.texEnvMode == mode) return false;
    g_state.texEnvMode = mode;
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    return true;
}

bool GLStateDisableClientArray(int index) {
    static const GLenum kArrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                      GL_TEXTURE_COORD_ARRAY};
    if (index < 0 || index > 3 || !g_state.clientArrays[index]) return false;
    g_state.clientArrays[index] = false;
    glDisableClientState(kArrays[index]);
    return true;
}

void SetGlobalScale(float x, float y, float z) {
    g_state.scale[0] = x;
    g_state.scale[1] = y;
    g_state.scale[2] = z;
}

const float *GetGlobalScale() {
    return g_state.scale;
}

bool ScaleCached(float x, float y, float z) {
    const float *scale = g_state.scale;
    if (scale[0] == x && scale[1] == y && scale[2] == z) return false;
    SetGlobalScale(x, y, z);
    glScalef(x, y, z);
    return true;
}

void GLStateGetViewport(int *out4) {
    for (int i = 0; i < 4; ++i) out4[i] = g_state.viewport[i];
}

void GLStateGetScissor(int *out4) {
    for (int i = 0; i < 4; ++i) out4[i] = g_state.scissor[i];
}
