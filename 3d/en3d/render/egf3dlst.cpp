// Display lists: six per instance of a primitive, the scene's main and model lists, the
// walks that number, compile and delete them, and the frame that replays them.
#include <cstring>

#include "e3dmem.h"
#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "os/gl.h"
#include "render.h"
#include "vx/com.h"
#include "vx/mpl.h"

namespace {

// Compiles a scene into OpenGL display lists and replays them, or walks the scene directly when
// another context owns the lists. A compile first counts how often each primitive is reached, then
// has the instance matrices recorded, then builds the primitives' lists, and last the scene lists
// that a frame calls; each step relies on the one before. A primitive keeps its list numbers in
// its list block, while the scene's caches hold the scene lists, their context and the out-of-date
// flag. Invalidating only sets that flag; a later draw in the owning context deletes and rebuilds.
constexpr const char* kListModule = "egf3dclp";
constexpr uint32_t kSceneFlags = 0x721C;

E3D_ListBlock* Block(E3D_Object* p, bool make) {
    auto* b = static_cast<E3D_ListBlock*>(p->u.prim.listBlock);
    if (!b && make) p->u.prim.listBlock = b = static_cast<E3D_ListBlock*>(E3D_CALLOC(1, sizeof(E3D_ListBlock), kListModule));
    return b;
}

// The kinds whose geometry this library draws; any other compiles an empty geometry list.
bool Drawn(int32_t kind) {
    return (kind >= 0 && kind <= 21) || kind == 33 || (kind >= 22 && kind <= 28) || (kind >= 36 && kind <= 40) || kind == 42 ||
           kind == 43;
}

void Empty(EgfGl* gl, GLuint list) {
    gl->NewList(list, GL_COMPILE);
    gl->EndList();
}

// The instance lists b + 6i + 5 and b + 6i over the geometry in b + 4.
void Instances(EgfGl* gl, const E3D_PrimitiveBody& p, GLuint b, uint32_t n, bool ownGeometry = false) {
    // With b = 100 and two instances, instance 1 owns lists 106 to 111: 106 is the named entry,
    // 111 its body, and the geometry it calls is 104, or 110 when each instance has its own.
    for (uint32_t i = 0; i < n; ++i) {
        const GLuint k = b + 6 * i;
        if (i && !ownGeometry) Empty(gl, k + 1), Empty(gl, k + 2);
        gl->NewList(k + 5, GL_COMPILE);
        gl->CallList(b + 3);
        gl->CallList(k + 2);
        gl->CallList(k + 1);
        gl->MatrixMode(GL_MODELVIEW);
        gl->PushMatrix();
        if (p.occurrences && i < p.occurrenceCount) gl->MultMatrixd(p.occurrences + size_t(i) * 16);
        gl->CallList(ownGeometry ? k + 4 : b + 4);
        gl->PopMatrix();
        gl->EndList();
        gl->NewList(k, GL_COMPILE);
        // LoadName replaces the top of the name stack, so a name must have been pushed before; the
        // scene's main list pushes a 0 for this. A selection hit then reports the list number k.
        gl->LoadName(k);
        gl->CallList(k + 5);
        gl->EndList();
    }
}

// The instance counts of primitives without lists start again (Stripped Faces keeps the
// count of its own matrices): the numbering walk counts every way of reaching them.
void ResetCounts(E3D_Object* o) {
    if (!o) return;
    if (o->type == E3D_PRIMITIVE) {
        const E3D_ListBlock* b = static_cast<const E3D_ListBlock*>(o->u.prim.listBlock);
        if (o->u.prim.kind != 14 && !(b && b->first)) {
            // Count, cursor and matrices go together: egfvport_RecordMatrix sizes the array by the
            // count when it stores the first matrix, so an array kept from a smaller count would
            // be too short.
            o->u.prim.occurrenceCount = 0, o->u.prim.occurrenceNext = 0;
            e3d::Free(o->u.prim.occurrences), o->u.prim.occurrences = nullptr;
        }
        return;
    }
    if (o->type == E3D_INSTANCE) return ResetCounts(o->u.instance.referenced);
    if (!e3d::IsContainer(o->type)) return;
    for (E3D_Object* c = e3d::Children(o)->first; c; c = c->next) ResetCounts(c);
}

} // namespace

void egfvport_ResetRender(E3D_Object* o) {
    if (!o || o->type != E3D_PRIMITIVE) return;
    E3D_PrimitiveBody& p = o->u.prim;
    p.occurrenceCount = 0, p.occurrenceNext = 0;
    e3d::Free(p.occurrences), p.occurrences = nullptr;
    e3d::FreePartLists(&p);
    for (uint32_t& c : p.partCounts) c = 0;
    for (double* v = &o->box.xmin; v <= &o->box.zmax; ++v) *v = E3D_BOX_EMPTY;
}

// Stores the placement of the next instance. It needs the count from the numbering walk, and
// returns -1 while that is 0, for bad arguments or when memory runs out.
int32_t egfvport_RecordMatrix(E3D_Object* o, const double matrix[16]) {
    if (!o || o->type != E3D_PRIMITIVE || !matrix) return -1;
    E3D_PrimitiveBody& p = o->u.prim;
    if (!p.occurrenceCount) return -1;
    if (!p.occurrences && !(p.occurrences = static_cast<double*>(E3D_CALLOC(size_t(p.occurrenceCount) * 16, sizeof(double), kListModule))))
        return -1;
    if (p.occurrenceNext >= p.occurrenceCount) p.occurrenceNext = 0;
    double* m = p.occurrences + size_t(p.occurrenceNext) * 16;
    // glMultMatrixd reads matrices by column while the input is by row, so the copy transposes: a
    // translation in matrix[3], [7] and [11] lands in m[12], m[13] and m[14].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[c * 4 + r] = matrix[r * 4 + c];
    // The cursor wraps: with a count of 3 the calls fill slots 0, 1, 2 and then 0 again, so a
    // second recording pass overwrites the first from its start.
    if (++p.occurrenceNext >= p.occurrenceCount) p.occurrenceNext = 0;
    return 0;
}

int32_t egfvport_RecordInstances(E3D_Object* scene) { return e3dbbox_Walk(scene); }

int32_t egf3dclp_DeleteLists(E3D_ListBlock* b) {
    EgfGl* gl = egfgl_Table();
    if (!b) return -1;
    if (b->first && gl) gl->DeleteLists(b->first, GLsizei(b->count));
    b->first = 0, b->flags = 0, b->owner = 0, b->count = 0;
    return 0;
}

// Reserves six lists per instance: the named entry at +0, two slots at +1 and +2 that start empty,
// attributes at +3 (filled for the first instance only), geometry at +4 and the placed body at +5.
// Returns 1 when the lists exist and -1 on failure.
int32_t egf3dclp_CompilePrimitive(E3D_Object* o, E3D_AttrStack* stack) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE) return -1;
    E3D_PrimitiveBody& p = o->u.prim;
    E3D_ListBlock* b = Block(o, true);
    if (!b) return -1;
    // A primitive shared by several instances is met several times in one walk; the first visit
    // compiles for all of them and the later ones stop here.
    if (b->first && gl->IsList(b->first)) return 1;
    const uint32_t n = p.occurrenceCount ? p.occurrenceCount : 1;
    const GLuint first = gl->GenLists(GLsizei(6 * n));
    if (!first) return -1;
    b->first = first, b->count = 6 * n, b->kind = 20;
    gl->ListBase(first);
    const bool own = p.attrs.count && p.attrs.values;
    const E3D_ValueSet set{p.attrs.count, p.attrs.values};
    if (own && stack) EGF3D_PushAttrFrame(stack, &set);
    gl->NewList(first + 3, GL_COMPILE);
    if (stack) EGF3D_ApplyMaterials(stack), EGF3D_ApplyColour(stack);
    gl->EndList();
    // GL looks up a called list when the call runs, so these slots can be filled later without
    // recompiling the lists that call them.
    Empty(gl, first + 1), Empty(gl, first + 2);
    // A part renderer's kind: each face's geometry once into its face list, the instances
    // over them.
    if (const uint32_t faces = egf3dpgn_FaceCount(o)) {
        e3d::FreePartLists(&p);
        p.partCounts[0] = faces;
        egf3dsol_PartCounts(o, &p.partCounts[1], &p.partCounts[2]);
        int32_t r = EGF3D_AllocPartLists(o) == 0 ? egf3dclp_MakePartLists(o) : -1;
        if (r > 0 && egf3dsol_FillParts(o) < 0) r = -1;
        if (r > 0) {
            // Indexing by E3D_ListBlock works only while that type has the 24 bytes that
            // egf3dclp_MakePartLists steps by for face records.
            auto* face = static_cast<E3D_ListBlock*>(p.partLists[0]);
            for (uint32_t k = 0; k < faces; ++k) {
                gl->NewList(face[k].first, GL_COMPILE);
                egf3dpgn_DrawFace(o, k);
                gl->EndList();
                // With two instances a face has four lists: the first holds the geometry and also
                // names the face for instance 0, and the other three start empty.
                for (uint32_t i = 1; i < face[k].count; ++i) Empty(gl, face[k].first + i);
            }
            egf3dclp_CompileInstances(o, first);
        }
        if (own && stack) EGF3D_PopAttrFrame(stack);
        return r > 0 ? 1 : -1;
    }
    // The geometry once in the primitive's own coordinates; a Body is one instance placed
    // by nothing.
    gl->NewList(first + 4, GL_COMPILE);
    if (p.kind == 43) gl->CallList(first + 1);
    if (Drawn(p.kind)) {
        // Stripped Faces draws its own matrices per instance below, not in the geometry.
        if (p.kind == 42) {
            egf3dpgn_CompilePatch(o, first);
        } else if (p.kind == 14) {
            // Stripped multiplies in the recorded matrices itself when it finds them. They are
            // hidden for this call, since Instances places the geometry again and each matrix
            // would otherwise apply twice.
            double* saved = p.occurrences;
            p.occurrences = nullptr;
            egf3dpgn_Draw(o);
            p.occurrences = saved;
        } else if (p.kind == 15 || p.kind == 17) {
            egf3dmsh_Draw(o, first);
        } else if (p.kind == 18 || p.kind == 19) {
            egf3dset_Draw(o, first);
        } else if (p.kind == 16 || p.kind == 20 || p.kind == 21) {
            // drawn for every instance below
        } else if (p.kind == 33) {
            egf3dtxt_Draw(o, nullptr, 0);
        } else if (p.kind == 37 || p.kind == 38) {
            egf3dsol_Draw(o, 0);   // the instance matrices carry the frame
        } else {
            egf3dpgn_Draw(o);
        }
    }
    gl->EndList();
    if (p.kind == 42) {
        // Its own placement: the block's transform around the geometry.
        const auto* pb = static_cast<const E3D_PatchBlock*>(p.data);
        gl->NewList(first + 5, GL_COMPILE);
        gl->CallList(first + 3);
        gl->CallList(first + 2);
        gl->PushMatrix();
        // egf3dpgn_CompilePatch leaves the submeshes unplaced while compiling, so the transform is
        // applied here; -999999.0 in its first element means there is none.
        if (pb && pb->transform[0] != -999999.0) gl->MultMatrixd(pb->transform);
        gl->CallList(first + 4);
        gl->PopMatrix();
        gl->EndList();
        gl->NewList(first, GL_COMPILE);
        gl->LoadName(first);
        gl->CallList(first + 5);
        gl->EndList();
    } else if (p.kind == 43) {
        gl->NewList(first, GL_COMPILE);
        gl->LoadName(first);
        gl->CallList(first + 3);
        gl->CallList(first + 2);
        gl->PushMatrix();
        gl->CallList(first + 4);
        gl->PopMatrix();
        gl->EndList();
    } else if (p.kind == 15) {
        Instances(gl, p, first, 1);   // drawn at its first instance only
    } else if (p.kind == 16 || p.kind == 20 || p.kind == 21) {
        // Each instance's passes in its own geometry list, its own block's attributes.
        for (uint32_t k = 1; k < n; ++k) Empty(gl, first + 6 * k + 1), Empty(gl, first + 6 * k + 2);
        // For n = 3 the geometry goes to lists +4, +10 and +16, and Instances is told below to
        // call these instead of sharing the first one.
        for (uint32_t k = 0; k < n; ++k) {
            gl->NewList(first + 6 * k + 4, GL_COMPILE);
            if (p.kind == 16) egf3dmsh_Draw(o, first + 6 * k);
            else egf3dset_Draw(o, first + 6 * k);
            gl->EndList();
        }
        Instances(gl, p, first, n, true);
    } else {
        Instances(gl, p, first, n);
    }
    if (own && stack) EGF3D_PopAttrFrame(stack);
    return 1;
}

// Gives each part record its own range of GL lists. The records differ in size, but all must start
// with the fields of an E3D_ListBlock, since the cast reads and writes them as one.
int32_t egf3dclp_MakePartLists(E3D_Object* o) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE) return -1;
    E3D_PrimitiveBody& p = o->u.prim;
    const uint32_t n = p.occurrenceCount ? p.occurrenceCount : 1;
    static const size_t sizes[3] = {24, 36, 56};
    for (int kind = 0; kind < 3; ++kind) {
        auto* records = static_cast<uint8_t*>(p.partLists[kind]);
        for (uint32_t k = 0; records && k < p.partCounts[kind]; ++k) {
            auto* b = reinterpret_cast<E3D_ListBlock*>(records + k * sizes[kind]);
            // A face needs a name and a slot for each instance, hence the doubled count: with n =
            // 3 it gets 6 lists, other parts get 3.
            const uint32_t count = kind == 0 ? 2 * n : n;
            b->first = gl->GenLists(GLsizei(count));
            if (!b->first) return -1;
            b->count = count, b->kind = uint32_t(21 + kind), b->cleared = 0;
        }
    }
    return 1;
}

int32_t egf3dclp_CompileInstances(E3D_Object* o, uint32_t b) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !o || o->type != E3D_PRIMITIVE) return -1;
    E3D_PrimitiveBody& p = o->u.prim;
    const uint32_t n = p.occurrenceCount ? p.occurrenceCount : 1;
    const auto* face = static_cast<const E3D_ListBlock*>(p.partLists[0]);
    const bool stripped = p.kind == 14;
    const auto* sb = stripped ? static_cast<const E3D_StrippedBlock*>(p.data) : nullptr;
    for (uint32_t k = 0; k < n; ++k) {
        const GLuint i = b + 6 * k;
        if (k) Empty(gl, i + 1), Empty(gl, i + 2);
        gl->NewList(i + 5, GL_COMPILE);
        gl->CallList(i + 2);
        gl->MatrixMode(GL_MODELVIEW);
        gl->PushMatrix();
        if (p.occurrences && k < p.occurrenceCount) gl->MultMatrixd(p.occurrences + size_t(k) * 16);
        for (uint32_t j = 0; face && j < p.partCounts[0]; ++j) {
            // Each face of each instance has its own name; for instance 1 it is the face's first
            // list + 2. It lies on top of the instance's name, so a hit gives both, and PopName
            // clears it for the next face.
            gl->PushName(face[j].first + 2 * k);
            if (stripped && sb->groups && sb->groups[j].material) egf3dpgn_SetMaterialD(sb->groups[j].material);
            else gl->CallList(b + 3);
            gl->CallList(i + 1);
            gl->CallList(face[j].first + 2 * k + 1);
            gl->CallList(face[j].first);
            gl->PopName();
        }
        gl->PopMatrix();
        gl->EndList();
        gl->NewList(i, GL_COMPILE);
        gl->LoadName(i);
        gl->CallList(i + 5);
        gl->EndList();
    }
    return 0;
}

// Applies one operation to the primitives below an object. Instances lead into the object they
// refer to, so a shared primitive is visited once for each path to it; only a failed compile ends
// the walk with -1.
int32_t egfvport_WalkLists(E3D_Object* o, E3D_AttrStack* stack, uint32_t* counter, int32_t op) {
    if (!o) return 0;
    EgfGl* gl = egfgl_Table();
    switch (o->type) {
    case E3D_PRIMITIVE: {
        E3D_PrimitiveBody& p = o->u.prim;
        if (op == EGF_LISTS_COMPILE) return egf3dclp_CompilePrimitive(o, stack) < 0 ? -1 : 0;
        if (op == EGF_LISTS_NUMBER) {
            const uint32_t c = counter ? *counter : 0;
            // With the counter at 4 the primitive gets number 5. A kind 14 primitive with 3
            // matrices then moves the counter to 7, any other kind moves it to 5.
            p.pickNumber = c + 1;
            if (p.kind == 14) {
                if (counter) *counter += p.occurrenceCount;
            } else {
                ++p.occurrenceCount;
                if (counter) ++*counter;
            }
            return 0;
        }
        if (op == EGF_LISTS_DELETE) {
            // IsList asks the current context, so a number that is not a list there is neither
            // deleted nor cleared from its block.
            if (E3D_ListBlock* b = Block(o, false))
                if (gl && b->first && gl->IsList(b->first)) egf3dclp_DeleteLists(b);
            static const size_t sizes[3] = {24, 36, 56};
            for (int kind = 0; kind < 3; ++kind) {
                auto* records = static_cast<uint8_t*>(p.partLists[kind]);
                for (uint32_t k = 0; records && k < p.partCounts[kind]; ++k) {
                    auto* b = reinterpret_cast<E3D_ListBlock*>(records + k * sizes[kind]);
                    if (gl && b->first && gl->IsList(b->first)) egf3dclp_DeleteLists(b);
                }
            }
            p.occurrenceNext = 0;
        }
        return 0;
    }
    case E3D_SCENE:
        if (op == EGF_LISTS_DELETE) {
            E3D_SceneCaches& c = o->u.scene.caches;
            for (uint32_t& l : c.lists) {
                if (gl && l && gl->IsList(l)) gl->DeleteLists(l, 1);
                l = 0;
            }
            c.rebuild = 0, c.context = nullptr;
            c.pickSwitches[0] = 1, c.pickSwitches[1] = c.pickSwitches[2] = c.pickSwitches[3] = 0;
        }
        [[fallthrough]];
    case E3D_OBJECT3D:
    case E3D_PART:
    case E3D_GROUP:
    case E3D_BILLBOARD:
    case E3D_GROUP50:
        for (E3D_Object* c = e3d::Children(o)->first; c; c = c->next)
            if (egfvport_WalkLists(c, stack, counter, op) < 0) return -1;
        return 0;
    case E3D_INSTANCE: return egfvport_WalkLists(o->u.instance.referenced, stack, counter, op);
    default: return 0;
    }
}

int32_t egf3dclp_CompileScene(E3D_Object* scene) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !scene || scene->type != E3D_SCENE) return -1;
    E3D_SceneCaches& c = scene->u.scene.caches;
    for (uint32_t& l : c.lists) l = gl->GenLists(1);
    if (!c.lists[0] || !c.lists[1]) return -1;
    c.rebuild &= ~E3D_LISTS_OUT_OF_DATE;
    c.context = reinterpret_cast<void*>(uintptr_t(os::gl::CurrentContext()));
    c.pickSwitches[0] = 1, c.pickSwitches[1] = c.pickSwitches[2] = c.pickSwitches[3] = 0;
    // Instances counted and placed, then every primitive compiled under a fresh stack.
    ResetCounts(scene);
    uint32_t counter = 0;
    egfvport_WalkLists(scene, nullptr, &counter, EGF_LISTS_NUMBER);
    egfvport_RecordInstances(scene);
    E3D_AttrStack* stack = nullptr;
    if (EGF3D_CreateAttrStack(&stack) == 0) {
        EGF3D_SetDefaultAttrs(stack);
        egfvport_WalkLists(scene, stack, nullptr, EGF_LISTS_COMPILE);
        EGF3D_DestroyAttrStack(stack);
        stack = nullptr;
    }
    E3D_DrawContext dc{nullptr, 1, kSceneFlags};
    if (EGF3D_CreateAttrStack(&dc.stack) == 0) EGF3D_SetDefaultAttrs(dc.stack);
    // GL does not allow one list to be opened inside another, so the primitives' lists have to be
    // finished before this one starts.
    gl->NewList(c.lists[1], GL_COMPILE);
    E3D_WalkState st{};
    st.flags = kSceneFlags;
    eel3ddrw_DrawObject(nullptr, scene, &dc, &st);
    gl->EndList();
    Empty(gl, c.lists[2]), Empty(gl, c.lists[3]);   // the picking's marker lists
    // GL_COMPILE_AND_EXECUTE draws the scene while recording it, so the frame that compiles needs
    // no replay.
    gl->NewList(c.lists[0], GL_COMPILE_AND_EXECUTE);
    gl->InitNames();
    if (c.pickSwitches[0] || c.pickSwitches[1]) gl->PushName(0);
    gl->CallList(c.lists[1]);
    gl->EndList();
    EGF3D_DestroyAttrStack(dc.stack);
    if (c.compileState == 0) c.compileState = 1;
    egf3dclp_UpdateExplorer();
    return 0;
}

void egf3dclp_UpdateExplorer(void) { COM_UpdateModelExplorerWnd(); }

int32_t egf3dclp_RecompileScene(E3D_Object* scene) {
    if (!scene) return -1;
    // Deleting must come first, because egf3dclp_CompilePrimitive leaves a primitive alone while
    // its lists exist.
    egfvport_WalkLists(scene, nullptr, nullptr, EGF_LISTS_DELETE);
    scene->u.scene.caches.compileState = -1;
    return egf3dclp_CompileScene(scene);
}

int32_t egf3dclp_ReplayScene(E3D_Object* scene, int32_t flag) {
    EgfGl* gl = egfgl_Table();
    if (!scene || !gl) return 0;
    E3D_SceneCaches& c = scene->u.scene.caches;
    const bool stale = c.rebuild & E3D_LISTS_OUT_OF_DATE;
    if (c.lists[0] && gl->IsList(c.lists[0]) && !stale) {
        gl->CallList(c.lists[0]);
        if (c.pickSwitches[3]) gl->CallList(c.lists[3]);
        if (c.pickSwitches[2]) gl->CallList(c.lists[2]);
        return 1;
    }
    if (stale && flag == 1) egf3dclp_RecompileScene(scene);
    return 1;
}

// Makes no GL call, so it does not depend on which context is current; the rebuild waits until
// egf3dclp_DrawScene replays in the context that owns the lists.
int32_t egf3dclp_InvalidateScene(E3D_Object* scene) {
    if (!scene || scene->type != E3D_SCENE) return -1;
    scene->u.scene.caches.rebuild |= E3D_LISTS_OUT_OF_DATE;
    return 0;
}

int32_t egf3dclp_InvalidateLayer(OBJ_Object* layer) {
    EEL_EDTDESC* edit = e3d::EditOfLayer(layer);
    if (!edit) return -1;
    return egf3dclp_InvalidateScene(e3d::FindScene(edit));
}

// Picks one of three routes: compile when there are no lists yet, replay when the current context
// owns them, and otherwise, or when walkOnly is set, walk the scene without lists.
int32_t egf3dclp_DrawScene(E3D_Object* scene, E3D_AttrStack* stack, int32_t walkOnly) {
    EgfGl* gl = egfgl_Table();
    if (!gl || !scene || scene->type != E3D_SCENE) return -1;
    egf3dnrb_NewScene();
    E3D_SceneCaches& c = scene->u.scene.caches;
    const void* here = reinterpret_cast<void*>(uintptr_t(os::gl::CurrentContext()));
    if (!walkOnly && (!c.context || !c.lists[0])) return egf3dclp_CompileScene(scene);
    if (!walkOnly && c.context == here) return egf3dclp_ReplayScene(scene, 1) ? 0 : -1;
    // Another context holds the lists (or this one lives for one frame): it walks the scene,
    // the scene's skip bit set for the walk and put back.
    E3D_DrawContext dc{stack, 0, kSceneFlags};
    if (!stack && EGF3D_CreateAttrStack(&dc.stack) == 0) EGF3D_SetDefaultAttrs(dc.stack);
    E3D_WalkState st{};
    st.flags = kSceneFlags;
    eel3ddrw_DrawObject(nullptr, scene, &dc, &st);
    if (!stack) EGF3D_DestroyAttrStack(dc.stack);
    return 0;
}

void egf3dclp_DropSceneLists(E3D_Object* scene) {
    if (!scene || scene->type != E3D_SCENE || !egfgl_Table()) return;
    const void* here = reinterpret_cast<void*>(uintptr_t(os::gl::CurrentContext()));
    // List numbers belong to the context they were made in; elsewhere the same number could be a
    // different list, so nothing is deleted there.
    if (scene->u.scene.caches.context == here) egfvport_WalkLists(scene, nullptr, nullptr, EGF_LISTS_DELETE);
}
