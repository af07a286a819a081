/*
 * Draws a mesh with several textures at once through the fixed-function multitexture units,
 * reusing GLObj's vertex storage, matrix building and draw call. Texture slots and copied
 * coordinate sets are kept in two parallel vectors, and slot i and set i both feed unit i. Draw
 * first checks Drawable and clears any current program. It then loads the mesh matrix, binds the
 * textures (or runs the bind hook), points the client arrays and draws. After that it undoes each
 * step and leaves unit 0 active with texture 0 bound. The setters only change these vectors and
 * GLObj fields, so they may run in any order before Draw.
 */
#include "gl/gl_multi_tex.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gl/builtin_shaders.h"
#include "gl/gl_shader.h"
#include "gl/gl_state.h"
#include "gl/gl_tex.h"

namespace {

// Floats per vertex of the formats this mesh draws; 0 for any other.
int FloatsPerVertex(GLenum format) {
    switch (format) {
        case GL_V2F:
            return 2;
        case GL_V3F:
            return 3;
        case GL_N3F_V3F:
            // Three normal floats followed by three position floats.
            return 6;
        default:
            return 0;
    }
}

// Byte indices are used up to this many vertices. Above it, 16-bit indices are used up to
// kMaxShortIndexedVertices, whose highest index 65535 still fits an unsigned short.
constexpr int kMaxByteIndexedVertices = 255;
constexpr int kMaxShortIndexedVertices = 65536;
constexpr int kNormalVertexStride = 24;  // GL_N3F_V3F: normal, then position
// Byte offset of the position inside each 24-byte vertex, just after the three normal floats.
constexpr int kNormalVertexPosition = 12;

// Under GLEW both are loaded function pointers, so null means the driver offers no multitexture.
// BindTextures, UnbindTextures and Drawable return early in that case.
bool MultiTextureEntryPoints() {
    return glActiveTexture != nullptr && glClientActiveTexture != nullptr;
}

}  // namespace

GLMultiTex::~GLMultiTex() {
    // Only owned textures are deleted here. The coordinate sets free themselves through
    // unique_ptr, and GLObj's destructor frees the vertex and index storage.
    ClearTextures();
}

bool GLMultiTex::SetVertexData(const void *data, int count, GLenum mode, GLenum format) {
    // Checked before anything is freed: a refused call leaves the mesh as it was.
    const int floats = FloatsPerVertex(format);
    if (!data || count <= 0 || !floats) return false;
    FreeIndices();
    // Example: 100 GL_N3F_V3F vertices give 6 x 4 x 100 = 2400 bytes. The 64-bit product cannot
    // overflow before StoreVertexBytes checks the size. This path skips GLObj's format table, so
    // no built-in program is chosen.
    return StoreVertexBytes(data, count, mode, format, static_cast<int64_t>(floats) * 4 * count);
}

bool GLMultiTex::SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format) {
    // Checked first, so an over-long mesh never replaces the stored vertices.
    if (count > kMaxShortIndexedVertices) return false;
    if (!SetVertexData(data, count, mode, format)) return false;
    // Example: 255 vertices use byte indices 0 to 254, while 256 vertices switch to 16-bit
    // indices.
    const GLenum type = count <= kMaxByteIndexedVertices ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    if (MakeSequentialIndices(count, type)) return true;
    // If the index allocation fails, the vertices just stored are dropped too, so the mesh is left
    // empty rather than unindexed.
    FreeVertices();
    return false;
}

bool GLMultiTex::AddTexture(GLTex *texture, bool owned) {
    // The count check keeps every slot's unit within GL_TEXTURE0 + 31.
    if (!texture || GetTextureCount() >= kMaxSlots) return false;
    textures_.push_back({texture, owned});
    return true;
}

bool GLMultiTex::SetTexture(int index, GLTex *texture, bool owned) {
    if (!texture || index < 0 || index >= GetTextureCount()) return false;
    GLTextureSlot &slot = textures_[static_cast<size_t>(index)];
    // Setting the same pointer again deletes nothing and only updates its ownership flag.
    if (slot.owned && slot.texture != texture) delete slot.texture;
    slot = {texture, owned};
    return true;
}

void GLMultiTex::ClearTextures() {
    for (GLTextureSlot &slot : textures_)
        if (slot.owned) delete slot.texture;
    textures_.clear();
}

void GLMultiTex::AddTexCoords(const float *coords, int count) {
    if (!coords || count <= 0) return;
    const size_t floats = 2 * static_cast<size_t>(count);
    GLTexCoordSet set;
    // With nothrow, an allocation failure leaves the sets unchanged instead of throwing.
    set.coords.reset(new (std::nothrow) float[floats]);
    if (!set.coords) return;
    std::memcpy(set.coords.get(), coords, floats * sizeof(float));
    set.count = count;
    texCoordSets_.push_back(std::move(set));
}

void GLMultiTex::SetTexCoords(int index, const float *coords, int count) {
    if (!coords || count <= 0 || index < 0 || index >= GetTexCoordCount()) return;
    GLTexCoordSet &set = texCoordSets_[static_cast<size_t>(index)];
    // Example: given 10 pairs, a set of 4 pairs copies only 4. Given 2 pairs, it overwrites the
    // first 2 and keeps the rest.
    const size_t pairs = static_cast<size_t>(std::min(count, set.count));
    std::memcpy(set.coords.get(), coords, 2 * pairs * sizeof(float));
}

void GLMultiTex::ClearTexCoords() {
    texCoordSets_.clear();
}

const GLTexCoordSet *GLMultiTex::GetTexCoords(int index) const {
    if (index < 0 || index >= GetTexCoordCount()) return nullptr;
    // The pointer stays valid only until the vector next grows or is cleared.
    return &texCoordSets_[static_cast<size_t>(index)];
}

void GLMultiTex::SetBindHook(GLMultiTexHook hook, void *user) {
    bindHook_ = hook;
    bindUser_ = user;
}

void GLMultiTex::SetUnbindHook(GLMultiTexHook hook, void *user) {
    unbindHook_ = hook;
    unbindUser_ = user;
}

void GLMultiTex::BindTextures(std::vector<GLTextureSlot> &textures) {
    if (!MultiTextureEntryPoints()) return;
    for (size_t i = 0; i < textures.size(); ++i) {
        // The active unit decides which unit the enable, bind and env calls below affect.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        // A null slot binds name 0, which leaves that unit with no texture.
        const GLuint id = textures[i].texture ? textures[i].texture->GetTextureId() : 0;
        if (i == 0) {
            // Unit 0 is the unit every other mesh draws with: keep the cache in step.
            EnableTexture2D();
            GLStateBindTexture(id);
            SetTexEnvModeCached(static_cast<float>(GL_MODULATE));
        } else {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, id);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
    }
}

void GLMultiTex::UnbindTextures(std::vector<GLTextureSlot> &textures) {
    if (!MultiTextureEntryPoints()) return;
    // Starts at 1 because unit 0's texture stays enabled; its coordinate array is switched off
    // below instead.
    for (size_t i = 1; i < textures.size(); ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glDisable(GL_TEXTURE_2D);
        glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    // The cached call is tried first, and when it returns false the array is disabled directly.
    if (!GLStateDisableClientArray(3)) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

bool GLMultiTex::Drawable() const {
    const GLVertexRecord &record = *GetVertexRecord();
    // Reads GLObj's record, which the SetVertexData paths fill. Freed or failed storage leaves a
    // null pointer or a zero count.
    if (!record.vertices || !record.format || record.vertexCount <= 0) return false;
    if (textures_.empty() || texCoordSets_.size() != textures_.size()) return false;
    // Every set feeds a pointer that OpenGL reads for each vertex.
    for (const GLTexCoordSet &set : texCoordSets_)
        if (set.count < record.vertexCount) return false;
    if (!MultiTextureEntryPoints()) return false;
    GLint units = 0;
    // Queried on every draw, so a mesh with more textures than the driver's units draws nothing.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return GetTextureCount() <= units;
}

void GLMultiTex::EnableArrays() {
    // Set j feeds unit j, matching the slot order in BindTextures. Drawable has already checked
    // that the two counts are equal.
    for (size_t j = 0; j < texCoordSets_.size(); ++j) {
        glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + j));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoordSets_[j].coords.get());
    }
    // A colour array left on by an earlier interleaved draw would point into another mesh.
    glDisableClientState(GL_COLOR_ARRAY);
    const GLVertexRecord &record = *GetVertexRecord();
    const unsigned char *data = static_cast<const unsigned char *>(record.vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (record.format == GL_N3F_V3F) {
        glEnableClientState(GL_NORMAL_ARRAY);
        // Normals start at byte 0 and positions at byte 12, both with a 24-byte stride.
        glNormalPointer(GL_FLOAT, kNormalVertexStride, data);
        glVertexPointer(3, GL_FLOAT, kNormalVertexStride, data + kNormalVertexPosition);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // Positions are tightly packed (stride 0), with two or three floats as the format says.
        glVertexPointer(record.format == GL_V2F ? 2 : 3, GL_FLOAT, 0, data);
    }
}

// The arrays point into this mesh: left on, they would dangle once it is freed.
void GLMultiTex::DisableArrays() {
    // Texture coordinate arrays are left to the unbind step, which the default UnbindTextures
    // handles.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void GLMultiTex::Draw() {
    if (!Drawable()) return;
    // These are fixed-function arrays: no program may be current. Through the cache, so the
    // next mesh that draws with a program makes it current again.
    if (GLBuiltinProgramsReady()) GLUseProgramHandle(0);
    // Receives projection x modelview from PrepareMatrix, which also uses up this draw's
    // transforms and any pending user matrix.
    float matrix[16];
    PrepareMatrix(matrix);
    // Pushed so that glPopMatrix undoes the matrix load after the draw.
    glPushMatrix();
    glLoadMatrixf(matrix);
    // Scaling changes normal lengths, and GL_NORMALIZE rescales them for lighting; it is switched
    // off again after the draw.
    if (HasScale()) GLStateEnable(GL_NORMALIZE);

    if (bindHook_)
        bindHook_(textures_, bindUser_);
    else
        BindTextures(textures_);
    EnableArrays();
    ApplyMaterial();
    // Uses GLObj's index array when SetVertexDataIndexed made one, otherwise glDrawArrays.
    DrawPrimitives();
    UnapplyMaterial();
    DisableArrays();

    glPopMatrix();
    if (HasScale()) GLStateDisable(GL_NORMALIZE);
    // Runs after glPopMatrix, and the hook gets the same slots the bind step received.
    if (unbindHook_)
        unbindHook_(textures_, unbindUser_);
    else
        UnbindTextures(textures_);
    // Unit 0 ends with no texture bound, in OpenGL and in the cache alike.
    if (!GLStateBindTexture(0)) glBindTexture(GL_TEXTURE_2D, 0);
}
