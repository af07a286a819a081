#pragma once
// GLObj: the toolkit's drawable mesh. One interleaved vertex array in an OpenGL interleaved
// format, an optional index array, a primitive mode, a per-draw transform list, a scale, an
// optional material and an optional shader program. Drawn through the fixed-function
// interleaved arrays, or through the built-in programs in shader mode. Render thread only.

#include <GL/glew.h>

#include <cstdint>

#include "gl/matrix.h"

class GLMaterial;
class GLShaderProgram;

// The vertex data of a mesh: count, interleaved format, primitive mode and the bytes.
struct GLVertexRecord {
    int vertexCount = 0;
    GLenum format = 0;
    GLenum mode = 0;
    void *vertices = nullptr;
};

class GLObj;
// Replacements for the attribute binding: (object, program, record, matrix or bind result,
// user value).
using GLBindAttributesFn = bool (*)(GLObj *, GLShaderProgram *, GLVertexRecord *, const float *,
                                    void *);
using GLUnbindAttributesFn = void (*)(GLObj *, GLShaderProgram *, GLVertexRecord *, bool, void *);

class GLObj {
public:
    static constexpr int kInlineBytes = 128;

    GLObj();
    virtual ~GLObj();
    GLObj(const GLObj &) = delete;
    GLObj &operator=(const GLObj &) = delete;

    // Frees vertices, indices and owned material and program; the object stays usable.
    virtual void Release();
    virtual void Draw();
    virtual void AddRotationRad(float x, float y, float z);
    virtual void AddTranslation(float x, float y, float z);
    virtual void AddRotation(float x, float y, float z);
    virtual bool SetVertexRecord(const GLVertexRecord *record);
    // Stores `count` vertices in `format` (one of the twelve interleaved formats; those with
    // normals only outside shader mode). False, with the old vertices kept, when refused.
    virtual bool SetVertexData(const void *data, int count, GLenum mode, GLenum format);
    // As SetVertexData, plus the 16-bit index array 0 .. count - 1.
    virtual bool SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format);
    virtual bool LoadFromFile(const char *path) { return false; }
    virtual bool Reserved() { return false; }
    virtual bool Play() { return false; }
    virtual bool Stop() { return false; }
    virtual bool Pause() { return false; }
    virtual bool BindShaderAttributes(GLObj *object, GLShaderProgram *program,
                                      GLVertexRecord *record, const float *matrix);
    virtual void UnbindShaderAttributes(GLObj *object, GLShaderProgram *program,
                                        GLVertexRecord *record, bool bound);

    void AddMatrix(const float *m);
    // Negative values, or 1, 1, 1, switch the own scale off.
    void SetScale(float x, float y, float z);
    const float *GetScale() const { return scale_; }
    bool HasScale() const { return hasScale_; }
    void SetMultisample(bool on) { multisample_ = on; }
    void SetMaterial(GLMaterial *material, bool apply, bool unapply, bool owned);
    GLMaterial *GetMaterial() const { return material_; }
    // A program that is not a built-in one stays through later SetVertexData calls.
    void SetShaderProgram(GLShaderProgram *program, bool owned);
    GLShaderProgram *GetShaderProgram() const { return program_; }
    void SetBindAttributes(GLBindAttributesFn fn, void *user);
    void SetUnbindAttributes(GLUnbindAttributesFn fn, void *user);
    // Base modelview for the next draw only, in place of the view matrix.
    void SetMatrix(const float *m);
    void SetKeepModelview(bool keep) { keepModelview_ = keep; }
    // The final modelview of the last draw when kept, else null.
    const float *GetSavedModelview() const { return keepModelview_ ? savedModelview_ : nullptr; }
    const float *GetModelview() const { return modelview_; }
    GLVertexRecord *GetVertexRecord() { return &record_; }
    const GLVertexRecord *GetVertexRecord() const { return &record_; }
    bool UsesInlineBuffer() const { return record_.vertices == inline_; }
    bool IsIndexed() const { return indices_ != nullptr; }
    GLenum GetIndexType() const { return indexType_; }
    void SetEnvMode(float mode) { envMode_ = mode; }
    float GetEnvMode() const { return envMode_; }

protected:
    // For meshes with vertex formats of their own: stores `bytes` bytes of vertex data in the
    // inline buffer or an aligned block (reused when large enough), which this class frees.
    bool StoreVertexBytes(const void *data, int count, GLenum mode, GLenum format, int64_t bytes);
    // Replaces the index array with 0 .. count - 1 as GL_UNSIGNED_BYTE or GL_UNSIGNED_SHORT.
    bool MakeSequentialIndices(int count, GLenum type);
    void FreeIndices();
    void FreeVertices();
    // Builds this draw's modelview (consuming a pending user matrix and the transform list),
    // keeps it when asked, and writes projection x modelview to `projected`.
    void PrepareMatrix(float *projected);
    // The material steps and the draw call itself, as every mesh draws.
    void ApplyMaterial();
    void UnapplyMaterial();
    void DrawPrimitives();

    bool textured_ = false;  // GLTex sets it: the draw leaves GL_TEXTURE_2D on
    float envMode_ = static_cast<float>(GL_MODULATE);

private:
    bool StoreVertices(const void *data, int count, GLenum mode, GLenum format);
    void BuildModelview();

    float modelview_[16] = {};
    uint8_t *indices_ = nullptr;  // of indexType_
    GLenum indexType_ = GL_UNSIGNED_BYTE;
    GLVertexRecord record_;
    int vertexBytes_ = 0;
    alignas(32) unsigned char inline_[kInlineBytes];
    bool hasScale_ = false;
    bool multisample_ = false;
    float scale_[3] = {1, 1, 1};
    TransformList transforms_;
    GLMaterial *material_ = nullptr;
    bool applyMaterial_ = false, unapplyMaterial_ = false, ownsMaterial_ = false;
    float userMatrix_[16] = {};
    bool keepModelview_ = false;
    bool userMatrixPending_ = false;
    float savedModelview_[16] = {};
    GLShaderProgram *program_ = nullptr;
    bool ownsProgram_ = false;
    GLBindAttributesFn bindAttributes_ = nullptr;
    void *bindUser_ = nullptr;
    GLUnbindAttributesFn unbindAttributes_ = nullptr;
    void *unbindUser_ = nullptr;
};
