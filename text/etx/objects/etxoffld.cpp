// Form fields: created from the form-field properties, measured and drawn as elements.
#include "etxoffld.h"
#include "etxegf.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxofont.h"
#include "etxostr.h"
#include "etxotext.h"
#include "etxsub.h"
#include "rtfctlwd.h"

#include "vx/mpl.h"
#include "vx/rmm.h"

#include <cstring>

namespace etx {

namespace {

// The name must be in the parser's word table, because the lookup result is read without a test.
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The copy includes the terminator and belongs to the caller, who gives it back with RMM_Free.
// Null means that the allocation failed.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    auto* c = static_cast<char*>(RMM_AllocName(n + 1, 1, "etxoffld.c", __LINE__));
    if (c) std::memcpy(c, text, n + 1);
    return c;
}

int32_t Release(EtxObject* o) {
    EtxFormField* f = FormFieldOf(o);
    if (f->elements) EEL_DestroyObject(f->elements);
    RMM_Free(f->text);
    etxobj_Release(f->font);
    f->elements = nullptr;
    f->text = nullptr;
    f->font = nullptr;
    return 0;
}

EtxObject* Copy(const EtxObject* o) {
    const auto* from = static_cast<const EtxFormField*>(Body(o));
    EtxObject* c = etxobj_Create(kFormField, int32_t(sizeof(EtxFormField)));
    if (!c) return nullptr;
    EtxFormField* f = FormFieldOf(c);
    *f = *from;
    // The assignment above brought over the source's own pointers. They are cleared before the
    // first allocation, so that a failure below releases only what this copy has made for itself.
    f->elements = nullptr;
    f->text = nullptr;
    f->font = nullptr;
    if ((from->text && !(f->text = CopyText(from->text))) ||
        (from->elements && !(f->elements = EEL_CopyObject(from->elements)))) {
        etxobj_Release(c);
        return nullptr;
    }
    f->font = from->font ? etxobj_Copy(from->font) : nullptr;
    return c;
}

// A drop-down is measured anew on each call, from its text in its font; if measuring fails, the
// previous extent stands. A check box keeps the size it was given at creation.
const EtxBox* Box(EtxObject* o) {
    EtxFormField* f = FormFieldOf(o);
    if (f->type == kFormDropDown && f->text && f->font) {
        EtxBox b{};
        if (etxofont_RunExtent(f->font, f->text, int32_t(std::strlen(f->text)), &b) == 0) f->extent = b;
    }
    return &f->extent;
}

// Null until EtxFormFieldBuild has succeeded.
void* StdObj(EtxObject* o, int32_t, void*) { return FormFieldOf(o)->elements; }

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxFormField* f = FormFieldOf(o);
    // A field that has not been built draws nothing and still reports success.
    if (!f->elements) return 0;
    return etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                              static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), f->elements, p);
}

// Without a map, or when the lookup fails, the factor is 1. Then 1440 twips become 4096 units and
// 15 twips become 42, the fraction being cut.
int32_t Scaled(int32_t twips, const MPL_Map* map) {
    double factor = 1.0;
    if (!map || MPL_GetResXFactor(1, 1, map, &factor) != 0) factor = 1.0;
    return int32_t(double(twips) * int32_t(factor) * 4096.0 / 1440.0);
}

// Makes one diagonal stroke; the caller needs two of them for a cross.
EEL_OBJECT* Cross(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, const MPL_Map* map) {
    EEL_OBJECT* e = etxegf_NewLine(0, 15, colour, colour, 1, map);
    if (!e) return nullptr;
    e->u.line.start = {Scaled(x0, map), Scaled(y0, map)};
    e->u.line.end = {Scaled(x1, map), Scaled(y1, map)};
    e->u.line.line.width.value = 15.0;
    e->u.line.line.lineStyle = 7;
    return e;
}

// Treating a null element as failure lets the build chain creation and appending with &&. Appended
// elements go away with the group, so the failure path has only the group to destroy.
bool Append(EEL_OBJECT* group, EEL_OBJECT* e) {
    if (!e) return false;
    EEL_AppendObject(group, e);
    return true;
}

}  // namespace

void FillFormFieldRoutines(KindRoutines* t) {
    KindRoutines& k = t[kFormField];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
}

EtxObject* EtxFormFieldCreate(EtxReaderState* st) {
    static const int32_t type = Prop("fftype"), res = Prop("ffres"), defres = Prop("ffdefres"), hps = Prop("ffhps");
    const uint16_t t = EtxGetProperty(st, type);
    if (!Given(t) || (t != kFormCheckBox && t != kFormDropDown)) return nullptr;
    EtxObject* o = etxobj_Create(kFormField, int32_t(sizeof(EtxFormField)));
    if (!o) return nullptr;
    EtxFormField* f = FormFieldOf(o);
    f->type = t;
    if (t == kFormCheckBox) {
        uint16_t v = EtxGetProperty(st, res);
        // The value 25 defers to the default result. With ffres 25 and ffdefres 1 the box is
        // checked; with ffres 0 it stays unchecked whatever the default says.
        if (v == 25) v = EtxGetProperty(st, defres);
        if (Given(v) && v == 1) f->flags |= 1u;
        const uint16_t h = EtxGetProperty(st, hps);
        // The size is in half-points, and ten twips make one: ffhps 20 gives a square of 200
        // twips. An absent or negative size gives 0.
        const int32_t size = Given(h) ? int32_t(int16_t(h)) * 10 : 0;
        f->extent.width = f->extent.width2 = f->extent.ascent = size > 0 ? size : 0;
    } else if (const char* text = EtxStringText(EtxGetSlot(st, 39)); text && *text) {
        // Only a failed copy gives up the field. With a missing or empty entry the branch is not
        // entered, and the drop-down is made without text.
        if (!(f->text = CopyText(text))) {
            etxobj_Release(o);
            return nullptr;
        }
    }
    // The font in force is kept by reference for both types: it colours a check box and measures
    // and draws a drop-down's text.
    f->font = etxobj_Clone(EtxGetSlot(st, 6));
    return o;
}

int32_t EtxFormFieldBuild(EtxObject* o, const EtxLayoutState* st, const MPL_Map* map) {
    EtxFormField* f = FormFieldOf(o);
    if (!f) return -1;
    // Elements are made once, so a later call with another map or resolution keeps the first ones.
    if (f->elements) return 0;
    EEL_OBJECT* g = etxegf_NewGroup(0);
    if (!g) return -1;
    bool ok = true;
    if (f->type == kFormCheckBox) {
        const EtxCharFormat* cf = f->font ? etxofont_Format(f->font) : nullptr;
        const uint32_t colour = cf ? cf->colour : 0xFFFFFFu;
        const int32_t s = f->extent.width;
        ok = Append(g, etxegf_NewBox(s, s, 15, colour, 0, 1, map));
        // The strokes stay 15 twips inside the edges. For a side of 200 they run from (15, 15) to
        // (185, 185) and from (185, 15) to (15, 185).
        if (ok && (f->flags & 1u))
            ok = Append(g, Cross(15, 15, s - 15, s - 15, colour, map)) &&
                 Append(g, Cross(s - 15, 15, 15, s - 15, colour, map));
    } else {
        // Called for its side effect: it refreshes the extent that the next line takes the frame's
        // size from.
        Box(o);
        ok = Append(g, etxegf_NewBox(f->extent.width2, f->extent.ascent + f->extent.descent, 15, kUnsetColour,
                                     kUnsetColour, 1, map));
        if (ok && f->text && f->font) {
            EtxObject* run = EtxTextRunCreate(f->text, int32_t(std::strlen(f->text)), f->font, 0);
            EEL_OBJECT* e = run ? etxegf_NewTextElement(run, 0, 0, st ? st->resolution : 1, 0) : nullptr;
            // The run is released here only when no element was made from it; otherwise its
            // reference is left with the element.
            if (!e) etxobj_Release(run);
            ok = Append(g, e);
        }
    }
    if (!ok) {
        EEL_DestroyObject(g);
        return -1;
    }
    // Set only when the whole group is complete, so Render never meets a partly built field.
    f->elements = g;
    return 0;
}

}  // namespace etx
