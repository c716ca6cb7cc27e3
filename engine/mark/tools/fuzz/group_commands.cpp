// Random sequences of group commands, drags, typed characters, dialog answers and undo or
// redo on a layer holding boxes, a text and a hotspot. After every step each undo and redo
// item must name an element still in the layer's tree: one that points at a destroyed
// element aborts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "edit_fuzz_world.h"
#include "edt_group.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/stubs.h"

using edtfuzz::Word;

namespace {

// The tool is chosen by an input byte modulo the table's size, so adding or reordering entries
// changes what a saved input does.
constexpr int32_t kTools[] = {1285, 1286, 1287, 1244, 1246, 1249, 1237};
constexpr int32_t kCommands[] = {1285, 1286, 1287, 1288, 1289, 1293, 1294, 1297, 1299,
                                 1300, 1301, 1302, 1305, 1306, 1307, 1075, 1076};

// The dialog answers with the bytes the input gave it (empty and cancel included).
struct Answer {
    // Holds at most 11 bytes, cut before the first NUL.
    std::string text;
    bool cancel = false;
} g_answer;

// Cancel returns 4 and leaves the buffer as it was. Otherwise bit 0 says the text changed and bit
// 1 that it is not empty: over "fuzz", the answer "ab" gives 3, "fuzz" gives 2 and an empty answer
// gives 1.
extern "C" int32_t FuzzAcquireText(COM_GUI*, EDT_TextRequest* r) {
    if (!r || !r->buffer) return 0;
    if (g_answer.cancel) {
        r->result = 4;
        return 4;
    }
    // Compared before the copy, which overwrites the old text.
    const bool changed = g_answer.text != r->buffer;
    snprintf(r->buffer, EDT_NOTE_BUFFER, "%s", g_answer.text.c_str());
    r->result = (changed ? 1 : 0) | (g_answer.text.empty() ? 0 : 2);
    return r->result;
}

using World = edtfuzz::EditWorld;

// Points are window coordinates, turned into layer units by the layer's map. Type 10 uses the
// first point and text; the other types use both points as centre and corner and ignore text.
void Put(World* w, uint32_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* text) {
    const MPL_Map* map = vx::edt::LayerMap(w->docwin, w->edit);
    EEL_EDTDESC* d = vx::edt::EditData(w->edit);
    if (!map || !d) return;
    EEL_OBJECT* el = EEL_AllocObject(type);
    if (!el) return;
    el->attribute = 0xFFFF;
    if (type == 10) {
        el->u.text.anchor = vx::edt::ToXwork(map, x1, y1);
        el->u.text.text = const_cast<char*>(text);
        EGF_CalcTextMer(el, map);
        EEL_PutObject(d->root, el, map);
        // The string belongs to the caller, so the element lets go of it before it is destroyed.
        el->u.text.text = nullptr;
    } else {
        el->u.ellipse.centre = vx::edt::ToXwork(map, x1, y1);
        el->u.ellipse.corner = vx::edt::ToXwork(map, x2, y2);
        EEL_PutObject(d->root, el, map);
    }
    EEL_DestroyObject(el);
}

// Runs once per process. A null result is kept by the caller's static, so every later input then
// returns at once.
World* Make() {
    auto* w = new World;
    if (!edtfuzz::StartEngine(w, "grpfuzz-", EEL_ObjectsPresent)) return nullptr;
    // The entry is registered before LoadLibrary, whose handle goes into row 18; that row is how
    // the tools' text request reaches FuzzAcquireText.
    os::module::SetSystemEntry("VX_fuzzdlg.dll", "iDLG_AcquireText", (void*)&FuzzAcquireText);
    os::module::SetSystemModule("VX_fuzzdlg.dll", true);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(18, os::module::LoadLibrary("VX_fuzzdlg.dll"));
    if (!edtfuzz::OpenEditPage(w, "VxGroupFuzz")) return nullptr;
    // A copy of the defaults is changed in one field and set back, so the other preferences keep
    // their values.
    auto p = *static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    p.dialogForTextEntry = 0;
    CFG_SetDefaults(CFG_UI_PREFERENCES, &p, 0);
    return w;
}

// Fresh elements for every input: two ellipses and a text.
void Refill(World* w) {
    EEL_EDTDESC* d = vx::edt::EditData(w->edit);
    if (!d || !d->root) return;
    // Both lists are flushed before the elements go, since their items may name elements destroyed
    // below.
    EEL_FlushUndoList(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w->edit, DOC_PROP_EDIT_DATA)));
    EEL_FlushRedoList(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(w->edit, DOC_PROP_EDIT_DATA)));
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(d->root, &m, EEL_FILTER_OWN_ALL) && m) {
        EEL_RemoveObject(d->root, m);
        EEL_DestroyObject(m);
        // The search restarts from the first element each turn, because the one just found no
        // longer exists.
        m = nullptr;
    }
    Put(w, 6, 60, 80, 90, 120, nullptr);
    Put(w, 6, 150, 80, 180, 120, nullptr);
    Put(w, 10, 220, 160, 0, 0, "fuzz");
}

int32_t Collect(void* all, EEL_OBJECT* e, VXLPARAM, EEL_ENUMCTX*) {
    if (e) static_cast<std::unordered_set<const EEL_OBJECT*>*>(all)->insert(e);
    return 0;
}

// Collects the address of each element in the tree, then looks up every item's element in that
// set. Only addresses are compared, so a stale one is detected without being read. Items with no
// element pass.
void CheckUndoLists(World* w) {
    EEL_EDTDESC* d = vx::edt::EditData(w->edit);
    if (!d || !d->root) return;
    std::unordered_set<const EEL_OBJECT*> all;
    EEL_EnumerateObject(&all, d->root, EEL_FILTER_ALL, Collect, 0);
    for (void* list : {d->undoList, d->redoList})
        for (auto* i = static_cast<EEL_UNDOITEM*>(list); i; i = i->newer)
            if (i->element && !all.count(i->element)) abort();
}

} // namespace

// The world outlives each input, so Refill renews the elements first and the tool is deselected at
// the end. The first byte picks the tool, then up to 128 steps follow; a step cut short by the end
// of input completes with zeros.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Make();
    if (!w || !w->gui || size < 1) return 0;
    Refill(w);
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    EDT_SelectTool(w->gui, w->edit, kTools[*p++ % (sizeof kTools / sizeof kTools[0])]);
    for (int n = 0; p < end && n < 128; n++) {
        const uint8_t kind = uint8_t(Word(p, end, 1));
        switch (kind % 6) {
        case 0:
            EDT_ToolCommand(w->docwin, w->page, kCommands[Word(p, end, 1) % (sizeof kCommands / sizeof kCommands[0])]);
            break;
        case 1: {
            // A drag: down, a few moves, up.
            int32_t m[5] = {EDT_LEFT_DOWN, 0, Word(p, end, 1) & 31, Word(p, end, 1) * 2 - 60, Word(p, end, 1) * 2 - 60};
            EDT_Proc(w->gui, m);
            const int moves = Word(p, end, 1) % 4;
            // With no moves the drag is a press and release at one point, a click.
            for (int i = 0; i < moves; i++) {
                m[0] = EDT_LEFT_MOVE;
                // Signed steps let the drag go either way: byte 200 moves it by -56.
                m[3] += int8_t(Word(p, end, 1));
                m[4] += int8_t(Word(p, end, 1));
                EDT_Proc(w->gui, m);
            }
            m[0] = EDT_LEFT_UP;
            m[2] = Word(p, end, 1) & 31;
            EDT_Proc(w->gui, m);
            break;
        }
        case 2: {
            // Braced values are evaluated left to right, so x is read before y. Each runs from -60
            // to 450 in twos, reaching past the 400 x 300 window; bytes 60 and 70 give (60, 80),
            // the first ellipse's centre.
            int32_t m[5] = {EDT_MOVE, 0, 0, Word(p, end, 1) * 2 - 60, Word(p, end, 1) * 2 - 60};
            EDT_Proc(w->gui, m);
            break;
        }
        case 3: {
            int32_t m[5] = {EDT_CHARACTER, Word(p, end, 2), 0, 0, 0};
            EDT_Proc(w->gui, m);
            break;
        }
        case 4: {
            // 0 gives an empty answer and 11 a cancel. The answer is only stored here and serves
            // later dialogs until another such step replaces it.
            const int32_t n2 = Word(p, end, 1) % 12;
            g_answer.cancel = n2 == 11;
            g_answer.text.assign(reinterpret_cast<const char*>(p), size_t(std::min<ptrdiff_t>(n2, end - p)));
            // Cut at the first NUL so that the comparison in FuzzAcquireText sees the same text
            // that its snprintf writes.
            g_answer.text.erase(std::find(g_answer.text.begin(), g_answer.text.end(), '\0'), g_answer.text.end());
            // Advances by the bytes taken, not by the length left after the cut.
            p += std::min<ptrdiff_t>(n2, end - p);
            break;
        }
        default:
            // The earlier tool is not deselected first, so tools are also switched in the middle
            // of their work.
            EDT_SelectTool(w->gui, w->edit, kTools[Word(p, end, 1) % (sizeof kTools / sizeof kTools[0])]);
            break;
        }
        // Checked after each step, so an abort points at the step that left the stale item.
        CheckUndoLists(w);
    }
    EDT_DeselectTool(w->gui, w->edit);
    CheckUndoLists(w);
    return 0;
}
