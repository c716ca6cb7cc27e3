// The writer of the engine's own vector file, file level: layer files, symbol files, the
// layer's tables, the parameter tables and the embedded font list.
#include "vxwrite.h"
#include "vxformat.h"
#include "efl_internal.h"  // EFL_EXPORT

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/els.h"
#include "vx/obj.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

#include "os/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vxwrite;
namespace vf = vxformat;

namespace vxwrite {

namespace {

// Records go out in batches: one storage write for many records (large writes cost the
// system less per byte than many small ones). The batch belongs to one handle and is
// written before any position is asked for or changed.
struct OutState {
    // The handle whose bytes are waiting; null when the batch belongs to nobody, as after Finish.
    OBJ_Object* h = nullptr;
    size_t count = 0;
    // Remembers a write that failed inside Stage, which has no status to return. Flush folds it
    // into its own result and clears it.
    bool failed = false;
    uint8_t bytes[1024 * 1024];
};
OutState g_out;

} // namespace

static bool Flush();

// Room for n bytes at the end of the batch, not yet taken; NULL when they do not fit one. A
// batch that could not be written leaves its failure for the next write or Finish to report.
static uint8_t* Stage(OBJ_Object* h, size_t n) {
    // The test is on the whole batch size, so a larger record is turned away before anything is
    // flushed; Body then falls back to the writer's own buffer.
    if (!h || n > sizeof g_out.bytes) return nullptr;
    // The second test asks for the space left after count. With 1048570 bytes waiting and n = 16,
    // only 6 are free, so the batch is written out and the room starts at its beginning.
    if (h != g_out.h || n > sizeof g_out.bytes - g_out.count) {
        if (!Flush()) {
            // Flush has just cleared the flag and dropped the batch, so the failure has to be set
            // again here or it would be lost: a null result alone also means that the record is
            // too big.
            g_out.failed = true;
            return nullptr;
        }
        g_out.h = h;
    }
    return g_out.bytes + g_out.count;
}

// Hands out zeroed memory for a record body, so callers need to fill in just the fields that are
// not 0. Null means that the writer has no buffer or that length passes the limit or the buffer's
// capacity.
uint8_t* Body(Writer& w, size_t length, size_t limit) {
    if (!w.buffer || length > std::min(limit, w.capacity)) return nullptr;
    // A record that fits the batch is built there, after room for its head, and PutRecord
    // takes it with its head: its bytes are not copied. Nothing else goes into the batch
    // in between.
    if (uint8_t* at = Stage(w.h, 8 + length)) {
        // The 8 bytes before the body are left for the head, which TakeStaged fills in. The batch
        // count is not moved yet, so a body that is given up leaves no trace in the file.
        w.staged = at + 8;
        memset(w.staged, 0, length);
        return w.staged;
    }
    // A null staged pointer marks a body that lies in the writer's own buffer and has to be copied
    // when it is written.
    w.staged = nullptr;
    memset(w.buffer, 0, length);
    return w.buffer;
}

// The record built in the batch by Body, with its head; false when the batch moved on since
// (never, unless a record was written in between).
bool TakeStaged(OBJ_Object* h, uint8_t* body, uint16_t code, uint16_t sub, uint32_t length) {
    uint8_t* at = body - 8;
    // The body must still begin 8 bytes past the current end of the batch. Any Emit or Reserve in
    // between moves that end, or lets other bytes take the place. The length is compared with what
    // is left after the head, so the sum cannot run past the batch.
    if (h != g_out.h || at != g_out.bytes + g_out.count || length > sizeof g_out.bytes - g_out.count - 8) return false;
    vf::Put16(at, code);
    vf::Put16(at + 2, sub);
    vf::Put32(at + 4, length);
    // Only now do the head and body count as written. A body of 100 bytes moves the count by 108.
    g_out.count += 8 + size_t(length);
    return true;
}

// Writes the waiting bytes at the handle's current position and empties the batch whatever the
// outcome. Failed bytes are not tried again, so a false result means that the file has a gap and
// the caller must give up on it.
static bool Flush() {
    // Starts from the failure Stage may have left, so a good write now does not hide an earlier
    // one that was lost.
    bool ok = !g_out.failed;
    if (g_out.count && g_out.h)
        ok = FLR_Write(g_out.h, g_out.bytes, int32_t(g_out.count)) == int32_t(g_out.count) && ok;
    g_out.count = 0;
    g_out.failed = false;
    return ok;
}

// Appends n bytes for h, copying them into the batch. A change of handle first writes out what the
// previous handle still has waiting, so the bytes of two files do not mix.
bool Emit(OBJ_Object* h, const void* data, size_t n) {
    if (h != g_out.h) {
        if (!Flush()) return false;
        g_out.h = h;
    }
    if (n > sizeof g_out.bytes - g_out.count && !Flush()) return false;
    // Data larger than the whole batch goes straight to storage. The order of the file holds
    // because the line above has already flushed: such an n is also larger than any space left.
    // The storage call takes a signed 32-bit length, hence the upper limit.
    if (n > sizeof g_out.bytes) return n <= size_t(INT32_MAX) && FLR_Write(h, data, int32_t(n)) == int32_t(n);
    if (n) memcpy(g_out.bytes + g_out.count, data, n);
    g_out.count += n;
    return true;
}

// Like Emit, but the caller fills the bytes itself. They count as taken at once and are not
// cleared, so all n must be set before the next call that could flush the batch.
uint8_t* Reserve(OBJ_Object* h, size_t n) {
    if (n > sizeof g_out.bytes) return nullptr;
    if (h != g_out.h) {
        if (!Flush()) return nullptr;
        g_out.h = h;
    }
    if (n > sizeof g_out.bytes - g_out.count && !Flush()) return nullptr;
    uint8_t* at = g_out.bytes + g_out.count;
    g_out.count += n;
    return at;
}

// Ends the use of h: writes what is waiting and lets go of the handle, so that no later flush
// touches it. Returns 0 when the batch is not h's, since nothing of h is waiting then.
uint32_t Finish(OBJ_Object* h) {
    if (h != g_out.h) return 0;
    const bool ok = Flush();
    g_out.h = nullptr;
    return ok ? 0 : kStatusShort;
}

int64_t Tell(OBJ_Object* h) {
    // Waiting bytes are not yet in the storage position, so they are written first; otherwise the
    // result would be too small by the batch count.
    if (h == g_out.h && !Flush()) return -1;
    int32_t high = 0;
    int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    // Low may be -1 in a valid position: high 0 with low -1 is offset 4294967295. Only both halves
    // at -1 are taken as failure.
    if (low == -1 && high == -1) return -1;
    // Low goes through uint32_t so that its sign does not spread into the upper half. High 1 and
    // low 0x40000000 give 5368709120.
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

bool SeekTo(OBJ_Object* h, int64_t at) {
    // Waiting bytes belong at the old position, so they must reach storage before the move. A
    // failed flush leaves the position alone and returns false.
    if (at < 0 || (h == g_out.h && !Flush())) return false;
    int32_t high = int32_t(uint64_t(at) >> 32);
    int32_t low = FLR_Seek(h, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
    return !(low == -1 && high == -1);
}

void Log(int32_t id, VXLPARAM a) { MSG_LogMsg_Named(-1, MSGID(id), a, 0, "vxwrite", __LINE__); }

// Stores a measure as a 32-bit value and a separate unit byte. The two places are passed apart
// because records do not keep them next to each other everywhere.
void PutMeas(uint8_t* value, uint8_t* unit, const EEL_MEAS& m) {
    int32_t v = 0;
    vxwrite_ConvertMeasure(m, unit, &v);
    vf::Put32(value, uint32_t(v));
}

// Coordinates are stored relative to the file's origin. The subtraction is unsigned so that it
// wraps instead of overflowing: x 100 with origin 250 gives 0xFFFFFF6A, which reads back as -150.
void PutPoint(uint8_t* at, const EEL_POINT& p, int32_t x0, int32_t y0) {
    vf::Put32(at, uint32_t(p.x) - uint32_t(x0));
    vf::Put32(at + 4, uint32_t(p.y) - uint32_t(y0));
}

void PutMer(uint8_t* at, const EEL_MER& m, int32_t x0, int32_t y0) {
    vf::Put32(at, uint32_t(m.x1) - uint32_t(x0));
    vf::Put32(at + 4, uint32_t(m.y1) - uint32_t(y0));
    vf::Put32(at + 8, uint32_t(m.x2) - uint32_t(x0));
    vf::Put32(at + 12, uint32_t(m.y2) - uint32_t(y0));
}

// Packs an element's flags into the record's byte: bit 0 and bit 2 are used, the others stay 0.
uint8_t FlagByte(const EEL_OBJECT* e) {
    return uint8_t((EEL_FLAG_VIS(e->flags) ? 0x01 : 0) | (EEL_FLAG_MSK(e->flags) ? 0x04 : 0));
}

// The group's byte has its own bit places, different from those of FlagByte: 0x04 and 0x40 here
// come from other flags than 0x04 there. Bits 0x08, 0x10 and 0x80 stay 0.
uint8_t GroupFlagByte(uint32_t f) {
    return uint8_t((EEL_GROUP_UNB(f) ? 0x01 : 0) | (EEL_GROUP_MOV(f) ? 0x02 : 0) | (EEL_GROUP_SCL(f) ? 0x04 : 0) |
                   (EEL_GROUP_HOT(f) ? 0x20 : 0) | (EEL_GROUP_MSK(f) ? 0x40 : 0));
}

// Copies a font name up to a '<' and drops the blanks before it, then ends it with a zero: "Sample
// <Other>" becomes "Sample". The target needs 81 bytes. A null name writes nothing at all, so the
// target should be zeroed beforehand. Blanks at the end of a name without '<' are kept.
void PutFontName(uint8_t* at, const char* name) {
    if (!name) return;
    size_t n = strnlen(name, 80);
    if (const void* lt = memchr(name, '<', n)) {
        n = size_t(static_cast<const char*>(lt) - name);
        while (n > 0 && name[n - 1] == ' ') --n;
    }
    memcpy(at, name, n);
    at[n] = 0;
}

// Collects the fonts used by the written texts, for the list iEFL_WriteEmbeddedFontList puts at
// the end. Without a font list in the target, which makeTables creates just when the setting asks
// for it, this does nothing.
void NoteFont(Writer& w, const char* name) {
    STYLE_List* fonts = w.target ? w.target->lists[8] : nullptr;
    if (!fonts || !name || !*name) return;
    char plain[81] = {};
    PutFontName(reinterpret_cast<uint8_t*>(plain), name);
    // Texts mostly share their font: it is looked up once for a run of them.
    if (strcmp(plain, w.lastFont) != 0) {
        FontData d{};
        w.lastFontEmbeds = FNT_GetFontData(plain, &d) == 0 && (d.kind == 8 || d.kind == 9);
        memcpy(w.lastFont, plain, sizeof plain);
    }
    // The stored length includes the closing zero. AppendUnique keeps one entry however many texts
    // use the font.
    if (w.lastFontEmbeds) STYLE_AppendUnique(fonts, int32_t(strlen(plain) + 1), plain);
}

} // namespace vxwrite

// The 8 bytes that open a record: code and sub as 16-bit numbers, then the length of the body
// alone, without these 8 bytes.
uint32_t vxwrite_WriteRecordHeader(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length) {
    uint8_t head[8];
    vf::Put16(head, code);
    vf::Put16(head + 2, sub);
    vf::Put32(head + 4, length);
    return Emit(h, head, 8) ? 0 : kStatusShort;
}

uint32_t vxwrite_WriteRecord(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length, const void* data) {
    if (vxwrite_WriteRecordHeader(h, code, sub, length)) return kStatusShort;
    // A record may consist of its head alone, as the end record does; data is not looked at then
    // and may be null.
    if (length == 0) return 0;
    if (length > uint32_t(INT32_MAX) || !data) return kStatusShort;
    return Emit(h, data, length) ? 0 : kStatusShort;
}

void vxwrite_ConvertMeasure(const EEL_MEAS& m, uint8_t* unit, int32_t* value) {
    vf::ConvertMeasure(int32_t(m.unit), m.value, unit, value);
}

// Turns a style number of the source tables into one of the target tables, adding the style there
// if it is new. 0 stands for no style, and is also the answer when the style cannot be found or
// added, so an element loses its style rather than pointing at a wrong one.
int32_t vxwrite_CopyStyle(int32_t number, int32_t kind, VxStyleTables* source, VxStyleTables* target) {
    if (number == 0) return 0;
    // Without tables of its own the file keeps the document's numbers: they still name the
    // styles of the document the element came from.
    if (source == target || !target) return number;
    // Kinds 9 to 13 stand for lists 0 to 4; kind 11, for instance, uses list 2 on both sides.
    if (kind < 9 || kind > 13 || !source) return 0;
    STYLE_List* from = source->lists[kind - 9];
    STYLE_List* to = target->lists[kind - 9];
    int32_t length = 0;
    void* data = nullptr;
    if (!from || !to || STYLE_QueryData(from, number, &length, &data) != 0 || !data || length <= 0) return 0;
    int32_t n = STYLE_AppendUnique(to, length, data);
    return n > 0 ? n : 0;
}

namespace {

// Follows the layer to its edit data and on to the descriptor. Null when either the layer or its
// edit data is missing, which callers use as the test for a layer that can be written.
EEL_EDTDESC* editData(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

VxStyleTables* documentTables(OBJ_Object* layer) {
    OBJ_Object* root = layer ? OBJ_GetRootTrace(layer, __FILE__, __LINE__) : nullptr;
    return root ? reinterpret_cast<VxStyleTables*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
}

// 0 for a layer kind that has no file type. writeHeader takes that as a failure, so such a layer
// yields no file header.
int32_t taggedTypeOfKind(int32_t kind) {
    char c = vf::TypeOfLayerKind(kind);
    return c ? vf::TaggedTypeOf(c) : 0;
}

// A stand-alone file's own tables: six lists, the font list when fonts are embedded.
VxStyleTables* makeTables() {
    auto* t = static_cast<VxStyleTables*>(RMM_CallocName(1, sizeof(VxStyleTables), VX_HERE));
    if (!t) return nullptr;
    bool ok = true;
    // Once one list fails, ok stays false and no further ones are created. Lists 6 and 7 are left
    // null here, and the font list at 8 depends on the setting below.
    for (int i = 0; i < 6; ++i) ok = ok && (t->lists[i] = STYLE_Create());
    const auto* general = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (ok && general && general->saveEmbeddedFonts) ok = (t->lists[8] = STYLE_Create());
    if (!ok) {
        // The block came zeroed, so lists that were not reached are null and are passed over.
        for (STYLE_List* l : t->lists)
            if (l) STYLE_Destroy(l);
        RMM_Free(t);
        return nullptr;
    }
    return t;
}

void freeTables(VxStyleTables* t) {
    if (!t) return;
    for (STYLE_List* l : t->lists)
        if (l) STYLE_Destroy(l);
    RMM_Free(t);
}

// Owns a work buffer for the length of a scope, so that the many early returns need no release of
// their own. When the allocation fails p is null but size still holds n; users therefore set the
// writer's capacity to 0 themselves.
struct Buffer {
    explicit Buffer(size_t n) : p(static_cast<uint8_t*>(RMM_AllocName(1, n, VX_HERE))), size(n) {}
    ~Buffer() {
        if (p) RMM_Free(p);
    }
    uint8_t* p;
    size_t size;
};

// Writes the tagged header and then the engine's own header, which must be the first bytes of the
// file. Resolution is stored in thousandths, so 96 becomes 96000; without a map it is 0.
uint32_t writeHeader(OBJ_Object* h, int32_t type, uint8_t version, const char* name, const MPL_Map* map) {
    uint8_t head[vf::kFileHeaderSize];
    const int32_t dpi = map ? MPL_GetXres(map) : 0;
    vf::PutFileHeader(head, name ? name : "", uint32_t(dpi) * 1000u);
    uint8_t tagged[vf::kTaggedHeaderSize];
    // A file id that cannot be built is turned into type 0, so that it takes the same failing path
    // as an unknown type and the unfilled tagged bytes are not written.
    if (type > 0 && TFL_BuildFileId(tagged, type, version) != 0) type = 0;
    if (type <= 0 || !Emit(h, tagged, sizeof tagged) || !Emit(h, head, sizeof head)) {
        Log(kMsgHeader);
        return kStatusShort;
    }
    return 0;
}

// Writes the layer record: up to 80 bytes of name with a closing zero, the rectangle relative to
// the origin at 81 to 96, and a file position at 97.
uint32_t writeDescriptor(OBJ_Object* h, const char* symbol, const EEL_MER& mer, int32_t x0, int32_t y0) {
    uint8_t b[101] = {};
    if (symbol) memcpy(b, symbol, strnlen(symbol, 80));
    vf::Put32(b + 81, uint32_t(mer.x1) - uint32_t(x0));
    vf::Put32(b + 85, uint32_t(mer.y1) - uint32_t(y0));
    vf::Put32(b + 89, uint32_t(mer.x2) - uint32_t(x0));
    vf::Put32(b + 93, uint32_t(mer.y2) - uint32_t(y0));
    const int64_t at = Tell(h);
    // The position just past this record: 8 bytes of head and 101 of body. A record starting at
    // 200 stores 309. Tell must therefore come right before the record is written.
    vf::Put32(b + 97, uint32_t(at + 109));
    if (at < 0 || vxwrite_WriteRecord(h, vf::kRecLayer, 0, sizeof b, b)) {
        Log(kMsgLayer);
        return kStatusShort;
    }
    return 0;
}

// Two small records that follow the layer record: the 4-byte serial and the 1-byte sub-version.
uint32_t writeSerialAndSubVersion(OBJ_Object* h, uint32_t serial, uint8_t sub) {
    uint8_t s[4];
    vf::Put32(s, serial);
    if (vxwrite_WriteRecord(h, vf::kRecHotspotSerial, 1, 4, s) || vxwrite_WriteRecord(h, vf::kRecSubVersion, 1, 1, &sub)) {
        Log(kMsgLayer);
        return kStatusShort;
    }
    return 0;
}

// The rectangle of an element, or the empty marker in all four corners when there is no element,
// as for a layer without a root.
EEL_MER merOf(EEL_OBJECT* e, const MPL_Map* map) {
    EEL_MER m{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    if (e) EEL_GetObjectMer(e, &m, map);
    return m;
}

// ---- layer tables ----

uint32_t writeLineStyles(Writer& w, EEL_EDTDESC* d) {
    uint8_t b[25 + 4 * 41 + 41];
    for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next) {
        // The id has one byte in the record, so styles outside 0 to 255 cannot be stored and are
        // passed over.
        if (r->id < 0 || r->id >= 256) continue;
        memset(b, 0, sizeof b);
        b[0] = uint8_t(r->id);
        memcpy(b + 1, r->name, strnlen(r->name, 20));
        const int n = std::min<int>(r->count, 40);
        b[22] = uint8_t(n);
        uint8_t unit = 0;
        for (int i = 0; i < n; ++i) {
            int32_t v = 0;
            vf::ConvertMeasure(r->unit, r->lengths[i], &unit, &v);
            vf::Put32(b + 24 + 4 * i, uint32_t(v));
        }
        // With no lengths the loop above never set the unit, so a zero length is converted just to
        // obtain it.
        if (n == 0) {
            int32_t v = 0;
            vf::ConvertMeasure(r->unit, 0.0, &unit, &v);
        }
        b[23] = unit;
        auto** slots = static_cast<EEL_OBJECT**>(r->members);
        int k = 0;
        // Lists the numbers of the slots in use right after their count. With 2 lengths and 1 slot
        // used, the lengths lie at 24 and 28, the count at 32 and the slot number at 33, which
        // makes a record of 34 bytes.
        for (int s = 0; slots && s < EGF_DASH_ENTRIES; ++s)
            if (slots[s]) b[25 + 4 * n + k++] = uint8_t(s);
        b[24 + 4 * n] = uint8_t(k);
        if (vxwrite_WriteRecord(w.h, vf::kRecLineStyle, 1, uint32_t(25 + 4 * n + k), b)) return kStatusShort;
        // The slot elements go without style tables; their own failures do not end the table.
        VxStyleTables* target = w.target;
        // With the target gone, vxwrite_CopyStyle hands style numbers back unchanged and NoteFont
        // notes nothing. It must be put back after the loop, or the elements of the layer itself
        // would miss their tables.
        w.target = nullptr;
        // The elements follow their line style record in the same slot order as the numbers listed
        // in it.
        for (int s = 0; slots && s < EGF_DASH_ENTRIES; ++s)
            if (slots[s]) vxwrite_WriteElement(w, slots[s], 0, 0);
        w.target = target;
    }
    return 0;
}

uint32_t writeLevels(Writer& w, EEL_EDTDESC* d) {
    if (!d->cadLayers) return 0;
    uint32_t last = 0;
    // Finds the end of the used slots; empty ones after it need no visit.
    for (uint32_t i = 0; i < d->cadLayerCount; ++i)
        if (d->cadLayers[i]) last = i + 1;
    for (uint32_t i = 0; i < last; ++i) {
        OBJ_Object* o = d->cadLayers[i];
        auto* c = o ? static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, __FILE__, __LINE__)) : nullptr;
        if (!c) continue;
        uint8_t b[90] = {};
        b[0] = uint8_t(c->visible);
        memcpy(b + 1, c->name, strnlen(c->name, 80));
        vf::PutColour4(b + 82, c->colour);
        vf::PutColour3(b + 86, c->layerColour);
        b[89] = uint8_t(c->property50);
        // The slot number travels as the record's sub field, so gaps survive: with slots 0 and 3
        // in use, two records go out with sub 0 and 3.
        if (vxwrite_WriteRecord(w.h, vf::kRecLevel, uint16_t(i), sizeof b, b)) return kStatusShort;
    }
    return 0;
}

// One line of a hatch: five doubles in the first 40 bytes, colour and mode, then the dashes from
// byte 48. The record ends after the last dash, so 3 dashes make 60 bytes.
uint32_t writeHatchLine(OBJ_Object* h, const HatchPattern* l) {
    uint8_t b[208] = {};
    const double v[5] = {l->originX, l->originY, l->angle, l->offset, l->spacing};
    for (int i = 0; i < 5; ++i) vf::PutF64(b + 8 * i, v[i]);
    vf::PutColour3(b + 40, l->colour);
    b[43] = l->mode;
    const int n = std::min<int>(l->dashCount, 40);
    uint8_t unit = 0;
    int32_t value = 0;
    // Sets the unit for a line without dashes; with dashes the loop sets it again.
    vf::ConvertMeasure(int32_t(l->offsetUnit), 0.0, &unit, &value);
    for (int i = 0; i < n; ++i) {
        vf::ConvertMeasure(int32_t(l->offsetUnit), l->dashes[i], &unit, &value);
        vf::Put32(b + 48 + 4 * i, uint32_t(value));
    }
    b[46] = unit;
    b[47] = uint8_t(n);
    return vxwrite_WriteRecord(h, vf::kRecHatchLine, 1, uint32_t(48 + 4 * n), b);
}

uint32_t writeHatches(Writer& w, EEL_EDTDESC* d) {
    for (auto* p = static_cast<const HatchPattern*>(d->hatchTable); p; p = p->nextPattern) {
        uint8_t b[27] = {};
        b[0] = uint8_t(p->number);
        memcpy(b + 1, p->name, strnlen(p->name, 20));
        vf::Put16(b + 25, uint16_t(p->offsetUnit));
        if (vxwrite_WriteRecord(w.h, vf::kRecHatchHead, 1, sizeof b, b)) return kStatusShort;
        // The pattern object is itself the first of its lines, so the inner walk starts at p.
        // nextPattern leads to the next hatch, nextLine to the next line of the same one.
        for (const HatchPattern* l = p; l; l = l->nextLine)
            if (uint32_t r = writeHatchLine(w.h, l)) return r;
    }
    return 0;
}

uint32_t writeBitmapPatterns(Writer& w, EEL_EDTDESC* d) {
    auto* list = static_cast<const EGF_RasterFillStyle*>(d->brushCache);
    if (!list) return 0;
    namespace bm = os::bitmap;
    bm::HDC dc = bm::CreateCompatibleDC(0);
    uint32_t status = 0;
    for (const EGF_RasterFillStyle* p = list; p && !status; p = p->next) {
        bm::BitmapInfoHeader info{};
        bm::RGBQuad colours[256] = {};
        // Without a target for the pixels this call just fills in the bitmap's size and format. A
        // bitmap that cannot be queried is left out and the others are still written.
        if (!bm::GetDIBits(dc, p->object, 0, 0, nullptr, &info, colours, bm::DIB_RGB_COLORS)) continue;
        const uint32_t rows = uint32_t(std::abs(info.height));
        const uint32_t row = bm::DibRowBytes(info.width, info.bitCount);
        const uint64_t image = uint64_t(row) * rows;
        // Unlike an unreadable bitmap, one with no row size or with an image beyond the work
        // buffer ends the table with a status. The product is formed in 64 bits so that it cannot
        // wrap before this test.
        if (!row || image > kWorkBuffer) {
            status |= kStatusNoBuffer;
            break;
        }
        // A negative height asks for the rows from top to bottom. It must be set before the pixels
        // are fetched, and the same header then goes into the record.
        info.height = -int32_t(rows);
        info.sizeImage = uint32_t(image);
        // 53 bytes come before the pixels: 1 for the style, 4 left at 0, 36 of bitmap header and
        // 12 for three colours. An image of 32 bytes gives a record of 85.
        auto* b = static_cast<uint8_t*>(RMM_CallocName(1, size_t(53 + image), VX_HERE));
        if (!b) {
            status |= kStatusNoBuffer;
            break;
        }
        // All rows must arrive; a partly read bitmap is dropped without a status. An image of size
        // 0 skips the call and is stored as its 53 bytes alone.
        if (image && bm::GetDIBits(dc, p->object, 0, rows, b + 53, &info, colours, bm::DIB_RGB_COLORS) != int(rows)) {
            RMM_Free(b);
            continue;
        }
        b[0] = uint8_t(p->style);
        uint8_t head[bm::kInfoHeaderSize];
        bm::WriteInfoHeader(info, head);
        // The header's first 4 bytes, its own size, are left out; the remaining 36 fill bytes 5 to
        // 40.
        memcpy(b + 5, head + 4, 36);
        for (int i = 0; i < 3; ++i) {
            b[41 + 4 * i] = colours[i].blue, b[42 + 4 * i] = colours[i].green, b[43 + 4 * i] = colours[i].red;
            b[44 + 4 * i] = colours[i].reserved;
        }
        status |= vxwrite_WriteRecord(w.h, 1007, 1, uint32_t(53 + image), b);
        RMM_Free(b);
    }
    if (dc) bm::DeleteDC(dc);
    return status;
}

// ---- parameter tables ----

uint32_t u32At(const uint8_t* d, int32_t n, int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(at + i < n ? d[at + i] : 0) << (8 * i);
    return v;
}
uint16_t u16At(const uint8_t* d, int32_t n, int at) { return uint16_t(u32At(d, n, at)); }
uint8_t u8At(const uint8_t* d, int32_t n, int at) { return at < n ? d[at] : 0; }
double f64At(const uint8_t* d, int32_t n, int at) {
    uint8_t b[8] = {};
    for (int i = 0; i < 8; ++i) b[i] = u8At(d, n, at + i);
    double v;
    memcpy(&v, b, 8);
    return v;
}
// A measure kept as a unit word and a double.
void measAt(const uint8_t* d, int32_t n, int at, uint8_t* value, uint8_t* unit) {
    EEL_MEAS m{u32At(d, n, at), 0, f64At(d, n, at + 8)};
    if (!std::isfinite(m.value)) m.value = 0;
    PutMeas(value, unit, m);
}
// Reads the lowest two bits as a signed number: 0 and 1 stay, 2 becomes -2 and 3 becomes -1.
// Higher bits are shifted out, so callers need not mask them.
int8_t twoBits(uint32_t v) { return int8_t(int32_t(v << 30) >> 30); }
void putF32(uint8_t* p, float f) { FLR_ToFIEEE(p, &f); }

// One style of a table in the record's layout; the style's bytes are read only within its
// length, missing fields being 0. Returns the record length.
uint32_t styleRecord(int table, const uint8_t* s, int32_t n, uint8_t* b) {
    switch (table) {
    case 605: {
        b[0] = u8At(s, n, 0), b[1] = u8At(s, n, 1) & 0xF;
        vf::Put16(b + 2, u16At(s, n, 4));
        b[4] = (u32At(s, n, 8) & 1) ? 0xFF : 0;
        b[5] = u8At(s, n, 12);
        b[6] = u8At(s, n, 16), b[7] = u8At(s, n, 20), b[8] = u8At(s, n, 32), b[9] = u8At(s, n, 36);
        vf::Put16(b + 10, u16At(s, n, 48));
        vf::Put16(b + 12, u16At(s, n, 50));
        b[14] = u8At(s, n, 28), b[15] = u8At(s, n, 24), b[16] = u8At(s, n, 40);
        vf::Put32(b + 17, u32At(s, n, 44));
        vf::Put32(b + 21, u32At(s, n, 52));
        return 25;
    }
    case 606: {
        b[0] = u8At(s, n, 0), b[1] = u8At(s, n, 4), b[2] = u8At(s, n, 8);
        vf::Put16(b + 3, u16At(s, n, 12));
        vf::Put16(b + 5, u16At(s, n, 16));
        b[7] = u8At(s, n, 20), b[8] = u8At(s, n, 24), b[9] = u8At(s, n, 28);
        vf::Put32(b + 10, u32At(s, n, 32));
        b[14] = u8At(s, n, 36), b[15] = u8At(s, n, 37);
        vf::PutColour3(b + 16, u32At(s, n, 40));
        // One word holds several two-bit fields. Their order in the record differs from that in
        // the word: the pair at bit 2 goes to byte 28, behind the others.
        const uint32_t m = u32At(s, n, 44);
        b[19] = uint8_t(twoBits(m)), b[20] = uint8_t(twoBits(m >> 4)), b[21] = uint8_t(twoBits(m >> 6));
        b[22] = uint8_t(twoBits(m >> 8));
        vf::Put16(b + 23, u16At(s, n, 48));
        vf::Put16(b + 25, u16At(s, n, 50));
        b[27] = 0xFF;
        b[28] = uint8_t(twoBits(m >> 2));
        return 29;
    }
    case 607: {
        b[0] = u8At(s, n, 4), b[1] = u8At(s, n, 8);
        vf::Put16(b + 2, u16At(s, n, 12));
        b[4] = u8At(s, n, 16), b[5] = u8At(s, n, 20);
        vf::Put32(b + 6, u32At(s, n, 24));
        b[10] = uint8_t(twoBits(u32At(s, n, 28)));
        b[11] = u8At(s, n, 32), b[12] = u8At(s, n, 33);
        b[13] = uint8_t(twoBits(u32At(s, n, 36)));
        vf::Put16(b + 14, u16At(s, n, 40));
        vf::Put16(b + 16, u16At(s, n, 42));
        const uint32_t nn = u32At(s, n, 44);
        b[18] = uint8_t(twoBits(nn)), b[20] = uint8_t(twoBits(nn >> 2));
        b[21] = u8At(s, n, 48);
        b[22] = u8At(s, n, 0), b[23] = u8At(s, n, 1);
        vf::Put32(b + 24, u32At(s, n, 52));
        b[28] = u8At(s, n, 60);
        b[29] = 0xFF;
        vf::PutColour3(b + 30, u32At(s, n, 56));
        return 33;
    }
    case 608: {
        for (int i = 0; i < 6; ++i) vf::Put32(b + 4 * i, u32At(s, n, 4 * i));
        b[24] = u8At(s, n, 24);
        // Both counts are held to 16 because the style has room for 16 entries in each array: the
        // colours start at 44 and the next array at 108, 16 times 4 bytes further on.
        const int cs = std::min<int>(u8At(s, n, 25), 16), ts = std::min<int>(u8At(s, n, 26), 16);
        b[25] = uint8_t(cs), b[26] = uint8_t(ts), b[27] = 0xFF;
        // The record packs its arrays without gaps, so each offset depends on the counts. With cs
        // = 2 and ts = 1 the colours start at 28, the single bytes at 34, the 16-bit values at 36,
        // the two ts arrays at 40 and 42, and the record is 44 bytes long.
        for (int i = 0; i < cs; ++i) {
            vf::PutColour3(b + 28 + 3 * i, u32At(s, n, 44 + 4 * i));
            b[28 + 3 * cs + i] = u8At(s, n, 27 + i);
            vf::Put16(b + 28 + 4 * cs + 2 * i, u16At(s, n, 108 + 2 * i));
        }
        for (int i = 0; i < ts; ++i) {
            vf::Put16(b + 28 + 6 * cs + 2 * i, u16At(s, n, 140 + 2 * i));
            vf::Put16(b + 28 + 6 * cs + 2 * ts + 2 * i, u16At(s, n, 172 + 2 * i));
        }
        return uint32_t(28 + 6 * cs + 4 * ts);
    }
    case 609: {
        b[0] = 0xFF;
        measAt(s, n, 0, b + 1, b + 5);
        b[6] = u8At(s, n, 24);
        b[8] = u8At(s, n, 32) & 1;
        const uint32_t poly = u32At(s, n, 36), fill = u32At(s, n, 28);
        b[9] = uint8_t(twoBits(poly));
        // One source word is split into its low four bits and the eight bits above them.
        b[10] = uint8_t(fill & 0xF), b[11] = uint8_t(fill >> 4);
        b[12] = 0xFF;
        b[13] = uint8_t(twoBits(poly >> 2));
        vf::PutColour3(b + 17, u32At(s, n, 16));
        vf::PutColour3(b + 20, u32At(s, n, 20));
        b[23] = u8At(s, n, 48), b[24] = u8At(s, n, 44);
        vf::Put16(b + 29, u16At(s, n, 40));
        return 31;
    }
    case 610: {
        b[0] = 0xFF;
        measAt(s, n, 0, b + 1, b + 5);
        b[6] = u8At(s, n, 20);
        const uint32_t f = u32At(s, n, 24);
        b[8] = uint8_t(f >> 3), b[9] = uint8_t(f >> 11);
        vf::Put16(b + 10, u16At(s, n, 28));
        vf::PutColour3(b + 12, u32At(s, n, 16));
        double dv = f64At(s, n, 32);
        // The double is held within the range of a float before it is narrowed; infinities and
        // non-numbers become 0.
        putF32(b + 15, std::isfinite(dv) ? float(std::clamp(dv, -3.0e38, 3.0e38)) : 0.0f);
        return 19;
    }
    case 611: {
        measAt(s, n, 0, b, b + 4);
        b[5] = u8At(s, n, 24);
        b[6] = u8At(s, n, 28) & 0xF;
        const int32_t rot = int32_t(u32At(s, n, 40));
        // The number is kept in two 16-bit parts: the whole hundred-thousands, then the low 16
        // bits of the number itself. 4500000 gives 45 and 43552.
        vf::Put16(b + 7, uint16_t(int16_t(rot / 100000)));
        vf::Put16(b + 9, uint16_t(rot));
        vf::PutColour3(b + 11, u32At(s, n, 16));
        vf::PutColour3(b + 17, u32At(s, n, 20));
        vf::Put16(b + 23, u16At(s, n, 32));
        b[25] = uint8_t(twoBits(u32At(s, n, 44)));
        return 26;
    }
    case 612: {
        const uint32_t bits = u32At(s, n, 124);
        // Bits 0 to 4 stay in place and bits 7 and 8 move down to 5 and 6, so 0x181 becomes 0x61.
        b[0] = uint8_t((bits & 0x1F) | ((bits >> 7) & 3) << 5);
        int32_t v = 0;
        uint8_t unit = 0;
        measAt(s, n, 88, b + 2, &unit);
        // The record has one unit byte for four measures and takes the first one's. It must be
        // stored here, since the next three calls overwrite the variable.
        b[1] = unit;
        measAt(s, n, 104, b + 6, &unit);
        measAt(s, n, 144, b + 10, &unit);
        measAt(s, n, 160, b + 14, &unit);
        (void)v;
        vf::Put16(b + 18, u16At(s, n, 120));
        vf::Put16(b + 20, u16At(s, n, 136));
        vf::Put16(b + 22, u16At(s, n, 138));
        vf::PutColour3(b + 24, u32At(s, n, 0));
        b[27] = uint8_t((bits >> 21) & 7);
        b[28] = u8At(s, n, 4);
        char name[81] = {};
        for (int i = 0; i < 80; ++i) name[i] = char(u8At(s, n, 5 + i));
        // The name field runs from 29 to 109 with its closing zero. The copy in name has 81 bytes,
        // so it ends in a zero even if all 80 are used.
        PutFontName(b + 29, name);
        b[110] = u8At(s, n, 140);
        // Two pairs of bits become one choice; if both pairs are set, the lower one wins and 1 is
        // stored.
        b[111] = (bits & 0x60000) ? 1 : (bits & 0x180000) ? 2 : 0;
        b[112] = u8At(s, n, 176);
        b[114] = uint8_t(twoBits(bits >> 10)), b[115] = uint8_t(twoBits(bits >> 12));
        b[116] = uint8_t((bits >> 14) & 7);
        b[117] = u8At(s, n, 128), b[118] = u8At(s, n, 129);
        vf::PutColour3(b + 119, u32At(s, n, 132));
        return 125;
    }
    default: return 0;
    }
}

// Writes the tables in order of their record codes, which is not the order of the lists: list 0
// belongs to 608 and comes fourth. Lists that are missing, such as 6 and 7 in a stand-alone file,
// count as empty.
uint32_t writeTables(OBJ_Object* h, const VxStyleTables* t) {
    static constexpr struct {
        int word, code;
    } kOrder[] = {{1, 605}, {2, 606}, {3, 607}, {0, 608}, {4, 609}, {5, 610}, {6, 611}, {7, 612}};
    uint32_t status = 0;
    uint8_t b[256];
    for (const auto& o : kOrder) {
        STYLE_List* l = t->lists[o.word];
        const int32_t count = l ? STYLE_QueryTotalStyleCount(l) : 0;
        // Style numbers start at 1, since 0 means no style.
        for (int32_t i = 1; i <= count; ++i) {
            int32_t n = 0;
            void* data = nullptr;
            if (STYLE_QueryData(l, i, &n, &data) != 0 || !data || n < 0) continue;
            // styleRecord leaves gaps untouched, so without this the bytes of the previous style
            // would show through.
            memset(b, 0, sizeof b);
            uint32_t length = styleRecord(o.code, static_cast<const uint8_t*>(data), n, b);
            if (vxwrite_WriteRecord(h, uint16_t(o.code), o.code == 612 ? 0 : 1, length, b)) {
                status |= kStatusShort;
                // Leaves the current table only; the following ones are still tried, and the
                // status keeps the failure.
                break;
            }
        }
    }
    return status;
}

// The body of one font record into `b` (at most `cap` bytes); its length, 0 when it does
// not fit at all.
size_t fontRecord(const char* name, int32_t nameLength, const FontDescription& d, uint8_t* b, size_t cap) {
    // A record holds the codes up to 255.
    const int last = std::min<int>(d.last, 255);
    // The number of codes stored, 0 when the font starts above 255. A font from 32 to 300 is cut
    // at 255 and gives 224.
    const int c = d.first <= last ? last - d.first + 1 : 0;
    // The size without embedded data: 109 bytes, two per width, one alias count and four for the
    // data length. 224 codes make 562.
    const size_t fixed = 110 + 2 * size_t(c) + 4;
    if (fixed > cap) return 0;
    memset(b, 0, fixed);
    memcpy(b, name, size_t(std::clamp(nameLength, 0, 80)));
    b[80] = 0;
    b[81] = d.kind, b[82] = d.charset;
    vf::Put16(b + 83, d.charset);
    const uint16_t metrics[8] = {d.value, d.pitchFamily, uint16_t(d.height), uint16_t(d.ascent),
                                 uint16_t(d.descent), uint16_t(d.externalLeading), uint16_t(d.internalLeading),
                                 uint16_t(d.missingWidth)};
    for (int i = 0; i < 8; ++i) vf::Put16(b + 85 + 2 * i, metrics[i]);
    vf::Put32(b + 101, d.flags & 0x3FFFF);
    vf::Put16(b + 105, c ? d.first : 0);
    vf::Put16(b + 107, uint16_t(c));
    // Each width is stored for a code counted from first, so the first entry belongs to d.first
    // and not to code 0.
    for (int i = 0; i < c && i < FNT_DESC_WIDTHS; ++i) vf::Put16(b + 109 + 2 * i, uint16_t(d.widths[d.first + i]));
    b[109 + 2 * c] = 0;   // no aliases
    const size_t at = 110 + 2 * size_t(c);
    const uint32_t L = d.embedded ? d.embeddedLength : 0;
    // Data that would pass the work buffer is left out, the font itself kept.
    if (L && fixed + 1 + L <= cap) {
        vf::Put32(b + at, L);
        b[at + 4] = 0;
        memcpy(b + at + 5, d.embedded, L);
        return fixed + 1 + L;
    }
    vf::Put32(b + at, 0);
    return fixed;
}

} // namespace

// Writes the opening records in their fixed order. The layer must have an edit descriptor, which
// writeLayerFile checks before it calls. Coordinates stay absolute here, with origin 0,0.
uint32_t vxwrite_WriteLayerHead(Writer& w, int32_t type, uint8_t version, uint8_t sub) {
    EEL_EDTDESC* d = editData(w.layer);
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(w.layer, DOC_PROP_SAVE_NAME));
    if (uint32_t r = writeHeader(w.h, type, version, name, w.map)) return r;
    if (uint32_t r = writeDescriptor(w.h, "", merOf(d->root, w.map), 0, 0)) return r;
    return writeSerialAndSubVersion(w.h, d->open2[0], sub);
}

// Symbols pass all as false and get just the line styles; a layer file gets the levels, hatches
// and bitmap patterns too. The first table that fails ends the sequence. A layer without edit data
// has no tables, which is no failure.
uint32_t vxwrite_WriteLayerTables(Writer& w, bool all) {
    EEL_EDTDESC* d = editData(w.layer);
    if (!d) return 0;
    uint32_t r = writeLineStyles(w, d);
    if (!r && all) r = writeLevels(w, d);
    if (!r && all) r = writeHatches(w, d);
    if (!r && all) r = writeBitmapPatterns(w, d);
    if (r) Log(kMsgEntities);
    return r;
}

namespace {

// The layer's deleted elements go for good one top-level element at a time, just before it is
// written, so that the records are walked once while they are in the cache rather than twice.
// The removals are those of the whole-layer compaction and in its order.
struct Compaction {
    OBJ_Object* layer = nullptr;   // whose ids the removed elements give back
    EEL_OBJECT* root = nullptr;
    // A deleted element waits here until the walk has moved on, because the walk still stands on
    // it when it is found.
    EEL_OBJECT* noted = nullptr;
    EEL_OBJECT* notedIn = nullptr;
};

void dropNoted(Compaction& c) {
    if (!c.noted) return;
    EEL_RemoveObject(c.notedIn, c.noted);
    // The id is given back while the element still exists, after it has left its container and
    // before it is destroyed.
    if (c.layer) ELS_Func(c.layer, ELS_FREE_ID, 0, VXLPARAM(c.noted));
    EEL_DestroyObject(c.noted);
    c.noted = c.notedIn = nullptr;
}

int32_t compactStep(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto& c = *reinterpret_cast<Compaction*>(user);
    if (!e) return 0;   // the walk's last call: the caller drops what it noted
    // Reaching another element means that the walk has left the noted one, so it can go now.
    dropNoted(c);
    if (EEL_FLAG_DEL(e->flags)) {
        c.noted = e;
        c.notedIn = ctx && ctx->container ? ctx->container : c.root;
    }
    return 0;
}

// Whether the layer's compaction may be made member by member: the view names the layer
// written, whose root is a group that is not itself deleted.
bool compactsInWalk(OBJ_Object* view, EEL_EDTDESC* d, Compaction& c) {
    if (!view || !d || !d->root || d->root->type != EEL_TYPE_GROUP || EEL_FLAG_DEL(d->root->flags)) return false;
    if (OBJ_GetTypeTrace(view, VX_HERE) != OBJ_TYPE_VIEWDESC_LAYER) return false;
    c.layer = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(view, DOC_PROP_VIEWDESC_OBJECT));
    c.root = d->root;
    return editData(c.layer) == d;
}

// Removes the deleted elements in and of one member of the root; false when it was one.
bool compactMember(Compaction& c, EEL_OBJECT* e) {
    // Read before the walk, since e itself may be destroyed by the time the answer is needed.
    const bool gone = EEL_FLAG_DEL(e->flags);
    EEL_EnumerateObject(nullptr, e, EEL_FILTER_ALL_AFTER, compactStep, VXLPARAM(&c));
    // The last element noted has no later step to remove it, so it is dropped here.
    dropNoted(c);
    return !gone;
}

uint32_t writeLayerFile(OBJ_Object* layer, OBJ_Object* h, VxStyleTables* shared) {
    Writer w;
    w.layer = layer, w.h = h;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    w.view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    // Shared tables that have lists 6 and 7 as well belong to the other layer writer, which takes
    // over the whole file. This comes before any table or buffer is made, so there is nothing to
    // release.
    if (shared && shared->lists[6] && shared->lists[7]) return vxwrite_WriteLayer65(layer, h, shared);
    EEL_EDTDESC* d = editData(layer);
    if (!d || !d->root) return kStatusNoEditData;
    VxStyleTables* own = shared ? nullptr : makeTables();
    if (!shared && !own) return kStatusNoBuffer;
    // The native document hands its own tables: they are the elements' source as well.
    w.source = shared ? shared : documentTables(layer);
    w.target = shared ? shared : own;
    Compaction compaction;
    const bool inWalk = compactsInWalk(w.view, d, compaction);
    if (inWalk) {
        // As the compaction does first; the undo lists hold deleted elements.
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_FlushUndoList(data);
        EEL_FlushRedoList(data);
    } else if (w.view) {
        EEL_CompactList(w.view);
    }
    // What the walk below has not reached yet, when the file ends early.
    auto compactRest = [&](EEL_OBJECT* from) {
        for (EEL_OBJECT *e = from, *next = nullptr; inWalk && e; e = next) {
            next = e->next;
            compactMember(compaction, e);
        }
    };
    const int32_t type = taggedTypeOfKind(int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)));
    uint32_t status = vxwrite_WriteLayerHead(w, type, vf::kVersionMain, 2);
    Buffer buffer(kWorkBuffer);
    w.buffer = buffer.p, w.capacity = buffer.p ? buffer.size : 0;
    if (!status) status = vxwrite_WriteLayerTables(w, true);
    if (!status && !buffer.p) status = uint32_t(kNoMemory);
    // A placeholder: the first byte is 8 and the eight bytes that will hold the positions are 0.
    // The tables come after the elements, so their place is not known yet.
    const uint8_t tablesAt[10] = {8, 0};
    // Taken before the record, because the whole record is written again later from this position.
    const int64_t tablesPos = status ? -1 : Tell(h);
    if (!status && (tablesPos < 0 || vxwrite_WriteRecord(h, vf::kRecTablesPosition, 1, 10, tablesAt))) status = kStatusShort;
    int64_t fontsPos = -1;
    if (!status && w.target->lists[8]) {
        const uint8_t zero[10] = {};
        if (vxwrite_WriteRecord(h, vf::kRecFontPosition, 1, 10, zero)) status = kStatusShort;
        // Taken after the record, unlike tablesPos; the positions are later put into its last 8
        // bytes.
        fontsPos = Tell(h);
    }
    if (status) {
        compactRest(d->root->u.group.first);
        if (status == kStatusShort) Log(kMsgEntities);
        freeTables(own);
        return status;
    }
    if (inWalk) {
        // After its compaction a member is live, which is what the filter of the walk admits.
        for (EEL_OBJECT *e = d->root->u.group.first, *next = nullptr; e; e = next) {
            // The next member is read first, since compactMember may destroy e.
            next = e->next;
            if (!compactMember(compaction, e)) continue;
            // Names the first child of a following group, so that its memory can be fetched while
            // this element is being written.
            w.ahead = next && next->type == EEL_TYPE_GROUP ? next->u.group.first : nullptr;
            if (w.ahead) __builtin_prefetch(w.ahead);
            status |= vxwrite_WriteElement(w, e, 0, 0);
            // The low 12 bits are failures that end the file. Bits above them are carried along to
            // the caller without stopping the walk.
            if (status & 0xFFF) {
                compactRest(next);
                Log(kMsgEntities);
                freeTables(own);
                return status;
            }
        }
    } else {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(d->root, &cursor, EEL_FILTER_OWN_LIVE) && cursor) {
            status |= vxwrite_WriteElement(w, cursor, 0, 0);
            if (status & 0xFFF) {
                Log(kMsgEntities);
                freeTables(own);
                return status;
            }
        }
    }
    // Written after the elements, because writing them is what fills these tables. Shared tables
    // are left to the document writer.
    if (own) {
        const int64_t p1 = Tell(h);
        status |= uint32_t(iEFL_WriteParameterTables(h, own, nullptr)) & 0xFFF;
        const int64_t p2 = Tell(h);
        uint8_t patch[10] = {8, 0};
        vf::Put32(patch + 2, uint32_t(p1));
        vf::Put32(patch + 6, uint32_t(p2));
        // The new record has the same 18 bytes as the placeholder, so it covers it exactly. The
        // last seek flushes it and returns to the end, without which the following records would
        // overwrite the elements.
        if (p1 < 0 || p2 < 0 || !SeekTo(h, tablesPos) || vxwrite_WriteRecord(h, vf::kRecTablesPosition, 1, 10, patch) ||
            !SeekTo(h, p2))
            status |= kStatusShort;
        if (!(status & 0xFFF) && own->lists[8]) {
            const int64_t f1 = Tell(h);
            if (iEFL_WriteEmbeddedFontList(h, own->lists[8]) > 0) {
                const int64_t f2 = Tell(h);
                uint8_t pos[8];
                vf::Put32(pos, uint32_t(f1));
                vf::Put32(pos + 4, uint32_t(f2));
                // For a position record starting at 1000 the body runs from 1008 to 1017 and
                // fontsPos is 1018, so the two positions go in from 1010, after the body's first
                // two bytes. If no font was written the zeros stay.
                if (f1 < 0 || f2 < 0 || !SeekTo(h, fontsPos - 8) || !Emit(h, pos, 8) || !SeekTo(h, f2))
                    status |= kStatusShort;
            }
        }
        freeTables(own);
        if (status & 0xFFF) {
            Log(kMsgEntities);
            return status;
        }
    }
    if (vxwrite_WriteRecord(h, vf::kRecEnd, 0, 0, nullptr)) return status | kStatusShort;
    // Set only once the end record has been accepted, so a layer whose file broke off keeps its
    // former id.
    d->formatId = uint32_t(vf::kFormatId);
    return status;
}

// A single element as a symbol file with the given origin.
uint32_t writeOneElement(OBJ_Object* layer, EEL_OBJECT* e, OBJ_Object* h, const char* header, const char* symbol,
                         bool atCorner) {
    if (!e || !h) return kStatusShort;
    Writer w;
    w.layer = layer, w.h = h;
    w.map = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
    w.view = layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
    w.source = documentTables(layer);
    const EEL_MER mer = merOf(e, w.map);
    // With atCorner the element's upper values are moved so that its x1 and y1 become 0; otherwise
    // it keeps its place in the layer.
    const int32_t x0 = atCorner ? mer.x1 : 0, y0 = atCorner ? mer.y1 : 0;
    uint32_t status = writeHeader(h, vf::TaggedTypeOf(vf::kSymbolType), vf::kVersionMain, header, w.map);
    if (!status) status = writeDescriptor(h, symbol, mer, x0, y0);
    Buffer buffer(kSymbolBuffer);
    w.buffer = buffer.p, w.capacity = buffer.p ? buffer.size : 0;
    if (!status && editData(layer)) status = vxwrite_WriteLayerTables(w, false);
    if (!status && !buffer.p) status = uint32_t(kNoMemory);
    if (!status) status = vxwrite_WriteElement(w, e, x0, y0);
    if (!status && vxwrite_WriteRecord(h, vf::kRecEnd, 0, 0, nullptr)) status = kStatusShort;
    // Finish runs after a failure too, so that the batch lets go of the handle.
    return status | Finish(h);
}

} // namespace

// The native document writer hands the document's own tables (shared: their numbers stay
// and it writes the tables itself); the export path hands none.
EFL_EXPORT int32_t iEFL_WriteVXFile(OBJ_Object* layer, OBJ_Object* h, VxStyleTables* tables) {
    if (!layer || !h) return kStatusShort;
    uint32_t status = writeLayerFile(layer, h, tables);
    // The last bytes reach storage here, so a file can still fail after all its records were
    // accepted. It is logged only if no earlier failure was.
    if (Finish(h)) {
        if (!(status & 0xFFF)) Log(kMsgEntities);
        status |= kStatusShort;
    }
    return int32_t(status);
}

int32_t vxwrite_WriteLayerFile(OBJ_Object* layer, OBJ_Object* h, void* tables) {
    return iEFL_WriteVXFile(layer, h, static_cast<VxStyleTables*>(tables));
}

constexpr uint32_t kSelectedOnly = 0x7A35;

EFL_EXPORT int32_t iEFL_WriteSelectedObjectsAsSymbol(OBJ_Object* layer, OBJ_Object* h, const char* header,
                                                     const char* symbol) {
    EEL_EDTDESC* d = editData(layer);
    if (!d || !d->root || !h) return -1;
    VxStyleTables* own = makeTables();
    if (!own) return -1;
    Writer w;
    w.layer = layer, w.h = h;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    w.view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    w.source = documentTables(layer);
    w.target = own;
    EEL_MER mer{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    // The rectangle of the whole selection gives the origin, so the elements keep their places
    // relative to each other.
    EEL_GetSelectedObjectsMer(layer, &mer);
    const int32_t x0 = mer.x1, y0 = mer.y1;
    uint32_t status = writeHeader(h, vf::TaggedTypeOf(vf::kSymbolType), vf::kVersionMain, header, w.map);
    if (!status) status = writeDescriptor(h, symbol, mer, x0, y0);
    if (!status) status = writeSerialAndSubVersion(h, d->open2[0], 2);
    Buffer buffer(kWorkBuffer);
    w.buffer = buffer.p, w.capacity = buffer.p ? buffer.size : 0;
    if (!status) status = vxwrite_WriteLayerTables(w, false);
    if (!status && !buffer.p) status = uint32_t(kNoMemory);
    const uint8_t tablesAt[10] = {8, 0};
    const int64_t tablesPos = status ? -1 : Tell(h);
    if (!status && (tablesPos < 0 || vxwrite_WriteRecord(h, vf::kRecTablesPosition, 1, 10, tablesAt))) status = kStatusShort;
    EEL_OBJECT* cursor = nullptr;
    // Stops at the first failure. An empty selection writes no elements but still gets its tables
    // and end record.
    while (!(status & 0xFFF) && EEL_GetNextObject(d->root, &cursor, kSelectedOnly) && cursor) {
        status |= vxwrite_WriteElement(w, cursor, x0, y0);
        if (status & 0xFFF) Log(kMsgEntities);
    }
    if (!(status & 0xFFF)) {
        const int64_t p1 = Tell(h);
        status |= uint32_t(iEFL_WriteParameterTables(h, own, nullptr)) & 0xFFF;
        const int64_t p2 = Tell(h);
        uint8_t patch[10] = {8, 0};
        vf::Put32(patch + 2, uint32_t(p1));
        vf::Put32(patch + 6, uint32_t(p2));
        // Fills in the placeholder and returns to the end of the tables, as for a layer file.
        if (p1 < 0 || p2 < 0 || !SeekTo(h, tablesPos) || vxwrite_WriteRecord(h, vf::kRecTablesPosition, 1, 10, patch) ||
            !SeekTo(h, p2))
            status |= kStatusShort;
    }
    if (!(status & 0xFFF) && vxwrite_WriteRecord(h, vf::kRecEnd, 0, 0, nullptr)) status |= kStatusShort;
    status |= Finish(h);
    freeTables(own);
    return int32_t(status);
}

EFL_EXPORT int32_t iEFL_WriteObjectAsSymbol(OBJ_Object* layer, EEL_OBJECT* e, OBJ_Object* h, const char* header,
                                            const char* symbol) {
    return int32_t(writeOneElement(layer, e, h, header, symbol, true));
}

EFL_EXPORT int32_t iEFL_WriteObject(OBJ_Object* layer, EEL_OBJECT* e, OBJ_Object* h, const char* header,
                                    const char* symbol) {
    return int32_t(writeOneElement(layer, e, h, header, symbol, false));
}

EFL_EXPORT int32_t iEFL_WriteEmbeddedFontList(OBJ_Object* h, STYLE_List* fonts) {
    const int32_t count = fonts ? STYLE_QueryTotalStyleCount(fonts) : 0;
    if (!h || count <= 0) return 0;
    Buffer buffer(kWorkBuffer);
    if (!buffer.p) return 0;
    int32_t written = 0;
    for (int32_t i = 1; i <= count; ++i) {
        int32_t n = 0;
        void* data = nullptr;
        if (STYLE_QueryData(fonts, i, &n, &data) != 0 || !data || n <= 0) continue;
        char stored[81] = {}, name[81] = {};
        // At most 80 bytes are taken into a zeroed array of 81, so the name is closed even if the
        // stored one is not.
        memcpy(stored, data, size_t(std::min(n, 80)));
        // A name with a blank and a bracketed alias is the font of the name alone.
        PutFontName(reinterpret_cast<uint8_t*>(name), stored);
        FontDescription d{};
        // A font the system cannot describe is passed over and does not count as written.
        if (FNT_GetFontDescription(name, &d) != 0) continue;
        const size_t length = fontRecord(name, int32_t(strnlen(name, 80)) + 1, d, buffer.p, buffer.size);
        ++written;
        if (!length || vxwrite_WriteRecord(h, vf::kRecFont, 1, uint32_t(length), buffer.p)) break;
    }
    Finish(h);
    return written;
}

// The document's own tables are written when the caller names them; else those given.
EFL_EXPORT int32_t iEFL_WriteParameterTables(OBJ_Object* h, VxStyleTables* tables, VxStyleTables* shared) {
    // Finish below makes the status include the storage write, and leaves the batch without a
    // handle; the caller's next Tell then reads the storage position directly.
    const VxStyleTables* t = shared ? shared : tables;
    if (!h || !t) return 0;
    const uint32_t status = writeTables(h, t);
    return int32_t(status | Finish(h));
}
