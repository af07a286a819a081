#pragma once
// 4x4 float matrices in OpenGL's column-major layout (element 4 * column + row), and the
// per-draw transform list shared by cameras and meshes. Render thread only (pure maths).

#include <vector>

// The process-wide projection matrix (written by the environment and off-screen targets) and
// view matrix (written by GLCamera::Apply). Every drawn object starts from these.
float *ProjectionMatrix();
float *ViewMatrix();

void Mat4Identity(float *m);
void Mat4Copy(const float *src, float *dst);
// out = out * a, as glMultMatrixf does.
void Mat4Multiply(const float *a, float *out);
// out = out * rotation about the axis, the matrix glRotatef builds for a unit axis.
void Mat4RotateX(float *out, float degrees);
void Mat4RotateY(float *out, float degrees);
void Mat4RotateZ(float *out, float degrees);

// A rotation matrix returned by value (the builders keep no shared state).
struct Mat4 {
    float m[16];
    operator float *() { return m; }
    operator const float *() const { return m; }
};
Mat4 Mat4RotationX(float degrees);
Mat4 Mat4RotationY(float degrees);
Mat4 Mat4RotationZ(float degrees);
// out = out * r, using only the upper-left 3x3 part of r.
void Mat4MultiplyRotation(const float *r, float *out);
// m = m * translation(x, y, z).
void Mat4Translate(float *m, float x, float y, float z);
// m = m * scale(x, y, z).
void Mat4Scale(float *m, float x, float y, float z);
// out = projection * m.
void ProjectModelview(float *out, const float *m);

float DegToRad(float x);
float RadToDeg(float x);

// One element of a transform list.
struct TransformEntry {
    enum Kind { Translation = 0, Rotation = 1, Matrix = 2 };
    int kind = Translation;
    float x = 0, y = 0, z = 0;  // offsets, or angles in degrees about x, y and z
    float matrix[16] = {};      // only for matrix entries

    static TransformEntry Translate(float x, float y, float z) { return {Translation, x, y, z}; }
    static TransformEntry Rotate(float x, float y, float z) { return {Rotation, x, y, z}; }
};

// Entries in the order they were added; applied from the last to the first, emptied after use.
using TransformList = std::vector<TransformEntry>;

// Post-multiplies the rotations of a rotation entry (x, then y, then z; zero angles skipped).
void ApplyRotationEntry(const TransformEntry &entry, float *m);
