// Metafile handles: checked bits in one table, made from bits, files and recording
// contexts; the structural checks of both formats; the conversions between them.
#include "mf_internal.h"

#include "os/never_destroyed.h"
#include "os/safefile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <map>

namespace os::metafile {
namespace internal {
namespace {

struct Meta {
    // Both formats draw their handles from one number range; this flag is what lets a lookup
    // refuse a handle of the other kind.
    bool enh = false;
    BlobRef bits;
};
struct MetaTable {
    std::map<Handle, Meta> all;
    Handle next = 0x4000;
};
os::BuiltAtLoad<MetaTable> g_metaStore{};
MetaTable& g_meta = g_metaStore.value();

// Takes ownership of the bits and gives them a new number. Callers use 0 for failure, so 0 is
// never handed out.
Handle Add(bool enh, BlobRef bits) {
    Handle h;
    do {
        h = g_meta.next++;
        // Numbers run from 0x4000 up to 0x7EFFFFFF and then start over; after that the loop has to
        // step over handles still in use.
        if (g_meta.next == 0 || g_meta.next >= 0x7F000000u) g_meta.next = 0x4000;
    } while (g_meta.all.count(h));
    g_meta.all[h] = Meta{enh, std::move(bits)};
    return h;
}

// An unknown handle and one of the other format both give null. The returned reference shares
// ownership, so the bits outlive a deletion of the handle while a caller holds it.
BlobRef Bits(Handle h, bool enh) {
    auto it = g_meta.all.find(h);
    return it != g_meta.all.end() && it->second.enh == enh ? it->second.bits : nullptr;
}

bool ReadWholeFile(int fd, std::vector<uint8_t>* out) {
    struct stat st{};
    // No metafile is that large; a file that is not a regular one is read as it comes.
    bool ok = ::fstat(fd, &st) == 0 && st.st_size <= 0x7FFFFFFF;
    out->clear();
    if (ok && S_ISREG(st.st_mode)) out->reserve(static_cast<size_t>(st.st_size));
    // have counts the bytes really read, while out->size() is the room made for them; the two
    // agree again only at the final resize.
    size_t have = 0;
    while (ok) {
        // Keeps at least 64 KB of room before a read. Growing to the capacity uses up the reserved
        // memory in one step: a regular file of 1,000,000 bytes gets room for all of it on the
        // first pass, and a later read returning 0 ends the loop.
        if (out->size() - have < 65536) out->resize(std::max<size_t>(have + 65536, out->capacity()));
        const ssize_t n = ::read(fd, out->data() + have, out->size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        // The limit is tested again on what arrives, because a pipe reports no useful size and a
        // file can grow after fstat.
        if (have > 0x7FFFFFFFu) ok = false;
    }
    out->resize(ok ? have : 0);
    return ok;
}

} // namespace

// The file's bytes, read whole; null when the file cannot be read or is too large. Never
// mapped: another program may cut the file short while it is played, and a mapping would
// then end the process (SIGBUS) on the first lost page.
BlobRef ReadWhole(const char* file) {
    if (!file) return nullptr;
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    BlobRef out;
    std::vector<uint8_t> bits;
    // An empty file gives an empty Blob rather than null; the structural checks then refuse it for
    // its size.
    if (ReadWholeFile(fd, &bits)) out = std::make_shared<const Blob>(std::move(bits));
    ::close(fd);
    return out;
}

Blob::~Blob() {
    // map_ is set only by the mapping constructor; a Blob that owns a vector has nothing to unmap.
    if (map_) ::munmap(map_, mapped_);
}

HENHMETAFILE AddEnh(std::vector<uint8_t> bits) { return Add(true, std::make_shared<const Blob>(std::move(bits))); }
HMETAFILE AddWmf(std::vector<uint8_t> bits) { return Add(false, std::make_shared<const Blob>(std::move(bits))); }
HENHMETAFILE AddEnhBlob(BlobRef bits) { return Add(true, std::move(bits)); }
BlobRef EnhBits(HENHMETAFILE mf) { return Bits(mf, true); }
BlobRef WmfBits(HMETAFILE mf) { return Bits(mf, false); }

bool WriteFile(const char* file, const std::vector<uint8_t>& bits) {
    if (!file) return false;
    os::safefile::Pending p;
    if (!os::safefile::Begin(file, p)) return false;
    // write may take fewer bytes than asked, so the loop goes on from done. A result of 0 counts
    // as failure, as otherwise the loop could spin without progress.
    for (size_t done = 0; done < bits.size();) {
        const ssize_t n = ::write(p.fd, bits.data() + done, bits.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            os::safefile::Abandon(p);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return os::safefile::Commit(p);
}

// Walks the records from the header to the first end record. length is set only on success and
// counts the bytes up to and including that record, so it can be less than size.
bool CheckEmf(const uint8_t* bits, size_t size, size_t* length) {
    if (!bits || size < 88) return false;
    Reader r(bits, size);
    uint32_t hs = r.u32(4);
    if (r.u32(0) != EMR_HEADER || hs < 88 || hs % 4 || hs > size || r.u32(40) != kEmfSignature) return false;
    uint32_t total = r.u32(48);
    // Beyond the header there must be room for at least the smallest end record, which is 20
    // bytes.
    if (total < hs + 20 || total > size || total % 4) return false;
    uint32_t descChars = r.u32(60), descOff = r.u32(64);
    // A description has to lie inside the header record, behind its 88 fixed bytes. The sum is
    // made in 64 bits so that a huge count cannot wrap round and pass.
    if (descChars && (descOff < 88 || static_cast<uint64_t>(descOff) + 2ull * descChars > hs)) return false;
    size_t at = hs;
    while (at < total) {
        Reader rec(bits + at, total - at);
        uint32_t type = rec.u32(0), n = rec.u32(4);
        // The minimum of 8 covers the type and size fields and also makes the walk advance; a size
        // of 0 would keep it on the same record forever.
        if (rec.bad || n < 8 || n % 4 || n > total - at) return false;
        if (type == EMR_HEADER) return false;
        if (type == EMR_EOF) {
            Reader e(bits + at, n);
            uint32_t pal = e.u32(8), off = e.u32(12);
            if (n < 20 || e.bad) return false;
            // The palette must end before the record's last four bytes, which hold its size again.
            // Two entries at offset 16 end at 24, so the record needs at least 28 bytes.
            if (pal && (pal > 256 || off < 16 || static_cast<uint64_t>(off) + 4ull * pal > n - 4ull)) return false;
            *length = at + n;
            return true;
        }
        at += n;
    }
    return false;
}

bool CheckWmf(const uint8_t* bits, size_t size, size_t* length) {
    if (!bits || size < kWmfHeaderBytes) return false;
    Reader r(bits, size);
    uint32_t type = r.u16(0), header = r.u16(2), version = r.u16(4);
    // Sizes in this format count 16-bit words. Held in 64 bits, the value can be doubled without
    // overflow.
    uint64_t words = r.u32(6);
    if ((type != 1 && type != 2) || header != 9 || (version != 0x100 && version != 0x300)) return false;
    // The 18-byte header and a 6-byte end record are the least possible: 24 bytes, or 12 words.
    if (words * 2 < kWmfHeaderBytes + 6) return false;
    // Some writers count a placeable preamble in the size: the records still decide, and
    // they must end within the bits given.
    size_t total = static_cast<size_t>(std::min<uint64_t>(words * 2, size));
    size_t at = kWmfHeaderBytes;
    while (at + 6 <= total) {
        Reader rec(bits + at, total - at);
        uint64_t n = static_cast<uint64_t>(rec.u32(0)) * 2;
        uint32_t fn = rec.u16(4);
        // Three words, a 32-bit size and the function number, are the smallest record; a smaller
        // size could stall the walk.
        if (n < 6 || n > total - at) return false;
        if (fn == META_EOF) {
            *length = at + static_cast<size_t>(n);
            return true;
        }
        at += static_cast<size_t>(n);
    }
    return false;
}

} // namespace internal

using namespace internal;
using namespace os::gdi;

namespace {
// Rounds a positive extent to the nearest whole number and caps it at 32767, the largest signed
// 16-bit value. Zero, negative values and NaN give 0, which the caller takes as no usable extent.
int32_t ToInt32Clamp(double v) { return v > 0 && v < 32767 ? static_cast<int32_t>(v + 0.5) : (v >= 32767 ? 32767 : 0); }
} // namespace

HDC CreateEnhMetaFileA(HDC ref, const char* file, const Rect* frame, const char* description) {
    return NewEmfContext(ref, file, frame, description);
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
    std::vector<uint8_t> bits;
    std::string file;
    int written = 0;
    // The recording is finished whatever comes of it, and a negative written means that its file
    // could not be written.
    if (!FinishEmf(dc, &bits, &file, &written) || written < 0) return 0;
    if (written > 0) {
        // the file the recording wrote is the handle's bits
        BlobRef b = ReadWhole(file.c_str());
        size_t length = 0;
        // A file just recorded must end exactly at its end record; unlike in GetEnhMetaFileA,
        // trailing bytes are refused here and not cut off.
        if (!b || !CheckEmf(b->data(), b->size(), &length) || length != b->size()) return 0;
        return AddEnhBlob(std::move(b));
    }
    if (!file.empty() && !WriteFile(file.c_str(), bits)) return 0;
    return AddEnh(std::move(bits));
}

HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bits) {
    size_t length = 0;
    if (!CheckEmf(bits, size, &length)) return 0;
    // Copies up to the end record, so the caller may free its buffer and anything after the
    // picture is dropped.
    return AddEnh(std::vector<uint8_t>(bits, bits + length));
}

uint32_t GetEnhMetaFileBits(HENHMETAFILE mf, uint32_t size, uint8_t* out) {
    BlobRef b = EnhBits(mf);
    if (!b) return 0;
    // Without a buffer the answer is the size needed. A buffer that is too small gets nothing and
    // the result is 0, never a partial copy.
    if (!out) return static_cast<uint32_t>(b->size());
    if (size < b->size()) return 0;
    std::memcpy(out, b->data(), b->size());
    return static_cast<uint32_t>(b->size());
}

HENHMETAFILE GetEnhMetaFileA(const char* file) {
    BlobRef bits = ReadWhole(file);
    size_t length = 0;
    if (!bits || !CheckEmf(bits->data(), bits->size(), &length)) return 0;
    // what follows the end record is no part of the picture
    if (length == bits->size()) return Add(true, std::move(bits));
    return AddEnh(std::vector<uint8_t>(bits->data(), bits->data() + length));
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE mf, const char* file) {
    BlobRef b = EnhBits(mf);
    if (!b) return 0;
    std::vector<uint8_t> copy = b->Copy();
    // The file is written before the handle is made, so a failed write leaves no new handle
    // behind.
    if (file && !WriteFile(file, copy)) return 0;
    return AddEnh(std::move(copy));
}

bool DeleteEnhMetaFile(HENHMETAFILE mf) {
    auto it = g_meta.all.find(mf);
    if (it == g_meta.all.end() || !it->second.enh) return false;
    // This drops the table's reference alone; a player that holds a BlobRef keeps the bits until
    // it is done.
    g_meta.all.erase(it);
    return true;
}

uint32_t GetEnhMetaFileHeader(HENHMETAFILE mf, uint32_t size, EnhMetaHeader* out) {
    BlobRef b = EnhBits(mf);
    if (!b) return 0;
    if (!out) return static_cast<uint32_t>(sizeof(EnhMetaHeader));
    if (size < sizeof(EnhMetaHeader)) return 0;
    Reader r(b->data(), b->size());
    EnhMetaHeader h;
    // Each field is read at its file offset, so the layout of EnhMetaHeader in memory need not
    // match the record.
    h.type = r.u32(0);
    h.size = r.u32(4);
    h.bounds = r.rect(8);
    h.frame = r.rect(24);
    h.signature = r.u32(40);
    h.version = r.u32(44);
    h.bytes = r.u32(48);
    h.records = r.u32(52);
    h.handles = static_cast<uint16_t>(r.u16(56));
    h.reserved = static_cast<uint16_t>(r.u16(58));
    h.descriptionChars = r.u32(60);
    h.descriptionOffset = r.u32(64);
    h.paletteEntries = r.u32(68);
    h.device = Size{r.i32(72), r.i32(76)};
    h.millimeters = Size{r.i32(80), r.i32(84)};
    // The micrometre size sits at bytes 100 to 107, so a header shorter than 108 bytes does not
    // have it and the field keeps its default.
    if (h.size >= 108) h.micrometers = Size{r.i32(100), r.i32(104)};
    *out = h;
    return static_cast<uint32_t>(sizeof(EnhMetaHeader));
}

uint32_t GetEnhMetaFilePaletteEntries(HENHMETAFILE mf, uint32_t count, PaletteEntry* out) {
    BlobRef b = EnhBits(mf);
    if (!b || b->size() < 20) return 0;
    // The palette sits in the end record, which the checks found to be the last one.
    Reader r(b->data(), b->size());
    // The end record repeats its size in its last four bytes, so its start is found from the back
    // without a walk: with 1000 bytes and a last value of 28 it begins at 972. CheckEmf does not
    // compare that copy with the size at the front, hence the range and type tests here.
    uint32_t last = r.u32(b->size() - 4);
    if (last < 20 || last > b->size()) return 0;
    size_t at = b->size() - last;
    Reader e(b->data() + at, last);
    if (e.u32(0) != EMR_EOF) return 0;
    uint32_t n = e.u32(8), off = e.u32(12);
    if (!n || n > 256 || static_cast<uint64_t>(off) + 4ull * n > last) return 0;
    if (!out) return n;
    // A smaller count gives just the first entries, and the result says how many were stored.
    uint32_t k = std::min(n, count);
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t* p = b->data() + at + off + 4 * i;
        out[i] = PaletteEntry{p[0], p[1], p[2], p[3]};
    }
    return k;
}

bool PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, const Rect* rect) {
    BlobRef b = EnhBits(mf);
    if (!b || !rect) return false;
    // b holds the bits while a record may delete the handle's table entry
    return PlayEmf(dc, b->data(), b->size(), *rect);
}

HDC CreateMetaFileA(const char* file) { return NewWmfContext(file); }

HMETAFILE CloseMetaFile(HDC dc) {
    std::vector<uint8_t> bits;
    std::string file;
    if (!FinishWmf(dc, &bits, &file)) return 0;
    if (!file.empty() && !WriteFile(file.c_str(), bits)) return 0;
    return AddWmf(std::move(bits));
}

HMETAFILE SetMetaFileBitsEx(uint32_t size, const uint8_t* bits) {
    size_t length = 0;
    if (!CheckWmf(bits, size, &length)) return 0;
    return AddWmf(std::vector<uint8_t>(bits, bits + length));
}

uint32_t GetMetaFileBitsEx(HMETAFILE mf, uint32_t size, uint8_t* out) {
    BlobRef b = WmfBits(mf);
    if (!b) return 0;
    if (!out) return static_cast<uint32_t>(b->size());
    if (size < b->size()) return 0;
    std::memcpy(out, b->data(), b->size());
    return static_cast<uint32_t>(b->size());
}

HMETAFILE GetMetaFileA(const char* file) {
    BlobRef bits = ReadWhole(file);
    // The size is passed on as 32 bits; a larger one would be cut to a wrong length by the cast.
    if (!bits || bits->size() > UINT32_MAX) return 0;
    return SetMetaFileBitsEx(static_cast<uint32_t>(bits->size()), bits->data());
}

bool DeleteMetaFile(HMETAFILE mf) {
    auto it = g_meta.all.find(mf);
    if (it == g_meta.all.end() || it->second.enh) return false;
    g_meta.all.erase(it);
    return true;
}

bool PlayMetaFile(HDC dc, HMETAFILE mf) {
    BlobRef b = WmfBits(mf);
    if (!b) return false;
    // PlayWmf takes a vector, so the bits are copied; the copy also stays valid if a record
    // deletes the handle.
    std::vector<uint8_t> copy = b->Copy();
    return PlayWmf(dc, copy);
}

// Converts by playing: the checked Windows records are played into a new enhanced recording, whose
// bits become the handle. pict gives the mapping mode and the frame; without it the mode is
// anisotropic and the frame is the whole device.
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bits, HDC ref, const MetaFilePict* pict) {
    size_t length = 0;
    if (!CheckWmf(bits, size, &length)) return 0;
    std::vector<uint8_t> wmf(bits, bits + length);
    // Without a reference context the screen's measures serve. That context is released before the
    // tests below, so their early return does not leak it.
    HDC metrics = ref ? ref : GetDC(0);
    double pxX = GetDeviceCaps(metrics, HORZRES), pxY = GetDeviceCaps(metrics, VERTRES);
    double mmX = GetDeviceCaps(metrics, HORZSIZE), mmY = GetDeviceCaps(metrics, VERTSIZE);
    if (!ref) ReleaseDC(0, metrics);
    if (pxX <= 0 || pxY <= 0 || mmX <= 0 || mmY <= 0) return 0;
    int mm = pict ? pict->mm : MM_ANISOTROPIC;
    bool scaled = mm == MM_ANISOTROPIC || mm == MM_ISOTROPIC;
    // Frames are in hundredths of a millimetre: a device 320 mm wide gives 32000.
    Rect frame{0, 0, static_cast<int32_t>(mmX * 100), static_cast<int32_t>(mmY * 100)};
    if (scaled && pict && pict->xExt > 0 && pict->yExt > 0) {
        frame = Rect{0, 0, pict->xExt, pict->yExt};
    } else if (scaled && pict && pict->xExt < 0 && pict->yExt < 0) {
        // Only a ratio: the largest frame of that shape on the reference device.
        double ratio = static_cast<double>(pict->xExt) / pict->yExt;
        // On a 32000 x 20000 frame, extents of -1 and -1 give 20000 x 20000. With -2 and -1 the
        // width would be 40000, too wide, so the height shrinks to 16000 instead.
        if (ratio * frame.bottom <= frame.right) frame.right = static_cast<int32_t>(ratio * frame.bottom);
        else frame.bottom = static_cast<int32_t>(frame.right / ratio);
    }
    HDC edc = NewEmfContext(ref, nullptr, scaled ? &frame : nullptr, nullptr);
    if (!edc) return 0;
    bool ok;
    if (scaled) {   // the picture's window fills the frame
        // Turns the frame into device pixels: 16000 hundredths on a device of 1920 pixels and 320
        // mm is 16000 * 1920 / 32000 = 960.
        WmfFit fit{frame.right * pxX / (mmX * 100), frame.bottom * pxY / (mmY * 100)};
        ok = PlayWmf(edc, wmf, &fit);
    } else {
        SetMapMode(edc, mm);
        ok = PlayWmf(edc, wmf);
    }
    std::vector<uint8_t> out;
    std::string file;
    // FinishEmf comes first in the test so that the recording is closed even when playing failed;
    // with the order turned round, a failure would leave it open.
    if (!FinishEmf(edc, &out, &file) || !ok) return 0;
    return AddEnh(std::move(out));
}

uint32_t GetWinMetaFileBits(HENHMETAFILE mf, uint32_t size, uint8_t* out, int mapMode, HDC ref) {
    BlobRef b = EnhBits(mf);
    if (!b || mapMode < MM_TEXT || mapMode > MM_ANISOTROPIC) return 0;
    const BlobRef& emf = b;
    Reader h(emf->data(), emf->size());
    Rect frame = h.rect(24);
    // Pixels and millimetres come from the metafile's own header, the device it was recorded for,
    // and zero or negative ones would make the divisions below meaningless.
    double pxX = h.i32(72), pxY = h.i32(76), mmX = h.i32(80), mmY = h.i32(84);
    if (pxX <= 0 || pxY <= 0 || mmX <= 0 || mmY <= 0) return 0;
    (void)ref;
    // The frame in the units of the mode asked for.
    double fw = static_cast<double>(frame.right) - frame.left, fh = static_cast<double>(frame.bottom) - frame.top;   // 0.01 mm
    // Units of the mode in one millimetre; 0 marks MM_TEXT, whose size depends on the device's
    // pixels.
    double perMm = 0;
    switch (mapMode) {
    case MM_TEXT: perMm = 0; break;
    case MM_LOMETRIC: perMm = 10; break;
    case MM_HIMETRIC:
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: perMm = 100; break;
    case MM_LOENGLISH: perMm = 100 / 25.4; break;
    case MM_HIENGLISH: perMm = 1000 / 25.4; break;
    case MM_TWIPS: perMm = 1440 / 25.4; break;
    }
    // A frame 2540 wide is 25.4 mm, one inch: 100 units in MM_LOENGLISH, 1440 in MM_TWIPS, 2540 in
    // MM_HIMETRIC.
    double w = perMm ? fw / 100 * perMm : fw * pxX / (mmX * 100);
    double hgt = perMm ? fh / 100 * perMm : fh * pxY / (mmY * 100);
    int32_t W = ToInt32Clamp(w), H = ToInt32Clamp(hgt);
    // An empty or inverted frame ends here, before a recording is opened that would need closing.
    if (W <= 0 || H <= 0) return 0;
    HDC wdc = NewWmfContext(nullptr);
    if (!wdc) return 0;
    // The recorded mode is anisotropic whatever mapMode says; mapMode only decides the units of W
    // and H.
    SetMapMode(wdc, MM_ANISOTROPIC);   // the player's window: the frame in these units
    SetWindowOrgEx(wdc, 0, 0, nullptr);
    SetWindowExtEx(wdc, W, H, nullptr);
    {   // y downwards at one to one while recording; the viewport is the player's to choose
        // The inner block limits quiet to the viewport call; the drawing that PlayEmf makes
        // afterwards has to reach the recorder.
        os::gdi::internal::MuteRecorder quiet(wdc);
        SetViewportExtEx(wdc, W, H, nullptr);
    }
    Rect to{0, 0, W, H};
    bool ok = PlayEmf(wdc, emf->data(), emf->size(), to);
    std::vector<uint8_t> bits;
    std::string file;
    // As in SetWinMetaFileBits, the recording is finished before ok is looked at, so a failed play
    // does not leave it open.
    if (!FinishWmf(wdc, &bits, &file) || !ok) return 0;
    // The size is known only after the full conversion, so asking for it costs as much as fetching
    // the bits.
    if (!out) return static_cast<uint32_t>(bits.size());
    if (size < bits.size()) return 0;
    std::memcpy(out, bits.data(), bits.size());
    return static_cast<uint32_t>(bits.size());
}

// Counts the live handles of both formats together.
size_t MetaFileCount() { return g_meta.all.size(); }

} // namespace os::metafile
