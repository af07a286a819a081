#pragma once
// The five built-in GLSL programs that draw meshes, textures and text in shader mode, with
// their attribute and uniform locations, and the shader tint. Render thread only.

#include "gl/gl_shader.h"

enum GLBuiltinProgramId {
    ProgramWhite = 0,
    ProgramColor,
    ProgramTextureTint,
    ProgramTexture,
    ProgramTextureColorTint,
    kBuiltinProgramCount
};

struct GLBuiltinProgram {
    GLShader vertexShader;
    GLShader fragmentShader;
    GLShaderProgram program;
    int aVertex = -1;
    int aColor = -1;
    int aTexcoord = -1;
    int uMatrix = -1;
    int uColor = -1;
    int uTex = -1;
};

GLBuiltinProgram &GLGetBuiltinProgram(GLBuiltinProgramId id);
// True when `program` is one of the five built-in programs.
bool GLIsBuiltinProgram(const GLShaderProgram *program);

// Builds the five programs in order; the first that fails ends the build with false.
bool CreateBuiltinShaders();
// Releases the five programs; needs the context they were built in to be current.
void ReleaseBuiltinShaders();
// Shader mode: all five programs linked. Any thread may read it.
bool GLBuiltinProgramsReady();

// The tint (0 to 1) handed to "u_color" by the attribute binding of the next draws.
void GLSetShaderTint(float r, float g, float b, float a);
const float *GLGetShaderTint();
