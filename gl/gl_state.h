#pragma once
// The state cache: copies of the pieces of OpenGL state the toolkit changes most. Each
// operation compares with its copy, calls OpenGL only when the value differs, and returns
// whether it did. Render thread only; process-wide.

#include <GL/glew.h>

// Sets every copy to the real state of the current context (or to OpenGL's defaults when no
// context is current). The environment calls it after each context creation, so the cache
// never starts out of step with OpenGL.
void GLStateReset();

bool GLStateViewport(int x, int y, int width, int height);
bool GLStateScissor(int x, int y, int width, int height);
bool GLStateBlendFunc(GLenum source, GLenum destination);
GLint GetBlendSource();       // -1 before the first pair
GLint GetBlendDestination();  // -1 before the first pair

// GL_DEPTH_TEST, GL_NORMALIZE, GL_ALPHA_TEST and GL_SCISSOR_TEST are cached; any other
// capability reaches OpenGL every time and reports true.
bool GLStateEnable(GLenum cap);
bool GLStateDisable(GLenum cap);
// The cached value of one of the four capabilities (false for any other).
bool GLStateIsEnabled(GLenum cap);

bool EnableTexture2D();
bool DisableTexture2D();
bool GLStateBindTexture(GLuint id);
GLuint GLStateBoundTexture();
// Forgets the cached binding after a texture name was deleted behind the cache's back.
void GLStateForgetTexture(GLuint id);
bool SetTexEnvModeCached(float mode);

// Client arrays: 0 vertex, 1 normal, 2 colour, 3 texture coordinate.
bool GLStateDisableClientArray(int index);

// The global scale applied to meshes without their own scale.
void SetGlobalScale(float x, float y, float z);
const float *GetGlobalScale();
bool ScaleCached(float x, float y, float z);

// Viewport and scissor copies, for tests and for code that must restore them.
void GLStateGetViewport(int *out4);
void GLStateGetScissor(int *out4);
