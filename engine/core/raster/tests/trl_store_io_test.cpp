// Pipelines into and out of raster stores, and the nibble form of run tables.
#include "fax_testutil.h"
#include "stage_testutil.h"

#include <random>

#include "vx/cfg.h"

namespace {

using namespace rastertest;

// The record behind a store handle. The tests below read its fields to see how data was kept, and
// also set some (data type, tile length, read option) without going through a store call.
Rast* Rec(OBJ_Object* o) { return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE)); }

// The room counts table entries, while the result of the unpacking counts bytes, hence the
// division by 4. A refused line comes back as an empty table, which no accepted line can give,
// since each ends in terminators.
std::vector<int32_t> Unpack(const std::string& bytes, int32_t room = 64000) {
    std::vector<int32_t> t(size_t(room) + 4);
    int32_t n = TRL_NTBL_to_TBL(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                t.data(), room);
    if (n < 0) return {};
    t.resize(size_t(n / 4));
    return t;
}

std::string Pack(std::vector<int32_t> table) {
    std::string out(65536, '\0');
    int32_t n = TRL_TBL_to_NTBL(table.data(), int32_t(table.size()),
                                reinterpret_cast<uint8_t*>(out.data()), int32_t(out.size()));
    // A text that equals none of the expected packings, so a refusal shows up as a plain mismatch.
    if (n < 0) return "<fail>";
    out.resize(size_t(n));
    return out;
}

// Each entry is stored as its distance from the one before, in hex digits without leading zeros. A
// 0 nibble says that another digit of the same value follows, and an odd count is padded with 0.
// So 3, 5, 11 gives the distances 3, 2, 6 and the nibbles 3 2 6 0; 101 is 0x65 and gives 6 0 5 0.
// The terminator is written once, its repeats not at all.
TEST(TrlStoreIo, NibbleLinesPackAsDigitStrings) {
    struct Case {
        const char* what;
        std::vector<int32_t> table; // with three terminators
        std::string bytes;
    } cases[] = {
        {"white line of 100", {101, 101, 101}, std::string("\x60\x50", 2)},
        {"one-digit pairs", {3, 5, 11, 11, 11}, std::string("\x32\x60", 2)},
        {"low value with a 0 digit", {1, 17, 20, 20, 20}, std::string("\x11\x00\x30", 3)},
        {"high value with a 0 digit", {16, 21, 21, 21}, std::string("\x10\x05", 2)},
        {"black to the edge closes at the terminator", {4, 9, 9, 9, 9}, std::string("\x45", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pack(c.table), c.bytes);
    }
    // Unpacked, a line ends in four copies of width + 1.
    EXPECT_EQ(Unpack(std::string("\x60\x50", 2)), (std::vector<int32_t>{101, 101, 101, 101}));
    // Back from nibbles: 1 is the first entry, 1 0 0 is 0x10 and gives 1 + 16 = 17, then 3 gives
    // 20, which is written four times as the line end.
    EXPECT_EQ(Unpack(std::string("\x11\x00\x30", 3)), (std::vector<int32_t>{1, 17, 20, 20, 20, 20}));

    // A fixed seed keeps the 200 lines the same in each run.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        int32_t width = 1 + int32_t(rng() % 5000);
        std::vector<int32_t> t;
        // Odd rounds step by 1 to 3 pixels, so distances after the first fit one digit and tables
        // grow long; even rounds step by up to 700, which needs up to three digits. When the first
        // position falls beyond the width the line stays white.
        for (int32_t x = 1 + int32_t(rng() % 40); x <= width; x += 1 + int32_t(rng() % (round % 2 ? 3 : 700)))
            t.push_back(x);
        for (int k = 0; k < 3; ++k) t.push_back(width + 1);
        std::vector<int32_t> want = t;
        // Packing is given three terminators and unpacking writes four, so the expected table is
        // one entry longer than the input.
        want.push_back(width + 1);
        ASSERT_EQ(Unpack(Pack(t)), want) << "width " << width;
    }
}

TEST(TrlStoreIo, BadNibbleLinesAreRefused) {
    EXPECT_TRUE(Unpack(std::string("\x05", 1)).empty());                       // starts with 0
    // The digit 1 followed by eight continued zeros makes nine hex digits, 36 bits.
    EXPECT_TRUE(Unpack(std::string("\x10\x00\x00\x00\x00\x00\x00\x00\x00", 9)).empty()); // > 32 bits
    // The first entry is 7; the second is 0xF0000001, which together with 7 no longer fits a
    // signed 32-bit position.
    EXPECT_TRUE(Unpack(std::string("\x7f\x00\x00\x00\x00\x00\x00\x01", 8)).empty());     // sum overflows
    // Six one-digit distances and three more copies of the last entry need nine entries, one above
    // the room of 8. The four distances of the next line need seven and fit.
    EXPECT_TRUE(Unpack(std::string("\x11\x11\x11", 3), 8).empty());             // more than the room
    EXPECT_EQ(Unpack(std::string("\x11\x11", 2), 8).size(), 7u);
}

// Pbm rows through run tables into a store, and back out of it.
struct PageRun {
    std::string page;
    Pnm src;
};

// Clears the padding bits after the last pixel of each row. It is applied to the expected side
// only, so rows read from a store must have zero padding of their own.
std::string Clean(const Pnm& p) {
    std::string s = p.raster;
    size_t bytes = size_t((p.width + 7) / 8);
    // At width 333 five pixels are left in the last byte and the mask is 0xF8. The outer remainder
    // matters for widths that are a multiple of 8: it makes the shift 0, where a shift of 8 would
    // wipe the last byte.
    uint8_t mask = uint8_t(0xFF << ((8 - p.width % 8) % 8));
    for (size_t at = bytes - 1; at < s.size(); at += bytes) s[at] = char(uint8_t(s[at]) & mask);
    return s;
}

// The tile size is given as the whole page, so the page is one tile in slot 0. The caller owns the
// store and destroys it. The results are or-ed together, so one failed open is enough to skip the
// copy, but the pipeline is closed either way.
OBJ_Object* StorePage(const Pnm& src) {
    Cutter cut{(src.width + 7) / 8, {}};
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                TRL_OpenMSBtoTBL(p, src.width) |
                TRL_OpenRSLWrite(p, src.height, src.width, src.height, src.width, &store);
    EXPECT_EQ(r, 0);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return store;
}

struct ReadBack {
    std::vector<std::string> lines;
    // The form starts at a value that is neither a table form nor TRL_NONE, so a read that leaves
    // it untouched is noticed.
    int32_t form = -2, nLines = 0, nPixels = 0, result = 0;
    RSL_Rect rect{};
};

ReadBack ReadStore(OBJ_Object* store, RSL_Rect rect, int32_t width) {
    ReadBack b;
    Collected out;
    PipeLine* p = ICL_OpenPipeLine();
    // The rectangle is a copy that the call may change: its first line moves up to the restart
    // point where decoding begins. The changed one is kept for the caller, who needs it to know
    // which row the first collected line is.
    b.result = TRL_OpenRSLRead(p, &b.form, &rect, &b.nLines, &b.nPixels, 0, store, nullptr);
    b.rect = rect;
    // Stages are added only while the previous one succeeded, so a failed read leaves the lines
    // empty.
    if (b.result == 0 && TRL_OpenTBLtoMSB(p, width) == 0 && AddCollect(p, &out) == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    b.lines = out.messages;
    return b;
}

TEST(TrlStoreIo, RunTablesGoThroughANibbleStoreWithRestartPoints) {
    Pnm src = ReadPnm(BusyPage(333, 40, "store_io_page"));
    OBJ_Object* store = StorePage(src);
    ASSERT_NE(store, nullptr);
    Rast* r = Rec(store);
    // Run tables went in, but the store keeps them in the nibble form.
    EXPECT_EQ(r->dataType, TRL_NTBL);
    EXPECT_EQ(r->tileLength, 40);
    EXPECT_EQ(r->tileWidth, 333);
    std::vector<int32_t> restart;
    for (RSL_SS* s = r->slots[0].firstSS; s; s = s->next) restart.push_back(s->firstLine);
    EXPECT_EQ(restart, (std::vector<int32_t>{15, 31}));

    ReadBack all = ReadStore(store, {0, 332, 0, 39}, src.width);
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(all.form, TRL_TBL);
    EXPECT_EQ(all.nLines, 40);
    EXPECT_EQ(all.nPixels, 333);
    EXPECT_EQ(all.rect.firstLine, 0);
    EXPECT_TRUE(Join(all.lines) == Clean(src));

    // From line 20 the read starts one line up, at the restart point of line 15.
    ReadBack part = ReadStore(store, {0, 332, 20, 39}, src.width);
    EXPECT_EQ(part.result, 0);
    EXPECT_EQ(part.rect.firstLine, 15);
    ASSERT_EQ(part.lines.size(), 25u);
    size_t row = (src.width + 7) / 8;
    EXPECT_TRUE(Join(part.lines) == Clean(src).substr(15 * row));
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST(TrlStoreIo, AStoreOfReversedG4IsFlippedBeforeDecoding) {
    Pnm src = ReadPnm(BusyPage(200, 30, "store_io_g4"));
    Cutter cut{(src.width + 7) / 8, {}};
    Collected coded;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &cut) |
                  TRL_OpenMSBtoTBL(p, src.width) | TRL_OpenTBLtoGR4MSB(p, src.height, src.width) |
                  AddCollect(p, &coded),
              0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    std::string g4 = Join(coded.messages);
    // Reverses the bits of each byte in place, turning the coder's output into the form that the
    // store is labelled with below.
    icl_FlipBits(reinterpret_cast<uint8_t*>(g4.data()), int32_t(g4.size()));

    OBJ_Object* store = RSL_AllocRast(src.width, src.height, src.width, 1);
    Rast* r = Rec(store);
    // The store is filled by hand because the pipeline sink refuses this form, as a later test
    // checks. Type and tile length therefore have to be set here; the single block covers the full
    // height.
    r->dataType = TRL_G4LSB;
    r->tileLength = src.height;
    RSL_Rect whole{0, 0, 0, 0};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_WRITE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(RSL_AddBlock(h, 0, int32_t(g4.size()), g4.data()), 0);
    RSL_CloseRast(h);

    ReadBack b = ReadStore(store, {0, src.width - 1, 0, src.height - 1}, src.width);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.form, TRL_TBL);
    EXPECT_TRUE(Join(b.lines) == Clean(src));
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

// A source of fixed messages that says it emits `form`.
int32_t AddChunks(PipeLine* p, Chunks* c, int32_t form) {
    // The form is only a label on the source: the messages need not be valid data of that form.
    // The pipe holds a pointer to the chunks, so they must outlive the copy.
    return ICL_AddTransToPipe(p, ChunksProc, c, 0, ICL_KIND_SOURCE, form);
}

TEST(TrlStoreIo, CodedDataIsStoredAsItCameAndReadBackBlockByBlock) {
    // The bytes are not real fax data, so the test passes only if nothing decodes them on the way.
    // The middle message is longer than 65,535 bytes.
    Chunks parts{{std::string(5000, 'a'), std::string(70000, 'b'), "c"}};
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(AddChunks(p, &parts, TRL_G4) | TRL_OpenRSLWrite(p, 100, 64, 100, 64, &store), 0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Rec(store)->dataType, TRL_G4);

    Collected out;
    RSL_Rect rect{0, 63, 0, 99};
    int32_t lines = 0, pixels = 0;
    p = ICL_OpenPipeLine();
    // This source hands out the stored bytes themselves, where TRL_OpenRSLRead would add the
    // stages that decode them. Only the joined bytes are compared, so message borders may differ.
    ASSERT_EQ(TRL_OpenRSLSource(p, &rect, &lines, &pixels, store, nullptr) | AddCollect(p, &out), 0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(lines, 100);
    EXPECT_EQ(pixels, 64);
    EXPECT_TRUE(Join(out.messages) == parts.parts[0] + parts.parts[1] + parts.parts[2]);
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST(TrlStoreIo, FormsAStoreCannotKeepAreRefused) {
    for (int32_t form : {int32_t(TRL_RGB), int32_t(TRL_PBITTILE), int32_t(TRL_CC1), int32_t(TRL_FORM20), int32_t(TRL_MHLSB), 40}) {
        SCOPED_TRACE(form);
        Chunks none;
        // A non-null start value shows that a refused open clears the handle itself.
        OBJ_Object* store = reinterpret_cast<OBJ_Object*>(1);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(AddChunks(p, &none, form), 0);
        EXPECT_EQ(TRL_OpenRSLWrite(p, 10, 10, 10, 10, &store), -1);
        EXPECT_EQ(store, nullptr);
        ICL_ClosePipeLine(p);
    }
    // The sink alone refuses the bit-reversed fax forms too.
    Chunks none;
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(AddChunks(p, &none, TRL_G4LSB), 0);
    EXPECT_EQ(TRL_OpenRSLSink(p, 10, 10, 10, 10, &store), -1);
    ICL_ClosePipeLine(p);
    // Reading a form no stage turns back into lines gives form -1.
    OBJ_Object* rgb = RSL_AllocRast(10, 10, 10, 1);
    Rec(rgb)->dataType = TRL_RGB;
    // Starts at 0 so that the check for TRL_NONE proves the failing call wrote it.
    int32_t form = 0;
    RSL_Rect rect{0, 9, 0, 9};
    p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenRSLRead(p, &form, &rect, nullptr, nullptr, 0, rgb, nullptr), -1);
    EXPECT_EQ(form, TRL_NONE);
    ICL_ClosePipeLine(p);
    OBJ_DestroyObjectTrace(rgb, VX_HERE);
}

TEST(TrlStoreIo, ChainJoinsOrDropsTheNewStoreAtClose) {
    for (int32_t failed : {0, 1}) {
        SCOPED_TRACE(failed);
        OBJ_Object* base = RSL_AllocRast(10, 10, 10, 1);
        OBJ_Object* fresh = RSL_AllocRast(10, 10, 10, 1);
        Chunks parts{{"xy"}};
        Collected out;
        PipeLine* p = ICL_OpenPipeLine();
        // The stage lets the data through unchanged in both cases; the flag decides only what
        // becomes of the new store.
        ASSERT_EQ(AddChunks(p, &parts, TRL_G4) | TRL_OpenRSLChain(p, base, &fresh, &failed) |
                      AddCollect(p, &out),
                  0);
        ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        EXPECT_EQ(Join(out.messages), "xy");
        if (failed) {
            EXPECT_EQ(fresh, nullptr);
            EXPECT_EQ(RSL_GetNext(base), nullptr);
        } else {
            EXPECT_EQ(RSL_GetNext(base), fresh);
        }
        // Only the base is destroyed here: after a failure the new handle is null, otherwise the
        // new store hangs on the base.
        OBJ_DestroyObjectTrace(base, VX_HERE);
    }
    // With no pipe and no stores the call succeeds and has nothing to do.
    EXPECT_EQ(TRL_OpenRSLChain(nullptr, nullptr, nullptr, nullptr), 0);
}

// With bit 0x2 of the optimised mode run tables are kept VAD-coded and read back the same.
TEST(TrlStoreIo, OptimisedModeKeepsVadLines) {
    auto* settings = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(settings, nullptr);
    const int32_t saved = settings->optMode;
    settings->optMode = saved | 0x2;
    Pnm src = ReadPnm(BusyPage(333, 90, "store_io_vad"));
    OBJ_Object* store = StorePage(src);
    // The settings are shared by all tests in the process, so the mode is put back at once. The
    // read below then has to recognise the lines by the store's data type, not by the mode.
    settings->optMode = saved;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Rec(store)->dataType, TRL_G4SS);
    ReadBack all = ReadStore(store, {0, 332, 0, 89}, src.width);
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(all.form, TRL_TBL);
    EXPECT_TRUE(Join(all.lines) == Clean(src));
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

TEST(TrlStoreIo, HalfScaleForWholeReducedReads) {
    OBJ_Object* store = RSL_AllocRast(400, 300, 400, 1);
    ASSERT_NE(store, nullptr);
    struct Case {
        double scale;
        int32_t option;
        RSL_Rect rect;
        int32_t want;
    } cases[] = {
        {0.25, 0, {0, 399, 0, 299}, 1},
        {0.3, 0, {0, 399, 0, 299}, 0},
        {0.3, 1, {0, 399, 0, 299}, 1},
        {0.6, 1, {0, 399, 0, 299}, 0},
        {0.1, 0, {0, 399, 1, 299}, 0}, // not the whole store
    };
    // An answer of 1 also doubles the map's scale, 0.25 becoming 0.5, because the half-size read
    // already does the other half of the reduction. Callers must not correct the scale again. The
    // cases place the limit between 0.25 and 0.3 for option 0, and between 0.3 and 0.6 for option
    // 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Each case needs a new map, since the call may change it; the store is reused, so its
        // option is set again each time.
        MPL_Map* map = MPL_AllocMap();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(MPL_SetMap(c.scale, 1.0, 0, 0, map), 0);
        Rec(store)->readOption = c.option;
        EXPECT_EQ(TRL_RSLUseHalfScale(store, map, &c.rect), c.want);
        double after = 0;
        MPL_GetScale(map, &after);
        EXPECT_NEAR(after, c.want ? c.scale * 2 : c.scale, 1e-6);
        MPL_FreeMap(map);
    }
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

// A coded store read from the top records restart points every 64 lines; a later read from
// line 1000 starts at the one of line 960 and gives pamcut's rows.
TEST(TrlStoreIo, CodedStoresGetRestartPointsWhileRead) {
    REQUIRE_PEER("/usr/bin/pamcut");
    std::string page = FaxPage(1728, 1100);
    Pnm src = ReadPnm(page);
    std::string want = Path("store_io_cut.pbm");
    // Both bounds are inclusive: 1099 - 960 + 1 = 140 rows.
    ASSERT_EQ(rastertest::Run({"pamcut", "-top", "960", "-bottom", "1099", page}, want), 0);
    Pnm cut = ReadPnm(want);
    auto* settings = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const int32_t saved = settings->optMode;
    for (int32_t vad : {0, 1}) {
        SCOPED_TRACE(vad);
        Cutter lines{(src.width + 7) / 8, {}};
        OBJ_Object* store = nullptr;
        PipeLine* p = ICL_OpenPipeLine();
        int32_t r = TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &lines) |
                    TRL_OpenMSBtoTBL(p, src.width);
        if (!vad) r |= TRL_OpenTBLtoGR4MSB(p, src.height, src.width);
        // The bit is set or cleared outright, whatever the saved mode holds. It is needed only
        // while the write stage is opened, and it is restored before the assertion, which would
        // otherwise leave the test with the shared mode changed.
        settings->optMode = vad ? saved | 0x2 : saved & ~0x2;
        r |= TRL_OpenRSLWrite(p, src.height, src.width, src.height, src.width, &store);
        settings->optMode = saved;
        ASSERT_EQ(r, 0);
        ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(Rec(store)->dataType, vad ? TRL_G4SS : TRL_G4);
        // Unlike the nibble store, a coded store has no restart points after writing. The full
        // read below creates them, so it must come before the partial one.
        EXPECT_EQ(Rec(store)->slots[0].firstSS, nullptr);

        ReadBack all = ReadStore(store, {0, src.width - 1, 0, src.height - 1}, src.width);
        EXPECT_EQ(all.result, 0);
        EXPECT_TRUE(Join(all.lines) == Clean(src));
        std::vector<int32_t> points;
        for (RSL_SS* s = Rec(store)->slots[0].firstSS; s; s = s->next) points.push_back(s->firstLine);
        std::vector<int32_t> every;
        // For 1,100 lines this gives 17 points, from 64 to 1088.
        for (int32_t l = 64; l < src.height; l += 64) every.push_back(l);
        EXPECT_EQ(points, every);

        ReadBack part = ReadStore(store, {0, src.width - 1, 1000, src.height - 1}, src.width);
        EXPECT_EQ(part.result, 0);
        EXPECT_EQ(part.rect.firstLine, 960);
        ASSERT_EQ(part.lines.size(), 140u);
        EXPECT_TRUE(Join(part.lines) == Clean(cut));
        OBJ_DestroyObjectTrace(store, VX_HERE);
    }
}

// T.6 tiles kept as the coder makes them, a strip per tile across, read back as lines.
TEST(TrlStoreIo, TiledG4StoresReadBackAsLines) {
    Pnm src = ReadPnm(FaxPage(1536, 700));
    Cutter lines{(src.width + 7) / 8, {}};
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(src.raster.size()), src.raster.data()) | AddCutter(p, &lines) |
                  TRL_OpenMSBtoTBL(p, src.width) | TRL_OpenTBLtoGR4(p, src.height, src.width, 512, 512, 32) |
                  TRL_OpenFlipBits(p, 0) | TRL_OpenRSLWrite(p, src.height, src.width, 512, 512, &store),
              0);
    ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Rec(store)->dataType, TRL_G4STRIP);
    // 1536 / 512 = 3 tiles side by side. Downwards 700 lines need two rows of tiles, the second
    // with only 188 lines of the page.
    EXPECT_EQ(Rec(store)->stripsAcross, 3);
    ReadBack all = ReadStore(store, {0, src.width - 1, 0, src.height - 1}, src.width);
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(all.form, TRL_TBL);
    // Exactly the page's lines come back, not the 1,024 that two full rows of tiles would hold.
    ASSERT_EQ(all.lines.size(), 700u);
    EXPECT_TRUE(Join(all.lines) == Clean(src));
    OBJ_DestroyObjectTrace(store, VX_HERE);
}

} // namespace
