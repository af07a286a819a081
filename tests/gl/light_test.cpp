#include "gl/gl_light.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "gl/gl_obj.h"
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

void ExpectMaterial(GLenum name, float r, float g, float b, float a) {
    float v[4] = {};
    glGetMaterialfv(GL_FRONT, name, v);
    EXPECT_NEAR(v[0], r, 1e-4);
    EXPECT_NEAR(v[1], g, 1e-4);
    EXPECT_NEAR(v[2], b, 1e-4);
    EXPECT_NEAR(v[3], a, 1e-4);
}

TEST(LightTest, DefaultsFollowTheLightAndColoursConvertFromBytes) {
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

    SetSeparateSpecular(true);
    EXPECT_TRUE(GetSeparateSpecular());
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
    SetSeparateSpecular(false);

    // The combined colour hides the separate ambient entry; specular goes back on unapply.
    GLMaterial material;
    material.SetAmbientAndDiffuse(GL_FRONT, 0.1f, 0.2f, 0.3f, 1.0f);
    material.SetAmbient(GL_FRONT, 0.9f, 0.9f, 0.9f, 1.0f);
    material.SetSpecular(GL_FRONT, 0.5f, 0.5f, 0.5f, 1.0f);
    material.Apply();
    ExpectMaterial(GL_AMBIENT, 0.1f, 0.2f, 0.3f, 1);
    ExpectMaterial(GL_DIFFUSE, 0.1f, 0.2f, 0.3f, 1);
    ExpectMaterial(GL_SPECULAR, 0.5f, 0.5f, 0.5f, 1);
    material.Unapply();
    ExpectMaterial(GL_SPECULAR, 0, 0, 0, 1);
    ExpectMaterial(GL_DIFFUSE, 0.1f, 0.2f, 0.3f, 1);
    ResetMaterialState();
    ExpectMaterial(GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1);
}

}  // namespace
