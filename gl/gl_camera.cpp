/*
 * Builds the rotation part of the view matrix from eye, target and up the way gluLookAt does, and
 * on each Apply stacks the queued transforms, the eye translation and the three angles on top of
 * it. The setters write atomics and mark the look-at dirty only when a value really changes. Apply
 * rebuilds once, then empties the transform queue, so each Add call affects only the next Apply.
 */
#include "gl/gl_camera.h"

#include <cmath>

#include "gl/gl_dc.h"
#include "gl/gl_env.h"

namespace {

GLVec3f Cross(const GLVec3f &a, const GLVec3f &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays as it is: eye equal to target gives a degenerate view, as gluLookAt does.
void Normalise(GLVec3f &v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0) return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

}  // namespace

GLCamera::GLCamera() : GLCamera(GLEnv::Current()) {}

// The owner's fov is copied, so the first Apply does not call UpdateProjection. view_ is built
// here so that an Apply with nothing dirty still has a valid matrix.
GLCamera::GLCamera(GLDC *owner) : owner_(owner) {
    if (owner_) fov_ = owner_->fov;
    appliedFov_ = fov_;
    UpdateLookAt();
}

GLCamera::~GLCamera() = default;

GLCamera *GLCamera::Default() {
    GLEnv *env = GLEnv::Current();
    return env ? &env->DefaultCamera() : nullptr;
}

// Equal values return false, so setting the same eye again does not force a rebuild. The three
// components are stored one by one, not as a single atomic step.
bool GLCamera::Store(AtomicVec3 &v, float x, float y, float z) {
    if (v.x.load() == x && v.y.load() == y && v.z.load() == z) return false;
    v.x = x;
    v.y = y;
    v.z = z;
    return true;
}

void GLCamera::SetFov(float fov) {
    if (fov > 0) fov_ = fov;
}

void GLCamera::SetEye(float x, float y, float z) {
    if (Store(eye_, x, y, z)) dirty_ = true;
}

void GLCamera::SetTarget(float x, float y, float z) {
    if (Store(target_, x, y, z)) dirty_ = true;
}

void GLCamera::SetUp(float x, float y, float z) {
    if (Store(up_, x, y, z)) dirty_ = true;
}

// The angles are applied at every Apply, so no rebuild is needed.
void GLCamera::SetRotation(float x, float y, float z) {
    Store(rotation_, x, y, z);
}

void GLCamera::AddTranslation(float x, float y, float z) {
    transforms_.push_back(TransformEntry::Translate(x, y, z));
}

void GLCamera::AddRotation(float x, float y, float z) {
    transforms_.push_back(TransformEntry::Rotate(x, y, z));
}

void GLCamera::AddRotationRad(float x, float y, float z) {
    AddRotation(RadToDeg(x), RadToDeg(y), RadToDeg(z));
}

// f points from target to eye. Rows s, u and f go into the column-major slots 0/4/8, 1/5/9 and
// 2/6/10, with no translation. Example: the default eye (0, 0, 2.4142137) and up (0, 1, 0) give f
// = (0, 0, 1), s = (1, 0, 0) and u = (0, 1, 0), which is the identity. An up parallel to f gives a
// zero s and a degenerate matrix.
void GLCamera::UpdateLookAt() {
    const GLVec3f eye = Load(eye_);
    const GLVec3f target = Load(target_);
    GLVec3f f{eye.x - target.x, eye.y - target.y, eye.z - target.z};
    Normalise(f);
    GLVec3f s = Cross(Load(up_), f);
    Normalise(s);
    GLVec3f u = Cross(f, s);
    Normalise(u);
    Mat4Identity(view_);
    view_[0] = s.x;
    view_[4] = s.y;
    view_[8] = s.z;
    view_[1] = u.x;
    view_[5] = u.y;
    view_[9] = u.z;
    view_[2] = f.x;
    view_[6] = f.y;
    view_[10] = f.z;
}

void GLCamera::Apply() {
    if (owner_ && owner_->fov != fov_) {
        owner_->fov = fov_;
        owner_->UpdateProjection();
    }
    // The flag is cleared before the rebuild, so a SetEye from another thread during the rebuild
    // sets it again and is picked up next time.
    if (dirty_.exchange(false)) UpdateLookAt();

    float *view = ViewMatrix();
    Mat4Copy(view_, view);
    // Walked from the back, so the last entry added becomes the outermost factor.
    for (auto it = transforms_.rbegin(); it != transforms_.rend(); ++it) {
        if (it->kind == TransformEntry::Rotation)
            ApplyRotationEntry(*it, view);
        else if (it->kind == TransformEntry::Translation)
            Mat4Translate(view, it->x, it->y, it->z);
        // Matrix entries belong to meshes; a camera drops them.
    }
    const GLVec3f eye = Load(eye_);
    if (eye.x != 0 || eye.y != 0 || eye.z != 0) Mat4Translate(view, -eye.x, -eye.y, -eye.z);
    const GLVec3f rotation = Load(rotation_);
    if (rotation.x != 0) Mat4RotateX(view, rotation.x);
    if (rotation.y != 0) Mat4RotateY(view, rotation.y);
    if (rotation.z != 0) Mat4RotateZ(view, rotation.z);

    transforms_.clear();
    appliedFov_ = fov_;
    appliedEye_ = eye;
    appliedTarget_ = Load(target_);
    appliedUp_ = Load(up_);
}
