// Random element records (coordinates near the 32-bit limits, zero radii, equal points,
// counts up to 20,000) through the measurement readout and the object snap's key points:
// rows stay finite, nothing reads past the points it was given.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edit_fuzz_world.h"
#include "edt_draw.h"
#include "vx/cfg.h"
#include "vx/rmm.h"

namespace win = os::window;

namespace {

constexpr int32_t kTools[] = {1235, 1236, 1237, 1238, 1239, 1240, 1241, 1242, 1243, 1250, 1253};
// Random picks a container's members from indexes 1 to 11 only, so 1 and 33 must stay first and
// last to be kept out of other containers.
constexpr uint32_t kKinds[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 26, 33};

// These pointers are looked up once in Make and used for every input.
struct World : edtfuzz::EditWorld {
    EDT_BuildArea* area = nullptr;
    SEL_DSP* view = nullptr;
    const MPL_Map* map = nullptr;
};

// The page must be open before the lookups, which all go through its document window. As the
// result is kept in a static, a failure here ends every input early.
World* Make() {
    auto* w = new World;
    if (!edtfuzz::StartEngine(w, "edtsnapfuzz-") || !edtfuzz::OpenEditPage(w, "VxFuzzPlain")) return nullptr;
    w->area = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(w->docwin, 116));
    w->view = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(w->docwin, w->page, DOC_VIEW_DISPLAY_PARAMS));
    w->map = vx::edt::LayerMap(w->docwin, w->edit);
    // The readout runs while a measurement window is open.
    win::RegisterClass("VxFuzzMeasure", nullptr);
    COM_SetMeasurementWnd(win::CreateWindow("VxFuzzMeasure", "", 0, 0, win::Rect{0, 0, 10, 10}));
    vx::edt::InstallDrawingTools();
    return w;
}

// One reader is passed by reference through the whole run, so each value read moves the position
// for the next.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    // Little-endian, with missing bytes read as 0: 34 12 in hex gives 0x1234. At most 4 bytes may
    // be asked for, or the shift would exceed 32 bits.
    uint32_t U(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && p < end; i++) v |= uint32_t(*p++) << (8 * i);
        return v;
    }
    // Coordinates cluster at the interesting values.
    int32_t Coord() {
        // Remainders 0 and 1 land within 255 of a limit without overflowing, 2 is zero, and 3 to 5
        // take any 32-bit value. Once the input has run out, the selector reads 0, so further
        // coordinates are INT32_MAX rather than 0.
        switch (U(1) % 6) {
        case 0: return INT32_MAX - int32_t(U(1));
        case 1: return INT32_MIN + int32_t(U(1));
        case 2: return 0;
        default: return int32_t(U(4));
        }
    }
    MPL_Point Point() { return {Coord(), Coord()}; }
};

// Rows of kinds 10, 12 and 14 hold doubles from byte 8 of the value: one for kind 10, two for the
// others. The unread second stays 0 and so passes.
void CheckRows(const EDT_BuildArea* a) {
    for (int i = 0; i < 25; i++) {
        const EDT_MeasurementRow& r = a->measurementRows[i];
        if (r.kind == 10 || r.kind == 12 || r.kind == 14) {
            double v[2] = {};
            memcpy(v, r.value + 8, r.kind == 10 ? 8 : 16);
            if (!std::isfinite(v[0]) || !std::isfinite(v[1])) __builtin_trap();
        }
    }
}

// A random element of a kind with key points; its point lists are blocks of their own.
EEL_OBJECT* Random(Reader& in, uint32_t kind, int depth, std::vector<void*>& blocks) {
    // The caller owns the element and, separately, every block added to blocks, including those of
    // nested members. The blocks must outlive all use of the element.
    EEL_OBJECT* e = EEL_AllocObject(kind);
    if (!e) return nullptr;
    auto points = [&](uint32_t n) {
        // A count of 0 still allocates one point, so a null result means only that the allocation
        // failed.
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(n ? n : 1, sizeof(EEL_POINT), VX_HERE));
        if (p) {
            blocks.push_back(p);
            // Only the first 64 points use up input and the rest repeat them, p[130] being p[2],
            // so a short input can still make a list of thousands.
            for (uint32_t i = 0; i < n; i++) p[i] = i < 64 ? in.Point() : p[i % 64];
        }
        return p;
    };
    switch (kind) {
    case 1:
    case 33:
        // Zero to three members. The depth limit would stop the recursion if containers were ever
        // drawn as members.
        for (uint32_t i = 0, n = in.U(1) % 4; depth < 3 && i < n; i++)
            if (EEL_OBJECT* m = Random(in, kKinds[in.U(1) % 11 + 1], depth + 1, blocks)) EEL_AppendObject(e, m);
        if (kind == 33) e->u.path.outlineMode = in.U(1) & 3;
        break;
    case 3:
    case 9: {
        const uint32_t n = in.U(2) % 20001;
        e->u.polygon.points = points(n);
        // The count drops to 0 when the allocation failed, so a null list never claims points.
        e->u.polygon.pointCount = e->u.polygon.points ? n : 0;
        e->u.polygon.curveFlags = in.U(1) & 3;
        break;
    }
    case 8: {
        const uint32_t n = in.U(2) % 20001;
        e->u.polyline.points = points(n);
        e->u.polyline.pointCount = e->u.polyline.points ? n : 0;
        break;
    }
    case 4:
        e->u.arc.centre = in.Point();
        // An odd byte gives a zero radius.
        e->u.arc.radius = in.U(1) & 1 ? MPL_Point{0, 0} : in.Point();
        e->u.arc.startAngle = int32_t(in.U(4)), e->u.arc.endAngle = int32_t(in.U(4));
        break;
    case 5: e->u.line.start = in.Point(), e->u.line.end = in.U(1) & 1 ? e->u.line.start : in.Point(); break;
    case 7: e->u.arrow.tail = in.Point(), e->u.arrow.tip = in.Point(); break;
    case 6:
    case 14:
        e->u.ellipse.centre = in.Point();
        e->u.ellipse.corner = in.U(1) & 1 ? e->u.ellipse.centre : in.Point();
        e->u.ellipse.rotation = int32_t(in.U(4));
        e->u.ellipse.startAngle = int32_t(in.U(4)), e->u.ellipse.endAngle = int32_t(in.U(4));
        break;
    case 10:
        e->u.text.anchor = in.Point();
        // The four sides are drawn independently, so the rectangle may be inverted or span nearly
        // the whole 32-bit range.
        e->u.text.mer = EEL_MER{in.Coord(), in.Coord(), in.Coord(), in.Coord()};
        break;
    case 12:
        e->u.paste.rect = EEL_MER{in.Coord(), in.Coord(), in.Coord(), in.Coord()};
        e->u.paste.rotation = int32_t(in.U(2));
        break;
    // Kind 26 comes here and keeps what EEL_AllocObject gave it.
    default: break;
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Make();
    if (!w || !w->gui || !w->area || !w->map || size < 2) return 0;
    Reader in{data, data + size};
    // The tool is selected first, because the branches below fill the area's element according to
    // its type.
    iEDT_SelectTool(w->gui, w->edit, kTools[in.U(1) % (sizeof kTools / sizeof kTools[0])]);
    EDT_BuildArea* a = w->area;
    // The element under construction: its points in the point buffer, the moving one after.
    EEL_POINT* buffer = reinterpret_cast<EEL_POINT*>(a->points);
    // The loop below writes indexes 0 to n, one more than the count. With a buffer of 100 points,
    // n is at most 98 and 99 points are written.
    const uint32_t n = in.U(2) % (EDT_POINT_BUFFER_POINTS - 1);
    for (uint32_t i = 0; i <= n; i++) buffer[i] = i < 64 ? in.Point() : buffer[i % 64];
    EEL_OBJECT& e = a->element;
    if (EGF_GetObjectClass(&e) == EEL_CLASS_POLYGON) e.u.polygon.points = buffer, e.u.polygon.pointCount = n;
    else if (EGF_GetObjectClass(&e) == EEL_CLASS_POLYLINE) e.u.polyline.points = buffer, e.u.polyline.pointCount = n;
    else if (EGF_GetObjectClass(&e) == EEL_CLASS_ELLIPSE) {
        e.u.ellipse.centre = in.Point(), e.u.ellipse.corner = in.Point();
        e.u.ellipse.startAngle = int32_t(in.U(4)), e.u.ellipse.endAngle = int32_t(in.U(4));
    } else if (e.type == 5) e.u.line.start = in.Point();
    else if (e.type == 7) e.u.arrow.tail = in.Point();
    a->gesture = in.U(1) & 1;
    a->currentPoint[0] = in.Coord(), a->currentPoint[1] = in.Coord();
    a->snapMarker[0] = 0;
    meas_UpdateReadout(w->docwin, w->view, w->map);
    CheckRows(a);
    // The list is the area's own point buffer, lent for the readout, so types 8 and 9 drop it
    // before the tool is deselected.
    if (e.type == 9 || e.type == 8) e.u.polygon.points = nullptr, e.u.polyline.points = nullptr;
    // Key points of random elements.
    for (int i = 0; i < 4 && in.p < in.end; i++) {
        std::vector<void*> blocks;
        // All thirteen kinds are possible here, the containers 1 and 33 included.
        const uint32_t kind = kKinds[in.U(1) % (sizeof kKinds / sizeof kKinds[0])];
        EEL_OBJECT* el = Random(in, kind, 0, blocks);
        if (!el) continue;
        const MPL_Point cursor = in.Point();
        MPL_Point out{};
        int32_t d = 0;
        // Single bits, then 0x9F, which is all of them together except 256. The modulo 8 below
        // must match the number of entries.
        const int32_t masks[] = {256, 1, 2, 4, 8, 16, 128, 0x9F};
        // The outputs are not examined; the call itself is the test, with each list in a block of
        // its own size.
        snap_ElementPoint(w->edit, kind, el, &cursor, &out, &d, masks[in.U(1) % 8], w->map);
        // The lists are the blocks above: the element forgets them before it goes.
        std::vector<EEL_OBJECT*> stack{el};
        // Walks nested members with a stack of its own, because their lists are in blocks too.
        while (!stack.empty()) {
            EEL_OBJECT* x = stack.back();
            stack.pop_back();
            if (x->type == 3 || x->type == 9) x->u.polygon.points = nullptr, x->u.polygon.pointCount = 0;
            if (x->type == 8) x->u.polyline.points = nullptr, x->u.polyline.pointCount = 0;
            EEL_OBJECT* m = nullptr;
            if (x->type == 1 || x->type == 33)
                while (EEL_GetNextObject(x, &m, EEL_FILTER_OWN_ALL) && m) stack.push_back(m);
        }
        EEL_DestroyObject(el);
        // Freed only after the element is gone, and once each, since no element points at them any
        // more.
        for (void* b : blocks) RMM_Free(b);
    }
    iEDT_DeselectTool(w->gui, w->edit);
    return 0;
}
