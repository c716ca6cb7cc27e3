// Picking: the selection pass, the toggle over the pick cache and the highlight lists.
#include "e3dpick.h"

#include <cstring>
#include <set>
#include <vector>

#include "e3dmem.h"
#include "e3dobj.h"
#include "e3dview.h"
#include "eel3ddrw.h"
#include "egfgl.h"
#include "medium.h"
#include "os/gl.h"
#include "os/window.h"
#include "render.h"
#include "vx/com.h"
#include "vx/isl.h"

namespace {

constexpr const char* kPickModule = "e3dpick";
const float kHighlight[4] = {1.0f, 0.55f, 0.0f, 1.0f};
const float kFaceHighlight[4] = {1.0f, 0.8f, 0.0f, 1.0f};
const float kBlack[4] = {0, 0, 0, 1};
// The marker lists' look: pickable edges and vertices, and their highlights.
constexpr float kEdgeMarkerWidth = 2.0f, kVertexMarkerSize = 6.0f;
const float kEdgeMarker[3] = {0.2f, 0.2f, 0.9f}, kEdgeHighlight[3] = {1.0f, 0.55f, 0.0f};
const float kVertexMarker[3] = {0.9f, 0.2f, 0.2f}, kVertexHighlight[3] = {1.0f, 0.8f, 0.0f};

// The highlight table: a group per selected object, the names it painted. It grows with the
// selection (bounded by the pick cache), never past its end.
struct Table {
    std::vector<std::vector<uint32_t>> groups;
    std::set<uint32_t> selectedFaces, selectedEdges;
    // The sizes of the selection buffers last tried, for e3dpick_LastBuffers; the second is zero
    // when one try was enough.
    uint32_t buffers[2] = {0, 0};
} g_pick;

// Gives the cache as it stands, without building it: the count is 0 and the result null until
// e3dpick_BuildCache has run. The records are the scene's, so changes made through the pointer
// stay.
E3D_PickRecord* Records(E3D_Object* scene, uint32_t* count) {
    E3D_SceneCaches& c = scene->u.scene.caches;
    *count = c.pickCache ? c.pickCount : 0;
    return static_cast<E3D_PickRecord*>(c.pickCache);
}

// Gathers one record per occurrence of each primitive below o, following instances into what they
// reference. The depth limit ends a cycle of instances, and a primitive reached twice is recorded
// at the first visit only.
void Collect(E3D_Object* o, std::vector<E3D_PickRecord>& out, std::set<E3D_Object*>& seen, int depth) {
    if (!o || depth > 1000) return;
    if (o->type == E3D_PRIMITIVE) {
        if (!seen.insert(o).second) return;
        const auto* b = static_cast<const E3D_ListBlock*>(o->u.prim.listBlock);
        if (!b || !b->first || b->kind != 20) return;
        // Each occurrence has six consecutive list numbers, and the first is its name. A block
        // starting at 100 with count 18 gives records 100, 106 and 112.
        for (uint32_t i = 0; i < b->count / 6; ++i) out.push_back({b->first + 6 * i, o, b->first, 0, 0});
        return;
    }
    if (o->type == E3D_INSTANCE) return Collect(o->u.instance.referenced, out, seen, depth + 1);
    if (!e3d::IsContainer(o->type)) return;
    for (E3D_Object* c = e3d::Children(o)->first; c; c = c->next) Collect(c, out, seen, depth + 1);
}

// Face j of occurrence k of a part renderer's primitive: its name.
uint32_t FaceName(const E3D_PickRecord& r, uint32_t j) {
    const auto* face = static_cast<const E3D_ListBlock*>(r.primitive->u.prim.partLists[0]);
    // Faces take two list numbers per occurrence: the name, and after it the list that holds its
    // highlight. With face[j].first 200, base 100 and list 112, the occurrence is 2 and the name
    // 204; its highlight list is 205.
    return face[j].first + 2 * ((r.list - r.base) / 6);
}

uint32_t FaceCount(const E3D_PickRecord& r) {
    return r.primitive->u.prim.partLists[0] ? r.primitive->u.prim.partCounts[0] : 0;
}

// The edge (kind 1) and vertex (kind 2) parts of a record's primitive, and their names:
// the part's list number plus the occurrence's.
uint32_t PartCount(const E3D_PickRecord& r, int kind) {
    return r.primitive->u.prim.partLists[kind] ? r.primitive->u.prim.partCounts[kind] : 0;
}
uint32_t Occurrence(const E3D_PickRecord& r) { return (r.list - r.base) / 6; }
E3D_EdgePart& EdgeOf(const E3D_PickRecord& r, uint32_t j) { return static_cast<E3D_EdgePart*>(r.primitive->u.prim.partLists[1])[j]; }
E3D_VertexPart& VertexOf(const E3D_PickRecord& r, uint32_t j) {
    return static_cast<E3D_VertexPart*>(r.primitive->u.prim.partLists[2])[j];
}
// Edges and vertices take one list number per occurrence, not two: the name is also the list
// CompilePart writes the highlight to. A part with first 300 is named 302 in occurrence 2.
uint32_t PartName(const E3D_PickRecord& r, int kind, uint32_t j) {
    return (kind == 1 ? EdgeOf(r, j).first : VertexOf(r, j).first) + Occurrence(r);
}

// The scene's edge (kind 1) or vertex (kind 2) marker list: every occurrence's edges or
// vertices under their names, in the marker colour, each calling its own list (its
// highlight colour) before its points. The list is made when the scene has none.
void CompileMarkers(EgfGl* gl, E3D_Object* scene, int kind) {
    E3D_SceneCaches& c = scene->u.scene.caches;
    // Kind 1 uses lists[2] and kind 2 lists[3], the same indexes as their pick switches.
    uint32_t& list = c.lists[kind + 1];
    if (!list || !gl->IsList(list)) list = gl->GenLists(1);
    if (!list) return;
    uint32_t n = 0;
    const E3D_PickRecord* r = Records(scene, &n);
    gl->NewList(list, GL_COMPILE);
    // A name of its own on the stack, whatever the scene's list left there.
    gl->PushName(0);
    for (uint32_t i = 0; i < n; ++i) {
        if (!PartCount(r[i], kind)) continue;
        const E3D_PrimitiveBody& p = r[i].primitive->u.prim;
        const uint32_t k = Occurrence(r[i]);
        gl->MatrixMode(GL_MODELVIEW);
        gl->PushMatrix();
        if (p.occurrences && k < p.occurrenceCount) gl->MultMatrixd(p.occurrences + size_t(k) * 16);
        for (uint32_t j = 0; j < PartCount(r[i], kind); ++j) {
            const uint32_t name = PartName(r[i], kind, j);
            // The name must be loaded before Begin, as OpenGL refuses name changes between Begin
            // and End.
            gl->LoadName(name);
            gl->Disable(GL_LIGHTING);
            const float* colour = kind == 1 ? kEdgeMarker : kVertexMarker;
            if (kind == 1) gl->LineWidth(kEdgeMarkerWidth);
            else gl->PointSize(kVertexMarkerSize);
            if (kind == 1) {
                const E3D_EdgePart& e = EdgeOf(r[i], j);
                gl->Begin(e.closed == 1 ? GL_LINE_LOOP : GL_LINE_STRIP);
                gl->Color3f(colour[0], colour[1], colour[2]);
                // Called after the marker colour so that a selected part's own colour wins. The
                // call is resolved when the marker list runs, so CompilePart can change the
                // highlight without this list being compiled again.
                gl->CallList(name);
                for (uint32_t q = 0; e.points && q < e.pointCount; ++q) gl->Vertex3d(e.points[q].x, e.points[q].y, e.points[q].z);
            } else {
                const E3D_VertexPart& v = VertexOf(r[i], j);
                gl->Begin(GL_POINTS);
                gl->Color3f(colour[0], colour[1], colour[2]);
                gl->CallList(name);
                gl->Vertex3d(v.p.x, v.p.y, v.p.z);
            }
            gl->End();
            gl->Enable(GL_LIGHTING);
        }
        gl->PopMatrix();
    }
    gl->PopName();
    gl->EndList();
}

// An edge's or vertex's own list: its highlight colour while selected, else nothing. It is
// called between the marker's begin and end, where only the colour may change.
void CompilePart(EgfGl* gl, uint32_t name, const float* colour) {
    gl->NewList(name, GL_COMPILE);
    if (colour) gl->Color3f(colour[0], colour[1], colour[2]);
    gl->EndList();
}

bool ObjectKind(const E3D_Object* p) {
    const int32_t k = p->u.prim.kind;
    return k == 14 || k == 15 || k == 17 || k == 20 || k == 21 || k == 42;
}

// With no material the list is left empty but valid, which removes the highlight wherever the list
// is called.
void Compile(EgfGl* gl, uint32_t list, const float* material) {
    gl->NewList(list, GL_COMPILE);
    if (material) {
        gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
        gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
    }
    gl->EndList();
}

// Takes an occurrence or a face name. A face name also clears the selected mark of the occurrence
// it belongs to, because e3dpick_CompileHighlight paints a selected occurrence face by face and
// keeps only those names in the group.
void Unpaint(EgfGl* gl, E3D_Object* scene, uint32_t name) {
    uint32_t n = 0;
    E3D_PickRecord* r = Records(scene, &n);
    for (uint32_t i = 0; i < n; ++i) {
        if (r[i].list == name) r[i].selected = 0;
        for (uint32_t j = 0; j < FaceCount(r[i]); ++j)
            if (FaceName(r[i], j) == name) r[i].selected = 0;
    }
    g_pick.selectedFaces.erase(name);
    Compile(gl, name + 1, nullptr);
}

// The names are unpainted before the groups go, as the groups are the record of what was painted.
void ClearHighlights(EgfGl* gl, E3D_Object* scene) {
    for (const auto& g : g_pick.groups)
        for (uint32_t name : g) Unpaint(gl, scene, name);
    g_pick.groups.clear();
}

// Leaves selection mode on and a matrix pushed on the projection stack: the caller multiplies in
// its projection, draws, returns to GL_RENDER and pops. The buffer must be set before the mode is
// entered and must not be resized until it is left.
int32_t Select(EgfGl* gl, const GLint vp[4], int32_t x, int32_t y, std::vector<GLuint>& buffer) {
    gl->SelectBuffer(GLsizei(buffer.size()), buffer.data());
    gl->RenderMode(GL_SELECT);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->LoadIdentity();
    // The pick region is 5 by 5 pixels around the point and must come before the projection is
    // multiplied in. OpenGL counts y from the bottom, so y 100 in a viewport 600 high becomes 500.
    gl->glu.PickMatrix(double(x), double(vp[3] - y), 5.0, 5.0, const_cast<GLint*>(vp));
    return 0;
}

} // namespace

uint32_t e3dpick_BuildCache(E3D_Object* scene) {
    if (!scene || scene->type != E3D_SCENE) return 0;
    E3D_SceneCaches& c = scene->u.scene.caches;
    // An existing cache is returned as it is, so its selected marks survive repeated calls.
    if (c.pickCache) return c.pickCount;
    std::vector<E3D_PickRecord> records;
    std::set<E3D_Object*> seen;
    try {
        Collect(scene, records, seen, 0);
    } catch (...) {
        // A failure while collecting, such as short memory, gives 0 and leaves no cache, so a
        // later call tries again.
        return 0;
    }
    if (records.empty()) return 0;
    auto* cache = static_cast<E3D_PickRecord*>(E3D_CALLOC(records.size(), sizeof(E3D_PickRecord), kPickModule));
    if (!cache) return 0;
    std::memcpy(cache, records.data(), records.size() * sizeof(E3D_PickRecord));
    c.pickCache = cache;
    c.pickCount = uint32_t(records.size());
    return c.pickCount;
}

// Draws the scene in OpenGL selection mode and finds the nearest accepted name. Returns -1 when it
// cannot select, else the number of hits; hits above zero with *pick at 0 mean that no name
// matched the switches. The caller must have the scene's context current.
int32_t e3dpick_SelectHits(E3D_Object* scene, const E3D_Viewport* viewport, int32_t x, int32_t y, uint32_t* pick) {
    EgfGl* gl = egfgl_Table();
    if (pick) *pick = 0;
    if (!gl || !scene || !viewport) return -1;
    E3D_SceneCaches& c = scene->u.scene.caches;
    if (!c.lists[0] || !gl->IsList(c.lists[0]) || (c.rebuild & E3D_LISTS_OUT_OF_DATE)) return -1;
    uint32_t count = 0;
    E3D_PickRecord* records = (e3dpick_BuildCache(scene), Records(scene, &count));
    GLint vp[4];
    gl->GetIntegerv(GL_VIEWPORT, vp);
    double projection[16];
    // Transposes the viewport's matrix into OpenGL's column order: element 12 here, the x
    // translation, is taken from element 3.
    for (int i = 0; i < 16; ++i) projection[i] = viewport->projection[(i % 4) * 4 + i / 4];
    // A hit record is its name count, two depths and at most two names (occurrence, face;
    // or the scene's and a marked edge's or vertex's).
    uint32_t names = 0;
    for (uint32_t i = 0; i < count; ++i) names += 1 + FaceCount(records[i]) + PartCount(records[i], 1) + PartCount(records[i], 2);
    for (int kind = 1; kind <= 2; ++kind)
        if (c.pickSwitches[kind + 1]) CompileMarkers(gl, scene, kind);
    std::vector<GLuint> buffer;
    int32_t hits = -1;
    g_pick.buffers[0] = g_pick.buffers[1] = 0;
    for (int attempt = 0; attempt < 2 && hits < 0; ++attempt) {
        try {
            // The first try uses the fixed size. Only if OpenGL reports an overflow does the
            // second add five words per name, three for a record's head and two for its names:
            // 1000 names add 5000 words.
            buffer.assign(size_t(E3D_PICK_BUFFER) + (attempt ? size_t(names) * 5 : 0), 0);
        } catch (...) {
            return -1;
        }
        g_pick.buffers[attempt] = uint32_t(buffer.size());
        Select(gl, vp, x, y, buffer);
        gl->MultMatrixd(projection);
        gl->MatrixMode(GL_MODELVIEW);
        gl->CallList(c.lists[0]);
        if (c.pickSwitches[2] && c.lists[2]) gl->CallList(c.lists[2]);
        if (c.pickSwitches[3] && c.lists[3]) gl->CallList(c.lists[3]);
        // Leaving selection mode is what yields the hit count, negative when the buffer was too
        // small.
        hits = gl->RenderMode(GL_RENDER);
        gl->MatrixMode(GL_PROJECTION);
        gl->PopMatrix();
        gl->MatrixMode(GL_MODELVIEW);
    }
    if (hits <= 0) return hits < 0 ? -1 : 0;
    // The nearest record's first name that the switches take.
    std::set<uint32_t> occurrences, faces, edges, vertices;
    for (uint32_t i = 0; i < count; ++i) {
        occurrences.insert(records[i].list);
        for (uint32_t j = 0; j < FaceCount(records[i]); ++j) faces.insert(FaceName(records[i], j));
        for (uint32_t j = 0; j < PartCount(records[i], 1); ++j) edges.insert(PartName(records[i], 1, j));
        for (uint32_t j = 0; j < PartCount(records[i], 2); ++j) vertices.insert(PartName(records[i], 2, j));
    }
    // One above the largest 32-bit depth, so a hit at 4294967295 can still win.
    uint64_t best = uint64_t(1) << 32;
    size_t at = 0;
    for (int32_t h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
        // A record is its name count, nearest depth, farthest depth, then the names. With two
        // names it takes five words, so the next record starts five words on.
        const GLuint n = buffer[at], depth = buffer[at + 1];
        if (at + 3 + n > buffer.size()) break;
        uint32_t candidate = 0;
        for (GLuint k = 0; k < n && !candidate; ++k) {
            const GLuint name = buffer[at + 3 + k];
            // Names are tried from the bottom of the name stack up, so with both the occurrence
            // and the face switch on, a hit on a face yields its occurrence.
            if ((c.pickSwitches[0] && occurrences.count(name)) || (c.pickSwitches[1] && faces.count(name)) ||
                (c.pickSwitches[2] && edges.count(name)) || (c.pickSwitches[3] && vertices.count(name)))
                candidate = name;
        }
        if (candidate && depth < best) best = depth, *pick = candidate;
        at += 3 + n;
    }
    return hits;
}

// Flips the state only; e3dpick_CompileHighlight then brings the display lists in line. Returns 1
// when an enabled switch claims the name, else 0. Occurrences keep their state in the cache
// record, faces and edges in the sets of g_pick, vertices in the vertex record.
int32_t e3dpick_Toggle(E3D_Object* scene, uint32_t pick) {
    uint32_t n = 0;
    E3D_PickRecord* r = scene ? Records(scene, &n) : nullptr;
    const E3D_SceneCaches* c = scene ? &scene->u.scene.caches : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        if (c->pickSwitches[0] && r[i].list == pick) {
            r[i].selected = !r[i].selected;
            return 1;
        }
        for (uint32_t j = 0; c->pickSwitches[1] && j < FaceCount(r[i]); ++j)
            if (FaceName(r[i], j) == pick) {
                if (!g_pick.selectedFaces.erase(pick)) g_pick.selectedFaces.insert(pick);
                return 1;
            }
        for (uint32_t j = 0; c->pickSwitches[2] && j < PartCount(r[i], 1); ++j)
            if (PartName(r[i], 1, j) == pick) {
                if (!g_pick.selectedEdges.erase(pick)) g_pick.selectedEdges.insert(pick);
                return 1;
            }
        for (uint32_t j = 0; c->pickSwitches[3] && j < PartCount(r[i], 2); ++j)
            if (PartName(r[i], 2, j) == pick) {
                E3D_VertexPart& v = VertexOf(r[i], j);
                v.selected = !v.selected;
                return 1;
            }
    }
    return 0;
}

void e3dpick_CompileHighlight(E3D_Object* scene, uint32_t pick, int32_t ctrl) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !scene) return;
    const E3D_SceneCaches& c = scene->u.scene.caches;
    uint32_t n = 0;
    E3D_PickRecord* r = Records(scene, &n);
    if (!c.pickSwitches[0]) {
        if (c.pickSwitches[1]) {
            // Faces are painted through the list after their name, edges and vertices through the
            // list of the name itself.
            Compile(gl, pick + 1, g_pick.selectedFaces.count(pick) ? kFaceHighlight : nullptr);
        } else if (c.pickSwitches[2]) {
            CompilePart(gl, pick, g_pick.selectedEdges.count(pick) ? kEdgeHighlight : nullptr);
        } else if (c.pickSwitches[3]) {
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = 0; j < PartCount(r[i], 2); ++j)
                    if (PartName(r[i], 2, j) == pick) CompilePart(gl, pick, VertexOf(r[i], j).selected ? kVertexHighlight : nullptr);
        }
        return;
    }
    E3D_PickRecord* rec = nullptr;
    for (uint32_t i = 0; i < n && !rec; ++i)
        if (r[i].list == pick) rec = &r[i];
    if (!rec) return;
    const int32_t kind = rec->primitive->u.prim.kind;
    if (kind == 18 || kind == 19) {
        gl->NewList(pick + 1, GL_COMPILE);
        if (rec->selected) gl->Color4f(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
        gl->EndList();
        return;
    }
    const bool selected = rec->selected != 0;
    // A plain click on the only selected object arrives with its mark already toggled to 0, so it
    // is unpainted and adds no group. On another object, the old groups go and its own is added.
    if (!ctrl) {
        ClearHighlights(gl, scene);
        rec->selected = selected;   // clearing unpainted it too
    }
    std::vector<uint32_t> group;
    // A primitive without faces is painted and kept by its occurrence, as the object kinds
    // are: its selection is seen, and cleared with the others.
    if (ObjectKind(rec->primitive) || !FaceCount(*rec)) {
        Compile(gl, pick + 1, selected ? kHighlight : nullptr);
        group.push_back(pick);
    } else {
        for (uint32_t j = 0; j < FaceCount(*rec); ++j) {
            const uint32_t name = FaceName(*rec, j);
            Compile(gl, name + 1, selected ? kHighlight : nullptr);
            group.push_back(name);
        }
    }
    if (selected) g_pick.groups.push_back(std::move(group));
}

// Returns -1 only where no selection could be made, so 0 does not mean that something was hit. A
// click on nothing clears the groups; a hit that no switch accepts changes nothing.
int32_t e3dpick_Pick(E3D_Object* scene, const E3D_Viewport* viewport, int32_t x, int32_t y, int32_t ctrl) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !scene || !scene->u.scene.caches.lists[0]) return -1;
    uint32_t pick = 0;
    const int32_t hits = e3dpick_SelectHits(scene, viewport, x, y, &pick);
    if (hits < 0) return -1;
    if (hits == 0) {
        ClearHighlights(gl, scene);
        return 0;
    }
    if (!pick || !e3dpick_Toggle(scene, pick)) return 0;
    e3dpick_CompileHighlight(scene, pick, ctrl);
    return 0;
}

int32_t e3dpick_PickObject(OBJ_Object* view, int32_t x, int32_t y) {
    if (!view) return -1;
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, ISL_WINPROP_PAGE));
    auto* gui = reinterpret_cast<COM_GUI*>(ISL_GetProperty(view, ISL_WINPROP_GUI));
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(layer));
    if (!scene || !scene->u.scene.caches.lists[0] || !gui) return -1;
    uint32_t context = 0;
    std::memcpy(&context, gui->views + E3D_GUI_GL_FIELD, sizeof context);
    // The display lists belong to this context, so it must be current before e3dpick_Pick makes an
    // OpenGL call.
    if (!context || egfvport_MakeCurrent(gui->dc, context) != 1) return -1;
    // GetKeyState gives a negative value while the key is held, which becomes the ctrl argument.
    const int32_t r = e3dpick_Pick(scene, eel3ddrw_Viewport(view, layer), x, y, os::window::GetKeyState(os::window::VK_CONTROL) < 0);
    egfvport_FinishFrame();
    return r < 0 ? -1 : 0;
}

uint32_t e3dpick_GroupCount() { return uint32_t(g_pick.groups.size()); }
uint32_t e3dpick_GroupSize(uint32_t g) { return g < g_pick.groups.size() ? uint32_t(g_pick.groups[g].size()) : 0; }
void e3dpick_LastBuffers(uint32_t* first, uint32_t* second) {
    if (first) *first = g_pick.buffers[0];
    if (second) *second = g_pick.buffers[1];
}
int32_t e3dpick_EdgeSelected(uint32_t name) { return g_pick.selectedEdges.count(name) ? 1 : 0; }
// Forgets the groups, sets and buffer sizes only; lists already compiled and marks in the scene's
// cache stay.
void e3dpick_ResetForTests() { g_pick = Table{}; }
