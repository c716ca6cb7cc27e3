// The OpenGL information report, the box outline and the axis triad.
#include "e3dinfo.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "egfgl.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"

namespace {

// Writes a text report of the current GL context and a window's pixel formats, and draws two
// overlays of a 3D frame: a stippled box outline and a labelled axis triad. Report and overlays
// take their GL functions from egfgl_Table and need a context that is already current. The report
// is formatted in one place and handed out line by line through a callback, so the log and the
// tests receive the same text. The overlays change GL state directly and leave lighting switched
// on for whatever is drawn next.
constexpr MSGID kMsgText = 34051;   // "%s"
bool g_reported = false;

// The letters as glBitmap reads them: 8 x 13, bottom row first.
const GLubyte kLetters[3][13] = {
    {0x00, 0x00, 0xC3, 0x66, 0x66, 0x3C, 0x3C, 0x18, 0x3C, 0x3C, 0x66, 0x66, 0xC3},
    {0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x3C, 0x66, 0x66, 0xC3},
    {0x00, 0x00, 0xFF, 0xC0, 0xC0, 0x60, 0x30, 0x7E, 0x0C, 0x06, 0x03, 0x03, 0xFF},
};

// A letter at the raster position, pixel for pixel where glBitmap puts it (its origin 0, 2):
// the bitmap path compiles a textured shader of its own on a context's first frame, points
// take the shader the triad's lines already have. Other render modes keep the bitmap.
void Letter(EgfGl* gl, const GLubyte bits[13]) {
    GLint mode = 0;
    gl->GetIntegerv(GL_RENDER_MODE, &mode);
    if (mode != GL_RENDER) {
        gl->Bitmap(8, 13, 0, 2, 10, 0, bits);
        return;
    }
    GLboolean valid = 0;
    gl->GetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return;
    GLfloat at[4] = {};
    gl->GetFloatv(GL_CURRENT_RASTER_POSITION, at);
    // glBitmap's own truncation of the raster position, in single precision.
    const GLfloat epsilon = 0.0001f;
    // The epsilon keeps a position just under a whole pixel from dropping a pixel: y = 34.99995
    // gives floor(33.00005) = 33, where the bare value would give 32. The 2 is the bitmap's y
    // origin, the 0 its x origin.
    const double x = std::floor(at[0] + epsilon - 0.0f), y = std::floor(at[1] + epsilon - 2.0f);
    GLint viewport[4] = {};
    gl->GetIntegerv(GL_VIEWPORT, viewport);
    // Bitmap fragments are not clipped by the user's planes; points would be. The triad's
    // letters lie inside its 70 x 70 viewport, so the view volume clips none of them.
    GLint planes = 0;
    gl->GetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    gl->PushAttrib(GL_POINT_BIT | GL_ENABLE_BIT);
    for (GLint i = 0; i < planes; ++i) gl->Disable(GLenum(GL_CLIP_PLANE0 + i));
    gl->Disable(GL_POINT_SMOOTH);
    gl->PointSize(1.0f);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->LoadIdentity();
    // One unit becomes one window pixel, counted from the same corner as the raster position, so
    // its coordinates serve as vertices unchanged.
    gl->Ortho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->Begin(GL_POINTS);
    // Bit 0x80 is the leftmost pixel, and the half added puts each point on its pixel's centre:
    // the row byte 0xC3 sets b = 0, 1, 6 and 7. The points take the current colour, which equals
    // the raster colour because the triad sets none between RasterPos3d and this call.
    for (int row = 0; row < 13; ++row)
        for (int b = 0; b < 8; ++b)
            if (bits[row] & (0x80 >> b)) gl->Vertex3d(x + b + 0.5, y + row + 0.5, 0);
    gl->End();
    gl->PopMatrix();
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    // The modelview matrix stays selected on return: the triad's loop pushes and turns the next
    // arrow without choosing a matrix again.
    gl->MatrixMode(GL_MODELVIEW);
    gl->PopAttrib();
}

template <typename... A> std::string Fmt(const char* f, A... a) {
    char b[512];
    std::snprintf(b, sizeof b, f, a...);
    return b;
}

const char* Str(EgfGl* gl, GLenum e) {
    const GLubyte* s = gl->GetString(e);
    return s ? reinterpret_cast<const char*>(s) : "none";
}

// The text given to the callback lives in a temporary string for the length of the call, so a
// receiver that keeps it has to copy it.
void Lines(EgfGl* gl, uint32_t window, void (*line)(const char*, void*), void* user) {
    auto put = [&](const std::string& s) { line(s.c_str(), user); };
    put("\r\n*** START: Vexilor OpenGL Information ***\r\n");
    put(Fmt("Vendor: %s\r\n", Str(gl, GL_VENDOR)));
    put(Fmt("Renderer: %s\r\n", Str(gl, GL_RENDERER)));
    put(Fmt("OpenGL Version: %s\r\n", Str(gl, GL_VERSION)));
    static const struct { const char* text; GLenum e; } kLimits[] = {
        {"Maximum Number of Lights: %d\r\n", GL_MAX_LIGHTS},
        {"Maximum Number of Clipping Planes: %d\r\n", GL_MAX_CLIP_PLANES},
        {"Maximum Depth of Modelview Matrix: %d\r\n", GL_MAX_MODELVIEW_STACK_DEPTH},
        {"Maximum Depth of Projection Matrix: %d\r\n", GL_MAX_PROJECTION_STACK_DEPTH},
        {"Maximum Depth of Texture Matrix: %d\r\n", GL_MAX_TEXTURE_STACK_DEPTH},
        {"Maximum Size of Texture (square): %d\r\n", GL_MAX_TEXTURE_SIZE},
        {"Maximum Depth of Name Stack: %d\r\n", GL_MAX_NAME_STACK_DEPTH},
        {"Maximum Display List Call Nesting: %d\r\n", GL_MAX_LIST_NESTING},
        {"Maximum Evaluator Polynomial Order: %d\r\n", GL_MAX_EVAL_ORDER},
        {"Maximum Viewport Dimensions (square): %d\r\n", GL_MAX_VIEWPORT_DIMS},
        {"Maximum Attribute Stack Depth: %d\r\n", GL_MAX_ATTRIB_STACK_DEPTH},
        {"Maximum Client Attribute Stack Depth: %d\r\n", GL_MAX_CLIENT_ATTRIB_STACK_DEPTH},
    };
    for (const auto& l : kLimits) {
        // Two slots because GL_MAX_VIEWPORT_DIMS writes a width and a height; only the first is
        // printed.
        GLint v[2] = {0, 0};
        gl->GetIntegerv(l.e, v);
        put(Fmt(l.text, int(v[0])));
    }
    static const struct { const char* text; GLenum e; } kModes[] = {
        {"RGBA Mode: %s\r\n", GL_RGBA_MODE}, {"Indexed Mode: %s\r\n", GL_INDEX_MODE},
        {"Double Buffered: %s\r\n", GL_DOUBLEBUFFER}, {"Stereo: %s\r\n", GL_STEREO}};
    for (const auto& m : kModes) {
        GLboolean b = GL_FALSE;
        gl->GetBooleanv(m.e, &b);
        put(Fmt(m.text, b ? "TRUE" : "FALSE"));
    }
    const os::gl::HDC dc = os::gdi::GetDC(window);
    put(Fmt("Current Pixel Format: %d\r\n", os::gl::GetPixelFormat(dc) & 0xFFFF));
    os::gl::PixelFormatDescriptor f{};
    const int n = os::gl::DescribePixelFormat(dc, 1, sizeof f, &f);
    for (int i = 1; i <= n; ++i) {
        f = os::gl::PixelFormatDescriptor{};
        os::gl::DescribePixelFormat(dc, i, sizeof f, &f);
        put(Fmt("--- Start Pixel Format %d -----------------------------------\r\n", i));
        // 0x40 is the generic bit and 0x1000 the accelerated one, as named in the flag table
        // below. Neither set means a full vendor driver, both a mini driver, generic alone
        // software; accelerated alone falls to the default.
        switch (f.flags & 0x1040u) {
        case 0: put("Installable Client Driver Pixel Mode\r\n"); break;
        case 0x1040: put("Mini Client Driver Pixel Mode\r\n"); break;
        case 0x40: put("Generic Software Driver Pixel Mode\r\n"); break;
        default: put("Unknown Driver Pixel Mode\r\n"); break;
        }
        put(Fmt("Pixel Format Structure Version: %d\r\n", int(f.version)));
        put("Pixel Format Flags:\r\n");
        static const struct { uint32_t bit; const char* text; } kFlags[] = {
            {0x1, "\tPFD_DOUBLEBUFFER\r\n"}, {0x2, "\tPFD_STEREO\r\n"}, {0x4, "\tPFD_DRAW_TO_WINDOW\r\n"},
            {0x8, "\tPFD_DRAW_TO_BITMAP\r\n"}, {0x10, "\tPFD_SUPPORT_GDI\r\n"}, {0x20, "\tPFD_SUPPORT_OPENGL\r\n"},
            {0x40, "\tPFD_GENERIC_FORMAT\r\n"}, {0x1000, "\tPFD_GENERIC_ACCELERATED\r\n"},
            {0x80, "\tPFD_NEED_PALETTE\r\n"}, {0x100, "\tPFD_NEED_SYSTEM_PALETTE\r\n"}, {0x400, "\tPFD_SWAP_COPY\r\n"},
            {0x200, "\tPFD_SWAP_EXCHANGE\r\n"}, {0x40000000, "\tPFD_DOUBLEBUFFER_DONTCARE\r\n"},
            {0x80000000u, "\tPFD_STEREO_DONTCARE\r\n"}};
        for (const auto& b : kFlags)
            if (f.flags & b.bit) put(b.text);
        put(f.pixelType == 0   ? "Pixel Type: PFD_TYPE_RGBA\r\n"
            : f.pixelType == 1 ? "PixelType: PFD_TYPE_COLORINDEX\r\n"
                               : "PixelType: UNKNOWN\r\n");
        const struct { const char* text; int v; } kBits[] = {
            {"Number of Colour Bits: %d\r\n", f.colorBits}, {"Red Colour Bits: %d\r\n", f.redBits},
            {"Red Shift Value:  %d\r\n", f.redShift}, {"Green Colour Bits: %d\r\n", f.greenBits},
            {"Green Shift Value:  %d\r\n", f.greenShift}, {"Blue Colour Bits: %d\r\n", f.blueBits},
            {"Blue Shift Value:  %d\r\n", f.blueShift}, {"Alpha Colour Bits: %d\r\n", f.alphaBits},
            {"Alpha Shift Value:  %d\r\n", f.alphaShift}, {"Accumulation Bits: %d\r\n", f.accumBits},
            {"Accumulation Red Bits: %d\r\n", f.accumRedBits}, {"Accumulation Green Bits: %d\r\n", f.accumGreenBits},
            {"Accumulation Blue Bits: %d\r\n", f.accumBlueBits}, {"Accumulation Alpha Bits: %d\r\n", f.accumAlphaBits},
            {"Depth Buffer Bits: %d\r\n", f.depthBits}, {"Stencil Buffer Bits: %d\r\n", f.stencilBits},
            {"Auxiliary Buffers: %d\r\n", f.auxBuffers}};
        for (const auto& b : kBits) put(Fmt(b.text, b.v));
        put(f.layerType == 0     ? "Layer Type: PFD_MAIN_PLANE\r\n"
            : f.layerType == 1   ? "Layer Type: PFD_OVERLAY_PLANE\r\n"
            : f.layerType == 255 ? "Layer Type: PFD_UNDERLAY_PLANE\r\n"
                                 : "Layer Type: UNKNOWN\r\n");
        put(Fmt("--- End Pixel Format %d -------------------------------------\r\n", i));
    }
    if (dc) os::gdi::ReleaseDC(window, dc);
    put("\r\n*** END: Vexilor OpenGL Information ***\r\n");
}

} // namespace

int32_t e3dinfo_ReportLines(uint32_t window, void (*line)(const char*, void*), void* user) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !line) return -1;
    Lines(gl, window, line, user);
    return 0;
}

int32_t e3dinfo_Report(COM_GUI* target, uint32_t window) {
    (void)target;
    if (g_reported) return 0;
    EgfGl* gl = egfgl_Table();
    if (!gl) return 0;
    // Set before the log level is read: with the level below 2 at the first report, raising it
    // later in the process brings none. A missing function table returns earlier and leaves the
    // next call free to try again.
    g_reported = true;
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys || sys->logErrors < 2) return 0;
    struct Last { int32_t result = 0; } last;
    Lines(gl, window, [](const char* text, void* user) {
        static_cast<Last*>(user)->result = MSG_LogMsgLine(kMsgText, VXLPARAM(text), 0);
    }, &last);
    return last.result;
}

void e3dinfo_ResetForTests() { g_reported = false; }

// Draws the twelve edges of the box, held as xmin, xmax, ymin, ymax, zmin, zmax: a loop of four at
// each z end and four lines joining them.
int32_t e3dinfo_DrawBoxOutline(const E3D_Viewport* v, const SEL_DSP* params) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !v || !params) return -1;
    const double* b = v->box;
    gl->Disable(GL_LIGHTING);
    gl->Enable(GL_LINE_STIPPLE);
    gl->LineStipple(3, 0xAAAA);
    const uint32_t c = SEL_CLOR_XlatCOLOURtoGUI(0xFFFFFF, params);
    gl->Color4f(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, 1.0f);
    for (double z : {b[4], b[5]}) {
        gl->Begin(GL_LINE_LOOP);
        gl->Vertex3d(b[0], b[3], z), gl->Vertex3d(b[1], b[3], z), gl->Vertex3d(b[1], b[2], z), gl->Vertex3d(b[0], b[2], z);
        gl->End();
    }
    gl->Begin(GL_LINES);
    const double corners[4][2] = {{b[0], b[3]}, {b[1], b[3]}, {b[1], b[2]}, {b[0], b[2]}};
    for (const auto& k : corners) gl->Vertex3d(k[0], k[1], b[4]), gl->Vertex3d(k[0], k[1], b[5]);
    gl->End();
    gl->Disable(GL_LINE_STIPPLE);
    gl->Enable(GL_LIGHTING);
    return 0;
}

// Turns the matrix's columns into directions, then draws for each axis a line, a cone and a letter
// in a small viewport. The steps that can fail come before the first state change, so a -1 leaves
// the context as it was.
int32_t e3dinfo_DrawAxisTriad(const double m[16]) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !m) return -1;
    double d[3][3];
    double angle[3], axis[3][3];
    for (int e = 0; e < 3; ++e) {
        // The unit vector through the rotation, less the translation: its column.
        double v[3] = {m[0 * 4 + e], m[1 * 4 + e], m[2 * 4 + e]};
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Normalised, so a scaled matrix still gives arrows of unit length; a zero column gives a
        // zero direction in place of a division by zero.
        for (int k = 0; k < 3; ++k) d[e][k] = len > 0 ? v[k] / len : 0;
        const double dot = d[e][2];
        // The angle that turns the z axis onto d. For d = (1, 0, 0) the dot is 0, the angle 90 and
        // the axis below (0, 1, 0). The cut-offs near 1 and -1 keep rounding from handing acos a
        // value outside its range.
        angle[e] = dot <= -1 + 1e-8 ? 180.0 : dot >= 1 - 1e-8 ? 0.0 : std::acos(dot) * 57.29577951654374;
        // (0, 0, 1) x d
        axis[e][0] = -d[e][1], axis[e][1] = d[e][0], axis[e][2] = 0;
        // With d along z the cross product vanishes, yet a rotation needs some axis: x serves, as
        // half a turn about it takes z to -z.
        if (axis[e][0] == 0 && axis[e][1] == 0) axis[e][0] = 1;
    }
    GLUquadric* q = gl->glu.NewQuadric();
    if (!q) return -1;
    gl->Disable(GL_LIGHTING);
    gl->Disable(GL_DEPTH_TEST);
    gl->Disable(GL_ALPHA_TEST);
    gl->PushAttrib(GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT);
    gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl->ShadeModel(GL_SMOOTH);
    gl->Viewport(0, 0, 70, 70);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->LoadIdentity();
    // 70 pixels over 3 units make about 23.3 pixels an arrow. One pointing straight up ends at y =
    // 58.33, so its letter fills rows 56 to 68 and still fits.
    gl->Ortho(-1.5, 1.5, -1.5, 1.5, -100, 100);
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    gl->LoadIdentity();
    // The letters store one byte a row; the default alignment of 4 would make glBitmap step four
    // bytes from row to row.
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    static const float kColours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int e = 0; e < 3; ++e) {
        gl->Color3f(kColours[e][0], kColours[e][1], kColours[e][2]);
        gl->Begin(GL_LINES);
        gl->Vertex3d(0, 0, 0), gl->Vertex3d(d[e][0], d[e][1], d[e][2]);
        gl->End();
        gl->PushMatrix();
        gl->Rotated(angle[e], axis[e][0], axis[e][1], axis[e][2]);
        // Given after the turn, so the shift runs along the arrow: the cone spans 0.8 to 1.0 and
        // its tip meets the line's end.
        gl->Translated(0, 0, 0.8);
        gl->glu.Cylinder(q, 0.1, 0.0, 0.2, 4, 1);
        gl->PopMatrix();
        gl->RasterPos3d(d[e][0], d[e][1], d[e][2]);
        Letter(gl, kLetters[e]);
    }
    gl->glu.DeleteQuadric(q);
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
    gl->PopMatrix();
    gl->PopAttrib();
    // These three are switched on whatever they were at entry; PopAttrib has just put the depth
    // test back to off, the state it was saved in.
    gl->Enable(GL_ALPHA_TEST);
    gl->Enable(GL_DEPTH_TEST);
    gl->Enable(GL_LIGHTING);
    return 0;
}
