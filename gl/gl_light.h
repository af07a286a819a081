/*
 * Declares the value types that carry colours to OpenGL, the light-model free functions, and the
 * two stateful classes. GLLight and GLMaterial share one pattern: each parameter is a value paired
 * with a set mark, and setters fill both. Apply sends the marked parameters, and Unapply restores
 * defaults for them after an Apply. No shown member clears a mark, so once a parameter is set,
 * every later Apply sends it.
 */
#pragma once
// Fixed-function lighting: the process-wide light model, one OpenGL light (GLLight) and the
// material a mesh applies while it draws (GLMaterial). Render thread only.

#include <GL/glew.h>

#include <cstdint>

// Four floats that OpenGL reads as an array through Data; all start at 0, so a default GLVec4 is
// transparent black.
struct GLVec4 {
    float x = 0, y = 0, z = 0, w = 0;
    void Set(float a, float b, float c, float d) {
        x = a;
        y = b;
        z = c;
        w = d;
    }
    // Returns the address of x and relies on x, y, z and w lying next to each other, as OpenGL's
    // four-float parameters expect.
    const float *Data() const { return &x; }
};

struct GLVec3 {
    float x = 0, y = 0, z = 0;
};

// One material entry: face says which faces it goes to, color feeds the colour entries, and value
// is read only for shininess.
struct GLMaterialValue {
    GLenum face = GL_FRONT;
    GLVec4 color;
    float value = 0;
    void Set(GLenum f, float r, float g, float b, float a) {
        face = f;
        color.Set(r, g, b, a);
    }
    // With a null colour, only the face changes.
    void Set(GLenum f, const GLVec4 *c) {
        face = f;
        if (c) color = *c;
    }
};

// Light model.
void EnableLighting();
void DisableLighting();
void SetLightModelAmbient(float r, float g, float b, float a);
void SetLightModelAmbient(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void SetLightModelAmbient(const GLVec4 *color);
void SetLightModelAmbient(const uint8_t *rgba);
void GetLightModelAmbient(GLVec4 *out);
void SetLocalViewer(bool on);
bool GetLocalViewer();
void SetSeparateSpecular(bool on);
bool GetSeparateSpecular();
void SetTwoSidedLighting(bool on);
bool GetTwoSidedLighting();
// Sends OpenGL's default material for both faces.
void ResetMaterialState();

class GLLight {
public:
    // The default light is GL_LIGHT0, the only one that SetDefaults gives white diffuse and
    // specular.
    GLLight() : GLLight(GL_LIGHT0) {}
    explicit GLLight(GLenum light);
    virtual ~GLLight() = default;

    // Changes only which light is addressed; the stored values and marks stay, and a later Unapply
    // sends the defaults of the new light.
    void SetLight(GLenum light) { light_ = light; }
    // n counts from light 0 and is added as is, so SetIndex(2) addresses GL_LIGHT0 + 2.
    void SetIndex(int n) { light_ = GL_LIGHT0 + n; }
    GLenum GetLight() const { return light_; }
    // Enable and Disable act on OpenGL at once, unlike the setters, which wait for Apply.
    void Enable() { glEnable(light_); }
    void Disable() { glDisable(light_); }

    void SetAmbient(float r, float g, float b, float a);
    void SetAmbient(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetAmbient(const GLVec4 *color);
    void SetAmbient(const uint8_t *rgba);
    void SetDiffuse(float r, float g, float b, float a);
    void SetDiffuse(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetDiffuse(const GLVec4 *color);
    void SetDiffuse(const uint8_t *rgba);
    void SetSpecular(float r, float g, float b, float a);
    void SetSpecular(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetSpecular(const GLVec4 *color);
    void SetSpecular(const uint8_t *rgba);
    void SetPosition(float x, float y, float z, float w);
    void SetPosition(const GLVec4 *position);
    void SetSpotDirection(float x, float y, float z);
    void SetSpotDirection(const GLVec3 *direction);
    void SetSpotExponent(float v) { Mark(spotExponent_, v); }
    void SetSpotCutoff(float v) { Mark(spotCutoff_, v); }
    void SetConstantAttenuation(float v) { Mark(constantAttenuation_, v); }
    void SetLinearAttenuation(float v) { Mark(linearAttenuation_, v); }
    void SetQuadraticAttenuation(float v) { Mark(quadraticAttenuation_, v); }

    // These copy the stored values whether or not they are marked; out must not be null.
    void GetAmbient(GLVec4 *out) const { *out = ambient_.value; }
    void GetDiffuse(GLVec4 *out) const { *out = diffuse_.value; }
    void GetSpecular(GLVec4 *out) const { *out = specular_.value; }
    void GetPosition(GLVec4 *out) const { *out = position_.value; }
    void GetSpotDirection(GLVec3 *out) const { *out = spotDirection_.value; }
    float GetSpotExponent() const { return spotExponent_.value; }
    float GetSpotCutoff() const { return spotCutoff_.value; }
    float GetConstantAttenuation() const { return constantAttenuation_.value; }
    float GetLinearAttenuation() const { return linearAttenuation_.value; }
    float GetQuadraticAttenuation() const { return quadraticAttenuation_.value; }

    // Sends the parameters marked set, in a fixed order.
    void Apply();
    // Sends the defaults of the parameters marked set; nothing when not applied.
    void Unapply();
    bool IsApplied() const { return applied_; }
    // Every parameter back to its default, and all of them sent.
    void Reset();

private:
    // A parameter's value plus whether a setter has touched it; Send uses the mark to choose what
    // goes to OpenGL.
    template <typename T>
    struct Param {
        T value;
        bool set = false;
    };
    template <typename T>
    static void Mark(Param<T> &p, const T &v) {
        p.value = v;
        p.set = true;
    }
    // Sends the parameters given by `all` (every one) or by their set marks.
    void Send(const GLLight &values, bool all) const;
    void SetDefaults();

    GLenum light_;
    Param<GLVec4> ambient_;
    Param<GLVec4> diffuse_;
    Param<GLVec4> specular_;
    Param<GLVec4> position_;
    Param<GLVec3> spotDirection_;
    Param<float> spotExponent_;
    Param<float> spotCutoff_;
    Param<float> constantAttenuation_;
    Param<float> linearAttenuation_;
    Param<float> quadraticAttenuation_;
    // Set by Apply and cleared by Unapply, so a second Unapply in a row does nothing.
    bool applied_ = false;
};

class GLMaterial {
public:
    GLMaterial();
    virtual ~GLMaterial() = default;

    void SetAmbientAndDiffuse(GLenum face, float r, float g, float b, float a);
    void SetAmbientAndDiffuse(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetAmbientAndDiffuse(GLenum face, const GLVec4 *color);
    void SetAmbientAndDiffuse(GLenum face, const uint8_t *rgba);
    void SetAmbient(GLenum face, float r, float g, float b, float a);
    void SetAmbient(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetAmbient(GLenum face, const GLVec4 *color);
    void SetAmbient(GLenum face, const uint8_t *rgba);
    void SetDiffuse(GLenum face, float r, float g, float b, float a);
    void SetDiffuse(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetDiffuse(GLenum face, const GLVec4 *color);
    void SetDiffuse(GLenum face, const uint8_t *rgba);
    void SetSpecular(GLenum face, float r, float g, float b, float a);
    void SetSpecular(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetSpecular(GLenum face, const GLVec4 *color);
    void SetSpecular(GLenum face, const uint8_t *rgba);
    void SetEmission(GLenum face, float r, float g, float b, float a);
    void SetEmission(GLenum face, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetEmission(GLenum face, const GLVec4 *color);
    void SetEmission(GLenum face, const uint8_t *rgba);
    void SetShininess(GLenum face, float value);

    // Returns the combined slot, which stays opaque black until SetAmbientAndDiffuse is called.
    void GetAmbientAndDiffuse(GLMaterialValue *out) const {
        *out = entries_[kAmbientDiffuse].value;
    }
    void GetAmbient(GLMaterialValue *out) const { *out = entries_[kAmbient].value; }
    void GetDiffuse(GLMaterialValue *out) const { *out = entries_[kDiffuse].value; }
    void GetSpecular(GLMaterialValue *out) const { *out = entries_[kSpecular].value; }
    void GetShininess(GLMaterialValue *out) const { *out = entries_[kShininess].value; }
    void GetEmission(GLMaterialValue *out) const { *out = entries_[kEmission].value; }

    void Apply();
    // The colour entries stay in effect; specular, shininess and emission go back to their
    // defaults. Nothing when not applied.
    void Unapply();
    bool IsApplied() const { return applied_; }

private:
    // kAmbientDiffuse is the combined entry that, when marked, replaces the separate ambient and
    // diffuse on send; kCount sizes entries_.
    enum Entry { kAmbientDiffuse, kAmbient, kDiffuse, kSpecular, kShininess, kEmission, kCount };
    struct Slot {
        GLMaterialValue value;
        bool set = false;
    };
    void SetColor(Entry entry, GLenum face, float r, float g, float b, float a);
    void SendColors() const;

    bool applied_ = false;
    Slot entries_[kCount];
};
