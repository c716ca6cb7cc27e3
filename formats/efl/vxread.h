// The reader of the engine's own vector file: what its file level, its main-dialect element
// records, its style-referencing dialect and its layer tables share. Every record body is
// read whole, after its length was checked against the data left, and every field is taken
// inside that body.
#pragma once

#include "vxformat.h"
#include "vxwrite.h"   // VxStyleTables, vxwrite_CopyStyle

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vxread {

constexpr int32_t kOk = 0, kSuperseded = 6401, kEnd = 6403;
constexpr int32_t kNoTables = -1, kBad = -6401, kNoMemory = -6403, kFontData = -6405, kNotStored = -6406;
enum : int32_t {
    kMsgHeader = 33953, kMsgDescriptor = 33954, kMsgSuperseded = 33955, kMsgRasterData = 33956,
    kMsgRasterHeader = 33957, kMsgObject = 33958, kMsgUnknown = 33959, kMsgFollowUp = 33967,
    kMsgNotVx = 939, kMsgMemory = 1273, kMsgMemoryError = 1271, kMsgMemoryWarning = 1262, kErrNotStored = 941
};
constexpr size_t kMaxPoints = 40005;
constexpr size_t kPointBuffer = kMaxPoints * 8;   // 320,040 bytes, shared by points and strings
constexpr size_t kLineStyleIds = 1000;

// Reads through a window of the handle: records are mostly small, and the handle is asked
// once per window rather than once per field.
// Record bytes: growing a buffer leaves the new bytes as they are, since every body is
// read over whole before a field is taken (zeroing them cost a tenth of a layer's read).
template <class T> struct NoInitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = NoInitAllocator<U>; };
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};
using Bytes = std::vector<uint8_t, NoInitAllocator<uint8_t>>;

// A plain file's bytes read whole at once (pread, never a mapping that a shortened file
// would turn into a fault): the records are taken from them without a window.
class FileMapping {
public:
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    FileMapping(FileMapping&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    FileMapping& operator=(FileMapping&& o) noexcept {
        if (this != &o) {
            release();
            p_ = std::exchange(o.p_, nullptr), n_ = std::exchange(o.n_, 0);
        }
        return *this;
    }
    ~FileMapping() { release(); }
    // The first n bytes of the handle's file; false (nothing held) for any other kind of
    // handle, one whose file others may write, a larger file, or a read that came short.
    bool map(OBJ_Object* h, size_t n);
    const uint8_t* data() const { return static_cast<const uint8_t*>(p_); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    void release();
    void* p_ = nullptr;
    size_t n_ = 0;
};

struct In {
    OBJ_Object* h = nullptr;
    int64_t base = 0;      // file position of buf[0]
    size_t fill = 0, at = 0;
    int64_t end = 0;       // end of the data
    bool handleAt = false; // the handle stands at base + fill
    const uint8_t* buf = nullptr;   // the window's bytes, or the whole mapped file
    Bytes window;
    FileMapping mapping;

    int64_t pos() const { return base + int64_t(at); }
    int64_t left() const { return end > pos() ? end - pos() : 0; }
    // The window's bytes from here that lie inside the data.
    size_t inWindow() const {
        const int64_t data = end - pos();
        return data <= 0 ? 0 : std::min(fill - at, size_t(data));
    }
    // Most reads lie inside the window: those copy and move on without a call.
    bool read(void* out, size_t n) {
        if (fill - at >= n && int64_t(n) <= end - pos()) {
            if (n) memcpy(out, buf + at, n);   // an empty body has no buffer
            at += n;
            return true;
        }
        return readSlow(out, n);
    }
    // The next n bytes where they lie inside the window, passed over; NULL otherwise. Valid
    // until the next read.
    const uint8_t* take(size_t n) {
        if (n == 0 || fill - at < n || int64_t(n) > end - pos()) return nullptr;
        const uint8_t* p = buf + at;
        at += n;
        return p;
    }
    // Reads the file through one mapping from here on when it can be mapped.
    void mapWhole();
    bool readSlow(void* out, size_t n);
    bool seek(int64_t p);
    // Puts the handle at pos() for a reader that takes the handle itself; Resume after it.
    bool sync();
    void resume();
};

struct HatchHead {
    int32_t id = 0;
    char name[21] = {};
    uint32_t unit = 1;
    bool set = false;
};

// The rectangles a layer's closing pass would give, worked out as each element is stored,
// while its bytes are still in the cache: its own under the map the pass would measure with,
// and each group's, once its members are read, as the union of what they show (a masked group
// shows its first member's). Held only while the layer's records are plain elements and
// groups; anything else turns it off and the closing pass runs as before, over every element.
struct Ahead {
    bool on = false;
    EEL_OBJECT* root = nullptr;        // the root a read of a whole layer fills: set by it
    MPL_Map map{};
    struct Open {
        EEL_OBJECT* g;
        EEL_MER own;                   // the union of the members' rectangles
        EEL_MER first;                 // what the first member shows, if firstShows
        bool hasFirst, firstShows;
    };
    std::vector<Open> open;            // the groups being read, the root first
};
// Starts the rectangles ahead for root when a read of a whole layer asked for them; the map is
// the view's as it will be for the given resolution.
void AheadBegin(EEL_OBJECT* root, const MPL_Map* view, int32_t resolution);
// The root's rectangle ahead given to it: false (the closing pass is still to run) when they
// were turned off or the map ended otherwise than foreseen.
bool AheadFinish(EEL_OBJECT* root, const MPL_Map* map);
void AheadStop();

// One read at a time: the reader's state, valid while a file is read.
struct State {
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* d = nullptr;
    OBJ_Object* view = nullptr;
    MPL_Map* map = nullptr;            // the view's element map
    SEL_CLOR* colours = nullptr;       // the view's colour table
    // The colours added lately, not looked up in the table again (elements mostly take turns
    // among a few); 0xFFFFFFFF none.
    uint32_t recentColours[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t nextRecent = 0;
    void forgetColours() {
        for (auto& c : recentColours) c = 0xFFFFFFFFu;
        nextRecent = 0;
    }
    In in;
    uint8_t version = 0, sub = 0;
    int32_t resolution = 0;
    uint8_t* points = nullptr;         // kPointBuffer bytes
    uint32_t* lineStyles = nullptr;    // kLineStyleIds entries
    uint32_t* maps[6] = {};            // tables 605 to 610: file number to document number
    uint32_t mapSize[6] = {}, mapNext[6] = {};
    bool mapsInUse = false;
    bool tablesFound = false;          // the pre-scan met the file's own tables
    EEL_OBJECT* pending = nullptr;     // a head waiting for its follow-up
    EEL_OBJECT* pendingParent = nullptr;
    uint16_t pendingCode = 0;          // the follow-up it waits for
    EEL_OBJECT* hotGroup = nullptr;    // a hotspot annotation group waiting for its data
    EEL_OBJECT* hotSpot = nullptr;
    int64_t fontListEnd = 0;
    HatchHead hatch;
    uint32_t* serial = nullptr;
    VxStyleTables* source = nullptr;   // 'e': the tables the file's numbers count in
    VxStyleTables* target = nullptr;   // the document's tables
    bool superseded = false;
    char fileName[260] = {};
    int32_t depth = 0;
    // Record bodies by nesting depth: kept from record to record, dropped after the read.
    Bytes bodies[260];
    std::vector<uint8_t> followBody;   // a DS2 head's follow-up record, kept the same way
    Ahead ahead;
};
// The body buffer of the record being read at the current depth.
Bytes& BodyBuffer();
void ReleaseBodies();
extern State g_read;
inline State& S() { return g_read; }

void Log(int32_t id, VXLPARAM a = 0, VXLPARAM b = 0, int line = 0);
// A record body of `length` bytes into `out`: refused (message `msg`, -6401) when longer
// than the data left, -6403 when it cannot be held.
int32_t ReadBody(uint16_t code, uint32_t length, Bytes& out, int32_t msg = kMsgObject);
int32_t ReadBody(uint16_t code, uint32_t length, std::vector<uint8_t>& out, int32_t msg = kMsgObject);
// A header in the file's form (7 or 8 bytes by version); false at the end of the data, on a
// short read or a code of 0. Mostly the header lies whole in the window: taken there inline.
bool ReadHeaderSlow(vxformat::VxRecordHeader* h, uint8_t version);
// The header at p (8 bytes there); its size back.
inline size_t HeaderAt(const uint8_t* p, uint8_t version, vxformat::VxRecordHeader* h) {
    h->code = uint16_t(p[0] | p[1] << 8);
    if (vxformat::RecordHeaderSize(version, h->code) == 8) [[likely]] {
        h->attribute = uint16_t(p[2] | p[3] << 8);
        h->length = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        return 8;
    }
    h->attribute = uint16_t(int16_t(int8_t(p[2])));
    h->length = uint32_t(p[3]) | uint32_t(p[4]) << 8 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 24;
    return 7;
}
inline bool ReadHeader(vxformat::VxRecordHeader* h, uint8_t version) {
    In& in = g_read.in;
    if (!(in.fill - in.at >= 8 && in.end - in.pos() >= 8)) return ReadHeaderSlow(h, version);
    in.at += HeaderAt(in.buf + in.at, version, h);
    return h->code != 0;
}
// As ReadHeader, with the window's bytes left inside the data after the header in *room
// (0 after a header read outside the window): a body of at most that many bytes lies there.
inline bool ReadHeader(vxformat::VxRecordHeader* h, uint8_t version, size_t* room) {
    In& in = g_read.in;
    const size_t left = in.inWindow();
    if (left < 8) {
        *room = 0;
        return ReadHeaderSlow(h, version);
    }
    const size_t n = HeaderAt(in.buf + in.at, version, h);
    in.at += n;
    *room = left - n;
    return h->code != 0;
}

// The record of `code` where it follows in the window whole, header and non-empty body: its
// body, passed over; NULL, nothing passed over, for anything else.
inline const uint8_t* TakeNext(uint16_t code, uint32_t* length) {
    In& in = g_read.in;
    const size_t left = in.inWindow();
    if (left < 8) return nullptr;
    vxformat::VxRecordHeader h;
    const size_t n = HeaderAt(in.buf + in.at, g_read.version, &h);
    if (h.code != code || h.length == 0 || h.length > left - n) return nullptr;
    const uint8_t* p = in.buf + in.at + n;
    in.at += n + h.length;
    *length = h.length;
    return p;
}

// Fields inside a body: 0 when outside it (a caller checks the lengths its layout needs).
struct Fields {
    const uint8_t* p;
    size_t n;
    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint8_t u8(size_t o) const { return o < n ? p[o] : 0; }
    int8_t i8(size_t o) const { return int8_t(u8(o)); }
    uint16_t u16(size_t o) const { return has(o, 2) ? uint16_t(p[o] | p[o + 1] << 8) : 0; }
    int16_t i16(size_t o) const { return int16_t(u16(o)); }
    uint32_t u32(size_t o) const {
        return has(o, 4) ? uint32_t(p[o]) | uint32_t(p[o + 1]) << 8 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 3]) << 24 : 0;
    }
    int32_t i32(size_t o) const { return int32_t(u32(o)); }
    EEL_POINT pt(size_t o) const { return {i32(o), i32(o + 4)}; }
    EEL_MER mer(size_t o) const {
        EEL_MER m;
        m.x1 = i32(o), m.y1 = i32(o + 4), m.x2 = i32(o + 8), m.y2 = i32(o + 12);
        return m;
    }
    uint32_t rgb(size_t o) const { return has(o, 3) ? vxformat::Colour3(p + o) : 0; }
};

// An offset fixed when the program is built, refused there when a field of `Room` bytes at it
// would pass the first N bytes of a body.
template <size_t N, size_t Room> struct At {
    size_t o;
    consteval At(size_t v) : o(v) {
        if (Room > N || v > N - Room) throw "a field beyond the length its layout checked";
    }
};

// A body whose length was checked once against the first N bytes of its layout: the fields
// inside them are taken without a check each (their offsets were checked when the program was
// built); fields past them are taken through `all`, each checked.
template <size_t N> struct Layout {
    Fields all;
    // The body as a layout of its first N bytes; false when it is shorter.
    static bool Of(const Fields& f, Layout* out) {
        if (f.n < N) return false;
        out->all = f;
        return true;
    }
    // The same body seen as a layout of fewer bytes.
    template <size_t M> operator Layout<M>() const {
        static_assert(M <= N);
        return Layout<M>{all};
    }
    size_t n() const { return all.n; }
    uint8_t u8(At<N, 1> a) const { return all.p[a.o]; }
    int8_t i8(At<N, 1> a) const { return int8_t(all.p[a.o]); }
    uint16_t u16(At<N, 2> a) const { return r16(a.o); }
    int16_t i16(At<N, 2> a) const { return int16_t(r16(a.o)); }
    uint32_t u32(At<N, 4> a) const { return r32(a.o); }
    int32_t i32(At<N, 4> a) const { return int32_t(r32(a.o)); }
    EEL_POINT pt(At<N, 8> a) const { return {int32_t(r32(a.o)), int32_t(r32(a.o + 4))}; }
    EEL_MER mer(At<N, 16> a) const {
        EEL_MER m;
        m.x1 = int32_t(r32(a.o)), m.y1 = int32_t(r32(a.o + 4)), m.x2 = int32_t(r32(a.o + 8)), m.y2 = int32_t(r32(a.o + 12));
        return m;
    }
    uint32_t rgb(At<N, 3> a) const { return r24(a.o); }
    // A colour by its index byte and the triple that index 255 takes (both inside the layout).
    uint32_t colour(At<N, 1> index, At<N, 3> triple) const;

private:
    // Only with offsets checked above.
    uint16_t r16(size_t o) const { return uint16_t(all.p[o] | all.p[o + 1] << 8); }
    uint32_t r32(size_t o) const {
        const uint8_t* q = all.p + o;
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    }
    // The file's colour order: red, green, blue.
    uint32_t r24(size_t o) const { return uint32_t(all.p[o]) << 16 | uint32_t(all.p[o + 1]) << 8 | all.p[o + 2]; }
};

// Element helpers both dialects share, inline: every element takes several.
// Into the view's colour table; the colour back.
inline uint32_t AddColour(uint32_t colour) {
    State& s = g_read;
    if (!s.colours) return colour;
    for (uint32_t c : s.recentColours)
        if (c == colour) return colour;
    SEL_CLOR_AddColour(s.colours, SEL_CLOR_EGFtoSEL(colour));
    s.recentColours[s.nextRecent++ % 8] = colour;
    return colour;
}
// As vxread_ReadColour: the standard table for indexes 0 to 15, the triple for 255, else black.
template <size_t N> [[gnu::always_inline]] inline uint32_t Layout<N>::colour(At<N, 1> index, At<N, 3> triple) const {
    const uint8_t i = all.p[index.o];
    return AddColour(i < 16 ? vxformat::kStandardColours[i] : i == 255 ? r24(triple.o) : 0);
}
void TakePoints(EEL_POINT* out, const uint8_t* in, size_t n);   // bytes checked by the caller
EEL_POINT* CopyPoints(Fields f, size_t at, size_t n);   // NULL when n is 0 or no room
// Stores `e` into `parent`: moved there for the classes a put only copies (their rectangles
// left to the layer's closing pass), else a copy made with `put` and `e` freed (borrowed
// blocks detached by the caller); 941 and -6406 when refused.
int32_t Store(EEL_OBJECT* parent, EEL_OBJECT* e, EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*),
              bool withMap = false);
// The element left pending is freed and reported once.
void DropPending();
// The style number of table 605 + t as the document numbers it.
uint32_t MapStyleSlow(int t, uint32_t number);
inline uint32_t MapStyle(int t, uint32_t number) {
    return g_read.mapsInUse && number != 0 ? MapStyleSlow(t, number) : number;
}
int32_t ReadFontList(int64_t start, int64_t end);
// A group of the hotspot serial: "HA%010ld" or "HS%010ld".
char* SerialName(const char* prefix);

// The style tables that the element records of the 'e' dialect and of the DS2 document name
// by number, and the flag bits each takes from a style.
struct StyleSource {
    VxStyleTables* source;    // the tables the file's numbers count in
    VxStyleTables* target;    // the document's
    uint32_t lineFlags;       // of a pen's line flags
    uint32_t curveFlags;      // of a fill style's curve flags
    uint32_t ellipseFlags;    // of an ellipse style's area flags
    bool textLastByte;        // a text style's byte 176
    // A style of list `list`; false for 0 or a number the list does not have.
    bool find(int list, uint32_t number, Fields* out) const;
    // A secondary style number as the document numbers it (list by the writer's kind 9 to 13).
    uint32_t copy(uint32_t number, int32_t kind) const;
    void pen(uint32_t number, EEL_LineParms& p, uint16_t* penNumber, double* dashScale) const;
    void area(uint32_t number, EEL_AreaParms& a, uint32_t* fillRule, uint32_t* curve, uint32_t* hatch,
              uint32_t* hatchWord) const;
    bool text(uint32_t number, EEL_TextParms& p) const;
    void ellipse(uint32_t number, EEL_ELLIPSE& el) const;
};

// The layer tables of both dialects; `e` chooses the style-referencing rules.
int32_t LineStyle(const Fields& f, bool members, bool e);
// A line-style definition into the layer's dash table (one of the same name already there
// kept, the new one freed); the file's id mapped to the id it has there.
void PlaceDashRecord(CFG_DashRecord* r, uint32_t fileId);
// A CAD layer at `index` of the layer's table, which grows to hold it, with its visibility and
// name from the record (one layout in both dialects); NULL when memory runs out. Placing it
// frees a layer the index held.
OBJ_Object* NewCadLayer(EEL_EDTDESC* d, uint32_t index, const Fields& f, EEL_CADLAYER** out);
void PlaceCadLayer(EEL_EDTDESC* d, uint32_t index, OBJ_Object* layer);
int32_t Level(const Fields& f, uint16_t attribute, bool e);
int32_t HatchHeadRecord(const Fields& f, bool e);
int32_t HatchLine(const Fields& f);
int32_t BitmapPattern(const Fields& f);

} // namespace vxread

// The library's named operations.
int32_t vxread_ReadFile(EEL_OBJECT* root, OBJ_Object* h, char* name, int32_t* type, int32_t* resolution,
                        uint32_t* serial, EEL_EDTDESC* d);
int32_t vxread_ReadFileHeader(OBJ_Object* h, char* name, uint8_t version[2], bool symbol);
int32_t vxread_ReadLayerDescriptor(OBJ_Object* h, char* name, EEL_MER* extent, int64_t* next, const uint8_t version[2]);
int32_t vxread_ReadRecordHeader(OBJ_Object* h, uint16_t* code, uint16_t* attribute, uint32_t* length,
                                const uint8_t version[2]);
int32_t vxread_ReadLayer(EEL_OBJECT* root, OBJ_Object* h, uint8_t version[2], uint32_t* serial);
int32_t vxread_ReadLayer65(EEL_OBJECT* root, OBJ_Object* h, uint8_t version[2], VxStyleTables* source);
int32_t vxread_PrescanTables(const vxformat::VxRecordHeader& header, OBJ_Object* h, uint32_t* serial);
int32_t vxread_ReadFontList(OBJ_Object* h, int64_t start, int64_t end);
int32_t vxread_ReadFontRecord(const uint8_t* body, size_t length);
int32_t vxread_ReadParameterTables(OBJ_Object* h, VxStyleTables* tables, int64_t start, int64_t end, bool map);
int32_t vxread_ReadRecord(EEL_OBJECT* parent, OBJ_Object* h, uint16_t code, uint16_t attribute, uint32_t length,
                          const uint8_t version[2], uint32_t* out, bool maps);
int32_t vxread_ReadRecord65(EEL_OBJECT* parent, OBJ_Object* h, uint16_t code, uint16_t attribute, uint32_t length,
                            const uint8_t version[2], uint32_t* out, VxStyleTables* source);
int32_t vxread_ReadMemberText(uint16_t code, uint32_t length, EEL_OBJECT** out);
inline uint32_t vxread_ReadColour(const vxread::Fields& f, int32_t index, size_t triple) {
    uint32_t c = 0;
    if (index < 0) {
        c = f.rgb(triple);
    } else {
        const uint8_t i = f.u8(size_t(index));
        // Indexes outside the standard table and the triple give the engine's black.
        if (!vxformat::IndexedColour(i, f.has(triple, 3) ? f.p + triple : nullptr, &c)) c = 0;
    }
    return vxread::AddColour(c);
}
inline void vxread_ReadMeasure(EEL_MEAS* m, int32_t value, uint8_t unit) {
    if (unit == 0 || unit == 14) {
        m->unit = unit, m->value = value / 4096.0;
    } else if (unit == 1 || unit == 2) {
        m->unit = unit, m->value = value / 4096000.0;
    }
}
inline void vxread_SetDisplayFlags(uint32_t* flags, uint8_t byte) {
    *flags &= ~0x303u;
    if (byte & 1) *flags |= EEL_FLAGS_VIS;
    if (byte & 4) *flags |= EEL_FLAGS_MSK;
}
inline uint32_t vxread_MapLineStyle(uint32_t n) {
    if (n == 0 || n == 1 || n == 2 || n == 251 || n == 253) return n;
    const vxread::State& s = vxread::g_read;
    return s.lineStyles && n < vxread::kLineStyleIds ? s.lineStyles[n] : n;
}
uint8_t vxread_FontKindFromClass(uint8_t cls);

// Shared by the two dialects' element readers.
int32_t vxread_RegionHead(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a, bool pendingFollow);
int32_t vxread_RegionPoints(EEL_OBJECT* parent, EEL_OBJECT* e, const vxread::Fields& f);
int32_t vxread_HotspotHead(const vxread::Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_HotspotData(EEL_OBJECT* parent, EEL_OBJECT* e, const vxread::Fields& f);
int32_t vxread_MetafileHead(const vxread::Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_MetafileBits(EEL_OBJECT* parent, EEL_OBJECT* e, const vxread::Fields& f);
int32_t vxread_PasteRaster(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t code);
int32_t vxread_PathRecord(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a, bool e, EEL_OBJECT** out);
EEL_OBJECT* vxread_HotspotGroup(const vxread::Fields& f, uint16_t a, EEL_POINT anchor, bool corners, int32_t icon);
int32_t vxread_HotspotGroupData(EEL_OBJECT* parent, const vxread::Fields& f);
int32_t vxread_Corners(EEL_OBJECT* parent, EEL_OBJECT* e, const vxread::Fields& f, uint16_t code);
bool vxread_SharedString(const vxread::Fields& f, char** out);
EEL_OBJECT* vxread_TextHead(vxread::Fields f, uint16_t a);
EEL_OBJECT* vxread_PutGroup(EEL_OBJECT* parent, EEL_OBJECT* g);
void vxread_JoinGroup(EEL_OBJECT* parent, EEL_OBJECT* made);

// The style-referencing dialect's readers, one per kind.
int32_t vxread65_Line(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Arc(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Polyline(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Polygon(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Ellipse(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Arrow(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Region(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Cloud(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Crossout(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Diamond(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Icon(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Hotspot(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Metafile(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Paste(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Group(EEL_OBJECT* parent, OBJ_Object* h, const vxread::Fields& f, uint16_t a, const uint8_t version[2]);
int32_t vxread65_Path(EEL_OBJECT* parent, OBJ_Object* h, const vxread::Fields& f, uint16_t a, const uint8_t version[2]);
int32_t vxread65_TextLine(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_Annotation(EEL_OBJECT* parent, const vxread::Fields& f, uint16_t a);
int32_t vxread65_LineStyle(const vxread::Fields& f);
int32_t vxread65_Level(const vxread::Fields& f, uint16_t a);
int32_t vxread65_HatchPattern(const vxread::Fields& f);
int32_t vxread65_BitmapPattern(const vxread::Fields& f);

// The reader as the read hub calls it, inside the hub's error log.
int32_t vxread_ReadVXFile(OBJ_Object* layer, OBJ_Object* h);
extern "C" int32_t iEFL_ReadVXFile(OBJ_Object* layer, OBJ_Object* h);
extern "C" int32_t iEFL_ReadEmbeddedFontList(OBJ_Object* h, int32_t start, int32_t end);
extern "C" int32_t iEFL_ReadParameterTables(OBJ_Object* h, VxStyleTables* tables, int32_t start, int32_t end);

namespace vxread {

template <class Body> EEL_POINT PointAt(const Body& f, size_t o) { return {f.i32(o), f.i32(o + 4)}; }

// The end bits of a polyline or arrow (1 the arrow, 2 the line end, 4 the wings) at `shift`.
inline uint32_t EndFlags(uint32_t flags, uint8_t b, int shift) {
    flags &= ~(0x3Fu << shift);
    if (b & 1) flags |= 1u << (shift + 2);
    if (b & 2) flags |= 1u << shift;
    if (b & 4) flags |= 1u << (shift + 4);
    return flags;
}

// A polyline's ends record (33 bytes of either byte order): the end bits and both ends' wings.
template <class Body> void PolylineEnds(const Body& t, EEL_POLYLINE& p) {
    if (t.n < 33) return;
    p.polylineFlags = EndFlags(p.polylineFlags, t.u8(0), 0);
    for (int i = 0; i < 2; ++i) {
        p.endWings[i] = PointAt(t, size_t(1 + 8 * i));
        p.startWings[i] = PointAt(t, size_t(17 + 8 * i));
    }
}

// An element's extra points: n points at `at`, taken only when its first style is set and
// they lie inside the body.
template <class Body>
void ExtraPoints(const Body& f, size_t at, size_t n, uint32_t firstStyle, uint16_t* count, EEL_POINT** points) {
    if (firstStyle == 0 || n == 0 || !f.has(at, 8 * n)) return;
    auto* p = static_cast<EEL_POINT*>(RMM_AllocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
    if (!p) return;
    for (size_t i = 0; i < n; ++i) p[i] = PointAt(f, at + 8 * i);
    *points = p;
    *count = uint16_t(n);
}

// The ring sizes of a polygon or region, k 16-bit words at `at` of a body of either byte
// order (the caller checked their room): false when the block cannot be had.
template <class Body> bool TakePartSizes(const Body& f, size_t at, size_t k, uint16_t** sizes, uint32_t* count) {
    if (!k) return true;
    *sizes = static_cast<uint16_t*>(RMM_AllocName(int32_t(k), sizeof(uint16_t), VX_HERE));
    if (!*sizes) return false;
    for (size_t i = 0; i < k; ++i) (*sizes)[i] = f.u16(at + 2 * i);
    *count = uint32_t(k);
    return true;
}

// A new element of `type` for record attribute `a`, its display flags from the record's
// first byte; NULL when memory runs out.
template <class Body> EEL_OBJECT* NewElement(uint32_t type, uint16_t a, const Body& f) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (!e) return nullptr;
    e->attribute = a;
    vxread_SetDisplayFlags(&e->flags, f.u8(0));
    return e;
}

// The head of a polygon record, one layout in the 'e' dialect and the DS2 document (each in
// its byte order): the element with its styles and rings, the extra points and the vertices
// left to the caller; NULL with *status -6401 or -6403 when refused.
template <class Body> EEL_OBJECT* PolygonHead(const StyleSource& styles, const Body& f, uint16_t a, int32_t* status) {
    *status = kBad;
    if (f.n < 33) return nullptr;
    static constexpr uint16_t kTypes[][2] = {{102, 3},  {103, 65}, {104, 68}, {105, 89}, {106, 92}, {122, 76},
                                             {123, 84}, {124, 100}, {125, 73}, {126, 81}, {127, 97}};
    uint32_t type = 9;
    for (const auto& x : kTypes)
        if (x[0] == f.u16(4)) type = x[1];
    const size_t rings = f.u16(6);
    if (!f.has(33, 2 * rings)) return nullptr;
    *status = kNoMemory;
    EEL_OBJECT* e = NewElement(type, a, f);
    if (!e) return nullptr;
    EEL_POLYGON& p = e->u.polygon;
    styles.area(f.u32(12), p.area, &p.fillRule, &p.curveFlags, &p.hatchStyle, &p.open2);
    const uint8_t closure = f.u8(1), fill = f.u8(32);
    p.curveFlags &= ~0x3Fu;
    p.curveFlags |= (closure & 2) ? 1u << 4 : 0;
    p.curveFlags |= uint32_t(fill & 3) << 2 | ((fill & 0x10) ? 0u : 1u);
    p.hatchStyle = f.u16(10);
    p.rendererWord = styles.copy(f.u32(16), 12);
    p.open5 = styles.copy(f.u32(20), 9);
    p.open6 = styles.copy(f.u32(24), 9);
    p.clipMode = f.u8(28);
    p.extraPointMode = f.u8(29) & 3u;
    p.open3 = f.u16(30);
    if (!TakePartSizes(f, 33, rings, &p.partSizes, &p.partCount)) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    *status = kOk;
    return e;
}

// An arrow record, one layout in the 'e' dialect and the DS2 document.
template <class Body> int32_t ArrowRecord(EEL_OBJECT* parent, const StyleSource& styles, const Body& f, uint16_t a) {
    if (f.n < 54) return kBad;
    EEL_OBJECT* e = NewElement(EEL_TYPE_ARROW, a, f);
    if (!e) return kNoMemory;
    EEL_ARROW& r = e->u.arrow;
    EEL_LineParms lp{r.width, r.colour, r.lineStyle, r.arrowFlags};
    styles.pen(f.u32(50), lp, &r.penNumber, &r.dashScale);
    r.width = lp.width, r.colour = lp.colour, r.lineStyle = lp.lineStyle, r.arrowFlags = lp.lineFlags;
    r.arrowFlags = EndFlags(r.arrowFlags, f.u8(1), 11);
    r.tail = PointAt(f, 2), r.tip = PointAt(f, 10);
    r.tailWings[0] = PointAt(f, 18), r.tailWings[1] = PointAt(f, 26);
    r.tipWings[0] = PointAt(f, 34), r.tipWings[1] = PointAt(f, 42);
    return Store(parent, e, EEL_PutArrow);
}

// The two dialects whose element records share their layouts.
enum class Dialect { E, Ds2 };

// An ellipse record, one layout in the 'e' dialect and the DS2 document. The DS2 document
// keeps the corner as its difference from the centre, in 32 bits, and takes the extra points
// when the file names a renderer style; the 'e' dialect when the style's copy has a number.
template <class Body>
int32_t EllipseRecord(EEL_OBJECT* parent, const StyleSource& styles, const Body& f, uint16_t a, Dialect d) {
    if (f.n < 46) return kBad;
    static constexpr uint32_t kTypes[] = {14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98};
    const uint16_t kind = f.u16(17);
    EEL_OBJECT* e = NewElement(kind >= 111 && kind <= 121 ? kTypes[kind - 111] : 6, a, f);
    if (!e) return kNoMemory;
    EEL_ELLIPSE& el = e->u.ellipse;
    el.centre = PointAt(f, 1), el.corner = PointAt(f, 9);
    if (d == Dialect::Ds2)
        el.corner = {int32_t(uint32_t(el.centre.x) + f.u32(9)), int32_t(uint32_t(el.centre.y) + f.u32(13))};
    el.startAngle = f.i32(19), el.endAngle = f.i32(23);
    el.openByte = f.u8(27);
    styles.ellipse(f.u32(28), el);
    el.rendererWord = styles.copy(f.u32(32), 12);
    el.open1 = styles.copy(f.u32(36), 9);
    el.open2 = styles.copy(f.u32(40), 9);
    ExtraPoints(f, 46, f.u16(44), d == Dialect::E ? el.rendererWord : f.u32(32), &el.extraPointCount, &el.extraPoints);
    return Store(parent, e, EEL_PutEllipse);
}

// A diamond record, one layout in the 'e' dialect and the DS2 document.
template <class Body> int32_t DiamondRecord(EEL_OBJECT* parent, const StyleSource& styles, const Body& f, uint16_t a) {
    if (f.n < 38) return kBad;
    EEL_OBJECT* e = NewElement(EEL_CLASS_DIAMOND, a, f);
    if (!e) return kNoMemory;
    EEL_DIAMOND& d = e->u.diamond;
    d.clipMode = f.u8(1);
    styles.area(f.u32(2), d.area, &d.fillRule, &d.curveFlags, &d.hatchStyle, &d.open2);
    if (!d.corners) d.corners = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), VX_HERE));
    if (!d.corners) {
        EEL_DestroyObject(e);
        return kNoMemory;
    }
    for (int i = 0; i < 4; ++i) d.corners[i] = PointAt(f, size_t(6 + 8 * i));
    return Store(parent, e, EEL_PutDiamond);
}

} // namespace vxread
