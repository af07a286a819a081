#pragma once
// GLTex: a mesh drawn with one OpenGL 2D texture bound. It owns (or borrows) one texture
// name, keeps the image size and the (rounded) texture size, a tint, a visible flag and a
// per-draw list of texture-matrix transforms. Render thread only, except the file loads
// (any thread: off the render thread they decode at once and park the pixels for the next
// Draw) and the getters of sizes, scales and visibility (atomics).

#include <GL/glew.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "gl/gl_obj.h"
#include "gl/image_file.h"

// A load parked off the render thread, uploaded by the next Draw.
struct PendingLoad {
    enum Kind { Plain = 0, WithFormat = 1, Sixteen = 2 };
    std::string path;
    int kind = Plain;
    ImageData image;
    int internalFormat = 0;
    int level = 0;
};

class GLTex : public GLObj {
public:
    GLTex();
    ~GLTex() override;

    void Release() override;
    void Draw() override;
    // Shows and hides the texture.
    bool Play() override;
    bool Stop() override;

    bool LoadFromFile(const char *path) override;
    virtual bool LoadFromFile(const std::string &path);
    virtual bool LoadFromFile(const char *path, int internalFormat, int level);
    virtual bool LoadFromFile(const std::string &path, int internalFormat, int level);
    // Uploads as 5-6-5 (24-bit images) or 4-4-4-4 (32-bit images) texels.
    virtual bool LoadFromFile16(const char *path, int level);
    virtual bool LoadFromFile16(const std::string &path, int level);

    // A new texture name with the current parameters; sizes and visibility unchanged.
    virtual bool CreateEmpty();
    // An exact-size texture: false when rounding would change the size.
    virtual bool Create(GLint internalFormat, int width, int height, GLenum format,
                        const void *pixels, GLenum type, int level);
    // A texture padded to the rounded size from 8-bit pixels (zeros when pixels is null).
    virtual bool CreateFromPixels(GLint internalFormat, int width, int height, GLenum format,
                                  const void *pixels, GLenum type, int level);
    // A new image of an exact size into the existing texture.
    virtual bool Replace(GLint internalFormat, int width, int height, GLenum format,
                         const void *pixels, GLenum type, int level);
    // bitsPerPixel 24 (GL_RGB) or 32 (GL_RGBA).
    virtual bool UpdateRegion(int x, int y, int width, int height, int bitsPerPixel,
                              const void *pixels, GLenum type, int level);
    virtual bool UpdateRegionFormat(int x, int y, int width, int height, GLenum format,
                                    const void *pixels, GLenum type, int level);
    // Draws with the texture bound: no tint, no texture transforms, no pending upload.
    virtual void DrawBound();
    virtual bool IsVisible() const { return visible_; }
    virtual void AddTexRotationRad(float x, float y, float z);
    virtual void AddTexTranslation(float x, float y, float z);
    virtual void AddTexRotation(float x, float y, float z);

    void SetTint(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A packed word in memory order R, G, B, A; ignored when null.
    void SetTintPacked(const uint32_t *rgba);
    void GetTintPacked(uint32_t *rgba) const;
    void SetTintAlpha(uint8_t a) { tint_[3] = a; }
    uint8_t GetTintAlpha() const { return tint_[3]; }
    void SetFilter(GLenum minFilter, GLenum magFilter);
    void SetWrap(GLenum wrapS, GLenum wrapT);

    GLuint GetTextureId() const { return textureId_; }
    uint32_t GetImageWidth() const { return imageWidth_; }
    uint32_t GetImageHeight() const { return imageHeight_; }
    uint32_t GetTextureWidth() const { return textureWidth_; }
    uint32_t GetTextureHeight() const { return textureHeight_; }
    float GetUScale() const { return uScale_; }
    float GetVScale() const { return vScale_; }
    bool HasPendingLoad() const { return pending_.load() != nullptr; }

    // Takes a texture name owned elsewhere (never deleted here) and shows it.
    void AdoptTextureId(GLuint id);
    // Draws another texture's name (never deleted here); sizes are not copied.
    void ShareTexture(const GLTex *other);
    // Any thread: waits in steps of `stepMs` while a parked load has not been uploaded.
    void WaitForUpload(int stepMs);

protected:
    // For textures that manage their own texture names (video frames): the sizes and the
    // coordinate scales the quad uses, and the filter and wrap parameters applied to `id`
    // (bound afterwards).
    void SetSizes(uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                  float uScale, float vScale);
    void ApplyParamsTo(GLuint id);

private:
    bool Load(const char *path, int kind, int internalFormat, int level);
    bool Park(const char *path, int kind, int internalFormat, int level);
    bool Upload(ImageData &image, int kind, int internalFormat, int level);
    bool NewTextureName();
    void DeleteOwnedTexture();
    void ApplyParams();
    void StoreSizes(uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight);
    void ApplyTexTransforms();

    GLenum minFilter_ = GL_LINEAR;
    GLenum magFilter_ = GL_LINEAR;
    GLenum wrapS_ = GL_CLAMP_TO_EDGE;
    GLenum wrapT_ = GL_CLAMP_TO_EDGE;
    uint8_t tint_[4] = {255, 255, 255, 255};
    TransformList texTransforms_;
    std::atomic<PendingLoad *> pending_{nullptr};
    PendingLoad *replaying_ = nullptr;  // the record a Draw is uploading
    GLuint textureId_ = 0;
    bool ownsTexture_ = false;
    std::atomic<uint32_t> imageWidth_{0}, imageHeight_{0};
    std::atomic<uint32_t> textureWidth_{0}, textureHeight_{0};
    std::atomic<float> uScale_{1.0f}, vScale_{1.0f};
    std::atomic<bool> visible_{false};
};
