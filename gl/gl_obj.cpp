/*
 * Stores and draws interleaved-vertex meshes, either through fixed-function interleaved arrays or
 * through the built-in shader programs. StoreVertices looks up the format's size in a table and
 * may pick a built-in program. It then hands the bytes to StoreVertexBytes, which keeps them in an
 * inline buffer or an aligned block. Each Draw builds a modelview from the user or view matrix,
 * the scale and the queued transforms, then clears those transforms. The matrix is either loaded
 * for the fixed pipeline or passed as a uniform after the program's attributes are bound.
 * Materials and programs are deleted here only when marked owned.
 */
#include "gl/gl_obj.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gl/builtin_shaders.h"
#include "gl/gl_light.h"
#include "gl/gl_state.h"
#include "platform/small_helpers.h"

namespace {

struct FormatInfo {
    GLenum format;
    int words;  // floats or 4-byte words per vertex
    bool normals;
};

// Words x 4 gives the bytes per vertex: GL_C4UB_V3F is 4 colour bytes plus 3 floats, which is 16
// bytes or 4 words. The entries with normals are refused in shader mode.
const FormatInfo kFormats[] = {
    {GL_V2F, 2, false},         {GL_V3F, 3, false},        {GL_C4UB_V2F, 3, false},
    {GL_C4UB_V3F, 4, false},    {GL_C3F_V3F, 6, false},    {GL_N3F_V3F, 6, true},
    {GL_C4F_N3F_V3F, 10, true}, {GL_T2F_V3F, 5, false},    {GL_T2F_C4UB_V3F, 6, false},
    {GL_T2F_C3F_V3F, 8, false}, {GL_T2F_N3F_V3F, 8, true}, {GL_T2F_C4F_N3F_V3F, 12, true},
};

// Linear search over the twelve entries, returning null for any other format.
const FormatInfo *FindFormat(GLenum format) {
    for (const FormatInfo &info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

GLBuiltinProgram &Builtin(GLBuiltinProgramId id) {
    return GLGetBuiltinProgram(id);
}

// The built-in program that draws `format`, or null.
GLShaderProgram *ProgramFor(GLenum format, float envMode) {
    // Every table format without normals has a program here, and every format with normals returns
    // null.
    switch (format) {
        case GL_V2F:
        case GL_V3F:
            return &Builtin(ProgramWhite).program;
        case GL_C4UB_V2F:
        case GL_C4UB_V3F:
        case GL_C3F_V3F:
            return &Builtin(ProgramColor).program;
        case GL_T2F_V3F:
            // Only plain textured vertices depend on the env mode: GL_MODULATE takes the tint
            // program, and any other mode takes the untinted one.
            return envMode == static_cast<float>(GL_MODULATE) ? &Builtin(ProgramTextureTint).program
                                                              : &Builtin(ProgramTexture).program;
        case GL_T2F_C4UB_V3F:
        case GL_T2F_C3F_V3F:
            return &Builtin(ProgramTextureColorTint).program;
        default:
            return nullptr;
    }
}

// One vertex attribute: size, type, normalised, stride, offset into the vertex.
struct Attribute {
    int location;
    int size;
    GLenum type;
    bool normalized;
    int stride;
    int offset;
};

// The attributes of `format` as the built-in programs read them; returns how many.
int AttributesFor(GLenum format, const GLBuiltinProgram &p, Attribute *out) {
    // Offsets follow the interleaved layouts. For example, GL_C4UB_V2F puts 4 colour bytes first,
    // so the position starts at byte 4 of a 12-byte vertex.
    switch (format) {
        case GL_V2F:
            out[0] = {p.aVertex, 2, GL_FLOAT, false, 0, 0};
            return 1;
        case GL_V3F:
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 0, 0};
            return 1;
        case GL_C4UB_V2F:
            out[0] = {p.aVertex, 2, GL_FLOAT, false, 12, 4};
            out[1] = {p.aColor, 4, GL_UNSIGNED_BYTE, true, 12, 0};
            return 2;
        case GL_C4UB_V3F:
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 16, 4};
            out[1] = {p.aColor, 4, GL_UNSIGNED_BYTE, true, 16, 0};
            return 2;
        case GL_C3F_V3F:
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 24, 12};
            out[1] = {p.aColor, 3, GL_FLOAT, false, 24, 0};
            return 2;
        case GL_T2F_V3F:
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 20, 8};
            out[1] = {p.aTexcoord, 2, GL_FLOAT, false, 20, 0};
            return 2;
        case GL_T2F_C4UB_V3F:
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 24, 12};
            out[1] = {p.aColor, 4, GL_UNSIGNED_BYTE, true, 24, 8};
            out[2] = {p.aTexcoord, 2, GL_FLOAT, false, 24, 0};
            return 3;
        case GL_T2F_C3F_V3F:
            // Texture coordinates fill bytes 0-7, colour floats 8-19 and the position 20-31 of a
            // 32-byte vertex.
            out[0] = {p.aVertex, 3, GL_FLOAT, false, 32, 20};
            out[1] = {p.aColor, 3, GL_FLOAT, false, 32, 8};
            out[2] = {p.aTexcoord, 2, GL_FLOAT, false, 32, 0};
            return 3;
        // Formats with normals bind no attributes.
        default:
            return 0;
    }
}

// The built-in program entry that `program` is, for `format`; null when the pair does not
// match the binding table (a textured format with another program binds nothing).
GLBuiltinProgram *BindingFor(GLenum format, GLShaderProgram *program) {
    GLBuiltinProgramId candidates[2];
    int n = 0;
    switch (format) {
        case GL_V2F:
        case GL_V3F:
            candidates[n++] = ProgramWhite;
            break;
        case GL_C4UB_V2F:
        case GL_C4UB_V3F:
        case GL_C3F_V3F:
            candidates[n++] = ProgramColor;
            break;
        case GL_T2F_V3F:
            candidates[n++] = ProgramTextureTint;
            candidates[n++] = ProgramTexture;
            break;
        case GL_T2F_C4UB_V3F:
        case GL_T2F_C3F_V3F:
            candidates[n++] = ProgramTextureColorTint;
            break;
        default:
            return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        GLBuiltinProgram &p = Builtin(candidates[i]);
        // Only GL_T2F_V3F has two candidates, so only it must match the program pointer. Other
        // formats return their single entry whatever program is set.
        if (format == GL_T2F_V3F && &p.program != program) continue;
        return &p;
    }
    // Reached only for GL_T2F_V3F when the program is neither textured built-in, so such a program
    // gets no default binding.
    return nullptr;
}

}  // namespace

GLObj::GLObj() = default;

GLObj::~GLObj() {
    FreeVertices();
    FreeIndices();
    if (ownsMaterial_) delete material_;
    if (ownsProgram_) delete program_;
}

void GLObj::Release() {
    FreeVertices();
    FreeIndices();
    if (ownsMaterial_) delete material_;
    if (ownsProgram_) delete program_;
    material_ = nullptr;
    program_ = nullptr;
    // The pointers and flags are reset so that a later Release or the destructor does not delete
    // them again.
    ownsMaterial_ = ownsProgram_ = false;
    // Queued transforms are dropped as well, while scale, hooks and matrices are kept.
    transforms_.clear();
}

void GLObj::FreeVertices() {
    // The inline buffer is part of the object and is never passed to AlignedFree.
    if (record_.vertices && record_.vertices != inline_) AlignedFree(record_.vertices);
    record_.vertices = nullptr;
    record_.vertexCount = 0;
    record_.format = 0;
    vertexBytes_ = 0;
}

void GLObj::FreeIndices() {
    delete[] indices_;
    indices_ = nullptr;
    indexType_ = GL_UNSIGNED_BYTE;
}

void GLObj::AddRotationRad(float x, float y, float z) {
    // Converted to degrees, the unit AddRotation takes.
    AddRotation(RadToDeg(x), RadToDeg(y), RadToDeg(z));
}

void GLObj::AddTranslation(float x, float y, float z) {
    // Queued until the next draw's BuildModelview, which applies the list and then clears it.
    transforms_.push_back(TransformEntry::Translate(x, y, z));
}

void GLObj::AddRotation(float x, float y, float z) {
    transforms_.push_back(TransformEntry::Rotate(x, y, z));
}

void GLObj::AddMatrix(const float *m) {
    if (!m) return;
    TransformEntry entry;
    entry.kind = TransformEntry::Matrix;
    Mat4Copy(m, entry.matrix);
    transforms_.push_back(entry);
}

bool GLObj::SetVertexRecord(const GLVertexRecord *record) {
    if (!record) return false;
    // Goes through the virtual SetVertexData, so a subclass's format rules apply, and the record's
    // bytes are copied.
    return SetVertexData(record->vertices, record->vertexCount, record->mode, record->format);
}

bool GLObj::SetVertexData(const void *data, int count, GLenum mode, GLenum format) {
    if (!data || count <= 0) return false;
    // Indices are freed before the format is checked, so even a refused format leaves the mesh
    // unindexed.
    FreeIndices();
    return StoreVertices(data, count, mode, format);
}

bool GLObj::SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format) {
    if (!SetVertexData(data, count, mode, format)) return false;
    // Always 16-bit here; counts above 65536 fail and free the vertices just stored.
    if (MakeSequentialIndices(count, GL_UNSIGNED_SHORT)) return true;
    FreeVertices();
    return false;
}

bool GLObj::MakeSequentialIndices(int count, GLenum type) {
    // Freed first, so a refused call leaves no index array.
    FreeIndices();
    const int limit = type == GL_UNSIGNED_BYTE ? 256 : 65536;  // what the index type can name
    if (count <= 0 || count > limit || (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT))
        return false;
    const size_t width = type == GL_UNSIGNED_BYTE ? 1 : 2;
    // Example: 300 vertices with GL_UNSIGNED_SHORT take 600 bytes.
    indices_ = new (std::nothrow) uint8_t[width * static_cast<size_t>(count)];
    if (!indices_) return false;
    for (int i = 0; i < count; ++i) {
        if (width == 1) {
            indices_[i] = static_cast<uint8_t>(i);
        } else {
            const uint16_t index = static_cast<uint16_t>(i);
            // memcpy writes each 16-bit index into the byte array in native byte order, without an
            // unaligned uint16_t store.
            std::memcpy(indices_ + 2 * i, &index, 2);
        }
    }
    indexType_ = type;
    return true;
}

bool GLObj::StoreVertices(const void *data, int count, GLenum mode, GLenum format) {
    const FormatInfo *info = FindFormat(format);
    if (!info) return false;
    const bool shaderMode = GLBuiltinProgramsReady();
    // Normal formats have no built-in program, so they cannot be stored in shader mode.
    if (shaderMode && info->normals) return false;
    // A program that is not built-in is never replaced, but a built-in one is swapped for the new
    // format's program.
    const bool mayTakeBuiltin = shaderMode && (!program_ || GLIsBuiltinProgram(program_));
    if (mayTakeBuiltin) {
        GLShaderProgram *builtin = ProgramFor(format, envMode_);
        bool linked = builtin && builtin->IsLinked();
        // Both textured programs must be linked, because BindingFor accepts either one for this
        // format.
        if (format == GL_T2F_V3F)
            linked = Builtin(ProgramTextureTint).program.IsLinked() &&
                     Builtin(ProgramTexture).program.IsLinked();
        // If the program is not linked, the previous program stays and the vertices are still
        // stored.
        if (linked) {
            if (ownsProgram_) delete program_;
            ownsProgram_ = false;
            program_ = builtin;
        }
    }

    return StoreVertexBytes(data, count, mode, format,
                            static_cast<int64_t>(info->words) * 4 * count);
}

bool GLObj::StoreVertexBytes(const void *data, int count, GLenum mode, GLenum format,
                             int64_t bytes) {
    // 0x7fffffff is the largest size that the int vertexBytes_ can hold.
    if (bytes <= 0 || bytes > 0x7fffffff) return false;
    // Storage is reused when the last stored size covers the new one. Because vertexBytes_ is set
    // to each new size, it tracks the last store, not the block's capacity. Example: 10 GL_V3F
    // vertices take 120 bytes and fit the 128-byte inline buffer, while 11 take 132 bytes and need
    // an aligned block.
    if (!record_.vertices || vertexBytes_ < bytes) {
        if (record_.vertices && record_.vertices != inline_) AlignedFree(record_.vertices);
        record_.vertices = nullptr;
        vertexBytes_ = 0;
        if (bytes <= kInlineBytes) {
            record_.vertices = inline_;
        } else {
            record_.vertices = AlignedAlloc(static_cast<size_t>(bytes));
            // On failure the record has no vertices and a zero count, so Draw returns early.
            if (!record_.vertices) {
                record_.vertexCount = 0;
                return false;
            }
        }
    }
    std::memcpy(record_.vertices, data, static_cast<size_t>(bytes));
    record_.format = format;
    record_.mode = mode;
    record_.vertexCount = count;
    vertexBytes_ = static_cast<int>(bytes);
    return true;
}

void GLObj::SetScale(float x, float y, float z) {
    // Example: 2, 2, 2 turns scaling on. Either 1, 1, 1 or any negative component stores the
    // identity with scaling off, so BuildModelview falls back to the global scale.
    if (x < 0 || y < 0 || z < 0 || (x == 1 && y == 1 && z == 1)) {
        hasScale_ = false;
        scale_[0] = scale_[1] = scale_[2] = 1;
        return;
    }
    hasScale_ = true;
    scale_[0] = x;
    scale_[1] = y;
    scale_[2] = z;
}

void GLObj::SetMaterial(GLMaterial *material, bool apply, bool unapply, bool owned) {
    // Passing the current material again keeps it alive and only updates the flags.
    if (ownsMaterial_ && material_ != material) delete material_;
    material_ = material;
    applyMaterial_ = apply;
    unapplyMaterial_ = unapply;
    ownsMaterial_ = owned;
}

void GLObj::SetShaderProgram(GLShaderProgram *program, bool owned) {
    if (ownsProgram_ && program_ != program) delete program_;
    program_ = program;
    ownsProgram_ = owned;
}

void GLObj::SetBindAttributes(GLBindAttributesFn fn, void *user) {
    bindAttributes_ = fn;
    bindUser_ = user;
}

void GLObj::SetUnbindAttributes(GLUnbindAttributesFn fn, void *user) {
    unbindAttributes_ = fn;
    unbindUser_ = user;
}

void GLObj::SetMatrix(const float *m) {
    if (!m) return;
    Mat4Copy(m, userMatrix_);
    // Used once: BuildModelview clears the flag, so the draw after that goes back to the view
    // matrix.
    userMatrixPending_ = true;
}

void GLObj::BuildModelview() {
    if (userMatrixPending_) {
        Mat4Copy(userMatrix_, modelview_);
        userMatrixPending_ = false;
    } else {
        Mat4Copy(ViewMatrix(), modelview_);
    }
    const float *global = GetGlobalScale();
    // The object's own scale takes precedence over the global one, which applies only when it is
    // not 1, 1, 1.
    if (hasScale_)
        Mat4Scale(modelview_, scale_[0], scale_[1], scale_[2]);
    else if (global[0] != 1 || global[1] != 1 || global[2] != 1)
        Mat4Scale(modelview_, global[0], global[1], global[2]);
    // Walks the list from the newest entry back to the oldest.
    for (auto it = transforms_.rbegin(); it != transforms_.rend(); ++it) {
        if (it->kind == TransformEntry::Rotation)
            ApplyRotationEntry(*it, modelview_);
        else if (it->kind == TransformEntry::Translation)
            Mat4Translate(modelview_, it->x, it->y, it->z);
        else
            Mat4Multiply(it->matrix, modelview_);
    }
    // Cleared after every build, so transforms must be added again before each draw.
    transforms_.clear();
}

void GLObj::PrepareMatrix(float *projected) {
    BuildModelview();
    // The projected result is what Draw loads or passes as uMatrix, while modelview_ keeps the
    // unprojected matrix.
    ProjectModelview(projected, modelview_);
    if (keepModelview_) Mat4Copy(modelview_, savedModelview_);
}

void GLObj::ApplyMaterial() {
    if (material_ && applyMaterial_) material_->Apply();
}

void GLObj::UnapplyMaterial() {
    if (material_ && unapplyMaterial_) material_->Unapply();
}

void GLObj::DrawPrimitives() {
    // Multisampling is on only around this single draw call.
    if (multisample_) glEnable(GL_MULTISAMPLE);
    if (indices_)
        glDrawElements(record_.mode, record_.vertexCount, indexType_, indices_);
    else
        glDrawArrays(record_.mode, 0, record_.vertexCount);
    if (multisample_) glDisable(GL_MULTISAMPLE);
}

void GLObj::Draw() {
    // Without stored vertices, the call returns before touching texture, program or matrix state.
    if (!record_.vertices || !record_.format || !record_.vertexCount) return;
    // An untextured mesh switches GL_TEXTURE_2D off, so a texture left bound by an earlier draw
    // does not affect it.
    if (!textured_) DisableTexture2D();
    float matrix[16];
    PrepareMatrix(matrix);
    const bool shaderMode = GLBuiltinProgramsReady();
    // A program only counts in shader mode; outside it, a stored program is ignored.
    const bool useProgram = shaderMode && program_;
    // An object without a program is drawn by the fixed-function pipeline on either path,
    // so it needs no program of an earlier draw and gets its matrix.
    if (!useProgram) {
        if (shaderMode) GLUseProgramHandle(0);
        glLoadMatrixf(matrix);
    }

    bool bound = false;
    if (useProgram) {
        program_->Use();
        // The bind result is kept and later passed to the unbind step.
        bound = bindAttributes_ ? bindAttributes_(this, program_, &record_, matrix, bindUser_)
                                : BindShaderAttributes(this, program_, &record_, matrix);
    } else {
        // The fixed pipeline reads the stored format directly and enables the client arrays that
        // format needs.
        glInterleavedArrays(record_.format, 0, record_.vertices);
    }
    ApplyMaterial();
    DrawPrimitives();
    if (useProgram) {
        if (unbindAttributes_)
            unbindAttributes_(this, program_, &record_, bound, unbindUser_);
        else
            UnbindShaderAttributes(this, program_, &record_, bound);
    }
    UnapplyMaterial();
}

bool GLObj::BindShaderAttributes(GLObj *object, GLShaderProgram *program, GLVertexRecord *record,
                                 const float *matrix) {
    // With no matching built-in entry, nothing is bound and false is returned.
    GLBuiltinProgram *p = BindingFor(record->format, program);
    if (!p) return false;
    Attribute attributes[3];
    const int n = AttributesFor(record->format, *p, attributes);
    // With no vertices, only the uniforms are set.
    if (record->vertexCount && record->vertices) {
        const unsigned char *base = static_cast<const unsigned char *>(record->vertices);
        for (int i = 0; i < n; ++i) {
            const Attribute &a = attributes[i];
            p->program.SetVertexAttribPointer(a.location, a.size, a.type, a.normalized, a.stride,
                                              base + a.offset);
            p->program.EnableVertexAttribArray(a.location);
        }
    }
    // The matrix already includes the projection, so the program applies it directly.
    p->program.SetUniformMatrix4fv(p->uMatrix, 1, false, matrix);
    // A negative location means the program has no colour uniform.
    if (p->uColor >= 0) {
        const float *tint = GLGetShaderTint();
        p->program.SetUniform4f(p->uColor, tint[0], tint[1], tint[2], tint[3]);
    }
    return true;
}

void GLObj::UnbindShaderAttributes(GLObj *object, GLShaderProgram *program, GLVertexRecord *record,
                                   bool bound) {
    GLBuiltinProgram *p = BindingFor(record->format, program);
    if (!p) return;
    Attribute attributes[3];
    const int n = AttributesFor(record->format, *p, attributes);
    // Disables the same locations that BindShaderAttributes enabled, without consulting the bound
    // flag.
    for (int i = 0; i < n; ++i) p->program.DisableVertexAttribArray(attributes[i].location);
}
