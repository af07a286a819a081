#include "gl/gl_tex.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "gl/builtin_shaders.h"
#include "gl/gl_state.h"
#include "gl/render_thread.h"
#include "gl/texture_size.h"

namespace {

bool ShaderMode() {
    return GLBuiltinProgramsReady();
}

int ComponentsOf(GLenum format) {
    switch (format) {
        case GL_RGBA:
        case GL_BGRA:
            return 4;
        case GL_RGB:
        case GL_BGR:
            return 3;
        case GL_LUMINANCE_ALPHA:
            return 2;
        default:
            return 1;
    }
}

// Bytes one pixel of `format` and `type` takes in client memory.
int BytesPerPixel(GLenum format, GLenum type) {
    switch (type) {
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return 2;
        case GL_UNSIGNED_INT_8_8_8_8:
        case GL_UNSIGNED_INT_8_8_8_8_REV:
            return 4;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            return 2 * ComponentsOf(format);
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
            return 4 * ComponentsOf(format);
        default:
            return ComponentsOf(format);
    }
}

// A zero-filled buffer, or null when it cannot be had.
std::unique_ptr<uint8_t[]> Zeros(uint64_t bytes) {
    if (bytes == 0 || bytes > (uint64_t{1} << 31)) return nullptr;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
    if (buffer) std::memset(buffer.get(), 0, bytes);
    return buffer;
}

// Copies `height` rows of `rowBytes` into a zeroed buffer whose rows are `paddedRowBytes`
// long and which holds `paddedHeight` rows; the padding lies right of and after the image.
std::unique_ptr<uint8_t[]> Pad(const uint8_t *pixels, uint64_t rowBytes, uint32_t height,
                               uint64_t paddedRowBytes, uint32_t paddedHeight) {
    std::unique_ptr<uint8_t[]> buffer = Zeros(paddedRowBytes * paddedHeight);
    if (!buffer) return nullptr;
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(buffer.get() + r * paddedRowBytes, pixels + r * rowBytes, rowBytes);
    return buffer;
}

// 24-bit RGB to 5-6-5 and 32-bit RGBA to 4-4-4-4 texels, padded to the texture size.
std::unique_ptr<uint8_t[]> Convert16(const ImageData &image, uint32_t textureWidth,
                                     uint32_t textureHeight) {
    std::unique_ptr<uint8_t[]> buffer = Zeros(uint64_t{textureWidth} * textureHeight * 2);
    if (!buffer) return nullptr;
    const int bytesPerPixel = image.bitsPerPixel / 8;
    uint16_t *out = reinterpret_cast<uint16_t *>(buffer.get());
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *src =
            image.data.get() + static_cast<size_t>(y) * image.width * bytesPerPixel;
        uint16_t *row = out + static_cast<size_t>(y) * textureWidth;
        for (int32_t x = 0; x < image.width; ++x, src += bytesPerPixel) {
            if (bytesPerPixel == 3)
                row[x] =
                    static_cast<uint16_t>((src[0] >> 3) << 11 | (src[1] >> 2) << 5 | (src[2] >> 3));
            else
                row[x] = static_cast<uint16_t>((src[0] >> 4) << 12 | (src[1] >> 4) << 8 |
                                               (src[2] >> 4) << 4 | (src[3] >> 4));
        }
    }
    return buffer;
}

}  // namespace

GLTex::GLTex() {
    textured_ = true;
}

GLTex::~GLTex() {
    delete pending_.exchange(nullptr);
    DeleteOwnedTexture();
}

void GLTex::Release() {
    delete pending_.exchange(nullptr);
    DeleteOwnedTexture();
    GLObj::Release();
}

void GLTex::DeleteOwnedTexture() {
    if (ownsTexture_ && textureId_) {
        GLStateForgetTexture(textureId_);
        glDeleteTextures(1, &textureId_);
    }
    textureId_ = 0;
    ownsTexture_ = false;
}

bool GLTex::NewTextureName() {
    DeleteOwnedTexture();
    GLuint id = 0;
    glGenTextures(1, &id);
    if (!id) return false;
    textureId_ = id;
    ownsTexture_ = true;
    ApplyParams();
    return true;
}

void GLTex::ApplyParams() {
    ApplyParamsTo(textureId_);
}

void GLTex::ApplyParamsTo(GLuint id) {
    GLStateBindTexture(id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter_);
    if (!ShaderMode()) SetTexEnvModeCached(envMode_);
}

void GLTex::StoreSizes(uint32_t width, uint32_t height, uint32_t textureWidth,
                       uint32_t textureHeight) {
    imageWidth_ = width;
    imageHeight_ = height;
    textureWidth_ = textureWidth;
    textureHeight_ = textureHeight;
    uScale_ = textureWidth ? static_cast<float>(width) / static_cast<float>(textureWidth) : 1.0f;
    vScale_ = textureHeight ? static_cast<float>(height) / static_cast<float>(textureHeight) : 1.0f;
}

void GLTex::SetSizes(uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight,
                     float uScale, float vScale) {
    imageWidth_ = width;
    imageHeight_ = height;
    textureWidth_ = textureWidth;
    textureHeight_ = textureHeight;
    uScale_ = uScale;
    vScale_ = vScale;
}

bool GLTex::Play() {
    visible_ = true;
    return true;
}

bool GLTex::Stop() {
    visible_ = false;
    return true;
}

bool GLTex::LoadFromFile(const char *path) {
    return Load(path, PendingLoad::Plain, 0, 0);
}
bool GLTex::LoadFromFile(const std::string &path) {
    return LoadFromFile(path.c_str());
}
bool GLTex::LoadFromFile(const char *path, int internalFormat, int level) {
    return Load(path, PendingLoad::WithFormat, internalFormat, level);
}
bool GLTex::LoadFromFile(const std::string &path, int internalFormat, int level) {
    return LoadFromFile(path.c_str(), internalFormat, level);
}
bool GLTex::LoadFromFile16(const char *path, int level) {
    return Load(path, PendingLoad::Sixteen, 0, level);
}
bool GLTex::LoadFromFile16(const std::string &path, int level) {
    return LoadFromFile16(path.c_str(), level);
}

bool GLTex::Park(const char *path, int kind, int internalFormat, int level) {
    auto record = std::make_unique<PendingLoad>();
    if (!path || !LoadImageFile(&record->image, path)) return false;
    const ImageData &image = record->image;
    if (image.bitsPerPixel != 24 && image.bitsPerPixel != 32) return false;
    const uint32_t width = static_cast<uint32_t>(image.width);
    const uint32_t height = static_cast<uint32_t>(image.height);
    if (level == 0) StoreSizes(width, height, RoundTextureSize(width), RoundTextureSize(height));
    record->path = path;
    record->kind = kind;
    record->internalFormat = internalFormat;
    record->level = level;
    // One parked load at a time: a newer one replaces the older, which is never uploaded.
    delete pending_.exchange(record.release());
    return true;
}

bool GLTex::Load(const char *path, int kind, int internalFormat, int level) {
    if (!replaying_ && GLMustParkLoad()) return Park(path, kind, internalFormat, level);

    ImageData decoded;
    if (replaying_) {
        decoded = std::move(replaying_->image);
    } else {
        // A load on the render thread supersedes a parked one.
        delete pending_.exchange(nullptr);
        if (!path || !LoadImageFile(&decoded, path)) return false;
    }
    // A file that fails to decode leaves the texture that was there.
    if (decoded.bitsPerPixel != 24 && decoded.bitsPerPixel != 32) return false;
    return Upload(decoded, kind, internalFormat, level);
}

bool GLTex::Upload(ImageData &image, int kind, int internalFormat, int level) {
    const uint32_t width = static_cast<uint32_t>(image.width);
    const uint32_t height = static_cast<uint32_t>(image.height);
    const uint32_t textureWidth = RoundTextureSize(width);
    const uint32_t textureHeight = RoundTextureSize(height);
    if (!textureWidth || !textureHeight) return false;
    const GLenum format = image.bitsPerPixel == 32 ? GL_RGBA : GL_RGB;
    const GLint internal =
        kind == PendingLoad::WithFormat ? internalFormat : static_cast<GLint>(format);

    if (level == 0) {
        if (!NewTextureName()) return false;
        StoreSizes(width, height, textureWidth, textureHeight);
    } else {
        if (!textureId_) return false;
        GLStateBindTexture(textureId_);
    }

    std::unique_ptr<uint8_t[]> buffer;
    const void *pixels = image.data.get();
    GLenum type = GL_UNSIGNED_BYTE;
    if (kind == PendingLoad::Sixteen) {
        buffer = Convert16(image, textureWidth, textureHeight);
        pixels = buffer.get();
        type = format == GL_RGBA ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_SHORT_5_6_5;
    } else if (textureWidth != width || textureHeight != height) {
        const uint64_t bytesPerPixel = static_cast<uint64_t>(image.bitsPerPixel / 8);
        buffer = Pad(image.data.get(), width * bytesPerPixel, height, textureWidth * bytesPerPixel,
                     textureHeight);
        pixels = buffer.get();
    }
    if (!pixels) {
        if (level == 0) DeleteOwnedTexture();
        return false;
    }
    const GLint textureInternal =
        kind == PendingLoad::Sixteen ? static_cast<GLint>(format) : internal;
    glTexImage2D(GL_TEXTURE_2D, level, textureInternal, static_cast<GLsizei>(textureWidth),
                 static_cast<GLsizei>(textureHeight), 0, format, type, pixels);
    visible_ = true;
    return true;
}

bool GLTex::CreateEmpty() {
    return NewTextureName();
}

bool GLTex::Create(GLint internalFormat, int width, int height, GLenum format, const void *pixels,
                   GLenum type, int level) {
    DeleteOwnedTexture();
    if (width <= 0 || height <= 0) return false;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (RoundTextureSize(w) != w || RoundTextureSize(h) != h) return false;
    std::unique_ptr<uint8_t[]> zeros;
    if (!pixels) {
        zeros = Zeros(uint64_t{w} * h * BytesPerPixel(format, type));
        if (!zeros) return false;
        pixels = zeros.get();
    }
    if (!NewTextureName()) return false;
    StoreSizes(w, h, w, h);
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, format, type, pixels);
    visible_ = true;
    return true;
}

bool GLTex::CreateFromPixels(GLint internalFormat, int width, int height, GLenum format,
                             const void *pixels, GLenum type, int level) {
    DeleteOwnedTexture();
    if (type != GL_UNSIGNED_BYTE || format == GL_COLOR_INDEX || format == GL_DEPTH_COMPONENT)
        return false;
    if (width <= 0 || height <= 0) return false;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const uint32_t tw = RoundTextureSize(w), th = RoundTextureSize(h);
    if (!tw || !th) return false;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(ComponentsOf(format));
    std::unique_ptr<uint8_t[]> buffer;
    const void *data = pixels;
    if (!pixels) {
        buffer = Zeros(uint64_t{tw} * th * bytesPerPixel);
        data = buffer.get();
    } else if (tw != w || th != h) {
        buffer =
            Pad(static_cast<const uint8_t *>(pixels), w * bytesPerPixel, h, tw * bytesPerPixel, th);
        data = buffer.get();
    }
    if (!data) return false;
    if (!NewTextureName()) return false;
    StoreSizes(w, h, tw, th);
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, static_cast<GLsizei>(tw),
                 static_cast<GLsizei>(th), 0, format, GL_UNSIGNED_BYTE, data);
    visible_ = true;
    return true;
}

bool GLTex::Replace(GLint internalFormat, int width, int height, GLenum format, const void *pixels,
                    GLenum type, int level) {
    if (!textureId_ || width <= 0 || height <= 0) return false;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (RoundTextureSize(w) != w || RoundTextureSize(h) != h) return false;
    StoreSizes(w, h, w, h);
    GLStateBindTexture(textureId_);
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, format, type, pixels);
    return true;
}

bool GLTex::UpdateRegion(int x, int y, int width, int height, int bitsPerPixel, const void *pixels,
                         GLenum type, int level) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    return UpdateRegionFormat(x, y, width, height, bitsPerPixel == 32 ? GL_RGBA : GL_RGB, pixels,
                              type, level);
}

bool GLTex::UpdateRegionFormat(int x, int y, int width, int height, GLenum format,
                               const void *pixels, GLenum type, int level) {
    if (!textureId_ || !pixels) return false;
    GLStateBindTexture(textureId_);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, pixels);
    visible_ = true;
    return true;
}

void GLTex::AdoptTextureId(GLuint id) {
    DeleteOwnedTexture();
    textureId_ = id;
    ownsTexture_ = false;
    visible_ = true;
}

void GLTex::ShareTexture(const GLTex *other) {
    if (!other) return;
    DeleteOwnedTexture();
    textureId_ = other->textureId_;
    ownsTexture_ = false;
    visible_ = true;
}

void GLTex::WaitForUpload(int stepMs) {
    if (stepMs <= 0) stepMs = 1;
    while (pending_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
}

void GLTex::SetTint(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    tint_[0] = r;
    tint_[1] = g;
    tint_[2] = b;
    tint_[3] = a;
}

void GLTex::SetTintPacked(const uint32_t *rgba) {
    if (rgba) std::memcpy(tint_, rgba, 4);
}

void GLTex::GetTintPacked(uint32_t *rgba) const {
    if (rgba) std::memcpy(rgba, tint_, 4);
}

void GLTex::SetFilter(GLenum minFilter, GLenum magFilter) {
    minFilter_ = minFilter;
    magFilter_ = magFilter;
    if (textureId_) ApplyParams();
}

void GLTex::SetWrap(GLenum wrapS, GLenum wrapT) {
    wrapS_ = wrapS;
    wrapT_ = wrapT;
    if (textureId_) ApplyParams();
}

void GLTex::AddTexRotationRad(float x, float y, float z) {
    AddTexRotation(RadToDeg(x), RadToDeg(y), RadToDeg(z));
}

void GLTex::AddTexTranslation(float x, float y, float z) {
    texTransforms_.push_back(TransformEntry::Translate(x, y, z));
}

void GLTex::AddTexRotation(float x, float y, float z) {
    texTransforms_.push_back(TransformEntry::Rotate(x, y, z));
}

void GLTex::ApplyTexTransforms() {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    for (auto it = texTransforms_.rbegin(); it != texTransforms_.rend(); ++it) {
        if (it->kind == TransformEntry::Rotation) {
            if (it->x != 0) glRotatef(it->x, 1, 0, 0);
            if (it->y != 0) glRotatef(it->y, 0, 1, 0);
            if (it->z != 0) glRotatef(it->z, 0, 0, 1);
        } else if (it->kind == TransformEntry::Translation) {
            glTranslatef(it->x, it->y, it->z);
        }
    }
    glMatrixMode(GL_MODELVIEW);
}

void GLTex::Draw() {
    if (PendingLoad *record = pending_.exchange(nullptr)) {
        std::unique_ptr<PendingLoad> owned(record);
        // Replayed through the virtual loads, so a derived texture sees its own form.
        replaying_ = record;
        const std::string path = record->path;
        if (record->kind == PendingLoad::Plain)
            LoadFromFile(path);
        else if (record->kind == PendingLoad::WithFormat)
            LoadFromFile(path, record->internalFormat, record->level);
        else
            LoadFromFile16(path, record->level);
        replaying_ = nullptr;
    }
    if (!textureId_ || !visible_) return;

    const bool shaderMode = ShaderMode();
    if (shaderMode)
        GLSetShaderTint(tint_[0] / 255.0f, tint_[1] / 255.0f, tint_[2] / 255.0f, tint_[3] / 255.0f);
    else
        glColor4ub(tint_[0], tint_[1], tint_[2], tint_[3]);
    EnableTexture2D();
    GLStateBindTexture(textureId_);
    if (!shaderMode) SetTexEnvModeCached(envMode_);

    const bool transformed = !texTransforms_.empty();
    if (transformed) ApplyTexTransforms();
    GLObj::Draw();
    if (transformed) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        texTransforms_.clear();
        glMatrixMode(GL_MODELVIEW);
    }
}

void GLTex::DrawBound() {
    if (!visible_) return;
    GLStateBindTexture(textureId_);
    if (!ShaderMode()) SetTexEnvModeCached(envMode_);
    GLObj::Draw();
}
