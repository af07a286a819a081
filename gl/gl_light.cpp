/*
 * Keeps the fixed-function lighting state on the client side and pushes it to OpenGL. Light-model
 * setters write the file-local g_model and then make the matching glLightModel call, so the
 * getters return cached values rather than querying OpenGL. GLLight and GLMaterial setters only
 * record a value and a set mark, and nothing reaches OpenGL until Apply. Unapply sends defaults
 * for the marked entries only, and only after an Apply. Every byte overload converts through Unit,
 * and every pointer overload ignores null before reaching the float form.
 */
#include "gl/gl_light.h"

namespace {

struct LightModel {
    GLVec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    bool localViewer = false;
    bool separateSpecular = false;
    bool twoSided = false;
};

LightModel g_model;

// Maps a byte channel to the 0..1 range: 0 gives 0, 255 gives 1.0 and 128 gives about 0.502.
float Unit(uint8_t v) {
    return v / 255.0f;
}

// Sends the cached ambient; Data hands OpenGL the four floats in x, y, z, w order.
void SendAmbient() {
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, g_model.ambient.Data());
}

}  // namespace

void EnableLighting() {
    glEnable(GL_LIGHTING);
}
void DisableLighting() {
    glDisable(GL_LIGHTING);
}

// Caches first, then sends; every other ambient overload ends up here.
void SetLightModelAmbient(float r, float g, float b, float a) {
    g_model.ambient.Set(r, g, b, a);
    SendAmbient();
}
void SetLightModelAmbient(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetLightModelAmbient(Unit(r), Unit(g), Unit(b), Unit(a));
}
void SetLightModelAmbient(const GLVec4 *color) {
    // A null colour changes neither the cache nor OpenGL.
    if (color) SetLightModelAmbient(color->x, color->y, color->z, color->w);
}
void SetLightModelAmbient(const uint8_t *rgba) {
    if (rgba) SetLightModelAmbient(rgba[0], rgba[1], rgba[2], rgba[3]);
}
void GetLightModelAmbient(GLVec4 *out) {
    // Copies the cached colour, not a value read back from OpenGL; a null out is ignored.
    if (out) *out = g_model.ambient;
}

void SetLocalViewer(bool on) {
    g_model.localViewer = on;
    // OpenGL takes this switch as a float, 1 for on and 0 for off.
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, on ? 1.0f : 0.0f);
}
bool GetLocalViewer() {
    return g_model.localViewer;
}

void SetSeparateSpecular(bool on) {
    g_model.separateSpecular = on;
    // The separate-specular switch is sent as a colour-control mode rather than as a boolean.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, on ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}
bool GetSeparateSpecular() {
    return g_model.separateSpecular;
}

void SetTwoSidedLighting(bool on) {
    g_model.twoSided = on;
    glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, on ? 1.0f : 0.0f);
}
bool GetTwoSidedLighting() {
    return g_model.twoSided;
}

// Writes these constant colours straight to OpenGL and touches no GLMaterial, so the applied_
// flags and set marks of existing materials stay as they were.
void ResetMaterialState() {
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    const float black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
}

// ---- GLLight ----

GLLight::GLLight(GLenum light) : light_(light) {
    SetDefaults();
}

// OpenGL's own defaults: only light 0 starts with white diffuse and specular.
void GLLight::SetDefaults() {
    // Only values change here and the set marks stay as they were, so after Reset a later Apply
    // still sends the marked parameters, now holding these defaults.
    const float lit = light_ == GL_LIGHT0 ? 1.0f : 0.0f;
    ambient_.value.Set(0, 0, 0, 1);
    diffuse_.value.Set(lit, lit, lit, 1);
    specular_.value.Set(lit, lit, lit, 1);
    // A w of 0 makes the default a directional light along +z, and the cutoff of 180 below means
    // no spot cone.
    position_.value.Set(0, 0, 1, 0);
    spotDirection_.value = {0, 0, -1};
    spotExponent_.value = 0;
    spotCutoff_.value = 180;
    constantAttenuation_.value = 1;
    linearAttenuation_.value = 0;
    quadraticAttenuation_.value = 0;
}

void GLLight::SetAmbient(float r, float g, float b, float a) {
    GLVec4 c;
    c.Set(r, g, b, a);
    // Mark stores the value and sets its mark; OpenGL sees it only at the next Apply.
    Mark(ambient_, c);
}
void GLLight::SetAmbient(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetAmbient(Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLLight::SetAmbient(const GLVec4 *c) {
    // Null leaves both the value and its mark unchanged.
    if (c) Mark(ambient_, *c);
}
void GLLight::SetAmbient(const uint8_t *rgba) {
    if (rgba) SetAmbient(rgba[0], rgba[1], rgba[2], rgba[3]);
}
void GLLight::SetDiffuse(float r, float g, float b, float a) {
    GLVec4 c;
    c.Set(r, g, b, a);
    Mark(diffuse_, c);
}
void GLLight::SetDiffuse(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetDiffuse(Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLLight::SetDiffuse(const GLVec4 *c) {
    if (c) Mark(diffuse_, *c);
}
void GLLight::SetDiffuse(const uint8_t *rgba) {
    if (rgba) SetDiffuse(rgba[0], rgba[1], rgba[2], rgba[3]);
}
void GLLight::SetSpecular(float r, float g, float b, float a) {
    GLVec4 c;
    c.Set(r, g, b, a);
    Mark(specular_, c);
}
void GLLight::SetSpecular(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetSpecular(Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLLight::SetSpecular(const GLVec4 *c) {
    if (c) Mark(specular_, *c);
}
void GLLight::SetSpecular(const uint8_t *rgba) {
    if (rgba) SetSpecular(rgba[0], rgba[1], rgba[2], rgba[3]);
}
void GLLight::SetPosition(float x, float y, float z, float w) {
    GLVec4 p;
    p.Set(x, y, z, w);
    Mark(position_, p);
}
void GLLight::SetPosition(const GLVec4 *p) {
    if (p) Mark(position_, *p);
}
void GLLight::SetSpotDirection(float x, float y, float z) {
    // The spot direction has three components; Send passes &x, so x, y and z are read as
    // consecutive floats.
    Mark(spotDirection_, GLVec3{x, y, z});
}
void GLLight::SetSpotDirection(const GLVec3 *d) {
    if (d) Mark(spotDirection_, *d);
}

// The marks always come from this object and the values from `values`. Apply passes itself, and
// Unapply passes a default light for the same light_, so only the parameters this light has set
// are overwritten.
void GLLight::Send(const GLLight &values, bool all) const {
    if (all || ambient_.set) glLightfv(light_, GL_AMBIENT, values.ambient_.value.Data());
    if (all || diffuse_.set) glLightfv(light_, GL_DIFFUSE, values.diffuse_.value.Data());
    if (all || specular_.set) glLightfv(light_, GL_SPECULAR, values.specular_.value.Data());
    if (all || position_.set) glLightfv(light_, GL_POSITION, values.position_.value.Data());
    if (all || spotDirection_.set)
        glLightfv(light_, GL_SPOT_DIRECTION, &values.spotDirection_.value.x);
    if (all || spotExponent_.set) glLightf(light_, GL_SPOT_EXPONENT, values.spotExponent_.value);
    if (all || spotCutoff_.set) glLightf(light_, GL_SPOT_CUTOFF, values.spotCutoff_.value);
    if (all || constantAttenuation_.set)
        glLightf(light_, GL_CONSTANT_ATTENUATION, values.constantAttenuation_.value);
    if (all || linearAttenuation_.set)
        glLightf(light_, GL_LINEAR_ATTENUATION, values.linearAttenuation_.value);
    if (all || quadraticAttenuation_.set)
        glLightf(light_, GL_QUADRATIC_ATTENUATION, values.quadraticAttenuation_.value);
}

void GLLight::Apply() {
    // Set before sending so that Unapply knows there is something to undo; with no marks set,
    // nothing is sent, yet the light still counts as applied.
    applied_ = true;
    Send(*this, false);
}

void GLLight::Unapply() {
    // A second Unapply, or one without an earlier Apply, sends nothing.
    if (!applied_) return;
    applied_ = false;
    // A fresh GLLight built for the current light_ holds that light's defaults; its own marks go
    // unused because Send checks this object's marks.
    const GLLight defaults(light_);
    Send(defaults, false);
}

void GLLight::Reset() {
    // Sends every parameter regardless of marks and leaves applied_ unchanged.
    SetDefaults();
    Send(*this, true);
}

// ---- GLMaterial ----

GLMaterial::GLMaterial() {
    // Every slot starts on GL_FRONT with opaque black and a shininess of 0. Ambient and diffuse
    // then get 0.2 and 0.8 grey, while the combined slot stays black until it is set.
    for (Slot &slot : entries_) slot.value.Set(GL_FRONT, 0, 0, 0, 1);
    entries_[kAmbient].value.color.Set(0.2f, 0.2f, 0.2f, 1);
    entries_[kDiffuse].value.color.Set(0.8f, 0.8f, 0.8f, 1);
}

void GLMaterial::SetColor(Entry entry, GLenum face, float r, float g, float b, float a) {
    // Only the face and colour change; the slot's value field, which is read only for shininess,
    // is untouched.
    entries_[entry].value.Set(face, r, g, b, a);
    entries_[entry].set = true;
    // The combined entry also becomes the separate ones, without marking them.
    if (entry == kAmbientDiffuse) {
        // For example, SetAmbientAndDiffuse(GL_BACK, 1, 0, 0, 1) makes GetAmbient and GetDiffuse
        // report red on GL_BACK, while their own marks stay as they were.
        entries_[kAmbient].value.Set(face, r, g, b, a);
        entries_[kDiffuse].value.Set(face, r, g, b, a);
    }
}

void GLMaterial::SetAmbientAndDiffuse(GLenum face, float r, float g, float b, float a) {
    SetColor(kAmbientDiffuse, face, r, g, b, a);
}
void GLMaterial::SetAmbientAndDiffuse(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColor(kAmbientDiffuse, face, Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLMaterial::SetAmbientAndDiffuse(GLenum face, const GLVec4 *c) {
    if (c) SetColor(kAmbientDiffuse, face, c->x, c->y, c->z, c->w);
}
void GLMaterial::SetAmbientAndDiffuse(GLenum face, const uint8_t *rgba) {
    if (rgba)
        SetColor(kAmbientDiffuse, face, Unit(rgba[0]), Unit(rgba[1]), Unit(rgba[2]), Unit(rgba[3]));
}

void GLMaterial::SetAmbient(GLenum face, float r, float g, float b, float a) {
    SetColor(kAmbient, face, r, g, b, a);
}
void GLMaterial::SetAmbient(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColor(kAmbient, face, Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLMaterial::SetAmbient(GLenum face, const GLVec4 *c) {
    if (c) SetColor(kAmbient, face, c->x, c->y, c->z, c->w);
}
void GLMaterial::SetAmbient(GLenum face, const uint8_t *rgba) {
    if (rgba) SetColor(kAmbient, face, Unit(rgba[0]), Unit(rgba[1]), Unit(rgba[2]), Unit(rgba[3]));
}

void GLMaterial::SetDiffuse(GLenum face, float r, float g, float b, float a) {
    SetColor(kDiffuse, face, r, g, b, a);
}
void GLMaterial::SetDiffuse(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColor(kDiffuse, face, Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLMaterial::SetDiffuse(GLenum face, const GLVec4 *c) {
    if (c) SetColor(kDiffuse, face, c->x, c->y, c->z, c->w);
}
void GLMaterial::SetDiffuse(GLenum face, const uint8_t *rgba) {
    if (rgba) SetColor(kDiffuse, face, Unit(rgba[0]), Unit(rgba[1]), Unit(rgba[2]), Unit(rgba[3]));
}

void GLMaterial::SetSpecular(GLenum face, float r, float g, float b, float a) {
    SetColor(kSpecular, face, r, g, b, a);
}
void GLMaterial::SetSpecular(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColor(kSpecular, face, Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLMaterial::SetSpecular(GLenum face, const GLVec4 *c) {
    if (c) SetColor(kSpecular, face, c->x, c->y, c->z, c->w);
}
void GLMaterial::SetSpecular(GLenum face, const uint8_t *rgba) {
    if (rgba) SetColor(kSpecular, face, Unit(rgba[0]), Unit(rgba[1]), Unit(rgba[2]), Unit(rgba[3]));
}

void GLMaterial::SetEmission(GLenum face, float r, float g, float b, float a) {
    SetColor(kEmission, face, r, g, b, a);
}
void GLMaterial::SetEmission(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColor(kEmission, face, Unit(r), Unit(g), Unit(b), Unit(a));
}
void GLMaterial::SetEmission(GLenum face, const GLVec4 *c) {
    if (c) SetColor(kEmission, face, c->x, c->y, c->z, c->w);
}
void GLMaterial::SetEmission(GLenum face, const uint8_t *rgba) {
    if (rgba) SetColor(kEmission, face, Unit(rgba[0]), Unit(rgba[1]), Unit(rgba[2]), Unit(rgba[3]));
}

// Shininess uses the value field; its colour stays opaque black.
void GLMaterial::SetShininess(GLenum face, float value) {
    entries_[kShininess].value.face = face;
    entries_[kShininess].value.value = value;
    entries_[kShininess].set = true;
}

// Once the combined entry is marked, it alone is sent and the separate ambient and diffuse are
// skipped even if they are marked; no shown method clears that mark.
void GLMaterial::SendColors() const {
    const Slot &combined = entries_[kAmbientDiffuse];
    if (combined.set) {
        glMaterialfv(combined.value.face, GL_AMBIENT_AND_DIFFUSE, combined.value.color.Data());
        return;
    }
    if (entries_[kAmbient].set)
        glMaterialfv(entries_[kAmbient].value.face, GL_AMBIENT,
                     entries_[kAmbient].value.color.Data());
    if (entries_[kDiffuse].set)
        glMaterialfv(entries_[kDiffuse].value.face, GL_DIFFUSE,
                     entries_[kDiffuse].value.color.Data());
}

void GLMaterial::Apply() {
    applied_ = true;
    SendColors();
    // Colours go first, then specular, shininess and emission, each only when marked.
    const Slot &specular = entries_[kSpecular];
    if (specular.set) glMaterialfv(specular.value.face, GL_SPECULAR, specular.value.color.Data());
    const Slot &shininess = entries_[kShininess];
    if (shininess.set) glMaterialf(shininess.value.face, GL_SHININESS, shininess.value.value);
    const Slot &emission = entries_[kEmission];
    if (emission.set) glMaterialfv(emission.value.face, GL_EMISSION, emission.value.color.Data());
}

void GLMaterial::Unapply() {
    if (!applied_) return;
    applied_ = false;
    // The colours are sent again with their stored values, so they stay in effect after Unapply.
    SendColors();
    // Marked specular and emission go back to opaque black and shininess to 0, the same defaults
    // ResetMaterialState sends.
    const float black[4] = {0, 0, 0, 1};
    if (entries_[kSpecular].set) glMaterialfv(entries_[kSpecular].value.face, GL_SPECULAR, black);
    if (entries_[kShininess].set) glMaterialf(entries_[kShininess].value.face, GL_SHININESS, 0);
    if (entries_[kEmission].set) glMaterialfv(entries_[kEmission].value.face, GL_EMISSION, black);
}
