#include "os/clipboard.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "os/bitmap.h"
#include "os/never_destroyed.h"
#include "os/text.h"

namespace os::clipboard {
namespace {

struct Entry {
    uint32_t format = 0;
    Handle data = 0;
    bool made = false;   // made here from another format of its group
};

struct ClipboardState {
    HWND openBy = 0;
    bool open = false;
    int openDepth = 0;
    HWND owner = 0;
    std::vector<Entry> entries;
    std::vector<std::string> names;   // registered formats from kFirstRegistered
    int failOpen = 0, failEmpty = 0, failClose = 0;
};
constinit os::NeverDestroyed<ClipboardState> g_clipStore{};
constinit ClipboardState& g_clip = g_clipStore.value;

// Formats the platform converts among themselves, in the order they are offered.
const std::vector<std::vector<uint32_t>>& Groups() {
    static const std::vector<std::vector<uint32_t>> groups = {
        {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT},
        {CF_DIB, CF_BITMAP},
        {CF_ENHMETAFILE, CF_METAFILEPICT},
    };
    return groups;
}

const std::vector<uint32_t>* GroupOf(uint32_t format) {
    for (const auto& g : Groups())
        if (std::find(g.begin(), g.end(), format) != g.end()) return &g;
    return nullptr;
}

Entry* Find(uint32_t format) {
    for (Entry& e : g_clip.entries)
        if (e.format == format) return &e;
    return nullptr;
}

const Entry* SetSource(const std::vector<uint32_t>& group) {
    for (uint32_t f : group)
        for (const Entry& e : g_clip.entries)
            if (e.format == f && !e.made && e.data) return &e;
    return nullptr;
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

bool IsGdiObject(uint32_t format) {
    return format == CF_BITMAP || format == CF_PALETTE || format == 0x82 ||
           (format >= CF_GDIOBJFIRST && format <= 0x3FF);
}

void FreeData(uint32_t format, Handle data, std::set<Handle>& freed) {
    if (!data || !freed.insert(data).second) return;
    if (format >= CF_PRIVATEFIRST && format <= 0x2FF) return;   // the owner frees these itself
    if (IsGdiObject(format)) {
        bitmap::DeleteObject(data);
        return;
    }
    if (format == CF_METAFILEPICT) {
        const uint8_t* p = nullptr;
        size_t n = 0;
        if (gmem::Read(data, &p, &n) && n >= kMetafilePictSize) {
            Handle inner = Get32(p + 12);
            if (inner && freed.insert(inner).second) gmem::GlobalFree(inner);
        }
    }
    gmem::GlobalFree(data);
}

void FreeAll() {
    std::set<Handle> freed;
    for (const Entry& e : g_clip.entries) FreeData(e.format, e.data, freed);
    g_clip.entries.clear();
}

// ---- text ---------------------------------------------------------------------------------

// Bytes of a block up to its first zero, never past its size.
std::string BlockString(Handle block) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(block, &p, &n) || !p) return {};
    const void* z = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p), z ? static_cast<const uint8_t*>(z) - p : n);
}

std::u16string BlockUnits(Handle block) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    std::u16string out;
    if (!gmem::Read(block, &p, &n) || !p) return out;
    for (size_t i = 0; i + 1 < n; i += 2) {
        char16_t c = char16_t(Get16(p + i));
        if (!c) break;
        out.push_back(c);
    }
    return out;
}

Handle TextBlock(const std::string& s) {
    Handle h = gmem::GlobalAlloc(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, s.size() + 1);
    if (h) std::memcpy(gmem::GlobalLock(h), s.data(), s.size()), gmem::GlobalUnlock(h);
    return h;
}

Handle UnitsBlock(const std::u16string& s) {
    Handle h = gmem::GlobalAlloc(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, 2 * (s.size() + 1));
    if (!h) return 0;
    auto* p = static_cast<uint8_t*>(gmem::GlobalLock(h));
    for (size_t i = 0; i < s.size(); ++i) {
        p[2 * i] = uint8_t(s[i]);
        p[2 * i + 1] = uint8_t(s[i] >> 8);
    }
    gmem::GlobalUnlock(h);
    return h;
}

Handle MakeText(uint32_t want, const Entry& src) {
    std::u16string units;
    if (src.format == CF_UNICODETEXT) units = BlockUnits(src.data);
    else units = text::ToUtf16(src.format == CF_OEMTEXT ? text::GetOEMCP() : text::GetACP(), BlockString(src.data));
    if (want == CF_UNICODETEXT) return UnitsBlock(units);
    return TextBlock(text::FromUtf16(want == CF_OEMTEXT ? text::GetOEMCP() : text::GetACP(), units));
}

// ---- bitmaps ------------------------------------------------------------------------------

Handle MakeBitmap(const Entry& src) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(src.data, &p, &n) || !p) return 0;
    bitmap::Dib dib;
    if (!bitmap::ParsePackedDib(p, n, &dib)) return 0;
    return bitmap::CreateDIBitmap(0, &dib.header, bitmap::CBM_INIT, dib.bits.data(),
                                  dib.colours.empty() ? nullptr : dib.colours.data(), bitmap::DIB_RGB_COLORS);
}

Handle MakeDib(const Entry& src) {
    bitmap::BitmapObject bo;
    if (!bitmap::GetObject(src.data, &bo)) return 0;
    bitmap::HDC dc = bitmap::CreateCompatibleDC(0);
    bitmap::BitmapInfoHeader h;
    std::vector<bitmap::RGBQuad> colours(256);
    int rows = bitmap::GetDIBits(dc, src.data, 0, 0, nullptr, &h, colours.data(), bitmap::DIB_RGB_COLORS);
    Handle out = 0;
    if (rows > 0) {
        size_t ncol = h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : 0;
        ncol = std::min<size_t>(ncol, 256);
        size_t bitsAt = bitmap::kInfoHeaderSize + 4 * ncol;
        size_t image = size_t(bitmap::DibRowBytes(h.width, h.bitCount)) * size_t(rows);
        h.size = bitmap::kInfoHeaderSize;
        h.sizeImage = uint32_t(image);
        h.clrUsed = uint32_t(h.bitCount <= 8 ? ncol : 0);
        out = gmem::GlobalAlloc(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, bitsAt + image);
        if (out) {
            auto* d = static_cast<uint8_t*>(gmem::GlobalLock(out));
            bitmap::WriteInfoHeader(h, d);
            for (size_t i = 0; i < ncol; ++i) {
                d[40 + 4 * i] = colours[i].blue;
                d[41 + 4 * i] = colours[i].green;
                d[42 + 4 * i] = colours[i].red;
                d[43 + 4 * i] = 0;
            }
            if (bitmap::GetDIBits(dc, src.data, 0, uint32_t(rows), d + bitsAt, &h, nullptr, bitmap::DIB_RGB_COLORS) != rows) {
                gmem::GlobalUnlock(out);
                gmem::GlobalFree(out);
                out = 0;
            } else {
                gmem::GlobalUnlock(out);
            }
        }
    }
    bitmap::DeleteDC(dc);
    return out;
}

// ---- metafiles ----------------------------------------------------------------------------

constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmfSignature = 0x464D4520;
constexpr size_t kEmfHeaderSize = 88;
constexpr uint16_t kMetaEscape = 0x0626, kMfComment = 15;
constexpr uint32_t kCommentTag = 0x4D455856;   // "VXEM": a piece of an enhanced metafile
constexpr size_t kPiece = 0x8000;
constexpr size_t kMaxMetafile = size_t(64) << 20;

struct EmfFacts {
    int32_t frame[4] = {0, 0, 0, 0};   // hundredths of a millimetre
    size_t bytes = 0;
};

// An enhanced metafile's header, checked against the bytes there are.
bool ReadEmf(const uint8_t* p, size_t n, EmfFacts* out) {
    if (!p || n < kEmfHeaderSize) return false;
    uint32_t type = Get32(p), size = Get32(p + 4);
    if (type != kEmrHeader || size < kEmfHeaderSize || size > n || Get32(p + 40) != kEmfSignature) return false;
    uint32_t total = Get32(p + 48);
    if (total < size || total > n) return false;
    for (int i = 0; i < 4; ++i) out->frame[i] = int32_t(Get32(p + 24 + 4 * i));
    out->bytes = total;
    return true;
}

// A metafile of only a header and its end, for a picture whose records cannot be kept.
std::vector<uint8_t> EmptyEmf(int32_t width, int32_t height) {
    std::vector<uint8_t> v;
    int32_t pxW = int32_t(int64_t(width) * 96 / 2540), pxH = int32_t(int64_t(height) * 96 / 2540);
    Put32(v, kEmrHeader);
    Put32(v, kEmfHeaderSize);
    for (int32_t x : {0, 0, pxW, pxH}) Put32(v, uint32_t(x));
    for (int32_t x : {0, 0, width, height}) Put32(v, uint32_t(x));
    Put32(v, kEmfSignature);
    Put32(v, 0x10000);
    Put32(v, uint32_t(kEmfHeaderSize + 20));
    Put32(v, 2);
    Put16(v, 1);
    Put16(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    for (int32_t x : {1024, 768, 320, 240}) Put32(v, uint32_t(x));
    Put32(v, kEmrEof);
    Put32(v, 20);
    Put32(v, 0);
    Put32(v, 16);
    Put32(v, 20);
    return v;
}

Handle MakeMetafilePict(const Entry& src) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    EmfFacts f;
    if (!gmem::Read(src.data, &p, &n) || !ReadEmf(p, n, &f)) return 0;
    // The old form: its header, the enhanced records in comment pieces, and its end.
    std::vector<uint8_t> w(18, 0);
    uint32_t maxRecord = 3;
    for (size_t at = 0; at < f.bytes; at += kPiece) {
        size_t len = std::min(kPiece, f.bytes - at);
        size_t count = 12 + len;                     // tag, total, offset, bytes
        size_t words = (6 + 4 + count + 1) / 2;      // size, function, escape, count, data
        Put32(w, uint32_t(words));
        Put16(w, kMetaEscape);
        Put16(w, kMfComment);
        Put16(w, uint16_t(count));
        Put32(w, kCommentTag);
        Put32(w, uint32_t(f.bytes));
        Put32(w, uint32_t(at));
        w.insert(w.end(), p + at, p + at + len);
        if (count & 1) w.push_back(0);
        maxRecord = std::max<uint32_t>(maxRecord, uint32_t(words));
    }
    Put32(w, 3);
    Put16(w, 0);
    uint8_t* h = w.data();
    h[0] = 1;     // in memory
    h[2] = 9;     // header words
    h[4] = 0x00;
    h[5] = 0x03;  // version 0x300
    uint32_t totalWords = uint32_t(w.size() / 2);
    for (int i = 0; i < 4; ++i) h[6 + i] = uint8_t(totalWords >> (8 * i));
    for (int i = 0; i < 4; ++i) h[12 + i] = uint8_t(maxRecord >> (8 * i));
    Handle mf = gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, w.data(), w.size());
    if (!mf) return 0;
    MetafilePict mp;
    // Frames from outside may hold any values: the extent is kept within 32 bits.
    auto extent = [](int32_t lo, int32_t hi) {
        return int32_t(std::clamp<int64_t>(int64_t(hi) - lo, INT32_MIN, INT32_MAX));
    };
    mp.xExt = extent(f.frame[0], f.frame[2]);
    mp.yExt = extent(f.frame[1], f.frame[3]);
    mp.hMF = mf;
    uint8_t b[kMetafilePictSize];
    WriteMetafilePict(mp, b);
    Handle out = gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, b, sizeof b);
    if (!out) gmem::GlobalFree(mf);
    return out;
}

// The enhanced metafile kept in an old-form metafile's comments, when it is all there.
bool RecoverEmf(const uint8_t* p, size_t n, std::vector<uint8_t>* out) {
    if (!p || n < 18 || Get16(p + 2) != 9) return false;
    size_t at = 18;
    size_t total = 0;
    bool any = false;
    while (at + 6 <= n) {
        uint64_t bytes = uint64_t(Get32(p + at)) * 2;
        uint16_t fn = Get16(p + at + 4);
        if (bytes < 6 || bytes > n - at) return false;
        if (fn == 0) break;
        if (fn == kMetaEscape && bytes >= 10 && Get16(p + at + 6) == kMfComment) {
            size_t count = Get16(p + at + 8);
            const uint8_t* d = p + at + 10;
            if (count > bytes - 10 || count < 12 || Get32(d) != kCommentTag) {
                at += size_t(bytes);
                continue;
            }
            size_t whole = Get32(d + 4), off = Get32(d + 8), len = count - 12;
            if (!any) {
                if (whole > kMaxMetafile) return false;
                total = whole;
                out->clear();
                out->reserve(total);
                any = true;
            }
            // Pieces must follow each other exactly; anything else is not one of ours.
            if (whole != total || off != out->size() || len > total - off) return false;
            out->insert(out->end(), d + 12, d + 12 + len);
        }
        at += size_t(bytes);
    }
    return any && out->size() == total;
}

Handle MakeEnhMetafile(const Entry& src) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(src.data, &p, &n) || !p || n < kMetafilePictSize) return 0;
    int32_t xExt = int32_t(Get32(p + 4)), yExt = int32_t(Get32(p + 8));
    Handle mf = Get32(p + 12);
    const uint8_t* m = nullptr;
    size_t mn = 0;
    if (!gmem::Read(mf, &m, &mn)) return 0;
    std::vector<uint8_t> emf;
    EmfFacts f;
    if (!RecoverEmf(m, mn, &emf) || !ReadEmf(emf.data(), emf.size(), &f))
        emf = EmptyEmf(std::max(xExt, 0), std::max(yExt, 0));
    return gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, emf.data(), emf.size());
}

Handle Make(uint32_t want, const Entry& src) {
    switch (want) {
    case CF_TEXT: case CF_OEMTEXT: case CF_UNICODETEXT: return MakeText(want, src);
    case CF_BITMAP: return MakeBitmap(src);
    case CF_DIB: return MakeDib(src);
    case CF_METAFILEPICT: return MakeMetafilePict(src);
    case CF_ENHMETAFILE: return MakeEnhMetafile(src);
    default: return 0;
    }
}

std::vector<uint32_t> Offered() {
    std::vector<uint32_t> out;
    for (const Entry& e : g_clip.entries)
        if (!e.made) out.push_back(e.format);
    for (const auto& g : Groups()) {
        if (!SetSource(g)) continue;
        for (uint32_t f : g)
            if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    return out;
}

bool Fail(int& counter) {
    if (counter <= 0) return false;
    --counter;
    return true;
}

} // namespace

void WriteMetafilePict(const MetafilePict& p, uint8_t out[kMetafilePictSize]) {
    uint32_t v[4] = {uint32_t(p.mm), uint32_t(p.xExt), uint32_t(p.yExt), p.hMF};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(v[i] >> (8 * b));
}

bool OpenClipboard(HWND window) {
    if (Fail(g_clip.failOpen)) return false;
    if (g_clip.open && g_clip.openBy != window) return false;
    g_clip.open = true;
    g_clip.openBy = window;
    ++g_clip.openDepth;
    return true;
}

bool CloseClipboard() {
    if (Fail(g_clip.failClose)) return false;
    if (!g_clip.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    g_clip.open = false;
    g_clip.openBy = 0;
    g_clip.openDepth = 0;
    return true;
}

bool EmptyClipboard() {
    if (Fail(g_clip.failEmpty)) return false;
    if (!g_clip.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    HWND previous = g_clip.owner;
    if (previous && window::IsWindow(previous)) window::SendMessage(previous, WM_DESTROYCLIPBOARD, 0, 0);
    FreeAll();
    g_clip.owner = g_clip.openBy;
    return true;
}

Handle SetClipboardData(uint32_t format, Handle data) {
    if (!g_clip.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    if (!format) return 0;
    if (!data) {
        // Delayed rendering: the owner is asked for the data when someone reads it.
        if (!Find(format)) g_clip.entries.push_back(Entry{format, 0, false});
        return 0;
    }
    std::set<Handle> keep{data};
    // What was made from the old data of this group is stale now.
    if (const auto* g = GroupOf(format)) {
        for (auto it = g_clip.entries.begin(); it != g_clip.entries.end();) {
            if (it->made && std::find(g->begin(), g->end(), it->format) != g->end()) {
                FreeData(it->format, it->data, keep);
                it = g_clip.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (Entry* e = Find(format)) {
        Handle old = e->data;
        e->data = data;
        e->made = false;
        bool shared = false;
        for (const Entry& o : g_clip.entries) shared = shared || o.data == old;
        if (!shared) FreeData(format, old, keep);
    } else {
        g_clip.entries.push_back(Entry{format, data, false});
    }
    return data;
}

Handle GetClipboardData(uint32_t format) {
    if (!g_clip.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    if (const Entry* e = Find(format)) {
        if (e->data || !window::IsWindow(g_clip.owner)) return e->data;
        window::SendMessage(g_clip.owner, WM_RENDERFORMAT, format, 0);
        const Entry* r = Find(format);
        return r ? r->data : 0;
    }
    const auto* g = GroupOf(format);
    const Entry* src = g ? SetSource(*g) : nullptr;
    if (!src) return 0;
    Handle made = Make(format, *src);
    if (made) g_clip.entries.push_back(Entry{format, made, true});
    return made;
}

bool IsClipboardFormatAvailable(uint32_t format) {
    if (!format) return false;
    if (Find(format)) return true;
    const auto* g = GroupOf(format);
    return g && SetSource(*g);
}

uint32_t EnumClipboardFormats(uint32_t format) {
    if (!g_clip.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    std::vector<uint32_t> all = Offered();
    if (!format) return all.empty() ? 0 : all.front();
    auto it = std::find(all.begin(), all.end(), format);
    return it == all.end() || it + 1 == all.end() ? 0 : *(it + 1);
}

bool IsDelayed(uint32_t format) {
    const Entry* e = Find(format);
    return e && !e->data;
}

void DropDelayed() {
    std::erase_if(g_clip.entries, [](const Entry& e) { return !e.data; });
}

int CountClipboardFormats() { return int(Offered().size()); }

HWND GetClipboardOwner() { return window::IsWindow(g_clip.owner) ? g_clip.owner : 0; }
HWND GetOpenClipboardWindow() { return g_clip.open ? g_clip.openBy : 0; }

uint32_t RegisterClipboardFormat(const std::string& name) {
    if (name.empty()) return 0;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    };
    std::string key = lower(name);
    for (size_t i = 0; i < g_clip.names.size(); ++i)
        if (lower(g_clip.names[i]) == key) return uint32_t(kFirstRegistered + i);
    if (g_clip.names.size() > kLastRegistered - kFirstRegistered) return 0;
    g_clip.names.push_back(name);
    return uint32_t(kFirstRegistered + g_clip.names.size() - 1);
}

int GetClipboardFormatName(uint32_t format, char* buf, int max) {
    if (!buf || max <= 0 || format < kFirstRegistered || format - kFirstRegistered >= g_clip.names.size()) return 0;
    const std::string& n = g_clip.names[format - kFirstRegistered];
    size_t len = std::min(n.size(), size_t(max - 1));
    std::memcpy(buf, n.data(), len);
    buf[len] = 0;
    return int(len);
}

void FailNext(Operation op, int count) {
    (op == Operation::Open ? g_clip.failOpen : op == Operation::Empty ? g_clip.failEmpty : g_clip.failClose) = count;
}

void ResetAll() {
    FreeAll();
    g_clip = ClipboardState{};
}

} // namespace os::clipboard
