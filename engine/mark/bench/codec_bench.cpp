// Codec speed beside the peers, in one run: deflate streams (an 8-bit A3 300 dpi scan and
// program text, levels 1, 6 and 9) through the decoding stage beside zlib's inflate into
// 4,096-byte pieces; LZW strips of an A3 300 dpi RGB scan and of an E-size bilevel drawing
// decoded and encoded by the stages beside libtiff's TIFFReadEncodedStrip and
// TIFFWriteEncodedStrip (libtiff's encoding includes writing to a temporary file); the PNG
// writer (deflate writer and IDAT chunks) beside libpng at level 6 with filter None on the
// same rows, with both sizes; Adam7-interlaced PNGs up to 10,000 x 10,000 read by the
// interlaced reader (the image data decoded once per window of even rows, 1 MB or an eighth
// of the available memory) beside libpng's interlace handling.
// "ratio" is our time over the peer's (below 1: faster).
// Usage: mark_codec_bench [repeats] [adam7|lzw]   (one group alone)
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mark_bench_util.h"
#include "mark_stages.h"
#include "os/folders.h"
#include "vx/flr.h"
#include "vx/icl.h"
#include "vx/trl.h"

namespace {

using markbench::Clock;
using markbench::Seconds;

using markbench::Scan;

// Words drawn with a fixed seed, so the text is the same in every run; the last word is cut where
// needed to give exactly n bytes.
std::vector<uint8_t> Text(size_t n) {
    static const char* words[] = {"raster ", "strip ", "the ", "decoder ", "of ", "line ", "pipeline ", "stage ",
                                  "window ", "(int32_t) ", "return 0;\n", "    ", "{\n", "}\n", "/* block */ "};
    std::mt19937 rng(2);
    std::vector<uint8_t> t;
    while (t.size() < n) {
        // The modulus is the number of entries in `words` and has to change with the table.
        const char* w = words[rng() % 15];
        t.insert(t.end(), w, w + strlen(w));
    }
    t.resize(n);
    return t;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw, int level) {
    // `n` goes in as the room available, the worst case for this input, and comes back as the
    // bytes really written, to which the buffer is then cut.
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, raw.data(), uLong(raw.size()), level);
    z.resize(n);
    return z;
}

// A borrowed stream and the offset of its first byte not yet sent.
struct Source {
    const std::vector<uint8_t>* z;
    size_t pos;
};

// Sends the stream in pieces of at most 65,536 bytes, one per data message: 150,000 bytes go out
// as 65,536, 65,536 and 18,928. Other messages pass straight on, and ICL_END tells the pipe that
// the stream is used up.
int32_t SourceProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Source*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->pos >= s->z->size()) return ICL_END;
    const size_t n = std::min<size_t>(65536, s->z->size() - s->pos);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    // The piece points into the caller's vector, so nothing is copied, and the message must not
    // own it.
    out->owns = 0;
    out->data = const_cast<uint8_t*>(s->z->data() + s->pos);
    out->length = uint32_t(n);
    s->pos += n;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

struct Count {
    uint64_t bytes;
    uint32_t sum;
};

// Touches every byte the way a consumer would.
int32_t CountProc(PipeLine* p, void* context, int32_t m) {
    // As the last stage it has nobody to pass a message to, so it answers 0 to whatever is not
    // data.
    if (m != ICL_MSG_DATA) return 0;
    auto* c = static_cast<Count*>(context);
    ICL_StartInList(p);
    Msg* in = ICL_GetNextInMsg(p);
    c->bytes += in->length;
    // Reads the first and the last byte of the piece, the same two that Zlib() adds up, so both
    // sides pay alike. A piece must hold at least one byte.
    c->sum += in->data[0] + in->data[in->length - 1];
    return 0;
}

// Decodes the stream through source, inflating stage and counting sink. When a stage does not open
// nothing runs and the answer is 0, which main sees as a wrong size.
uint64_t Ours(const std::vector<uint8_t>& z) {
    Source src{&z, 0};
    Count c{0, 0};
    PipeLine* p = ICL_OpenPipeLine();
    if ((ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) | iTRL_OpenLZ77toRAW(p, 0, 0, nullptr) |
         ICL_AddTransToPipe(p, CountProc, &c, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return c.bytes;
}

uint64_t Zlib(const std::vector<uint8_t>& z) {
    // Zeroed because inflateInit reads the allocator fields, and null there selects zlib's own
    // allocator.
    z_stream s{};
    inflateInit(&s);
    s.next_in = const_cast<uint8_t*>(z.data());
    s.avail_in = uInt(z.size());
    static uint8_t out[4096];
    uint64_t total = 0;
    uint32_t sum = 0;
    for (;;) {
        // The same 4,096 bytes are filled again on each turn, so zlib is timed without the cost of
        // storing the whole output.
        s.next_out = out;
        s.avail_out = sizeof out;
        const int r = inflate(&s, Z_NO_FLUSH);
        const size_t n = sizeof out - s.avail_out;
        if (n) sum += out[0] + out[n - 1];
        total += n;
        // Both the end of the stream and an error leave here, after the last piece has been
        // counted; an error shows as a total that is too small.
        if (r != Z_OK) break;
    }
    inflateEnd(&s);
    // Adds nothing to the total; it only makes use of `sum`.
    return total + (sum & 0);
}

// Lines through a stage: every line or strip one message; the bytes that come out.
template <class Open>
uint64_t Through(const std::vector<std::vector<uint8_t>>& parts, Open open) {
    // `open` adds the stages under test between this source and the counting sink and returns
    // their codes ORed together, so it may add one stage or several, as PngCase does. A count of 0
    // comes back when a stage failed to open.
    markbench::Parts src{&parts, 0};
    Count c{0, 0};
    PipeLine* p = ICL_OpenPipeLine();
    if ((ICL_AddTransToPipe(p, markbench::PartsProc, &src, 0, ICL_KIND_SOURCE, TRL_LZW) | open(p) |
         ICL_AddTransToPipe(p, CountProc, &c, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return c.bytes;
}

// A bilevel picture of thin lines, 1 for black. Width and height must both be above 400, since the
// starting points are taken modulo the size less 400.
std::vector<uint8_t> Drawing(int w, int h) {
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> img(size_t(stride) * h, 0);
    // No bounds check: the callers below keep their points inside the picture.
    auto set = [&](int x, int y) { img[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8)); };
    std::mt19937 rng(3);
    for (int k = 0; k < 4000; ++k) {
        // A line starts at w - 401 at most and is 399 pixels long at most, so it ends at w - 3 or
        // before; the same holds downwards. Odd turns draw across, even ones down.
        const int x = int(rng() % uint32_t(w - 400)), y = int(rng() % uint32_t(h - 400)), len = 50 + int(rng() % 350);
        for (int i = 0; i < len; ++i) (k & 1) ? set(x + i, y) : set(x, y + i);
    }
    // Upright strokes over the full height: single columns at 20, 22, 24 and 26 on the left, and a
    // solid bar four pixels wide near the right edge.
    for (int y = 0; y < h; ++y)
        for (int t = 0; t < 4; ++t) set(t * 2 + 20, y), set(w - 30 + t, y);
    return img;
}

// Times LZW both ways on one picture. libtiff writes the file first, and its strips then feed both
// decoders, so both work on the same coded data; the encoders both start from the raw rows.
void LzwCase(const char* name, const std::vector<uint8_t>& img, int w, int h, int samples, int bits, int repeats) {
    const std::string path = "/tmp/mark_codec_bench_" + std::to_string(getpid()) + ".tif";
    // Rows per strip, given to libtiff and to our encoder alike. 4961 rows make 78 strips, the
    // last of 33 rows.
    const int rows = 64;
    // Bytes in a row: 1,100 for 8800 bilevel pixels, 10,524 for 3508 RGB pixels.
    const tsize_t lineBytes = bits == 1 ? (w + 7) / 8 : w * samples;
    // Used twice: untimed to make the input file, and inside the loop as the peer's encoding,
    // where opening, writing and closing the file all count.
    auto writeTiff = [&](const std::string& to) {
        TIFF* t = TIFFOpen(to.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits == 1 ? 1 : 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        for (int s = 0, y = 0; y < h; ++s, y += rows) {
            // The last strip may be shorter, and its byte count has to shrink with it.
            const int n = std::min(rows, h - y);
            TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(img.data() + size_t(y) * lineBytes), n * lineBytes);
        }
        TIFFClose(t);
    };
    writeTiff(path);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    const int strips = int(TIFFNumberOfStrips(t));
    std::vector<std::vector<uint8_t>> coded{size_t(strips)};
    // The coded strips are loaded before any clock starts, so our decoder reads from memory, while
    // TIFFReadEncodedStrip also fetches each strip from the file.
    for (int s = 0; s < strips; ++s) {
        coded[size_t(s)].resize(size_t(TIFFRawStripSize(t, s)));
        TIFFReadRawStrip(t, s, coded[size_t(s)].data(), tsize_t(coded[size_t(s)].size()));
    }
    std::vector<std::vector<uint8_t>> lines{size_t(h)};
    // One vector per row, because the encoding stage is sent a row per message.
    for (int y = 0; y < h; ++y) lines[size_t(y)].assign(img.begin() + long(y) * lineBytes, img.begin() + long(y + 1) * lineBytes);
    std::vector<uint8_t> strip(size_t(TIFFStripSize(t)));
    // Start values larger than any real run. The least of the repeats is kept, being the one least
    // disturbed by other work on the machine.
    double oursD = 1e9, peerD = 1e9, oursE = 1e9, peerE = 1e9;
    uint64_t got = 0;
    for (int i = 0; i < repeats; ++i) {
        auto c = Clock::now();
        // The stages take bits per pixel, not per sample: 1 for bilevel, 24 for RGB.
        got = Through(coded, [&](PipeLine* p) { return iTRL_OpenLZWtoRAW(p, w, h, 0, 0, bits == 1 ? 1 : 8 * samples, 0, nullptr); });
        oursD = std::min(oursD, Seconds(c));
        c = Clock::now();
        for (int s = 0; s < strips; ++s) TIFFReadEncodedStrip(t, s, strip.data(), tsize_t(strip.size()));
        peerD = std::min(peerD, Seconds(c));
        c = Clock::now();
        Through(lines, [&](PipeLine* p) { return iTRL_OpenRAWtoLZW(p, int32_t(lineBytes), rows, bits == 1 ? 1 : 8 * samples, 0); });
        oursE = std::min(oursE, Seconds(c));
        c = Clock::now();
        writeTiff(path + ".w");
        peerE = std::min(peerE, Seconds(c));
    }
    TIFFClose(t);
    unlink(path.c_str());
    unlink((path + ".w").c_str());
    // A decoded size other than the picture's is reported on stderr, and the timings are still
    // printed.
    if (got != uint64_t(lineBytes) * uint64_t(h)) fprintf(stderr, "%s: %llu bytes decoded\n", name, (unsigned long long)got);
    printf("%-24s %-6s %10.2f %10.2f %8.2f\n", name, "decode", oursD * 1e3, peerD * 1e3, oursD / peerD);
    printf("%-24s %-6s %10.2f %10.2f %8.2f\n", name, "encode", oursE * 1e3, peerE * 1e3, oursE / peerE);
}

// libpng's rows into memory: no filter, level 6, the rest its defaults.
struct PngOut {
    uint64_t bytes = 0;
    uint32_t sum = 0;
};

// Counts the bytes and drops them, reading the first and last of each piece as CountProc does, so
// neither writer pays for storage.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* o = static_cast<PngOut*>(png_get_io_ptr(png));
    o->bytes += n;
    if (n) o->sum += data[0] + data[n - 1];
}

// Nothing is buffered, so there is nothing to flush. It is still passed, because for a null flush
// function libpng would use its default, which treats the I/O pointer as a FILE.
void PngFlush(png_structp) {}

uint64_t LibPng(const std::vector<std::vector<uint8_t>>& rows, int w, int colourType) {
    PngOut out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, and the answer is then 0 bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(rows.size()), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Without this libpng would choose filters itself, and both time and size would no longer
    // compare with our unfiltered rows.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (const auto& r : rows) png_write_row(png, r.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

void PngCase(const char* name, const std::vector<uint8_t>& img, int w, int h, int samples, int repeats) {
    const size_t lineBytes = size_t(w) * samples;
    std::vector<std::vector<uint8_t>> lines{size_t(h)};
    for (int y = 0; y < h; ++y) lines[size_t(y)].assign(img.begin() + long(y * lineBytes), img.begin() + long((y + 1) * lineBytes));
    double ours = 1e9, peer = 1e9;
    uint64_t oursBytes = 0, peerBytes = 0;
    for (int i = 0; i < repeats; ++i) {
        auto c = Clock::now();
        // Two stages in one pipe: the first deflates the rows, the second packs the result into
        // chunks, and the sink counts what leaves the second.
        oursBytes = Through(lines, [&](PipeLine* p) { return iTRL_OpenRAWtoLZ77(p, 0) | iTRL_OpenLZ77toCHK(p, nullptr); });
        ours = std::min(ours, Seconds(c));
        c = Clock::now();
        // This count takes in everything libpng writes, so its signature, header and end chunk are
        // part of the size; they are a few dozen bytes.
        peerBytes = LibPng(lines, w, samples == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
        peer = std::min(peer, Seconds(c));
    }
    printf("%-24s %10.2f %10.2f %8.2f %12llu %12llu %7.3f\n", name, ours * 1e3, peer * 1e3, ours / peer,
           (unsigned long long)oursBytes, (unsigned long long)peerBytes, double(oursBytes) / double(peerBytes));
}

void PngRead(png_structp png, png_bytep data, png_size_t n) {
    // The I/O pointer is a pair: the file's bytes and the read position.
    auto* o = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all n bytes are there.
    if (o->second + n > o->first->size()) png_error(png, "short");
    memcpy(data, o->first->data() + o->second, n);
    o->second += n;
}

// Unlike PngWrite it keeps the bytes, as the file is needed for reading back.
void PngKeep(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png))->insert(
        static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png))->end(), data, data + n);
}

// libpng writes one interlaced file, untimed; then our reader and libpng each decode it in every
// repeat.
void InterlacedCase(const char* name, const std::vector<uint8_t>& img, int w, int h, int samples, int repeats) {
    const int type = samples == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const size_t lineBytes = size_t(w) * samples;
    std::vector<uint8_t> file;
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &file, PngKeep, PngFlush);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, type, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_bytep> rows(static_cast<size_t>(h));
        // The whole table of row pointers is needed because Adam7 goes over the picture in seven
        // passes and not once from top to bottom.
        for (int y = 0; y < h; ++y) rows[size_t(y)] = const_cast<png_bytep>(img.data() + size_t(y) * lineBytes);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    }
    // The first IDAT chunk's length field.
    size_t idat = 8;
    // Steps from chunk to chunk after the 8-byte signature. A chunk is a 4-byte big-endian length,
    // a 4-byte type, the data and a 4-byte checksum, hence 12 plus the length: the header chunk
    // with its 13 data bytes takes 25, so the next one starts at 33.
    while (idat + 8 <= file.size() && memcmp(file.data() + idat + 4, "IDAT", 4) != 0)
        idat += 12 + (size_t(file[idat]) << 24 | size_t(file[idat + 1]) << 16 | size_t(file[idat + 2]) << 8 | file[idat + 3]);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* f = nullptr;
    FLR_Open(storage, FLR_WRITE, &f);
    // The file is copied into the engine's own memory storage, since the interlaced reader works
    // on an FLR file and not on a buffer.
    FLR_Write(f, file.data(), int32_t(file.size()));
    FLR_Close(f);
    double ours = 1e9, peer = 1e9;
    uint64_t oursBytes = 0, peerBytes = 0;
    std::vector<uint8_t> out(lineBytes * size_t(h));
    for (int i = 0; i < repeats; ++i) {
        auto c = Clock::now();
        // Opened anew in each repeat and inside the timing, as libpng's structures are also
        // created within its own.
        FLR_Open(storage, FLR_READ | FLR_RANDOM, &f);
        int32_t high = 0;
        // The reader is started at the first image data chunk, so the chunks before it are not its
        // concern.
        FLR_Seek(f, int32_t(idat), &high, FLR_SEEK_SET);
        Count n{0, 0};
        PipeLine* p = ICL_OpenPipeLine();
        // The interlaced reader fetches its data from the file itself, so this pipe has no source
        // stage of its own. Size and depth are handed over as arguments: rows, columns and bits
        // per pixel.
        if ((iTRL_OpenLZ77InterlacedRead(p, f, 0, h, w, 8 * samples, 0, 0) |
             ICL_AddTransToPipe(p, CountProc, &n, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        FLR_Close(f);
        oursBytes = n.bytes;
        ours = std::min(ours, Seconds(c));
        c = Clock::now();
        std::pair<const std::vector<uint8_t>*, size_t> in{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // An error in libpng skips the reading and lands at the clean-up; `peerBytes` is then not
        // set by this repeat.
        if (!setjmp(png_jmpbuf(png))) {
            png_set_read_fn(png, &in, PngRead);
            png_read_info(png, info);
            // Has to come before png_read_update_info, which fixes the transformations for the
            // read that follows.
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            std::vector<png_bytep> rows(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y) rows[size_t(y)] = out.data() + size_t(y) * lineBytes;
            png_read_image(png, rows.data());
            // Set only once the whole picture has been read, so it stands for a completed decode.
            peerBytes = out.size();
        }
        png_destroy_read_struct(&png, &info, nullptr);
        peer = std::min(peer, Seconds(c));
    }
    // Both sides should deliver width x height x samples bytes. A difference is reported, and the
    // row is printed all the same.
    if (oursBytes != peerBytes) fprintf(stderr, "%s: %llu and %llu bytes\n", name, (unsigned long long)oursBytes, (unsigned long long)peerBytes);
    printf("%-24s %10.2f %10.2f %8.2f\n", name, ours * 1e3, peer * 1e3, ours / peer);
    FLR_Close(storage);
}

} // namespace

int main(int argc, char** argv) {
    // The number of repeats for each case, 5 when none is given.
    const int repeats = argc > 1 ? atoi(argv[1]) : 5;
    // "adam7" after the repeats runs the interlaced reads alone.
    if (argc > 2 && std::string(argv[2]) == "adam7") {
        os::folders::SetEngine(VX_ENGINE_DIR);
        printf("%-24s %10s %10s %8s\n", "Adam7 PNG read", "ours ms", "libpng ms", "ratio");
        InterlacedCase("A3 300 dpi 8-bit scan", Scan(3508, 4961), 3508, 4961, 1, repeats);
        // At most two repeats, as each one decodes 100 million bytes.
        InterlacedCase("10,000 x 10,000 8-bit", Scan(10000, 10000), 10000, 10000, 1, std::min(repeats, 2));
        return 0;
    }
    // "lzw" after the repeats runs the LZW strips alone.
    const bool lzwOnly = argc > 2 && std::string(argv[2]) == "lzw";
    // Both inputs are built before the group is looked at, so a run of the LZW group alone spends
    // the time on them as well.
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
    } cases[] = {{"A3 300 dpi 8-bit scan", Scan(3508, 4961)}, {"program text 16 MB", Text(16u << 20)}};
    if (!lzwOnly) printf("%-24s %5s %10s %10s %8s\n", "inflate", "level", "ours ms", "zlib ms", "ratio");
    for (auto& c : cases)
        if (!lzwOnly)
        for (int level : {1, 6, 9}) {
            // zlib makes the stream for both decoders, so the level changes only what they have to
            // read and not who made it.
            const std::vector<uint8_t> z = Compress(c.raw, level);
            double ours = 1e9, peer = 1e9;
            for (int i = 0; i < repeats; ++i) {
                auto t = Clock::now();
                const uint64_t a = Ours(z);
                ours = std::min(ours, Seconds(t));
                t = Clock::now();
                const uint64_t b = Zlib(z);
                peer = std::min(peer, Seconds(t));
                // A decoder that delivers a wrong number of bytes ends the whole run with 1, since
                // its time would mean nothing.
                if (a != c.raw.size() || b != c.raw.size()) {
                    fprintf(stderr, "%s level %d: %llu and %llu bytes, %zu expected\n", c.name, level,
                            (unsigned long long)a, (unsigned long long)b, c.raw.size());
                    return 1;
                }
            }
            printf("%-24s %5d %10.2f %10.2f %8.2f\n", c.name, level, ours * 1e3, peer * 1e3, ours / peer);
        }
    printf("\n%-24s %-6s %10s %10s %8s\n", "LZW strips", "", "ours ms", "libtiff ms", "ratio");
    LzwCase("A3 300 dpi RGB scan", [] {
        const std::vector<uint8_t> g = Scan(3508, 4961);
        std::vector<uint8_t> rgb(g.size() * 3);
        // Three related but different channels from one grey scan: a grey of 200 becomes 200, 140
        // and 55.
        for (size_t i = 0; i < g.size(); ++i) rgb[3 * i] = g[i], rgb[3 * i + 1] = uint8_t(g[i] / 2 + 40), rgb[3 * i + 2] = uint8_t(255 - g[i]);
        return rgb;
    }(), 3508, 4961, 3, 8, repeats);
    // 8800 x 6800 pixels is 44 x 34 inches at 200 dpi; one sample of one bit per pixel.
    LzwCase("E-size drawing 200 dpi", Drawing(8800, 6800), 8800, 6800, 1, 1, repeats);
    if (lzwOnly) return 0;
    // The deflate writer reaches zlib through the compression library's plug-in.
    os::folders::SetEngine(VX_ENGINE_DIR);
    printf("\n%-24s %10s %10s %8s %12s %12s %7s\n", "PNG writer", "ours ms", "libpng ms", "ratio", "our bytes",
           "libpng bytes", "size");
    const std::vector<uint8_t> grey = Scan(3508, 4961);
    PngCase("A3 300 dpi 8-bit scan", grey, 3508, 4961, 1, repeats);
    std::vector<uint8_t> rgb(grey.size() * 3);
    for (size_t i = 0; i < grey.size(); ++i) rgb[3 * i] = grey[i], rgb[3 * i + 1] = uint8_t(grey[i] / 2 + 40), rgb[3 * i + 2] = uint8_t(255 - grey[i]);
    PngCase("A3 300 dpi RGB scan", rgb, 3508, 4961, 3, repeats);
    // The interlaced reader's inner stages bind through the mark library's plug-in.
    printf("\n%-24s %10s %10s %8s\n", "Adam7 PNG read", "ours ms", "libpng ms", "ratio");
    // The scan's first 1,870,000 bytes, read as rows of 1700. These do not line up with the scan's
    // rows of 3508, so the picture is sheared, which does not matter for timing.
    const std::vector<uint8_t> small(grey.begin(), grey.begin() + long(1700) * 1100);
    InterlacedCase("1700 x 1100 8-bit", small, 1700, 1100, 1, repeats);
    InterlacedCase("A3 300 dpi 8-bit scan", grey, 3508, 4961, 1, repeats);
    InterlacedCase("10,000 x 10,000 8-bit", Scan(10000, 10000), 10000, 10000, 1, std::min(repeats, 2));
    return 0;
}
