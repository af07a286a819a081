#include "gl/gl_shader.h"

#include <cstring>

namespace {

GLhandleARB g_currentProgram = 0;

// Fills `log` (kLogSize bytes) with the object's info log; the buffer size bounds the copy
// whatever length the driver reports.
void ReadInfoLog(GLhandleARB handle, char *log) {
    log[0] = '\0';
    if (!handle) return;
    GLint length = 0;
    glGetObjectParameterivARB(handle, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0) return;
    GLsizei written = 0;
    glGetInfoLogARB(handle, GLShader::kLogSize, &written, log);
    if (written < 0) written = 0;
    if (written >= GLShader::kLogSize) written = GLShader::kLogSize - 1;
    log[written] = '\0';
}

}  // namespace

GLhandleARB GLCurrentProgramHandle() {
    return g_currentProgram;
}

bool GLUseProgramHandle(GLhandleARB handle) {
    if (g_currentProgram == handle) return false;
    g_currentProgram = handle;
    glUseProgramObjectARB(handle);
    return true;
}

void GLResetProgramHandleCache() {
    g_currentProgram = 0;
}

GLShader::~GLShader() {
    if (handle_) glDeleteObjectARB(handle_);
}

bool GLShader::SetSource(const char *source, int type) {
    if (!source || !*source || handle_ != 0) return false;
    if (type != Vertex && type != Fragment) return false;
    handle_ =
        glCreateShaderObjectARB(type == Vertex ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
    if (!handle_) return false;
    type_ = type;
    glShaderSourceARB(handle_, 1, &source, nullptr);
    return true;
}

bool GLShader::Compile() {
    if (!handle_ || type_ == Unset) return false;
    glCompileShaderARB(handle_);
    GLint status = 0;
    glGetObjectParameterivARB(handle_, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    compiled_ = status != 0;
    return compiled_;
}

const char *GLShader::GetInfoLog() {
    ReadInfoLog(handle_, infoLog_);
    return infoLog_;
}

void GLShader::Delete() {
    if (handle_) glDeleteObjectARB(handle_);
    handle_ = 0;
    compiled_ = false;
}

GLShaderProgram::~GLShaderProgram() {
    if (handle_) glDeleteObjectARB(handle_);
    if (g_currentProgram == handle_) g_currentProgram = 0;
}

void GLShaderProgram::Attach(GLShader *shader) {
    if (!shader || !shader->IsCompiled()) return;
    const int type = shader->GetType();
    if (type != GLShader::Vertex && type != GLShader::Fragment) return;
    if (!handle_) handle_ = glCreateProgramObjectARB();
    if (!handle_) return;
    if (type == GLShader::Vertex)
        vertexShader_ = shader;
    else
        fragmentShader_ = shader;
    glAttachObjectARB(handle_, shader->GetHandle());
}

void GLShaderProgram::Detach(GLShader *shader) {
    if (!handle_ || !shader) return;
    glDetachObjectARB(handle_, shader->GetHandle());
}

bool GLShaderProgram::Link() {
    if (!handle_) return false;
    glLinkProgramARB(handle_);
    GLint status = 0;
    glGetObjectParameterivARB(handle_, GL_OBJECT_LINK_STATUS_ARB, &status);
    linked_ = status != 0;
    return linked_;
}

bool GLShaderProgram::Validate() {
    if (!linked_) return false;
    glValidateProgramARB(handle_);
    GLint status = 0;
    glGetObjectParameterivARB(handle_, GL_OBJECT_VALIDATE_STATUS_ARB, &status);
    return status != 0;
}

const char *GLShaderProgram::GetInfoLog() {
    ReadInfoLog(handle_, infoLog_);
    return infoLog_;
}

bool GLShaderProgram::Use() {
    if (!Usable()) return false;
    GLUseProgramHandle(handle_);
    return true;
}

void GLShaderProgram::Release() {
    if (handle_) {
        glDeleteObjectARB(handle_);
        if (g_currentProgram == handle_) g_currentProgram = 0;
    }
    handle_ = 0;
    linked_ = false;
    vertexShader_ = nullptr;
    fragmentShader_ = nullptr;
    uniformCache_.clear();
}

int GLShaderProgram::GetUniformLocation(const char *name) {
    if (!linked_ || !name || !*name) return -1;
    auto record = std::make_unique<UniformCacheRecord>();
    record->location = glGetUniformLocationARB(handle_, name);
    const int location = record->location;
    uniformCache_.push_back(std::move(record));
    return location;
}

int GLShaderProgram::GetAttribLocation(const char *name) {
    if (!linked_ || !name || !*name) return -1;
    return glGetAttribLocationARB(handle_, name);
}

UniformCacheRecord *GLShaderProgram::FindRecord(int location) {
    for (auto &record : uniformCache_)
        if (record->location == location) return record.get();
    return nullptr;
}

bool GLShaderProgram::Unchanged(int location, const void *bytes, size_t size, GLboolean transpose) {
    if (size > UniformCacheRecord::kMaxBytes) return false;
    UniformCacheRecord *record = FindRecord(location);
    if (!record) return false;
    if (record->valid && record->transpose == transpose &&
        std::memcmp(record->value, bytes, size) == 0)
        return true;
    std::memcpy(record->value, bytes, size);
    record->transpose = transpose;
    record->valid = true;
    return false;
}

bool GLShaderProgram::SetUniform1f(int location, float v0) {
    const float v[] = {v0};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform1fARB(location, v0); });
}
bool GLShaderProgram::SetUniform2f(int location, float v0, float v1) {
    const float v[] = {v0, v1};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform2fARB(location, v0, v1); });
}
bool GLShaderProgram::SetUniform3f(int location, float v0, float v1, float v2) {
    const float v[] = {v0, v1, v2};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform3fARB(location, v0, v1, v2); });
}
bool GLShaderProgram::SetUniform4f(int location, float v0, float v1, float v2, float v3) {
    const float v[] = {v0, v1, v2, v3};
    return Send(location, v, sizeof(v), GL_FALSE,
                [&] { glUniform4fARB(location, v0, v1, v2, v3); });
}
bool GLShaderProgram::SetUniform1i(int location, int v0) {
    const int v[] = {v0};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform1iARB(location, v0); });
}
bool GLShaderProgram::SetUniform2i(int location, int v0, int v1) {
    const int v[] = {v0, v1};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform2iARB(location, v0, v1); });
}
bool GLShaderProgram::SetUniform3i(int location, int v0, int v1, int v2) {
    const int v[] = {v0, v1, v2};
    return Send(location, v, sizeof(v), GL_FALSE, [&] { glUniform3iARB(location, v0, v1, v2); });
}
bool GLShaderProgram::SetUniform4i(int location, int v0, int v1, int v2, int v3) {
    const int v[] = {v0, v1, v2, v3};
    return Send(location, v, sizeof(v), GL_FALSE,
                [&] { glUniform4iARB(location, v0, v1, v2, v3); });
}

namespace {

// Bytes of `count` elements of `components` values each; 0 for a null pointer or no elements.
template <typename T>
size_t ArrayBytes(const T *values, int count, int components) {
    if (!values || count <= 0) return 0;
    return static_cast<size_t>(count) * components * sizeof(T);
}

}  // namespace

bool GLShaderProgram::SetUniformArray1fv(int location, int count, const float *values) {
    const size_t n = ArrayBytes(values, count, 1);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform1fvARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray2fv(int location, int count, const float *values) {
    const size_t n = ArrayBytes(values, count, 2);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform2fvARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray3fv(int location, int count, const float *values) {
    const size_t n = ArrayBytes(values, count, 3);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform3fvARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray4fv(int location, int count, const float *values) {
    const size_t n = ArrayBytes(values, count, 4);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform4fvARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray1iv(int location, int count, const int *values) {
    const size_t n = ArrayBytes(values, count, 1);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform1ivARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray2iv(int location, int count, const int *values) {
    const size_t n = ArrayBytes(values, count, 2);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform2ivARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray3iv(int location, int count, const int *values) {
    const size_t n = ArrayBytes(values, count, 3);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform3ivARB(location, count, values); });
}
bool GLShaderProgram::SetUniformArray4iv(int location, int count, const int *values) {
    const size_t n = ArrayBytes(values, count, 4);
    return n &&
           Send(location, values, n, GL_FALSE, [&] { glUniform4ivARB(location, count, values); });
}

bool GLShaderProgram::SetUniformMatrix2fv(int location, int count, bool transpose,
                                          const float *values) {
    const size_t n = ArrayBytes(values, count, 4);
    const GLboolean flag = transpose ? GL_TRUE : GL_FALSE;
    return n && Send(location, values, n, flag,
                     [&] { glUniformMatrix2fvARB(location, count, flag, values); });
}
bool GLShaderProgram::SetUniformMatrix3fv(int location, int count, bool transpose,
                                          const float *values) {
    const size_t n = ArrayBytes(values, count, 9);
    const GLboolean flag = transpose ? GL_TRUE : GL_FALSE;
    return n && Send(location, values, n, flag,
                     [&] { glUniformMatrix3fvARB(location, count, flag, values); });
}
bool GLShaderProgram::SetUniformMatrix4fv(int location, int count, bool transpose,
                                          const float *values) {
    const size_t n = ArrayBytes(values, count, 16);
    const GLboolean flag = transpose ? GL_TRUE : GL_FALSE;
    return n && Send(location, values, n, flag,
                     [&] { glUniformMatrix4fvARB(location, count, flag, values); });
}

void GLShaderProgram::SetVertexAttrib1f(int index, float v0) {
    if (linked_) glVertexAttrib1fARB(index, v0);
}
void GLShaderProgram::SetVertexAttrib2f(int index, float v0, float v1) {
    if (linked_) glVertexAttrib2fARB(index, v0, v1);
}
void GLShaderProgram::SetVertexAttrib3f(int index, float v0, float v1, float v2) {
    if (linked_) glVertexAttrib3fARB(index, v0, v1, v2);
}
void GLShaderProgram::SetVertexAttrib4f(int index, float v0, float v1, float v2, float v3) {
    if (linked_) glVertexAttrib4fARB(index, v0, v1, v2, v3);
}
void GLShaderProgram::SetVertexAttrib1fv(int index, const float *v) {
    if (linked_ && v) glVertexAttrib1fvARB(index, v);
}
void GLShaderProgram::SetVertexAttrib2fv(int index, const float *v) {
    if (linked_ && v) glVertexAttrib2fvARB(index, v);
}
void GLShaderProgram::SetVertexAttrib3fv(int index, const float *v) {
    if (linked_ && v) glVertexAttrib3fvARB(index, v);
}
void GLShaderProgram::SetVertexAttrib4fv(int index, const float *v) {
    if (linked_ && v) glVertexAttrib4fvARB(index, v);
}

void GLShaderProgram::SetVertexAttribPointer(int index, int size, GLenum type, bool normalized,
                                             int stride, const void *pointer) {
    if (!linked_ || !pointer || index < 0) return;
    glVertexAttribPointerARB(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
}

void GLShaderProgram::EnableVertexAttribArray(int index) {
    if (linked_ && index >= 0) glEnableVertexAttribArrayARB(index);
}

void GLShaderProgram::DisableVertexAttribArray(int index) {
    if (linked_ && index >= 0) glDisableVertexAttribArrayARB(index);
}
