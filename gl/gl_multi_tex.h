#pragma once
// GLMultiTex: a mesh drawn with several textures at once, one per texture unit, each unit
// with its own set of texture coordinates. Positions (and optionally normals) live in the
// mesh's vertex array; the textures are GLTex objects used only for their texture names; the
// coordinate sets are copied arrays of float pairs, set i feeding unit i. It draws through the
// fixed-function pipeline on both drawing paths (in shader mode with no program current),
// placed like every other mesh (view or user matrix, scale, transforms) and modulated by the
// current colour.
// Render thread only; the setters touch no OpenGL state and may run before a context exists.
//
// A draw needs at least one texture, exactly as many coordinate sets as textures, each set
// holding a pair for every vertex, and no more textures than the driver has units; anything
// less draws nothing.

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "gl/gl_obj.h"

class GLTex;

struct GLTextureSlot {
    GLTex *texture = nullptr;
    bool owned = false;
};

struct GLTexCoordSet {
    int count = 0;                    // pairs
    std::unique_ptr<float[]> coords;  // 2 x count floats
};

// Replaces BindTextures or UnbindTextures during a draw: (the texture slots, user value).
using GLMultiTexHook = void (*)(std::vector<GLTextureSlot> &textures, void *user);

class GLMultiTex : public GLObj {
public:
    // OpenGL names texture units GL_TEXTURE0 to GL_TEXTURE31.
    static constexpr int kMaxSlots = 32;

    GLMultiTex() = default;
    ~GLMultiTex() override;

    void Draw() override;
    // GL_V2F, GL_V3F or GL_N3F_V3F only. A refused format keeps the previous vertices.
    bool SetVertexData(const void *data, int count, GLenum mode, GLenum format) override;
    // As SetVertexData, plus indices 0 .. count - 1: bytes for up to 255 vertices, else 16-bit
    // (up to 65536 vertices).
    bool SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format) override;

    // Appends a slot. A null texture, or one more than kMaxSlots, is refused (false) and stays
    // the caller's.
    bool AddTexture(GLTex *texture, bool owned);
    // Replaces a slot, deleting its previous texture when that was owned. A null texture or an
    // index out of range is refused (false) and stays the caller's.
    bool SetTexture(int index, GLTex *texture, bool owned);
    // Deletes the owned textures and empties the slots.
    void ClearTextures();
    int GetTextureCount() const { return static_cast<int>(textures_.size()); }

    // Appends a copy of `count` pairs; null or a count below 1 is ignored.
    void AddTexCoords(const float *coords, int count);
    // Copies new coordinates into a set: the smaller of `count` and the set's own number of
    // pairs, so a short array is never read past its end. Ignored for null, a count below 1
    // or an index out of range.
    void SetTexCoords(int index, const float *coords, int count);
    void ClearTexCoords();
    int GetTexCoordCount() const { return static_cast<int>(texCoordSets_.size()); }
    const GLTexCoordSet *GetTexCoords(int index) const;

    // Install, or remove with null.
    void SetBindHook(GLMultiTexHook hook, void *user);
    void SetUnbindHook(GLMultiTexHook hook, void *user);

    // Binds slot i to unit i with GL_MODULATE; unit 0 through the state cache.
    virtual void BindTextures(std::vector<GLTextureSlot> &textures);
    // Switches units 1 and up off (texture and coordinate array), then makes unit 0 active
    // again with its coordinate array off. GL_TEXTURE_2D stays on for unit 0.
    virtual void UnbindTextures(std::vector<GLTextureSlot> &textures);

private:
    bool Drawable() const;
    void EnableArrays();
    void DisableArrays();

    std::vector<GLTextureSlot> textures_;
    std::vector<GLTexCoordSet> texCoordSets_;
    GLMultiTexHook bindHook_ = nullptr;
    void *bindUser_ = nullptr;
    GLMultiTexHook unbindHook_ = nullptr;
    void *unbindUser_ = nullptr;
};
