// The enhanced metafile recorder: a memory context whose calls are also written as EMF
// records. Objects are written when first selected, into the lowest free slot, and their
// slot is freed when the application deletes them; the bounds grow with what is drawn.
#include "mf_internal.h"

#include "os/bitmap.h"
#include "os/font.h"
#include "os/safefile.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace os::metafile::internal {
namespace {

using namespace os::gdi;
using namespace os::gdi::internal;

bool Fits16(const Point* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i].x < INT16_MIN || p[i].x > INT16_MAX || p[i].y < INT16_MIN || p[i].y > INT16_MAX) return false;
    // With no points this is true. One coordinate out of range, say 32768, makes the caller store
    // the whole figure in 32 bits, since a record has one width for all its points.
    return true;
}

// Note turns a call into records appended to w. Objects a call needs go through Index first, which
// may write a creation record of its own. Records must not nest: End may flush and empty the
// buffer, which would leave any outer record's start position pointing at nothing.
class EmfRecorder final : public Recorder {
public:
    // Zero once the context has been released. FinishEmf looks at it to tell whether there is
    // still a context to end.
    HDC dc = 0;
    std::string file;
    bool haveFrame = false;
    Rect frame;
    std::u16string description;
    Size device, mm;
    // NewEmfContext puts HeaderBytes() zero bytes at the front, so the first record starts behind
    // the room for the header. After a flush it holds just what has not yet gone to the file, so
    // its size is not the size of the recording.
    Writer w;   // records after the header
    // Counts finished records without the header; Finish adds one for that.
    uint32_t records = 0;
    // The extremes start inside out, so the first box replaces them and bl <= br tells whether
    // anything has been drawn. 64 bits leave room for a pen's reach beyond the 32-bit range;
    // clamping waits until the numbers are written.
    int64_t bl = INT64_MAX, bt = INT64_MAX, br = INT64_MIN, bb = INT64_MIN;
    // The index is the number the records use and the value is the object in it, 0 when free. As
    // slot 0 is not handed out, Index can return 0 for failure. This and slotOf must change
    // together.
    std::vector<Handle> slots{0};   // slot 0 stands for the metafile itself
    std::map<Handle, uint32_t> slotOf;
    // A copy of the entries taken when a palette is selected, so the end record can be written
    // even if the application has deleted the palette by then.
    std::vector<PaletteEntry> palette;
    bool failed = false;

    // A recording onto a file goes there as it is made, a megabyte or so at a time: the
    // picture of a large sheet is never held whole in memory, nor copied at the end.
    os::safefile::Pending sink;
    // sinkFailed stays set once a write has failed. Recording carries on without writing, and
    // FinishEmf reports the failure.
    bool streaming = false, sinkFailed = false;

    // The shared list holds a plain pointer to this object, so the destructor has to take it out
    // again. The object must also stay at one address, which is why it is held through a
    // unique_ptr.
    EmfRecorder() { LiveRecorders().push_back(this); }
    ~EmfRecorder() override {
        auto& l = LiveRecorders();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        if (sink.fd >= 0) os::safefile::Abandon(sink);
    }
    // With at below zero the bytes are appended at the file's current position. Otherwise they go
    // to that offset and the position stays put, which is how Finish puts the header at 0 after
    // everything else. Short writes continue where they stopped and interrupted ones are retried;
    // a write of zero bytes counts as failure, or the loop might not end.
    bool WriteAll(const uint8_t* p, size_t n, off_t at = -1) {
        while (n) {
            const ssize_t k = at < 0 ? ::write(sink.fd, p, n) : ::pwrite(sink.fd, p, n, at);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            p += k, n -= static_cast<size_t>(k);
            if (at >= 0) at += k;
        }
        return true;
    }
    // What is recorded so far goes to the file; the buffer keeps its room for the next.
    void Flush(size_t atLeast) {
        // Call this between records only: it empties the buffer, and a record still being built
        // refers to its start by a position in that buffer. Without streaming it does nothing and
        // the recording stays in memory.
        if (!streaming || w.b.size() < atLeast) return;
        if (!sinkFailed && !WriteAll(w.b.data(), w.b.size())) sinkFailed = true;
        // Counted even when the write failed, so the total stays the length of what was recorded.
        flushed += w.b.size();
        w.b.clear();
    }
    size_t flushed = 0;

    // ---- records ----
    size_t Begin(uint32_t type) {
        // The position returned is what End and the offset fields count from. The size is written
        // as 0 here, as it is not known until the record is complete.
        size_t at = w.size();
        w.u32(type);
        w.u32(0);
        return at;
    }
    // Padding comes before the size is taken, because the stored size includes it and the next
    // record must start on a multiple of four. Filling in the size must precede the flush, after
    // which these bytes can no longer be reached.
    void End(size_t at) {
        w.pad4();
        w.set32(at + 4, static_cast<uint32_t>(w.size() - at));
        ++records;
        Flush(1u << 20);
    }
    // The values are worked out before Begin runs, so a caller may pass Index(...) among them: a
    // creation record that it writes lands ahead of this one.
    void Simple(uint32_t type, std::initializer_list<uint32_t> vals) {
        size_t at = Begin(type);
        for (uint32_t v : vals) w.u32(v);
        End(at);
    }
    void RectOut(const Rect& r) {
        w.i32(r.left);
        w.i32(r.top);
        w.i32(r.right);
        w.i32(r.bottom);
    }

    // ---- bounds, in device units ----
    void Grow(int64_t l, int64_t t, int64_t r, int64_t b) {
        // Either pair may come in reversed order, as happens with a mapping that flips an axis;
        // both ends are compared with both limits.
        bl = std::min(bl, std::min(l, r));
        bt = std::min(bt, std::min(t, b));
        br = std::max(br, std::max(l, r));
        bb = std::max(bb, std::max(t, b));
    }
    // How far a line spreads beyond its outline, in device units: half the pen's width after
    // horizontal scaling. A pen 10 wide at scale 2 gives 20 and reaches 10; a scaled width of 3
    // gives 1, and a width of 1 or less gives 0. With no pen found, or a null pen, nothing is
    // added.
    int64_t PenReach(const DcState& st) {
        auto* pen = FindAs<PenObj>(st.v.pen, Type::Pen);
        if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL) return 0;
        double sx = std::fabs(static_cast<double>(st.v.vpExt.cx) / st.v.winExt.cx);
        double wd = pen->width * sx;
        return wd > 1 ? static_cast<int64_t>(wd / 2) : 0;   // a thin pen stays on the outline
    }
    // Maps every point to device units and takes the box around them, widened by reach. It also
    // grows the recording's bounds, so some callers use it for that alone and drop the result. The
    // bounds get the 64-bit values, the returned box the clamped ones.
    Rect DevBox(const DcState& st, const Point* p, uint32_t n, int64_t reach) {
        int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
        for (uint32_t i = 0; i < n; ++i) {
            P64 d = ToDevice(st, p[i].x, p[i].y);
            l = std::min(l, d.x), t = std::min(t, d.y), r = std::max(r, d.x), b = std::max(b, d.y);
        }
        // Must come before the reach is applied: with no points the limits are still the 64-bit
        // extremes, and moving them further would overflow. The bounds are left as they were.
        if (!n) return Rect{0, 0, -1, -1};
        l -= reach, t -= reach, r += reach, b += reach;
        Grow(l, t, r, b);
        auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        return Rect{c(l), c(t), c(r), c(b)};
    }
    // A box's right and bottom edges are not drawn.
    Rect BoxOf(const DcState& st, int32_t l, int32_t t, int32_t r, int32_t b, bool pen) {
        // The larger edge moves in by one, whichever side it is on: 10 to 20 becomes 10 to 19, and
        // 20 to 10 becomes 19 to 10. Equal edges are left alone.
        if (r > l) --r;
        else if (l > r) --l;
        if (b > t) --b;
        else if (t > b) --t;
        // All four corners are mapped, because under a rotation or shear two opposite ones would
        // not give the extent.
        Point p[4] = {{l, t}, {r, t}, {l, b}, {r, b}};
        return DevBox(st, p, 4, pen ? PenReach(st) : 0);
    }
    // The bounds of a shape's whole box for path-less drawing; nothing while a path is open.
    Rect Drawn(const DcState& st, const Rect& r) { return st.v.path.open ? Rect{0, 0, -1, -1} : r; }

    // ---- objects ----
    uint32_t FreeSlot() {
        // Takes the lowest free slot, or adds one at the end. The slot still counts as free until
        // Index stores the object in it, so two calls in a row without that would return the same
        // number.
        for (uint32_t i = 1; i < slots.size(); ++i)
            if (!slots[i]) return i;
        slots.push_back(0);
        return static_cast<uint32_t>(slots.size() - 1);
    }
    // For a DIB held in one block, as PatternDib builds it: infoBytes marks where the colour table
    // ends and the pixels begin.
    void DibPart(size_t at, size_t offPos, const std::vector<uint8_t>& dib, uint32_t infoBytes) {
        DibPart(at, offPos, dib.data(), infoBytes, dib.data() + infoBytes, dib.size() - infoBytes);
    }
    // The header and the pixels where they lie: a large bitmap is copied once, into the record.
    void DibPart(size_t at, size_t offPos, const uint8_t* info, size_t infoBytes, const uint8_t* bits, size_t bitBytes) {
        // offsets counted from the record's start
        size_t bmiOff = w.size() - at;
        // The four words at offPos must already be in the record and get, in order, the header's
        // offset and size, then the pixels' offset and size. For a mono brush the fields take 32
        // bytes and header with colours 48, so the words become 32, 48, 80 and the pixel size.
        w.bytes(info, infoBytes);
        w.bytes(bits, bitBytes);
        w.set32(offPos, static_cast<uint32_t>(bmiOff));
        w.set32(offPos + 4, static_cast<uint32_t>(infoBytes));
        w.set32(offPos + 8, static_cast<uint32_t>(bmiOff + infoBytes));
        w.set32(offPos + 12, static_cast<uint32_t>(bitBytes));
    }
    // Bytes 14 and 15 of the header hold the bits per pixel. Up to 8 bits a full colour table
    // follows the 40 bytes: 1 bit gives 48, 8 bits 1064, while 24 bits gives 40. This matches the
    // layout PatternDib makes, which ignores shorter tables.
    static uint32_t InfoBytes(const std::vector<uint8_t>& dib) {
        uint32_t bits = dib.size() >= 16 ? static_cast<uint32_t>(dib[14] | (dib[15] << 8)) : 0;
        return 40 + (bits <= 8 ? 4u << bits : 0u);
    }
    void WriteBrush(uint32_t ih, const BrushObj& b) {
        if (b.style == BS_PATTERN || b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT) {
            // The DIB is built in full before Begin. Its four offset words are first written as
            // zeros to keep their place, then filled in by DibPart once the positions are known.
            std::vector<uint8_t> dib = PatternDib(b.pattern);
            size_t at = Begin(b.pattern.mono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
            w.u32(ih);
            w.u32(DIB_RGB_COLORS);
            size_t offPos = w.size();
            for (int i = 0; i < 4; ++i) w.u32(0);
            DibPart(at, offPos, dib, InfoBytes(dib));
            End(at);
            return;
        }
        COLORREF c = b.dcBrush ? 0 : b.colour;
        Simple(EMR_CREATEBRUSHINDIRECT, {ih, b.style, c, static_cast<uint32_t>(b.hatch)});
    }
    void WritePen(uint32_t ih, const PenObj& p) {
        // A simple pen has a fixed record: its width goes out as a point whose second part is 0.
        // Extended pens need the longer form for their brush and dashes.
        if (!p.ext) {
            Simple(EMR_CREATEPEN, {ih, p.style, static_cast<uint32_t>(p.width), 0, p.colour});
            return;
        }
        size_t at = Begin(EMR_EXTCREATEPEN);
        w.u32(ih);
        size_t offPos = w.size();
        for (int i = 0; i < 4; ++i) w.u32(0);
        bool pattern = p.brush.style == BS_PATTERN || p.brush.style == BS_DIBPATTERN || p.brush.style == BS_DIBPATTERNPT;
        w.u32(p.style);
        w.u32(static_cast<uint32_t>(p.width));
        // Whatever kind of pattern brush the pen had, its pattern is written here as a DIB, so the
        // style and the colour usage must say so. For other brushes the same two fields carry the
        // brush's own style and hatch, and the four offset words stay 0.
        w.u32(pattern ? BS_DIBPATTERNPT : p.brush.style);
        w.u32(p.brush.colour);
        w.u32(pattern ? DIB_RGB_COLORS : static_cast<uint32_t>(p.brush.hatch));
        w.u32(static_cast<uint32_t>(p.dashes.size()));
        for (uint32_t d : p.dashes) w.u32(d);
        // The dashes vary in number and come first, so the bitmap's place depends on them; DibPart
        // therefore takes it from the current position.
        if (pattern) {
            std::vector<uint8_t> dib = PatternDib(p.brush.pattern);
            DibPart(at, offPos, dib, InfoBytes(dib));
        }
        End(at);
    }
    void WritePalette(uint32_t ih, Handle pal) {
        size_t at = Begin(EMR_CREATEPALETTE);
        w.u32(ih);
        PutPalette(w, pal);
        End(at);
    }
    // A font as the format's logical font with its (empty) full name, style and panose.
    void WriteFont(uint32_t ih, const os::font::LogFontA& lf) {
        size_t at = Begin(EMR_EXTCREATEFONTINDIRECTW);
        w.u32(ih);
        LogFontWOut(w, lf);
        // The logical font fills 92 bytes of a 320-byte structure; the remaining 228 are the
        // zeroed fields.
        for (int i = 0; i < 320 - 92; ++i) w.u8(0);
        End(at);
    }
    // The record index for an object, writing it first when the metafile lacks it.
    uint32_t Index(Handle h) {
        // Returns 0 when the object cannot be recorded, and callers must then leave out the record
        // that would name it. Call this before Begin, since a new object is written as a complete
        // record here. Stock objects take no slot: their number goes out with the stock flag set.
        int stock = StockIndex(h);
        if (stock >= 0) return kStockFlag | static_cast<uint32_t>(stock);
        // StockIndex passes over the palette's number, so the stock palette has to be recognised
        // separately.
        if (h == os::bitmap::GetStockPalette()) return kStockFlag | DEFAULT_PALETTE;
        auto it = slotOf.find(h);
        if (it != slotOf.end()) return it->second;
        uint32_t ih = FreeSlot();
        if (os::bitmap::detail::IsPalette(h)) {
            WritePalette(ih, h);
        } else if (auto* pen = FindAs<PenObj>(h, Type::Pen)) {
            WritePen(ih, *pen);
        } else if (auto* brush = FindAs<BrushObj>(h, Type::Brush)) {
            WriteBrush(ih, *brush);
        } else if (os::font::LogFontA lf; FindAs<Object>(h, Type::Font) && os::font::GetFontLogFont(h, &lf)) {
            WriteFont(ih, lf);
        } else {
            // Nothing has been stored under the chosen slot yet, so it stays free and the next
            // object gets it.
            return 0;
        }
        // Both directions are entered only after the object's record is written. From here on the
        // object is found in slotOf and is not written again until Forget removes it.
        slots[ih] = h;
        slotOf[h] = ih;
        return ih;
    }

    void Forget(Handle object) override {
        auto it = slotOf.find(object);
        if (it == slotOf.end()) return;
        // Objects the metafile does not hold are passed over above. For the others the delete
        // record must precede any reuse of the number, or playback would create a second object in
        // an occupied slot. The slot is read before the map entry goes away.
        Simple(EMR_DELETEOBJECT, {it->second});
        slots[it->second] = 0;
        slotOf.erase(it);
    }
    void Released(HDC) override { dc = 0; }

    // ---- regions and bits ----
    bool RegionBytes(Handle rgn, std::vector<uint8_t>* out) {
        // Asked first without a buffer for the size, then for the data. An answer of a different
        // length the second time counts as failure.
        uint32_t n = GetRegionData(rgn, 0, nullptr);
        if (!n) return false;
        out->resize(n);
        return GetRegionData(rgn, n, out->data()) == n;
    }
    // Header with colour table, and rows, of a DIB from outside; false when it does not hold.
    static bool DibParts(const void* info, size_t infoSize, const void* bits, size_t bitsSize, uint32_t rows,
                         std::vector<uint8_t>* head, std::vector<uint8_t>* data) {
        os::bitmap::BitmapInfoHeader h;
        if (!info || !bits || !os::bitmap::ReadInfoHeader(static_cast<const uint8_t*>(info), infoSize, &h)) return false;
        // A table size in the header counts only if it is smaller than the full table. With 8
        // bits, 0 or 256 gives 256 entries and 16 gives 16; above 8 bits no table is expected.
        uint64_t colours = h.bitCount <= 8 ? (h.clrUsed && h.clrUsed < (1u << h.bitCount) ? h.clrUsed : 1u << h.bitCount) : 0;
        uint64_t hb = h.size + 4 * colours;
        if (hb > infoSize) return false;
        // The height is widened before its sign is turned, since the smallest 32-bit value has no
        // positive counterpart. A negative height means top-down rows, and their number is the
        // same.
        uint64_t all = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
        // The smaller of the caller's row count and the picture's height is needed. A band of 10
        // rows from a 100-row picture thus needs just 10 rows of data; StretchDIBits passes the
        // largest count to mean all of them.
        uint64_t need = static_cast<uint64_t>(os::bitmap::DibRowBytes(h.width, h.bitCount)) * std::min<uint64_t>(rows, all);
        if (need > bitsSize) return false;
        const uint8_t* ip = static_cast<const uint8_t*>(info);
        head->assign(ip, ip + hb);
        data->assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + need);
        return true;
    }
    // The pixels of a source context's rectangle as a DIB in the source's depth: the header
    // in *head, the rows written where room(bytes) says (zeroed), once the header is known.
    template <class Room>
    bool SourceDib(HDC src, const DcState& dst, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                   std::vector<uint8_t>* head, Room&& room) {
        // Each test that can refuse the source comes before room is called. The caller may
        // therefore begin its record inside room, knowing that a false result leaves no
        // half-written record behind.
        Target t;
        if (!GetTarget(src, &t)) return false;
        P64 a = ToDevice(*t.st, sx, sy), b = ToDevice(*t.st, static_cast<double>(sx) + sw, static_cast<double>(sy) + sh);
        int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), W = std::llabs(b.x - a.x), H = std::llabs(b.y - a.y);
        // An empty rectangle is refused, as are sides above 65536. The next test limits the pixels
        // to 256 MB, which also keeps the sizes and offsets within the record's 32-bit fields.
        if (W <= 0 || H <= 0 || W > 65536 || H > 65536) return false;
        uint32_t bits = t.s.bits;
        uint32_t rb = os::bitmap::DibRowBytes(static_cast<int32_t>(W), bits);
        if (!rb || static_cast<uint64_t>(rb) * static_cast<uint64_t>(H) > (1u << 28)) return false;
        PutInfoHeader(head, W, H, bits, rb);
        if (bits <= 8) {
            for (uint32_t i = 0; i < (1u << bits); ++i) {
                RGBQuad q{};
                if (bits == 1 && t.s.device) {   // a monochrome source takes the target's colours
                    // Clear bits take the target's text colour and set bits its background colour.
                    // A colour value keeps red in its lowest byte, so blue is found 16 bits up.
                    COLORREF c = i ? dst.v.bk : dst.v.text;
                    q = RGBQuad{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0};
                } else if (i < t.s.colourCount) {
                    q = t.s.colours[i];
                }
                head->push_back(q.blue);
                head->push_back(q.green);
                head->push_back(q.red);
                head->push_back(0);
            }
        }
        // The pointer leads into the caller's buffer and stays good only while nothing else is
        // added to it. The loops below rely on its being zeroed: rows and pixels outside the
        // source are skipped, and small pixels are joined in with OR.
        uint8_t* const data = room(static_cast<size_t>(rb) * static_cast<size_t>(H));
        // Rows starting on a byte are copied whole (what lies past the source stays 0); others
        // pixel by pixel.
        const bool aligned = (static_cast<uint64_t>(x0) * bits) % 8 == 0 && bits != 4;
        // Both quick ways need the rectangle to start inside the source. A start left of it, or
        // 4-bit pixels, go through the slower loop below.
        if (x0 >= 0 && x0 < t.s.width && (aligned || bits == 1)) {
            // Worked through for 1 bit, x0 = 5, W = 10 and a wide source: 10 pixels use 2 bytes,
            // reading starts at byte 0, and 2 bits remain in the last byte, so tail is 0xC0.
            const int64_t n = std::min<int64_t>(W, t.s.width - x0);
            const size_t used = static_cast<size_t>((static_cast<uint64_t>(n) * bits + 7) / 8);
            const size_t from = static_cast<size_t>(static_cast<uint64_t>(x0) * bits / 8);
            const uint32_t part = static_cast<uint32_t>((static_cast<uint64_t>(n) * bits) % 8);
            const uint8_t tail = part ? static_cast<uint8_t>(0xFF << (8 - part)) : 0xFF;
            for (int64_t y = 0; y < H; ++y) {
                const int64_t py = y0 + y;
                if (py < 0 || py >= t.s.height) continue;
                uint8_t* row = data + static_cast<size_t>(H - 1 - y) * rb;
                const uint8_t* src = t.s.Row(static_cast<int32_t>(py)) + from;
                if (aligned) {
                    memcpy(row, src, used);
                } else {
                    // One-bit pixels off a byte: each byte joins two source bytes.
                    const int shift = static_cast<int>(x0 & 7);
                    // The number of source bytes from the first one used to the end of the row's
                    // pixels. It stops the loop from reading a following byte that the row does
                    // not have.
                    const size_t have = static_cast<size_t>((t.s.width + 7) / 8) - from;
                    // With x0 = 5 the first result byte is the low 3 bits of source byte 0
                    // followed by the high 5 bits of byte 1.
                    for (size_t k = 0; k < used; ++k)
                        row[k] = static_cast<uint8_t>((src[k] << shift) | (k + 1 < have ? src[k + 1] >> (8 - shift) : 0));
                }
                // Clears the bits beyond the last wanted pixel, which came along with the whole
                // byte.
                row[used - 1] &= tail;
            }
            return true;
        }
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* row = data + static_cast<size_t>(H - 1 - y) * rb;   // bottom-up
            for (int64_t x = 0; x < W; ++x) {
                // Checked for each pixel, so a rectangle reaching past any side of the source gets
                // zeros there instead of a read outside the bitmap.
                int64_t px = x0 + x, py = y0 + y;
                uint32_t v = (px >= 0 && py >= 0 && px < t.s.width && py < t.s.height)
                                 ? PixelGet(t.s, static_cast<int32_t>(px), static_cast<int32_t>(py))
                                 : 0;
                size_t bit = static_cast<size_t>(x) * bits;
                // One-bit pixels fill a byte from the top bit down, 4-bit ones put the first pixel
                // in the upper half, and wider ones go out lowest byte first.
                switch (bits) {
                case 1: if (v & 1) row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8)); break;
                case 4: row[bit / 8] |= static_cast<uint8_t>((v & 15) << (bit % 8 ? 0 : 4)); break;
                default:
                    for (uint32_t k = 0; k < bits / 8; ++k) row[bit / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
                }
            }
        }
        return true;
    }

    // ---- the calls ----
    void Points(uint32_t type32, uint32_t type16, const DcState& st, const RecCall& c, bool pen = true) {
        // A call without points, or with more than 16,777,216, leaves no record and does not touch
        // the bounds.
        if (!c.pts || !c.count || c.count > (1u << 24)) return;
        Rect b = Drawn(st, DevBox(st, c.pts, c.count, pen ? PenReach(st) : 0));
        // The 16-bit record takes half the room, 4 bytes a point instead of 8, and is used when
        // every point fits.
        bool small = Fits16(c.pts, c.count);
        size_t at = Begin(small ? type16 : type32);
        RectOut(b);
        w.u32(c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            if (small) {
                w.i16(c.pts[i].x);
                w.i16(c.pts[i].y);
            } else {
                w.i32(c.pts[i].x);
                w.i32(c.pts[i].y);
            }
        }
        End(at);
    }
    void PolyPoly(uint32_t type32, uint32_t type16, const DcState& st, const RecCall& c) {
        if (!c.pts || !c.counts || !c.parts || c.parts > (1u << 20)) return;
        uint64_t total = 0;
        for (uint32_t i = 0; i < c.parts; ++i) {
            // One bad part drops the whole call, before anything is written. The signed comparison
            // also turns away counts of 2^31 and more. With at most 2^20 parts of 2^24 points the
            // 64-bit total cannot overflow, so checking it afterwards is enough.
            if (static_cast<int32_t>(c.counts[i]) < 2 || c.counts[i] > (1u << 24)) return;
            total += c.counts[i];
        }
        if (total > (1u << 24)) return;
        uint32_t n = static_cast<uint32_t>(total);
        Rect b = Drawn(st, DevBox(st, c.pts, n, PenReach(st)));
        bool small = Fits16(c.pts, n);
        size_t at = Begin(small ? type16 : type32);
        RectOut(b);
        w.u32(c.parts);
        w.u32(n);
        // The counts of all parts come first, then the points of all parts in one run; the counts
        // alone tell where a part ends.
        for (uint32_t i = 0; i < c.parts; ++i) w.u32(c.counts[i]);
        for (uint32_t i = 0; i < n; ++i) {
            if (small) {
                w.i16(c.pts[i].x);
                w.i16(c.pts[i].y);
            } else {
                w.i32(c.pts[i].x);
                w.i32(c.pts[i].y);
            }
        }
        End(at);
    }
    void Box(uint32_t type, const DcState& st, const RecCall& c, bool pen) {
        // Called for its effect on the bounds: these records hold just the shape's corners, in
        // logical units, and have no field for a device box.
        BoxOf(st, c.v[0], c.v[1], c.v[2], c.v[3], pen);
        size_t at = Begin(type);
        for (int i = 0; i < 4; ++i) w.i32(c.v[i]);
        End(at);
    }
    void RegionPaint(uint32_t type, const DcState& st, const RecCall& c, bool brush, bool frame) {
        std::vector<uint8_t> rd;
        if (!RegionBytes(c.obj, &rd)) return;
        uint32_t ih = 0;
        // The brush's handle comes in c.u, the region's in c.obj. This must stay ahead of Begin,
        // as Index may write the brush's creation record.
        if (brush && !(ih = Index(c.u))) return;
        Rect rb;
        GetRgnBox(c.obj, &rb);
        Rect b = BoxOf(st, rb.left, rb.top, rb.right, rb.bottom, false);
        size_t at = Begin(type);
        RectOut(b);
        w.u32(static_cast<uint32_t>(rd.size()));
        if (brush) w.u32(ih);
        if (frame) {
            w.i32(c.v[0]);
            w.i32(c.v[1]);
        }
        w.bytes(rd.data(), rd.size());
        End(at);
    }
    // A fill of a rectangle with a given brush, as the platform records it: the brush
    // selected for a pattern blit, then the context's own brush again.
    void BrushBlit(const DcState& st, int32_t x, int32_t y, int32_t cx, int32_t cy, Handle brush, uint32_t rop) {
        uint32_t ih = brush ? Index(brush) : 0;
        if (brush && !ih) return;
        if (brush) Simple(EMR_SELECTOBJECT, {ih});
        PatBlit(st, x, y, cx, cy, rop);
        // Puts the brush of the recorded context back, so later shapes are played with the right
        // one. It may not have been written before, in which case Index writes it now, ahead of
        // this select.
        if (brush) Simple(EMR_SELECTOBJECT, {Index(st.v.brush)});
    }
    // A bit-block transfer without a source: the bitmap's offsets and sizes are 0 and the record
    // has its smallest size, 100 bytes. It paints with whichever brush is selected at playback.
    void PatBlit(const DcState& st, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop) {
        Rect b = BoxOf(st, x, y, x + cx, y + cy, false);
        size_t at = Begin(EMR_BITBLT);
        RectOut(b);
        w.i32(x);
        w.i32(y);
        w.i32(cx);
        w.i32(cy);
        w.u32(rop);
        w.i32(0);
        w.i32(0);
        for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.f32(f);
        for (int i = 0; i < 6; ++i) w.u32(0);   // background, usage, no bitmap
        End(at);
    }

    // The state in st is the one before the call: the offset cases add to the old origin and
    // LineTo starts from the old position. A case that cannot be recorded breaks off before Begin,
    // so nothing partial is left in the buffer.
    void Note(HDC, DcState& st, const RecCall& c) override {
        const int32_t* v = c.v;
        switch (c.op) {
        case RecOp::SaveDC: Simple(EMR_SAVEDC, {}); break;
        case RecOp::RestoreDC: Simple(EMR_RESTOREDC, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetROP2: Simple(EMR_SETROP2, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetBkMode: Simple(EMR_SETBKMODE, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetBkColor: Simple(EMR_SETBKCOLOR, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetTextColor: Simple(EMR_SETTEXTCOLOR, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetPolyFillMode: Simple(EMR_SETPOLYFILLMODE, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetStretchBltMode: Simple(EMR_SETSTRETCHBLTMODE, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetArcDirection: Simple(EMR_SETARCDIRECTION, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetTextAlign: Simple(EMR_SETTEXTALIGN, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetBrushOrg: Simple(EMR_SETBRUSHORGEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])}); break;
        case RecOp::SetMiterLimit:
            // The record takes a whole number, so 2.5 is stored as 2. Limits below 1 are left out.
            if (c.f >= 1.0f) Simple(EMR_SETMITERLIMIT, {static_cast<uint32_t>(c.f)});
            break;
        case RecOp::MoveTo: Simple(EMR_MOVETOEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])}); break;
        case RecOp::SetMapMode: Simple(EMR_SETMAPMODE, {static_cast<uint32_t>(v[0])}); break;
        case RecOp::SetWindowOrg: Simple(EMR_SETWINDOWORGEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])}); break;
        case RecOp::SetWindowExt:
            // An extent of zero in either direction is not recorded, since the mapping divides by
            // it.
            if (v[0] && v[1]) Simple(EMR_SETWINDOWEXTEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])});
            break;
        case RecOp::SetViewportOrg:
            Simple(EMR_SETVIEWPORTORGEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])});
            break;
        case RecOp::SetViewportExt:
            if (v[0] && v[1]) Simple(EMR_SETVIEWPORTEXTEX, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])});
            break;
        case RecOp::OffsetViewportOrg:   // the format keeps origins, not moves
            // Adding as unsigned makes an overflow wrap instead of being undefined. An origin of
            // 10 moved by -15 gives 4294967291, whose bits read as the signed value -5.
            Simple(EMR_SETVIEWPORTORGEX, {static_cast<uint32_t>(st.v.vpOrg.x) + static_cast<uint32_t>(v[0]),
                                          static_cast<uint32_t>(st.v.vpOrg.y) + static_cast<uint32_t>(v[1])});
            break;
        case RecOp::OffsetWindowOrg:
            Simple(EMR_SETWINDOWORGEX, {static_cast<uint32_t>(st.v.winOrg.x) + static_cast<uint32_t>(v[0]),
                                        static_cast<uint32_t>(st.v.winOrg.y) + static_cast<uint32_t>(v[1])});
            break;
        case RecOp::SetWorldTransform:
        case RecOp::ModifyWorldTransform: {
            // Transforms are recorded in the advanced graphics mode only. The modify record is the
            // longer one, with the mode from c.u behind the six numbers.
            if (st.v.graphicsMode != GM_ADVANCED) break;
            bool set = c.op == RecOp::SetWorldTransform;
            size_t at = Begin(set ? EMR_SETWORLDTRANSFORM : EMR_MODIFYWORLDTRANSFORM);
            for (float f : {c.xf.eM11, c.xf.eM12, c.xf.eM21, c.xf.eM22, c.xf.eDx, c.xf.eDy}) w.f32(f);
            if (!set) w.u32(c.u);
            End(at);
            break;
        }
        case RecOp::Select: {
            uint32_t ih = Index(c.obj);
            // Nothing is selected when Index gives 0; a select record with 0 would name the
            // metafile itself.
            if (ih) Simple(EMR_SELECTOBJECT, {ih});
            break;
        }
        case RecOp::SelectPalette: {
            uint32_t ih = Index(c.obj);
            if (!ih) break;
            Simple(EMR_SELECTPALETTE, {ih});
            if (c.obj == os::bitmap::GetStockPalette()) break;   // the file keeps the picture's own palette
            // The first call asks for the number of entries, the second fetches them. A later
            // palette replaces this copy, so the end record gets the last one that was not the
            // stock palette.
            uint32_t n = os::bitmap::GetPaletteEntries(c.obj, 0, 0, nullptr);
            palette.resize(n);
            os::bitmap::GetPaletteEntries(c.obj, 0, n, palette.data());
            break;
        }
        case RecOp::RealizePalette: Simple(EMR_REALIZEPALETTE, {}); break;
        case RecOp::SelectClipRgn: {
            std::vector<uint8_t> rd;
            if (c.obj && !RegionBytes(c.obj, &rd)) break;
            size_t at = Begin(EMR_EXTSELECTCLIPRGN);
            w.u32(static_cast<uint32_t>(rd.size()));
            // Without a region the record has no region data and the copy mode, which removes the
            // clipping at playback. A region whose data cannot be read was dropped above, so it is
            // not mistaken for this.
            w.u32(c.obj ? c.u : static_cast<uint32_t>(RGN_COPY));
            w.bytes(rd.data(), rd.size());
            End(at);
            break;
        }
        case RecOp::IntersectClipRect:
        case RecOp::ExcludeClipRect: {
            size_t at = Begin(c.op == RecOp::IntersectClipRect ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT);
            for (int i = 0; i < 4; ++i) w.i32(v[i]);
            End(at);
            break;
        }
        case RecOp::OffsetClipRgn: Simple(EMR_OFFSETCLIPRGN, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])}); break;
        case RecOp::SelectClipPath: Simple(EMR_SELECTCLIPPATH, {c.u}); break;
        case RecOp::LineTo: {
            Point p[2] = {st.v.pos, {v[0], v[1]}};
            // While a path is open the line is not drawn yet; StrokePath and its relatives add the
            // path's extent to the bounds later.
            if (!st.v.path.open) DevBox(st, p, 2, PenReach(st));
            Simple(EMR_LINETO, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1])});
            break;
        }
        case RecOp::Polyline: Points(EMR_POLYLINE, EMR_POLYLINE16, st, c); break;
        case RecOp::PolylineTo: Points(EMR_POLYLINETO, EMR_POLYLINETO16, st, c); break;
        case RecOp::PolyBezier: Points(EMR_POLYBEZIER, EMR_POLYBEZIER16, st, c); break;
        case RecOp::PolyBezierTo: Points(EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, st, c); break;
        case RecOp::Polygon: Points(EMR_POLYGON, EMR_POLYGON16, st, c); break;
        case RecOp::PolyPolyline: PolyPoly(EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, st, c); break;
        case RecOp::PolyPolygon: PolyPoly(EMR_POLYPOLYGON, EMR_POLYPOLYGON16, st, c); break;
        case RecOp::Rectangle: Box(EMR_RECTANGLE, st, c, true); break;
        case RecOp::Ellipse: Box(EMR_ELLIPSE, st, c, true); break;
        case RecOp::RoundRect: {
            BoxOf(st, v[0], v[1], v[2], v[3], true);
            size_t at = Begin(EMR_ROUNDRECT);
            for (int i = 0; i < 6; ++i) w.i32(v[i]);
            End(at);
            break;
        }
        case RecOp::Arc:
        case RecOp::ArcTo:
        case RecOp::Pie:
        case RecOp::Chord: {
            BoxOf(st, v[0], v[1], v[2], v[3], true);
            uint32_t t = c.op == RecOp::Arc ? EMR_ARC : c.op == RecOp::ArcTo ? EMR_ARCTO : c.op == RecOp::Pie ? EMR_PIE : EMR_CHORD;
            size_t at = Begin(t);
            for (int i = 0; i < 8; ++i) w.i32(v[i]);
            End(at);
            break;
        }
        // The call gives edges, the blit wants a width and height. PatBlt below already has its
        // size in v[2] and v[3].
        case RecOp::FillRect: BrushBlit(st, v[0], v[1], v[2] - v[0], v[3] - v[1], c.obj, PATCOPY); break;
        case RecOp::FrameRect: {   // four one-unit strips
            int32_t l = v[0], t = v[1], r = v[2], b = v[3];
            if (r <= l || b <= t) break;
            BrushBlit(st, l, t, r - l, 1, c.obj, PATCOPY);
            // The sides leave out the corner rows, so no pixel is painted twice. A frame of 4 by 3
            // gets a top and bottom of 4 by 1 and two sides of 1 by 1; at height 1 the top is the
            // whole frame, and at height 2 there are no sides.
            if (b - t > 1) BrushBlit(st, l, b - 1, r - l, 1, c.obj, PATCOPY);
            if (b - t > 2) {
                BrushBlit(st, l, t + 1, 1, b - t - 2, c.obj, PATCOPY);
                if (r - l > 1) BrushBlit(st, r - 1, t + 1, 1, b - t - 2, c.obj, PATCOPY);
            }
            break;
        }
        case RecOp::InvertRect: PatBlit(st, v[0], v[1], v[2] - v[0], v[3] - v[1], DSTINVERT); break;
        case RecOp::PatBlt: PatBlit(st, v[0], v[1], v[2], v[3], c.u); break;
        case RecOp::SetPixel: {
            Point p{v[0], v[1]};
            DevBox(st, &p, 1, 0);
            Simple(EMR_SETPIXELV, {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2])});
            break;
        }
        case RecOp::FillRgn: RegionPaint(EMR_FILLRGN, st, c, true, false); break;
        case RecOp::PaintRgn: RegionPaint(EMR_PAINTRGN, st, c, false, false); break;
        case RecOp::InvertRgn: RegionPaint(EMR_INVERTRGN, st, c, false, false); break;
        case RecOp::FrameRgn: RegionPaint(EMR_FRAMERGN, st, c, true, true); break;
        case RecOp::BeginPath: Simple(EMR_BEGINPATH, {}); break;
        case RecOp::EndPath: Simple(EMR_ENDPATH, {}); break;
        case RecOp::AbortPath: Simple(EMR_ABORTPATH, {}); break;
        case RecOp::CloseFigure: Simple(EMR_CLOSEFIGURE, {}); break;
        case RecOp::FlattenPath: Simple(EMR_FLATTENPATH, {}); break;
        case RecOp::StrokePath:
        case RecOp::FillPath:
        case RecOp::StrokeAndFillPath: {
            Rect b{0, 0, -1, -1};
            // The path's points are used as device coordinates, without another mapping. The test
            // for points matters: with none the limits would stay infinite. The record is written
            // in either case, with an empty box if there is no finished path.
            if (st.v.path.done && !st.v.path.pts.empty()) {
                double l = INFINITY, t = INFINITY, r = -INFINITY, bo = -INFINITY;
                for (const PD& p : st.v.path.pts) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), bo = std::max(bo, p.y);
                int64_t reach = c.op == RecOp::FillPath ? 0 : PenReach(st);
                // Rounded outwards, so 10.2 to 19.6 covers 10 to 20. A fill does not involve the
                // pen, so its width is added for the stroking calls alone.
                Grow(Clamp64(std::floor(l)) - reach, Clamp64(std::floor(t)) - reach, Clamp64(std::ceil(r)) + reach,
                     Clamp64(std::ceil(bo)) + reach);
                b = Rect{static_cast<int32_t>(std::clamp<double>(std::floor(l), INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<double>(std::floor(t), INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<double>(std::ceil(r), INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<double>(std::ceil(bo), INT32_MIN, INT32_MAX))};
            }
            uint32_t t = c.op == RecOp::StrokePath ? EMR_STROKEPATH : c.op == RecOp::FillPath ? EMR_FILLPATH : EMR_STROKEANDFILLPATH;
            size_t at = Begin(t);
            RectOut(b);
            End(at);
            break;
        }
        case RecOp::StretchBlt: {
            uint8_t r3 = static_cast<uint8_t>(c.u >> 16);
            // Bits 16 to 23 of the raster operation are its truth table, and this compares the
            // half with a set source bit against the half with a clear one. SRCCOPY, 0xCC, gives
            // 0x33 against 0 and needs the source; PATCOPY, 0xF0, gives 0x30 on both sides and is
            // recorded as a plain pattern fill.
            bool usesS = ((r3 >> 2) & 0x33) != (r3 & 0x33);
            if (!usesS) {
                PatBlit(st, v[0], v[1], v[2], v[3], c.u);
                break;
            }
            std::vector<uint8_t> head;
            const bool bit = v[8] == 1;
            size_t at = 0;
            bool begun = false;
            // The record up to its rows, which the source's rows are then written into.
            auto room = [&](size_t bytes) -> uint8_t* {
                // SourceDib calls this once it has accepted the source, so a refused one neither
                // starts a record nor grows the bounds.
                Rect b = BoxOf(st, v[0], v[1], v[0] + v[2], v[1] + v[3], false);
                at = Begin(bit ? EMR_BITBLT : EMR_STRETCHBLT);
                begun = true;
                RectOut(b);
                for (int i = 0; i < 4; ++i) w.i32(v[i]);
                w.u32(c.u);
                w.i32(0);   // the bits hold just the source rectangle
                w.i32(0);
                for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.f32(f);
                w.u32(st.v.bk);
                w.u32(DIB_RGB_COLORS);
                size_t offPos = w.size();
                for (int i = 0; i < 4; ++i) w.u32(0);
                int32_t srcW = 0, srcH = 0;
                // Width and height are read back from the DIB header, because the stored bitmap
                // has the size of the source rectangle in device pixels, which may differ from the
                // logical size in v[6] and v[7].
                std::memcpy(&srcW, head.data() + 4, 4);
                std::memcpy(&srcH, head.data() + 8, 4);
                if (!bit) {
                    // These two fields exist in the stretching record only, so they shift the
                    // bitmap's place by 8 bytes. That is why bmiOff is measured after them.
                    w.i32(srcW);
                    w.i32(srcH);
                }
                const size_t bmiOff = w.size() - at;
                w.bytes(head.data(), head.size());
                const size_t rows = w.size();
                // At least doubling the capacity keeps a long series of bitmaps from copying the
                // whole buffer each time. The room must be made before the pointer is taken, as
                // growing may move the buffer.
                if (w.b.capacity() < rows + bytes) w.b.reserve(std::max(rows + bytes, 2 * w.b.capacity()));
                w.b.resize(rows + bytes, 0);
                w.set32(offPos, static_cast<uint32_t>(bmiOff));
                w.set32(offPos + 4, static_cast<uint32_t>(head.size()));
                w.set32(offPos + 8, static_cast<uint32_t>(rows - at));
                w.set32(offPos + 12, static_cast<uint32_t>(bytes));
                return w.b.data() + rows;
            };
            // End runs after the rows have been filled in through the pointer, since it may pad or
            // flush the buffer they lie in.
            if (!SourceDib(c.obj, st, v[4], v[5], v[6], v[7], &head, room) || !begun) break;
            End(at);
            break;
        }
        case RecOp::StretchDIBits: {
            std::vector<uint8_t> head, data;
            if (!DibParts(c.info, c.infoSize, c.data, c.size, UINT32_MAX, &head, &data)) break;
            Rect b = BoxOf(st, v[0], v[1], v[0] + v[2], v[1] + v[3], false);
            size_t at = Begin(EMR_STRETCHDIBITS);
            RectOut(b);
            w.i32(v[0]);
            w.i32(v[1]);
            // The record's order differs from the call's: destination corner, source rectangle,
            // bitmap offsets, usage and operation, and only then the destination size from v[2]
            // and v[3].
            for (int i = 4; i < 8; ++i) w.i32(v[i]);
            size_t offPos = w.size();
            for (int i = 0; i < 4; ++i) w.u32(0);
            w.u32(DIB_RGB_COLORS);
            w.u32(c.u);
            w.i32(v[2]);
            w.i32(v[3]);
            DibPart(at, offPos, head.data(), head.size(), data.data(), data.size());
            End(at);
            break;
        }
        case RecOp::SetDIBitsToDevice: {
            std::vector<uint8_t> head, data;
            // The row count is tested for being positive before the cast, which would turn a
            // negative one into a huge number. Just that many rows are stored, with the first scan
            // line and the count written further down.
            if (v[7] <= 0 || !DibParts(c.info, c.infoSize, c.data, c.size, static_cast<uint32_t>(v[7]), &head, &data)) break;
            Rect b = BoxOf(st, v[0], v[1], v[0] + v[2], v[1] + v[3], false);
            size_t at = Begin(EMR_SETDIBITSTODEVICE);
            RectOut(b);
            w.i32(v[0]);
            w.i32(v[1]);
            w.i32(v[4]);
            w.i32(v[5]);
            w.i32(v[2]);
            w.i32(v[3]);
            size_t offPos = w.size();
            for (int i = 0; i < 4; ++i) w.u32(0);
            w.u32(DIB_RGB_COLORS);
            w.u32(static_cast<uint32_t>(v[6]));
            w.u32(static_cast<uint32_t>(v[7]));
            DibPart(at, offPos, head.data(), head.size(), data.data(), data.size());
            End(at);
            break;
        }
        case RecOp::ExtTextOut: {
            // v: x, y, options, clip rectangle; data: UTF-16 code units; info: advances (i32 each);
            // pts: the device box the text covers
            uint32_t n = static_cast<uint32_t>(c.size / 2);
            if (n > (1u << 20)) break;
            Rect b;
            if (c.pts && c.count == 2) {
                // The box given with the call is already in device units, so it goes straight into
                // the bounds. Without one, just the reference point is counted.
                b = st.v.path.open ? Rect{0, 0, -1, -1} : Rect{c.pts[0].x, c.pts[0].y, c.pts[1].x, c.pts[1].y};
                if (!st.v.path.open) Grow(b.left, b.top, b.right, b.bottom);
            } else {
                Point p{v[0], v[1]};
                b = Drawn(st, DevBox(st, &p, 1, 0));
            }
            size_t at = Begin(EMR_EXTTEXTOUTW);
            RectOut(b);
            w.u32(static_cast<uint32_t>(st.v.graphicsMode));
            w.f32(1.0f);
            w.f32(1.0f);
            w.i32(v[0]);
            w.i32(v[1]);
            w.u32(n);
            size_t offString = w.size();
            w.u32(0);
            w.u32(static_cast<uint32_t>(v[2]));
            for (int i = 3; i < 7; ++i) w.i32(v[i]);
            size_t offDx = w.size();
            w.u32(0);
            // The fixed part is 76 bytes, so the text starts at offset 76. Three characters end at
            // 82, padding brings that to 84, and the advances follow there. Both offsets count
            // from the record's start.
            w.set32(offString, static_cast<uint32_t>(w.size() - at));
            if (c.data) w.bytes(c.data, static_cast<size_t>(n) * 2);
            w.pad4();
            // The advances are taken only if there is one for each code unit; otherwise their
            // offset stays 0.
            if (c.info && c.infoSize >= static_cast<size_t>(n) * 4) {
                w.set32(offDx, static_cast<uint32_t>(w.size() - at));
                w.bytes(c.info, static_cast<size_t>(n) * 4);
            }
            End(at);
            break;
        }
        }
    }

    std::vector<uint8_t> Finish() {
        // The end record carries the last palette selected.
        size_t at = Begin(EMR_EOF);
        w.u32(static_cast<uint32_t>(palette.size()));
        // The entries start behind type, size, count and this offset, four words of four bytes.
        w.u32(palette.empty() ? 0 : 16);
        for (const PaletteEntry& p : palette) {
            w.u8(p.red);
            w.u8(p.green);
            w.u8(p.blue);
            w.u8(p.flags);
        }
        // The format repeats the record's size in its last word, so that word adds itself: 20
        // without a palette, 28 with two entries. End then stores the same number at the front.
        w.u32(static_cast<uint32_t>(w.size() - at + 4));
        End(at);

        Rect bounds = bl <= br ? Rect{static_cast<int32_t>(std::clamp<int64_t>(bl, INT32_MIN, INT32_MAX)),
                                      static_cast<int32_t>(std::clamp<int64_t>(bt, INT32_MIN, INT32_MAX)),
                                      static_cast<int32_t>(std::clamp<int64_t>(br, INT32_MIN, INT32_MAX)),
                                      static_cast<int32_t>(std::clamp<int64_t>(bb, INT32_MIN, INT32_MAX))}
                               : Rect{0, 0, -1, -1};
        Rect fr = frame;
        if (!haveFrame) {
            auto to = [&](int64_t px, int32_t pxs, int32_t mms) {
                return static_cast<int32_t>(std::clamp<double>(std::floor(static_cast<double>(px) * mms * 100.0 / pxs + 0.5),
                                                               INT32_MIN, INT32_MAX));
            };
            // The frame is in hundredths of a millimetre. On a device 1000 pixels and 250 mm wide,
            // pixel 400 becomes 400 * 250 * 100 / 1000 = 10000, or 100 mm. The bounds include
            // their last pixel, so 1 is added to get the far edge. An empty picture gets an empty
            // frame.
            fr = bl <= br ? Rect{to(bounds.left, device.cx, mm.cx), to(bounds.top, device.cy, mm.cy),
                                 to(static_cast<int64_t>(bounds.right) + 1, device.cx, mm.cx),
                                 to(static_cast<int64_t>(bounds.bottom) + 1, device.cy, mm.cy)}
                          : Rect{0, 0, 0, 0};
        }
        // The header takes the room kept for it before the first record: the records are
        // not copied behind it.
        Writer h;
        h.u32(EMR_HEADER);
        const uint32_t headBytes = HeaderBytes();
        h.u32(headBytes);
        for (const Rect& r : {bounds, fr}) {
            h.i32(r.left);
            h.i32(r.top);
            h.i32(r.right);
            h.i32(r.bottom);
        }
        h.u32(kEmfSignature);
        h.u32(0x10000);
        // The file's full length, header included, since its room was part of the buffer from the
        // start. It has to be read before the final flush, which moves bytes from one term to the
        // other.
        h.u32(static_cast<uint32_t>(flushed + w.size()));
        h.u32(records + 1);
        // Slot 0 is included in the count. The field has 16 bits, so larger numbers are held at
        // 65535.
        h.u16(static_cast<uint32_t>(std::min<size_t>(slots.size(), 0xFFFF)));
        h.u16(0);
        h.u32(static_cast<uint32_t>(description.size()));
        h.u32(description.empty() ? 0 : kEmfHeaderSize);
        h.u32(static_cast<uint32_t>(palette.size()));
        h.i32(device.cx);
        h.i32(device.cy);
        h.i32(mm.cx);
        h.i32(mm.cy);
        h.u32(0);   // no pixel format
        h.u32(0);
        h.u32(0);   // no OpenGL
        // The same size once more, in micrometres.
        h.i32(mm.cx * 1000);
        h.i32(mm.cy * 1000);
        for (char16_t ch : description) h.u16(ch);
        h.pad4();
        if (streaming) {
            // the rest, then the header over the room kept for it at the start
            Flush(0);
            // Reached after the last records are out, so a failure in any earlier flush also shows
            // here. The header goes to offset 0 and replaces the zeros written there first; the
            // caller gets an empty result because the picture is in the file.
            if (sinkFailed || !WriteAll(h.b.data(), std::min<size_t>(h.b.size(), headBytes), 0)) sinkFailed = true;
            return {};
        }
        std::memcpy(w.b.data(), h.b.data(), std::min<size_t>(h.b.size(), headBytes));
        return std::move(w.b);
    }
    // The description's UTF-16 units are rounded up to a multiple of four bytes: 5 units are 10
    // bytes and take 12. The result must not change once the room is set aside, or the header
    // would no longer fit in front of the first record.
    uint32_t HeaderBytes() const { return kEmfHeaderSize + static_cast<uint32_t>((description.size() * 2 + 3) / 4 * 4); }
};

struct Recorders {
    // Owns the recorders from NewEmfContext until FinishEmf takes them out. The context's state
    // holds a plain pointer to the same object, which moving the unique_ptr leaves valid.
    std::map<HDC, std::unique_ptr<EmfRecorder>> open;
} g_emf;

} // namespace

HDC NewEmfContext(HDC ref, const char* file, const Rect* frame, const char* description) {
    DcState* st = nullptr;
    HDC dc = NewRecordingContext(ref, &st);
    if (!dc) return 0;
    auto r = std::make_unique<EmfRecorder>();
    r->dc = dc;
    if (file) r->file = file;
    if (frame) {
        r->haveFrame = true;
        r->frame = *frame;
    }
    // Without a reference device the recording context's own measurements are used.
    HDC metrics = ref ? ref : dc;
    r->device = Size{os::bitmap::GetDeviceCaps(metrics, HORZRES), os::bitmap::GetDeviceCaps(metrics, VERTRES)};
    r->mm = Size{os::bitmap::GetDeviceCaps(metrics, HORZSIZE), os::bitmap::GetDeviceCaps(metrics, VERTSIZE)};
    // The frame is computed by dividing by the device size, so sizes of zero or less are refused.
    // No recorder is attached yet, and deleting the context is the only clean-up needed besides r.
    if (r->device.cx <= 0 || r->device.cy <= 0 || r->mm.cx <= 0 || r->mm.cy <= 0) {
        os::bitmap::DeleteDC(dc);
        return 0;
    }
    if (description) {   // two strings, each NUL-ended; the second may be empty
        const char* p = description;
        for (int part = 0; part < 2; ++part) {
            // An empty second string is left out altogether: "Ab" followed by two NULs gives three
            // units, while "Ab" and "C" give five. The cast to unsigned char keeps bytes above 127
            // from turning into negative values.
            if (part == 1 && !*p) break;
            for (; *p; ++p) r->description.push_back(static_cast<unsigned char>(*p));
            r->description.push_back(0);
            ++p;
        }
    }
    // Must follow the description, whose length decides the size, and precede the first record.
    r->w.b.assign(r->HeaderBytes(), 0);
    // without the file now, the recording is kept and the file written at the end (and a
    // failure told there)
    if (file && os::safefile::Begin(file, r->sink)) r->streaming = true;
    // From here calls on the context can reach the recorder, so everything it needs is set up
    // before.
    st->rec = r.get();
    g_emf.open[dc] = std::move(r);
    return dc;
}

bool FinishEmf(HDC dc, std::vector<uint8_t>* out, std::string* file, int* written) {
    auto it = g_emf.open.find(dc);
    if (it == g_emf.open.end()) return false;
    // Taken out of the map first, so the handle is free for another recording and r is destroyed
    // on every way out.
    std::unique_ptr<EmfRecorder> r = std::move(it->second);
    g_emf.open.erase(it);
    // Skipped when the context was already released, which Released marks by clearing dc.
    if (r->dc) EndRecordingContext(dc);
    *out = r->Finish();
    *file = r->file;
    // Stays 0 when there was no streaming, including the case where the file could not be opened
    // at the start; the bytes are then in *out. Otherwise it becomes 1 for a finished file and -1
    // for a failed one.
    if (written) *written = 0;
    if (r->streaming) {
        // The file is committed only if every write went through; otherwise it is given up.
        const bool ok = !r->sinkFailed && os::safefile::Commit(r->sink);
        if (!ok && r->sink.fd >= 0) os::safefile::Abandon(r->sink);
        // A caller that passes written gets true and reads the outcome there. Without it, failure
        // can be told only by returning false.
        if (written) *written = ok ? 1 : -1;
        else if (!ok) return false;
    }
    return true;
}

int StockIndex(Handle h) {
    for (int i = 0; i <= DC_PEN; ++i)
        if (i != 9 && i != DEFAULT_PALETTE && os::gdi::GetStockObject(i) == h && h) return i;
    return -1;
}

std::vector<uint8_t> PatternDib(const Pattern& p) {
    // A pattern without a depth is treated as 1 bit per pixel.
    uint32_t bits = p.bits ? p.bits : 1;
    uint32_t rb = os::bitmap::DibRowBytes(p.width, bits);
    os::bitmap::BitmapInfoHeader h;
    h.width = p.width;
    h.height = p.height;
    h.bitCount = static_cast<uint16_t>(bits);
    h.sizeImage = rb * static_cast<uint32_t>(std::max(0, p.height));
    std::vector<uint8_t> out(40);
    os::bitmap::WriteInfoHeader(h, out.data());
    if (bits <= 8) {
        for (uint32_t i = 0; i < (1u << bits); ++i) {
            // Entries beyond the pattern's own colours are black, except that a monochrome pattern
            // gets white for 1. The table always has its full size, which InfoBytes depends on.
            RGBQuad q = i < p.colours.size() ? p.colours[i] : (p.mono && i == 1 ? RGBQuad{255, 255, 255, 0} : RGBQuad{});
            out.push_back(q.blue);
            out.push_back(q.green);
            out.push_back(q.red);
            out.push_back(0);
        }
    }
    size_t base = out.size();
    out.resize(base + static_cast<size_t>(rb) * static_cast<size_t>(std::max(0, p.height)), 0);
    // The two row lengths may differ. A mono pattern 8 pixels wide with 2-byte rows is copied 2
    // bytes a row into DIB rows of 4, and the rest stays 0.
    uint32_t copy = std::min(rb, p.rowBytes);
    for (int32_t y = 0; y < p.height; ++y) {
        size_t from = static_cast<size_t>(y) * p.rowBytes;
        // If the pixels end early, the rows not reached stay zero.
        if (from + copy > p.pixels.size()) break;
        // The pattern's first row goes to the end, as the rows of a DIB with positive height run
        // from the bottom up: with height 8, row 0 lands in place 7.
        std::memcpy(out.data() + base + static_cast<size_t>(p.height - 1 - y) * rb, p.pixels.data() + from, copy);
    }
    return out;
}

} // namespace os::metafile::internal
