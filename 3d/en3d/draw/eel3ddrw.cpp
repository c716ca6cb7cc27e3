// EEL3D_Draw's frame render: one complete frame of a 3D layer, from its rendering context made
// current to the copy into the target device. Print and bitmap frames draw off screen at
// 1,024 pixels on their longer side and are stretched onto the device.
#include "eel3ddrw.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "e3dinfo.h"
#include "e3dview.h"
#include "egfgl.h"
#include "medium.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "render.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace {

// Draws 3D layers and single viewport elements through OpenGL and delivers the pixels to a device
// context. eel3ddrw_Draw chooses the path: a layer goes through eel3ddrw_RenderFrame, an element
// through egfvport_ViewGeometry, egf3dvp_RenderOffscreen and a blit. Both meet in DrawFrame, which
// expects a current context and a positive size. Layer frames keep their camera and planes in a
// map of viewports between calls, while an element builds a fresh viewport from its own bytes each
// time. An off-screen frame belongs to whoever asked for it and goes through
// eel3dutl_FreeOffscreen once its pixels are copied.
constexpr uint32_t kNoColour = 0x8000000;
constexpr uint32_t kModelFormat = 0x24140000;

// The layers' viewports by (target id, layer id): ids are never reused within a process.
std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<E3D_Viewport>>& Viewports() {
    // Entries go only in eel3ddrw_ResetForTests; until then a viewport pointer stays valid however
    // many others are added.
    static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<E3D_Viewport>> v;
    return v;
}

struct Kept {
    bool on = false;
    std::vector<uint8_t> rows;
    int32_t width = 0, height = 0;
} g_kept;

void Keep(const E3D_OffscreenFrame& f) {
    if (!g_kept.on || !f.bits) return;
    // Rows of 24-bit pixels are padded to a multiple of four bytes: 5 pixels take 15 bytes and a
    // stride of 16. The copy has to be made before the frame is freed, because the bits go with
    // its bitmap.
    const size_t stride = (size_t(f.width) * 3 + 3) & ~size_t(3);
    const auto* b = static_cast<const uint8_t*>(f.bits);
    g_kept.rows.assign(b, b + stride * size_t(f.height));
    g_kept.width = f.width, g_kept.height = f.height;
}

uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0; }

// The 3D view record's model matrix (rows, its centre in elements 3, 7 and 11) as the
// viewport's rotation: the centre is the box's, placed by the model transform.
void ModelFromRecord(OBJ_Object* window, OBJ_Object* layer, double model[16]) {
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(model, identity, sizeof identity);
    OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
    const auto* r = page ? reinterpret_cast<const E3D_View3DHead*>(ISL_GetViewProperty(window, page, DOC_VIEW_3D_RECORD))
                         : nullptr;
    if (!r || !r->filled) return;
    double m[16];
    std::memcpy(m, r->model, sizeof m);
    m[3] = m[7] = m[11] = 0;
    // One infinity or NaN rejects the whole record, and so does a matrix of zeros, which would
    // collapse the model to a point; the identity copied in above then stands.
    bool any = false;
    for (double v : m)
        if (!std::isfinite(v)) return;
        else any = any || v != 0;
    if (any) std::memcpy(model, m, sizeof m);
}

// Sides may come in either order: left 100 and right 20 give a width of 80. The subtraction is
// done in 64 bits because opposite extremes would overflow 32.
struct Rect {
    int32_t left, right, top, bottom;
    int32_t Width() const { return int32_t(std::llabs(int64_t(right) - left)); }
    int32_t Height() const { return int32_t(std::llabs(int64_t(bottom) - top)); }
};

// The device rectangle of the display parameters: their display rectangle, or the whole
// display when it is empty.
Rect DeviceRect(const SEL_DSP* d) {
    Rect r{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    if (r.Width() == 0 || r.Height() == 0) r = Rect{0, d->displayWidth, 0, d->displayHeight};
    return r;
}

// The frame's reading of the display parameters.
E3D_RenderParams Params(const SEL_DSP* d, const Rect& r) {
    E3D_RenderParams p{};
    p.left = r.left, p.right = r.right, p.top = r.top, p.bottom = r.bottom;
    p.mode1 = d->renderWord1, p.mode2 = d->renderWord2, p.useMode1 = 1;
    p.overrideOn = d->overrideSwitch;
    p.overrideColour = d->overrideColour;
    return p;
}

void Components(uint32_t gui, float rgb[3]) {
    rgb[0] = float(gui & 0xFF) / 255.0f;
    rgb[1] = float((gui >> 8) & 0xFF) / 255.0f;
    rgb[2] = float((gui >> 16) & 0xFF) / 255.0f;
}

// Tells whether the bitmap behind dc has one bit a pixel. GetDIBits wants a bitmap that is not
// selected into a DC, so a 1 x 1 one takes its place while it is asked.
bool Monochrome(uint32_t dc) {
    const os::Handle one = os::bitmap::CreateCompatibleBitmap(dc, 1, 1);
    if (!one) return false;
    const os::Handle held = os::gdi::SelectObject(dc, one);
    os::bitmap::BitmapInfoHeader h{};
    // A zero bit count with no buffer asks GetDIBits for the bitmap's own format, written into
    // this header.
    h.size = 40, h.width = 0, h.height = 0, h.bitCount = 0;
    bool mono = false;
    if (held) {
        os::bitmap::GetDIBits(dc, held, 0, 0, nullptr, &h, nullptr, 0);
        mono = h.bitCount == 1;
        os::gdi::SelectObject(dc, held);
    }
    os::gdi::DeleteObject(one);
    return mono;
}

// The frame's bitmap: 1,024 pixels on its longer side, or (upTo) the visible size when that
// is no larger.
int32_t MakeOffscreen(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out, bool upTo = false) {
    if (!out) return -1;
    *out = E3D_OffscreenFrame{};
    // A zero width or height has no aspect: no bitmap and nothing drawn.
    if (width <= 0 || height <= 0) return -1;
    // The aspect is kept and the longer side becomes the cap: 3000 x 2000 gives 1024 x 683, and
    // 600 x 400 is enlarged to the same size unless upTo lets it stay 600 x 400.
    int32_t w = E3D_OFFSCREEN_CAP, h = E3D_OFFSCREEN_CAP;
    if (upTo && width <= E3D_OFFSCREEN_CAP && height <= E3D_OFFSCREEN_CAP) w = width, h = height;
    else if (width >= height) h = int32_t(std::lround(double(E3D_OFFSCREEN_CAP) * height / width));
    else w = int32_t(std::lround(double(E3D_OFFSCREEN_CAP) * width / height));
    // A very thin shape rounds to 0, as 5000 x 1 does (0.2), and a bitmap needs at least one
    // pixel.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    E3D_OffscreenFrame f{};
    f.width = w, f.height = h;
    f.dc = os::gdi::CreateCompatibleDC(dc);
    if (!f.dc) return -1;
    os::bitmap::BitmapInfoHeader bh{};
    bh.width = w, bh.height = h, bh.bitCount = 24;
    f.bitmap = os::bitmap::CreateDIBSection(f.dc, &bh, nullptr, 0, &f.bits);
    if (f.bitmap) f.previous = os::gdi::SelectObject(f.dc, f.bitmap);
    os::gl::PixelFormatDescriptor want{};
    want.size = sizeof want, want.version = 1;
    want.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL;
    want.colorBits = 24, want.depthBits = 32;
    // Device depth first; then formats 1 to 99 until one takes the bitmap.
    bool set = f.previous && os::gl::SetPixelFormat(f.dc, os::gl::ChoosePixelFormat(f.dc, &want), &want);
    for (int i = 1; f.previous && !set && i < 100; ++i) {
        os::gl::PixelFormatDescriptor d{};
        if (!os::gl::DescribePixelFormat(f.dc, i, sizeof d, &d)) break;
        if ((d.flags & want.flags) == want.flags && os::gl::SetPixelFormat(f.dc, i, &d)) set = true;
    }
    if (set) f.context = os::gl::CreateContext(f.dc);
    // Each failure above ends here with no context, so one call releases whatever had been made;
    // out stays cleared.
    if (!f.context) {
        eel3dutl_FreeOffscreen(&f);
        return -1;
    }
    *out = f;
    return 0;
}

// One frame into the current context: background, drawing state, projection, eye, lights and
// model transform, colours, clipping planes, the scene, overlays and sections, finished.
struct FrameJob {
    E3D_Viewport* viewport;
    const E3D_RenderParams* params;
    const SEL_DSP* dsp;
    E3D_Object* scene;
    OBJ_Object* layer;
    OBJ_Object* window;
    int32_t width, height;
    bool print, utility, mono;
    const double* box = nullptr;   // a viewport element's projection box, else the viewport's own
};

void DrawFrame(const FrameJob& j) {
    float bg[3];
    Components(SEL_CLOR_XlatCOLOURtoGUI(0, j.dsp), bg);
    egfvport_Clear(bg[0], bg[1], bg[2]);
    egfvport_SetDrawingState(j.params);

    const double* vb = j.viewport->box;
    const double ex = vb[1] - vb[0], ey = vb[3] - vb[2], ez = vb[5] - vb[4];
    // Half the diagonal is the radius of the sphere around the box, so 0.6 leaves a margin
    // whichever way the model is turned. A box of 3 x 4 x 12 has a diagonal of 13 and gives r =
    // 7.8 against a radius of 6.5.
    const double r = 0.6 * std::sqrt(ex * ex + ey * ey + ez * ez);
    double ortho[6] = {-r, r, -r, r, -6 * r, 6 * r};
    const double aspect = double(j.width) / double(j.height);
    // An element's box already has the aspect and the cut at the display's edges worked in by
    // egfvport_ViewGeometry, so it is taken as it is.
    if (j.box) std::memcpy(ortho, j.box, sizeof ortho);
    else if (std::fabs(aspect - 1.0) > 0.00001) {
        // The shorter side keeps 2r and the longer one shows more: 800 x 400 has aspect 2 and x
        // runs from -2r to 2r; 400 x 800 has 0.5 and y does.
        if (j.width > j.height) ortho[0] *= aspect, ortho[1] *= aspect;
        else ortho[2] /= aspect, ortho[3] /= aspect;
    }
    egfvport_SetProjection(j.viewport, j.params, j.width, j.height, ortho);
    egfvport_SetEye(j.viewport->eye);
    egfvport_SetViewport(j.width, j.height);
    j.viewport->glViewport[0] = 0, j.viewport->glViewport[1] = 0;
    j.viewport->glViewport[2] = int16_t(j.width > 32767 ? 32767 : j.width);
    j.viewport->glViewport[3] = int16_t(j.height > 32767 ? 32767 : j.height);
    egfvport_SetModelTransform(j.viewport->model, j.viewport->box, j.scene ? j.scene->u.scene.lightCount : 0,
                               j.scene ? j.scene->u.scene.lights : nullptr);
    E3D_AttrStack* stack = nullptr;
    EGF3D_CreateAttrStack(&stack);
    if (stack) {
        // White wins over a layer's own colour here, set on a copy since the parameters belong to
        // the caller.
        if (j.mono) {
            E3D_RenderParams white = *j.params;
            white.overrideColour = 0xFFFFFF;
            white.overrideOn = 1;
            EGF3D_SetOverrideColour(&white, stack);
        } else if (j.params->overrideOn == 1) {
            EGF3D_SetOverrideColour(j.params, stack);
        }
        EGF3D_SetDefaultAttrs(stack);
    }
    EgfGl* gl = egfgl_Table();
    if (gl && j.print) gl->LineWidth(2.0f);
    if (egf3dclp_AnyOn(j.viewport->clip)) egfvport_ApplyClipPlanes(j.viewport);
    else egf3dclp_DisableAll(j.viewport->clip);

    if (j.scene) {
        if (!e3dview_BoxDefined(&j.scene->box)) e3dview_SceneBox(j.layer, j.viewport->box);
        egf3dclp_DrawScene(j.scene, stack, j.print || j.utility);
        // The exchange library's extensions of the layer's scene (an element's frame has none).
        for (uint32_t op = 0; op < 2 && !j.box; ++op)
            if (j.scene->u.scene.caches.exchange[op]) {
                uint32_t block[12] = {IdOf(j.window), 6};
                EX3D_Process(op, block);
            }
    }
    // The overlays are the layer's frames': a viewport element's picture is its scene alone.
    OBJ_Object* page = j.box ? nullptr : OBJ_GetParentTrace(j.layer, __FILE__, __LINE__);
    if (page && ISL_GetViewProperty(j.window, page, DOC_VIEW_3D_BOUNDING_BOX) == 1) {
        egf3dclp_GlOff();
        e3dinfo_DrawBoxOutline(j.viewport, j.dsp);
    }
    if (!j.box) e3dinfo_DrawAxisTriad(j.viewport->model);
    if (egf3dclp_AnyOn(j.viewport->clip)) {
        egf3dclp_GlOff();
        // The first two planes get fixed colours, grey and blue, and honour the hide flag; later
        // planes are drawn in the colour they hold, flag or not.
        for (int i = 0; i < E3D_CLIP_PLANES; ++i) {
            E3D_ClippingPlane& p = j.viewport->clip[i];
            if (!p.enabled) continue;
            if (i == 0 && !(p.flags & E3D_CLIP_HIDE_SECTION)) egf3dclp_SetColour(&p, 0.75f, 0.75f, 0.75f, 0.35f);
            if (i == 1 && !(p.flags & E3D_CLIP_HIDE_SECTION)) egf3dclp_SetColour(&p, 0, 0, 1, 0.35f);
            if (i < 2 && (p.flags & E3D_CLIP_HIDE_SECTION)) continue;
            egf3dclp_DrawSection(&p);
        }
    }
    if (gl && j.print) gl->LineWidth(1.0f);
    EGF3D_DestroyAttrStack(stack);
    // Stays last: callers copy the bitmap's pixels with GDI as soon as this function returns.
    egfvport_FinishFrame();
}

} // namespace

int32_t eel3dutl_CreatePrintContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out) {
    return MakeOffscreen(dc, width, height, out);
}

int32_t egfvport_CreateBitmapContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out) {
    return MakeOffscreen(dc, width, height, out);
}

// An element of up to 1,024 pixels each way gets a bitmap of its exact size, so the copy needs no
// stretching.
int32_t egf3dvp_CreateFrameContext(uint32_t dc, int32_t width, int32_t height, E3D_OffscreenFrame* out) {
    return MakeOffscreen(dc, width, height, out, true);
}

// Takes a frame in any stage of completion, since each handle is tested first. The order matters:
// the context is released before it is deleted, the DC's first bitmap returns before the frame's
// own is deleted, and the DC goes last. The frame is cleared at the end, so a second call finds
// nothing to do.
void eel3dutl_FreeOffscreen(E3D_OffscreenFrame* f) {
    if (!f) return;
    if (f->context) {
        if (os::gl::CurrentContext() == f->context) os::gl::MakeCurrent(0, 0);
        os::gl::DeleteContext(f->context);
    }
    if (f->dc && f->previous) os::gdi::SelectObject(f->dc, f->previous);
    if (f->bitmap) os::gdi::DeleteObject(f->bitmap);
    if (f->dc) os::gdi::DeleteDC(f->dc);
    *f = E3D_OffscreenFrame{};
}

// Returns the same viewport for a window and layer from the first request on, so changes made to
// its camera, model or planes carry over to later frames. The map owns the result; it is null when
// either object is missing.
E3D_Viewport* eel3ddrw_Viewport(OBJ_Object* window, OBJ_Object* layer) {
    if (!window || !layer) return nullptr;
    auto& slot = Viewports()[{IdOf(window), IdOf(layer)}];
    if (!slot) {
        slot = std::make_unique<E3D_Viewport>();
        E3D_Viewport& v = *slot;
        e3dview_SceneBox(layer, v.box);
        e3dview_DefaultCamera(layer, v.eye);
        ModelFromRecord(window, layer, v.model);
        egf3dclp_DisableAll(v.clip);
    }
    return slot.get();
}

void eel3ddrw_KeepOffscreenForTests(int32_t on) {
    g_kept = Kept{};
    g_kept.on = on != 0;
}

// Null until a frame has been kept; the pointer holds until the next kept frame or a change of the
// switch.
const uint8_t* eel3ddrw_KeptOffscreen(int32_t* width, int32_t* height) {
    if (width) *width = g_kept.width;
    if (height) *height = g_kept.height;
    return g_kept.rows.empty() ? nullptr : g_kept.rows.data();
}

void eel3ddrw_ResetForTests() {
    Viewports().clear();
    e3dinfo_ResetForTests();
}

// Window frames draw straight into the window's context; print and utility frames draw into a
// bitmap that is stretched onto the caller's DC. Three things are borrowed on the way and handed
// back: the colour override in the display parameters, gui->dc and the floating-point environment.
void eel3ddrw_RenderFrame(E3D_DrawRequest* rq) {
    if (!rq || !rq->params || !rq->target) return;
    SEL_DSP* dsp = rq->params;
    const uint32_t savedColour = dsp->overrideColour;
    const int32_t savedSwitch = dsp->overrideSwitch;
    OBJ_Object* window = rq->window;
    OBJ_Object* layer = rq->layer;
    EEL_EDTDESC* edit = e3d::EditOfLayer(layer);
    const int32_t type = window ? OBJ_GetTypeTrace(window, __FILE__, __LINE__) : 0;
    if (!edit || (type != OBJ_TYPE_DOCWIN && type != OBJ_TYPE_PRINTSTATE && type != OBJ_TYPE_UTILINFO)) return;
    E3D_Viewport* viewport = eel3ddrw_Viewport(window, layer);
    if (!viewport) return;
    E3D_Object* scene = e3d::FindScene(edit);
    if (scene && e3dview_BoxDefined(&scene->box)) {
        // The viewport outlives the frame, so its box is renewed each time from the scene, which
        // may have changed since.
        const E3D_Box& b = scene->box;
        const double box[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
        std::memcpy(viewport->box, box, sizeof box);
    }
    // Degenerate geometry makes infinities, never traps.
    std::fenv_t env;
    // From here on, a return has to put env back first.
    std::feholdexcept(&env);

    COM_GUI* gui = rq->target;
    const uint32_t callerDC = gui->dc;
    const Rect device = DeviceRect(dsp);
    E3D_OffscreenFrame off{};
    const bool print = type == OBJ_TYPE_PRINTSTATE, utility = type == OBJ_TYPE_UTILINFO;
    bool mono = false;
    uint32_t dc = callerDC, context = 0;
    int32_t width = device.Width(), height = device.Height();
    if (print || utility) {
        if (utility) mono = Monochrome(callerDC);
        const int32_t made = print ? eel3dutl_CreatePrintContext(callerDC, width, height, &off)
                                   : egfvport_CreateBitmapContext(callerDC, width, height, &off);
        if (made != 0) {
            std::feupdateenv(&env);
            return;
        }
        dc = off.dc, context = off.context, width = off.width, height = off.height;
        // Code that draws through the GUI record sees the bitmap's DC from here; each way out sets
        // callerDC again.
        gui->dc = dc;
    } else {
        // The handle lies in raw bytes of the GUI record, so it is copied out with memcpy and not
        // read through a cast pointer.
        std::memcpy(&context, gui->views + E3D_GUI_GL_FIELD, sizeof context);
        // A window that made no context of its own gets one in its GUI record, released
        // with the window's other contexts (selector 6).
        auto* own = reinterpret_cast<COM_GUI*>(ISL_GetProperty(window, ISL_WINPROP_GUI));
        if (!context && own) std::memcpy(&context, own->views + E3D_GUI_GL_FIELD, sizeof context);
        if (!context && own && gui->hwnd) {
            OBJ_Object* page = OBJ_GetParentTrace(layer, __FILE__, __LINE__);
            context = e3dview_CreateWindowContext(gui->hwnd, page ? uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) : 0);
            std::memcpy(own->views + E3D_GUI_GL_FIELD, &context, sizeof context);
        }
    }
    if (!context || width <= 0 || height <= 0 || egfvport_MakeCurrent(dc, context) != 1) {
        gui->dc = callerDC;
        eel3dutl_FreeOffscreen(&off);
        std::feupdateenv(&env);
        return;
    }
    const uint32_t layerColour = uint32_t(ISL_GetViewProperty(window, layer, DOC_VIEW_COLOUR));
    // Changed only after the last early return, so one restore at the end is enough, and before
    // Params, which copies the override fields.
    if (layerColour != kNoColour) dsp->overrideColour = layerColour, dsp->overrideSwitch = 1;
    E3D_RenderParams params = Params(dsp, device);
    e3dinfo_Report(gui, gui->hwnd);

    DrawFrame(FrameJob{viewport, &params, dsp, scene, layer, window, width, height, print, utility, mono});

    if (print || utility) {
        const int32_t x = print ? device.left : 0, y = print ? device.top : 0;
        os::gdi::StretchBlt(callerDC, x, y, device.Width(), device.Height(), off.dc, 0, 0, off.width, off.height,
                            0x00CC0020);
        Keep(off);
        gui->dc = callerDC;
        eel3dutl_FreeOffscreen(&off);
    }
    dsp->overrideColour = savedColour;
    dsp->overrideSwitch = savedSwitch;
    std::feupdateenv(&env);
}

// Looks at direct children only and returns the first whose edit holds a scene, so sibling order
// decides between several.
OBJ_Object* eel3dutl_FindScene(OBJ_Object* object) {
    for (OBJ_Object* c = object ? OBJ_GetFirstChildTrace(object, __FILE__, __LINE__) : nullptr; c;
         c = OBJ_GetNextSiblingTrace(c, __FILE__, __LINE__))
        if (e3d::FindScene(e3d::EditOfLayer(c))) return c;
    return nullptr;
}

namespace {

// The layer whose scene an element shows: the layer's own, else its page's first with one.
OBJ_Object* SceneLayer(OBJ_Object* layer) {
    if (!layer) return nullptr;
    if (e3d::FindScene(e3d::EditOfLayer(layer))) return layer;
    return eel3dutl_FindScene(OBJ_GetParentTrace(layer, __FILE__, __LINE__));
}

bool Finite(const E3D_ViewportBody& b) {
    for (float v : b.view)
        if (!std::isfinite(v)) return false;
    for (float v : b.camera)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

// Works out where an element falls on the display and which part of the scene's projection its
// visible part shows. It also writes the up vector into the element itself, and
// egf3dvp_RenderOffscreen reads it there, so this has to run first.
int32_t egfvport_ViewGeometry(OBJ_Object* layer, EEL_OBJECT* e, const MPL_Map* map, const SEL_DSP* dsp,
                              E3D_ElementGeometry* g) {
    if (!g) return -1;
    *g = E3D_ElementGeometry{};
    g->aspect = 1.0;
    if (!e || !map || !dsp || EGF_GetObjectClass(e) != EEL_CLASS_VIEWPORT) return -1;
    MPL_Point p[4];
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        if (MPL_PT_XWORKtoDISP(&e->u.viewport.corners[i], &p[i], map) != 0) return -1;
        minX = std::min(minX, p[i].x), minY = std::min(minY, p[i].y);
        maxX = std::max(maxX, p[i].x), maxY = std::max(maxY, p[i].y);
    }
    auto at = [&](int i, int32_t x, int32_t y) { return p[i & 3].x == x && p[i & 3].y == y; };
    int top = -1;
    // Display y grows downwards, so the corner at both minima is the upper left. None is found for
    // an element turned off the axes, and then turn 5 and the corners' box stay.
    for (int i = 0; i < 4 && top < 0; ++i)
        if (at(i, minX, minY)) top = i;
    g->quarterTurn = 5;
    MPL_Rect full{minX, maxX, minY, maxY};   // an element off the display's axes: its corners' box
    if (top >= 0) {
        static const int32_t plain[4] = {1, 4, 3, 2}, mirrored[4] = {2, 1, 4, 3};
        // Which neighbour sits at the lower left tells turning from mirroring. With corner 0 at
        // the upper left, corner 3 below it gives turn 1; corner 1 below it gives turn 2 and sets
        // mirrored.
        if (at(top + 3, minX, maxY)) g->quarterTurn = plain[top];
        else if (at(top + 1, minX, maxY)) g->quarterTurn = mirrored[top], g->mirrored = 1;
        const MPL_Point& a = p[top];
        const MPL_Point& b = p[(top + 2) & 3];
        full = MPL_Rect{a.x, b.x, a.y, b.y};
    }
    const Rect device = DeviceRect(dsp);
    const MPL_Rect dev{device.left, device.right, device.top, device.bottom};
    MPL_Rect vis{};
    const bool overlap = MPL_RectsIntersect(&full, &dev) != 0;
    if (overlap) MPL_FindRectsIntersect(&full, &dev, &vis);
    const double W = std::fabs(double(full.x2) - full.x1), H = std::fabs(double(full.y2) - full.y1);
    if (overlap) {
        g->width = int32_t(std::llabs(int64_t(vis.x2) - vis.x1));
        g->height = int32_t(std::llabs(int64_t(vis.y2) - vis.y1));
        g->visible[0] = vis.x1, g->visible[1] = vis.x2, g->visible[2] = vis.y1, g->visible[3] = vis.y2;
    }
    // Taken from the whole element, not its visible part, so that scrolling it partly off the
    // display leaves the picture's proportions alone.
    g->aspect = W > 0 && H > 0 ? W / H : 1.0;

    OBJ_Object* owner = SceneLayer(layer);
    if (!owner) return -1;
    double sb[6];
    e3dview_SceneBox(owner, sb);
    const double ex = sb[1] - sb[0], ey = sb[3] - sb[2], ez = sb[5] - sb[4];
    const double r = 0.6 * std::sqrt(ex * ex + ey * ey + ez * ez);
    double* box = g->box;
    box[0] = -r, box[1] = r, box[2] = -r, box[3] = r, box[4] = -6 * r, box[5] = 6 * r;
    // A small model still gets a depth range of 4: r = 0.1 would give only -0.6 to 0.6.
    if (6 * r < 2.0) box[4] = -2, box[5] = 2;
    if (std::fabs(g->aspect - 1.0) > 0.00001) {
        if (g->aspect > 1) box[0] *= g->aspect, box[1] *= g->aspect;
        else box[2] /= g->aspect, box[3] /= g->aspect;
    }
    // The up vector follows the element's quarter turn.
    E3D_ViewportBody body;
    std::memcpy(&body, e->u.viewport.opaque, sizeof body);
    static const float up[5][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    // Turns 2, 3 and 4 pick rows 1, 2 and 3; turn 1 and the off-axis 5 both keep up at (0, 1).
    const int q = g->quarterTurn >= 2 && g->quarterTurn <= 4 ? g->quarterTurn - 1 : 0;
    body.camera[6] = up[q][0], body.camera[7] = up[q][1], body.camera[8] = 0;
    std::memcpy(e->u.viewport.opaque, &body, sizeof body);

    if (overlap && W > 0 && H > 0) {
        auto cut = [](double v, double f, double span) { return v == f ? 0.0 : (v - f) / span; };
        const double fL = cut(vis.x1, full.x1, W), fR = cut(vis.x2, full.x2, W);
        const double fT = cut(vis.y1, full.y1, H), fB = cut(vis.y2, full.y2, H);
        const double X = g->aspect > 1 ? 2 * r * g->aspect : 2 * r, Y = g->aspect > 1 ? 2 * r : 2 * r / g->aspect;
        // An element from x = 0 to 200 and 100 high has aspect 2; with r = 1 its box runs from -2
        // to 2. If the display hides the first 50 pixels, fL is 0.25, X is 4 and the left edge
        // moves to -1, so the scale per pixel is kept.
        box[0] += X * std::fabs(fL), box[1] -= X * std::fabs(fR);
        // Display y runs against box y: the part lost at the bottom raises the minimum, the part
        // lost at the top lowers the maximum.
        box[2] += Y * std::fabs(fB), box[3] -= Y * std::fabs(fT);
    }
    // A left edge greater than the right makes the projection flip. Done last, so that the cuts
    // above work on ordered edges.
    if (g->mirrored) box[0] = -box[0], box[1] = -box[1];
    return 0;
}

// Draws the element's scene into a new frame and returns off, which the caller must free; on null
// nothing is left to free. The viewport is a local one, so a layer's kept camera is neither used
// nor changed. The frame's context stays current on success.
E3D_OffscreenFrame* egf3dvp_RenderOffscreen(OBJ_Object* window, OBJ_Object* layer, EEL_OBJECT* e, uint32_t dc,
                                            const SEL_DSP* dsp, const double box[6], int32_t w, int32_t h,
                                            E3D_OffscreenFrame* off) {
    OBJ_Object* owner = SceneLayer(layer);
    E3D_Object* scene = owner ? e3d::FindScene(e3d::EditOfLayer(owner)) : nullptr;
    if (!off || !e || !dsp || !scene || scene->type != E3D_SCENE) return nullptr;
    if (egf3dvp_CreateFrameContext(dc, w, h, off) != 0) return nullptr;
    E3D_Viewport v{};
    E3D_ViewportBody body;
    std::memcpy(&body, e->u.viewport.opaque, sizeof body);
    const bool finite = Finite(body);
    for (int i = 0; i < 16; ++i) v.model[i] = finite ? body.view[i] : (i % 5 == 0);
    for (int i = 0; i < 9; ++i) v.eye[i] = finite ? body.camera[i] : 0;
    // An eye at the origin counts as no camera and takes the default, but a stored up vector
    // survives: it carries the element's quarter turn.
    if (v.eye[0] == 0 && v.eye[1] == 0 && v.eye[2] == 0) {
        const double up[3] = {v.eye[6], v.eye[7], v.eye[8]};
        e3dview_DefaultCamera(owner, v.eye);
        if (up[0] != 0 || up[1] != 0 || up[2] != 0) std::memcpy(v.eye + 6, up, sizeof up);
    }
    e3dview_SceneBox(owner, v.box);
    egf3dclp_DisableAll(v.clip);
    if (egfvport_MakeCurrent(off->dc, off->context) != 1) {
        eel3dutl_FreeOffscreen(off);
        return nullptr;
    }
    // The size asked for goes into the parameters, the bitmap's real size into the job, because
    // the cap may have made them differ.
    const E3D_RenderParams params = Params(dsp, Rect{0, w, 0, h});
    DrawFrame(FrameJob{&v, &params, dsp, scene, owner, window, off->width, off->height, false, true, false, box});
    Keep(*off);
    return off;
}

int32_t egf3dvp_CopyToDevice(EEL_OBJECT* e, const EEL_DrwContext* c) {
    if (!c || !c->gui || !c->dsp) return -1;
    E3D_ElementGeometry g{};
    if (egfvport_ViewGeometry(c->layer, e, c->map, c->dsp, &g) != 0) return -1;
    // No width or height has no aspect: nothing made, nothing drawn.
    if (g.width <= 0 || g.height <= 0) return -1;
    E3D_OffscreenFrame off{};
    if (!egf3dvp_RenderOffscreen(c->window, c->layer, e, c->gui->dc, c->dsp, g.box, g.width, g.height, &off)) return -1;
    // The frame at the visible size, or stretched from the capped one.
    const int32_t x0 = std::min(g.visible[0], g.visible[1]), y0 = std::min(g.visible[2], g.visible[3]);
    if (off.width == g.width && off.height == g.height)
        os::gdi::BitBlt(c->gui->dc, x0, y0, g.width, g.height, off.dc, 0, 0, 0x00CC0020);
    else
        os::gdi::StretchBlt(c->gui->dc, x0, y0, g.width, g.height, off.dc, 0, 0, off.width, off.height, 0x00CC0020);
    eel3dutl_FreeOffscreen(&off);
    return 0;
}

// Makes a paste element holding the picture of a viewport element. The caller owns the result;
// null means nothing was made. A missing window, map or set of display parameters is looked up
// from the layer.
EEL_OBJECT* egfvport_DrawImage(OBJ_Object* window, OBJ_Object* layer, EEL_OBJECT* e, const MPL_Map* map,
                               const SEL_DSP* dsp, int32_t width, int32_t height, int32_t depth) {
    if (!e || !layer) return nullptr;
    if (!window) {
        // The first document window of the layer's document.
        auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_LIST, 0, 0));
        for (OBJ_Object* v = list ? OBJ_GetFirstChildTrace(list, __FILE__, __LINE__) : nullptr; v && !window;
             v = OBJ_GetNextSiblingTrace(v, __FILE__, __LINE__))
            if (OBJ_GetTypeTrace(v, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN) window = v;
        if (list) OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
        if (!window) return nullptr;
    }
    if (!map) map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(window, layer, DOC_VIEW_MAP));
    if (!dsp) dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(window, layer, DOC_VIEW_DISPLAY_PARAMS));
    E3D_ElementGeometry g{};
    if (egfvport_ViewGeometry(layer, e, map, dsp, &g) != 0) return nullptr;
    if (width == 0 || height == 0) width = g.width, height = g.height;
    // Sizes outside 1 to 256 are replaced, keeping the element's aspect: 600 x 300 with aspect 2
    // becomes 256 x 128. An aspect below 1 / 256 truncates the width to 0, which the next test
    // refuses.
    if (width < 1 || width > 256 || height < 1 || height > 256) {
        if (g.aspect < 1) width = int32_t(g.aspect * 256), height = 256;
        else width = 256, height = int32_t(256 / g.aspect);
    }
    // No width or height has no aspect: nothing made.
    if (width <= 0 || height <= 0) return nullptr;
    E3D_OffscreenFrame off{};
    if (!egf3dvp_RenderOffscreen(window, layer, e, 0, dsp, g.box, width, height, &off)) return nullptr;
    const EEL_POINT* c = e->u.viewport.corners;
    const int32_t mer[4] = {c[0].x, c[2].x, c[0].y, c[2].y};
    EEL_OBJECT* paste = EGF3D_CreatePasteFromDC(off.dc, depth, off.width, off.height, mer);
    eel3dutl_FreeOffscreen(&off);
    return paste;
}

// Mode 0 draws the layer, mode 2 an element; other modes draw nothing. The result is 0 on each
// path, so it says nothing about whether a picture was made.
int32_t eel3ddrw_Draw(void* element, int32_t mode, E3D_DrawRequest* rq, int32_t depth) {
    (void)element, (void)depth;
    if (!rq) return 0;
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(rq->layer));
    bool exchange = false;
    if (scene && scene->u.scene.caches.exchangeSwitch) {
        OBJ_Object* page = rq->layer ? OBJ_GetParentTrace(rq->layer, __FILE__, __LINE__) : nullptr;
        exchange = page && uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) == kModelFormat;
    }
    if (exchange) {
        uint32_t block[14] = {11, IdOf(rq->window)};
        EX3D_Process(3, block);
    }
    if (mode == 0) eel3ddrw_RenderFrame(rq);
    // An element shows the whole model: nothing hidden or highlighted by the window's picks.
    if (mode == 2 && exchange) egf3dpgn_ClearPatchStates(scene);
    // Mode 1's paste element does not fit the entry's 32-bit result: callers take it from
    // egfvport_DrawImage, and the entry makes none that nobody would free.
    // The element library's drawing record: the request's first twelve slots.
    if (mode == 2) egf3dvp_CopyToDevice(static_cast<EEL_OBJECT*>(element), reinterpret_cast<const EEL_DrwContext*>(rq));
    return 0;
}
