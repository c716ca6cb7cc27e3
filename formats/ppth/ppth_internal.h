// The presentation reader's own parts: streams and record headers, the persist layer, fonts,
// styles and texts, shapes and pictures, and the reader object that holds them.
#pragma once

#include "vx/obj.h"
#include "vx/ppth.h"
#include "vx/rmm.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace ppth {

// Record types of the presentation stream and its drawings.
enum : uint16_t {
    kDocument = 0x03E8, kDocumentAtom = 0x03E9, kSlide = 0x03EE, kSlideAtom = 0x03EF, kEnvironment = 0x03F2,
    kSlidePersist = 0x03F3, kMainMaster = 0x03F8, kDrawingGroup = 0x040B, kDrawing = 0x040C, kFontCollection = 0x07D5,
    kColourScheme = 0x07F0, kTextHeader = 0x0F9F, kTextChars = 0x0FA0, kStyleText = 0x0FA1, kMasterStyle = 0x0FA3,
    kTextBytes = 0x0FA8, kSpecialInfo = 0x0FAA, kFontEntity = 0x0FB7, kCString = 0x0FBA, kHeadersFooters = 0x0FD9,
    kHeadersFootersAtom = 0x0FDA, kSlideList = 0x0FF0, kUserEdit = 0x0FF5, kCurrentUser = 0x0FF6,
    kBlipStore = 0xF001, kDgContainer = 0xF002, kGroupContainer = 0xF003, kShapeContainer = 0xF004,
    kGroupRect = 0xF009, kShapeAtom = 0xF00A, kProperties = 0xF00B, kClientTextbox = 0xF00C, kTextbox = 0xF00D,
    kAnchor = 0xF00E, kChildAnchor = 0xF00F, kClientAnchor = 0xF010,
};

constexpr uint32_t kHeaderToken = 0xE391C05F;
constexpr uint32_t kEditLength = 28;
constexpr int kMaxGroupDepth = 64;
constexpr double kMasterUnits = 576.0;

// One stream read through a few small windows, sequential reads with relative seeks. Each
// slide goes back to the document container, the master, its drawing and the picture store:
// those keep their windows while another follows the slide (the least used one is refilled), so
// a slide costs the storage a read or two, not ten.
struct Window {
    uint64_t start = 0;
    uint64_t used = 0; // the stream's count of window changes when last left or filled
    uint32_t length = 0;
    bool Holds(uint64_t pos, uint64_t n) const { return pos >= start && pos + n <= start + length; }
};

constexpr uint32_t kWindows = 8;
constexpr uint32_t kWindowBytes = 16384;
// How far past a held window a fill still starts at that window's end.
constexpr uint32_t kWindowReach = 1024;

// The windows' bytes lie apart from their bounds, so a new reader writes one page of each
// stream, not one per window: a window's page is first touched when it is filled.
struct Stream {
    OBJ_Object* handle = nullptr;
    OBJ_Object* storage = nullptr; // where it was opened last: its windows hold that storage's bytes
    uint64_t size = 0;
    uint64_t pos = 0;
    uint64_t reads = 0;
    Window windows[kWindows];
    uint32_t current = 0;
    uint64_t generation = 0;   // counts the times the windows were forgotten
    uint8_t bytes[kWindows][kWindowBytes];
};

bool StreamOpen(Stream& s, OBJ_Object* storage, const char* name);
void StreamClose(Stream& s);
// False past the end.
inline bool StreamSeek(Stream& s, uint64_t at) {
    if (!s.handle || at > s.size) return false;
    s.pos = at;
    return true;
}
uint32_t StreamReadWindows(Stream& s, void* to, uint32_t n);
// Most reads are a header or a few fields inside the window used last: taken here, inline.
inline uint32_t StreamRead(Stream& s, void* to, uint32_t n) {
    Window& w = s.windows[s.current];
    if (!w.Holds(s.pos, n) || !s.handle) return StreamReadWindows(s, to, n);
    memcpy(to, s.bytes[s.current] + (s.pos - w.start), n);
    s.pos += n;
    return n;
}
inline bool StreamTake(Stream& s, void* to, uint32_t n) { return StreamRead(s, to, n) == n; }

// Closes its stream when the step that opened it ends (a callback may throw).
struct StreamHold {
    Stream& s;
    bool owned;
    StreamHold(Stream& stream, OBJ_Object* storage, const char* name) : s(stream), owned(!stream.handle) {
        if (owned) StreamOpen(s, storage, name);
    }
    ~StreamHold() {
        if (owned) StreamClose(s);
    }
    bool ok() const { return s.handle != nullptr; }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;
};

struct Header {
    uint16_t verInst = 0, type = 0;
    uint32_t length = 0;
    uint64_t at = 0, body = 0, end = 0;
    uint16_t instance() const { return uint16_t(verInst >> 4); }
};

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The header at the stream's position, when it and its body lie before `limit`. Walks read
// little else, so it is taken inline, from the window used last when that holds it.
inline bool ReadHeader(Stream& s, uint64_t limit, Header& h) {
    if (limit > s.size) limit = s.size;
    if (s.pos + 8 > limit) return false;
    h.at = s.pos;
    // One load from the window, the fields taken from it in registers.
    uint8_t b[8];
    const uint8_t* from = b;
    const Window& w = s.windows[s.current];
    if (w.Holds(s.pos, 8) && s.handle) {
        from = s.bytes[s.current] + (s.pos - w.start);
        s.pos += 8;
    } else if (StreamReadWindows(s, b, 8) != 8) {
        return false;
    }
    static_assert(std::endian::native == std::endian::little, "headers are read in the file's byte order");
    uint64_t v;
    memcpy(&v, from, 8);
    h.verInst = uint16_t(v);
    h.type = uint16_t(v >> 16);
    h.length = uint32_t(v >> 32);
    h.body = h.at + 8;
    h.end = h.body + h.length;
    return h.end <= limit;
}
// The first record of `type` from the position on, before `limit`; the stream after its header.
inline bool FindRecord(Stream& s, uint16_t type, uint64_t limit, Header& h) {
    while (ReadHeader(s, limit, h)) {
        if (h.type == type) return true;
        if (!StreamSeek(s, h.end)) return false;
    }
    return false;
}
bool SeekAndFind(Stream& s, uint64_t at, uint16_t type, uint64_t limit, Header& h);
// A body of at most `cap` bytes read into `to`; the bytes read.
uint32_t ReadBody(Stream& s, const Header& h, uint8_t* to, uint32_t cap);

// Little-endian fields from a byte block, 0 past its end.
struct Cursor {
    const uint8_t* p;
    uint32_t length;
    uint32_t at = 0;
    Cursor(const uint8_t* bytes, uint32_t n, uint32_t from = 0) : p(bytes), length(n), at(from) {}
    uint16_t u16() {
        const uint16_t v = at + 2 <= length ? U16(p + at) : 0;
        at += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t v = at + 4 <= length ? U32(p + at) : 0;
        at += 4;
        return v;
    }
    void skip(uint32_t n) { at += n; }
    bool done() const { return at >= length; }
};

struct UserEdit {
    uint32_t lastSlideId = 0;
    uint16_t version = 0;
    uint8_t minor = 0, major = 0;
    uint32_t previous = 0, directory = 0, documentId = 0, seed = 0;
    uint16_t lastView = 0, unused = 0;
};

struct SlidePersist {
    uint32_t persistId = 0, flags = 0, texts = 0, slideId = 0, reserved = 0;
};

struct BlipEntry {
    uint8_t winKind = 0, macKind = 0;
    uint8_t uid[16] = {};
    uint16_t tag = 0;
    uint32_t size = 0, refs = 0, offset = 0;
    uint8_t tail[4] = {};
};

// Where a slide's or master's drawing keeps its shapes.
struct DrawingPlace {
    uint64_t container = 0;
    Header dg, group;
    bool ok = false;
};
constexpr uint32_t kDrawingPlaces = 4;

// The children of a container, read once a call: fonts, the template, styles, headers and
// footers, the scheme and the picture store each look in the document or the main master.
// Past kListedChildren the list stops and a search goes on through the stream.
constexpr uint32_t kListedChildren = 48;
struct ChildList {
    uint64_t container = 0;
    Header self;
    bool opened = false;   // the container's own header was read
    bool whole = false;    // every child is listed
    uint32_t count = 0;
    uint32_t next = 0;     // after the child found last
    Header children[kListedChildren];
};
constexpr uint32_t kChildLists = 3;

// Where the last slide selection ended in the slides' list.
struct SelectionCache {
    uint64_t start = 0, end = 0;
    uint32_t index = 0;   // the atoms counted
    uint64_t after = 0;   // the end of the last atom read
    SlidePersist entry;
};

struct HeadersFooters {
    uint16_t dateFormat = 0, flags = 0;
    char userDate[256] = {};
    char footer[256] = {};
};

class Reader {
public:
    Reader();
    virtual ~Reader();

    OBJ_Object* storage = nullptr;
    Stream doc;        // "PowerPoint Document" while a call runs
    Stream pictures;   // "Pictures" from a call's first picture to the call's end

    // Current user.
    uint32_t cuSize = 0, cuToken = 0, cuEditOffset = 0;
    uint16_t cuNameLength = 0, cuFileVersion = 0;
    uint8_t cuMajor = 0, cuMinor = 0;
    bool cuValid = false;

    UserEdit edit;
    uint32_t* persist = nullptr;
    uint32_t persistCount = 0;
    SlidePersist* masters = nullptr;
    uint32_t masterCount = 0;
    BlipEntry* blips = nullptr;   // from 1
    uint32_t blipCount = 0, blipCapacity = 0;

    PPTH_Font* fonts = nullptr;
    uint32_t fontCount = 0, fontCapacity = 0;
    bool doubleByte = false;

    PPTH_Colour scheme[8] = {};
    PPTH_Colour background = {255, 255, 255, 254};
    double width = 10, height = 7.5;
    int32_t slideCount = -1;

    PPTH_Style title{}, body[5]{}, centreTitle{}, centreBody{};

    // The current slide.
    uint32_t slideNumber = 1;
    uint8_t placeholders[8] = {};
    uint32_t masterId = 0, notesId = 0;
    uint16_t slideFlags = 0;
    HeadersFooters hf;
    uint64_t textHeaders[5] = {};
    uint32_t textHeaderCount = 0;
    SlidePersist slide;
    uint64_t slideOffset = 0;
    uint64_t listEnd = 0;   // the slides' list's end
    SelectionCache selection;
    uint64_t document = 0;       // the document container's offset, once found in a call
    bool documentKnown = false;
    // Where drawings and children lie depends on the document stream's bytes alone: found
    // once, they hold while its windows do (the same storage, the same size).
    DrawingPlace drawings[kDrawingPlaces];
    uint32_t drawingCount = 0;
    ChildList lists[kChildLists];
    uint32_t listCount = 0;
    uint64_t placesGeneration = ~uint64_t(0);   // the document stream's generation they were found in
    int32_t fieldCounter = 3;

    bool titleMaster = false;
    uint32_t firstMasterId = 0, secondMasterId = 0;
    uint32_t mastersListLength = 0;
    uint64_t mainMaster = 0;
    bool mainMasterFound = false;
    char templateName[256] = {};

    // The deck's fonts, main master, template name, master styles and headers and footers
    // depend on the document stream's bytes alone: read in the first call of a generation,
    // copied back in the others (the callback may rewrite the fonts it is handed, and a slide
    // resolves the styles against its colour scheme).
    uint64_t deckGeneration = ~uint64_t(0);
    PPTH_Font deckFonts[PPTH_MAX_FONTS] = {};
    uint32_t deckFontCount = 0;
    bool deckDoubleByte = false;
    bool deckStylesKnown = false;
    uint32_t deckStylesFontCount = 0;
    bool deckStylesSymbolFont = false;
    PPTH_Style deckTitle{}, deckBody[5]{}, deckCentreTitle{}, deckCentreBody{};
    HeadersFooters deckHf;
    uint64_t picturesGeneration = ~uint64_t(0);   // the picture store's, read once as well

    uint32_t shapeCounter = 0;
    bool emfMark = false;
    HReaderEnumBlock* block = nullptr;   // the enumerate call's
};

extern int32_t gFailRecordAt;   // 0: none; n: the n-th record allocation fails
extern time_t gNow;             // 0: the clock; else the time fields take this moment
extern const char kRecordOwner[];

// Record memory, named for the reader; a test may make the n-th allocation from now on fail.
inline void* NewRecord(uint32_t fullSize) {
    if (gFailRecordAt > 0 && --gFailRecordAt == 0) return nullptr;
    return RMM_AllocName(1, fullSize, kRecordOwner, __LINE__);
}

// Hands an allocated record to the callback and frees it however the callback ends.
[[gnu::always_inline]] inline void HandOver(Reader* r, HReaderRecord* p, int32_t* answer) {
    struct Free {
        void* p;
        ~Free() { RMM_Free(p); }
    } hold{p};
    const int32_t a = r->block->callback(p);
    if (answer) *answer = a;
}

// Records: each allocated, handed to the callback and freed; false when it cannot be
// allocated. The callback's answer is given in *answer. Taken inline (a slide hands over about
// sixty), so each record's size is known where it is copied.
[[gnu::always_inline]] inline bool Send(Reader* r, uint32_t kind, const void* record, uint32_t fullSize,
                                        int32_t* answer = nullptr) {
    auto* p = static_cast<HReaderRecord*>(NewRecord(fullSize));
    if (!p) return false;
    memcpy(p, record, fullSize);
    p->userData = r->block->userData;
    p->kind = kind;
    p->size = fullSize - uint32_t(sizeof(HReaderRecord));
    HandOver(r, p, answer);
    return true;
}

// A marker: the envelope alone.
[[gnu::always_inline]] inline bool SendMarker(Reader* r, uint32_t kind, int32_t* answer = nullptr) {
    auto* p = static_cast<HReaderRecord*>(NewRecord(sizeof(HReaderRecord)));
    if (!p) return false;
    p->userData = r->block->userData;
    p->kind = kind;
    p->size = 0;
    HandOver(r, p, answer);
    return true;
}

// The persist layer (records).
int32_t ReadCurrentUser(Reader* r);
int32_t ReadPersistLayer(Reader* r);
bool ReadUserEdit(Stream& s, uint64_t at, UserEdit& e);
uint64_t PersistOffset(const Reader* r, uint32_t id);
uint64_t DocumentOffset(Reader* r);
bool FindMainMaster(Reader* r);
// The slides' list: its body start and end.
bool SlideLists(Reader* r, uint64_t* start, uint64_t* end);
int32_t CountSlides(Reader* r);
bool SelectSlide(Reader* r, uint32_t n);
uint64_t MasterOffset(const Reader* r, uint32_t slideId);
// The children of the container at `container` in the document stream, listed in a call as
// far as its searches have read.
ChildList& Children(Reader* r, uint64_t container);
// The first child of `type` that starts at or after `from` (a child's start or the body's),
// the stream just after its header.
bool ChildFrom(Reader* r, ChildList& l, uint64_t from, uint16_t type, Header& h);
// The first child of `type` of the container at `container`, the stream just after its header;
// *parent is the container's header once that could be read.
bool FindChild(Reader* r, uint64_t container, uint16_t type, Header& h, Header* parent = nullptr);
inline double Inches(int32_t units) { return units / kMasterUnits; }
inline double Inches16(uint16_t units) { return int16_t(units) / kMasterUnits; }

// Fonts, styles and texts (text).
int32_t ReadFonts(Reader* r);
void ReadTemplateName(Reader* r);
void ReadStyles(Reader* r);
// Whether the second font's name, as the callback left it, starts a symbol font's.
bool SymbolSecondFont(const Reader* r);
void ResolveStyles(Reader* r);
void ReadHeadersFooters(Reader* r, uint64_t at);
void ReadDocumentHeadersFooters(Reader* r);
bool ReadSlideAtom(Reader* r);
void ReadColourScheme(Reader* r);
PPTH_Colour FileColour(const Reader* r, uint32_t value, PPTH_Colour fallback);
// Delivers the texts of one client textbox; false when a record cannot be allocated.
bool DeliverTexts(Reader* r, const Header& textbox, bool slideShape);
// The date field of the headers and footers at time `t`.
void FormatDate(uint16_t format, const struct tm& t, char* out, size_t cap);

// Shapes and pictures (shapes).
int32_t ReadPictureStore(Reader* r);
void ReadBackgroundColour(Reader* r);
void DefaultShape(PPTH_Shape* s);
void ParseProperties(Reader* r, const uint8_t* bytes, uint32_t length, uint32_t count, PPTH_Shape* s);
bool ReadPicture(Reader* r, uint32_t index, uint8_t* kind, uint32_t* size, uint32_t* offset, uint32_t* uncompressed,
                 uint32_t* compressed, uint8_t* metafile, void** data);
// Master part: after the slide header. Slide part: between its markers. -5203 or 0.
int32_t DeliverDrawing(Reader* r, uint64_t container, bool slide);
void MasterBackgroundPicture(Reader* r, uint64_t master, PPTH_SlideHeader* h);

} // namespace ppth
