/*
 * Column-major 4x4 matrix helpers that multiply onto the caller's matrix from the right, as the
 * fixed-function matrix calls do, plus the process-wide projection and view matrices, both
 * starting as identity. Rotation builds a fresh matrix by value for one axis, and the Rotate
 * functions multiply it onto the caller's matrix. ProjectModelview combines the shared projection
 * with a given modelview.
 */
#include "gl/matrix.h"

#include <cmath>
#include <cstring>

namespace {

float g_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rotations take the angle in double precision, as the look of every rotated widget was tuned.
constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;
constexpr float kPi = 3.1415927f;

// Product a * b of two column-major matrices.
void Multiply(const float *a, const float *b, float *result) {
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // Element (row, col) of a * b is row `row` of a, read with stride 4, dotted with
            // column `col` of b, which is contiguous.
            for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
            result[4 * col + row] = sum;
        }
    }
}

// Builds identity and overwrites only the 2x2 block of the two axes that turn.
Mat4 Rotation(int axis, float degrees) {
    Mat4 r;
    Mat4Identity(r.m);
    const double radians = degrees * kDegreesToRadians;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    // The two axes that turn; the rotation axis keeps its identity row and column.
    const int a = axis == 0 ? 1 : 0;
    // About x the turning axes are (1, 2), about y (0, 2), about z (0, 1).
    const int b = axis == 2 ? 1 : 2;
    // Right-handed rotation of axis a towards axis b, except about y where z turns towards x.
    const float sign = axis == 1 ? -1.0f : 1.0f;
    r.m[4 * a + a] = c;
    r.m[4 * b + b] = c;
    // Column a, row b holds sign * s. About x this puts sin at column 1, row 2, giving y' = c*y -
    // s*z and z' = s*y + c*z.
    r.m[4 * a + b] = sign * s;
    r.m[4 * b + a] = -sign * s;
    return r;
}

}  // namespace

float *ProjectionMatrix() {
    return g_projection;
}
float *ViewMatrix() {
    return g_view;
}

void Mat4Identity(float *m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Mat4Copy(const float *src, float *dst) {
    std::memmove(dst, src, 16 * sizeof(float));
}

void Mat4Multiply(const float *a, float *out) {
    // Multiply reads out while it writes, so the product goes to a temporary and is copied back;
    // writing straight into out would corrupt the later columns.
    float result[16];
    Multiply(out, a, result);
    std::memcpy(out, result, sizeof(result));
}

Mat4 Mat4RotationX(float degrees) {
    return Rotation(0, degrees);
}
Mat4 Mat4RotationY(float degrees) {
    return Rotation(1, degrees);
}
Mat4 Mat4RotationZ(float degrees) {
    return Rotation(2, degrees);
}

void Mat4RotateX(float *out, float degrees) {
    Mat4Multiply(Mat4RotationX(degrees), out);
}
void Mat4RotateY(float *out, float degrees) {
    Mat4Multiply(Mat4RotationY(degrees), out);
}
void Mat4RotateZ(float *out, float degrees) {
    Mat4Multiply(Mat4RotationZ(degrees), out);
}

void Mat4MultiplyRotation(const float *r, float *out) {
    float upper[16];
    Mat4Identity(upper);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) upper[4 * col + row] = r[4 * col + row];
    Mat4Multiply(upper, out);
}

void Mat4Translate(float *m, float x, float y, float z) {
    // Adds x, y and z times the first three columns to column 3. For example, identity with (2, 3,
    // 4) ends with column 3 = (2, 3, 4, 1).
    for (int row = 0; row < 4; ++row) m[12 + row] += x * m[row] + y * m[4 + row] + z * m[8 + row];
}

void Mat4Scale(float *m, float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        // Scales columns 0 to 2 only; the translation column is untouched.
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

void ProjectModelview(float *out, const float *m) {
    // out must be distinct from both the shared projection and m, because Multiply writes result
    // while reading its inputs.
    Multiply(g_projection, m, out);
}

float DegToRad(float x) {
    return x * kPi / 180.0f;
}
float RadToDeg(float x) {
    return x * 180.0f / kPi;
}

void ApplyRotationEntry(const TransformEntry &entry, float *m) {
    // Gives m * Rx * Ry * Rz.
    if (entry.x != 0) Mat4RotateX(m, entry.x);
    if (entry.y != 0) Mat4RotateY(m, entry.y);
    if (entry.z != 0) Mat4RotateZ(m, entry.z);
}
