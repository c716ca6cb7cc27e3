// State words of document objects and layers: changing and testing their bits.
#include "doc_internal.h"

namespace vx::doc {
namespace {

// Finds the state word in whichever record an object has, then reads, rewrites or tests it,
// optionally down through the children in memory; an object with neither record reads as 0 and
// ignores changes.
uint16_t* stateField(OBJ_Object* o) {
    if (DocRecord* d = docRec(o)) return &d->state;
    if (LayerRecord* l = layerRec(o)) return &l->state;
    return nullptr;
}

} // namespace

uint16_t stateOf(OBJ_Object* o) {
    uint16_t* s = stateField(o);
    return s ? *s : 0;
}

// With keep 0xFFFE and set 0x0010, a word of 0x0007 becomes 0x0016.
void changeState(OBJ_Object* o, bool recurse, uint16_t keep, uint16_t set) {
    uint16_t* s = stateField(o);
    if (!s) return;
    *s = uint16_t((*s & keep) | set);
    if (!recurse || isLayer(o)) return;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c)) changeState(c, true, keep, set);
}

int32_t testState(OBJ_Object* o, bool recurse, bool skipDeleted, uint16_t mask) {
    uint16_t* s = stateField(o);
    if (!s) return 0;
    // A deleted node hides its whole subtree from the test.
    if (skipDeleted && (*s & DOC_STATE_DELETED)) return 0;
    if (*s & mask) return 1;
    if (!recurse || isLayer(o)) return 0;
    for (OBJ_Object* c = firstChild(o); c; c = nextSibling(c))
        if (int32_t r = testState(c, true, skipDeleted, mask)) return r;
    return 0;
}

} // namespace vx::doc
