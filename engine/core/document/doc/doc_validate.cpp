// DOC_Validate: state and load tests, save names, and the consistency check of a tree.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "objects/tree/obj_internal.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

using namespace vx::doc;

namespace {

// Answers questions about a document tree by selector: state bits, load status, layer kinds,
// colours, save names and the soundness of the links. State and load tests walk firstChild and
// nextSibling, so they judge only the children in memory. checkTree works on the raw links instead
// and verifies each pointer before following it.
bool deleted(OBJ_Object* o) { return stateOf(o) & DOC_STATE_DELETED; }

int32_t loaded(OBJ_Object* o) {
    if (DocRecord* d = docRec(o)) return d->loadState == DOC_LOADED;
    if (LayerRecord* l = layerRec(o)) return l->content != nullptr;
    return 0;
}

int32_t loadedDeep(OBJ_Object* o, bool recurse) {
    if (!recurse) return loaded(o);
    OBJ_Object* c = firstChild(o);
    // A node with no children in memory answers for itself; otherwise the children alone decide.
    if (!c) {
        if (DocRecord* d = docRec(o)) return d->loadState == DOC_LOADED;
        // The deep test goes by dataPresent, while the plain test in loaded goes by content, so
        // the two can differ for one layer.
        if (LayerRecord* l = layerRec(o)) return l->dataPresent ? 1 : 0;
        return 0;
    }
    for (; c; c = nextSibling(c))
        if (!loadedDeep(c, true)) return 0;
    return 1;
}

// A raster layer whose default colour map has colours: what kind 10 stands for.
bool colourRaster(OBJ_Object* layer, LayerRecord* l) {
    if (l->kind != DOC_LAYER_RASTER) return false;
    auto* map = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE));
    // An 8-bit map with greyKind 0 counts as colour; a 1-bit map does not.
    return map && map->bits > 1 && map->greyKind == 0;
}

int32_t childWithKind(OBJ_Object* o, int32_t kind) {
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) {
        LayerRecord* l = layerRec(c);
        if (!l || deleted(c)) continue;
        if (l->kind == kind || (kind == 10 && colourRaster(c, l))) return 1;
    }
    return 0;
}

int32_t colourPresent(OBJ_Object* layer, OBJ_Object* view, uint32_t colour) {
    // -1 means that no answer is possible, here and below: there is no view, layer record,
    // descriptor or palette.
    if (!view || !layerRec(layer)) return -1;
    OBJ_Object* d = findDescriptor(view, layer);
    auto* map = d ? reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(d, layer, DOC_VIEW_PALETTE)) : nullptr;
    return map ? SEL_CLOR_IsColourPresent(map, colour) : -1;
}

// The memory manager's check answers 0 for a block it accepts.
bool validBlock(const void* p) { return p == nullptr || RMM_IsPtrValid(p) == 0; }

int32_t checkTree(OBJ_Object* top) {
    using namespace vx::obj;
    int32_t inUse = 0;
    RMM_GetRMMStatistics(&inUse, nullptr, nullptr, nullptr, nullptr);
    // Every node is a block, so a walk longer than the blocks in use runs in a cycle.
    int64_t budget = int64_t(inUse) + 1;
    OBJ_Object* o = top;
    OBJ_Object* parent = nullptr; // the node a non-top node was reached from
    while (o) {
        // With 5 blocks in use the budget starts at 6, so the seventh step fails. The block check
        // comes before linked, which would otherwise look into an unverified pointer.
        if (--budget < 0 || !validBlock(o) || !linked(o)) return -1;
        int type = vx::obj::typeOf(o);
        if (type < OBJ_TYPE_UNKNOWN || type > OBJ_TYPE_LAYER) return -1;
        Linked* l = links(o);
        // The neighbours must be valid blocks before the back-link tests below read through them.
        if (!validBlock(l->parent) || !validBlock(l->first) || !validBlock(l->prev) ||
            !validBlock(l->next))
            return -1;
        // The parent of top is not compared, so a subtree can be checked on its own.
        if (o != top && l->parent != parent) return -1;
        if (l->first && links(l->first)->parent != o) return -1;
        if (l->prev && links(l->prev)->next != o) return -1;
        if (l->next && links(l->next)->prev != o) return -1;
        if (l->first) {
            parent = o;
            o = l->first;
            continue;
        }
        // Climbs to the nearest node with a next sibling, moving parent up in step. Reaching top
        // ends the walk, so top's siblings are not visited.
        while (o != top && !links(o)->next) {
            o = parent;
            parent = links(o)->parent;
        }
        o = o == top ? nullptr : links(o)->next;
    }
    return 0;
}

} // namespace

VXLPARAM DOC_Validate(OBJ_Object* o, int32_t selector, VXLPARAM a, VXLPARAM b) {
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: return saveValidation(o, selector, a, b);
    // The inverse of selector 7: 1 means that nothing undeleted is modified.
    case 5: return testState(o, a != 0, true, DOC_STATE_MODIFIED) ? 0 : 1;
    case 6: return testState(o, a != 0, true, DOC_STATE_NEW);
    case 7: return testState(o, a != 0, true, DOC_STATE_MODIFIED);
    case 8: return deleted(o) ? 1 : 0;
    case 9: return testState(o, a != 0, true, DOC_STATE_CHANGED);
    case 10: return loaded(o);
    case 11: return loadedDeep(o, a != 0);
    case 12:
        // Looks at direct children only.
        for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
            if (deleted(c)) return 1;
        return 0;
    case 13:
        // Unlike selector 6, this starts below the object, so the object's own new bit does not
        // count.
        for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
            if (!deleted(c) && testState(c, a != 0, true, DOC_STATE_NEW)) return 1;
        return 0;
    case 17: return colourPresent(o, reinterpret_cast<OBJ_Object*>(a), uint32_t(b));
    case 18: return childWithKind(o, int32_t(a));
    case 19: return o ? checkTree(o) : -1;
    default: return 0;
    }
}
