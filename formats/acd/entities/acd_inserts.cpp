// Inserts and block attributes: INSERT and MINSERT cells expanded through the dispatcher
// under the insert's transform, the pending table that waits for the attributes, and the
// guards that keep a block inserting itself, or a small file of nested inserts, bounded.
#include "acd_bodies.h"
#include "acd_simple.h"
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "vx/cfg.h"
#include "vx/flr.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The view contexts in element-set order: model, paper, then each layout viewport.
struct Contexts {
    // Room for the model, the paper and 256 layout viewports, 258 in all; contextsOf stops at the
    // same number. An entry may be null, so callers test it before use.
    AcdViewContext* items[1 + 1 + 256];
    int32_t count = 0;
    int32_t layouts = 0;
};

// The model takes index 0 even when it is null, so that an index means the same view here and in
// slotOf. With contextCount 3 the paper is at 1, two viewports are at 2 and 3, and count is 4;
// with contextCount 0 only the model's entry exists.
void contextsOf(AcdDriverState& s, Contexts& out) {
    out.count = 0;
    out.layouts = 0;
    if (s.modelContext) out.items[out.count++] = s.modelContext;
    else out.items[out.count++] = nullptr;
    if (s.contextCount == 0) return;
    out.items[out.count++] = s.paperContext;
    const int32_t layouts = s.contextCount > 1 ? s.contextCount - 1 : 0;
    // The walk ends at whichever comes first: the end of the linked list, contextCount - 1
    // viewports, or a full array.
    for (AcdViewContext* c = s.viewportContexts; c && out.layouts < layouts && out.count < 258; c = c->next) {
        out.items[out.count++] = c;
        ++out.layouts;
    }
}

// Takes an index as contextsOf deals them out: index 2, the first viewport, is layouts[0]. Null
// when the set has no layout array, so the result has to be tested before it is dereferenced.
EEL_OBJECT** slotOf(AcdElementSet* set, int32_t i) {
    if (i == 0) return &set->model;
    if (i == 1) return &set->paper;
    return set->layouts ? &set->layouts[i - 2] : nullptr;
}

// A negative index, one past the table or a missing table gives null; callers pass that null on as
// "no layer" instead of failing.
AcdLayerSlot* layerAt(int32_t index) {
    AcdDriverState& s = acd::State();
    if (!s.layerSlots || index < 0 || index >= s.layerSlotCount) return nullptr;
    return &s.layerSlots[index];
}

bool isLayerZero(const AcdLayerSlot* l) { return l && strcmp(l->record.name, "0") == 0; }

// The numbering of entity kinds changes after version code 4, so a kind means nothing without the
// version. The version 0 that versionCode gives when there is no file information falls on the
// older side.
bool isInsertKind(uint16_t version, uint16_t kind) { return version <= 4 ? kind == 14 : (kind == 7 || kind == 8); }
bool isDimensionKind(uint16_t version, uint16_t kind) {
    return version <= 4 ? kind == 23 : (kind >= 20 && kind <= 26);
}
// For either of these values a nested insert leaves the block linetype as the outer one set it;
// see enterBlock.
bool byBlockLinetype(uint32_t t) { return t == 257 || t == 32766; }

uint16_t versionCode() {
    const AcdDriverState& s = acd::State();
    return s.fileInfo ? s.fileInfo->versionCode : 0;
}

// A cell's group or a gathering group: hidden in its view, destroyed; else filed.
bool hiddenIn(AcdDriverState& s, int32_t i, const AcdViewContext* c, const AcdLayerSlot* layer) {
    // Three tests, for any one of which the group is dropped: the layer is hidden in this view, it
    // is hidden by the model context, which counts for the paper and the viewports too, or the
    // viewport itself has status 0.
    if (acd_IsLayerHidden(c, layer, s.currentInsert)) return true;
    if (i > 0 && acd_IsLayerHidden(s.modelContext, layer, s.currentInsert)) return true;
    if (i >= 2 && c && c->viewportBody.status == 0) return true;
    return false;
}

// The flag on the slot keeps it to one message per block, however many inserts of that block are
// refused.
void logRefusal(AcdBlockSlot* slot) {
    if (slot->refusalLogged) return;
    slot->refusalLogged = 1;
    EFL_LogError(ACD_MSG_VECTOR, slot->name);
}

// Tests and fuzz targets may lower the budget; 0 keeps the constant.
uint64_t g_budgetForTests = 0;

uint64_t budget() { return g_budgetForTests ? g_budgetForTests : uint64_t(ACD_EXPANSION_BUDGET); }

// Only tests and logs; the caller adds to expandedEntities itself. Reaching the budget exactly is
// still allowed. Testing `more` alone first keeps a huge value out of the sum, where it could
// wrap.
bool overBudget(AcdDriverState& s, uint64_t more) {
    if (more <= budget() && s.expandedEntities + more <= budget()) return false;
    acd_LogExpansionLimit();
    return true;
}

// One more than the constant budget: a cost that has saturated here is still recognisably over
// that budget, and larger figures need not be told apart.
const uint64_t kCostCap = uint64_t(ACD_EXPANSION_BUDGET) + 1;

// The second test catches a sum that wrapped past 64 bits and came out smaller than one of its
// terms.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a + b > kCostCap || a + b < a ? kCostCap : a + b; }
// The division comes before the product, so the multiplication runs only when it cannot overflow.
// A zero operand returns early, which also keeps b out of the divisor when it is 0.
uint64_t saturatingMul(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kCostCap / b ? kCostCap : (a * b > kCostCap ? kCostCap : a * b);
}

// Entities one expansion of the block would convert, nested blocks included, worked out once per
// block and kept in the slot. costState is 1 while the block is being counted and 2 when its cost
// is stored. A block of 3 lines costs 3; a block with one line and a 2 by 2 insert of it costs 1 +
// 1 + 4 * (1 + 3) = 18.
uint64_t costOf(int32_t index, int32_t depth) {
    AcdBlockSlot* slot = acd_GetBlockSlot(index);
    if (!slot || slot->costState == 1 || depth >= ACD_MAX_INSERT_DEPTH) return 0;   // refused when expanded
    if (slot->costState == 2) return slot->cost;
    // Marked before the walk goes down, so a block that reaches itself through its inserts finds
    // state 1 and adds 0 instead of recursing without end.
    slot->costState = 1;
    const uint16_t version = versionCode();
    uint64_t total = 0;
    for (const AcdStoredEntity* e = slot->first; e && total < kCostCap; e = e->next) {
        total = saturatingAdd(total, 1);
        if (!e->body) continue;
        if (isInsertKind(version, e->header.kind)) {
            const auto* b = static_cast<const AcdInsertBody*>(e->body);
            // The insert entity itself has been counted by now; a grid without cells adds nothing
            // more. The test also keeps negative counts out of the unsigned product below.
            if (b->rowCount <= 0 || b->columnCount <= 0) continue;
            const uint64_t cells = uint64_t(b->rowCount) * uint64_t(b->columnCount);
            // The 1 beside the block's cost is the charge acd_ConvertInsert makes for a cell. A
            // dimension has no such charge, so its branch adds the bare block cost.
            total = saturatingAdd(total, saturatingMul(cells, saturatingAdd(1, costOf(b->blockIndex, depth + 1))));
        } else if (isDimensionKind(version, e->header.kind)) {
            const auto* b = static_cast<const AcdDimensionBody*>(e->body);
            total = saturatingAdd(total, costOf(b->blockIndex, depth + 1));
        }
    }
    slot->cost = total;
    slot->costState = 2;
    return total;
}

using PendingAside = acd::PendingAside;
using acd::putBack;
using acd::setAside;

} // namespace

namespace acd {

// Sets the outer insert's pending table aside for one block entity and files what an inner
// insert left, so every level keeps its own table.
void setAside(AcdDriverState& s, PendingAside& p) {
    p.insert = s.pendingInsert;
    p.attributes = s.insertPending;
    p.elements = s.pendingElements;
    p.eed = s.pendingEed;
    // Zeroing moves the table to `p`: its cells now belong to the caller's PendingAside, and a
    // flush at the inner level finds no cells and does nothing to the outer table.
    memset(&s.pendingInsert, 0, sizeof s.pendingInsert);
    s.insertPending = 0;
    s.pendingElements = 0;
    s.pendingEed = nullptr;
}

// The inner level's table is filed first, because the flush reads s.pendingInsert, which the lines
// below overwrite. The extended data is handed to that flush and so is freed only after it.
void putBack(AcdDriverState& s, PendingAside& p) {
    if (s.pendingElements) acd_FlushPendingInsert(s.pendingEed);
    acd_FreeEed(s.pendingEed);
    s.pendingInsert = p.insert;
    s.insertPending = p.attributes;
    s.pendingElements = p.elements;
    s.pendingEed = p.eed;
}

} // namespace acd

namespace {

// What enterBlock changes in the driver state, kept on the caller's stack. enterBlock and
// leaveBlock must pair up on the same object, the innermost one first.
struct BlockScope {
    int32_t colour, linetype, insideInsert, expanding, expandingSpace;
    AcdLayerSlot* currentInsert;
};

// Expansion steps 2 to 4: the block colour and linetype BYBLOCK entities take, the space
// they are converted in and the current insert.
void enterBlock(AcdDriverState& s, BlockScope& saved, const AcdEntityHeader* h, int32_t space, AcdLayerSlot* layer) {
    saved = BlockScope{s.blockColour, s.blockLinetype, s.insideInsert, s.expanding, s.expandingSpace, s.currentInsert};
    // The outermost insert sets colour, linetype and space outright; a nested one replaces
    // inherited values only with values of its own. With an outer colour of 1, a nested insert of
    // colour 257 keeps 1, while one of colour 5 makes it 5 until leaveBlock.
    if (!s.insideInsert) {
        s.blockLinetype = h->linetypeIndex;
        s.blockColour = h->colour;
        s.expanding = 1;
        s.expandingSpace = space;
    } else {
        if (!byBlockLinetype(h->linetypeIndex) && h->colour != 257) s.blockLinetype = h->linetypeIndex;
        if (h->colour != 257) s.blockColour = h->colour;
    }
    // Set after the test above, which has to see whether an insert was already open.
    s.insideInsert = 1;
    s.currentInsert = layer;
}

void leaveBlock(AcdDriverState& s, const BlockScope& saved) {
    s.blockColour = saved.colour;
    s.blockLinetype = saved.linetype;
    s.insideInsert = saved.insideInsert;
    s.expanding = saved.expanding;
    s.expandingSpace = saved.expandingSpace;
    s.currentInsert = saved.currentInsert;
}

// Whether the walk may enter the block: not already on the chain, not too deep, within budget.
bool mayExpand(AcdDriverState& s, AcdBlockSlot* slot, int32_t index, uint64_t cells) {
    // `expanding` is set by walkBlock for as long as the block is being walked, so it catches a
    // block that inserts itself directly or through others. The depth limit bounds long chains of
    // different blocks.
    if (slot->expanding || s.insertDepth >= ACD_MAX_INSERT_DEPTH) {
        logRefusal(slot);
        return false;
    }
    (void)cells;
    // Weighs the whole block before it is entered but charges nothing; the walk charges entity by
    // entity.
    return !overBudget(s, acd_BlockExpansionCost(index));
}

// Converts the stored entities of a block; layer "0" entities take `layer` (the insert's)
// or, with `allOnLayer`, every entity does (dimensions). Gives the first non-zero status.
int32_t walkBlock(AcdDriverState& s, AcdBlockSlot* slot, int16_t layerIndex, bool allOnLayer, int16_t textStyle) {
    const uint16_t version = versionCode();
    int32_t result = 0;
    // Both marks are what mayExpand tests for the inserts met inside this block; they are undone
    // at the end, which the loop reaches on failure and on a spent budget too.
    slot->expanding = 1;
    ++s.insertDepth;
    // The block's own inserts keep their pending table from one entity to the next, so the
    // attributes that follow an insert join its groups; the outer level's waits aside.
    PendingAside outer;
    setAside(s, outer);
    for (AcdStoredEntity* e = slot->first; e && result == 0; e = e->next) {
        AcdEntityHeader& h = e->header;
        // These entities are passed over without a charge. Kind 13 is skipped only in last place
        // and only when it is not also the first, so a block with that single entity still
        // converts it.
        if ((version >= 7 && h.kind == 49) || (version >= 5 && h.kind == 13 && e == slot->last && e != slot->first))
            continue;
        // Nested expansions draw on the same count, so the budget is tested again for each entity.
        // Running out leaves result at 0: what has been drawn so far is kept and the caller
        // carries on normally.
        if (overBudget(s, 1)) break;
        ++s.expandedEntities;
        // The stored header is edited in place for the call and put back after it, since the same
        // block may be expanded again by an insert on another layer.
        const int16_t layerBefore = h.layerIndex;
        // An attribute of a pending insert keeps layer "0": it takes that insert's layer.
        const bool ofPending = s.insertPending && (version <= 4 ? (h.kind == 16 || h.kind == 17) : (h.kind == 2 || h.kind == 6));
        // An entity on layer "0" inside a block inserted on layer "WALLS" is converted as if it
        // were on "WALLS"; one on a layer of its own stays there unless allOnLayer is set.
        if (allOnLayer || (!ofPending && isLayerZero(layerAt(h.layerIndex)))) h.layerIndex = layerIndex;
        // A dimension's texts take the given style for the call.
        auto* text = textStyle >= 0 && e->body && h.kind == (version <= 4 ? 7 : 1) ? static_cast<AcdTextBody*>(e->body)
                                                                                   : nullptr;
        const int16_t styleBefore = text ? text->styleIndex : 0;
        if (text) text->styleIndex = textStyle;
        // May come back into this function through acd_ConvertInsert or acd_ConvertDimension when
        // the entity is an insert or a dimension.
        result = acd_ConvertEntity(&h, e->body);
        h.layerIndex = layerBefore;
        if (text) text->styleIndex = styleBefore;
    }
    // Files the table of the block's last insert while the context targets are still this block's
    // groups. Were it left until acd_EndBlockReference had restored the contexts, those groups
    // would land outside the block.
    putBack(s, outer);
    --s.insertDepth;
    slot->expanding = 0;
    return result;
}

void destroy(EEL_OBJECT* e) {
    if (e) EEL_DestroyObject(e);
}

// Files one group into a context's target: hidden, destroyed; with extended data wrapped.
void fileGroup(AcdDriverState& s, int32_t i, AcdViewContext* c, EEL_OBJECT* group, AcdLayerSlot* layer, EedList* eed) {
    // Takes over the group: on each path it is either handed to the target or destroyed, so the
    // caller must not touch it afterwards.
    if (!group) return;
    if (!c || hiddenIn(s, i, c, layer)) {
        destroy(group);
        return;
    }
    if (eed) {
        // An empty group is dropped before wrapping, so no element is made that carries extended
        // data around nothing. Without extended data, acd_AttachInsertGroup makes the same test.
        if (!group->u.group.first) {
            destroy(group);
            return;
        }
        // Set on the group before it is wrapped, as the variable appended below is the wrapper and
        // no longer the group.
        acd_SetElementAttribute(group, layer, s.currentInsert);
        EEL_OBJECT* wrapped = acd_AttachEed(group, eed);
        if (!wrapped) {
            destroy(group);
            return;
        }
        // Once wrapped, the wrapper is what gets destroyed on failure, not the group.
        if (acd_AppendElement(c->targetList, wrapped, acd::TargetMap()) != 0) destroy(wrapped);
        return;
    }
    acd_AttachInsertGroup(c->targetList, group, layer, s.currentInsert);
}

// Null when the allocation fails; callers store that null as the target or slot and test it later.
EEL_OBJECT* newGroup(uint32_t flags) {
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (g) EEL_SetGroupFlags(g, flags);
    return g;
}

} // namespace

extern "C" {

uint64_t acd_BlockExpansionCost(int32_t index) { return costOf(index, 0); }

// Logged once for as long as budgetLogged stays set, because after the budget is spent nearly
// every further test would report it again.
void acd_LogExpansionLimit(void) {
    AcdDriverState& s = acd::State();
    if (s.budgetLogged) return;
    s.budgetLogged = 1;
    EFL_LogError(ACD_MSG_VECTOR, "BLOCK EXPANSION LIMIT");
}

// Charges all of n or nothing: a refusal returns 0 and leaves the count as it was, so a smaller
// request may still pass.
int32_t acd_ChargeExpansion(uint64_t n) {
    AcdDriverState& s = acd::State();
    if (overBudget(s, n)) return 0;
    s.expandedEntities += n;
    return 1;
}

void acd_SetExpansionBudgetForTests(uint64_t entities) { g_budgetForTests = entities; }

// Takes over the group whatever the result. A null or empty group, or a missing target, counts as
// success with nothing added; a non-zero result comes only from the append.
int32_t acd_AttachInsertGroup(EEL_OBJECT* target, EEL_OBJECT* group, const AcdLayerSlot* layer,
                              const AcdLayerSlot* currentInsert) {
    if (!group) return 0;
    if (!group->u.group.first || !target) {
        EEL_DestroyObject(group);
        return 0;
    }
    // The enclosing insert's layer wins over the group's own, so nested groups carry the attribute
    // of the insert around them.
    const AcdLayerSlot* by = currentInsert ? currentInsert : layer;
    // In a nested read the layer numbers are shifted to start at layerBase: with layerBase 40,
    // attribute 3 becomes 42 and attribute 1 becomes 40.
    if (by) group->attribute = acd::State().nested ? uint16_t(acd::State().layerBase + by->attribute - 1) : by->attribute;
    const int32_t r = acd_AppendElement(target, group, acd::TargetMap());
    if (r != 0) EEL_DestroyObject(group);
    return r;
}

// Opens one cell: copies the contexts, puts the insert's transform into them and points their
// targets at fresh groups, so that whatever is converted next gathers there. The returned array
// must go to acd_EndBlockReference or be copied back and freed, as acd_ConvertDimension does on
// failure. Null means that nothing was changed.
AcdViewContext* acd_BeginBlockReference(const AcdSpatialFilter* filter, double x, double y, double z,
                                        double rotation, double sx, double sy, double sz, double bx, double by,
                                        double bz, double ex, double ey, double ez) {
    AcdDriverState& s = acd::State();
    Contexts cs;
    contextsOf(s, cs);
    auto* saved = static_cast<AcdViewContext*>(acd_Alloc(size_t(cs.count), sizeof(AcdViewContext)));
    if (!saved) return nullptr;
    // The copy is taken before anything below is altered and includes the target pointer, so one
    // assignment later restores transform and target together.
    for (int32_t i = 0; i < cs.count; ++i)
        if (cs.items[i]) saved[i] = *cs.items[i];
    const double insertion[3] = {x, y, z}, base[3] = {bx, by, bz};
    for (int32_t i = 0; i < cs.count; ++i) {
        AcdViewContext* c = cs.items[i];
        if (!c) continue;
        // Filled anew for each context, so that nothing done to the array for one view carries
        // over to the next.
        double normal[3] = {ex, ey, ez};
        // The context's transform is updated in place, so a nested insert builds on what the outer
        // insert left there.
        acd_BuildInsertTransform(&c->transform, &c->transform, insertion, rotation, sx, sy, sz, base, normal);
    }
    // The filter's boundary is in the block's coordinates.
    AcdElementSet* clips = filter ? acd_BuildFilterClips(filter, &s) : nullptr;
    // The groups are made after the clips are built, as each group's flags depend on whether its
    // view has one. The clip goes in as the first element, ahead of the cell's contents.
    for (int32_t i = 0; i < cs.count; ++i) {
        AcdViewContext* c = cs.items[i];
        if (!c) continue;
        EEL_OBJECT** clipSlot = clips ? slotOf(clips, i) : nullptr;
        EEL_OBJECT* clip = clipSlot ? *clipSlot : nullptr;
        EEL_OBJECT* g = newGroup(clip ? 0x4F : 0x0F);
        if (g && clip) {
            // A copy, because the clip set is freed as a whole at the end of this function while
            // the group lives on.
            EEL_OBJECT* copy = EEL_CopyObject(clip);
            if (copy) EEL_AppendObject(g, copy);
        }
        // Stays null if the group could not be allocated; acd_AttachInsertGroup then destroys what
        // is offered to that target.
        c->targetList = g;
    }
    if (clips) acd_FreeElementSet(clips, &s);
    return saved;
}

// Closes a cell opened by acd_BeginBlockReference: moves its groups into the pending table, then
// restores the contexts. The groups are not in the page yet; acd_FlushPendingInsert files them.
// Cell 0 makes the table, so it has to be ended before the others.
void acd_EndBlockReference(AcdViewContext* saved, int32_t cellCount, int32_t cellIndex) {
    AcdDriverState& s = acd::State();
    Contexts cs;
    contextsOf(s, cs);
    AcdPendingInsert& p = s.pendingInsert;
    if (cellIndex == 0) {
        // A table still waiting has to be filed before p.cells is overwritten below, or its groups
        // would be lost.
        if (s.pendingElements) acd_FlushPendingInsert(s.pendingEed);
        acd_FreeEed(s.pendingEed);
        s.pendingEed = nullptr;
        p.cells = acd_AllocElementSet(0, &s);
        if (p.cells && cellCount >= 2) {
            // The gathering groups of a MINSERT collect the cells as they end.
            for (int32_t i = 0; i < cs.count; ++i) {
                EEL_OBJECT** slot = slotOf(p.cells, i);
                if (slot && cs.items[i]) *slot = newGroup(0x0E);
            }
        }
        s.pendingElements = p.cells ? 1 : 0;
    }
    for (int32_t i = 0; i < cs.count; ++i) {
        AcdViewContext* c = cs.items[i];
        if (!c) continue;
        // Picked up before the contexts are restored further down, since that assignment
        // overwrites the only pointer to the cell's group.
        EEL_OBJECT* group = c->targetList;
        EEL_OBJECT** slot = p.cells ? slotOf(p.cells, i) : nullptr;
        if (!slot) {
            destroy(group);
        } else if (cellCount >= 2) {
            // In a grid the cell is appended to its view's gathering group; a cell in a hidden
            // view is destroyed here and never collected.
            if (!*slot || hiddenIn(s, i, c, p.layer)) destroy(group);
            else acd_AttachInsertGroup(*slot, group, p.layer, s.currentInsert);
        } else {
            // A single cell needs no gathering group: its own group becomes the slot's, so
            // attributes that follow can join it directly.
            destroy(*slot);
            *slot = group;
        }
    }
    if (saved) {
        for (int32_t i = 0; i < cs.count; ++i)
            if (cs.items[i]) *cs.items[i] = saved[i];
        // The array given by acd_BeginBlockReference ends here; callers must not use it after this
        // call.
        acd_Free(saved);
    }
}

// Moves the waiting groups into the contexts' present targets and empties the table. The extended
// data is only read: it stays with the caller, who frees it where it is s.pendingEed.
int32_t acd_FlushPendingInsert(EedList* eed) {
    AcdDriverState& s = acd::State();
    AcdPendingInsert& p = s.pendingInsert;
    s.pendingElements = 0;
    if (!p.cells) return 0;
    Contexts cs;
    contextsOf(s, cs);
    // The product is taken in 64 bits because the counts come from the drawing. One row of two
    // cells is gathered; 1 by 1 is not.
    const bool gathered = int64_t(p.rows) * p.columns >= 2;
    for (int32_t i = 0; i < cs.count; ++i) {
        EEL_OBJECT** slot = slotOf(p.cells, i);
        if (!slot || !*slot) continue;
        EEL_OBJECT* group = *slot;
        *slot = nullptr;
        // A visible, non-empty grid without extended data is appended directly. Everything else
        // goes through fileGroup, which wraps the group with its data or destroys it when hidden
        // or empty.
        if (gathered && group->u.group.first && !eed && cs.items[i] && !hiddenIn(s, i, cs.items[i], p.layer)) {
            acd_SetElementAttribute(group, p.layer, s.currentInsert);
            if (acd_AppendElement(cs.items[i]->targetList, group, acd::TargetMap()) != 0) destroy(group);
            continue;
        }
        fileGroup(s, i, cs.items[i], group, p.layer, eed);
    }
    // The slots were cleared as their groups were taken, so freeing the set does not reach groups
    // already filed.
    acd_FreeElementSet(p.cells, &s);
    p.cells = nullptr;
    p.rows = p.columns = 0;
    p.rowSpacing = p.columnSpacing = 0;
    // An insert that belongs to a GROUP kept the group's targets until its groups were filed.
    if (!s.insideInsert && s.groupTargets) acd_RestoreGroupTargets();
    return 0;
}

// Draws one cell at b->insertion and leaves its groups in the pending table. Missing, refused or
// unopened blocks give 0, so the drawing goes on without them; a non-zero result comes from an
// entity inside the block.
int32_t acd_ExpandBlockReference(AcdEntityHeader* h, AcdInsertBody* b, int32_t space, int32_t cellCount,
                                 int32_t cellIndex, const AcdSpatialFilter* filter) {
    AcdDriverState& s = acd::State();
    AcdBlockSlot* slot = acd_GetBlockSlot(b->blockIndex);
    if (!slot) return 0;
    // Tested for each cell although acd_ConvertInsert weighed the grid, because this call can also
    // be made on its own and the cells before it have used up budget.
    if (!mayExpand(s, slot, b->blockIndex, 1)) return 0;
    AcdLayerSlot* layer = layerAt(h->layerIndex);
    if (cellIndex == 0 && s.pendingElements) {
        // A table still waiting is filed before this insert's groups become the targets.
        acd_FlushPendingInsert(s.pendingEed);
        acd_FreeEed(s.pendingEed);
        s.pendingEed = nullptr;
    }
    // An external reference draws the drawing it names, read nested; one that is not found
    // draws an empty group.
    const bool reference = (slot->flags & 4) != 0;
    FLR_FileSpec located{};
    int32_t family = 4;
    const int32_t found = reference ? acd_LocateBlockReference(slot, &located, &family) : 0;
    BlockScope scope;
    enterBlock(s, scope, h, space, layer);
    AcdViewContext* saved =
        reference ? acd_ExpandExternalReference(filter, h, b, slot, found, &located, family)
                  : acd_BeginBlockReference(filter, b->insertion[0], b->insertion[1], b->insertion[2], b->rotation,
                                            b->scale[0], b->scale[1], b->scale[2], slot->base[0], slot->base[1],
                                            slot->base[2], h->extrusion[0], h->extrusion[1], h->extrusion[2]);
    int32_t result = 0;
    // The contents of an external reference were dealt with by acd_ExpandExternalReference; only a
    // block of this drawing is walked here.
    if (saved && !reference) result = walkBlock(s, slot, h->layerIndex, false, -1);
    // Comes before the cell is ended: the hiding test and the layer attribute in
    // acd_EndBlockReference read s.currentInsert, which must be the enclosing insert again and not
    // this one.
    leaveBlock(s, scope);
    if (!saved) return 0;
    // acd_EndBlockReference reads the layer from the pending table, so it has to be there before
    // the call.
    s.pendingInsert.layer = layer;
    acd_EndBlockReference(saved, cellCount, cellIndex);
    s.pendingInsert.layer = layer;
    // Step 9: with block references marked, the drawing's extents take in what the cell
    // drew. Only an outermost cell is in drawing coordinates (a nested one is in its block's).
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (f && (f->cadEntityIndexing & 0x30) && !s.insideInsert) {
        // A temporary on the stack that borrows the body, whose insertion point is at this moment
        // that of the current cell, so the box is the cell's and not the grid's.
        AcdStoredEntity cell{};
        cell.header = *h;
        cell.body = b;
        double box[6];
        if (acd_GetInsertExtents(&cell, box, 1, 1, 1, versionCode()) == 0) acd_AddInsertExtents(box);
    }
    return result;
}

// Expands the grid cell by cell, then leaves the insert pending, so that attributes after it can
// join its groups. Filing happens later, through the next insert, putBack or another flush.
int32_t acd_ConvertInsert(AcdEntityHeader* h, AcdEntityBody* body, int32_t*, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdInsertBody*>(body);
    const AcdSpatialFilter* filter =
        b->dictionaryCount && b->dictionaries ? acd_FindSpatialFilter(b->dictionaryCount, b->dictionaries, &s) : nullptr;
    const int32_t rows = b->rowCount, columns = b->columnCount;
    int32_t result = 0;
    AcdBlockSlot* slot = acd_GetBlockSlot(b->blockIndex);
    // The block's name stays searchable in the page when the settings mark block references.
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (slot && f && (f->cadEntityIndexing & 0x30))
        acd_EmitTagElement(16, slot->name, b->insertion[0], b->insertion[1], b->insertion[2], h->extrusion, space,
                           layerAt(h->layerIndex));
    if (slot && rows > 0 && columns > 0) {
        // The whole grid is weighed first: a grid past the budget expands no cell.
        const uint64_t cells = uint64_t(rows) * uint64_t(columns);
        // At least 1, so it can stand as the divisor below. A 10 by 10 grid of a block that costs
        // 18 weighs 100 * 19 = 1900.
        const uint64_t each = 1 + acd_BlockExpansionCost(b->blockIndex);
        const bool refused = slot->expanding || s.insertDepth >= ACD_MAX_INSERT_DEPTH;
        if (refused) {
            logRefusal(slot);
        } else if (!overBudget(s, cells > kCostCap / each ? kCostCap : cells * each)) {
            // b->insertion is moved to each cell in turn and put back after the loops, also when a
            // cell fails; a block's stored insert may be expanded again and must start from its
            // own point.
            const double saved[3] = {b->insertion[0], b->insertion[1], b->insertion[2]};
            // The clamp keeps the conversion to a signed 32-bit count in range.
            const int32_t count = int32_t(cells > 0x7FFFFFFF ? 0x7FFFFFFF : cells);
            for (int32_t r = 0; r < rows && result == 0; ++r)
                for (int32_t c = 0; c < columns && result == 0; ++c) {
                    // Spacing is laid out unrotated and then turned about the insertion point.
                    // From (10, 5) with column spacing 4 and row spacing 3, row 1 and column 2
                    // give (18, 8) before rotation.
                    double point[3] = {saved[0] + c * b->columnSpacing, saved[1] + r * b->rowSpacing, saved[2]};
                    acd_RotatePoint2D(point, saved, b->rotation);
                    b->insertion[0] = point[0], b->insertion[1] = point[1], b->insertion[2] = point[2];
                    ++s.expandedEntities;
                    // Cells are numbered row by row: with 3 columns, row 1 and column 2 make cell
                    // 5. Number 0 comes first and opens the pending table.
                    result = acd_ExpandBlockReference(h, b, space, count, r * columns + c, filter);
                }
            memcpy(b->insertion, saved, sizeof saved);
        }
    }
    // Filled in after the expansion because a flush during it resets the counts, and because the
    // block colour and linetype are by now those of the enclosing level again.
    AcdPendingInsert& p = s.pendingInsert;
    p.parentColour = s.blockColour;
    p.parentLinetype = uint16_t(s.blockLinetype);
    if (h->eedList) {
        acd_FreeEed(s.pendingEed);
        // A copy, as the header keeps its own list while this one is freed with the pending table.
        s.pendingEed = acd_CopyEed(h->eedList);
    }
    p.rows = rows, p.columns = columns;
    p.rowSpacing = b->rowSpacing, p.columnSpacing = b->columnSpacing;
    // From here walkBlock treats attribute entities that follow as this insert's and leaves their
    // layer to it.
    s.insertPending = 1;
    return result;
}

// Draws the dimension's block like a single-cell insert, with all its entities on the dimension's
// layer and its texts in one style. Unlike an insert it waits for no attributes and files its
// groups before returning.
int32_t acd_ConvertDimension(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdDimensionBody*>(body);
    // Lent to the converters for the length of this call only; each return below clears it, so the
    // next entity does not pick up these overrides.
    s.dimOverrides = b->overrides;
    AcdBlockSlot* slot = acd_GetBlockSlot(b->blockIndex);
    if (!slot || h->invisible) {
        s.dimOverrides = nullptr;
        return 0;
    }
    if (!mayExpand(s, slot, b->blockIndex, 1)) {
        s.dimOverrides = nullptr;
        return 0;
    }
    if (pair) pair[0] = h->colour;
    AcdLayerSlot* layer = layerAt(h->layerIndex);
    AcdViewContext* saved = acd_BeginBlockReference(nullptr, b->insertion[0], b->insertion[1], b->insertion[2],
                                                    b->rotation, b->scale[0], b->scale[1], b->scale[2], slot->base[0],
                                                    slot->base[1], slot->base[2], h->extrusion[0], h->extrusion[1],
                                                    h->extrusion[2]);
    if (!saved) {
        s.dimOverrides = nullptr;
        return 0;
    }
    BlockScope scope;
    enterBlock(s, scope, h, space, layer);
    // A negative result, when the style is not found, becomes index 0; passing it on as it is
    // would tell walkBlock to leave the styles alone.
    int32_t style = acd_FindTextStyle("STANDARD");
    const int32_t blockFlagBefore = s.blockFlag;
    s.blockFlag = 1;
    const int32_t result = walkBlock(s, slot, h->layerIndex, true, int16_t(style < 0 ? 0 : style));
    s.blockFlag = blockFlagBefore;
    leaveBlock(s, scope);
    // On failure the half-built groups are destroyed first and the contexts restored second, since
    // restoring overwrites the pointers to those groups. The block's own status is replaced by
    // ACD_ERR_FAILED.
    if (result != 0) {
        Contexts cs;
        contextsOf(s, cs);
        for (int32_t i = 0; i < cs.count; ++i)
            if (cs.items[i]) destroy(cs.items[i]->targetList), cs.items[i]->targetList = nullptr;
        for (int32_t i = 0; i < cs.count; ++i)
            if (cs.items[i]) *cs.items[i] = saved[i];
        acd_Free(saved);
        s.dimOverrides = nullptr;
        return ACD_ERR_FAILED;
    }
    // The dimension's groups reach the contexts at once, before the next entity.
    PendingAside aside;
    // Gives the dimension an empty table to work in, so an insert before it that still waits for
    // attributes is neither filed nor mixed up with it.
    setAside(s, aside);
    // One cell, so the flush takes the group as it stands and not as a gathered grid.
    s.pendingInsert.rows = s.pendingInsert.columns = 1;
    s.pendingInsert.layer = layer;
    acd_EndBlockReference(saved, 1, 0);
    s.pendingInsert.layer = layer;
    acd_FlushPendingInsert(h->eedList);
    // The flush has cleared pendingElements, so this files nothing more and only brings the
    // waiting insert's table back.
    putBack(s, aside);
    s.dimOverrides = nullptr;
    return 0;
}

// Adds the attributes of one insert to the report and converts them in order. It takes over the
// list from `first`: each entity is freed after its conversion, and the rest are freed on an early
// return.
int32_t acd_ReportBlockAttributes(int32_t blockIndex, const AcdStoredEntity* insert, AcdStoredEntity* first,
                                  void* freeArg, void* progress) {
    (void)freeArg;
    AcdDriverState& s = acd::State();
    const AcdBlockSlot* slot = acd_GetBlockSlot(blockIndex);
    auto freeRest = [](AcdStoredEntity* e) {
        while (e) {
            AcdStoredEntity* next = e->next;
            acd_FreeStoredEntity(e);
            e = next;
        }
    };
    if (!slot) {
        freeRest(first);
        return ACD_ERR_FAILED;
    }
    AcdReport& report = s.reports[ACD_REPORT_BLOCK_ATTRIBUTES];
    const uint16_t version = versionCode();
    std::string line;
    char number[48];
    if (first && insert) {
        const Handle h = insert->header.handle;
        // The low half is padded to 8 digits when there is a high half: high 1 and low 2a give
        // 10000002a, while low 2a alone gives 2a.
        if (h.high) snprintf(number, sizeof number, "%x%08x", h.high, h.low);
        else snprintf(number, sizeof number, "%x", h.low);
        line = std::string("Block Name: \"") + slot->name + "\"; Block Insert Handle: \"" + number + "\"; ";
    }
    int32_t result = 0;
    int32_t n = 0;
    for (AcdStoredEntity* a = first; a;) {
        // Read now, because the entity is freed before the loop moves on.
        AcdStoredEntity* next = a->next;
        ++n;
        if (insert && insert->header.entityMode == 3) a->header.paperSpace = 1;
        const auto* b = static_cast<const AcdAttribBody*>(a->body);
        const char* tag = b ? b->tag : "";
        const char* value = b ? b->value : "";
        // The lengths are bounded by the field sizes, so a tag or value that fills its field
        // without a closing zero is not read past its end. A missing body gives empty strings.
        line += "Tag" + std::to_string(n) + ": \"" + std::string(tag, strnlen(tag, sizeof b->tag)) + "\"; Value" +
                std::to_string(n) + ": \"" + std::string(value, strnlen(value, sizeof b->value)) + "\";";
        // The report grows to twice its room or to what the line needs, whichever is more.
        const int64_t need = int64_t(report.length) + int64_t(line.size()) + 1;
        // `need` counts the closing zero. With capacity 100, length 90 and a line of 30 it is 121;
        // the room doubles to 200 and the capacity becomes 201.
        if (need <= 0x7FFFFFFF && need > report.capacity) {
            int64_t room = report.text ? int64_t(report.capacity) * 2 : 0;
            if (room < need) room = need;
            // Leaves space for the extra byte, so that the stored capacity still fits in 32 bits.
            if (room > 0x7FFFFFFF - 1) room = 0x7FFFFFFF - 1;
            auto* grown = static_cast<char*>(acd_ReAlloc(report.text, size_t(room) + 1, 1));
            if (grown) report.text = grown, report.capacity = int32_t(room) + 1;
        }
        // If the buffer could not grow, the line is left out and the report stays as it was; the
        // attribute is converted all the same.
        if (report.text && need <= report.capacity) {
            memcpy(report.text + report.length, line.data(), line.size());
            // The length leaves out the closing zero, so the next line begins on top of it.
            report.length += int32_t(line.size());
            report.text[report.length] = 0;
        }
        result = acd_ConvertEntity(&a->header, a->body);
        acd_FreeStoredEntity(a);
        a = next;
        if (result != 0) {
            freeRest(a);
            return result;
        }
        if (progress) acd_CountRecord(static_cast<DwgReaderState*>(progress), version);
        // The block name and handle were put in the line before the loop, so clearing it here
        // keeps them to the first attribute's text.
        line.clear();
    }
    return result;
}

} // extern "C"

namespace acd {

// Same all-or-nothing charge as acd_ChargeExpansion, against the same count.
bool ChargeExpansion(uint64_t count) {
    AcdDriverState& s = State();
    if (overBudget(s, count)) return false;
    s.expandedEntities += count;
    return true;
}

} // namespace acd

namespace acd {
void InstallInsertConverters(AcdConverter* table) {
    table[ACD_CV_INSERT] = acd_ConvertInsert;
    table[ACD_CV_DIMENSION] = acd_ConvertDimension;
}
} // namespace acd
