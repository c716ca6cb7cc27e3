// The image data the vendor and engineering files carry, loaded through the raster load:
// Group 4 (raw T.6 from ImageMagick, checked against libtiff through the kit's raw-G4
// oracle, in both bit orders), raw rows and the CCRF, RLCX and Autotrol run-length codes
// give the pixels of the page they were made from.
#include "bitmap_testutil.h"
#include "vendor_testutil.h"
#include "vx/pil_load.h"

using namespace bmptest;

namespace {

// The store's bilevel lines packed, a set bit black, as a PBM's rows.
Bytes StoreRows(OBJ_Object* store, int32_t width, int32_t length) {
    RSL_Rect rect = {0, width - 1, 0, length - 1};
    int32_t lines = 0, pixels = 0, form = 0;
    marktest::Sink sink;
    sink.per = 1;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = TRL_OpenRSLRead(p, &form, &rect, &lines, &pixels, 0, store, nullptr);
    if (r == 0 && form == TRL_TBL) r = TRL_OpenTBLtoMSB(p, width);
    if (r == 0) r = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    Bytes rows;
    for (const Bytes& line : marktest::Flat(sink)) rows += line.substr(0, size_t(width + 7) / 8);
    return rows;
}

TEST(VendorLoad, CarriedImageDataGiveTheSourcePixels) {
    for (const char* t : {"convert", "tiffcp", "tifftopnm", "python3"})
        if (!Have(t)) GTEST_SKIP() << t << " missing";
    OpenLib();
    const std::string d = TempDir("vendorload");
    const std::string kit = "/usr/bin/python3 " + markkit::KitDir() + "/";
    const std::string b = vendortest::Builder();
    Shell(markkit::Python() + "text " + d + "/t.pbm 208 57");
    Shell("convert " + d + "/t.pbm group4:" + d + "/t.g4");
    // The raw T.6 stream is the page: libtiff decodes it to the same PBM.
    Shell(kit + "g4_oracle.py " + d + "/t.g4 208 57 " + d + "/oracle.pbm");
    const Pnm page = ParsePnm(ReadFile(d + "/t.pbm"));
    ASSERT_EQ(ParsePnm(ReadFile(d + "/oracle.pbm")).raster, page.raster);
    Shell(b + "flip " + d + "/t.g4 " + d + "/t.lsb");
    Shell(b + "rows " + d + "/t.pbm " + d + "/t.raw");
    Shell(b + "rows " + d + "/t.pbm " + d + "/t.inv invert");
    Shell(b + "ccrfdata " + d + "/t.pbm " + d + "/t.ccrf");
    Shell(b + "rlcdata " + d + "/t.pbm " + d + "/t.rlc");
    Shell(b + "dxdata " + d + "/t.pbm " + d + "/t.dx");
    // MARS tiles and strips, each coded on its own.
    std::string tiles, strips;
    for (int y = 0; y < 57; y += 32)
        for (int x = 0; x < 208; x += 112) {
            const std::string t = d + "/tile" + std::to_string(y) + "_" + std::to_string(x) + ".g4";
            Shell("convert " + d + "/t.pbm -crop 112x32+" + std::to_string(x) + "+" + std::to_string(y) + " +repage -extent 112x32 group4:" + t);
            tiles += (tiles.empty() ? "@" : ",@") + t;
        }
    for (int y = 0; y < 57; y += 20) {
        const std::string t = d + "/strip" + std::to_string(y) + ".g4";
        Shell("convert " + d + "/t.pbm -crop 208x20+0+" + std::to_string(y) + " +repage group4:" + t);
        strips += (strips.empty() ? "@" : ",@") + t;
    }
    const std::string size = " width=208 length=57 ";
    struct Case {
        const char* name;
        std::string args;
        int32_t family, format;
    } cases[] = {
        {"access", "type=14 data=@" + d + "/t.g4", 3584, 3584 | 4},
        {"laser", "type=5 flags=1 data=@" + d + "/t.g4", 9728, 9728 | 4},
        {"fmx", "type=2 data=@" + d + "/t.lsb", 10496, 10496 | 3},
        {"fmag", "data=@" + d + "/t.lsb", 12800, 12800 | 3},
        {"sknl", "variant=6 data=@" + d + "/t.lsb", 7680, 7680 | 3},
        {"sknm", "variant=7 data=@" + d + "/t.lsb", 1536, 1536 | 3},
        {"dsi", "coding=4 data=@" + d + "/t.g4", 6400, 6400 | 4},
        {"dsi", "coding=0 data=@" + d + "/t.inv", 6400, 6400 | 11},
        {"xion", "type=0 data=@" + d + "/t.raw", 9472, 9472 | 11},
        {"ccrf", "data=@" + d + "/t.ccrf", 6912, 6912 | 25},
        {"rlcx", "data=@" + d + "/t.rlc", 8192, 8192 | 32},
        {"adx", "lines=@" + d + "/t.dx", 10240, 10240 | 39},
        {"mars", "data=@" + d + "/t.g4", 9984, 9984 | 22},
        {"mars", "tilew=112 tilel=32 strips=" + tiles, 9984, 9984 | 24},
        {"mars", "tilel=20 strips=" + strips, 9984, 9984 | 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format));
        const std::string f = d + "/x." + c.name;
        Shell(b + c.name + " " + f + size + c.args);
        Read r(f, c.family);
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.h()->format, c.format);
        ASSERT_EQ(r.h()->width, 208);
        ASSERT_EQ(r.h()->length, 57);
        const int32_t negative = r.h()->negative;
        FLR_FileSpec s = markkit::SpecOf(f);
        OBJ_Object* in = nullptr;
        ASSERT_EQ(FLR_OpenFile(&s, FLR_READ | FLR_RANDOM, &in), 0);
        // The formats whose strip offset is left as reset have their data behind the header.
        if (r.h()->stripOffsets[0] == 0) vx::mark::hdr::SeekTo(in, r.h()->rawSize);
        OBJ_Object* store = PIL_LoadRaster(in, r.obj);
        FLR_Close(in);
        ASSERT_NE(store, nullptr);
        const Bytes rows = StoreRows(store, 208, 57);
        OBJ_DestroyObjectTrace(store, VX_HERE);
        // ACCESS pages say a zero pixel is black: the decoded codes come out negated.
        Bytes want = page.raster;
        if (negative && c.family == 3584)
            for (char& x : want) x = char(~x);
        EXPECT_EQ(rows == want, true) << rows.size() << " bytes against " << want.size();
    }
    std::filesystem::remove_all(d);
}

} // namespace
