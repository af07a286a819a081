#pragma once
// GLOffScreen: a view whose target is a texture instead of the window. It keeps a size, the
// power-of-two texture size, a frustum and a camera, and once created a texture that drawing
// between Begin and End goes into: through a framebuffer object, or, when the driver has
// none, through a GLX pbuffer whose context shares objects with the environment's and whose
// back buffer is copied into the texture. Render thread only (Configure with defer makes no
// OpenGL call and so may run anywhere the owner is guarded).

#include <GL/glew.h>

#include <memory>
#include <string>

#include "gl/gl_camera.h"
#include "gl/gl_dc.h"

class GLOffScreen : public GLDC {
public:
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 500.0f;

    GLOffScreen();
    ~GLOffScreen() override;
    GLOffScreen(const GLOffScreen &) = delete;
    GLOffScreen &operator=(const GLOffScreen &) = delete;

    // Sizes and frustum; with defer the target is only described and made by the first Begin.
    // False for a width or height of 0 or below, or when immediate creation fails.
    bool Configure(GLenum format, int width, int height, bool depth, bool defer);
    // GL_RGBA, no depth, created at once.
    bool Configure(int width, int height);

    // Makes the target if needed and directs drawing into it with this target's viewport,
    // projection and camera. False when no target can be made.
    bool Begin();
    // Finishes drawing into the texture and restores the viewport, projection and view.
    void End();
    // Directs drawing into the target (the framebuffer, or the pbuffer's context).
    void BindTarget();
    // Brings what was drawn into the texture and drawing back to the environment's window.
    void Resolve();
    // Viewport (0, 0, width, height) and this target's frustum as the projection.
    void UpdateProjection() override;
    // Deletes every object of the target; the description stays.
    void Release();

    bool CreateTarget(GLenum format, int textureWidth, int textureHeight, bool depth);
    bool CreateHiddenWindowTarget(GLenum format, int textureWidth, int textureHeight);

    GLCamera *GetCamera() { return camera_.get(); }
    void SetPerspective(bool on) { perspective_ = on; }
    bool GetPerspective() const { return perspective_; }
    float GetUScale() const { return uScale_; }
    float GetVScale() const { return vScale_; }
    float GetAspect() const { return aspect_; }
    int GetTextureWidth() const { return textureWidth_; }
    int GetTextureHeight() const { return textureHeight_; }
    GLuint GetTextureId() const { return textureId_; }
    GLuint GetFramebuffer() const { return framebuffer_; }
    GLuint GetDepthBuffer() const { return depthBuffer_; }
    GLenum GetFormat() const { return format_; }
    bool HasDepth() const { return depth_; }
    bool IsCreated() const { return created_; }
    // The target draws through a pbuffer (no framebuffer objects).
    bool UsesHiddenTarget() const { return hiddenContext_ != nullptr; }
    // "ZCNX" and the target's number, given when a pbuffer target is made; names it in logs.
    const std::string &GetClassName() const { return className_; }
    int GetInstance() const { return instance_; }

private:
    void ComputeFrustum();
    void LoadProjection();
    bool CreateTexture(GLenum format, int textureWidth, int textureHeight);
    void FailCreation();
    void ReleaseHidden();
    void ReturnToEnvironment();

    GLuint textureId_ = 0;
    GLuint framebuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLenum format_ = GL_RGBA;
    bool perspective_ = true;
    void *hiddenContext_ = nullptr;  // GLXContext of the pbuffer path
    unsigned long pbuffer_ = 0;      // GLXPbuffer
    void *hiddenDisplay_ = nullptr;  // Display* the pbuffer lives on
    int instance_ = 0;
    std::string className_;
    bool depth_ = false;
    int textureWidth_ = 0, textureHeight_ = 0;
    float uScale_ = 1.0f, vScale_ = 1.0f;
    std::unique_ptr<GLCamera> camera_;
    bool created_ = false;
    float aspect_ = 1.0f;

    // What Begin replaced, put back by End.
    bool begun_ = false;
    float savedProjection_[16] = {};
    float savedView_[16] = {};
    int savedViewport_[4] = {};
};
