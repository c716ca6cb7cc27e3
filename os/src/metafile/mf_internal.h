// The metafile module's shared pieces: little-endian writers and checked readers, the
// record numbers of both formats, the handle table and the recorders' entry points.
#pragma once

#include "os/font.h"
#include "os/metafile.h"
#include "../gdi/gdi_state.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace os::metafile::internal {

using os::gdi::Point;
using os::gdi::XForm;

// ---- bytes ----
struct Writer {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i16(int32_t v) { u16(static_cast<uint32_t>(v)); }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void bytes(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
    }
    void pad4() {
        while (b.size() % 4) b.push_back(0);
    }
    void set32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return b.size(); }
};

// Reads fields of one record; a read past its end gives 0 and marks the reader bad.
struct Reader {
    const uint8_t* p = nullptr;
    size_t n = 0;
    bool bad = false;
    Reader(const uint8_t* data, size_t size) : p(data), n(size) {}
    bool has(uint64_t off, uint64_t len) {
        if (off > n || len > n - off) {
            bad = true;
            return false;
        }
        return true;
    }
    uint32_t u16(uint64_t off) { return has(off, 2) ? static_cast<uint32_t>(p[off] | (p[off + 1] << 8)) : 0; }
    int32_t i16(uint64_t off) { return static_cast<int16_t>(static_cast<uint16_t>(u16(off))); }
    uint32_t u32(uint64_t off) {
        if (!has(off, 4)) return 0;
        return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
               (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
    }
    int32_t i32(uint64_t off) { return static_cast<int32_t>(u32(off)); }
    float f32(uint64_t off) {
        uint32_t v = u32(off);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    Rect rect(uint64_t off) { return Rect{i32(off), i32(off + 4), i32(off + 8), i32(off + 12)}; }
};

// ---- enhanced metafile records ----
enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14, EMR_SETPIXELV = 15, EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44,
    EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50, EMR_RESIZEPALETTE = 51, EMR_REALIZEPALETTE = 52, EMR_EXTFLOODFILL = 53,
    EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57, EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66, EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68, EMR_GDICOMMENT = 70, EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};
constexpr uint32_t kEmfSignature = 0x464D4520u;
constexpr uint32_t kEmfHeaderSize = 108;   // with the pixel format and micrometre fields
constexpr uint32_t kStockFlag = 0x80000000u;

// ---- Windows metafile records (function numbers) ----
enum : uint16_t {
    META_EOF = 0x0000, META_SAVEDC = 0x001E, META_REALIZEPALETTE = 0x0035, META_SETPALENTRIES = 0x0037,
    META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105, META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108, META_RESTOREDC = 0x0127, META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E, META_RESIZEPALETTE = 0x0139, META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149, META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209, META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F, META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213, META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220, META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231, META_SELECTPALETTE = 0x0234, META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410, META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419, META_FRAMEREGION = 0x0429, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
    META_ANIMATEPALETTE = 0x0436, META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538, META_EXTFLOODFILL = 0x0548,
    META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_ESCAPE = 0x0626, META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922, META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23, META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33, META_STRETCHDIB = 0x0F43,
};
constexpr uint32_t kWmfHeaderBytes = 18;

// ---- fonts ----
// The 92-byte wide logical font of the enhanced format, and back (the face name as UTF-8).
void LogFontWOut(Writer& w, const os::font::LogFontA& lf);
os::font::LogFontA LogFontWIn(Reader& r, uint64_t at);
// The 50-byte logical font of the Windows format (16-bit fields, 8-bit face name), and back.
void LogFont16Out(Writer& w, const os::font::LogFontA& lf, int32_t height);
os::font::LogFontA LogFont16In(Reader& r, uint64_t at, uint64_t end);

// ---- handles ----
// A handle's bits: its own bytes, or a file mapped read-only. Players hold them while a
// record may delete the handle.
class Blob {
public:
    explicit Blob(std::vector<uint8_t> own) : own_(std::move(own)), p_(own_.data()), n_(own_.size()) {}
    Blob(void* map, size_t mapped, size_t used) : p_(static_cast<const uint8_t*>(map)), n_(used), map_(map), mapped_(mapped) {}
    ~Blob();
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    const uint8_t* data() const { return p_; }
    size_t size() const { return n_; }
    std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(p_, p_ + n_); }

private:
    std::vector<uint8_t> own_;
    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
    void* map_ = nullptr;
    size_t mapped_ = 0;
};
using BlobRef = std::shared_ptr<const Blob>;
// Bits are kept checked: a handle's bits always passed the structural checks.
HENHMETAFILE AddEnh(std::vector<uint8_t> bits);
HMETAFILE AddWmf(std::vector<uint8_t> bits);
BlobRef EnhBits(HENHMETAFILE mf);
BlobRef WmfBits(HMETAFILE mf);
// The handle of checked bits already held.
HENHMETAFILE AddEnhBlob(BlobRef bits);
// A file's bits, mapped when it is a regular file; null when it cannot be read.
BlobRef ReadWhole(const char* file);
// The structural checks: header, every record's size inside the bits, an end record.
bool CheckEmf(const uint8_t* bits, size_t size, size_t* length);
bool CheckWmf(const uint8_t* bits, size_t size, size_t* length);
bool WriteFile(const char* file, const std::vector<uint8_t>& bits);

// ---- recording and playing ----
HDC NewEmfContext(HDC ref, const char* file, const Rect* frame, const char* description);
// written: for a recording onto a file, 1 when the recording wrote it (then out is empty), -1
// when that failed, 0 when the caller is to write out itself.
bool FinishEmf(HDC dc, std::vector<uint8_t>* out, std::string* file, int* written = nullptr);
HDC NewWmfContext(const char* file);
bool FinishWmf(HDC dc, std::vector<uint8_t>* out, std::string* file);
bool PlayEmf(HDC dc, const uint8_t* bits, size_t size, const Rect& rect);

// What both recorders share. A memory context compatible with ref to record into, with its
// state; 0 when none can be made.
HDC NewRecordingContext(HDC ref, os::gdi::internal::DcState** st);
// The recording context given back: its state forgets the recorder, the context goes.
void EndRecordingContext(HDC dc);
// The recording of dc taken out of open and finished: its bits and its file name; false when
// dc records nothing.
template <class Recorder>
bool FinishRecording(std::map<HDC, std::unique_ptr<Recorder>>& open, HDC dc, std::vector<uint8_t>* out,
                     std::string* file) {
    auto it = open.find(dc);
    if (it == open.end()) return false;
    std::unique_ptr<Recorder> r = std::move(it->second);
    open.erase(it);
    if (r->dc) EndRecordingContext(dc);
    *out = r->Finish();
    *file = r->file;
    return true;
}
// A palette's entries as both formats write them: version 0x300, the count, then red, green,
// blue and flags of each.
void PutPalette(Writer& w, Handle pal);
// The 40-byte information header of a W x H DIB of `bits` a pixel and rb bytes a row.
void PutInfoHeader(std::vector<uint8_t>* head, int64_t W, int64_t H, uint32_t bits, uint32_t rb);
// fit: the conversion to an enhanced metafile, where the picture's window is mapped onto
// w x h device units by the context's world transform and its own viewport is not used.
struct WmfFit {
    double w = 0, h = 0;
};
bool PlayWmf(HDC dc, const std::vector<uint8_t>& bits, const WmfFit* fit = nullptr);

// A packed DIB (header, colours, rows) of a brush pattern, bottom-up.
std::vector<uint8_t> PatternDib(const os::gdi::internal::Pattern& p);
// The stock index of a stock object, or -1.
int StockIndex(Handle h);

} // namespace os::metafile::internal
