#pragma once
// View parameters shared by the on-screen environment and the off-screen targets.
// Render thread only.

#include <utility>

class GLDC {
public:
    GLDC() = default;
    explicit GLDC(float zoom) : zoom(zoom) {}
    virtual ~GLDC() = default;

    // Recomputes viewport and projection; the plain view parameters have nothing to do.
    virtual void UpdateProjection() {}

    std::pair<int, int> GetSize() const { return {width, height}; }
    // The six frustum values left, right, bottom, top, near, far.
    float *GetFrustum() { return &left; }
    // A zoom of 0 or below would flip or collapse the frustum; it is ignored.
    void SetZoom(float z) {
        if (z > 0) zoom = z;
    }
    float GetZoom() const { return zoom; }

    // The frustum last computed by an off-screen target (the environment does not store its own).
    float left = 0, right = 0, bottom = 0, top = 0;
    float nearPlane = 0, farPlane = 0;
    float fov = 45.0f;  // vertical field of view in degrees
    int width = 0, height = 0;
    float zoom = 1.0f;
};
