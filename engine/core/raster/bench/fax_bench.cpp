// G4 decoding and encoding against libtiff on the same pages, made at run time: a fax-like
// page drawn by ImageMagick. Prints Mpx/s of both and the time ratios (ours / libtiff, lower is better); checks equal pixels.
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {

// Seconds on a steady clock, so a change of the system time can't distort a measurement.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Where a pipeline's output ends up. With a vector the bytes are collected; with null they are
// just counted, which keeps copying out of the timed run.
struct Sink {
    std::vector<uint8_t>* out;
    // The sum of the message lengths in bytes, added up when `out` is null.
    int64_t transitions = 0;
};

// Last stage of every pipeline here. It walks all messages waiting in the input list on each data
// call and answers any other message with 0.
int32_t SinkProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Sink*>(context);
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    while (Msg* in = ICL_GetNextInMsg(p)) {
        if (s->out) s->out->insert(s->out->end(), in->data, in->data + in->length);
        else s->transitions += in->length;
    }
    return 0;
}

// Our decoder: coded bytes to run tables, or on to packed lines when `packed`.
void OurDecode(const std::vector<uint8_t>& coded, int w, int h, bool packed, std::vector<uint8_t>* out) {
    // The pipeline keeps a pointer to this local, so it has to be closed before the function
    // returns.
    Sink s{out};
    PipeLine* p = ICL_OpenPipeLine();
    // The results are combined with | so that one test covers all stages. If any stage failed
    // nothing is copied, `out` stays as it was, and the pipeline is closed all the same.
    int32_t r = TRL_OpenReadBuff(p, int32_t(coded.size()), coded.data()) |
                TRL_OpenG4G3toTBL(p, w, h, 0, 0, TRL_G4, nullptr);
    if (packed) r |= TRL_OpenTBLtoMSB(p, w);
    r |= ICL_AddTransToPipe(p, SinkProc, &s, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
}

int Run(const std::string& cmd) { return system(cmd.c_str()); }

// Measures one page both ways. `make` is a shell command to which the name of the file to create
// is appended.
void Page(const char* name, const std::string& make) {
    std::string dir = "/tmp/fax_bench";
    Run("mkdir -p " + dir);
    std::string pbm = dir + "/" + name + ".pbm", g4 = dir + "/" + name + ".tif";
    // The huge rows-per-strip value in the tiffcp step puts the whole page into one strip. The
    // code below relies on it, as it reads strip 0 alone.
    if (Run(make + " " + pbm) != 0 || Run("pnmtotiff -none " + pbm + " > " + dir + "/src.tif") != 0 ||
        Run("tiffcp -c g4 -r 1000000 " + dir + "/src.tif " + g4) != 0) {
        printf("%s: could not make the page\n", name);
        return;
    }
    TIFF* t = TIFFOpen(g4.c_str(), "r");
    if (!t) return;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    tmsize_t rawSize = TIFFRawStripSize(t, 0);
    std::vector<uint8_t> coded(static_cast<size_t>(rawSize));
    // The coded bytes are taken out unchanged, so both decoders work on exactly the same G4 data.
    TIFFReadRawStrip(t, 0, coded.data(), rawSize);
    std::vector<uint8_t> theirs(size_t(TIFFStripSize(t)));
    const int reps = 20;
    double t0 = Now();
    // Goes through libtiff to packed pixels. Its time is the reference for both of our decode
    // figures, with and without packing.
    for (int i = 0; i < reps; ++i) TIFFReadEncodedStrip(t, 0, theirs.data(), tmsize_t(theirs.size()));
    double libtiff = (Now() - t0) / reps;
    TIFFClose(t);

    t0 = Now();
    for (int i = 0; i < reps; ++i) OurDecode(coded, int(w), int(h), false, nullptr);
    double oursTbl = (Now() - t0) / reps;
    std::vector<uint8_t> packed;
    t0 = Now();
    for (int i = 0; i < reps; ++i) {
        // Cleared, not replaced, so the storage of the first pass is used again by the later ones.
        packed.clear();
        OurDecode(coded, int(w), int(h), true, &packed);
    }
    double oursMsb = (Now() - t0) / reps;
    // Compares whole buffers, so the lengths and the unused bits at the ends of the rows have to
    // agree as well.
    bool equal = packed == theirs;

    // Encoding: run tables (our working form) to G4 against libtiff's strip writer.
    std::vector<uint8_t> tables;
    {
        // An untimed pass that keeps the run tables, which serve as input for the encoder below.
        Sink s{&tables};
        PipeLine* p = ICL_OpenPipeLine();
        if ((TRL_OpenReadBuff(p, int32_t(coded.size()), coded.data()) |
             TRL_OpenG4G3toTBL(p, int(w), int(h), 0, 0, TRL_G4, nullptr) |
             ICL_AddTransToPipe(p, SinkProc, &s, 0, ICL_KIND_SINK, TRL_TBL)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    // Lines of the tables as messages: cut at the terminators.
    std::vector<std::pair<size_t, size_t>> lines;
    {
        // The collected bytes are read as 32-bit run positions, so all indexes from here on count
        // values and not bytes.
        const int32_t* v = reinterpret_cast<const int32_t*>(tables.data());
        size_t n = tables.size() / 4, start = 0;
        for (size_t i = 0; i < n; ++i)
            if (v[i] == int32_t(w) + 1 && i + 2 < n && v[i + 1] == v[i] && v[i + 2] == v[i]) {
                // skip all copies of the terminator
                size_t e = i;
                while (e < n && v[e] == int32_t(w) + 1 && e - i < 4) ++e;
                // A line ends with a row of values w + 1, for example 1729 at width 1728. Three in
                // a row mark the end and up to four are taken with it. The pair covers start up to
                // but not including e, terminators included.
                lines.push_back({start, e});
                start = e;
                // One less than e, because the loop adds one before the next test.
                i = e - 1;
            }
    }
    // State of the source stage: borrowed tables and line ranges, and the next line to send. Both
    // vectors have to outlive the pipeline.
    struct Feed {
        const std::vector<uint8_t>* tables;
        const std::vector<std::pair<size_t, size_t>>* lines;
        size_t next;
    };
    auto encodeOurs = [&](std::vector<uint8_t>* out) {
        // Made anew for each call, since `next` is at the end after a full run and a reused Feed
        // would send nothing.
        Feed f{&tables, &lines, 0};
        Sink s{out};
        PipeLine* p = ICL_OpenPipeLine();
        // Captures nothing so that it can be passed as a plain function; its state arrives through
        // the context pointer. It sends one message per line and then returns ICL_END.
        auto feed = [](PipeLine* pl, void* c, int32_t m) -> int32_t {
            auto* fd = static_cast<Feed*>(c);
            if (m != ICL_MSG_DATA) return ICL_SendMsg(pl, m);
            // Remembered because the send hands control to later stages; it is set again after
            // each line so that the next output list belongs to this stage.
            Trans* self = ICL_GetCurTrans(pl);
            while (fd->next < fd->lines->size()) {
                auto [a, b] = (*fd->lines)[fd->next++];
                ICL_StartOutList(pl);
                Msg* o = ICL_GetNextOutMsg(pl);
                // The message points straight into the tables vector, so the pipeline must not
                // free that memory.
                o->owns = 0;
                // Line ranges count 32-bit values, hence the factor 4 to get bytes here and in the
                // length.
                o->data = const_cast<uint8_t*>(fd->tables->data()) + a * 4;
                o->length = uint32_t((b - a) * 4);
                int32_t r = ICL_SendMsg(pl, ICL_MSG_DATA);
                ICL_SetCurTrans(pl, self);
                if (r) return r;
            }
            return ICL_END;
        };
        // The stages are added in the order the data takes: tables, encoder, sink.
        if ((ICL_AddTransToPipe(p, feed, &f, 0, ICL_KIND_SOURCE, TRL_TBL) |
             TRL_OpenTBLtoGR4MSB(p, int(h), int(w)) |
             ICL_AddTransToPipe(p, SinkProc, &s, 0, ICL_KIND_SINK, TRL_G4)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    };
    std::vector<uint8_t> ourG4;
    t0 = Now();
    for (int i = 0; i < reps; ++i) {
        ourG4.clear();
        encodeOurs(&ourG4);
    }
    double oursEnc = (Now() - t0) / reps;
    std::string outPath = "/tmp/fax_bench/enc.tif";
    t0 = Now();
    for (int i = 0; i < reps; ++i) {
        // Opening, writing and closing a file all fall within libtiff's time here, which is why
        // the printed line says "with file".
        TIFF* o = TIFFOpen(outPath.c_str(), "w");
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // All rows in one strip, so that the single write of strip 0 holds the whole page.
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, h);
        TIFFWriteEncodedStrip(o, 0, theirs.data(), tmsize_t(theirs.size()));
        TIFFClose(o);
    }
    double libtiffEnc = (Now() - t0) / reps;
    std::vector<uint8_t> back;
    // Our own G4 output goes back through our decoder and is compared with libtiff's pixels, so an
    // encoding error shows up as DIFFER.
    OurDecode(ourG4, int(w), int(h), true, &back);

    // A page of 1728 x 2200 counts as about 3.8 Mpx.
    double mpx = double(w) * h / 1e6;
    printf("%s %ux%u, %zu coded bytes\n", name, w, h, coded.size());
    printf("  decode to run tables : ours %8.1f Mpx/s  libtiff %8.1f Mpx/s  time ours/libtiff %.2f\n",
           mpx / oursTbl, mpx / libtiff, oursTbl / libtiff);
    printf("  decode to packed     : ours %8.1f Mpx/s  time ours/libtiff %.2f  pixels %s\n", mpx / oursMsb,
           oursMsb / libtiff, equal ? "equal" : "DIFFER");
    printf("  encode from tables   : ours %8.1f Mpx/s  libtiff %8.1f Mpx/s (packed, with file) time ours/libtiff %.2f  round trip %s\n",
           mpx / oursEnc, mpx / libtiffEnc, oursEnc / libtiffEnc, back == theirs ? "equal" : "DIFFER");
}


// A TIFF in memory for libtiff's side of the transcoding: read from and written to a vector.
struct MemTiff {
    // Stays with the caller and holds the finished file after TIFFClose, since MemClose frees
    // nothing.
    std::vector<uint8_t> bytes;
    // Shared by reads and writes. A seek may set it beyond the end of the bytes.
    toff_t at = 0;
};
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    // A position beyond the end leaves 0 bytes to read, where a plain subtraction of unsigned
    // values would wrap to a huge number.
    tmsize_t left = m->at < m->bytes.size() ? tmsize_t(m->bytes.size() - m->at) : 0;
    if (n > left) n = left;
    memcpy(buf, m->bytes.data() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    // Grows just when the write passes the end, so rewriting an earlier part keeps what follows. A
    // gap left by a seek is filled with zeros.
    if (m->at + toff_t(n) > m->bytes.size()) m->bytes.resize(size_t(m->at + toff_t(n)));
    memcpy(m->bytes.data() + m->at, buf, size_t(n));
    m->at += toff_t(n);
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemTiff*>(h);
    // The offset is unsigned, so a step backwards arrives as a very large number and the addition
    // wraps to the right place.
    m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : m->bytes.size() + off;
    return m->at;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemTiff*>(h)->bytes.size(); }
// 0 tells libtiff that there is no mapping, so it uses MemRead instead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}
// Starts at the beginning whatever was done before. The MemTiff is borrowed and has to stay alive
// until the TIFF is closed.
TIFF* MemOpen(MemTiff& m, const char* mode) {
    m.at = 0;
    return TIFFClientOpen("mem", mode, &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

// G3 strips made by tiffcp transcoded to G4 by FNG3toG4, beside libtiff decoding the strip
// to pixels and encoding them as G4, both in memory. Checks our G4 decodes to the same pixels.
void Transcode(const char* name, const std::string& make) {
    std::string dir = "/tmp/fax_bench";
    Run("mkdir -p " + dir);
    std::string pbm = dir + "/" + name + ".pbm", g3 = dir + "/" + name + "_g3.tif";
    if (Run(make + " " + pbm) != 0 || Run("pnmtotiff -none " + pbm + " > " + dir + "/src.tif") != 0 ||
        Run("tiffcp -c g3 -r 1000000 " + dir + "/src.tif " + g3) != 0) {
        printf("%s: could not make the page\n", name);
        return;
    }
    MemTiff src;
    {
        FILE* f = fopen(g3.c_str(), "rb");
        if (!f) return;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) src.bytes.insert(src.bytes.end(), buf, buf + n);
        fclose(f);
    }
    // The "m" in the mode turns off memory mapping in libtiff.
    TIFF* t = MemOpen(src, "rm");
    if (!t) return;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint8_t> coded(size_t(TIFFRawStripSize(t, 0)));
    TIFFReadRawStrip(t, 0, coded.data(), tmsize_t(coded.size()));
    std::vector<uint8_t> pixels(size_t(TIFFStripSize(t)));
    const int reps = 10;
    // Keeps the fastest pass and not the mean that Page uses, which makes single disturbed passes
    // harmless. The start value is larger than any real time.
    double best = 1e30, bestOurs = 1e30;
    // Room for G4 output larger than its input: 50000 coded bytes give a buffer of 204096.
    std::vector<uint8_t> g4(coded.size() * 4 + 4096);
    // Declared outside the loop because the size reported by the last pass is needed afterwards.
    FNG3toG4Rec rec{};
    int32_t result = 0;
    for (int i = 0; i < reps; ++i) {
        double t0 = Now();
        TIFFReadEncodedStrip(t, 0, pixels.data(), tmsize_t(pixels.size()));
        // A new empty file for each pass, so libtiff's time includes growing the vector but no
        // disk access.
        MemTiff out;
        TIFF* o = MemOpen(out, "w");
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, h);
        TIFFWriteEncodedStrip(o, 0, pixels.data(), tmsize_t(pixels.size()));
        TIFFClose(o);
        double t1 = Now();
        // Filled anew each time because the call writes its results, such as outputBytes, into the
        // same record.
        rec = FNG3toG4Rec{int32_t(coded.size()), int32_t(w), int32_t(h), int32_t(g4.size()), coded.data(), 0,
                          g4.data(), 0, 0, 0};
        result = FNG3toG4(&rec);
        double t2 = Now();
        if (t1 - t0 < best) best = t1 - t0;
        if (t2 - t1 < bestOurs) bestOurs = t2 - t1;
    }
    TIFFClose(t);
    std::vector<uint8_t> back;
    // Cut to the bytes really produced, as OurDecode takes the size of the vector as the length of
    // the coded data.
    g4.resize(size_t(rec.outputBytes));
    OurDecode(g4, int(w), int(h), true, &back);
    double mpx = double(w) * h / 1e6;
    printf("%s %ux%u, %zu G3 bytes to %d G4 bytes (result %d)\n", name, w, h, coded.size(), rec.outputBytes,
           result);
    printf("  G3 to G4             : ours %8.1f Mpx/s  libtiff decode+encode %8.1f Mpx/s  time ours/libtiff %.2f  pixels %s\n",
           mpx / bestOurs, mpx / best, bestOurs / best, back == pixels ? "equal" : "DIFFER");
}
} // namespace

int main() {
    MSG_Login(nullptr, MSG_MODE_QUIET);
    // Keeps libtiff's warnings out of the printed results.
    TIFFSetWarningHandler(nullptr);
    Page("fax", "convert -size 1728x2200 xc:white -fill black -stroke black "
                "-draw 'rectangle 100,100 1600,180' -draw 'circle 800,900 1000,1100' "
                "-draw 'line 0,0 1727,2199' -pointsize 30 "
                "-annotate +120+400 'The quick brown fox jumps over the lazy dog 0123456789' "
                "-annotate +120+600 'Invoice 4711, terms: net 30 days, page 1 of 1' "
                "-annotate +120+1500 'Signature ______________________  Date ________' "
                "+noise Impulse -monochrome");
    const std::string fax = "convert -size 1728x2200 xc:white -fill black -stroke black "
                            "-draw 'rectangle 100,100 1600,180' -draw 'circle 800,900 1000,1100' "
                            "-pointsize 30 -annotate +120+400 'The quick brown fox jumps over the lazy dog' "
                            "-annotate +120+1500 'Signature ______________________  Date ________' -monochrome";
    Transcode("fax_g3", fax);
    // An E-size drawing (34 x 44 in) at 200 dpi: a border, a grid of thin lines, hatched
    // areas, diagonals and blocks of lettering-like speckle.
    {
        // The width is a multiple of 8, so a row is exactly 850 bytes with no padding bits.
        const int w = 6800, h = 8800, bytes = w / 8;
        std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        std::string row(size_t(bytes), '\0');
        // A fixed start value gives the same speckle, and so the same page, on every run.
        uint32_t seed = 4711;
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), '\0');
            // The leftmost pixel is the highest bit and a set bit is black: x = 10 sets 0x20 in
            // byte 1.
            auto set = [&](int x) { if (x >= 0 && x < w) row[size_t(x / 8)] |= char(0x80 >> (x % 8)); };
            for (int x = 0; x < w; ++x) {
                bool border = (x >= 100 && x < 106) || (x >= w - 106 && x < w - 100) ||
                              (y >= 100 && y < 106) || (y >= h - 106 && y < h - 100);
                bool grid = (x % 850 < 2 || y % 1100 < 2) && x > 100 && x < w - 100 && y > 100 && y < h - 100;
                bool hatch = x > 1200 && x < 2600 && y > 5200 && y < 6600 && (x + y) % 24 < 3;
                // Scales x to the page height, so both lines run from corner to corner and cross
                // at x = 3400, y = 4400. The product stays below 60 million and fits an int.
                bool diag = std::abs(x * h / w - y) < 3 || std::abs((w - x) * h / w - y) < 3;
                if (border || grid || hatch || diag) set(x);
            }
            // Bands of 40 rows with gaps of 20 imitate lines of lettering.
            if (y > 7600 && y < 8500 && y % 60 < 40)
                for (int x = 4000; x < 6500; ++x) {
                    // Unsigned arithmetic wraps by definition, so the sequence is the same
                    // everywhere. The test below uses the upper bits, as the low bits of such a
                    // generator repeat quickly, and blackens about one pixel in five.
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) % 5 == 0) set(x);
                }
            pbm += row;
        }
        Run("mkdir -p /tmp/fax_bench");
        FILE* f = fopen("/tmp/fax_bench/drawing_e.pbm", "wb");
        if (f) {
            fwrite(pbm.data(), 1, pbm.size(), f);
            fclose(f);
        }
        // Transcode appends its own target name to the command, so a plain cp delivers the
        // finished drawing. If the file couldn't be written, cp fails and the page is reported as
        // not made.
        Transcode("drawing_g3", "cp /tmp/fax_bench/drawing_e.pbm");
    }
    Run("rm -rf /tmp/fax_bench");
    return 0;
}
