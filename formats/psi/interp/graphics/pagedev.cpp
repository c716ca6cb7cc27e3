// The page device behind currentpagedevice, the page operators that talk to the output
// device, the VM queries, clip saving and the halftone parameters.
#include <cmath>
#include <cstring>

#include "cspace.h"
#include "vx/cfg.h"

// Operator handlers for the page, plus the page device record they read. Handlers take operands
// from the interpreter's stack, work on the current graphics state and the shared g_ps record, and
// return nonzero on failure. The page device is not stored: it is rebuilt from defaults for each
// request, so setpagedevice only updates the page size in g_ps and, if configured, passes it to
// the driver through this pointer, which may be null. Showing a page chains a copy request, an
// erase request and initgraphics, in that order.
int (*psdrv_SetPageBox)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;

namespace {
enum : uint32_t { M_INT = 0x1, M_NUM = 0x3, M_DICT = 0x20 };
enum : int32_t { kPageCode = 1 };

int fail(int code) {
    PS_SetError(code);
    return 1;
}
PsGState* gs() { return PS_GS(); }

// The position of a key is its index in PsPageDevice::cells. PS_NewPageDevice fills cells by
// number (16 is HWResolution, 24 Policies), so reordering or inserting a key means renumbering
// there too.
const char* const kKeys[PS_PAGEDEVICE_KEYS] = {
    "PageSize", "MediaColor", "MediaWeight", "MediaType", "InputAttributes", "ManualFeed", "ImagingBBox",
    "OutputType", "OutputAttributes", "NumCopies", "Collate", "Duplex", "Tumble", "OutputFaceUp", "Jog",
    "Separations", "HWResolution", "Margins", "NegativePrint", "MirrorPrint", "Orientation", "CutMedia",
    "AdvanceMedia", "AdvanceDistance", "Policies", "Install", "BeginPage", "EndPage",
};

// Fractions are dropped toward zero, since both values are stored as integers.
int numberPair(PsObject* out, float a, float b) {
    if (PS_MakeArray(out, 0, 2) != 0) return 1;
    PsObject v;
    PS_MakeInteger(&v, int32_t(a));
    PS_ArrayPut(out, 0, &v);
    PS_MakeInteger(&v, int32_t(b));
    PS_ArrayPut(out, 1, &v);
    return 0;
}
// A procedure of the given operator names.
int procOf(PsObject* out, const char* const* names, int32_t n) {
    if (PS_MakeArray(out, PS_AEXEC, n) != 0) return 1;
    for (int32_t i = 0; i < n; ++i) {
        PsObject v;
        // "true" becomes a boolean value; any other string becomes an executable name, looked up
        // when the procedure runs.
        if (std::strcmp(names[i], "true") == 0) PS_MakeBoolean(&v, 1);
        else {
            PS_MakeName(&v, names[i]);
            v.attr = PS_AEXEC;
        }
        PS_ArrayPut(out, i, &v);
    }
    return 0;
}

// Takes item 1 of the current save level if it holds at least two states, otherwise item 0 of the
// level below. Null at level 0 with fewer than two states, which opCliprestore treats as nothing
// to restore.
PsGStateObject* previousState() {
    const int32_t level = PS_CurrentLevel();
    PsList* l = PS_LevelGStates(level);
    if (PS_ListCount(l) >= 2) return static_cast<PsGStateObject*>(PS_ListItemAt(l, 1));
    if (level >= 1) return static_cast<PsGStateObject*>(PS_ListItemAt(PS_LevelGStates(level - 1), 0));
    return nullptr;
}

// Kind 1 asks for copies of the page, kind 0 erases it. With a null device or no device callback
// the request succeeds without being sent.
int pageRequest(int32_t kind, int32_t copies) {
    if (gs()->nullDevice || !g_ps->deviceCall) return 0;
    PsPageRequest r{kind, copies};
    if (g_ps->deviceCall(kPageCode, &r) != 0) return fail(PSE_UNREGISTERED);
    return 0;
}

// ---- operators ----
int opCurrentpagedevice(int) {
    PsPageDevice d;
    PsObject dict;
    if (PS_CurrentPageDevice(&d) != 0 || PS_PageDeviceToDict(&d, &dict) != 0) return 1;
    dict.level = int16_t(PS_ListCount(g_ps->saveLevels) > 0 ? PS_ListCount(g_ps->saveLevels) - 1 : 0);
    return PS_Push(&dict);
}

// Of the whole dictionary only PageSize is used; a missing or malformed one is ignored without an
// error. The operand is consumed in every case once it has been fetched.
int opSetpagedevice(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    if (o->type != PS_TDICT) {
        PS_Pop(1);
        return fail(PSE_TYPECHECK);
    }
    // Copied before the pop, because o points at the operand itself.
    const PsObject dict = *o;
    PS_Pop(1);
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const int32_t bboxMode = file ? file->displayPsBoundingBox : 0;
    const int32_t sizeMode = file ? file->postScriptUsePageSize : 0;
    if (g_ps->dscConforming && g_ps->boundingBoxPresent && bboxMode == 2) return 0;
    if (g_ps->mode != 0 && g_ps->mode != 1) return 0;
    PsObject size;
    if (PS_DictGetStr(PS_DictOf(&dict), "PageSize", &size) != 0 || size.type != PS_TARRAY || size.length != 2) {
        g_ps->error = PSE_NONE;
        return 0;
    }
    float wh[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        PsObject e;
        if (PS_ArrayGet(&size, i, &e) == 0 && (e.type == PS_TINT || e.type == PS_TREAL))
            wh[i] = e.type == PS_TINT ? float(e.v.i) : e.v.r;
    }
    const bool unknown = g_ps->pageWidth == 0 && g_ps->pageHeight == 0;
    // A size that is already known gives way only if it was set here before, which the source
    // value 2 marks.
    if (!unknown && g_ps->pageSizeSource != 2.0f) return 0;
    // A change under one unit in both directions is ignored: 612 by 792 followed by 612.4 by 792
    // keeps the old size.
    if (!(std::fabs(wh[0] - g_ps->pageWidth) >= 1 || std::fabs(wh[1] - g_ps->pageHeight) >= 1)) return 0;
    g_ps->pageWidth = wh[0];
    g_ps->pageHeight = wh[1];
    g_ps->pageSizeSource = 2.0f;
    if (sizeMode == 1 && psdrv_SetPageBox) {
        // 20 * 2.8444444444444446 is 4096 / 72, so a width of 612 at resolution 600 is 5100 device
        // units, or 5100 * 4096 = 20889600.
        const double r = gs()->deviceResolution;
        // Points to the driver's 20.12 fixed device units.
        const double w = std::trunc(double(wh[0]) * r * 20 * 2.8444444444444446);
        const double h = std::trunc(double(wh[1]) * r * 2.8444444444444446) * 20;
        // Clamped first, as converting a double outside the int32 range is undefined.
        auto fit = [](double v) { return int32_t(std::fmax(-2147483647.0, std::fmin(2147483647.0, v))); };
        psdrv_SetPageBox(0, 0, fit(w), fit(h));
    }
    return 0;
}

int opCopypage(int) {
    int32_t copies = 1;
    PsObject n;
    PsPageDevice d;
    // The default record leaves NumCopies null, so the integer test fails and the count comes from
    // #copies, or stays 1 if that is not an integer.
    if (PS_CurrentPageDevice(&d) == 0 && PS_PageDeviceGet(&d, "NumCopies", &n) && n.type == PS_TINT && n.v.i >= 0) {
        copies = n.v.i;
    } else {
        // The old error code is put back so that a failed lookup of #copies does not surface as an
        // error of this operator.
        const int32_t saved = g_ps->error;
        if (PS_LoadStr("#copies", &n) == 0 && n.type == PS_TINT) copies = n.v.i;
        g_ps->error = saved;
    }
    if (pageRequest(1, copies) != 0) return 1;
    if (g_ps->stepCounter != 0) g_ps->stepCounter = g_ps->limits[3] - 1;
    return 0;
}
int opErasepage(int) { return pageRequest(0, 0); }
int opShowpage(int) {
    if (opCopypage(0) != 0 || opErasepage(0) != 0) return 1;
    PsObject init;
    if (PS_SystemDictGet("initgraphics", &init) == 0) {
        // Made executable so that running the object performs it instead of pushing it.
        init.attr |= PS_AEXEC;
        PS_RunObject(&init);
        if (g_ps->error) return 1;
    } else {
        g_ps->error = PSE_NONE;
    }
    // Reached only after the copy, erase and initgraphics steps have succeeded; the other bits are
    // kept.
    if (g_ps->driverPage) *static_cast<uint8_t*>(g_ps->driverPage) |= 1;
    return 0;
}

// Checks the range -2 to 2 and drops the operand; no collection is started. A value out of range
// stays on the stack.
int opVmreclaim(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_INT, &o, 0) != 0) return 1;
    if (o->v.i < -2 || o->v.i > 2) return fail(PSE_RANGECHECK);
    return PS_Pop(1);
}
int opSetvmthreshold(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_INT, &o, 0) != 0) return 1;
    return PS_Pop(1);
}
int opVmstatus(int) {
    PsVMRecords& vm = PS_AllocMode() ? g_ps->vmGlobal : g_ps->vmLocal;
    const int64_t used = vm.bytes;
    // A program that checks its headroom must see some.
    if (int64_t(vm.maximum) <= used || int64_t(vm.maximum) - used < 30000)
        vm.maximum = int32_t(std::fmin(2147483647.0, double(used) + 38000));
    const int32_t levels = PS_ListCount(g_ps->saveLevels);
    if (PS_PushInteger(levels > 0 ? levels - 1 : 0) != 0) return 1;
    if (PS_PushInteger(int32_t(std::fmin(2147483647.0, double(used)))) != 0) return 1;
    return PS_PushInteger(vm.maximum);
}

int opClipsave(int) {
    PsGState* g = gs();
    PsClip* c = PS_NewClipRecord(PS_CurrentClip(g));
    if (!c) return 1;
    // Once pushed, the record belongs to the list; only a failed push leaves it to be released
    // here.
    if (PS_ListPush(g->clipList, &c) != 0) {
        PS_ReleaseStream(c);
        return 1;
    }
    return 0;
}
// Undoes one clipsave while the list holds more than one clip. The last clip is not popped but
// replaced by one made from the previous state's current clip. Either way the device is told the
// new clip.
int opCliprestore(int) {
    PsGState* g = gs();
    if (PS_ListCount(g->clipList) > 1) {
        PS_ListPop(g->clipList);
        return PS_SendClipToDevice(g);
    }
    PsGStateObject* below = previousState();
    if (!below || !below->g.clipList || PS_ListCount(below->g.clipList) == 0) return 0;
    // Made before the list is emptied, so a failure here leaves the current clip in place.
    PsClip* c = PS_NewClipRecord(static_cast<PsClip*>(PS_ListLast(below->g.clipList)));
    if (!c) return 1;
    PS_ListPopAll(g->clipList);
    if (PS_ListPush(g->clipList, &c) != 0) {
        PS_ReleaseStream(c);
        return 1;
    }
    return PS_SendClipToDevice(g);
}

int opSethalftone(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_DICT, &o, 0) != 0) return 1;
    gs()->halftone = *o;
    return PS_Pop(1);
}
int opCurrenthalftone(int) {
    const PsObject& h = gs()->halftone;
    if (h.type != PS_TNULL) return PS_Push(&h);
    // With no halftone set, a new empty dictionary is returned and not stored, so entries put into
    // it do not reach the graphics state.
    PsObject d;
    if (PS_MakeDict(&d, 1) != 0) return 1;
    return PS_Push(&d);
}
int opSethalftonephase(int) {
    PsObject *x, *y;
    // Operand 0 is the top of the stack, so y is on top and x below it. Both are checked before
    // either is stored or popped.
    if (PS_GetTypedOperand(M_INT, &x, 1) != 0 || PS_GetTypedOperand(M_INT, &y, 0) != 0) return 1;
    gs()->halftonePhase[0] = x->v.i;
    gs()->halftonePhase[1] = y->v.i;
    return PS_Pop(2);
}
int opCurrenthalftonephase(int) {
    return PS_PushInteger(gs()->halftonePhase[0]) != 0 || PS_PushInteger(gs()->halftonePhase[1]) != 0;
}
}  // namespace

int PS_NewPageDevice(PsPageDevice* d) {
    d->nullDevice = 0;
    // Keys not set below, such as MediaColor and NumCopies, stay null.
    for (PsObject& c : d->cells) PS_MakeNull(&c);
    PsObject* c = d->cells;
    if (numberPair(&c[0], 792, 792) != 0 || PS_MakeDict(&c[4], 1) != 0 || PS_MakeDict(&c[8], 1) != 0 ||
        PS_MakeDict(&c[24], 1) != 0)
        return 1;
    for (int i : {5, 10, 11, 12, 13, 15, 18, 19}) PS_MakeBoolean(&c[i], 0);
    for (int i : {14, 20, 21, 22, 23}) PS_MakeInteger(&c[i], 0);
    if (numberPair(&c[16], 400, 400) != 0 || numberPair(&c[17], 0, 0) != 0) return 1;
    const char* const begin[] = {"pop"};
    // EndPage receives two operands, drops them and leaves true, which asks for the page to be
    // output; BeginPage drops its single operand.
    const char* const end[] = {"pop", "pop", "true"};
    if (procOf(&c[25], nullptr, 0) != 0 || procOf(&c[26], begin, 1) != 0 || procOf(&c[27], end, 3) != 0) return 1;
    return 0;
}
void PS_CopyPageDevice(const PsPageDevice* source, PsPageDevice* d) { *d = *source; }
int PS_PageDevicesEqual(const PsPageDevice* a, const PsPageDevice* b) {
    // A null device compares equal to any other device, whatever the cells hold.
    if (a->nullDevice || b->nullDevice) return 1;
    for (int i = 0; i < PS_PAGEDEVICE_KEYS; ++i)
        if (!PS_SameObject(&a->cells[i], &b->cells[i])) return 0;
    return 1;
}
void PS_MarkNullDevice(PsPageDevice* d) { d->nullDevice = 1; }
// Returns 1 when the key is found. For a null record, a null device or an unknown key it returns 0
// and leaves out untouched.
int PS_PageDeviceGet(const PsPageDevice* d, const char* key, PsObject* out) {
    if (!d || d->nullDevice) return 0;
    for (int i = 0; i < PS_PAGEDEVICE_KEYS; ++i)
        if (std::strcmp(kKeys[i], key) == 0) {
            *out = d->cells[i];
            return 1;
        }
    return 0;
}
int PS_PageDeviceToDict(const PsPageDevice* d, PsObject* out) {
    if (PS_MakeDict(out, 10) != 0) return 1;
    // A null device yields an empty dictionary, not an error.
    if (d->nullDevice) return 0;
    for (int i = 0; i < PS_PAGEDEVICE_KEYS; ++i) {
        PsObject k;
        PS_MakeName(&k, kKeys[i]);
        if (PS_DictPut(PS_DictOf(out), &k, &d->cells[i]) != 0) return 1;
    }
    return 0;
}
int PS_CurrentPageDevice(PsPageDevice* out) {
    // setpagedevice never writes the record, so every state's device is the default one,
    // made in the current VM each time it is asked for.
    if (PS_NewPageDevice(out) != 0) return 1;
    // The cells are already filled, but the mark makes PS_PageDeviceGet and PS_PageDeviceToDict
    // disregard them.
    if (gs()->nullDevice) PS_MarkNullDevice(out);
    return 0;
}

int PS_RegisterPageOps(PsHandlerEntry* out, int32_t capacity) {
    const PsHandlerEntry entries[] = {
        {434, opCurrentpagedevice}, {224, opSetpagedevice}, {269, opCopypage}, {161, opShowpage},
        {366, opVmreclaim}, {428, opSetvmthreshold}, {367, opVmstatus}, {521, opClipsave},
        {522, opCliprestore}, {344, opSethalftone}, {280, opCurrenthalftone}, {345, opSethalftonephase},
        {281, opCurrenthalftonephase},
    };
    const int32_t n = int32_t(sizeof entries / sizeof entries[0]);
    // All or nothing: a table too small for every entry gets none, and 0 is returned.
    if (n > capacity) return 0;
    for (int32_t i = 0; i < n; ++i) out[i] = entries[i];
    return n;
}
// The erase handler is not in the table above; this is its entry point for other callers, and the
// argument has no effect.
int PS_ErasePageOp(int resumed) { return opErasepage(resumed); }
