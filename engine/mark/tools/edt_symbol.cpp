// The symbol tool: a frame of the current symbol's extent follows the pointer, the symbol
// itself shows where the pointer rests, and a click places a copy with one undo item. Also
// the saving of the selection as a symbol file, which replaces a file only with a complete
// symbol.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "edt_group.h"
#include "edt_entries.h"
#include "edt_symbol.h"
#include "edt_tools.h"

#include "os/safefile.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::edt {

OBJ_Object* CurrentSymbol() {
    const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    return s ? s->object : nullptr;
}

EEL_OBJECT* CopySymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol) {
    EEL_EDTDESC* s = EditData(symbol);
    const MPL_Map* to = LayerMap(docwin, layer);
    if (!s || !s->root || !to) return nullptr;
    // A symbol without a map in this window is read with the layer's own map, so both sides of the
    // copy use the same coordinates.
    const MPL_Map* from = LayerMap(docwin, symbol);
    if (!from) from = to;
    int32_t refused = 0;
    const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    EEL_OBJECT* copy = EEL_CopyObjectFromElemWithPerms(s->root, from, to, kind, &refused);
    if (refused) MSG_DispWarning(-1, -1, 818, 0, 0);
    // The mask covers bits 10 and 11, 0xC00, and the group's other flags stay as copied.
    if (copy && EGF_GetObjectClass(copy) == EEL_CLASS_GROUP) copy->u.group.groupFlags &= ~(3u << 10);
    return copy;
}

EEL_OBJECT* PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y) {
    EEL_EDTDESC* d = EditData(layer);
    EEL_EDTDESC* s = EditData(symbol);
    Ctx c;
    if (!d || !d->root || !s || !s->root || !ResolveDocwin(docwin, &c)) return nullptr;
    // Nothing is placed in measurement mode, and the test comes before any copy is made that would
    // have to be freed.
    if (c.area && c.area->measurementMode) return nullptr;
    const MPL_Map* to = LayerMap(docwin, layer);
    if (!to) return nullptr;
    // The message mode is put back at the end whether or not a copy came about.
    const int32_t mode = MSG_GetCurMode();
    EEL_OBJECT* copy = CopySymbol(docwin, layer, symbol);
    if (copy) {
        // The move and the append are one "add" for undo, not steps of their own.
        const uint32_t undoOn = d->undoOn;
        d->undoOn = 0;
        EEL_MER m{};
        // The move is the distance from the copy's smallest corner to the target: with x at 500
        // and m.x1 at 120 the copy shifts by 380. If its extent can't be had, the copy is still
        // appended, unmoved.
        if (EEL_GetObjectMer(copy, &m, to) == 0)
            EEL_MoveObject(LayerView(docwin, layer), copy, int32_t(int64_t(x) - m.x1), int32_t(int64_t(y) - m.y1));
        EEL_AppendObject(d->root, copy);
        copy->flags = (copy->flags & ~(3u << 10)) | EEL_FLAGS_STA;
        // The extent is measured again because the move changed it, and the root's rectangle is
        // then widened to take in the new element.
        if (EEL_GetObjectMer(copy, &m, to) == 0) EEL_ExpandMer(&d->root->u.group.mer, &m);
        // Undo has to be back to its former state before the item is added, or the add would fall
        // into the muted stretch.
        d->undoOn = undoOn;
        EEL_AddUndoItem(LayerView(docwin, layer), EEL_UNDO_ADD, copy, nullptr);
        d->open1 = 1;
    }
    MSG_ChangeMode(mode);
    return copy;
}

bool ConvertRect(const EEL_MER& in, const MPL_Map* from, const MPL_Map* to, EEL_MER* out) {
    const MPL_Rect x{in.x1, in.x2, in.y1, in.y2};
    // With one map on both sides no conversion is needed, only the ordering: x1 = 300 and x2 = 100
    // come out as 100 and 300.
    if (from && from == to) {
        *out = EEL_MER{std::min(x.x1, x.x2), std::max(x.x1, x.x2), std::min(x.y1, x.y2), std::max(x.y1, x.y2)};
        return true;
    }
    // The page is the ground both layers share, so the rectangle goes down to it with one map and
    // up again with the other. The result is written only after every step succeeded, and the
    // input was copied first, so in and out may be the same rectangle, as edt_SymbolDown has it.
    MPL_Rect w{}, page{}, w2{}, back{};
    if (!from || !to || MPL_XWORKtoWORK(&x, &w) != 0 || MPL_WORKtoPAGE(&w, &page, from) != 0 ||
        MPL_PAGEtoWORK(&page, &w2, to) != 0 || MPL_WORKtoXWORK(&w2, &back) != 0)
        return false;
    *out = EEL_MER{std::min(back.x1, back.x2), std::max(back.x1, back.x2), std::min(back.y1, back.y2),
                   std::max(back.y1, back.y2)};
    return true;
}

// ---- the symbol tool ----

namespace {

namespace win = os::window;

// During a gesture slot 0 holds the placement point and slots 1 and 2 the smallest and largest
// corner of the symbol's extent.
EEL_POINT* Points(Ctx& c) { return reinterpret_cast<EEL_POINT*>(c.area->points); }

// The snapping works on a copy; currentPoint itself keeps the unsnapped position.
MPL_Point Current(Ctx& c, OBJ_Object* layer) {
    MPL_Point p{c.area->currentPoint[0], c.area->currentPoint[1]};
    SnapToGrid(&p, LayerMap(c.docwin, layer), c.view);
    return p;
}

// The symbol's extent with its smallest corner at the placement point.
void DrawFrame(Ctx& c, OBJ_Object* layer) {
    // With the point at (1000, 500) and an extent from (200, 100) to (260, 140), the frame runs to
    // (1060, 540). Drawing inverts, so a second call with the same points takes the frame away;
    // each change of slot 0 must therefore sit between two calls.
    const EEL_POINT* p = Points(c);
    const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    InvertFrame(c.gui, LayerMap(c.docwin, layer), MPL_Point{p[0].x, p[0].y},
                MPL_Point{sat(int64_t(p[0].x) + p[2].x - p[1].x), sat(int64_t(p[0].y) + p[2].y - p[1].y)});
}

// This undoes what edt_SymbolDown switched off and also serves its failure path, where no gesture
// has begun yet.
void EndGesture(Ctx& c) {
    c.area->gesture = 0;
    COM_UI_Refresh(c.docwin);
    COM_EnableRefWnd(c.gui, 1);
}

// A shown preview is taken off the window before it goes.
void EndPreview(Ctx& c) {
    if (IdleElement(c)) IdleTick(c);
    IdleEnd(c);
}

// Two things are prepared here: a copy of the symbol for the preview and the symbol's extent for
// the frame. A second press during a gesture is ignored, so neither is replaced while in use.
[[gnu::used]] void edt_SymbolDown(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    OBJ_Object* symbol = CurrentSymbol();
    if (click != 1 || !c.area || !c.area->points || c.area->gesture || !symbol) return;
    EEL_OBJECT* copy = CopySymbol(c.docwin, layer, symbol);
    EEL_EDTDESC* s = EditData(symbol);
    EEL_MER extent{};
    const MPL_Map* from = LayerMap(c.docwin, symbol);
    const MPL_Map* to = LayerMap(c.docwin, layer);
    if (!copy || !s || !s->root || EEL_GetObjectMer(s->root, &extent, from ? from : to) != 0 ||
        !edt_ConvertRect(extent, from ? from : to, to, &extent)) {
        // No layer holds the copy yet, so it has to be destroyed here.
        if (copy) EEL_DestroyObject(copy);
        EndGesture(c);
        return;
    }
    c.area->gesture = 1;
    COM_EnableRefWnd(c.gui, 0);
    // Capture keeps the moves and the release coming to this window when the pointer leaves it.
    if (c.gui && c.gui->hwnd) win::SetCapture(c.gui->hwnd);
    // The preview moves by what brings its own corner to the pointer, as the placement does.
    EEL_MER own{};
    // The copy may lack elements the layer's rights refuse, so its corner can differ from the
    // symbol's. If the symbol starts at x = 100 but the copy at 140, the preview must start from
    // 140 to end up where PlaceSymbol puts it.
    if (EEL_GetObjectMer(copy, &own, to) != 0) own = extent;
    c.area->toolScratch[0] = own.x1, c.area->toolScratch[1] = own.y1;
    IdleBegin(c, copy);
    if (IdleElement(c) != copy) EEL_DestroyObject(copy);  // no preview without a lag time
    c.area->element.u.polygon.points = Points(c);
    c.area->element.u.polygon.pointCount = 4;
    const MPL_Point p = Current(c, layer);
    EEL_POINT* pts = Points(c);
    // The points are set before the first DrawFrame, which reads them. From here on a frame is on
    // the window until the release or Escape removes it.
    pts[0] = EEL_POINT{p.x, p.y};
    pts[1] = EEL_POINT{extent.x1, extent.y1};
    pts[2] = EEL_POINT{extent.x2, extent.y2};
    DrawFrame(c, layer);
}

[[gnu::used]] void edt_SymbolMove(Ctx& c, OBJ_Object* layer, int32_t) {
    if (!c.area || !c.area->points || !CurrentSymbol()) return;
    const MPL_Point p = Current(c, layer);
    // The position readout follows the pointer even when no button is down.
    COM_StatusCursor(c.gui, p.x, p.y);
    if (!c.area->gesture) return;
    // The old frame goes while slot 0 still holds its position. The preview's tick runs with no
    // frame on the window, and the new frame comes last.
    DrawFrame(c, layer);
    Points(c)[0] = EEL_POINT{p.x, p.y};
    if (IdleElement(c)) IdleTick(c);
    DrawFrame(c, layer);
}

[[gnu::used]] void edt_SymbolTimer(Ctx& c, OBJ_Object* layer) {
    if (!c.area || !c.area->points || !c.area->gesture || !IdleElement(c)) return;
    DrawFrame(c, layer);
    const EEL_POINT* p = Points(c);
    const auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The distance runs from the preview's own corner, kept at the press, to the placement point:
    // 500 - 140 moves it by 360. Clamping keeps far-off coordinates from wrapping around.
    IdleMoveTo(c, layer, sat(int64_t(p[0].x) - c.area->toolScratch[0]), sat(int64_t(p[0].y) - c.area->toolScratch[1]));
    IdleDraw(c, layer);
    DrawFrame(c, layer);
}

[[gnu::used]] void edt_SymbolUp(Ctx& c, OBJ_Object* layer, int32_t click, int32_t) {
    if (click != 1 || !c.area || !c.area->points || !CurrentSymbol()) return;
    // Frame and preview both go before anything is placed, so the new element is drawn on a window
    // free of them.
    if (c.area->gesture) DrawFrame(c, layer);
    EndPreview(c);
    if (!c.area->gesture) return;
    win::ReleaseCapture();
    // In measurement mode the gesture just ends and nothing is placed.
    if (!c.area->measurementMode) {
        const EEL_POINT at = Points(c)[0];
        // The hotspot tool can run through these same steps and then makes a hotspot in place of a
        // symbol copy. That branch sets the change mark itself, while PlaceSymbol does so for the
        // other.
        if (CurrentTool(c) != EDT_TOOL_HOTSPOT) {
            if (auto* placed = static_cast<EEL_OBJECT*>(EDT_PlaceSymbol(c.docwin, layer, CurrentSymbol(), at.x, at.y))) {
                InvalidateElement(c, layer, placed);
                API_NotifyVectorObjectPlaced(c.docwin, layer, placed);
            }
        } else {
            c.area->gesture = 0;
            if (hot_CreateHotspot(c, layer, c.area->element.type)) {
                if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 1;
            }
        }
    }
    EndGesture(c);
}

[[gnu::used]] int32_t edt_SymbolKey(Ctx& c, OBJ_Object* layer, int32_t ch, int32_t) {
    // 27 is Escape. It ends the gesture in the order of the release, frame first and then preview,
    // but places nothing.
    if (ch != 27 || !c.area || !c.area->gesture) return 1;
    win::ReleaseCapture();
    DrawFrame(c, layer);
    EndPreview(c);
    EndGesture(c);
    return 1;
}

// Initializing this constant registers the tool at load, with no call needed from elsewhere.
[[maybe_unused]] const bool kInstalled = (InstallSymbolTool(), true);

} // namespace

void InstallSymbolTool() {
    ToolSteps& s = State().steps[TOOL_SYMBOL];
    s.down = edt_SymbolDown;
    s.up = edt_SymbolUp;
    s.move = edt_SymbolMove;
    s.key = edt_SymbolKey;
    s.timer = edt_SymbolTimer;
}

// ---- saving the selection as a symbol file ----

namespace {

// The folder, extension list and extension of the last save, filled from the File
// settings on first use; a cancelled dialog puts back what the last save left.
struct SymbolMemory {
    bool filled = false;
    std::string folder, exts, ext;
};
// The record is built at its first use, so it doesn't depend on the order in which globals are
// initialized.
SymbolMemory& Memory() {
    static SymbolMemory m;
    return m;
}

void FillMemory(SymbolMemory& m) {
    if (m.filled) return;
    const auto* files = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    char first[FLR_FOLDER_SIZE] = "";
    if (files && FLR_GetFirstPath(first, files->symbolDir)) m.folder = first;
    // The field may have no terminator, so the length is bounded by its size.
    if (files) m.exts.assign(files->symbolExts, strnlen(files->symbolExts, sizeof files->symbolExts));
    if (const char* e = FMT_GetFormatExtension(kSymbolFormat)) m.ext = e;
    // The mark is set even when the settings were missing; they are not asked for again.
    m.filled = true;
}

// A slash is added only where one is needed: "/a" and "/a/" with "s" both give "/a/s", and an
// empty folder gives just "s".
std::string FullName(const FLR_FileSpec& s) {
    std::string path = s.folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + s.name;
}

} // namespace

std::vector<uint8_t> SymbolBytes(OBJ_Object* layer, const std::string& name, const std::string& second) {
    std::vector<uint8_t> bytes;
    std::error_code ec;
    const std::string pattern = (std::filesystem::temp_directory_path(ec) / "vxsymXXXXXX").string();
    if (ec) return bytes;
    // mkdtemp writes the folder's real name over the X characters, so it needs a writable,
    // terminated buffer.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data())) return bytes;
    const std::string scratch = std::string(dir.data()) + "/symbol";
    FLR_FileSpec spec{};
    OBJ_Object* storage = FLR_SplitPath(scratch.c_str(), spec.folder, spec.name) == 0
                              ? FLR_CreateFileStorage(&spec, 0, -1)
                              : nullptr;
    OBJ_Object* handle = nullptr;
    int32_t r = storage && FLR_Open(storage, FLR_CREATE, &handle) == 0 && handle ? 0 : -1;
    if (r == 0) {
        r = EFL_WriteSelectedObjectsAsSymbol(layer, handle, name.c_str(), second.c_str());
        // A failed close counts as a failed write, since the last data may reach the file only
        // then.
        if (FLR_Close(handle) != 0) r = -1;
    }
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (r == 0) {
        std::ifstream in(scratch, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The scratch folder goes on success and on failure alike; the returns above happen before it
    // exists.
    std::filesystem::remove_all(dir.data(), ec);
    return bytes;
}

int32_t SaveSymbol(Ctx& c, OBJ_Object* layer) {
    if (!layer || !EEL_ObjectsSelected(layer)) return 0;
    SymbolMemory& m = Memory();
    FillMemory(m);
    // A unique name in the symbol folder, reserved on disk until the dialog has answered.
    FLR_FileSpec spec{};
    // Without a symbol folder the drawings folder takes the file.
    const char* drawings = CFG_GetDrawingsDir();
    // The last save's folder, or the configured one at first, comes before the drawings folder.
    // With neither there is no place to save.
    snprintf(spec.folder, sizeof spec.folder, "%s", !m.folder.empty() ? m.folder.c_str() : drawings ? drawings : "");
    if (!spec.folder[0]) return -1;
    if (FLR_GetUniqueFname(&spec, m.ext.c_str()) != 0) return -1;
    const std::string reserved = FullName(spec);
    auto release = [&] {
        std::error_code ec;
        // Only an empty file is removed, so a file with content under the reserved name survives.
        // A missing file sets ec and is left at that.
        if (std::filesystem::file_size(reserved, ec) == 0 && !ec) std::filesystem::remove(reserved, ec);
    };
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, -1);
    if (!storage) {
        release();
        return -1;
    }
    // The proposed file and its save name are set on the layer before the dialog opens, and the
    // answer is read back from the same target property.
    ISL_SetProperty(layer, DOC_PROP_TARGET, VXLPARAM(storage));  // the layer takes the storage
    char id[FLR_NAME_SIZE] = "";
    COM_MakeID(reserved.c_str(), id);
    ISL_SetProperty(layer, DOC_PROP_SAVE_NAME, VXLPARAM(id));
    DLG_EntityInfoRequest request{layer, 0x201, 0x204, 4, nullptr, 1130};
    if (DLG_EditEntityInfo(c.gui, &request) != 1) {
        release();
        return 0;  // the memory keeps the last save's folder and extension
    }
    const int32_t cursor = SetCursor(c, layer, 194);
    // The dialog may have named another file.
    char chosen[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = "";
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_TARGET));
    const std::string path = target && FLR_GetFullFilename(target, chosen) ? std::string(chosen) : reserved;
    if (path != reserved) release();
    std::error_code ec;
    // The reserved name is left out of the test, because its own placeholder would otherwise bring
    // up the question about an existing file.
    const bool exists = path != reserved && std::filesystem::exists(path, ec);
    if (exists && MSG_DispInfo(873, 0x48, VXLPARAM(path.c_str()), 0) == MSG_RESULT_CANCEL) {
        SetCursor(c, layer, cursor);
        return 0;
    }
    const std::string base = std::filesystem::path(path).stem().string();
    // The whole symbol is in memory before the target is touched, so a writer that fails leaves an
    // existing file as it was. Empty bytes count as failure, even if the writer reported success.
    const std::vector<uint8_t> bytes = SymbolBytes(layer, base, base);
    int32_t r = 0;
    if (bytes.empty()) {
        MSG_LogMsg(-1, 33945, 0, 0);
        r = -1;
    } else if (!os::safefile::WriteWhole(path, std::string(bytes.begin(), bytes.end()))) {
        MSG_LogMsg(-1, 33944, path.c_str(), 0);
        r = -1;
    }
    // Nothing written leaves no empty file under the reserved name.
    if (r != 0 && path == reserved) release();
    // Only a finished save changes the memory. For "/sym/valve.abc" it keeps "/sym" and "abc"
    // without the dot; a name without an extension leaves the last one in place.
    if (r == 0) {
        const std::filesystem::path p(path);
        m.folder = p.parent_path().string();
        if (p.has_extension()) m.ext = p.extension().string().substr(1);
    }
    SetCursor(c, layer, cursor);
    return r;
}

bool edt_ConvertRect(const EEL_MER& in, const MPL_Map* from, const MPL_Map* to, EEL_MER* out) {
    return ConvertRect(in, from, to, out);
}
int32_t edt_SaveSymbol(Ctx& c, OBJ_Object* layer) { return SaveSymbol(c, layer); }

void ResetSymbolMemoryForTest() { Memory() = SymbolMemory{}; }

} // namespace vx::edt

void* iEDT_PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y) {
    // The window is not tested here, as PlaceSymbol returns null for one it can't resolve.
    if (!layer || !symbol) return nullptr;
    return vx::edt::PlaceSymbol(docwin, layer, symbol, x, y);
}
