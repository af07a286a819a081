#pragma once
// Wrappers over the ARB shader-object interface: one shader object, and one program object
// with its location look-ups and a last-value cache that skips unchanged uniform updates.
// Render thread only.

#include <GL/glew.h>

#include <memory>
#include <vector>

// The handle of the program last made current, shared by every program and by meshes.
GLhandleARB GLCurrentProgramHandle();
// glUseProgramObjectARB only when the handle differs; returns whether it was called.
bool GLUseProgramHandle(GLhandleARB handle);
// Forgets the cached handle (after a context was re-created, the real current program is 0).
void GLResetProgramHandleCache();

class GLShader {
public:
    enum Type { Unset = 0, Vertex = 1, Fragment = 2 };
    static constexpr int kLogSize = 256;

    GLShader() = default;
    virtual ~GLShader();
    GLShader(const GLShader &) = delete;
    GLShader &operator=(const GLShader &) = delete;

    // Creates the shader object of `type` (1 vertex, 2 fragment) and hands it the source.
    // False for a null or empty source, an unknown type, or when an object already exists.
    bool SetSource(const char *source, int type);
    bool Compile();
    bool IsCompiled() const { return compiled_; }
    // The object's info log, cut to 255 characters.
    const char *GetInfoLog();
    virtual void Delete();

    GLhandleARB GetHandle() const { return handle_; }
    int GetType() const { return type_; }

private:
    GLhandleARB handle_ = 0;
    int type_ = Unset;
    char infoLog_[kLogSize] = {};
    bool compiled_ = false;
};

// The last value sent to one uniform location.
struct UniformCacheRecord {
    static constexpr int kMaxBytes = 128;
    GLint location = -1;
    bool valid = false;  // nothing sent yet: the first set always reaches the driver
    GLboolean transpose = GL_FALSE;
    unsigned char value[kMaxBytes] = {};
};

class GLShaderProgram {
public:
    GLShaderProgram() = default;
    virtual ~GLShaderProgram();
    GLShaderProgram(const GLShaderProgram &) = delete;
    GLShaderProgram &operator=(const GLShaderProgram &) = delete;

    // Attaches a compiled shader (the program object is created on the first attach). The
    // shader stays owned by its creator.
    void Attach(GLShader *shader);
    void Detach(GLShader *shader);
    bool Link();
    bool IsLinked() const { return linked_; }
    bool Validate();
    const char *GetInfoLog();
    // Makes the program current (through the shared handle cache); false unless linked.
    bool Use();
    virtual void Release();

    GLhandleARB GetHandle() const { return handle_; }
    GLShader *GetVertexShader() const { return vertexShader_; }
    GLShader *GetFragmentShader() const { return fragmentShader_; }

    // -1 when the program is not linked, the name is empty or the driver knows no such
    // uniform. Each call adds a cache record; setters use the first record of a location.
    int GetUniformLocation(const char *name);
    // -1 when the program is not linked or the name is empty.
    int GetAttribLocation(const char *name);

    // Each setter returns whether it reached the driver.
    bool SetUniform1f(int location, float v0);
    bool SetUniform2f(int location, float v0, float v1);
    bool SetUniform3f(int location, float v0, float v1, float v2);
    bool SetUniform4f(int location, float v0, float v1, float v2, float v3);
    bool SetUniform1i(int location, int v0);
    bool SetUniform2i(int location, int v0, int v1);
    bool SetUniform3i(int location, int v0, int v1, int v2);
    bool SetUniform4i(int location, int v0, int v1, int v2, int v3);
    bool SetUniformArray1fv(int location, int count, const float *values);
    bool SetUniformArray2fv(int location, int count, const float *values);
    bool SetUniformArray3fv(int location, int count, const float *values);
    bool SetUniformArray4fv(int location, int count, const float *values);
    bool SetUniformArray1iv(int location, int count, const int *values);
    bool SetUniformArray2iv(int location, int count, const int *values);
    bool SetUniformArray3iv(int location, int count, const int *values);
    bool SetUniformArray4iv(int location, int count, const int *values);
    bool SetUniformMatrix2fv(int location, int count, bool transpose, const float *values);
    bool SetUniformMatrix3fv(int location, int count, bool transpose, const float *values);
    bool SetUniformMatrix4fv(int location, int count, bool transpose, const float *values);

    void SetVertexAttrib1f(int index, float v0);
    void SetVertexAttrib2f(int index, float v0, float v1);
    void SetVertexAttrib3f(int index, float v0, float v1, float v2);
    void SetVertexAttrib4f(int index, float v0, float v1, float v2, float v3);
    void SetVertexAttrib1fv(int index, const float *v);
    void SetVertexAttrib2fv(int index, const float *v);
    void SetVertexAttrib3fv(int index, const float *v);
    void SetVertexAttrib4fv(int index, const float *v);
    void SetVertexAttribPointer(int index, int size, GLenum type, bool normalized, int stride,
                                const void *pointer);
    void EnableVertexAttribArray(int index);
    void DisableVertexAttribArray(int index);

private:
    bool Usable() const { return handle_ != 0 && linked_; }
    UniformCacheRecord *FindRecord(int location);
    // True when `bytes` equal the stored value (and transpose flag) of the location's record;
    // otherwise stores them (when they fit) for the next comparison.
    bool Unchanged(int location, const void *bytes, size_t size, GLboolean transpose);
    // Makes the driver call unless the program is unusable or the value is unchanged.
    template <typename Call>
    bool Send(int location, const void *bytes, size_t size, GLboolean transpose, Call call) {
        if (!Usable() || Unchanged(location, bytes, size, transpose)) return false;
        call();
        return true;
    }

    GLhandleARB handle_ = 0;
    bool linked_ = false;
    char infoLog_[GLShader::kLogSize] = {};
    GLShader *vertexShader_ = nullptr;
    GLShader *fragmentShader_ = nullptr;
    std::vector<std::unique_ptr<UniformCacheRecord>> uniformCache_;
};
