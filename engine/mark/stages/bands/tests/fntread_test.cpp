// The FileNet image file read back: pages written by our FileNet writer come out of the
// tile source, through the Group 4 decoder and through the core's raster load, as the
// source page; every band the source hands on is Group 4 that libtiff decodes to its band;
// damaged tiles and cut files fail or read white with the data marked.
#include <filesystem>
#include <random>

#include "mark_stages.h"
#include "os/dialog.h"
#include "stage_harness.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/pil.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/stubs.h"

using namespace marktest;

namespace {

constexpr int32_t kFamily = 2304;

uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

void PutBe32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char(v >> (24 - 8 * k));
}

FLR_FileSpec Spec(const std::string& path) {
    FLR_FileSpec s{};
    const size_t slash = path.rfind('/');
    snprintf(s.folder, sizeof s.folder, "%s", path.substr(0, slash).c_str());
    snprintf(s.name, sizeof s.name, "%s", path.substr(slash + 1).c_str());
    return s;
}

markkit::Page Crop(const markkit::Page& src, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    markkit::Page p;
    p.width = w, p.lines = h;
    p.bits.assign(p.Stride() * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (src.Black(x0 + x, y0 + y)) p.bits[size_t(y) * p.Stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    return p;
}

struct FileNet : ::testing::Test {
    EngineWithMark engine;
    std::string d = TempDir("fntread");
    void SetUp() override {
        for (const char* t : {"tiffcp", "pnmcut"})
            if (!Have(t)) GTEST_SKIP() << t << " missing";
        MSG_Login(nullptr, MSG_MODE_LOG);
        HEL_OpenHeaderLib();
    }
    void TearDown() override {
        HEL_CloseHeaderLib();
        std::filesystem::remove_all(d);
    }

    // A text page with noise where its code would outgrow its pixels: in the first band of
    // the narrow third column and in a band of the short second row.
    markkit::Page Text(int32_t w, int32_t h) {
        const std::string pbm = d + "/page.pbm";
        int status = -1;
        Shell(markkit::Python() + "text " + pbm + " " + std::to_string(w) + " " + std::to_string(h) + " 2", &status);
        EXPECT_EQ(status, 0);
        markkit::Page page = markkit::ReadPbm(pbm);
        std::mt19937 rng(5);
        auto noise = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < std::min(y1, h); ++y)
                for (int32_t x = x0; x < std::min(x1, w); ++x)
                    if (rng() & 1) page.bits[size_t(y) * page.Stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        };
        noise(2048, w, 0, 64);
        noise(0, 1024, 1088, 1152);
        return page;
    }

    // The page through the Group 4 coder into our FileNet writer; the file's bytes.
    Bytes Write(const markkit::Page& page, int32_t turn = 0) {
        OBJ_Object* header = HEL_AllocateHeader();
        Header* h = HEL_Data(header);
        h->format = kFamily | 7;
        h->rotation = turn;
        h->width = h->imageWidth = page.width;
        h->length = page.lines;
        h->imageLength = uint32_t(page.lines);
        h->xres = h->yres = 300;
        Source src;
        for (int32_t y = 0; y < page.lines; ++y)
            src.groups.push_back({Bytes(reinterpret_cast<const char*>(page.bits.data()) + size_t(y) * page.Stride(),
                                        page.Stride())});
        const std::string path = d + "/page.fnt";
        std::filesystem::remove(path);
        FLR_FileSpec s = Spec(path);
        OBJ_Object* f = nullptr;
        EXPECT_EQ(FLR_OpenFile(&s, FLR_CREATE | FLR_RANDOM, &f), 0);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB);
        r |= TRL_OpenMSBtoTBL(p, page.width);
        r |= TRL_OpenTBLtoGR4(p, page.lines, page.width, 64, 1024, 32);
        r |= TRL_OpenFileNetWrite(p, f, h, 64);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);  // the raw bands are written here
        FLR_Close(f);
        OBJ_DestroyObjectTrace(header, VX_HERE);
        return ReadFile(path);
    }

    // The page as a file turned by `turn`: its remainder tiles first where the turn puts them.
    // Each tile is written by our writer as a page of its own and set into the page's file.
    Bytes Turned(const markkit::Page& src, int32_t turn) {
        auto sizes = [](int32_t total, bool restFirst) {
            std::vector<int32_t> v(size_t((total + 1023) / 1024), 1024);
            if (total % 1024) v[restFirst ? 0 : v.size() - 1] = total % 1024;
            return v;
        };
        const std::vector<int32_t> cols = sizes(src.width, turn == 90 || turn == 180);
        const std::vector<int32_t> rows = sizes(src.lines, turn == 180 || turn == 270);
        const Bytes whole = Write(src, turn);
        const uint32_t start = Be32(whole, 12);
        const size_t count = cols.size() * rows.size();
        Bytes dir(8 * count, 0), tiles;
        int32_t y = 0;
        for (size_t r = 0; r < rows.size(); y += rows[r++]) {
            int32_t x = 0;
            for (size_t c = 0; c < cols.size(); x += cols[c++]) {
                const Bytes one = Write(Crop(src, x, y, cols[c], rows[r]));
                const uint32_t at = Be32(one, 12), d = at + 40;
                const size_t k = r * cols.size() + c;
                PutBe32(dir, 8 * k, uint32_t(40 + dir.size() + tiles.size()));
                PutBe32(dir, 8 * k + 4, Be32(one, d + 4));
                tiles += one.substr(at + Be32(one, d), Be32(one, d + 4));
            }
        }
        Bytes file = whole.substr(0, start + 40) + dir + tiles;
        PutBe32(file, 16, uint32_t(file.size() - start));
        file[start + 13] = char(turn == 90 ? 3 : turn == 180 ? 2 : 1); // the turn our writer leaves out
        return file;
    }

    // The file's header read by the format's reader, and the file left at its tiles.
    struct Opened {
        OBJ_Object* file = nullptr;
        OBJ_Object* header = nullptr;
        Header* h = nullptr;
        ~Opened() {
            if (header) OBJ_DestroyObjectTrace(header, VX_HERE);
            if (file) FLR_Close(file);
        }
    };
    void Open(const Bytes& bytes, Opened& o) {
        const std::string path = d + "/read.fnt";
        WriteFile(path, bytes);
        FLR_FileSpec s = Spec(path);
        ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &o.file), 0);
        o.header = HEL_AllocateHeader();
        ASSERT_EQ(HEL_ReadSpecialFormatHeader(o.header, kFamily, o.file), 0);
        o.h = HEL_Data(o.header);
        int32_t high = 0;
        FLR_Seek(o.file, int32_t(o.h->stripOffsets[0]), &high, FLR_SEEK_SET);
    }

    // The tile source's bands, one group of one band per tile column each data call.
    int32_t Bands(const Bytes& bytes, Sink& sink) {
        Opened o;
        Open(bytes, o);
        if (HasFatalFailure()) return -99;
        sink.per = size_t((o.h->width + 1023) / 1024);
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = TRL_OpenFileNetRead(p, o.file, o.h);  // through the core's stub
        r |= ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
        EXPECT_EQ(r, 0);
        r = ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        return r;
    }

    // The file through the tile source and the Group 4 decoder; the pump's result.
    int32_t Decode(const Bytes& bytes, markkit::Page* page, int32_t* dataError = nullptr) {
        Opened o;
        Open(bytes, o);
        if (HasFatalFailure()) return -99;
        const int32_t w = o.h->width, l = o.h->length;
        Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = TRL_OpenFileNetRead(p, o.file, o.h);
        r |= TRL_OpenFlipBits(p, 0);
        r |= TRL_OpenG4G3toTBL(p, w, l, 1024, 64, TRL_G4STRIP, nullptr);
        r |= TRL_OpenG4G3Combine(p);
        r |= TRL_OpenTBLtoMSB(p, w);
        r |= ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
        EXPECT_EQ(r, 0);
        r = ICL_PoolCopy(p);
        if (dataError) *dataError = p->dataError;
        ICL_ClosePipeLine(p);
        page->width = w, page->lines = 0;
        page->bits.clear();
        for (const Bytes& b : Flat(sink)) {
            page->bits.insert(page->bits.end(), b.begin(), b.begin() + long(std::min(b.size(), page->Stride())));
            ++page->lines;
        }
        return r;
    }

    // The file through the core's raster load: the store's lines.
    markkit::Page Load(const Bytes& bytes) {
        Opened o;
        Open(bytes, o);
        markkit::Page page;
        if (HasFatalFailure()) return page;
        int32_t high = 0;
        FLR_Seek(o.file, 0, &high, FLR_SEEK_SET);
        int16_t code = 0;
        OBJ_Object* store = PIL_RasterLoad(o.file, o.header, nullptr, &code);
        EXPECT_NE(store, nullptr) << code;
        if (!store) return page;
        Rast* rast = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
        Sink sink;
        PipeLine* p = ICL_OpenPipeLine();
        RSL_Rect whole{0, rast->width - 1, 0, rast->length - 1};
        int32_t form = -1, n = 0, w = 0;
        int32_t r = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
        if (r == 0 && form != TRL_TBL) r = TRL_OpenG4G3toTBL(p, rast->width, rast->length, 1024, 64, form, nullptr) |
                                            TRL_OpenG4G3Combine(p);
        r |= ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_TBL);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        page = markkit::FromTables(Flat(sink), rast->width);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        return page;
    }

    // The band, bits turned back, wrapped by the raw-G4 oracle and decoded by tiffcp.
    markkit::Page Peer(Bytes g4, int32_t width, int32_t lines) {
        icl_FlipBits(reinterpret_cast<uint8_t*>(g4.data()), int32_t(g4.size()));
        WriteFile(d + "/band.g4", g4);
        int status = -1;
        Shell("/usr/bin/python3 " + markkit::KitDir() + "/g4_oracle.py " + d + "/band.g4 " + std::to_string(width) + " " +
                  std::to_string(lines) + " " + d + "/band.pbm",
              &status);
        EXPECT_EQ(status, 0);
        return markkit::ReadPbm(d + "/band.pbm");
    }
};

// 2500 x 1500: three columns (the third 452 pixels wide) and two rows (the second 476
// lines long) of tiles; bands of noise are kept raw and come back through the close.
TEST_F(FileNet, WrittenPagesReadBackAsTheirSource) {
    const markkit::Page src = Text(2500, 1500);
    ASSERT_EQ(src.width, 2500);
    const Bytes file = Write(src);
    ASSERT_GT(file.size(), 1000u);
    // Directory behind the 40-byte image header; per tile the mark, bands and their lines.
    const uint32_t start = Be32(file, 12), dir = start + 40;
    int raw = 0;
    for (int32_t t = 0; t < 6; ++t) {
        const size_t tile = start + Be32(file, dir + 8 * size_t(t));
        ASSERT_EQ(Be32(file, tile), 0x33323349u);
        const uint32_t bands = Be32(file, tile + 4);
        int32_t lines = 0;
        for (uint32_t b = 0; b < bands; ++b) {
            lines += uint8_t(file[tile + 8 + 4 * b + 1]);
            raw += file[tile + 8 + 4 * b] == 1;
        }
        EXPECT_EQ(lines, t < 3 ? 1024 : 476) << t;
    }
    EXPECT_EQ(raw, 2);

    markkit::Page back;
    int32_t dataError = -1;
    EXPECT_EQ(Decode(file, &back, &dataError), 0);
    EXPECT_EQ(dataError, 0);
    EXPECT_EQ(back.lines, 1500);
    EXPECT_TRUE(back.bits == src.bits);
    const markkit::Page loaded = Load(file);
    EXPECT_EQ(loaded.width, 2500);
    EXPECT_EQ(loaded.lines, 1500);
    EXPECT_TRUE(loaded.bits == src.bits);

    // The narrow column's bands, raw ones included, as libtiff decodes them.
    Sink sink;
    ASSERT_EQ(Bands(file, sink), 0);
    ASSERT_EQ(sink.got.size(), 16u + 8u);
    for (size_t k = 0; k < sink.got.size(); ++k) {
        ASSERT_EQ(sink.got[k].size(), 3u);
        const int32_t top = int32_t(k) * 64, lines = std::min(64, 1500 - top);
        EXPECT_TRUE(Peer(sink.got[k][2], 452, lines).bits == Crop(src, 2048, top, 452, lines).bits) << k;
    }
}

// Our writer lays its remainder tiles last whatever the page's turn, so its files say they are
// unturned and load to the written pixels.
TEST_F(FileNet, PagesWrittenAtATurnLoadAsWritten) {
    const markkit::Page src = Text(2500, 1500);
    for (int32_t turn : {0, 90, 180, 270}) {
        const Bytes file = Write(src, turn);
        ASSERT_GT(file.size(), 1000u);
        EXPECT_EQ(uint8_t(file[Be32(file, 12) + 13]) & 3, 0) << turn;
        const markkit::Page loaded = Load(file);
        EXPECT_EQ(loaded.width, 2500) << turn;
        EXPECT_EQ(loaded.lines, 1500) << turn;
        EXPECT_TRUE(loaded.bits == src.bits) << turn;
    }
}

// Turned files hold their remainders in the first column (90, 180) and row (180, 270): the
// raster load places every tile where it lies, the short band of a short first row included.
TEST_F(FileNet, TurnedFilesLoadAsTheirSource) {
    const markkit::Page src = Text(2500, 1500);
    for (int32_t turn : {90, 180, 270}) {
        const markkit::Page loaded = Load(Turned(src, turn));
        EXPECT_EQ(loaded.width, 2500) << turn;
        EXPECT_EQ(loaded.lines, 1500) << turn;
        EXPECT_TRUE(loaded.bits == src.bits) << turn;
    }
}

TEST_F(FileNet, DamagedTilesFailAndCutFilesReadWhite) {
    const markkit::Page src = Text(1100, 1100);
    const Bytes file = Write(src);
    const uint32_t start = Be32(file, 12), dir = start + 40;
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(mode | MSG_MODE_SHOW);
    markkit::Page back;
    // A tile mark that is not one, a band count past the tile, a refused band type.
    for (int k = 0; k < 3; ++k) {
        Bytes bad = file;
        const size_t tile = start + Be32(file, dir + 8);
        if (k == 0) bad[tile + 3] = 'J';
        if (k == 1) PutBe32(bad, tile + 4, 0x10000000);
        if (k == 2) bad[tile + 8] = 4;
        EXPECT_EQ(Decode(bad, &back), ICL_BRANCH_DONE) << k;
        // The show bit cleared for the run is back after the close.
        EXPECT_EQ(MSG_GetCurMode(), mode | MSG_MODE_SHOW) << k;
    }
    MSG_ChangeMode(mode);
    os::dialog::ClearAnswers();
    // A directory cut short fails at the start.
    EXPECT_EQ(Decode(file.substr(0, dir + 12), &back), ICL_BRANCH_DONE);

    // Cut inside the second row of tiles: the first row as written, the rest white.
    const uint32_t secondRow = std::min(Be32(file, dir + 16), Be32(file, dir + 24));
    ASSERT_GT(secondRow, Be32(file, dir + 8));
    int32_t dataError = 0;
    EXPECT_EQ(Decode(file.substr(0, start + secondRow + 10), &back, &dataError), 0);
    EXPECT_EQ(dataError, 1);
    ASSERT_EQ(back.lines, 1100);
    const size_t top = src.Stride() * 1024;
    EXPECT_TRUE(std::equal(back.bits.begin(), back.bits.begin() + long(top), src.bits.begin()));
    EXPECT_TRUE(std::all_of(back.bits.begin() + long(top), back.bits.end(), [](uint8_t b) { return b == 0; }));
}

} // namespace
