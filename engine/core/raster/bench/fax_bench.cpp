// G4 decoding and encoding against libtiff on the same pages, made at run time: a fax-like
// page drawn by ImageMagick. Prints Mpx/s of both and the ratios; checks equal pixels.
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/trl.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Sink {
    std::vector<uint8_t>* out;
    int64_t transitions = 0;
};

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
    Sink s{out};
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(coded.size()), coded.data()) |
                TRL_OpenG4G3toTBL(p, w, h, 0, 0, TRL_G4, nullptr);
    if (packed) r |= TRL_OpenTBLtoMSB(p, w);
    r |= ICL_AddTransToPipe(p, SinkProc, &s, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
}

int Run(const std::string& cmd) { return system(cmd.c_str()); }

void Page(const char* name, const std::string& make) {
    std::string dir = "/tmp/fax_bench";
    Run("mkdir -p " + dir);
    std::string pbm = dir + "/" + name + ".pbm", g4 = dir + "/" + name + ".tif";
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
    TIFFReadRawStrip(t, 0, coded.data(), rawSize);
    std::vector<uint8_t> theirs(size_t(TIFFStripSize(t)));
    const int reps = 20;
    double t0 = Now();
    for (int i = 0; i < reps; ++i) TIFFReadEncodedStrip(t, 0, theirs.data(), tmsize_t(theirs.size()));
    double libtiff = (Now() - t0) / reps;
    TIFFClose(t);

    t0 = Now();
    for (int i = 0; i < reps; ++i) OurDecode(coded, int(w), int(h), false, nullptr);
    double oursTbl = (Now() - t0) / reps;
    std::vector<uint8_t> packed;
    t0 = Now();
    for (int i = 0; i < reps; ++i) {
        packed.clear();
        OurDecode(coded, int(w), int(h), true, &packed);
    }
    double oursMsb = (Now() - t0) / reps;
    bool equal = packed == theirs;

    // Encoding: run tables (our working form) to G4 against libtiff's strip writer.
    std::vector<uint8_t> tables;
    {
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
        const int32_t* v = reinterpret_cast<const int32_t*>(tables.data());
        size_t n = tables.size() / 4, start = 0;
        for (size_t i = 0; i < n; ++i)
            if (v[i] == int32_t(w) + 1 && i + 2 < n && v[i + 1] == v[i] && v[i + 2] == v[i]) {
                // skip all copies of the terminator
                size_t e = i;
                while (e < n && v[e] == int32_t(w) + 1 && e - i < 4) ++e;
                lines.push_back({start, e});
                start = e;
                i = e - 1;
            }
    }
    struct Feed {
        const std::vector<uint8_t>* tables;
        const std::vector<std::pair<size_t, size_t>>* lines;
        size_t next;
    };
    auto encodeOurs = [&](std::vector<uint8_t>* out) {
        Feed f{&tables, &lines, 0};
        Sink s{out};
        PipeLine* p = ICL_OpenPipeLine();
        auto feed = [](PipeLine* pl, void* c, int32_t m) -> int32_t {
            auto* fd = static_cast<Feed*>(c);
            if (m != ICL_MSG_DATA) return ICL_SendMsg(pl, m);
            Trans* self = ICL_GetCurTrans(pl);
            while (fd->next < fd->lines->size()) {
                auto [a, b] = (*fd->lines)[fd->next++];
                ICL_StartOutList(pl);
                Msg* o = ICL_GetNextOutMsg(pl);
                o->owns = 0;
                o->data = const_cast<uint8_t*>(fd->tables->data()) + a * 4;
                o->length = uint32_t((b - a) * 4);
                int32_t r = ICL_SendMsg(pl, ICL_MSG_DATA);
                ICL_SetCurTrans(pl, self);
                if (r) return r;
            }
            return ICL_END;
        };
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
        TIFF* o = TIFFOpen(outPath.c_str(), "w");
        TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, h);
        TIFFWriteEncodedStrip(o, 0, theirs.data(), tmsize_t(theirs.size()));
        TIFFClose(o);
    }
    double libtiffEnc = (Now() - t0) / reps;
    std::vector<uint8_t> back;
    OurDecode(ourG4, int(w), int(h), true, &back);

    double mpx = double(w) * h / 1e6;
    printf("%s %ux%u, %zu coded bytes\n", name, w, h, coded.size());
    printf("  decode to run tables : ours %8.1f Mpx/s  libtiff %8.1f Mpx/s  ratio %.2f\n",
           mpx / oursTbl, mpx / libtiff, libtiff / oursTbl);
    printf("  decode to packed     : ours %8.1f Mpx/s  ratio %.2f  pixels %s\n", mpx / oursMsb,
           libtiff / oursMsb, equal ? "equal" : "DIFFER");
    printf("  encode from tables   : ours %8.1f Mpx/s  libtiff %8.1f Mpx/s (packed, with file) ratio %.2f  round trip %s\n",
           mpx / oursEnc, mpx / libtiffEnc, libtiffEnc / oursEnc, back == theirs ? "equal" : "DIFFER");
}

} // namespace

int main() {
    MSG_Login(nullptr, MSG_MODE_QUIET);
    TIFFSetWarningHandler(nullptr);
    Page("fax", "convert -size 1728x2200 xc:white -fill black -stroke black "
                "-draw 'rectangle 100,100 1600,180' -draw 'circle 800,900 1000,1100' "
                "-draw 'line 0,0 1727,2199' -pointsize 30 "
                "-annotate +120+400 'The quick brown fox jumps over the lazy dog 0123456789' "
                "-annotate +120+600 'Invoice 4711, terms: net 30 days, page 1 of 1' "
                "-annotate +120+1500 'Signature ______________________  Date ________' "
                "+noise Impulse -monochrome");
    return 0;
}
