#include <gtest/gtest.h>

#include <cmath>

#include "gl/gl_camera.h"
#include "gl/gl_dc.h"
#include "gl/gl_env.h"
#include "gl/matrix.h"

namespace {

struct Vec4 {
    float x, y, z, w;
};

Vec4 Transform(const float *m, Vec4 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w,
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w,
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w,
            m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w};
}

// Normalised device coordinates of a world point under the current projection and view.
Vec4 ToNdc(Vec4 world) {
    float pv[16];
    ProjectModelview(pv, ViewMatrix());
    Vec4 clip = Transform(pv, world);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1};
}

void ExpectPoint(Vec4 got, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

// A projection owner that counts the projection updates a camera asks for.
struct CountingDC : GLDC {
    int updates = 0;
    void UpdateProjection() override { ++updates; }
};

TEST(MatrixTest, RotationsTranslationsAndScalesPostMultiply) {
    float m[16];
    Mat4Identity(m);
    Mat4RotateZ(m, 90);
    ExpectPoint(Transform(m, {1, 0, 0, 1}), 0, 1, 0);
    Mat4Identity(m);
    Mat4RotateX(m, 90);
    ExpectPoint(Transform(m, {0, 1, 0, 1}), 0, 0, 1);
    Mat4Identity(m);
    Mat4RotateY(m, 90);
    ExpectPoint(Transform(m, {0, 0, 1, 1}), 1, 0, 0);

    // m = T(1,0,0) * S(2): the scale acts first, so (1,0,0) goes to (3,0,0).
    Mat4Identity(m);
    Mat4Translate(m, 1, 0, 0);
    Mat4Scale(m, 2, 2, 2);
    ExpectPoint(Transform(m, {1, 0, 0, 1}), 3, 0, 0);

    // out = out * a: with out = T(0,5,0) and a = Rz(90), (1,0,0) -> (0,1,0) -> (0,6,0).
    float out[16];
    Mat4Identity(out);
    Mat4Translate(out, 0, 5, 0);
    Mat4Multiply(Mat4RotationZ(90), out);
    ExpectPoint(Transform(out, {1, 0, 0, 1}), 0, 6, 0);

    // Only the rotation part of r is used.
    float r[16];
    Mat4Identity(r);
    Mat4RotateZ(r, 90);
    Mat4Translate(r, 7, 7, 7);
    Mat4Identity(out);
    Mat4MultiplyRotation(r, out);
    ExpectPoint(Transform(out, {1, 0, 0, 1}), 0, 1, 0);

    EXPECT_FLOAT_EQ(DegToRad(180), 3.1415927f);
    EXPECT_FLOAT_EQ(RadToDeg(3.1415927f), 180);
}

TEST(ProjectionTest, FrustumAndOrthoFollowTheirFormulas) {
    const float *m = GLFrustumMatrix(-2, 4, -1, 3, 0.5, 10);
    EXPECT_FLOAT_EQ(m[0], 2 * 0.5f / 6);
    EXPECT_FLOAT_EQ(m[5], 2 * 0.5f / 4);
    EXPECT_FLOAT_EQ(m[8], 2.0f / 6);
    EXPECT_FLOAT_EQ(m[9], 2.0f / 4);
    EXPECT_FLOAT_EQ(m[10], -10.5f / 9.5f);
    EXPECT_FLOAT_EQ(m[11], -1);
    EXPECT_FLOAT_EQ(m[14], -2 * 10 * 0.5f / 9.5f);
    EXPECT_EQ(m[15], 0);
    EXPECT_EQ(m[12], 0);

    m = GLOrthoMatrix(-2, 4, -1, 3, 0.5, 10);
    EXPECT_FLOAT_EQ(m[0], 2.0f / 6);
    EXPECT_FLOAT_EQ(m[5], 2.0f / 4);
    EXPECT_FLOAT_EQ(m[10], -2 / 9.5f);
    EXPECT_FLOAT_EQ(m[12], -2.0f / 6);
    EXPECT_FLOAT_EQ(m[13], -2.0f / 4);
    EXPECT_FLOAT_EQ(m[14], -10.5f / 9.5f);
    EXPECT_EQ(m[15], 1);
    EXPECT_EQ(m[8], 0);
}

// The screen units: under the default camera the plane z = 0 shows x from -A to A and y from
// -1 to 1 at 800 x 485, for both projections.
TEST(ProjectionTest, DefaultCameraMapsScreenUnitsOntoTheViewportCorners) {
    GLEnv env(1.0f);
    const float aspect = 800.0f / 485.0f;
    env.SetProjectionSize(800, 485);
    EXPECT_EQ(env.GetSize(), std::make_pair(800, 485));
    env.DefaultCamera().Apply();
    ExpectPoint(ToNdc({aspect, 1, 0, 1}), 1, 1, ToNdc({0, 0, 0, 1}).z, 1e-4f);
    ExpectPoint(ToNdc({-aspect, -1, 0, 1}), -1, -1, ToNdc({0, 0, 0, 1}).z, 1e-4f);

    // A zero height keeps the last projection instead of an infinite aspect.
    float before[16];
    Mat4Copy(ProjectionMatrix(), before);
    env.SetProjectionSize(800, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ProjectionMatrix()[i], before[i]);
    EXPECT_EQ(env.height, 485);

    // A camera made without an owner follows the current environment's projection.
    {
        GLCamera follower;
        EXPECT_EQ(follower.GetOwner(), &env);
        follower.SetFov(30);
        follower.Apply();
        EXPECT_EQ(env.fov, 30);
        env.SetProjectionSize(800, 485);
        const float t = std::tan(15 * 3.1415927 / 180) * 0.1f;
        EXPECT_NEAR(ProjectionMatrix()[5], 0.1f / t, 1e-3f);
        follower.SetFov(45);
        follower.Apply();
        env.SetProjectionSize(800, 485);
    }

    // Zoom scales the visible area; values of 0 or below are ignored.
    env.SetZoom(0);
    env.SetZoom(-1);
    EXPECT_EQ(env.GetZoom(), 1.0f);
    env.SetZoom(2);
    env.SetProjectionSize(800, 485);
    ExpectPoint(ToNdc({aspect, 1, 0, 1}), 0.5f, 0.5f, ToNdc({0, 0, 0, 1}).z, 1e-4f);
}

TEST(CameraTest, DefaultCameraIsIdentityLookAtAndMovesWithItsEye) {
    CountingDC owner;
    GLCamera camera(&owner);
    const float *view = camera.GetView();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {0, 0, 0, 1}), 0, 0, -2.4142137f);

    camera.SetEye(0, 0.5f, 2.4142137f);
    camera.SetTarget(0, 0.5f, 0);
    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {0.3f, 1, 0, 1}), 0.3f, 0.5f, -2.4142137f);

    // Up parallel to the view direction leaves a degenerate but finite view.
    camera.SetUp(0, 0, 1);
    camera.Apply();
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(ViewMatrix()[i]));
}

TEST(CameraTest, ApplyKeepsTheOwnerInStepAndConsumesTheTransformList) {
    CountingDC owner;
    GLCamera camera(&owner);
    camera.Apply();
    EXPECT_EQ(owner.updates, 0);
    camera.SetFov(0);
    camera.SetFov(-5);
    camera.Apply();
    EXPECT_EQ(owner.updates, 0);
    camera.SetFov(30);
    camera.Apply();
    camera.Apply();
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.fov, 30);
    EXPECT_EQ(camera.GetAppliedFov(), 30);

    camera.SetEye(0, 0, 5);
    EXPECT_TRUE(camera.IsDirty());
    camera.Apply();
    camera.SetEye(0, 0, 5);
    EXPECT_FALSE(camera.IsDirty());

    // Entries apply last-to-first: T(1,0,0) added after Rz(90) is the outermost.
    camera.SetEye(0, 0, 0);
    camera.SetTarget(0, 0, -1);
    camera.Apply();
    camera.AddRotation(0, 0, 90);
    camera.AddTranslation(1, 0, 0);
    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), 1, 1, 0);
    camera.Apply();  // the list was emptied
    ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), 1, 0, 0);
    // An entry in radians is the same turn as one in degrees.
    camera.AddRotationRad(0, 0, 3.1415927f / 2);
    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), 0, 1, 0);
}

// The camera's own rotation holds at every apply until changed, and turns the world inside the
// eye's shift: p reaches the view as T(-eye) * Rz * p.
TEST(CameraTest, RotationAnglesApplyAtEveryApplyInsideTheEyeShift) {
    CountingDC owner;
    GLCamera camera(&owner);
    camera.SetEye(1, 0, 0);
    camera.SetTarget(1, 0, -1);
    camera.SetRotation(0, 0, 90);
    for (int i = 0; i < 2; ++i) {
        camera.Apply();
        ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), -1, 1, 0);
    }
    // Rx * Ry * Rz: the turn about z acts first on the point, (1, 0, 0) to (0, 1, 0), then the
    // turn about x lifts it to (0, 0, 1).
    camera.SetRotation(90, 0, 90);
    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), -1, 0, 1);
    camera.SetRotation(0, 0, 0);
    camera.Apply();
    ExpectPoint(Transform(ViewMatrix(), {1, 0, 0, 1}), 0, 0, 0);
}

}  // namespace
