#pragma once
// A look-at camera whose Apply writes the process-wide view matrix. Render thread only
// (eye and target may be set from other threads; they are atomics).

#include <atomic>

#include "gl/matrix.h"

class GLDC;

struct GLVec3f {
    float x = 0, y = 0, z = 0;
};

class GLCamera {
public:
    // Eye at (0, 0, 2.4142137) looking at the origin: with fov 45 the plane z = 0 then shows
    // y from -1 to +1. `owner` is the projection that follows this camera's fov; the
    // default constructor takes the current environment.
    GLCamera();
    explicit GLCamera(GLDC *owner);
    ~GLCamera();
    GLCamera(const GLCamera &) = delete;
    GLCamera &operator=(const GLCamera &) = delete;

    // The current environment's default camera (null without an environment).
    static GLCamera *Default();

    void SetFov(float fov);  // values of 0 or below are ignored
    float GetFov() const { return fov_; }
    float GetAppliedFov() const { return appliedFov_; }
    void SetEye(float x, float y, float z);
    void SetTarget(float x, float y, float z);
    void SetUp(float x, float y, float z);
    void SetRotation(float x, float y, float z);
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }

    GLVec3f GetEye() const { return Load(eye_); }
    GLVec3f GetTarget() const { return Load(target_); }
    GLVec3f GetUp() const { return Load(up_); }
    GLVec3f GetRotation() const { return Load(rotation_); }
    GLVec3f GetAppliedEye() const { return appliedEye_; }
    GLVec3f GetAppliedTarget() const { return appliedTarget_; }
    GLVec3f GetAppliedUp() const { return appliedUp_; }
    GLDC *GetOwner() const { return owner_; }
    void SetOwner(GLDC *owner) { owner_ = owner; }

    void AddTranslation(float x, float y, float z);
    void AddRotation(float x, float y, float z);
    void AddRotationRad(float x, float y, float z);

    // Rebuilds the look-at rotation (the one gluLookAt builds) from eye, target and up.
    void UpdateLookAt();
    // Writes the process-wide view matrix: view * (list, last entry outermost) * T(-eye) *
    // Rx * Ry * Rz. Calls the owner's UpdateProjection first when the fov changed.
    void Apply();
    const float *GetView() const { return view_; }

private:
    struct AtomicVec3 {
        std::atomic<float> x, y, z;
    };
    static GLVec3f Load(const AtomicVec3 &v) { return {v.x.load(), v.y.load(), v.z.load()}; }
    static bool Store(AtomicVec3 &v, float x, float y, float z);

    TransformList transforms_;
    float view_[16] = {};
    float fov_ = 45.0f;
    GLVec3f appliedEye_{0, 0, 2.4142137f};
    AtomicVec3 eye_{0.0f, 0.0f, 2.4142137f};
    AtomicVec3 rotation_{0.0f, 0.0f, 0.0f};
    AtomicVec3 target_{0.0f, 0.0f, 0.0f};
    GLVec3f appliedTarget_{};
    AtomicVec3 up_{0.0f, 1.0f, 0.0f};
    GLVec3f appliedUp_{0, 1, 0};
    float appliedFov_ = 45.0f;
    std::atomic<bool> dirty_{false};
    GLDC *owner_ = nullptr;
};
