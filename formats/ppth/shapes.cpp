// Drawings of masters and slides: the group and shape walks, shape property tables, the
// picture store and BLIP reading, the background shape and the background colour.
#include "ppth_internal.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ppth {

namespace {

// Longest part of a property table that is read, 1048576 bytes. A longer record is cut there, and
// complex data past the cut is clipped or dropped by ParseProperties.
constexpr uint32_t kPropertyCap = 1u << 20;
constexpr PPTH_Colour kWhite = {255, 255, 255, 254};
constexpr PPTH_Colour kBlack = {0, 0, 0, 254};

// A value below 0x1000000 is a direct colour, lowest byte first: 0x332211 gives {0x11, 0x22, 0x33,
// 254}. Above that, the low 24 bits may pick one of eight scheme entries, so 0x08000003 gives
// scheme[3]. Anything else returns false and leaves `out` untouched, so the caller has to supply
// its own fallback.
bool OfficeColour(const Reader* r, uint32_t v, PPTH_Colour& out) {
    if (v < 0x1000000) {
        out = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 254};
        return true;
    }
    if ((v & 0xFFFFFF) < 8) {
        out = r->scheme[v & 0xFFFFFF];
        return true;
    }
    return false;
}

// Frees a picture however the delivery of its record ends.
struct PictureHold {
    // The address of the record's field, not the picture itself: the field is filled, replaced and
    // cleared after the hold is made, and the destructor must see its last value.
    void** data;
    explicit PictureHold(void** d) : data(d) {}
    ~PictureHold() {
        if (*data) RMM_Free(*data);
        *data = nullptr;
    }
};

// Tests one UTF-16 unit against blocks of East Asian scripts, their punctuation and full-width
// forms, and box and shape symbols. One hit makes ParseProperties keep both WordArt strings as
// 16-bit units.
bool InWideRange(uint16_t u) {
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x33FF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0x1100 && u <= 0x11FF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE6F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x2500 && u <= 0x25FF);
}

// `n` counts 16-bit units and `cap` counts bytes. The zero fill gives the terminator, so the copy
// stops one character short: with a cap of 64, at most 31 wide units or 63 narrow characters. The
// narrow form keeps only the low byte of each unit. `cap` must be at least 2, or the subtraction
// wraps.
void CopyString(const uint8_t* units, uint32_t n, bool wide, char* out, uint32_t cap) {
    memset(out, 0, cap);
    if (wide) {
        const uint32_t k = std::min(n, cap / 2 - 1);
        memcpy(out, units, k * 2);
    } else {
        const uint32_t k = std::min(n, cap - 1);
        for (uint32_t i = 0; i < k; ++i) out[i] = char(units[2 * i]);
    }
}

// Tables up to this size are read into the caller's stack buffer, which spares an allocation for
// each one.
constexpr uint32_t kLocalProperties = 2048;

// The body of a property table (at most kPropertyCap bytes): in `local` when it fits, else in a
// block of its own that Release frees.
uint8_t* ReadProperties(Stream& s, const Header& h, uint32_t* n, uint8_t* local) {
    // An empty table still gets `local` and a count of 0, so null means only that the allocation
    // failed. The count may come back below `want` when the stream ends early, and callers must
    // parse by the count.
    const uint32_t want = std::min(h.length, kPropertyCap);
    auto* b = want <= kLocalProperties ? local : static_cast<uint8_t*>(RMM_Alloc(1, want));
    if (!b) return nullptr;
    *n = ReadBody(s, h, b, want);
    return b;
}
void Release(uint8_t* b, uint8_t* local) {
    // Takes null as well, so it can follow a failed ReadProperties.
    if (b && b != local) RMM_Free(b);
}

void ParseTable(Reader* r, Stream& s, const Header& h, PPTH_Shape* shape) {
    uint32_t n = 0;
    uint8_t local[kLocalProperties];
    uint8_t* b = ReadProperties(s, h, &n, local);
    if (!b) return;
    // The table carries the count of its entries in its instance.
    ParseProperties(r, b, n, h.instance(), shape);
    Release(b, local);
    // Leaves the stream at the record's end even when the cap cut the read short.
    StreamSeek(s, h.end);
}

} // namespace

// Sets what holds for a shape whose table does not mention a property. The zero fill also makes
// pictureData null, which ParseProperties and PictureHold rely on before they free it.
void DefaultShape(PPTH_Shape* s) {
    memset(s, 0, sizeof *s);
    s->textLeft = s->textRight = 0.1;
    s->textTop = s->textBottom = 0.05;
    s->fillColour = s->fillBackColour = kWhite;
    // -1 means that no fill flags were seen; ParseProperties turns it into 0 or 1.
    s->filled = -1;
    s->fillShape = 1;
    s->line = 1;
    s->lineFillShape = 1;
    s->hitTestLine = 1;
    s->lineColour = kBlack;
    s->lineWidth = 0.75;
    s->startArrowWidth = s->startArrowLength = s->endArrowWidth = s->endArrowLength = 1;
    s->pictureKind = PPTH_PICTURE_NONE;
    s->scaleX = s->scaleY = 100;
}

// Walks the six-byte entries once, keeping a second position in the complex data behind them.
// Later entries overwrite earlier ones, and fields without an entry keep what the caller put
// there. `b` need only live for the call, since strings are copied out before it returns.
void ParseProperties(Reader* r, const uint8_t* b, uint32_t n, uint32_t count, PPTH_Shape* s) {
    // The entries come first, their complex data after them in entry order.
    const uint32_t entries = std::min(count, n / 6);
    // 64 bits wide, so adding the claimed lengths, each up to 4 GB, cannot wrap back into the
    // buffer.
    uint64_t data = uint64_t(entries) * 6;
    // Only pointers are noted during the loop: whether to copy wide or narrow depends on both
    // strings, and either may come first.
    const uint8_t* text = nullptr;
    const uint8_t* font = nullptr;
    uint32_t textUnits = 0, fontUnits = 0;
    for (uint32_t k = 0; k < entries; ++k) {
        const uint16_t word = U16(b + 6 * k);
        const uint16_t id = word & 0x3FFF;
        const uint32_t v = U32(b + 6 * k + 2);
        const uint8_t* cx = nullptr;
        uint32_t cn = 0;
        // The top bit marks an entry whose value is the length of its complex data. With n = 40
        // and three entries the data starts at 18: a length of 10 takes bytes 18 to 27, a length
        // of 100 is then clipped to the 12 bytes left.
        if (word & 0x8000) {
            if (data <= n) {
                cx = b + data;
                cn = uint32_t(std::min<uint64_t>(v, n - data));
            }
            // Moves on by the claimed length, not the clipped one, so that entries after an
            // overlong one find no data instead of bytes that belong to another.
            data += v;
        }
        switch (id) {
        case 0x0004: s->rotation = int32_t(v); break;
        // Offsets are in EMU, 914400 to the inch: 91440 gives 0.1, the same as the default.
        case 0x0081: s->textLeft = int32_t(v) / 914400.0; break;
        case 0x0082: s->textTop = int32_t(v) / 914400.0; break;
        case 0x0083: s->textRight = int32_t(v) / 914400.0; break;
        case 0x0084: s->textBottom = int32_t(v) / 914400.0; break;
        case 0x0085: s->wrap = uint8_t(v); break;
        case 0x0087: s->anchorText = uint8_t(v); break;
        case 0x00C0:
            if (cx) text = cx, textUnits = cn / 2;
            break;
        case 0x00C5:
            if (cx) font = cx, fontUnits = cn / 2;
            break;
        case 0x0104:
        case 0x0186: {
            // For 0x0186 only the low byte is the index into the picture store; 0x0104 uses the
            // whole value.
            const uint32_t i = id == 0x0186 ? (v & 0xFF) : v;
            // A table can name a picture twice and the last one stays. The pointer is cleared
            // before the read because ReadPicture leaves it alone when it fails, and PictureHold
            // would then free the old block again.
            if (s->pictureData) {
                RMM_Free(s->pictureData);
                s->pictureData = nullptr;
            }
            ReadPicture(r, i, &s->pictureKind, &s->pictureSize, &s->pictureOffset, &s->uncompressedSize,
                        &s->compressedSize, &s->metafile, &s->pictureData);
            break;
        }
        case 0x010B: r->emfMark = true; break;
        case 0x0180: s->fillType = uint8_t(v); break;
        case 0x0181:
            if (!OfficeColour(r, v, s->fillColour)) s->fillColour = kWhite;
            break;
        case 0x0182:
            s->fillOpacity = v;
            s->fillOpacitySet = v != 0;
            break;
        case 0x0183:
            // The fallback is the reader's background colour, so ReadBackgroundColour has to run
            // before the shapes are parsed for this to be the current one.
            if (!OfficeColour(r, v, s->fillBackColour)) s->fillBackColour = r->background;
            break;
        case 0x0187:
            if (cx) {
                std::string name;
                // Keeps the low byte of each unit up to the first zero and doubles backslashes. A
                // pass may add two characters, so the loop starts one only below size - 2; the
                // name then ends at size - 1 at most and leaves room for the terminator.
                for (uint32_t i = 0; i + 1 < cn && name.size() < sizeof s->fillBlipName - 2; i += 2) {
                    const char c = char(cx[i]);
                    if (!c) break;
                    name += c;
                    if (c == '\\') name += c;
                }
                memset(s->fillBlipName, 0, sizeof s->fillBlipName);
                memcpy(s->fillBlipName, name.data(), std::min(name.size(), sizeof s->fillBlipName - 1));
                s->fillBlipNameSet = 1;
            }
            break;
        case 0x018B: s->fillAngle = v; break;
        case 0x018C: s->fillFocus = v; break;
        case 0x018D: s->fillToLeft = v; break;
        case 0x018E: s->fillToTop = v; break;
        case 0x018F: s->fillToRight = v; break;
        case 0x0190: s->fillToBottom = v; break;
        case 0x0191: s->fillRectLeft = v; break;
        case 0x0192: s->fillRectTop = v; break;
        case 0x0193: s->fillRectRight = v; break;
        case 0x0194: s->fillRectBottom = v; break;
        case 0x0196: s->fillShadePreset = v; break;
        case 0x019C: s->fillShadeType = v; break;
        case 0x0197:
            if (cx && cn >= 6) {
                s->shadeCount = U16(cx);
                s->shadeElementSize = U16(cx + 4);
                // Six bytes of array header, then eight bytes a pair: 22 bytes of data hold two
                // pairs, whatever count the header claims. shadeCount keeps the claimed number, so
                // it can be larger than the pairs stored.
                const uint32_t pairs = std::min<uint32_t>({s->shadeCount, PPTH_SHADE_COLOURS, (cn - 6) / 8});
                for (uint32_t i = 0; i < pairs; ++i) {
                    // Pairs are stored from index 1, up to index PPTH_SHADE_COLOURS; this loop
                    // does not write slot 0.
                    s->shadeColours[i + 1] = U32(cx + 6 + 8 * i);
                    s->shadePositions[i + 1] = U32(cx + 10 + 8 * i);
                }
                s->fillShadeSet = 1;
            }
            break;
        case 0x01C0:
            if (!OfficeColour(r, v, s->lineColour)) s->lineColour = kBlack;
            break;
        // 12700 EMU make a point: 9525 gives 0.75, the default width.
        case 0x01CB: s->lineWidth = int32_t(v) / 12700.0; break;
        case 0x01CD: s->lineStyle = uint8_t(v); break;
        case 0x01CE: s->lineDashing = uint8_t(v); break;
        case 0x01D0: s->startArrow = uint8_t(v); break;
        case 0x01D1: s->endArrow = uint8_t(v); break;
        case 0x01D2: s->startArrowWidth = uint8_t(v); break;
        case 0x01D3: s->startArrowLength = uint8_t(v); break;
        case 0x01D4: s->endArrowWidth = uint8_t(v); break;
        case 0x01D5: s->endArrowLength = uint8_t(v); break;
        default:
            if (id >= 0x0147 && id <= 0x0150) {
                // Ids 0x0147 to 0x0150 map to slots 0 to 9. adjustSet tells a stored zero from a
                // value that was never given.
                s->adjust[id - 0x0147] = int32_t(v);
                s->adjustSet[id - 0x0147] = 1;
            } else if (id >= 0x00F0 && id <= 0x00FF) {
                // Each flag has a partner 16 bits higher that says whether it counts. 0x00200020
                // turns bold on, 0x00200000 turns it off, and 0 leaves it as it was.
                if (v & (1u << 20)) s->wordArtItalic = (v >> 4) & 1;
                if (v & (1u << 21)) s->wordArtBold = (v >> 5) & 1;
                if (v & (1u << 29)) s->wordArtVertical = (v >> 13) & 1;
            } else if (id >= 0x01BB && id <= 0x01BF) {
                if (v & (1u << 18)) s->fillShape = (v >> 2) & 1;
                // Unlike fillShape, this does not keep its old value when the partner bit is
                // clear: only both bits together, as in 0x00100010, give 1.
                s->filled = (v & (1u << 4)) && (v & (1u << 20)) ? 1 : 0;
            } else if (id >= 0x01FB && id <= 0x01FF) {
                if (v & (1u << 16)) s->noLineDrawDash = v & 1;
                if (v & (1u << 17)) s->lineFillShape = (v >> 1) & 1;
                if (v & (1u << 18)) s->hitTestLine = (v >> 2) & 1;
                if (v & (1u << 20)) s->arrowheadsOK = (v >> 4) & 1;
                // Same rule as `filled`: 0x00080008 gives 1 and any value lacking either bit gives
                // 0. Without such an entry the default of 1 stands.
                s->line = (v & (1u << 3)) && (v & (1u << 19)) ? 1 : 0;
            }
            break;
        }
    }
    if (text || font) {
        bool wide = false;
        // One flag serves both strings, so a wide character in the font name makes the text wide
        // too. A missing string has zero units and its loop does not run.
        for (uint32_t i = 0; i < textUnits && !wide; ++i) wide = InWideRange(U16(text + 2 * i));
        for (uint32_t i = 0; i < fontUnits && !wide; ++i) wide = InWideRange(U16(font + 2 * i));
        s->wordArtWide = wide;
        if (text) CopyString(text, textUnits, wide, s->wordArtText, sizeof s->wordArtText);
        if (font) CopyString(font, fontUnits, wide, s->wordArtFont, sizeof s->wordArtFont);
    }
    // Checked after the loop, so the order of the mark and the picture in the table does not
    // matter. The mark lives on the reader and is cleared only when an EMF picture uses it up.
    if (r->emfMark && s->pictureKind == PPTH_PICTURE_EMF) {
        s->noScale = 1;
        r->emfMark = false;
    }
}

// Fills the table of pictures that ReadPicture looks up by index. A document without a drawing
// group or a store gives 0 and an empty table; only a failed allocation is an error.
int32_t ReadPictureStore(Reader* r) {
    Stream& s = r->doc;
    Header group, first, store, c;
    r->blipCount = 0;
    if (!FindChild(r, DocumentOffset(r), kDrawingGroup, group) || !ReadHeader(s, group.end, first)) return 0;
    if (!FindRecord(s, kBlipStore, first.end, store)) return 0;
    // An entry takes at least 44 bytes, its 8-byte header and 36 bytes of fixed fields, so this is
    // the most the store can hold: 100 bytes allow two.
    const uint32_t count = store.length / 44;
    // The block is allocated once and used again by later calls, which is why the loop below is
    // also bound by blipCapacity.
    if (!r->blips && count) {
        r->blips = static_cast<BlipEntry*>(RMM_Calloc(count + 1, sizeof(BlipEntry)));
        if (!r->blips) return HREADER_ERR_MEMORY;
        r->blipCapacity = count;
    }
    while (r->blipCount < std::min(count, r->blipCapacity) && ReadHeader(s, store.end, c)) {
        uint8_t b[36];
        // A short entry ends the reading. Skipping it would shift the index of every picture after
        // it.
        if (c.length < 36 || !StreamTake(s, b, 36)) break;
        // Indexes in property tables start at 1, so slot 0 stays unused and the block has one
        // entry more than the count.
        BlipEntry& e = r->blips[++r->blipCount];
        e.winKind = b[0];
        e.macKind = b[1];
        memcpy(e.uid, b + 2, 16);
        e.tag = U16(b + 18);
        e.size = U32(b + 20);
        e.refs = U32(b + 24);
        e.offset = U32(b + 28);
        memcpy(e.tail, b + 32, 4);
        if (!StreamSeek(s, c.end)) break;
    }
    return 0;
}

// Returns true only when *data holds a new block, which the caller must free. On failure *data and
// *size are untouched, but the kind, offset and metafile outputs may already be set.
bool ReadPicture(Reader* r, uint32_t index, uint8_t* kind, uint32_t* size, uint32_t* offset, uint32_t* uncompressed,
                 uint32_t* compressed, uint8_t* metafile, void** data) {
    if (index < 1 || index > r->blipCount) return false;
    const BlipEntry& e = r->blips[index];
    // Opened at the call's first picture and kept until the call ends (see Enumerate).
    if (!r->pictures.handle && !StreamOpen(r->pictures, r->storage, "Pictures")) return false;
    Stream& s = r->pictures;
    Header h;
    if (!StreamSeek(s, e.offset) || !ReadHeader(s, s.size, h)) return false;
    const uint16_t inst = h.instance();
    const bool second = inst & 1;
    // The low bit of the instance says that a second 16-byte identifier follows the first: 0x3D5
    // has base 0x3D4 and a second one.
    const uint16_t base = inst & ~1;
    const bool meta = base == 0x216 || base == 0x3D4 || base == 0x542;
    // Counted from the start of the record, its 8-byte header included. The picture data begins at
    // 25 or 41 bytes for a bitmap and at 58 or 74 for a metafile.
    uint32_t headerBytes = 8 + 16 + (second ? 16 : 0);
    uint32_t cbSave = 0, cbSize = 0;
    if (meta) {
        uint8_t b[34];
        if (!StreamSeek(s, h.body + 16 + (second ? 16 : 0)) || !StreamTake(s, b, 34)) return false;
        cbSize = U32(b);
        cbSave = U32(b + 28);
        *metafile = 1;
        headerBytes += 34;
    } else {
        headerBytes += 1;
    }
    // The kind comes from the store's entry, not from the BLIP record, and only 2 to 7 are
    // accepted.
    if (e.winKind >= 2 && e.winKind <= 7) *kind = e.winKind;
    else return false;
    const uint32_t plain = 8 + 16 + 1 + (second ? 16 : 0);
    // A metafile states its own stored size. For others it is the entry's size less the headers,
    // so 1025 with one identifier leaves 1000; a size too small for the headers becomes 0 and is
    // refused below.
    const uint32_t n = meta ? cbSave : (e.size > plain ? e.size - plain : 0);
    if (meta) {
        *uncompressed = cbSize;
        *compressed = cbSave;
    }
    *offset = e.offset;
    // The data must lie inside the BLIP record and the stream.
    const uint64_t from = uint64_t(e.offset) + headerBytes;
    if (n == 0 || from + n > h.end || from + n > s.size) return false;
    *size = n;
    void* p = RMM_Alloc(1, n);
    if (!p) return false;
    // A partial picture is not handed out: a short read frees the block.
    if (!StreamSeek(s, from) || StreamRead(s, p, n) != n) {
        RMM_Free(p);
        return false;
    }
    *data = p;
    return true;
}

namespace {

// The drawing's shape group container, found from the slide or master container at
// `container`. A call looks up the master's and the slide's twice each (background, then
// shapes): the places found in the call are kept for it.
DrawingPlace FindDrawing(Reader* r, uint64_t container) {
    for (uint32_t i = 0; i < r->drawingCount; ++i)
        if (r->drawings[i].container == container) return r->drawings[i];
    Stream& s = r->doc;
    DrawingPlace d;
    d.container = container;
    Header c, drawing;
    // Steps down one container at a time, each search bounded by the end of the one around it.
    if (StreamSeek(s, container) && ReadHeader(s, s.size, c) && FindRecord(s, kDrawing, c.end, drawing) &&
        FindRecord(s, kDgContainer, drawing.end, d.dg))
        d.ok = FindRecord(s, kGroupContainer, d.dg.end, d.group);
    // A failed look-up is kept too, so the walk is not repeated for a container without a drawing.
    // When the table is full the place is still returned, just not remembered.
    if (r->drawingCount < kDrawingPlaces) r->drawings[r->drawingCount++] = d;
    return d;
}

// The property table of the shape container after the group container, when its first child
// is a shape atom.
bool BackgroundTable(Stream& s, const DrawingPlace& d, Header& table) {
    // The background shape is a sibling of the group container, so the limit is the end of the
    // container around both.
    Header sc, first;
    if (!StreamSeek(s, d.group.end) || !ReadHeader(s, d.dg.end, sc) || sc.type != kShapeContainer) return false;
    if (!ReadHeader(s, sc.end, first) || first.type != kShapeAtom) return false;
    return StreamSeek(s, first.end) && FindRecord(s, kProperties, sc.end, table);
}

// Sends one drawing as a sequence of markers and records. Its methods return false once a delivery
// has failed, with `failed` set, and their callers stop at once. `slide` is false for a master,
// which changes scaling and the treatment of texts.
struct Walk {
    Reader* r;
    bool slide;
    bool failed = false;

    bool Marker(uint32_t kind, int32_t* answer = nullptr) {
        if (!SendMarker(r, kind, answer)) failed = true;
        return !failed;
    }
    bool Deliver(PPTH_Shape& rec) {
        if (!Send(r, rec.background ? PPTH_KIND_BACKGROUND : PPTH_KIND_SHAPE, &rec, sizeof rec)) failed = true;
        return !failed;
    }
    void Number(PPTH_Shape& rec) {
        rec.number = ++r->shapeCounter;
        // Holds only the low byte of the number: shape 257 has shapeNumber 1.
        rec.shapeNumber = uint8_t(rec.number);
    }

    static void Anchor(Stream& s, const Header& h, PPTH_Shape& rec, int64_t u[4]) {
        // Zeroed first, so an anchor cut short by the stream's end reads as zeros.
        uint8_t b[16] = {};
        StreamRead(s, b, h.type == kClientAnchor ? 8 : 16);
        if (h.type == kClientAnchor) {
            // top, left, right, bottom
            u[0] = int16_t(U16(b + 2));
            // The two layouts differ in order as well as width; `u` is left, top, right, bottom
            // for both. Client anchor words 10, 20, 300, 400 become 20, 10, 300, 400.
            u[1] = int16_t(U16(b));
            u[2] = int16_t(U16(b + 4));
            u[3] = int16_t(U16(b + 6));
        } else {
            for (int i = 0; i < 4; ++i) u[i] = int32_t(U32(b + 4 * i));   // left, top, right, bottom
        }
        rec.anchorLeft = u[0] / kMasterUnits;
        rec.anchorTop = u[1] / kMasterUnits;
        rec.anchorRight = u[2] / kMasterUnits;
        rec.anchorBottom = u[3] / kMasterUnits;
    }

    // Walks the shape container twice: first to learn about its text, then to fill the record and
    // send it. The record goes out when an anchor is met, with what was gathered up to there; a
    // container without an anchor sends only markers and texts.
    bool Shape(const Header& sc, uint8_t child, uint32_t sx, uint32_t sy) {
        Stream& s = r->doc;
        if (!Marker(PPTH_KIND_SHAPE_BEGIN)) return false;
        PPTH_Shape rec;
        DefaultShape(&rec);
        PictureHold picture(&rec.pictureData);
        Number(rec);
        if (slide) {
            rec.child = child;
            rec.scaleX = sx;
            rec.scaleY = sy;
        }
        // The text type of the client textbox, looked up before the walk.
        Header c;
        bool hasTextAtom = false;
        if (StreamSeek(s, sc.body)) {
            while (ReadHeader(s, sc.end, c)) {
                if (c.type == kClientTextbox || c.type == kTextbox) {
                    Header first, t;
                    uint8_t b[4] = {};
                    if (ReadHeader(s, c.end, first) && first.length >= 4 && StreamTake(s, b, 4)) {
                        const uint32_t type = U32(b);
                        // Only a starting value: property 0x0087, met in the second walk,
                        // overwrites anchorText.
                        if (type == 0 || type == 6)
                            rec.anchorText = slide && strncmp(r->templateName, "Fireball", 8) == 0 ? 2 : 1;
                    }
                    // Reading the text type moved the stream, so the search for text atoms goes
                    // back to the start of the textbox.
                    if (StreamSeek(s, c.body))
                        while (ReadHeader(s, c.end, t)) {
                            if (t.type == kTextChars || t.type == kTextBytes) hasTextAtom = true;
                            if (!StreamSeek(s, t.end)) break;
                        }
                    break;
                }
                if (!StreamSeek(s, c.end)) break;
            }
        }
        if (!StreamSeek(s, sc.body)) return Marker(PPTH_KIND_SHAPE_END);
        while (ReadHeader(s, sc.end, c)) {
            switch (c.type) {
            case kShapeAtom: {
                uint8_t b[8] = {};
                StreamRead(s, b, 8);
                rec.shapeType = int16_t(c.instance());
                const uint32_t flags = U32(b + 4);
                rec.flipHorizontal = (flags >> 6) & 1;
                rec.flipVertical = (flags >> 7) & 1;
                break;
            }
            case kProperties: ParseTable(r, s, c, &rec); break;
            case kClientTextbox:
            case kTextbox:
                // On a slide, a textbox without text of its own matters only if SelectSlide found
                // text headers for the slide. A master's textboxes are always delivered.
                if (!slide || hasTextAtom || r->textHeaderCount > 0)
                    if (!DeliverTexts(r, c, slide)) return failed = true, false;
                break;
            case kAnchor:
            case kChildAnchor:
            case kClientAnchor: {
                int64_t u[4];
                Anchor(s, c, rec, u);
                if (!Deliver(rec)) return false;
                // Freed as soon as it is sent. Clearing the pointer keeps PictureHold from freeing
                // it again, and a further anchor sends the record without the bytes.
                if (rec.pictureData) RMM_Free(rec.pictureData);
                rec.pictureData = nullptr;
                break;
            }
            default: break;
            }
            if (!StreamSeek(s, c.end)) break;
        }
        return Marker(PPTH_KIND_SHAPE_END);
    }

    // Sends a start record for the group, its members if the receiver wants them, and an end
    // record. The first shape container inside describes the group itself and is not sent as a
    // member.
    bool Group(const Header& gc, int depth) {
        Stream& s = r->doc;
        // Bounds the recursion. A group nested too deep is left out with true, so the walk goes on
        // with its siblings.
        if (depth > kMaxGroupDepth) return true;
        if (!Marker(PPTH_KIND_SHAPE_BEGIN)) return false;
        PPTH_Shape rec;
        DefaultShape(&rec);
        PictureHold picture(&rec.pictureData);
        rec.shapeType = PPTH_GROUP_START;
        Number(rec);
        Header own, c;
        // Where the members begin. It stays at the group's end when the first record cannot be
        // read, and then no members are found.
        uint64_t rest = gc.end;
        bool anchored = false;
        int64_t g[4] = {}, a[4] = {};
        if (StreamSeek(s, gc.body) && ReadHeader(s, gc.end, own)) {
            rest = own.end;
            while (own.type == kShapeContainer && ReadHeader(s, own.end, c)) {
                uint8_t b[16] = {};
                if (c.type == kGroupRect) {
                    StreamRead(s, b, 16);
                    for (int i = 0; i < 4; ++i) g[i] = U32(b + 4 * i);
                    rec.groupLeft = g[0] / kMasterUnits;
                    rec.groupTop = g[1] / kMasterUnits;
                    rec.groupRight = g[2] / kMasterUnits;
                    rec.groupBottom = g[3] / kMasterUnits;
                } else if (c.type == kShapeAtom) {
                    StreamRead(s, b, 8);
                    const uint32_t flags = U32(b + 4);
                    rec.group = flags & 1;
                    rec.child = (flags >> 1) & 1;
                    rec.flipHorizontal = (flags >> 6) & 1;
                    rec.flipVertical = (flags >> 7) & 1;
                } else if (c.type == kAnchor || c.type == kChildAnchor || c.type == kClientAnchor) {
                    Anchor(s, c, rec, a);
                    anchored = true;
                }
                if (!StreamSeek(s, c.end)) break;
            }
        }
        uint32_t sx = 100, sy = 100;
        if (slide && anchored) {
            // A group rectangle without width or height scales by 100.
            const int64_t gw = g[2] - g[0], gh = g[3] - g[1];
            // Whole percentages of the group's inner coordinates: an anchor 1000 units wide over a
            // rectangle 2000 wide gives 50.
            if (gw != 0) sx = uint32_t((a[2] - a[0]) * 100 / gw);
            if (gh != 0) sy = uint32_t((a[3] - a[1]) * 100 / gh);
            rec.scaleX = sx;
            rec.scaleY = sy;
        }
        if (!Deliver(rec)) return false;
        int32_t answer = 0;
        if (!Marker(PPTH_KIND_SHAPE_END, &answer)) return false;
        // Members are walked only when the receiver answers 1 to the start record's end marker;
        // the end record below follows either way, so the two stay paired.
        if (answer == 1 && StreamSeek(s, rest)) {
            while (ReadHeader(s, gc.end, c)) {
                if (c.type == kGroupContainer) {
                    if (!Group(c, depth + 1)) return false;
                } else if (c.type == kShapeContainer) {
                    // Members get this group's own scale; that of an outer group is not multiplied
                    // in.
                    if (!Shape(c, 1, sx, sy)) return false;
                }
                if (!StreamSeek(s, c.end)) break;
            }
        }
        if (!Marker(PPTH_KIND_SHAPE_BEGIN)) return false;
        PPTH_Shape end;
        // The end record is not numbered, so it does not shift the numbers of the shapes after it.
        DefaultShape(&end);
        end.shapeType = PPTH_GROUP_END;
        if (!Deliver(end)) return false;
        return Marker(PPTH_KIND_SHAPE_END);
    }

    bool Background(const Header& table) {
        if (!Marker(PPTH_KIND_SHAPE_BEGIN)) return false;
        PPTH_Shape rec;
        DefaultShape(&rec);
        PictureHold picture(&rec.pictureData);
        rec.shapeType = 1;
        // Makes Deliver send the record as a background instead of a shape.
        rec.background = 1;
        ParseTable(r, r->doc, table, &rec);
        if (!Deliver(rec)) return false;
        return Marker(PPTH_KIND_BACKGROUND_END);
    }
};

} // namespace

int32_t DeliverDrawing(Reader* r, uint64_t container, bool slide) {
    Stream& s = r->doc;
    r->shapeCounter = 0;
    const DrawingPlace d = FindDrawing(r, container);
    if (!d.ok) return 0;
    Walk w{r, slide};
    Header first, c;
    // The first record of the top group describes the group itself, so the walk starts after it.
    if (StreamSeek(s, d.group.body) && ReadHeader(s, d.group.end, first) && StreamSeek(s, first.end)) {
        while (ReadHeader(s, d.group.end, c)) {
            if (c.type == kGroupContainer) {
                if (!w.Group(c, 1)) break;
            } else if (!w.Shape(c, 0, 100, 100)) {
                break;
            }
            if (!StreamSeek(s, c.end)) break;
        }
    }
    // A walk can also end early because the stream does; only a failed delivery counts as an
    // error.
    if (w.failed) return HREADER_ERR_MEMORY;
    // Bit 4 of the slide's flags decides who supplies the background: the master when it is set,
    // the slide when it is clear. For the same flags only one of the two drawings sends it, after
    // its shapes.
    const bool owner = slide ? !(r->slideFlags & 4) : (r->slideFlags & 4) != 0;
    Header table;
    if (owner && BackgroundTable(s, d, table) && !w.Background(table)) return HREADER_ERR_MEMORY;
    return 0;
}

namespace {

// The value of property `id` in the background shape's table of the drawing at `container`.
bool BackgroundProperty(Reader* r, uint64_t container, uint16_t id, uint32_t* value) {
    Stream& s = r->doc;
    const DrawingPlace d = FindDrawing(r, container);
    Header table;
    if (!d.ok || !BackgroundTable(s, d, table)) return false;
    uint32_t n = 0;
    uint8_t local[kLocalProperties];
    uint8_t* b = ReadProperties(s, table, &n, local);
    bool found = false;
    // Stops at the first match and reads whole entries only, no more than the table's instance
    // counts. A failed ReadProperties skips the loop.
    for (uint32_t k = 0; b && !found && k + 6 <= n && k / 6 < table.instance(); k += 6) {
        if ((U16(b + k) & 0x3FFF) == id) {
            *value = U32(b + k + 2);
            found = true;
        }
    }
    Release(b, local);
    return found;
}

} // namespace

void ReadBackgroundColour(Reader* r) {
    // Stands when the drawing, the table or the property is missing. The flags, the offsets and
    // the colour scheme must be in place before this call.
    r->background = kWhite;
    uint32_t v = 0;
    if (BackgroundProperty(r, (r->slideFlags & 4) ? r->mainMaster : r->slideOffset, 0x0181, &v) &&
        !OfficeColour(r, v, r->background))
        r->background = kWhite;
}

void MasterBackgroundPicture(Reader* r, uint64_t master, PPTH_SlideHeader* h) {
    uint32_t v = 0, offset = 0;
    // A missing property or an index of 0 leaves the header without a picture. The block read here
    // goes into the header with no hold around it, so whoever owns the header must free it.
    if (BackgroundProperty(r, master, 0x0186, &v))
        ReadPicture(r, v & 0xFF, &h->pictureKind, &h->dataSize, &offset, &h->uncompressedSize, &h->compressedSize,
                    &h->compressed, &h->pictureData);
}

} // namespace ppth
