// PDF page files: one page of the sheet's size per printed page, the page raster placed at the
// printable area's offset, one device pixel to 72/dpi points, kept lossless (Flate, no
// interpolation). The file is written here directly: each page's image goes row by row from
// the page surface through deflate to the file, so a page costs one pass over its pixels and
// no page-sized copy. A page whose pixels are all black or white is written at one bit a
// pixel, an all-grey one at eight, any other as RGB: printed pages are mostly white text.
#include "print_internal.h"

#include "../lazy_library.h"
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace os::print::internal {

// zlib is opened at the first PDF page file (lazy_library.h), not at every start.
namespace lib {
OS_LAZY_ENTRY("libz.so.1", deflateInit2_)
OS_LAZY_ENTRY("libz.so.1", deflate)
OS_LAZY_ENTRY("libz.so.1", deflateEnd)
OS_LAZY_ENTRY("libz.so.1", deflateReset)
} // namespace lib

namespace {

enum class Kind { Mono, Gray, Rgb };

// Whether a 32-bit row is all white (the unused bytes aside): most rows of a printed page are.
// Two pixels a word, four words a step, no early exit: the scan runs at memory speed.
bool WhiteRow(const uint8_t* row, int w) {
    const uint64_t unused = 0xFF000000FF000000ull;
    uint64_t a[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    size_t words = static_cast<size_t>(w) / 2, i = 0;
    for (; i + 4 <= words; i += 4)
        for (int k = 0; k < 4; ++k) {
            uint64_t v;
            memcpy(&v, row + 8 * (i + k), 8);
            a[k] &= v | unused;
        }
    for (; i < words; ++i) {
        uint64_t v;
        memcpy(&v, row + 8 * i, 8);
        a[0] &= v | unused;
    }
    if (w & 1) {
        uint32_t v;
        memcpy(&v, row + 4 * static_cast<size_t>(w - 1), 4);
        a[0] &= (v | 0xFF000000u) | 0xFFFFFFFF00000000ull;
    }
    return (a[0] & a[1] & a[2] & a[3]) == ~0ull;
}

// What the 32-bit page needs to be shown exactly: black and white only, grey only, or colour;
// each row's whiteness noted in `white`.
Kind KindOf(const Page& pg, std::vector<uint8_t>* white) {
    int w = pg.g.horzRes, h = pg.g.vertRes;
    white->assign(static_cast<size_t>(h), 0);
    Kind kind = Kind::Mono;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = pg.pixels + static_cast<size_t>(y) * pg.rowBytes;
        if (WhiteRow(p, w)) {
            (*white)[static_cast<size_t>(y)] = 1;
            continue;
        }
        if (kind == Kind::Rgb) continue;
        // branch-free over the row: channels differing, and a grey neither black nor white
        uint32_t colour = 0, grey = 0;
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            memcpy(&v, p + 4 * static_cast<size_t>(x), 4);
            colour |= (v ^ (v >> 8)) & 0xFFFFu;
            uint32_t b = v & 0xFFu;
            grey |= static_cast<uint32_t>(b != 0) & static_cast<uint32_t>(b != 0xFFu);
        }
        if (colour)
            kind = Kind::Rgb;
        else if (grey)
            kind = Kind::Gray;
    }
    return kind;
}

// A number as PDF writes it: fixed point, no exponent, no trailing zeros.
std::string Num(double v) {
    char b[64];
    snprintf(b, sizeof b, "%.6f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

class PdfWriter : public PageWriter {
public:
    explicit PdfWriter(int fd) : fd_(fd) {
        offsets_.assign(3, 0);   // 1 the catalogue, 2 the page tree, both written last
        Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    }
    ~PdfWriter() override {
        if (zOpen_) lib::deflateEnd(&z_);
    }

    bool AddPage(const Page& pg) override {
        if (failed_) return false;
        const Geometry& g = pg.g;
        int w = g.horzRes, h = g.vertRes;
        if (w <= 0 || h <= 0 || !pg.pixels) return false;
        double wPt = g.paperW10 / 254.0 * 72.0, hPt = g.paperH10 / 254.0 * 72.0;
        Kind kind = pg.bits == 1 ? Kind::Mono : KindOf(pg, &white_);

        // Begin() numbers objects in order: the page, its contents, its image, the image's length.
        int page = Begin(), contents = page + 1, image = page + 2, length = page + 3;
        kids_.push_back(page);
        Put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(wPt) + " " + Num(hPt) + "] /Resources << /XObject << /Im0 " +
            std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");

        // The raster's top left at the printable area's offset, rows top-down.
        double sx = 72.0 / g.dpiX, sy = 72.0 / g.dpiY;
        std::string draw = "q " + Num(w * sx) + " 0 0 " + Num(h * sy) + " " + Num(g.offX * sx) + " " +
                           Num(hPt - (g.offY + h) * sy) + " cm /Im0 Do Q\n";
        Begin();
        Put("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "endstream\nendobj\n");

        Begin();
        Put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
            (kind == Kind::Rgb ? " /ColorSpace /DeviceRGB /BitsPerComponent 8"
                               : kind == Kind::Gray ? " /ColorSpace /DeviceGray /BitsPerComponent 8"
                                                    : " /ColorSpace /DeviceGray /BitsPerComponent 1") +
            " /Interpolate false /Filter /FlateDecode /Length " + std::to_string(length) + " 0 R >>\nstream\n");
        uint64_t start = written_ + out_.size();
        if (!Image(pg, kind)) {
            failed_ = true;
            return false;
        }
        uint64_t bytes = written_ + out_.size() - start;
        Put("\nendstream\nendobj\n");
        Begin();
        Put(std::to_string(bytes) + "\nendobj\n");
        return Flush();
    }

    bool Finish() override {
        if (failed_ || kids_.empty()) return false;
        offsets_[2] = written_ + out_.size();
        std::string kids;
        for (int k : kids_) kids += std::to_string(k) + " 0 R ";
        Put("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kids_.size()) + " >>\nendobj\n");
        offsets_[1] = written_ + out_.size();
        Put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        uint64_t xref = written_ + out_.size();
        Put("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
        for (size_t i = 1; i < offsets_.size(); ++i) {
            char line[32];
            snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
            Put(line);
        }
        Put("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
        return Flush();
    }

private:
    // Starts the next object and returns its number.
    int Begin() {
        int n = static_cast<int>(offsets_.size());
        offsets_.push_back(written_ + out_.size());
        Put(std::to_string(n) + " 0 obj\n");
        return n;
    }
    void Put(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }

    bool Flush() {
        const char* p = out_.data();
        size_t left = out_.size();
        while (left) {
            ssize_t n = write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        written_ += out_.size();
        out_.clear();
        return true;
    }

    // The page's rows in the kind's layout, deflated into the output.
    bool Image(const Page& pg, Kind kind) {
        int w = pg.g.horzRes, h = pg.g.vertRes;
        size_t rowLen = kind == Kind::Mono ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * (kind == Kind::Rgb ? 3 : 1);
        row_.resize(rowLen);
        if (!zOpen_) {
            memset(&z_, 0, sizeof z_);
            // Level 1 with run-length matching: white runs are most of a page and cost next to nothing.
            if (lib::deflateInit2_(&z_, 1, Z_DEFLATED, 15, 8, Z_RLE, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
                return false;
            zOpen_ = true;
        } else if (lib::deflateReset(&z_) != Z_OK) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = pg.pixels + static_cast<size_t>(y) * pg.rowBytes;
            const uint8_t* in = row_.data();
            if (pg.bits == 1) {
                in = src;   // the surface's own rows: 1 is white, as in DeviceGray
            } else if (white_[static_cast<size_t>(y)]) {
                memset(row_.data(), 0xFF, rowLen);
            } else if (kind == Kind::Mono) {
                // every pixel 0 or 255: its top bit is its bit
                int x = 0;
                for (size_t b = 0; b < rowLen; ++b) {
                    unsigned v = 0;
                    for (int k = 0; k < 8; ++k, ++x) v = (v << 1) | (x < w ? src[4 * x] >> 7 : 0u);
                    row_[b] = static_cast<uint8_t>(v);
                }
            } else if (kind == Kind::Gray) {
                for (int x = 0; x < w; ++x) row_[static_cast<size_t>(x)] = src[4 * x];
            } else {
                uint8_t* d = row_.data();
                for (int x = 0; x < w; ++x, d += 3) {
                    d[0] = src[4 * x + 2];
                    d[1] = src[4 * x + 1];
                    d[2] = src[4 * x];
                }
            }
            if (!Deflate(in, rowLen, y + 1 == h ? Z_FINISH : Z_NO_FLUSH)) return false;
        }
        return true;
    }

    bool Deflate(const uint8_t* in, size_t len, int flush) {
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = static_cast<uInt>(len);
        for (;;) {
            size_t at = out_.size();
            out_.resize(at + kChunk);
            z_.next_out = reinterpret_cast<Bytef*>(out_.data() + at);
            z_.avail_out = kChunk;
            int r = lib::deflate(&z_, flush);
            out_.resize(at + kChunk - z_.avail_out);
            if (r == Z_STREAM_END) return true;
            if (r != Z_OK && r != Z_BUF_ERROR) return false;
            if (flush != Z_FINISH && z_.avail_in == 0 && z_.avail_out != 0) return true;
            if (out_.size() >= kFlushAt && !Flush()) return false;
        }
    }

    static constexpr uInt kChunk = 64 * 1024;
    static constexpr size_t kFlushAt = 1 << 20;

    int fd_;
    std::vector<char> out_;
    uint64_t written_ = 0;
    std::vector<uint64_t> offsets_;   // by object number; 0 unused
    std::vector<int> kids_;
    std::vector<uint8_t> row_, white_;   // one row in the image's layout; which rows are white
    z_stream z_;
    bool zOpen_ = false, failed_ = false;
};

} // namespace

std::unique_ptr<PageWriter> NewPdfWriter(int fd) { return std::make_unique<PdfWriter>(fd); }

} // namespace os::print::internal
