// The graphics state: its defaults, the stack of states per save level behind gsave and
// grestore, gstate copies, and the data procedures of images.
#include <cmath>
#include <cstring>

#include "exec.h"
#include "cspace.h"
#include "gfx.h"
#include "psfont.h"

// Keeps a stack of graphics states per save level and makes its top the current one.
// PS_CurrentGStateObject creates the first state on demand and points g_psGState at the current
// one, so the other functions reach the state through it or PS_GS. gsave pushes a copy. grestore
// pops it, or refills a level's last state from the enclosing level, then sends the clip to the
// device again. When the page device changes on the way, the end-page and begin-page procedures
// run last, with the restored state already current. A state owns its path, clip list and clip
// map, so copies duplicate these instead of sharing them.
PsGState* g_psGState = nullptr;
// May stay null; PS_GStateRestoreDevice tests it before calling.
void (*PS_SelectGStateFontHook)(PsGState* g) = nullptr;

namespace {
// Takes the path, clip list and clip map out of the state before releasing them, so nothing run by
// a release finds a half-freed pointer in it. A global pointer to this state is cleared first. The
// failure exits of PS_NewGStateObject call this too, so each of the three may be null.
void destroyGStateObject(PsManaged* m) {
    auto* o = reinterpret_cast<PsGStateObject*>(m);
    PsGState& g = o->g;
    PsPath* path = g.path;
    PsList* clips = g.clipList;
    PsPolyMap* map = g.clipPolyMap;
    g.path = nullptr;
    g.clipList = nullptr;
    g.clipPolyMap = nullptr;
    if (g_psGState == &g) g_psGState = nullptr;
    PS_GStateReleaseColors(&g);
    if (path) PS_ReleaseStream(path);
    if (clips) PS_ReleaseStream(clips);
    if (map) PS_FreePolyMap(map);
    PS_FreeObject(m);
}

PsList* levelList() { return PS_CurrentLevelGStates(); }

// Pushes a copy of the clip, or a fresh record when source is null. The list stores the pointer,
// hence &c; if the push fails the record still belongs here and is released. Returns 1 on failure
// with the list left as it was.
int pushClipCopy(PsList* list, const PsClip* source) {
    PsClip* c = PS_NewClipRecord(source);
    if (!c) return 1;
    if (PS_ListPush(list, &c) != 0) {
        PS_ReleaseStream(c);
        return 1;
    }
    return 0;
}

void resendAndReselect(PsGState* g) {
    PS_SendClipToDevice(g);
    // The font is the text engine's; it re-selects its own when it comes.
}
}  // namespace

// Default user space is 72 units to the inch: at 144 dpi the scale is 2. With a flip height of
// 1584 the y axis is turned over, so y = 72 lands on 1584 - 144 = 1440. Without a device or a
// positive resolution the scale is 1.
PsMatrix PS_DefaultMatrix() {
    const PsDevice* d = g_ps ? &g_ps->device : g_psDevice;
    const int32_t res = d && d->yResolution > 0 ? d->yResolution : 72;
    const float s = float(res) / 72.0f;
    PsMatrix m = {{s, 0, 0, s, 0, 0}};
    if (d && d->flipHeight != 0) {
        m.m[3] = -s;
        m.m[5] = float(d->flipHeight);
    }
    return m;
}

// Falls back to the default matrix when there is no current state. That happens while the first
// state is being made, as PS_GS then returns null.
PsMatrix PS_CTM() {
    PsMatrix m;
    const PsGState* g = PS_GS();
    std::memcpy(m.m, g ? g->ctm : PS_DefaultMatrix().m, sizeof m.m);
    return m;
}

namespace {
// One shared result cell for the hook: the next call of currentMatrix overwrites it, so a caller
// that keeps the matrix must copy it.
PsMatrix g_hookMatrix;
PsMatrix* currentMatrix() {
    g_hookMatrix = PS_CTM();
    return &g_hookMatrix;
}
}  // namespace

// Resets a state in place to its defaults, for a new state or a live one. A device must be set, as
// its resolution is read without a test. The clip list must be there before the call:
// PS_NewGStateObject makes it and pushes a record first, because PS_InitClip runs here.
int PS_InitGState(PsGState* g) {
    const PsDevice* d = g_ps ? &g_ps->device : g_psDevice;
    g->deviceResolution = d->yResolution > 0 ? d->yResolution : 72;
    g->xScale = 1000;
    if (g_ps) {
        g->cubeSize = g_ps->paletteLayout[0];
        g->cubeLevels = g_ps->paletteLayout[1];
        g->grayRampSize = g_ps->paletteLayout[2];
    }
    // Ratio of the resolutions in thousandths: 600 vertical over 300 horizontal gives 2000. The
    // product is taken in 64 bits so a high resolution can't overflow, and a quotient that
    // truncates to 0 becomes 1000 on the next line.
    if (d->xResolution > 0 && d->yResolution > 0 && d->xResolution != d->yResolution)
        g->xScale = int32_t(int64_t(d->yResolution) * 1000 / d->xResolution);
    if (g->xScale <= 0) g->xScale = 1000;
    g->yScale = 1000;
    const PsMatrix m = PS_DefaultMatrix();
    std::memcpy(g->ctm, m.m, sizeof g->ctm);
    PS_GStateReleaseColors(g);
    std::memset(g->fillDeviceColor, 0, sizeof g->fillDeviceColor);
    std::memset(g->strokeDeviceColor, 0, sizeof g->strokeDeviceColor);
    // A live state keeps its path object and only empties it. If PS_NewPath fails the path stays
    // null, which the caller tests, since this function returns 0 regardless.
    if (g->path) PS_ClearPath(g->path);
    else g->path = PS_NewPath();
    if (g->path) g->path->hasBBox = 0;
    PS_InitClip(g);
    g->fontState[0] = 0;
    g->lineWidth = 1.0f;
    g->lineCap = g->lineJoin = 0;
    g->dashOffset = 0;
    g->miterLimit = 10.0f;
    g->dashCount = 0;
    g->strokeAdjust = g->overprint = 0;
    PS_MakeNull(&g->blackGeneration);
    PS_MakeNull(&g->undercolorRemoval);
    for (int i = 0; i < 4; ++i) {
        PS_MakeNull(&g->transfer[i]);
        PS_MakeNull(&g->screenSpot[i]);
        g->screenFrequency[i] = 20.0f;
        g->screenAngle[i] = 0;
    }
    PS_MakeNull(&g->halftone);
    g->halftonePhase[0] = g->halftonePhase[1] = 0;
    g->flatness = d->flatness > 0 ? d->flatness : 2.0f;
    g->smoothness = 0;
    g->nullDevice = 0;
    g->collectGlyphPaths = 0;
    g->clampToPage = 0;
    g->blendMode = 1;
    g->strokeAlpha = g->fillAlpha = 1.0f;
    g->flags = 0;
    g->softMask = nullptr;
    return 0;
}

// Makes a default state, or a copy of source for gsave and save. The copy takes only the source's
// current clip, not its whole clip list, so clips stacked below stay with the source. Any
// allocation failure destroys the partial object and returns null.
PsGStateObject* PS_NewGStateObject(const PsGStateObject* source) {
    auto* o = reinterpret_cast<PsGStateObject*>(PS_NewObject(sizeof(PsGStateObject), destroyGStateObject));
    if (!o) return nullptr;
    PsGState& g = o->g;
    if (source) {
        g = source->g;
        // The assignment above copied the source's pointers. They are nulled before the first
        // failure exit, or destroyGStateObject would release objects that the source still owns.
        g.path = nullptr;
        g.clipList = nullptr;
        g.clipPolyMap = nullptr;
        o->pageDevice = source->pageDevice;
        // Must come before the first failure exit as well, because destroying the copy releases
        // its colours.
        PS_GStateCopyColors(&g);
        g.path = source->g.path ? PS_CopyPath(source->g.path) : PS_NewPath();
        g.clipList = PS_NewReleasingList();
        if (source->g.clipPolyMap) g.clipPolyMap = PS_CopyPolyMap(source->g.clipPolyMap);
        const PsClip* c = source->g.clipList ? static_cast<PsClip*>(PS_ListLast(source->g.clipList)) : nullptr;
        if (!g.path || !g.clipList || pushClipCopy(g.clipList, c) != 0) {
            destroyGStateObject(&o->header);
            return nullptr;
        }
        return o;
    }
    PS_MakeNull(&o->pageDevice);
    g.clipList = PS_NewReleasingList();
    if (!g.clipList || pushClipCopy(g.clipList, nullptr) != 0) {
        destroyGStateObject(&o->header);
        return nullptr;
    }
    PS_InitGState(&g);
    if (!g.path) {
        destroyGStateObject(&o->header);
        return nullptr;
    }
    return o;
}

// Returns the top state of the current level and refreshes g_psGState on the way, so calling it
// just for that effect is valid. Returns null when there is no level list, when creation fails, or
// when it is re-entered during creation.
PsGStateObject* PS_CurrentGStateObject() {
    PsList* l = levelList();
    if (!l) return nullptr;
    if (PS_ListCount(l) == 0) {
        // The first state of a job, made when first asked for; while it is being made there
        // is none (its clip set-up asks).
        static bool making = false;
        if (making) return nullptr;
        // Set before the first state is built, because its clip set-up asks for the current
        // matrix; a hook installed earlier by someone else is kept.
        if (!PS_CurrentMatrixHook) PS_CurrentMatrixHook = currentMatrix;
        making = true;
        PsGStateObject* o = PS_NewGStateObject(nullptr);
        making = false;
        if (!o) return nullptr;
        if (PS_ListPush(l, &o) != 0) {
            PS_ReleaseStream(o);
            return nullptr;
        }
    }
    auto* o = static_cast<PsGStateObject*>(PS_ListLast(l));
    g_psGState = o ? &o->g : nullptr;
    return o;
}

PsGState* PS_GS() {
    PsGStateObject* o = PS_CurrentGStateObject();
    return o ? &o->g : nullptr;
}

// Gives a new save level its own copy of the current state, so that level starts with one entry.
// PS_GRestore relies on this when it refills the last state of a level above 0.
int PS_GStateOnSave(PsList* newLevelList) {
    PsGStateObject* cur = PS_CurrentGStateObject();
    if (!cur) return 1;
    PsGStateObject* o = PS_NewGStateObject(cur);
    if (!o) return 1;
    if (PS_ListPush(newLevelList, &o) != 0) {
        PS_ReleaseStream(o);
        return 1;
    }
    return 0;
}

const PsObject* PS_GetPageDevice(const PsGStateObject* g) { return g ? &g->pageDevice : nullptr; }
void PS_SetPageDevice(PsGStateObject* g, const PsObject* pageDevice) {
    if (!g) return;
    if (pageDevice) g->pageDevice = *pageDevice;
    else PS_MakeNull(&g->pageDevice);
}
// Holds the count within 0 to 16.
void PS_SetClipCount(PsClip* c, int32_t count) {
    if (c) c->recordCount = count < 0 ? 0 : count > 16 ? 16 : count;
}
PsClipRecord* PS_ClipBox(PsClip* c) { return c ? c->records : nullptr; }

// Empties the list of a level being left. The caller passes remembered as null; going from the top
// down, it takes the first page device that differs from the restored one. The copy is made before
// the pop, as the pop may free the state.
void PS_GStatesLeaveLevel(PsList* levelList, const PsObject* restoredDevice, PsObject* remembered) {
    while (PS_ListCount(levelList) > 0) {
        auto* top = static_cast<PsGStateObject*>(PS_ListLast(levelList));
        if (remembered->type == PS_TNULL && top && !PS_SameObject(&top->pageDevice, restoredDevice))
            *remembered = top->pageDevice;
        PS_ListPop(levelList);
    }
}

// Does nothing unless PS_GStatesLeaveLevel remembered a dictionary. The old device's page ends
// before the current device's page begins.
void PS_GStateRestorePage(const PsObject* remembered) {
    if (remembered->type != PS_TDICT) return;
    PS_CallEndPage(remembered, 2);
    if (PsGStateObject* cur = PS_CurrentGStateObject()) PS_CallBeginPage(&cur->pageDevice);
}

void PS_GStateRestoreDevice() {
    PsGState* g = PS_GS();
    if (!g) return;
    PS_SendClipToDevice(g);
    // The font is left alone while it is locked or while widths are being measured.
    if (!g_ps->fontLock && !g_ps->widthMeasuring && PS_SelectGStateFontHook) PS_SelectGStateFontHook(g);
}

// Pushes a copy of the current state, which becomes current. On failure the stack is unchanged and
// PSE_VMERROR is set; with no state at all it does nothing and reports success.
int PS_GSave() {
    PS_ForgetLoadedEncoding();
    PsGStateObject* cur = PS_CurrentGStateObject();
    PsList* l = levelList();
    if (!cur || !l) return 0;
    PsGStateObject* o = PS_NewGStateObject(cur);
    if (!o) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    if (PS_ListPush(l, &o) != 0) {
        PS_ReleaseStream(o);
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    g_psGState = &o->g;
    return 0;
}

// Overwrites destination with a deep copy but leaves its pageDevice alone; PS_GRestore copies that
// itself. Copying a state onto itself must stop at the test below, since the colours are released
// before the assignment.
int PS_CopyGState(const PsGStateObject* source, PsGStateObject* destination) {
    PS_ForgetLoadedEncoding();
    if (!source || !destination || source == destination) return 0;
    PsGState& d = destination->g;
    PsPath* oldPath = d.path;
    PsList* clips = d.clipList;
    PsPolyMap* oldMap = d.clipPolyMap;
    PS_GStateReleaseColors(&d);
    d = source->g;
    PS_GStateCopyColors(&d);
    d.path = source->g.path ? PS_CopyPath(source->g.path) : PS_NewPath();
    // The destination keeps its own list object; only its contents are replaced below.
    d.clipList = clips;
    d.clipPolyMap = source->g.clipPolyMap ? PS_CopyPolyMap(source->g.clipPolyMap) : nullptr;
    if (oldPath) PS_ReleaseStream(oldPath);
    if (oldMap) PS_FreePolyMap(oldMap);
    if (clips) {
        PS_ListPopAll(clips);
        const int32_t n = PS_ListCount(source->g.clipList);
        // Index 0 is the top, so copying runs from the last index down: pushing items 2, 1, 0
        // leaves the source's item 0 on top again.
        for (int32_t i = n - 1; i >= 0; --i)
            pushClipCopy(clips, static_cast<PsClip*>(PS_ListItemAt(source->g.clipList, i)));
        // A state needs at least one clip record, so an empty result gets a fresh one.
        if (PS_ListCount(clips) == 0) pushClipCopy(clips, nullptr);
    }
    PsGState* cur = PS_GS();
    if (cur) resendAndReselect(cur);
    return 0;
}

// With two or more states in the level the top one is popped. With one left inside a save, that
// state is refilled from the top of the enclosing level and kept, so grestore can't undo the save.
// At level 0 the single state stays and only its clip is sent again.
int PS_GRestore() {
    PS_ForgetLoadedEncoding();
    PsList* l = levelList();
    if (!l || !PS_CurrentGStateObject()) return 0;
    PsObject noted;
    PS_MakeNull(&noted);
    bool changed = false;
    if (PS_ListCount(l) >= 2) {
        auto* top = static_cast<PsGStateObject*>(PS_ListItemAt(l, 0));
        auto* below = static_cast<PsGStateObject*>(PS_ListItemAt(l, 1));
        if (!PS_SameObject(&top->pageDevice, &below->pageDevice)) {
            // Copied before the pop, which may free the object that holds it.
            noted = top->pageDevice;
            changed = true;
        }
        PS_ListPop(l);
    } else if (PS_CurrentLevel() > 0) {
        PsList* outer = PS_LevelGStates(PS_CurrentLevel() - 1);
        auto* only = static_cast<PsGStateObject*>(PS_ListLast(l));
        auto* enclosing = outer ? static_cast<PsGStateObject*>(PS_ListLast(outer)) : nullptr;
        if (enclosing && only) {
            const PsObject mine = only->pageDevice;
            PS_CopyGState(enclosing, only);
            if (!PS_SameObject(&mine, &enclosing->pageDevice)) {
                noted = mine;
                changed = true;
            }
            only->pageDevice = enclosing->pageDevice;
        }
    }
    PsGState* g = PS_GS();
    if (g) resendAndReselect(g);
    if (changed && noted.type == PS_TDICT) {
        // Runs after the restored state is current and its clip sent, so the page procedures work
        // in that state.
        PS_CallEndPage(&noted, 2);
        PsGStateObject* cur = PS_CurrentGStateObject();
        if (cur) PS_CallBeginPage(&cur->pageDevice);
    }
    return 0;
}

// The states between are dropped without their page procedures: only the first change of
// device on the way down ends a page, and the device left current begins one.
int PS_GRestoreAll() {
    PS_ForgetLoadedEncoding();
    PsList* l = levelList();
    if (!l || !PS_CurrentGStateObject()) return 0;
    PsObject noted;
    PS_MakeNull(&noted);
    bool changed = false;
    while (PS_ListCount(l) > 1) {
        auto* top = static_cast<PsGStateObject*>(PS_ListItemAt(l, 0));
        auto* below = static_cast<PsGStateObject*>(PS_ListItemAt(l, 1));
        if (!changed && !PS_SameObject(&top->pageDevice, &below->pageDevice)) {
            noted = top->pageDevice;
            changed = true;
        }
        PS_ListPop(l);
    }
    PsGState* g = PS_GS();
    if (g) resendAndReselect(g);
    if (changed && noted.type == PS_TDICT) {
        PS_CallEndPage(&noted, 2);
        PsGStateObject* cur = PS_CurrentGStateObject();
        if (cur) PS_CallBeginPage(&cur->pageDevice);
    }
    return 0;
}

// One zeroed block serves all PS_PDF_GSTATES states and is made once; later calls return 0 and
// leave the index as it is.
int PS_AllocPdfGStates() {
    if (g_ps->pdfGStates) return 0;
    g_ps->pdfGStates = PS_Calloc(sizeof(PsGState) * PS_PDF_GSTATES);
    g_ps->pdfGStateIndex = 0;
    return g_ps->pdfGStates ? 0 : 1;
}

// Pushes the argument and runs the procedure. If that leaves a PS_TDATA object on top, the object
// is dropped and the procedure runs once more with false, after which one result is popped.
// Returns 1 only when the first push fails; errors inside the procedure stay in the context.
int PS_RunDataProc(const PsObject* argument, const PsObject* procedure) {
    if (PS_Push(argument) != 0) return 1;
    PsObject proc = *procedure;
    // Set on a local copy so the caller's object does not become executable.
    proc.attr |= PS_AEXEC;
    // An index inside the PDF block selects that state; otherwise PS_GS is called for its effect
    // of pointing g_psGState at the current state.
    if (g_ps->pdfGStates && g_ps->pdfGStateIndex >= 0 && g_ps->pdfGStateIndex < PS_PDF_GSTATES)
        g_psGState = static_cast<PsGState*>(g_ps->pdfGStates) + g_ps->pdfGStateIndex;
    else
        PS_GS();
    g_psDevice = &g_ps->device;
    g_ps->imageFlags |= 2;
    PS_RunObject(&proc);
    PsObject* top;
    if (PS_GetOperand(&top, 0) == 0 && top->type == PS_TDATA) {
        PS_Pop(1);
        PsObject f;
        PS_MakeBoolean(&f, 0);
        PS_Push(&f);
        PS_RunObject(&proc);
        if (PS_GetOperand(&top, 0) == 0) PS_Pop(1);
    }
    return 0;
}

// Gives four zeros when there is no current state.
void PS_CurrentDeviceColor(int16_t out[4]) {
    const PsGState* g = PS_GS();
    for (int i = 0; i < 4; ++i) out[i] = g ? g->fillDeviceColor[i] : 0;
}
