// The frame's set-up, in the order a frame calls it: current context, clear, drawing state,
// projection, eye, viewport, lights and model transform, clipping planes, finish.
#include <cmath>

#include "egfgl.h"
#include "os/gl.h"
#include "render.h"
#include "vx/mpl.h"

namespace {
constexpr float kDefaultDirection[4] = {-0.3f, 0.25f, 0.6f, 0.0f};
}

int32_t egfvport_MakeCurrent(uint64_t dc, uint64_t context) {
    // A zero context skips this shortcut, so a request to release goes through to MakeCurrent.
    if (context && os::gl::CurrentContext() == context) return 1;
    return os::gl::MakeCurrent(dc, context) ? 1 : 0;
}

int32_t egfvport_Clear(float red, float green, float blue) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    gl->ClearColor(red, green, blue, 0.0f);
    gl->ClearDepth(1.0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return 0;
}

int32_t egfvport_SetDrawingState(const E3D_RenderParams* params) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !params) return -1;
    gl->Enable(GL_DEPTH_TEST);
    gl->Enable(GL_LIGHTING);
    // The model transform may scale, which would change the length of the normals and so the
    // brightness; this restores unit length.
    gl->Enable(GL_NORMALIZE);
    gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const int32_t mode = params->useMode1 ? params->mode1 : params->mode2;
    // Mode 2 draws points and 3 lines; other values fill, with 1 flat shaded and the rest smooth.
    gl->PolygonMode(GL_FRONT_AND_BACK, mode == 2 ? GL_POINT : mode == 3 ? GL_LINE : GL_FILL);
    gl->ShadeModel(mode == 1 ? GL_FLAT : GL_SMOOTH);
    return 0;
}

int32_t egfvport_SetProjection(E3D_Viewport* viewport, const E3D_RenderParams* params, int32_t width, int32_t height,
                               const double box[6]) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !viewport || !params || !box) return -1;
    const double left = box[0], right = box[1], bottom = box[2], top = box[3], nearZ = box[4], farZ = box[5];
    viewport->corner[0] = left, viewport->corner[1] = top, viewport->corner[2] = -left, viewport->corner[3] = -top;
    const double w = std::fabs(right - left);
    // A zero-width device rectangle gives scale 0, and 0 stays 0 in every later division.
    viewport->pixelScale = w > 0 ? std::fabs(double(params->right) - double(params->left)) / w : 0.0;
    // A box 4 wide on 800 pixels gives pixelScale 200 and modelScale 0.005; a scale near zero
    // gives 0 instead of a huge quotient.
    viewport->modelScale = std::fabs(viewport->pixelScale) > 0.00001 ? 1.0 / viewport->pixelScale : 0.0;
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    if (params->projection == 1) {
        const double h = std::fabs(top - bottom);
        // The distance is the largest of width, height and a sixth of the depth. With w = h = 2
        // and z from -6 to 6 it is 2, so the angle below is 2 * atan(0.5), about 53.13 degrees,
        // with near plane 0.125 and far plane 8.
        double dist = w > h ? w : h;
        const double depth = std::fabs(farZ / 6 - nearZ / 6);
        if (depth > dist) dist = depth;
        const double aspect = height ? double(width) / double(height) : 1.0;
        if (dist > 0) gl->glu.Perspective(2 * std::atan((w * 0.5) / dist) * 57.29577951654374, aspect, dist * 0.0625, dist * 4.0);
    } else if (left != right && bottom != top && nearZ != farZ) {
        // glOrtho rejects a box with equal opposite sides, so such a box leaves the identity
        // loaded above.
        gl->Ortho(left, right, bottom, top, nearZ, farZ);
    }
    double flat[16];
    // Read back from OpenGL, so that viewport->projection matches what is in force after either
    // branch. OpenGL returns columns first, hence the transpose.
    gl->GetDoublev(GL_PROJECTION_MATRIX, flat);
    MPL_Matrix3D m;
    MPL_MTX3D_TransposeAndUnflatten(flat, &m);
    for (int i = 0; i < 16; ++i) viewport->projection[i] = m.m[i / 4][i % 4];
    return 0;
}

int32_t egfvport_SetEye(const double eye[9]) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !eye) return -1;
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    gl->glu.LookAt(eye[0], eye[1], eye[2], eye[3], eye[4], eye[5], eye[6], eye[7], eye[8]);
    return 0;
}

int32_t egfvport_SetViewport(int32_t width, int32_t height) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    gl->Viewport(0, 0, width, height);
    return 0;
}

// Runs after egfvport_SetEye: the model matrix is multiplied onto the eye matrix already in the
// model-view stack, and a null model leaves just the centring.
int32_t egfvport_SetModelTransform(const double model[16], const double box[6], uint32_t lightCount,
                                   const E3D_Light* lights) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !box) return -1;
    gl->MatrixMode(GL_MODELVIEW);
    // The lights in eye coordinates: placed under an identity model-view matrix.
    gl->LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    // Saves the eye matrix, which the identity would otherwise overwrite; PopMatrix brings it back
    // for the model transform.
    gl->PushMatrix();
    gl->LoadIdentity();
    if (lights && lightCount) {
        // OpenGL has eight lights; entries past them have none to set.
        const uint32_t n = lightCount < 8 ? lightCount : 8;
        for (uint32_t i = 0; i < n; ++i) {
            const E3D_Light& l = lights[i];
            const GLenum light = GL_LIGHT0 + i;
            if (l.kind == 0) {
                gl->Lightfv(light, GL_AMBIENT, l.ambient);
                gl->Lightfv(light, GL_DIFFUSE, l.diffuse);
                gl->Lightfv(light, GL_SPECULAR, l.specular);
                // A light straight along z is replaced by the default direction; the fourth
                // component isn't compared.
                const bool up = l.position[0] == 0 && l.position[1] == 0 && l.position[2] == 1;
                gl->Lightfv(light, GL_POSITION, up ? kDefaultDirection : l.position);
                gl->Enable(light);
            } else if (l.kind == 1) {
                // This ambient belongs to the light model, not to a numbered light, so slot i is
                // switched off. With several such entries the last one sets the value.
                gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, l.ambient);
                gl->Disable(light);
            }
        }
    } else {
        const float ambient[4] = {0, 0, 0, 1}, full[4] = {1, 1, 1, 1}, model[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        gl->Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        gl->Lightfv(GL_LIGHT0, GL_DIFFUSE, full);
        gl->Lightfv(GL_LIGHT0, GL_SPECULAR, full);
        gl->Lightfv(GL_LIGHT0, GL_POSITION, kDefaultDirection);
        gl->Enable(GL_LIGHT0);
        gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
        gl->Disable(GL_LIGHT1);
    }
    gl->PopMatrix();
    if (model) {
        MPL_Matrix3D m;
        for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = model[i];
        if (!MPL_MTX3D_IsIdentityMatrix(&m)) {
            double flat[16];
            MPL_MTX3D_TransposeAndFlatten(&m, flat);
            gl->MultMatrixd(flat);
        }
    }
    // Issued last, so it acts on the vertices first: the box centre moves to the origin and the
    // model matrix then turns about it. For x from 2 to 6 the shift is -4.
    gl->Translated(-(box[0] + box[1]) / 2, -(box[2] + box[3]) / 2, -(box[4] + box[5]) / 2);
    return 0;
}

int32_t egfvport_ApplyClipPlanes(E3D_Viewport* viewport) {
    if (!viewport) return -1;
    return egf3dclp_Apply(viewport->clip);
}

int32_t egfvport_FinishFrame(void) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    gl->Flush();
    // The frame seen, then the context released: the next frame makes it current again.
    const os::gl::HDC dc = os::gl::CurrentDC();
    os::gl::SwapBuffers(dc);
    // After a successful release egfgl_Table returns null, unless a test table is set, until a
    // context is current again.
    os::gl::MakeCurrent(dc, 0);
    return 0;
}
