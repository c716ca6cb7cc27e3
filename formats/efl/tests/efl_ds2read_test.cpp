// The DS2 document reader, reached through the core's stubs: documents built here byte for
// byte from the published layout (big-endian integers, little-endian floats) give the page
// counts, layer lists, style numbers and elements the layout names, and bad bytes give the
// reader's codes and messages.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using efltest::ReadAll;

// A DS2 file in the making: every field in its byte order.
struct Ds2 {
    // The bytes of the file so far. Writers append at the end, and put32 goes back to fill in
    // lengths and offsets once they are known.
    std::vector<uint8_t> b;
    size_t at() const { return b.size(); }
    void u8(uint8_t v) { b.push_back(v); }
    // High byte first: 0x1234 becomes 12 34.
    void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u16le(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
    // Low byte first, taken from the float's bits by shifts, so the host's byte order does not
    // matter: 1.5f is 0x3FC00000 and becomes 00 00 C0 3F.
    void f32(float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        u8(uint8_t(v)), u8(uint8_t(v >> 8)), u8(uint8_t(v >> 16)), u8(uint8_t(v >> 24));
    }
    void f64(double d) {
        uint64_t v;
        memcpy(&v, &d, 8);
        u32(uint32_t(v >> 32)), u32(uint32_t(v));
    }
    // Three bytes, highest first: 0x112233 becomes 11 22 33.
    void rgb(uint32_t c) { u8(uint8_t(c >> 16)), u8(uint8_t(c >> 8)), u8(uint8_t(c)); }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    // A field of exactly n bytes: a longer string is cut, a shorter one is padded with zeros. A
    // string of n or more characters leaves no terminating zero.
    void name(const char* s, size_t n) {
        size_t k = strlen(s);
        b.insert(b.end(), s, s + std::min(k, n));
        zeros(n - std::min(k, n));
    }
    void pt(int32_t x, int32_t y) { u32(uint32_t(x)), u32(uint32_t(y)); }
    // Overwrites four bytes already written, high byte first; o + 3 must lie inside the buffer.
    void put32(size_t o, uint32_t v) {
        b[o] = uint8_t(v >> 24), b[o + 1] = uint8_t(v >> 16), b[o + 2] = uint8_t(v >> 8), b[o + 3] = uint8_t(v);
    }
    // A record: head, then the body the caller writes; Close sets its length.
    size_t open(uint16_t code, uint16_t sub = 0) {
        u16(code), u16(sub), u32(0);
        return at();
    }
    // The length counts the body without the head. A record opened at 100 has its body at 108;
    // after 4 more bytes close writes 4 at offset 104.
    void close(size_t body) { put32(body - 4, uint32_t(at() - body)); }
    void empty(uint16_t code, uint16_t sub = 0) { close(open(code, sub)); }

    // Tagged header and document header; the page directory with room for `pages`.
    std::vector<size_t> pageAt;
    // The header takes 7 + 1 + 81 + 2 + 4 + 4 + 1 = 100 bytes, and each page record 8 + 93 = 101.
    // The tests that cut files short count on these sizes. Pages beyond the end of `layers` get a
    // layer count of 1.
    void start(const char* doc, uint16_t pages, const std::vector<uint16_t>& layers, char type = 'j') {
        const uint8_t tag[7] = {0x7C, 0x3E, 0x24, 0x24, 0x27, uint8_t(type), 0x4B};
        b.insert(b.end(), tag, tag + 7);
        u8(0), name(doc, 81), u16(pages), u32(300000), u32(300000), u8(1);
        for (uint16_t i = 0; i < pages; ++i) {
            size_t body = open(902);
            pageAt.push_back(body);
            std::string n = "Sheet " + std::to_string(i + 1);
            // The flags 0x0011 go to the first page alone. The two zero words are the page's
            // offset and length, at 85 and 89 in the body, until page sets them.
            name(n.c_str(), 81), u16(i == 0 ? 0x0011 : 0), u16(i < layers.size() ? layers[i] : 1), u32(0), u32(0);
            close(body);
        }
    }
    size_t layerAt = 0;
    // Writes a layer descriptor and returns the offset of its head, the place a reader has to
    // start from. The body is 97 bytes, or 93 with `old`, which leaves out the y resolution. A
    // yres of 0 means the same as xres.
    size_t layer(const char* n, int32_t xres, char type = 'E', bool old = false, int32_t yres = 0) {
        layerAt = at();
        size_t body = open(2000);
        // Resolutions are stored in thousandths, so 300 becomes 300000. The zero after the name is
        // the layer's length, which endLayer fills in.
        name(n, 81), u32(0), u32(uint32_t(xres * 1000)), u8(1), u8(uint8_t(type)), u16(0x0001);
        if (!old) u32(uint32_t((yres ? yres : xres) * 1000));
        close(body);
        return layerAt;
    }
    // The layer's length runs to here.
    void endLayer() { put32(layerAt + 8 + 81, uint32_t(at() - layerAt)); }
    // The offset is absolute in the file and the length is in bytes; index counts pages from 0 in
    // the order start wrote them.
    void page(size_t index, size_t first, size_t length) {
        put32(pageAt[index] + 85, uint32_t(first));
        put32(pageAt[index] + 89, uint32_t(length));
    }
    // The width is in units of 1/4096, so 3 * 4096 reads back as 3.0. The fixed 7 and 1.5 come
    // back on a line as its penNumber and dashScale, and id shows up in the style's flags from bit
    // 11.
    void lineStyle(int32_t width, uint8_t id, uint32_t colour) {
        size_t s = open(610);
        u32(uint32_t(width)), u8(0), u8(id), u8(0), u8(1), u8(2), u16(7), rgb(colour), f32(1.5f);
        close(s);
    }
    // The height uses the same 1/4096 units as widths. The font name sits in a fixed field of 81
    // bytes.
    void textStyleRec(const char* font, int32_t height, uint32_t colour) {
        size_t s = open(1202);
        u8(0x21), u8(0), u32(uint32_t(height)), u32(0), zeros(4), u32(0), u32(0), u16(0), u16(0), u16(0), rgb(colour),
            u8(0), u8(2), name(font, 81), u8(0), u16(0), u8(0), u8(0), u8(0), u16(0);
        close(s);
    }
};

// The tests build a file in memory with Ds2, write it out and open it with Open, and give it to
// the reader. Layers made by NewLayer belong to the fixture, so tests do not destroy them.
class Ds2Read : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = efltest::CaseDir("ds2-");
        ASSERT_FALSE(dir_.empty());
        // Notes how long the engine's log is at the start, so that Log can leave out what earlier
        // tests wrote.
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
    }
    void TearDown() override {
        // The layers go first, before the message login is closed and opened again in quiet mode.
        for (OBJ_Object* l : layers_) OBJ_DestroyObjectTrace(l, VX_HERE);
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::error_code ec;
        if (!getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    // Returns what was logged since SetUp. The text keeps growing through a test, so a message
    // found late may stem from an earlier call in the same test.
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    OBJ_Object* NewLayer(const char* name) {
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_NE(l, nullptr);
        EXPECT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        layers_.push_back(l);
        return l;
    }
    // The property holds the handle as an integer; it is cast back and then turned into the
    // descriptor.
    static EEL_EDTDESC* Desc(OBJ_Object* l) {
        return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
    }
    OBJ_Object* Open(const Ds2& f, const std::string& name = "doc.ds2") {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the engine opens the file. Using the same name again replaces the earlier file.
        std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(f.b.data()), f.b.size());
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
        return h;
    }
    // The offset goes in as a 32-bit low part with a high part of 0, which is enough for these
    // small files.
    static void Seek(OBJ_Object* h, int64_t at) {
        int32_t high = 0;
        FLR_Seek(h, int32_t(at), &high, FLR_SEEK_SET);
    }
    // Moves to the layer's descriptor and reads from there. Style numbers still resolve against
    // the tables that stand earlier in the file. The -99 tells a file that did not open from the
    // reader's own codes.
    int32_t ReadLayer(OBJ_Object* layer, const Ds2& f, size_t at) {
        OBJ_Object* h = Open(f);
        if (!h) return -99;
        Seek(h, int64_t(at));
        const int32_t r = EFL_ReadDS2File(layer, h, nullptr);
        FLR_Close(h);
        return r;
    }
    // Lists direct members in order. A group counts as one, and what it holds is found by calling
    // this again on the group.
    static std::vector<EEL_OBJECT*> Members(EEL_OBJECT* root) {
        std::vector<EEL_OBJECT*> out;
        EEL_OBJECT* e = nullptr;
        while (EEL_GetNextObject(root, &e, EEL_FILTER_OWN_LIVE) && e) out.push_back(e);
        return out;
    }
    // Tables with three pen records (a line-style record between the second and third), a
    // fill and a text style, in the document's shared block.
    static void Tables(Ds2& f) {
        f.empty(903);
        f.lineStyle(4096, 0, 0x112233);
        f.lineStyle(8192, 1, 0x445566);
        size_t s = f.open(605);
        f.zeros(25);
        f.close(s);
        f.lineStyle(3 * 4096, 2, 0xA0B0C0);
        f.textStyleRec("Courier", 12 * 4096, 0x0000FF);
        s = f.open(609);
        // Of the two colours, the second, 0x808080, is what a polygon using this style gets as its
        // fillColour.
        f.u32(4096), f.u8(0), f.u8(0), f.u8(0), f.u8(1), f.u8(1), f.u8(0x3), f.u8(0), f.u8(0), f.zeros(2), f.rgb(0x00FF00),
            f.rgb(0x808080), f.u8(0), f.u8(0), f.zeros(4), f.u16(5);
        f.close(s);
        f.empty(904);
    }

    std::string dir_, log_;
    size_t logStart_ = 0;
    std::vector<OBJ_Object*> layers_;
};

TEST_F(Ds2Read, DocumentQueryCountsPagesAndSinglePageSingleLayer) {
    struct Case {
        uint16_t pages;
        std::vector<uint16_t> layers;
        // The answer is 1 for a single page with at most one layer, which includes a layer count
        // of 0, and 0 for more layers or more pages.
        int32_t want;
    } cases[] = {{1, {1}, 1}, {1, {0}, 1}, {1, {2}, 0}, {2, {1, 1}, 0}};
    for (const Case& c : cases) {
        Ds2 f;
        f.start("Atlas", c.pages, c.layers);
        f.empty(32767);
        OBJ_Object* h = Open(f);
        uint16_t pages = 0;
        char* name = nullptr;
        EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), c.want) << c.pages << " pages";
        EXPECT_EQ(pages, c.pages);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "Atlas");
        // The query allocates the name, and the caller frees it.
        RMM_Free(name);
        FLR_Close(h);
    }
    // Two pages: the descriptor is not read, so a directory cut short still answers 0.
    Ds2 two;
    two.start("Two", 2, {1, 1});
    // With a 100-byte header and an 8-byte head, 120 cuts the first page record 12 bytes into its
    // body.
    two.b.resize(120);
    OBJ_Object* h = Open(two);
    uint16_t pages = 0;
    char* name = nullptr;
    EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), 0);
    RMM_Free(name);
    FLR_Close(h);
}

TEST_F(Ds2Read, QueriesRefuseOtherFilesAndShortHeaders) {
    Ds2 other;
    // The type letter 'e' in place of 'j' alters the tag, so both queries answer -1 for a foreign
    // file, which is not the code for a failed read.
    other.start("X", 1, {1}, 'e');
    OBJ_Object* h = Open(other);
    uint16_t pages = 0, count = 0;
    char* name = nullptr;
    uint32_t *offsets = nullptr, *lengths = nullptr;
    EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), -1);
    EXPECT_EQ(EFL_QueryDS2LayerInfo(h, nullptr, &count, &offsets, &lengths), -1);
    FLR_Close(h);
    Ds2 cut;
    cut.start("X", 1, {1});
    // 50 bytes end inside the document name, so the header itself cannot be read.
    cut.b.resize(50);
    h = Open(cut, "cut.ds2");
    EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), -6401);
    FLR_Close(h);
    EXPECT_NE(Log().find("Failed reading file header."), std::string::npos);
    Ds2 nopage;
    nopage.start("X", 1, {1});
    // The 100 header bytes are whole here, but the page record stops 4 bytes into its head. The
    // failure therefore moves from the header to the page descriptor, and so does the message.
    nopage.b.resize(104);
    h = Open(nopage, "nopage.ds2");
    EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), -6401);
    RMM_Free(name);
    FLR_Close(h);
    EXPECT_NE(Log().find("Failed reading page descriptor."), std::string::npos);
}

TEST_F(Ds2Read, LayerListGivesOffsetsAndLengthsTheLastLayerOwnsTheEndRecord) {
    Ds2 f;
    f.start("Book", 2, {2, 1});
    Tables(f);
    // Layer a takes 105 bytes for its descriptor and 8 for the empty record, so b starts 113 bytes
    // later. Layer b has the old descriptor and takes 101.
    const size_t a = f.layer("a", 300);
    f.empty(401);
    f.endLayer();
    const size_t b = f.layer("b", 300, 'e', true);
    f.endLayer();
    f.page(0, a, f.at() - a);
    const size_t c = f.layer("c", 300);
    f.endLayer();
    f.page(1, c, f.at() - c);
    f.empty(32767);
    OBJ_Object* h = Open(f);
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    struct Want {
        int32_t index;
        std::vector<uint32_t> offsets, lengths;
    } wants[] = {{0, {uint32_t(a), uint32_t(b)}, {uint32_t(b - a), uint32_t(c - b)}},
                 {1, {uint32_t(c)}, {uint32_t(f.at() - 8 - c + 8)}}};
    for (const Want& w : wants) {
        // The page's index property picks the directory entry that the query reads, so one page
        // object serves for both pages.
        ISL_SetProperty(page, DOC_PROP_PAGE_INDEX, w.index);
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        ASSERT_EQ(EFL_QueryDS2LayerInfo(h, page, &count, &offsets, &lengths), 0);
        ASSERT_EQ(count, w.offsets.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(offsets[i], w.offsets[i]) << w.index << "/" << i;
            EXPECT_EQ(lengths[i], w.lengths[i]) << w.index << "/" << i;
        }
        RMM_Free(offsets);
        RMM_Free(lengths);
    }
    // The first page's flags (0x0001 and 0x0010) are its display attributes 0x001 and 0x002.
    ISL_SetProperty(page, DOC_PROP_PAGE_INDEX, 0);
    uint16_t layers = 0;
    uint32_t first = 0, length = 0;
    // Room for one letter for each of the two layers and a terminating zero. Layer b was written
    // with 'e' and is still reported as 'E'.
    char kinds[4] = {};
    ASSERT_EQ(EFL_QueryDS2PageInfo(h, page, &layers, &first, &length, kinds), 0);
    EXPECT_EQ(layers, 2);
    EXPECT_EQ(first, a);
    EXPECT_STREQ(kinds, "EE");
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & 0x3, 0x3);
    FLR_Close(h);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(Ds2Read, ParameterTablesNumberStylesPerListAndStopAtTheirEnd) {
    Ds2 f;
    f.start("T", 1, {1});
    Tables(f);
    const size_t l = f.layer("a", 300);
    f.endLayer();
    f.page(0, l, f.at() - l);
    f.empty(32767);
    OBJ_Object* h = Open(f);
    // Starts with null lists, which the read fills. The test destroys them itself and sets them
    // back to null, so that t can be used again below.
    DOC_StyleRecord t{};
    ASSERT_EQ(EFL_ReadDS2ParameterTables(h, &t, 1), 0);
    ASSERT_NE(t.lists[5], nullptr);
    // The third pen record is style 3 of list 5 though a list-1 record came between.
    int32_t n = 0;
    void* data = nullptr;
    ASSERT_EQ(STYLE_QueryData(t.lists[5], 3, &n, &data), 0);
    ASSERT_EQ(n, 40);
    EEL_MEAS width;
    // The fields are copied out of the 40-byte block by offset: width at 0, colour at 16 and flags
    // at 24.
    memcpy(&width, data, sizeof width);
    uint32_t colour, flags;
    memcpy(&colour, static_cast<uint8_t*>(data) + 16, 4);
    memcpy(&flags, static_cast<uint8_t*>(data) + 24, 4);
    EXPECT_DOUBLE_EQ(width.value, 3.0);
    EXPECT_EQ(colour, 0xA0B0C0u);
    // The third pen was written with id 2, which lands at bit 11: 8 + 4096 = 4104.
    EXPECT_EQ(flags, 1u << 3 | 2u << 11);
    // The list ends at its third pen, so number 4 has to fail.
    EXPECT_NE(STYLE_QueryData(t.lists[5], 4, &n, &data), 0);
    ASSERT_EQ(STYLE_QueryData(t.lists[1], 1, &n, &data), 0);
    ASSERT_EQ(STYLE_QueryData(t.lists[7], 1, &n, &data), 0);
    EXPECT_STREQ(static_cast<char*>(data) + 5, "Courier");
    for (STYLE_List*& x : t.lists)
        if (x) STYLE_Destroy(x), x = nullptr;
    FLR_Close(h);

    // No end record before the layer: 6403; no begin record: -6401; an unknown code is logged.
    Ds2 g;
    // The begin record, one pen and the unlisted code 777 are followed straight by a layer. The
    // unknown record is logged and passed over, and the missing end is noticed only at the layer.
    g.start("T", 1, {1});
    g.empty(903);
    g.lineStyle(4096, 0, 0);
    size_t u = g.open(777);
    g.u32(1);
    g.close(u);
    g.layer("a", 300);
    h = Open(g, "g.ds2");
    EXPECT_EQ(EFL_ReadDS2ParameterTables(h, &t, 1), 6403);
    EXPECT_NE(Log().find("EDT read encountered unknown object 777"), std::string::npos) << Log();
    EXPECT_EQ(EFL_ReadDS2ParameterTables(h, &t, 0), -6401);
    EXPECT_EQ(EFL_ReadDS2ParameterTables(h, nullptr, 1), -1);
    for (STYLE_List*& x : t.lists)
        if (x) STYLE_Destroy(x), x = nullptr;
    FLR_Close(h);
}

TEST_F(Ds2Read, ALayerReadsItsElementsWithTheirStyles) {
    Ds2 f;
    f.start("E", 1, {1});
    Tables(f);
    const size_t l = f.layer("plan", 400, 'e', false, 200);
    size_t r = f.open(1001);
    // This number comes back as open2[0] of the layer's edit descriptor.
    f.u32(7);
    f.close(r);
    // A line with pen 3 and an extra point list (kept only with a list-1 style).
    r = f.open(1010, 12);
    // After the two ends come pen 3 and list-1 style 1, and at the tail a count of 1 with the
    // extra point (5, 6). The record's sub value, 12, becomes the element's attribute.
    f.pt(10, 20), f.pt(300, 400), f.u32(3), f.u32(1), f.u32(0), f.u8(1), f.u16(1), f.pt(5, 6);
    f.close(r);
    // A polyline of three vertices with marks.
    r = f.open(1020, 13);
    // The head carries the vertex count, 3, and pen 1. The vertices themselves follow in a record
    // of their own, which has to come next.
    f.u8(1), f.u8(1), f.u8(2), f.u16(3), f.u16(23), f.u32(1), f.u32(0), f.u32(0), f.u16(0);
    f.close(r);
    r = f.open(1021);
    f.pt(0, 0), f.pt(100, 0), f.pt(100, 100);
    f.close(r);
    r = f.open(1025);
    // The end wings come before the start wings: (1, 2) and (3, 4) are endWings, (5, 6) and (7, 8)
    // are startWings.
    f.u8(7), f.pt(1, 2), f.pt(3, 4), f.pt(5, 6), f.pt(7, 8);
    f.close(r);
    // A filled polygon of four vertices in one ring.
    r = f.open(1100);
    f.u8(1), f.u8(0), f.u16(4), f.u16(103), f.u16(1), f.u16(0), f.u16(0), f.u32(1), f.u32(0), f.u32(0), f.u32(0),
        f.u8(0), f.u8(0), f.u16(0), f.u8(0), f.u16(4);
    f.close(r);
    r = f.open(1101);
    f.pt(0, 0), f.pt(50, 0), f.pt(50, 50), f.pt(0, 50);
    f.close(r);
    // An ellipse given by corner, width and height.
    r = f.open(1110);
    // The reader turns the size into an opposite corner: 100 + 40 = 140 and 200 + 60 = 260.
    f.u8(1), f.u32(100), f.u32(200), f.u32(40), f.u32(60), f.u16(112), f.u32(0), f.u32(0), f.u8(0), f.u32(0),
        f.u32(0), f.u32(0), f.u32(0), f.u16(0);
    f.close(r);
    // A group of kind 1402 holding a text.
    r = f.open(1400);
    // What follows belongs to the group until the empty 401 record closes it, so the text does not
    // appear among the layer's direct members.
    f.u8(1), f.u8(0x02), f.u16(1402);
    f.close(r);
    r = f.open(1200, 3);
    // The last field is the text's length, 5. The characters follow without a terminating zero,
    // and the reader has to supply one for the string compared below.
    f.pt(0, 0), f.pt(90, 30), f.pt(5, 25), f.u32(0), f.u8(1), f.u32(1), f.u16(5);
    for (char c : std::string("Hello")) f.u8(uint8_t(c));
    f.close(r);
    f.empty(401);
    // An icon, whose kind is the one little-endian field.
    r = f.open(500);
    f.pt(70, 80), f.u8(2), f.u16le(128);
    f.close(r);
    // A record no table lists: logged and passed over.
    r = f.open(4321);
    f.u32(0);
    f.close(r);
    f.endLayer();
    f.page(0, l, f.at() - l);
    f.empty(32767);

    OBJ_Object* layer = NewLayer("plan");
    ASSERT_EQ(ReadLayer(layer, f, l), 0);
    EXPECT_NE(Log().find("EDT read encountered unknown object 4321"), std::string::npos) << Log();
    EEL_EDTDESC* d = Desc(layer);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_FORMAT), 0x08060000);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND), 3);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(MPL_GetXres(map), 400);
    EXPECT_EQ(MPL_GetYres(map), 200);
    EXPECT_EQ(d->open2[0], 7u);
    const auto els = Members(d->root);
    // Line, polyline, polygon, ellipse, group and icon, in file order.
    ASSERT_EQ(els.size(), 6u);
    const EEL_LINE& ln = els[0]->u.line;
    EXPECT_EQ(els[0]->attribute, 12);
    EXPECT_EQ(ln.start.x, 10);
    EXPECT_EQ(ln.end.y, 400);
    // Pen 3 of the tables supplies the width, the colour, the pen number and the dash scale.
    EXPECT_DOUBLE_EQ(ln.line.width.value, 3.0);
    EXPECT_EQ(ln.line.colour, 0xA0B0C0u);
    EXPECT_EQ(ln.penNumber, 7);
    EXPECT_DOUBLE_EQ(ln.dashScale, 1.5);
    ASSERT_EQ(ln.extraPointCount, 1);
    EXPECT_EQ(ln.extraPoints[0].y, 6);
    EXPECT_EQ(els[1]->type, 18u);
    const EEL_POLYLINE& pl = els[1]->u.polyline;
    ASSERT_EQ(pl.pointCount, 3u);
    EXPECT_EQ(pl.points[2].y, 100);
    EXPECT_EQ(pl.endWings[1].x, 3);
    EXPECT_EQ(pl.startWings[0].x, 5);
    EXPECT_DOUBLE_EQ(pl.line.width.value, 1.0);
    EXPECT_EQ(els[2]->type, 65u);
    EXPECT_EQ(els[2]->u.polygon.pointCount, 4u);
    EXPECT_EQ(els[2]->u.polygon.area.fillColour, 0x808080u);
    EXPECT_EQ(els[3]->type, 67u);
    EXPECT_EQ(els[3]->u.ellipse.corner.x, 140);
    EXPECT_EQ(els[3]->u.ellipse.corner.y, 260);
    EXPECT_EQ(els[4]->type, 13u);
    const auto inner = Members(els[4]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_STREQ(inner[0]->u.text.text, "Hello");
    EXPECT_STREQ(inner[0]->u.text.parms.fontName, "Courier");
    EXPECT_EQ(inner[0]->u.text.parms.colour, 0x0000FFu);
    EXPECT_EQ(inner[0]->u.text.parms.faceFlags & 0x7F, 0x18u);
    EXPECT_EQ(els[5]->type, 101u);
    EXPECT_EQ(els[5]->u.icon.iconValue, 2);
}

TEST_F(Ds2Read, OldDescriptorsHeadsWithoutTheirPointsAndLineStyleNames) {
    // A 93-byte descriptor: y resolution = x.
    {
        Ds2 f;
        f.start("O", 1, {1});
        Tables(f);
        const size_t l = f.layer("old", 250, 'A', true);
        f.endLayer();
        f.empty(32767);
        OBJ_Object* layer = NewLayer("old");
        ASSERT_EQ(ReadLayer(layer, f, l), 0);
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        EXPECT_EQ(MPL_GetXres(map), 250);
        EXPECT_EQ(MPL_GetYres(map), 250);
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND), 4);
    }
    // A polyline head followed by something else, and a points record shorter than its count.
    for (int shortPoints = 0; shortPoints < 2; ++shortPoints) {
        Ds2 f;
        f.start("P", 1, {1});
        Tables(f);
        const size_t l = f.layer("p", 300);
        size_t r = f.open(1020);
        f.u8(1), f.u8(0), f.u8(0), f.u16(shortPoints ? 50000 : 2), f.u16(1020), f.u32(0), f.u32(0), f.u32(0), f.u16(0);
        f.close(r);
        r = f.open(shortPoints ? 1021 : 1010);
        f.pt(0, 0), f.pt(1, 1);
        f.close(r);
        f.endLayer();
        f.empty(32767);
        OBJ_Object* layer = NewLayer("p");
        EXPECT_EQ(ReadLayer(layer, f, l), -6401) << shortPoints;
        EXPECT_TRUE(Members(Desc(layer)->root).empty());
    }
    // A line-style definition whose name the layer has: its elements use the existing id.
    {
        Ds2 f;
        f.start("L", 1, {1});
        f.empty(903);
        f.lineStyle(4096, 9, 0);
        f.empty(904);
        const size_t l = f.layer("l", 300);
        // The same definition is written twice. The second finds its name on the layer already, so
        // it must map id 9 to the record that is there.
        for (uint8_t id : {9, 9}) {
            size_t r = f.open(1002, 1);
            // Two dash lengths in units of 1/4096: 4096 and 8192 read back as 1.0 and 2.0.
            f.u8(id), f.name("Dashes", 20), f.u8(0), f.u8(2), f.u8(0), f.u32(4096), f.u32(8192), f.u8(1), f.u8(1), f.u8(3);
            f.close(r);
            f.empty(401);
        }
        size_t r = f.open(1010);
        f.pt(0, 0), f.pt(9, 9), f.u32(1), f.u32(0), f.u32(0), f.u8(1), f.u16(0);
        f.close(r);
        f.endLayer();
        f.empty(32767);
        OBJ_Object* layer = NewLayer("l");
        ASSERT_EQ(ReadLayer(layer, f, l), 0);
        auto* table = static_cast<CFG_DashRecord*>(Desc(layer)->dashTable);
        ASSERT_NE(table, nullptr);
        CFG_DashRecord* dashes = EGF_GetDashRecordByName(table, "Dashes");
        ASSERT_NE(dashes, nullptr);
        EXPECT_EQ(dashes->count, 2);
        EXPECT_DOUBLE_EQ(dashes->lengths[1], 2.0);
        const auto els = Members(Desc(layer)->root);
        ASSERT_EQ(els.size(), 1u);
        // The pen says 9, the file's id. The line must carry whatever id the layer's table holds
        // for "Dashes", so the test compares with the table and not with 9.
        EXPECT_EQ(els[0]->u.line.line.lineStyle, uint32_t(dashes->id));
    }
}

TEST_F(Ds2Read, AKindOneAnnotationBecomesAnIconGroupNamedBySerial) {
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    const int32_t kept = file->retain32Hotspots;
    // This is a process-wide default, so its old value is kept and goes back once the read has
    // succeeded.
    file->retain32Hotspots = 0;
    Ds2 f;
    f.start("A", 1, {1});
    Tables(f);
    const size_t l = f.layer("a", 300);
    size_t r = f.open(1001);
    // The serial behind the group's name: "HA" and then 42 padded with zeros to ten digits.
    f.u32(42);
    f.close(r);
    r = f.open(1210);
    f.u8(1), f.u8(1), f.u8(1), f.u8(0), f.u32(1), f.pt(500, 600);
    f.close(r);
    r = f.open(1211);
    // The note's text follows its head in a record of its own, again without a terminating zero.
    for (char c : std::string("note")) f.u8(uint8_t(c));
    f.close(r);
    f.endLayer();
    f.empty(32767);
    OBJ_Object* layer = NewLayer("a");
    ASSERT_EQ(ReadLayer(layer, f, l), 0);
    file->retain32Hotspots = kept;
    const auto els = Members(Desc(layer)->root);
    ASSERT_EQ(els.size(), 1u);
    ASSERT_EQ(els[0]->type, uint32_t(EEL_TYPE_GROUP));
    ASSERT_NE(els[0]->u.group.name, nullptr);
    EXPECT_STREQ(els[0]->u.group.name, "HA0000000042");
    const auto inner = Members(els[0]);
    // The group holds two members, and the icon comes first.
    ASSERT_EQ(inner.size(), 2u);
    // The sum is 5. The icon's anchor is the point written in the annotation's head.
    EXPECT_EQ(inner[0]->u.icon.iconValue, 3 * 1 + 1 + 1);
    EXPECT_EQ(inner[0]->u.icon.anchor.x, 500);
}

} // namespace
