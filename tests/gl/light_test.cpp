/*
 * Checks GLLight, GLMaterial and the process-wide light-model setters. It first checks the values
 * the objects store without OpenGL, then, inside a test::GLHarness context, what they send, read
 * back with glGetLightfv, glGetMaterialfv and glGet. Each setter marks a parameter: Apply sends
 * only the marked ones, Unapply sends OpenGL's defaults back, and Reset sends all ten light
 * defaults while keeping the marks. SetInForm drives every colour setter through its four argument
 * forms with one colour, so each overload is held to the same expected floats.
 */
#include "gl/gl_light.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "gl/gl_obj.h"
#include "gl/matrix.h"
#include "tests/gl/gl_harness.h"

namespace {

void ExpectLight(GLenum light, GLenum name, float r, float g, float b, float a) {
    float v[4] = {};
    glGetLightfv(light, name, v);
    EXPECT_NEAR(v[0], r, 1e-4);
    EXPECT_NEAR(v[1], g, 1e-4);
    EXPECT_NEAR(v[2], b, 1e-4);
    EXPECT_NEAR(v[3], a, 1e-4);
}

// glGetMaterialfv takes only GL_FRONT or GL_BACK, so a material set on GL_FRONT_AND_BACK is read
// one face at a time.
void ExpectMaterial(GLenum name, float r, float g, float b, float a, GLenum face = GL_FRONT) {
    float v[4] = {};
    glGetMaterialfv(face, name, v);
    EXPECT_NEAR(v[0], r, 1e-4);
    EXPECT_NEAR(v[1], g, 1e-4);
    EXPECT_NEAR(v[2], b, 1e-4);
    EXPECT_NEAR(v[3], a, 1e-4);
}

void ExpectFloat(GLenum light, GLenum name, float want) {
    // Starts at -1 so a parameter OpenGL did not write fails any expected value but -1.
    float v = -1;
    glGetLightfv(light, name, &v);
    EXPECT_NEAR(v, want, 1e-4) << name;
}

// The four forms every colour setter takes, each giving 0.2, 0.4, 0.6, 0.8.
enum class Form { Floats, Bytes, Vec4, Packed };
constexpr Form kForms[] = {Form::Floats, Form::Bytes, Form::Vec4, Form::Packed};
constexpr float kColour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
// The same colour as bytes: 51, 102, 153 and 204 are 0.2, 0.4, 0.6 and 0.8 of 255, so every form
// must come out as kColour.
constexpr uint8_t kColourBytes[4] = {51, 102, 153, 204};

// Calls `set` with the colour in the given form; `set` forwards its arguments to one setter.
template <typename Setter>
void SetInForm(Form form, Setter set) {
    // The pointer casts pick the overloads taking a GLVec4 or four packed bytes, and the uint8_t
    // values pick the byte overload over the float one.
    switch (form) {
        case Form::Floats:
            set(kColour[0], kColour[1], kColour[2], kColour[3]);
            break;
        case Form::Bytes:
            set(kColourBytes[0], kColourBytes[1], kColourBytes[2], kColourBytes[3]);
            break;
        case Form::Vec4: {
            GLVec4 v;
            v.Set(kColour[0], kColour[1], kColour[2], kColour[3]);
            set(static_cast<const GLVec4 *>(&v));
            break;
        }
        case Form::Packed:
            set(static_cast<const uint8_t *>(kColourBytes));
            break;
    }
}

TEST(LightTest, DefaultsFollowTheLightAndColoursConvertFromBytes) {
    // A default-constructed light takes light 0's defaults, a white diffuse, where every other
    // light's is black in OpenGL, so light 2 starts at 0.
    GLLight light2(GL_LIGHT2), light0;
    GLVec4 v;
    light2.GetDiffuse(&v);
    EXPECT_EQ(v.x, 0);
    light0.GetDiffuse(&v);
    EXPECT_EQ(v.x, 1);
    light0.SetIndex(2);
    light0.GetDiffuse(&v);
    EXPECT_EQ(v.x, 1);  // the enum changes, not the stored values
    EXPECT_EQ(light0.GetLight(), static_cast<GLenum>(GL_LIGHT2));

    // Bytes are divided by 255: 255 gives 1, 128 gives 0.50196, 0 gives 0.
    light0.SetAmbient(uint8_t{255}, uint8_t{128}, uint8_t{0}, uint8_t{255});
    light0.GetAmbient(&v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_NEAR(v.y, 0.50196f, 1e-5);
    EXPECT_EQ(v.z, 0.0f);
    const GLVec4 *none = nullptr;
    light0.SetSpecular(none);
    light0.GetSpecular(&v);
    EXPECT_EQ(v.x, 1);  // a null colour changes nothing
}

TEST(LightOnScreen, ApplySendsOnlyWhatWasSetAndUnapplyRestoresDefaults) {
    test::GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    // Light 1's defaults are a black diffuse and a 180 degree cutoff, which Unapply must put back.
    GLLight light(GL_LIGHT1);
    light.Apply();  // nothing set: nothing sent
    EXPECT_TRUE(light.IsApplied());
    light.Unapply();
    light.SetDiffuse(0.5f, 0.25f, 1.0f, 1.0f);
    light.SetSpotCutoff(30);
    light.Apply();
    ExpectLight(GL_LIGHT1, GL_DIFFUSE, 0.5f, 0.25f, 1, 1);
    float cutoff = 0;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 30);
    light.Unapply();
    ExpectLight(GL_LIGHT1, GL_DIFFUSE, 0, 0, 0, 1);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 180);
    EXPECT_FALSE(light.IsApplied());

    // Separate specular is OpenGL's GL_LIGHT_MODEL_COLOR_CONTROL; it is switched off again so the
    // rest of the test runs with the default.
    SetSeparateSpecular(true);
    EXPECT_TRUE(GetSeparateSpecular());
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
    SetSeparateSpecular(false);

    // The rest of the light model, process-wide, reaches OpenGL at once too, the ambient colour
    // in every form; a null colour changes nothing.
    EnableLighting();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    DisableLighting();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    for (Form form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        // Back to black before each form, so a form that sent nothing would leave black and fail.
        SetLightModelAmbient(0.0f, 0.0f, 0.0f, 1.0f);
        SetInForm(form, [](auto... c) { SetLightModelAmbient(c...); });
        float v[4] = {};
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
        GLVec4 kept;
        GetLightModelAmbient(&kept);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i], kColour[i], 1e-4);
            EXPECT_NEAR(kept.Data()[i], kColour[i], 1e-4);
        }
    }
    // Both null forms are ignored: OpenGL keeps the last form's alpha, 0.8, rather than its
    // default 1.
    SetLightModelAmbient(static_cast<const GLVec4 *>(nullptr));
    SetLightModelAmbient(static_cast<const uint8_t *>(nullptr));
    float v[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_NEAR(v[3], kColour[3], 1e-4);

    struct Switch {
        GLenum name;
        void (*set)(bool);
        bool (*get)();
    };
    for (const Switch &s :
         {Switch{GL_LIGHT_MODEL_LOCAL_VIEWER, SetLocalViewer, GetLocalViewer},
          Switch{GL_LIGHT_MODEL_TWO_SIDE, SetTwoSidedLighting, GetTwoSidedLighting}}) {
        SCOPED_TRACE(s.name);
        for (bool on : {true, false}) {
            s.set(on);
            // Starts opposite to the expected value, so a read that writes nothing fails.
            GLboolean inGl = !on;
            glGetBooleanv(s.name, &inGl);
            EXPECT_EQ(inGl == GL_TRUE, on);
            EXPECT_EQ(s.get(), on);
        }
    }
    SetLightModelAmbient(0.2f, 0.2f, 0.2f, 1.0f);  // OpenGL's default, for what follows

    // The combined colour hides the separate ambient entry; specular goes back on unapply.
    GLMaterial material;
    material.SetAmbientAndDiffuse(GL_FRONT, 0.1f, 0.2f, 0.3f, 1.0f);
    material.SetAmbient(GL_FRONT, 0.9f, 0.9f, 0.9f, 1.0f);
    material.SetSpecular(GL_FRONT, 0.5f, 0.5f, 0.5f, 1.0f);
    material.Apply();
    ExpectMaterial(GL_AMBIENT, 0.1f, 0.2f, 0.3f, 1);
    ExpectMaterial(GL_DIFFUSE, 0.1f, 0.2f, 0.3f, 1);
    ExpectMaterial(GL_SPECULAR, 0.5f, 0.5f, 0.5f, 1);
    // Unapply leaves the diffuse as set; only ResetMaterialState sends OpenGL's 0.8 grey back.
    material.Unapply();
    ExpectMaterial(GL_SPECULAR, 0, 0, 0, 1);
    ExpectMaterial(GL_DIFFUSE, 0.1f, 0.2f, 0.3f, 1);
    ResetMaterialState();
    ExpectMaterial(GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1);
}

// Every parameter of a light and of a material, in every form, reaches OpenGL on Apply, and
// Unapply sends back what OpenGL had before: the light's defaults, and for a material the
// defaults of specular, shininess and emission while its own colours stay. Reset sends them all.
TEST(LightOnScreen, EveryParameterAppliesInEveryFormAndUnapplyRestores) {
    test::GLHarness gl;
    ASSERT_TRUE(gl.Ok());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    struct LightCase {
        const char *name;
        GLenum pname;
        void (*set)(GLLight &, Form);
    };
    const LightCase lightCases[] = {
        {"ambient", GL_AMBIENT,
         [](GLLight &l, Form f) { SetInForm(f, [&](auto... c) { l.SetAmbient(c...); }); }},
        {"diffuse", GL_DIFFUSE,
         [](GLLight &l, Form f) { SetInForm(f, [&](auto... c) { l.SetDiffuse(c...); }); }},
        {"specular", GL_SPECULAR,
         [](GLLight &l, Form f) { SetInForm(f, [&](auto... c) { l.SetSpecular(c...); }); }},
    };
    // A fresh light 1 for each setter and form, so no mark from an earlier case is sent.
    for (const LightCase &c : lightCases) {
        for (Form form : kForms) {
            SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(static_cast<int>(form)));
            GLLight light(GL_LIGHT1);
            c.set(light, form);
            light.Apply();
            ExpectLight(GL_LIGHT1, c.pname, kColour[0], kColour[1], kColour[2], kColour[3]);
            light.Unapply();
            ExpectLight(GL_LIGHT1, c.pname, 0, 0, 0, 1);  // light 1's defaults are black
        }
    }

    // Position and spot direction go through the modelview current at Apply, as OpenGL
    // does: here a quarter turn about z, then a shift. A direction with three different values
    // shows each one lands where it belongs.
    float view[16];
    Mat4Identity(view);
    Mat4Translate(view, 1, 2, 3);
    // In this call order the turn acts on a point before the shift: (1, 0, 0) becomes (0, 1, 0),
    // then (1, 3, 3).
    Mat4RotateZ(view, 90);
    struct SpotCase {
        GLVec3 given;
        float turned[3];  // (x, y, z) turned to (-y, x, z)
    };
    // (0.5, -2, 3) must come out as (2, 0.5, 3): a spot direction is turned but never shifted.
    const SpotCase spots[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0.5f, -2, 3}, {2, 0.5f, 3}},
    };
    for (const SpotCase &s : spots) {
        for (bool pointers : {false, true}) {
            SCOPED_TRACE(std::string(pointers ? "pointer forms" : "value forms") + " spot (" +
                         std::to_string(s.given.x) + ", " + std::to_string(s.given.y) + ", " +
                         std::to_string(s.given.z) + ")");
            // Reloaded on each pass so every Apply and Unapply sees the same matrix.
            glLoadMatrixf(view);
            GLLight light(GL_LIGHT3);
            GLVec4 position;
            position.Set(1, 0, 0, 1);
            if (pointers) {
                light.SetPosition(&position);
                light.SetSpotDirection(&s.given);
            } else {
                light.SetPosition(1, 0, 0, 1);
                light.SetSpotDirection(s.given.x, s.given.y, s.given.z);
            }
            light.Apply();
            // (1, 0, 0) turned to (0, 1, 0), shifted
            ExpectLight(GL_LIGHT3, GL_POSITION, 1, 3, 3, 1);
            float spot[3] = {};
            glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, spot);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(spot[i], s.turned[i], 1e-4) << i;
            light.Unapply();
            ExpectLight(GL_LIGHT3, GL_POSITION, 0, 0, 1, 0);  // a direction: the shift is ignored
            glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, spot);
            // OpenGL's default spot direction (0, 0, -1) is unchanged by a turn about z, so z
            // stays -1.
            EXPECT_NEAR(spot[2], -1, 1e-4);
        }
    }
    // Identity again, so the light calls later in the test go through no turn or shift.
    glLoadIdentity();

    // Material entries on the face they name; the other face keeps OpenGL's default.
    struct MaterialCase {
        const char *name;
        GLenum pname;  // what OpenGL reports the entry as
        void (*set)(GLMaterial &, GLenum, Form);
        // OpenGL's defaults: ambient 0.2 grey, diffuse 0.8 grey, specular and emission black,
        // alpha 1.
        float defaults[4];  // OpenGL's value for the face
        // Ambient and diffuse keep the material's colour after Unapply; specular and emission go
        // back to their defaults.
        bool staysAfterUnapply;
    };
    const MaterialCase materialCases[] = {
        {"ambient and diffuse (ambient)",
         GL_AMBIENT,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetAmbientAndDiffuse(face, c...); });
         },
         {0.2f, 0.2f, 0.2f, 1},
         true},
        {"ambient and diffuse (diffuse)",
         GL_DIFFUSE,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetAmbientAndDiffuse(face, c...); });
         },
         {0.8f, 0.8f, 0.8f, 1},
         true},
        {"ambient",
         GL_AMBIENT,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetAmbient(face, c...); });
         },
         {0.2f, 0.2f, 0.2f, 1},
         true},
        {"diffuse",
         GL_DIFFUSE,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetDiffuse(face, c...); });
         },
         {0.8f, 0.8f, 0.8f, 1},
         true},
        {"specular",
         GL_SPECULAR,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetSpecular(face, c...); });
         },
         {0, 0, 0, 1},
         false},
        {"emission",
         GL_EMISSION,
         [](GLMaterial &m, GLenum face, Form f) {
             SetInForm(f, [&](auto... c) { m.SetEmission(face, c...); });
         },
         {0, 0, 0, 1},
         false},
    };
    // One face per form, by the form's index: floats on the front, bytes on the back, GLVec4 on
    // both, packed bytes on the back again.
    const GLenum faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK, GL_BACK};
    for (const MaterialCase &c : materialCases) {
        for (Form form : kForms) {
            const GLenum face = faces[static_cast<int>(form)];
            SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(static_cast<int>(form)) +
                         " face " + std::to_string(face));
            // Every case starts from OpenGL's material defaults, so the other face can be checked
            // against them.
            ResetMaterialState();
            GLMaterial material;
            c.set(material, face, form);
            material.Apply();
            // GL_FRONT_AND_BACK is read on the front; since it set both faces, no face is left at
            // the default to check.
            const GLenum shown = face == GL_BACK ? GL_BACK : GL_FRONT;
            const GLenum other = face == GL_BACK ? GL_FRONT : GL_BACK;
            ExpectMaterial(c.pname, kColour[0], kColour[1], kColour[2], kColour[3], shown);
            const float *d = c.defaults;
            if (face != GL_FRONT_AND_BACK) ExpectMaterial(c.pname, d[0], d[1], d[2], d[3], other);
            material.Unapply();
            if (c.staysAfterUnapply)
                ExpectMaterial(c.pname, kColour[0], kColour[1], kColour[2], kColour[3], shown);
            else
                ExpectMaterial(c.pname, d[0], d[1], d[2], d[3], shown);
        }
    }
    ResetMaterialState();
    GLMaterial shiny;
    // Back-face shininess 40 leaves the front at OpenGL's default 0, and Unapply returns the back
    // to 0.
    shiny.SetShininess(GL_BACK, 40);
    shiny.Apply();
    float shininess[2] = {-1, -1};
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess[0]);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess[1]);
    EXPECT_EQ(shininess[0], 40);
    EXPECT_EQ(shininess[1], 0);
    shiny.Unapply();
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess[0]);
    EXPECT_EQ(shininess[0], 0);

    // Reset sends all ten defaults whatever was marked, and keeps the marks: a later Apply sends
    // the marked parameters (now at their defaults) and leaves the others as OpenGL has them.
    GLLight light(GL_LIGHT2);
    light.SetDiffuse(uint8_t{255}, uint8_t{0}, uint8_t{0}, uint8_t{255});
    light.SetSpotExponent(5);
    light.Apply();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    // Changed straight through OpenGL, around the object, so Reset has to send these unmarked
    // parameters as well.
    glLightfv(GL_LIGHT2, GL_AMBIENT, grey);
    glLightfv(GL_LIGHT2, GL_SPECULAR, grey);
    const float moved[4] = {1, 2, 3, 1};
    glLightfv(GL_LIGHT2, GL_POSITION, moved);
    glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, moved);
    glLightf(GL_LIGHT2, GL_SPOT_CUTOFF, 45);
    glLightf(GL_LIGHT2, GL_CONSTANT_ATTENUATION, 2);
    glLightf(GL_LIGHT2, GL_LINEAR_ATTENUATION, 0.5f);
    glLightf(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, 0.25f);

    // The ten are three colours, position, spot direction, spot exponent, cutoff and three
    // attenuations.
    light.Reset();
    ExpectLight(GL_LIGHT2, GL_AMBIENT, 0, 0, 0, 1);
    ExpectLight(GL_LIGHT2, GL_DIFFUSE, 0, 0, 0, 1);
    ExpectLight(GL_LIGHT2, GL_SPECULAR, 0, 0, 0, 1);
    ExpectLight(GL_LIGHT2, GL_POSITION, 0, 0, 1, 0);
    float spot[3] = {};
    glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, spot);
    EXPECT_NEAR(spot[2], -1, 1e-4);
    ExpectFloat(GL_LIGHT2, GL_SPOT_EXPONENT, 0);
    ExpectFloat(GL_LIGHT2, GL_SPOT_CUTOFF, 180);
    ExpectFloat(GL_LIGHT2, GL_CONSTANT_ATTENUATION, 1);
    ExpectFloat(GL_LIGHT2, GL_LINEAR_ATTENUATION, 0);
    ExpectFloat(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, 0);
    GLVec4 diffuse;
    // Reset also sets the stored diffuse back to light 2's black and leaves the light counted as
    // applied.
    light.GetDiffuse(&diffuse);
    EXPECT_EQ(diffuse.x, 0);
    EXPECT_TRUE(light.IsApplied());

    // Changed directly again after Reset; the following Apply may send only what was marked.
    glLightf(GL_LIGHT2, GL_SPOT_EXPONENT, 7);
    glLightf(GL_LIGHT2, GL_LINEAR_ATTENUATION, 0.5f);
    light.Apply();
    ExpectFloat(GL_LIGHT2, GL_SPOT_EXPONENT, 0);          // marked: sent
    ExpectFloat(GL_LIGHT2, GL_LINEAR_ATTENUATION, 0.5f);  // never marked: left alone
    // Nothing in the test left an OpenGL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
