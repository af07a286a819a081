#pragma once
// The screen the top-level windows sit on: the current environment's size, and whether it has
// an OpenGL context (without one, frame passes compute geometry but draw nothing). Any thread.

#include "gl/gl_env.h"

inline bool GetScreenSize(int *width, int *height) {
    GLEnv *env = GLEnv::Current();
    if (!env) return false;
    *width = env->width;
    *height = env->height;
    return true;
}

inline bool ScreenHasGL() {
    GLEnv *env = GLEnv::Current();
    return env && env->HasContext();
}
