// Pasted rasters in the plot: the row encoders, the bytes of a raster, and pastes read back
// by our reader with the pixels they were made from.
#include "hpgl_write_fixture.h"

#include "../bench/hpgl_draw.h"
#include "os/folders.h"
#include "rtl_pixels.h"
#include "vx/stubs.h"

#include <sstream>

namespace {

using namespace hpgl_rtl_pixels;

const char kEsc = 0x1B;

class HpglRtlWrite : public HpglWriteTest {
protected:
    void SetUp() override {
        HpglWriteTest::SetUp();
        os::folders::SetEngine(VX_ENGINE_DIR);
        // At 1,016 dots an inch a layer pixel is one plotter unit, so a coordinate of 10 * 4096
        // must show up in the plot as plain 10.
        Resolution(1016);
    }
    // A paste of rows in the builder's form (4 bits, 5 indexes, 15 RGB triples) at x, y.
    EEL_OBJECT* Paste(int32_t w, int32_t h, int32_t form, const std::string& rows, int32_t x, int32_t y,
                      SEL_CLOR* colours = nullptr) {
        void* b = PIL_BuildPaste_Open(w, h, form);
        EXPECT_NE(b, nullptr);
        // Bytes per row: bilevel rows are padded to whole bytes (w = 100 gives 107 / 8 = 13),
        // indexes take one byte a pixel, RGB three. The rows string must hold h times this, since
        // the loop below takes pointers into it without checking its size.
        const size_t stride = form == 4 ? size_t(w + 7) / 8 : form == 5 ? size_t(w) : size_t(w) * 3;
        for (int32_t r = 0; r < h; ++r)
            PIL_BuildPaste_AddDGN88Line(b, 11, w, const_cast<char*>(rows.data() + size_t(r) * stride));
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
        e->attribute = 1;
        e->u.paste.raster = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(b));
        EXPECT_NE(e->u.paste.raster, nullptr);
        // The order is left, right, top, bottom in 1/4096 pixel, and one raster pixel covers
        // exactly one layer pixel.
        e->u.paste.rect = {x, x + w * 4096, y, y + h * 4096};
        e->u.paste.colourTable = colours;
        return Add(e);
    }
    // The arguments go to the shell unquoted, so one string can carry several options with quotes
    // of their own. A failed convert gives an empty string, which callers must test before they
    // use w and h.
    std::string Pbm(const std::string& args, int32_t* w, int32_t* h) {
        const std::string path = Path("in.pbm");
        if (system(("convert " + args + " '" + path + "' 2>/dev/null").c_str()) != 0) return {};
        return P4(Bytes("in.pbm"), w, h);
    }
    static std::string P4(const std::string& pbm, int32_t* w, int32_t* h) {
        std::istringstream in(pbm);
        std::string magic;
        in >> magic >> *w >> *h;
        // Exactly one whitespace byte parts the height from the pixels. Skipping with >> instead
        // would also swallow pixel bytes that happen to look like whitespace.
        in.get();
        return magic == "P4" ? pbm.substr(size_t(in.tellg())) : std::string();
    }
};

// The pastes of page 0 as our reader makes them: bilevel rows or RGB pixels.
struct BackPaste {
    // Filled for a bilevel paste only; for a colour paste w and h stay 0 and the width is in
    // rgb.w.
    int32_t w = 0, h = 0, type = 0;
    std::string bits;
    Rgb rgb;
};

// Walks the groups depth first in list order, so pastes come out in the order of the page and the
// tests can compare them by index.
void FindPastes(EEL_OBJECT* g, std::vector<BackPaste>* out) {
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) FindPastes(e, out);
        if (e->type != EEL_TYPE_PASTE || !e->u.paste.raster) continue;
        BackPaste p;
        auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(e->u.paste.raster, VX_HERE));
        p.type = r->dataType;
        if (p.type == TRL_TBL) p.bits = Bits(e->u.paste.raster, &p.w, &p.h);
        else p.rgb = PastePixels(e->u.paste);
        out->push_back(p);
    }
}

std::vector<BackPaste> ReadPastes(const std::string& plot) {
    std::vector<BackPaste> out;
    // The pixels are copied into out inside the callback, while the page is at hand. A page
    // without a descriptor or root leaves the list empty, which the tests catch by its size.
    HpglWithFirstPage(plot, 0, 0, [&](OBJ_Object*, OBJ_Object* data, MPL_Map*) {
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data); d && d->root) FindPastes(d->root, &out);
        return 0;
    });
    return out;
}

TEST(HpglRtlEncoders, RunLengthDeltaRowAndPartialBytes) {
    // Run lengths are stored less one: twelve FF bytes become 11, FF and the single F0 becomes 0,
    // F0.
    std::vector<uint8_t> row(12, 0xFF), out(64);
    row.push_back(0xF0);
    ASSERT_EQ(RtlRunLengthEncode(row.data(), out.data(), 13), 4);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{11, 0xFF, 0, 0xF0}));
    // A count byte reaches 255, that is 256 repeats, so 600 equal bytes split into 256 + 256 + 88
    // and the last count is 87.
    std::vector<uint8_t> long_(600, 7);
    ASSERT_EQ(RtlRunLengthEncode(long_.data(), out.data(), 600), 6);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{255, 7, 255, 7, 87, 7}));

    // A command byte holds the number of changed bytes less one in its top three bits and the
    // offset in its low five. An offset of 31 means more offset bytes follow, and a 255 among them
    // asks for yet another: 31 needs a closing 0, and 286 is 31 + 255 + 0.
    struct Case {
        int32_t offset;
        std::vector<uint8_t> want;
    } cases[] = {{30, {30, 9}}, {31, {31, 0, 9}}, {286, {31, 255, 0, 9}}, {0, {0, 9}}};
    for (const Case& k : cases) {
        std::vector<uint8_t> seed(400, 1), now = seed, enc(400);
        now[size_t(k.offset)] = 9;
        const int32_t n = RtlDeltaRowEncode(now.data(), seed.data(), enc.data(), 400);
        // A negative result is taken as no bytes, so the range stays valid and the comparison
        // fails instead of reading backwards.
        EXPECT_EQ(std::vector<uint8_t>(enc.begin(), enc.begin() + std::max(n, 0)), k.want) << k.offset;
    }
    std::vector<uint8_t> seed(30, 1), same = seed, all(30, 2), enc(40);
    EXPECT_EQ(RtlDeltaRowEncode(same.data(), seed.data(), enc.data(), 30), 0);
    // Thirty changed bytes would need four commands and so 34 bytes, more than the row itself; the
    // result expected here is the row's own length.
    EXPECT_EQ(RtlDeltaRowEncode(all.data(), seed.data(), enc.data(), 30), 30);
    // Nine changed bytes: a command of eight and one of one.
    std::vector<uint8_t> nine = seed;
    for (int i = 0; i < 9; ++i) nine[size_t(i)] = 5;
    ASSERT_EQ(RtlDeltaRowEncode(nine.data(), seed.data(), enc.data(), 30), 11);
    EXPECT_EQ(enc[0], 7 * 32);
    // The second command follows the first command byte and its eight data bytes. It is 0 because
    // it replaces one byte directly after the last one written.
    EXPECT_EQ(enc[9], 0);

    // Each list holds the bit positions, from the left, where the colour flips, starting from
    // white. An odd count leaves the last run black to the end of the byte: 1, 2, 7 sets bit 1 and
    // bit 7, which is 0x41.
    const int32_t one[] = {4}, two[] = {0, 4}, three[] = {1, 2, 7};
    EXPECT_EQ(RtlPartialByte(one, 1), 0x0F);
    EXPECT_EQ(RtlPartialByte(two, 2), 0xF0);
    EXPECT_EQ(RtlPartialByte(three, 3), 0x41);
}

// The bytes of a bilevel raster: placement, header, rows in modes 0 and 1 and the way back.
TEST_F(HpglRtlWrite, BilevelBytes) {
    // Rows: 100 black pixels from pixel 1; all white; 4 black; 100 black again.
    std::string rows(4 * 13, '\0');
    // The leftmost pixel is the high bit. 100 pixels fill twelve bytes with FF and leave four
    // pixels, F0, in the thirteenth.
    for (int r : {0, 3})
        for (int i = 0; i < 100; ++i) rows[size_t(r * 13 + i / 8)] |= char(0x80 >> (i % 8));
    rows[2 * 13] = char(0xF0);
    Paste(100, 4, 4, rows, 10 * 4096, -20 * 4096);
    Line({0, 0}, {300 * 4096, -100 * 4096});   // a layer wider than high
    ASSERT_EQ(Save("bilevel.hpgl"), 0);
    const std::string plot = Bytes("bilevel.hpgl");
    const std::string e(1, kEsc);
    // The size of 100 by 4 pixels is given in 1/720 inch: 100 / 1016 * 720 rounds to 71 and 4 /
    // 1016 * 720 to 3. The white row is sent as no bytes, and the third row drops its trailing
    // zeros and goes raw as one byte, where run lengths would take two. The m part appears only
    // where the mode differs from the row before.
    const std::string want = e + "%1BPU10,20;RO90;" + e + "%1A" + e + "*v6W" + std::string(1, '\0') + "\x01\x01\x08\x08\x08" +
                             e + "*v1N" + e + "*l240O" + e + "*r100s4T" + e + "*t71h3V" + e + "*r3A" + e +
                             "*b1m4W\x0b\xff" + std::string(1, '\0') + "\xf0" + e + "*b0m0W" + e + "*b1W\xf0" + e +
                             "*b1m4W\x0b\xff" + std::string(1, '\0') + "\xf0" + e + "*rC" + e + "%0BPU;";
    EXPECT_NE(plot.find(want), std::string::npos) << plot;
}

// The rotation written for each raster kind, paste rotation and layer shape, and both
// transparencies.
TEST_F(HpglRtlWrite, RotationsAndTransparency) {
    // The expected turn depends on the raster kind as well as on the layer's shape: on a wide
    // layer a rotation of 1800 gives RO270 for forms 4 and 5 but RO0 for form 15. A row for one
    // form can't be worked out from another's.
    struct Case {
        int form;
        int32_t rotation;
        bool wide, fixed;
        int32_t rop;
        const char* want;
    } cases[] = {
        {4, 0, true, false, 0, "RO90;"},     {4, 0, false, false, 0, "RO180;"}, {4, 1800, true, false, 0, "RO270;"},
        {4, 1800, false, false, 0, "RO0;"},  {4, 1800, true, true, 0, "RO0;"},  {4, 900, true, false, 0, "RO0;"},
        {5, 0, false, false, 0, "RO90;"},    {5, 1800, true, false, 0, "RO270;"}, {5, 1800, false, false, 0, "RO0;"},
        {15, 0, true, false, 0, "RO90;"},    {15, 0, false, false, 0, "RO180;"}, {15, 1800, true, false, 0, "RO0;"},
    };
    const std::string e(1, kEsc);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        EEL_OBJECT* root = D()->root;
        // All cases share one layer. What the last case left must go first, or its line would
        // still count towards the layer's shape and its paste would be written again.
        while (EEL_OBJECT* first = root->u.group.first) {
            EEL_RemoveObject(root, first);
            EEL_DestroyObject(first);
        }
        const size_t stride = c.form == 4 ? 1 : c.form == 5 ? 8 : 24;
        EEL_OBJECT* p = Paste(8, 2, c.form, std::string(stride * 2, '\x01'), 0, 0);
        p->u.paste.rotation = c.rotation;
        p->u.paste.orientation = c.fixed ? 1 : 0;
        p->u.paste.rop = c.rop;
        // The paste is only 8 by 2 pixels, so this line alone decides whether the layer is wide or
        // tall.
        Line({0, 0}, c.wide ? EEL_POINT{300 * 4096, -100 * 4096} : EEL_POINT{100 * 4096, -300 * 4096});
        ASSERT_EQ(Save("rot" + std::to_string(k) + ".hpgl"), 0);
        const std::string plot = Bytes("rot" + std::to_string(k) + ".hpgl");
        EXPECT_NE(plot.find("PU0,0;" + std::string(c.want) + e + "%1A"), std::string::npos) << plot;
        EXPECT_NE(plot.find("*v1N"), std::string::npos);
        ++k;
    }
    // A transparent paste: the low three bits of its raster operation are 1.
    EEL_OBJECT* root = D()->root;
    // The last case's paste is still the layer's first element, as its line was added after it.
    // 0x11 has a higher bit set too, so a test of the whole value against 1 would miss it.
    root->u.group.first->u.paste.rop = 0x11;
    ASSERT_EQ(Save("clear.hpgl"), 0);
    EXPECT_NE(Bytes("clear.hpgl").find(e + "*v0N" + e + "*l240O"), std::string::npos);
}

// Bilevel pastes made from ImageMagick's pictures come back with the same pixels.
TEST_F(HpglRtlWrite, BilevelPastesReadBackAsTheirPictures) {
    if (system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    std::vector<std::string> sources;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // Widths such as 123 and 77 are no multiple of 8, so the padding bits at the row ends are
    // compared as well.
    for (const char* args : {"-size 123x40 pattern:checkerboard", "-size 200x64 pattern:hs_diagcross",
                             "-size 96x30 xc:white -fill black -draw 'rectangle 0,3 95,5' -draw 'rectangle 40,10 60,28'",
                             "-size 77x50 pattern:gray50", "-size 256x20 pattern:bricks"}) {
        int32_t w = 0, h = 0;
        const std::string rows = Pbm(args, &w, &h);
        ASSERT_FALSE(rows.empty()) << args;
        // Steps of 300 pixels keep the pastes apart, the widest being 256. The position uses the
        // count before this picture is stored, so the first one starts at 0.
        Paste(w, h, 4, rows, int32_t(sources.size()) * 300 * 4096, -100 * 4096);
        sources.push_back(rows);
        sizes.push_back({w, h});
    }
    ASSERT_EQ(Save("pastes.hpgl"), 0);
    const std::vector<BackPaste> back = ReadPastes(Path("pastes.hpgl"));
    ASSERT_EQ(back.size(), sources.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].w, sizes[i].first) << i;
        EXPECT_EQ(back[i].h, sizes[i].second) << i;
        EXPECT_TRUE(back[i].bits == sources[i]) << i;
    }
}

// An 8-bit paste with its palette and a 24-bit paste with unchanged and wholly changed rows.
TEST_F(HpglRtlWrite, IndexedAndColourPastesReadBack) {
    const int32_t w = 40, h = 12;
    std::string indexes;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) indexes += char((x / 5 + y) % 6);
    SEL_CLOR* map = SEL_CLOR_Alloc(256);
    ASSERT_NE(map, nullptr);
    SEL_CLOR_SetDefault(map, SEL_CLOR_DEFAULT_STANDARD16);
    Paste(w, h, 5, indexes, 0, 0, map);
    std::string rgb;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Rows 3 and 4 repeat row 2; row 6 changes every byte of row 5.
            const int32_t yy = y == 3 || y == 4 ? 2 : y;
            // Adding 200 to all three channels, with sums past 255 wrapping round, makes each byte
            // of row 6 differ from row 5. Between ordinary neighbours only green changes, which
            // costs 40 two-byte commands, 80 bytes against 120 raw.
            const uint8_t base = uint8_t(y == 6 ? 200 : 0);
            rgb += char(base + x * 3), rgb += char(base + yy * 7 + 1), rgb += char(base + 50 - x);
        }
    Paste(w, h, 15, rgb, 100 * 4096, 0);
    ASSERT_EQ(Save("colour.hpgl"), 0);
    const std::string plot = Bytes("colour.hpgl");
    const std::string e(1, kEsc);
    for (int i : {0, 5, 15}) {
        const SEL_CLOR_Entry& c = map->entries[i];
        const std::string entry = "*v" + std::to_string(c.red) + "a" + std::to_string(c.green) + "b" + std::to_string(c.blue) +
                                  "c" + std::to_string(i) + "I" + e;
        EXPECT_NE(plot.find(e + entry), std::string::npos) << "palette entry " << i;
    }
    // The pixels use indexes 0 to 5 only, yet entry 15 is expected above and entry 16 is not,
    // although the table has 256 entries.
    EXPECT_EQ(plot.find("c16I"), std::string::npos) << "only the colours used";
    EXPECT_NE(plot.find(e + "*b0W" + e), std::string::npos) << "an unchanged row";
    // The first and last match must differ, so at least two rows go raw with a switch to mode 0.
    // With no match at all both searches give npos and the check fails too. 120 is 40 pixels of
    // three bytes.
    EXPECT_NE(plot.find(e + "*b0m120W"), plot.rfind(e + "*b0m120W")) << "a wholly changed row sent raw";
    const size_t raw = plot.rfind(e + "*b0m120W");
    // Delta rows can only be read in mode 3, so the switch to raw has to be undone before the next
    // one.
    EXPECT_NE(plot.find(e + "*b3m", raw), std::string::npos) << "mode 3 announced again after it";
    const std::vector<BackPaste> back = ReadPastes(Path("colour.hpgl"));
    ASSERT_EQ(back.size(), 2u);
    std::string want;
    for (char i : indexes) {
        // The index goes through uint8_t because char may be signed, and the paste is compared as
        // the colours its palette gives.
        const SEL_CLOR_Entry& c = map->entries[uint8_t(i)];
        want += char(c.red), want += char(c.green), want += char(c.blue);
    }
    EXPECT_EQ(back[0].rgb.w, w);
    EXPECT_TRUE(back[0].rgb.px == want);
    EXPECT_EQ(back[1].rgb.w, w);
    EXPECT_TRUE(back[1].rgb.px == rgb);
}

// Stores made by hand: rows claiming more than the buffers hold are cut to them, and nothing is
// read past a block's used bytes (the sanitizer build sees any read beyond).
TEST_F(HpglRtlWrite, RowsAreCutToTheBuffersAndTheirBlocks) {
    // Writes the block into the raster as it stands, without the builder that Paste uses, so the
    // test itself chooses what each row's head claims.
    auto store = [](int32_t width, int32_t length, int32_t form, const std::vector<uint8_t>& block) {
        OBJ_Object* o = RSL_AllocRast(width, length, width, 1);
        EXPECT_NE(o, nullptr);
        static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE))->dataType = form;
        RSL_Rect all{0, width - 1, 0, length - 1};
        RSL_Con* h = RSL_OpenRast(o, &all, RSL_OPEN_WRITE | RSL_OPEN_UNPACKED);
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(RSL_AddBlock(h, 0, int32_t(block.size()), block.data()), 0);
        RSL_CloseRast(h);
        return o;
    };
    auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    // 8 bits, rows 12 bytes apart: the first row's head claims 200 bytes.
    std::vector<uint8_t> indexed;
    // Only eight bytes follow this head before the next one. The row must come out as 0 to 7, cut
    // to the raster's width, and the second row must still be found 12 bytes on.
    le32(indexed, 200);
    for (int i = 0; i < 8; ++i) indexed.push_back(uint8_t(i));
    le32(indexed, 8);
    for (int i = 0; i < 8; ++i) indexed.push_back(uint8_t(7 - i));
    // Run tables: a toggle far beyond the row; then a row whose head claims 100 toggles of which
    // the block holds two.
    std::vector<uint8_t> bilevel;
    // The head counts bytes: two toggles and three closing entries of four bytes each, 20 in all.
    le32(bilevel, (2 + 3) * 4);
    le32(bilevel, 1), le32(bilevel, 1000);
    for (int i = 0; i < 3; ++i) le32(bilevel, 17);
    // This head claims 412 bytes, but the block ends after the two toggles, at byte 36. Toggles
    // count pixels from 1, so 1 and 9 blacken pixels 1 to 8, and the row expected below is FF 00.
    le32(bilevel, (100 + 3) * 4);
    le32(bilevel, 1), le32(bilevel, 9);
    EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_PASTE);
    a->u.paste.raster = store(8, 2, TRL_8BIT, indexed);
    a->u.paste.rect = {0, 8 * 4096, 0, 2 * 4096};
    Add(a);
    EEL_OBJECT* b = EEL_AllocObject(EEL_TYPE_PASTE);
    b->u.paste.raster = store(16, 2, TRL_TBL, bilevel);
    b->u.paste.rect = {0, 16 * 4096, 0, 2 * 4096};
    Add(b);
    ASSERT_EQ(Save("cut.hpgl"), 0);
    const std::string plot = Bytes("cut.hpgl"), e(1, kEsc);
    // The explicit length of 8 is needed because the data starts with a zero byte, which would
    // otherwise end the literal at once.
    EXPECT_NE(plot.find(e + "*b0m8W" + std::string("\0\1\2\3\4\5\6\7", 8) + e + "*b8W\7\6\5\4\3\2\1" + std::string(1, '\0') + e),
              std::string::npos);
    EXPECT_NE(plot.find(e + "*b0m1W\xff" + e + "*b2W\xff" + std::string(1, '\0') + e + "*rC"), std::string::npos);
}

}  // namespace
