// COLD report files written here: indexed and table files with stored pages and pages
// imploded by node-pkware, the callback's operations, the layout of lines, the edge cases of
// page lists and the Cx kit's interface through a scripted decoder.
#include "cold.h"
#include "implode.h"
#include "pkware_peer.h"
#include "temp_dir.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds report files in memory, opens them as cold records and checks the pages that come out.
// Put32 writes the numbers from which Indexed and Table assemble a file, the fixture puts the
// bytes on disk and drives the callback, and LinesOf turns a page's elements back into text lines
// to compare. The fixture also changes state held outside the records, namely the COLD defaults,
// the explode module and the Cx decoder, and restores it after each case. Such state must be set
// before the open or load that it is meant to affect.
void Put32(std::string& s, size_t at, uint32_t v) {
    // Writing at the current size appends four bytes, which is how the index and the table grow.
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    // The lowest byte goes first: 0x10000 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// Header of 10 bytes (the index offset at 6), the pages one after the other, the index.
std::string Indexed(const std::vector<std::string>& pages) {
    std::string f = "COLD01";
    f.resize(10, '\0');
    std::vector<uint32_t> starts;
    for (const std::string& p : pages) {
        starts.push_back(uint32_t(f.size()));
        f += p;
    }
    // The index offset is known only once all pages are in, so the header is patched here. No page
    // count or length is written; both have to follow from the index. An 11-byte page starts at
    // 10, its index lies at 21 and the file ends at 25.
    Put32(f, 6, uint32_t(f.size()));
    for (uint32_t s : starts) Put32(f, f.size(), s);
    return f;
}

// The 50-byte header (N at 14, compression at 22, table offset at 24), the pages, the table.
std::string Table(const std::vector<std::string>& pages, uint16_t compressed = 0) {
    std::string f(50, '\0');
    std::vector<std::pair<uint32_t, uint32_t>> t;
    for (const std::string& p : pages) {
        t.emplace_back(uint32_t(f.size()), uint32_t(p.size()));
        f += p;
    }
    const uint32_t at = uint32_t(f.size());
    // Each entry takes 8 bytes, the page's offset and then its length. One page of 3 bytes lies at
    // 50, its table at 53, and the file ends at 61.
    for (auto [o, n] : t) {
        Put32(f, f.size(), o);
        Put32(f, f.size(), n);
    }
    Put32(f, 14, uint32_t(pages.size()));
    f[22] = char(compressed);
    f[23] = char(compressed >> 8);
    Put32(f, 24, at);
    return f;
}

// The first byte of a page in an indexed file tells how it is kept: 0 for stored text as here,
// while the tests below use 0xEF for imploded and 5 for Cx pages.
std::string Stored(const std::string& text) { return std::string(1, '\0') + text; }

struct Line {
    std::string text;
    int32_t x, y;
    double height, width;
    std::string font;
};

// Takes a group as a text line only if its first child is a text. The form image is not a group
// and is passed over, so it never adds to the line count.
std::vector<Line> LinesOf(OBJ_Object* data) {
    std::vector<Line> out;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return out;
    for (EEL_OBJECT* g = d->root->u.group.first; g; g = g->next) {
        if (EGF_GetObjectClass(g) != EEL_CLASS_GROUP) continue;
        EEL_OBJECT* t = g->u.group.first;
        if (!t || EGF_GetObjectClass(t) != EEL_CLASS_TEXT) continue;
        // A null text becomes an empty string, because a std::string must not be built from a null
        // pointer.
        out.push_back({t->u.text.text ? t->u.text.text : "", t->u.text.anchor.x, t->u.text.anchor.y,
                       t->u.text.parms.height.value, t->u.text.parms.width.value, t->u.text.parms.fontName});
    }
    return out;
}

// The decoder is a plain function and cannot capture anything, so its answer and what it was given
// pass through these globals.
uint16_t g_cxResult = 0;
std::vector<uint8_t> g_cxInput;
uint32_t g_cxSize = 0;
uint16_t ScriptedCx(uint8_t* work, uint8_t* input, uint32_t size, uint8_t* output) {
    // Copies the full text room whatever size says, so that the test can also look at the bytes
    // after the page.
    g_cxInput.assign(input, input + cold::kTextRoom);
    g_cxSize = size;
    (void)output;
    const char text[] = "CX PAGE\r\n";
    // The text goes to the work buffer, where the reader looks for it, and sizeof includes the
    // closing NUL.
    std::memcpy(work, text, sizeof text);
    return g_cxResult;
}

// Holds everything a case opens and the settings it changes. settings_ points at the shared
// defaults, so each test can alter them directly, and saved_ is the copy they are restored from.
class Cold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        // The raster header formats, for the form image.
        efltest::OpenHeaderFormatsOnce();
        dir_ = efltest::CaseDir("cold");
        ASSERT_FALSE(dir_.empty());
        settings_ = static_cast<CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, 0));
        ASSERT_NE(settings_, nullptr);
        // The copy must be taken before the first change below. The fixed 10 characters and 6
        // lines per inch are what the expected positions and font sizes rest on.
        saved_ = *settings_;
        settings_->overlayType = 0;
        settings_->charsPerInch = 10;
        settings_->linesPerInch = 6;
        settings_->unit = CFG_UNIT_LINES;
        settings_->topOffset = settings_->leftOffset = 0;
    }
    void TearDown() override {
        // settings_ is still null if SetUp stopped before fetching it, and then there is nothing
        // to restore.
        if (settings_) *settings_ = saved_;
        for (cold::Resource* r : records_) cold::Destroy(r);
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, VX_HERE);
        // The module and the decoder are not part of a record, so without this they would carry
        // over into the next case.
        cold::SetExplodeModule("");
        cold::SetCxDecoder(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) { return efltest::WriteFile(dir_ + "/" + name, bytes); }
    OBJ_Object* Storage(const std::string& path) {
        OBJ_Object* s = efltest::FileStorage(path);
        if (s) owned_.push_back(s);
        return s;
    }
    cold::Resource* Open(const std::string& path, uint32_t format) {
        cold::Resource* r = cold::MakeRecord(Storage(path), 1200, format);
        if (r) records_.push_back(r);
        return r;
    }
    // Unlike the records, a layer gets its path from the caller, because some tests keep several
    // files open.
    OBJ_Object* Layer(const std::string& path) {
        OBJ_Object* layer = DOC_CreateLayer("cold", Storage(path), DOC_LOADED, 0, 8, 0);
        if (layer) owned_.push_back(layer);
        return layer;
    }
    // Operation 3 for page i: the page data object (NULL on failure) and the answer.
    OBJ_Object* Load(cold::Resource* r, intptr_t i, OBJ_Object* layer, int32_t* answer = nullptr) {
        // Slot 0 takes the page, slot 1 the layer, and slot 2 brings back the data. It starts at
        // 0, so a failed load reads as null.
        intptr_t block[3] = {i, reinterpret_cast<intptr_t>(layer), 0};
        const int32_t a = cold::Callback(DOC_DYNA_CONTENT, r, reinterpret_cast<intptr_t>(block));
        if (answer) *answer = a;
        return reinterpret_cast<OBJ_Object*>(block[2]);
    }
    int32_t Next(cold::Resource* r, intptr_t* index) {
        intptr_t block[1] = {-1};
        const int32_t a = cold::Callback(DOC_DYNA_NEXT_PAGE, r, reinterpret_cast<intptr_t>(block));
        *index = block[0];
        return a;
    }
    // The base folder is made once per process and shared by later calls. An empty answer means
    // the peer is not available, and the test is then skipped.
    std::string Peer() {
        static const std::string base = vxtest::MakeProcessTempDir("cold-peer");
        return pkwaretest::PeerFolder(base, VX_IMPLODE_TEST_DIR);
    }
    std::string log_, dir_;
    size_t logStart_ = 0;
    CFG_ColdSettings* settings_ = nullptr;
    CFG_ColdSettings saved_{};
    std::vector<OBJ_Object*> owned_;
    std::vector<cold::Resource*> records_;
};

TEST_F(Cold, PagesBuildOnlyWhenAskedAndReloadFromTheFile) {
    const std::string path = Write("report.cld", Indexed({Stored("FIRST PAGE\r\nline two\r\n"), Stored("SECOND\r\n"),
                                                         Stored("THIRD   \r\n\r\n\r\nafter two blanks")}));
    cold::Resource* r = Open(path, cold::kIndexed);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pages.size(), 3u);
    // The counter also includes pages built by earlier tests, so only differences from this value
    // mean anything.
    const uint64_t before = cold::PagesBuilt();
    OBJ_Object* layer = Layer(path);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(cold::PagesBuilt(), before) << "opening builds no page";
    intptr_t index = -1;
    for (intptr_t want = 0; want < 3; ++want) {
        EXPECT_EQ(Next(r, &index), 0);
        EXPECT_EQ(index, want);
    }
    EXPECT_EQ(Next(r, &index), -1);
    // Each step of the walk builds its page but does not keep it, which is why the query below
    // finds nothing loaded and loading page 2 builds it once more.
    EXPECT_EQ(cold::PagesBuilt(), before + 3);
    EXPECT_EQ(cold::Callback(DOC_DYNA_NAME_PAGE, r, 0), -1) << "nothing loaded";
    int32_t answer = -1;
    OBJ_Object* third = Load(r, 2, layer, &answer);
    ASSERT_EQ(answer, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)), cold::kIndexed);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), 0x08050000u);
    EXPECT_EQ(Load(r, 2, layer), third) << "a loaded page is handed back";
    EXPECT_EQ(cold::PagesBuilt(), before + 4);
    std::vector<Line> lines = LinesOf(third);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "THIRD") << "trailing blanks are cut";
    EXPECT_EQ(lines[1].text, "after two blanks");
    EXPECT_EQ(lines[0].font, "Courier New");
    const int32_t lineHeight = lines[0].y == 0 ? (lines[1].y - lines[0].y) / 3 : 0;
    EXPECT_EQ(lines[1].y - lines[0].y, 3 * lineHeight) << "each blank line moves down one line height";
    // 6 lines and 10 characters per inch at 1,200 dots per inch: 12 and 7.2 points.
    EXPECT_EQ(lineHeight, 200 * 4096);
    EXPECT_NEAR(lines[0].height, 12.0, 1e-9);
    EXPECT_NEAR(lines[0].width, 7.2, 1e-9);
    // The query answers by the loaded list, which reaches to the highest page loaded.
    EXPECT_EQ(cold::Callback(DOC_DYNA_NAME_PAGE, r, 0), 0);
    EXPECT_NE(Load(r, 0, layer), nullptr);
    EXPECT_EQ(cold::Callback(DOC_DYNA_UNLOAD_PAGE, r, 2), 0);
    EXPECT_EQ(cold::Callback(DOC_DYNA_UNLOAD_PAGE, r, 2), -1);
    EXPECT_EQ(cold::Callback(DOC_DYNA_UNLOAD_PAGE, r, 7), -1);
    // The file changes under the resource: a page loaded again is built from the file.
    std::string changed = Indexed({Stored("FIRST PAGE\r\nline two\r\n"), Stored("SECOND\r\n"),
                                   Stored("THIRD   \r\n\r\n\r\nafter two blanks")});
    // NEWER is as long as THIRD, so the page starts do not move and the list read at opening still
    // fits the file.
    changed.replace(changed.find("THIRD"), 5, "NEWER");
    Write("report.cld", changed);
    OBJ_Object* again = Load(r, 2, layer);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LinesOf(again).at(0).text, "NEWER");
    // Two more than after the first load of page 2: page 0, and page 2 again after its unloading.
    EXPECT_EQ(cold::PagesBuilt(), before + 6);
    EXPECT_EQ(cold::Callback(99, r, 0), -1);
}

TEST_F(Cold, PageListsAndTheirEdgeCases) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t format;
        std::vector<std::vector<std::string>> lines;   // per page; an unset page is {"-"}
    };
    std::string oneIndex = Indexed({Stored("ONLY\r\nPAGE")});
    // Starts past the index, before the one before, and past the end of the file.
    std::string bad = Indexed({Stored("A"), Stored("B"), Stored("C"), Stored("D")});
    // Two bytes are enough for the offset of 18 in this small file. The masks matter because char
    // may be signed.
    const uint32_t index = uint32_t(bad[6] & 0xFF) | uint32_t(bad[7] & 0xFF) << 8;
    // Four pages of 2 bytes start at 10, 12, 14 and 16. The second start now lies past the file
    // and the fourth inside the header. Pages 0 and 2 must still give just their own text,
    // although the start that follows each of them is unusable.
    Put32(bad, index + 4, 0x7FFFFFF0);
    Put32(bad, index + 12, 2);
    // The lengths are given because the texts contain NULs. One NUL ends a line and two in a row
    // end the page, so C and Y must not appear.
    std::string table = Table({std::string("A\0B\0\0C", 6), std::string("X\0\0Y", 4)});
    std::string badTable = Table({std::string("ok"), std::string("gone")});
    // Eight bytes from the end is the offset field of the last table entry.
    Put32(badTable, badTable.size() - 8, 0x10000);   // the second page lies past the end
    std::string hugeCount = Table({std::string("one")});
    // The file has room for a single entry, so the count must be cut down to 1 and not used to
    // size the list.
    Put32(hugeCount, 14, 0xFFFFFFFF);
    const Case cases[] = {
        {"one-page index", oneIndex, cold::kIndexed, {{"ONLY", "PAGE"}}},
        {"unsound starts", bad, cold::kIndexed, {{"A"}, {"-"}, {"C"}, {"-"}}},
        {"table with NUL line ends", table, cold::kTable, {{"A", "B"}, {"X"}}},
        {"table page past the end", badTable, cold::kTable, {{"ok"}, {"-"}}},
        {"table count beyond the file", hugeCount, cold::kTable, {{"one"}}},
        {"index offset past the end", std::string("COLD01\xff\xff\x00\x00", 10), cold::kIndexed, {}},
        {"empty file", std::string(), cold::kTable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's position in the table gives each case its own file name.
        const std::string path = Write(std::string("f") + std::to_string(&c - cases), c.bytes);
        cold::Resource* r = Open(path, c.format);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->pages.size(), c.lines.size());
        OBJ_Object* layer = Layer(path);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            OBJ_Object* data = Load(r, intptr_t(i), layer);
            // A page with an unsound start keeps its place in the list, so later page numbers do
            // not shift, but loading it gives no data.
            if (c.lines[i] == std::vector<std::string>{"-"}) {
                EXPECT_EQ(data, nullptr) << i;
                continue;
            }
            ASSERT_NE(data, nullptr) << i;
            std::vector<std::string> got;
            for (const Line& l : LinesOf(data)) got.push_back(l.text);
            EXPECT_EQ(got, c.lines[i]) << i;
        }
    }
}

TEST_F(Cold, ImplodedPagesMatchNodePkwareAndNeedTheModule) {
    const std::string peer = Peer();
    if (peer.empty()) GTEST_SKIP() << "node-pkware could not be installed";
    // A fixed seed gives the same texts in every run, so a failing page number can be found again.
    std::mt19937 rng(135);
    std::vector<std::string> texts, files;
    for (int i = 0; i < 200; ++i) {
        std::string t;
        const int lines = 1 + int(rng() % 60);
        for (int k = 0; k < lines; ++k) {
            const int width = int(rng() % 120);
            for (int c = 0; c < width; ++c) t += char(rng() % 4 == 0 ? ' ' : 'A' + rng() % 58);
            // Gives 1 to 60 lines of up to 119 characters between A and z, about a quarter of them
            // blanks, so the streams hold both repeats and single characters.
            t += "\r\n";
        }
        texts.push_back(t);
        files.push_back(dir_ + "/page" + std::to_string(i));
        std::ofstream(files.back(), std::ios::binary) << t;
    }
    std::vector<std::string> half1(files.begin(), files.begin() + 100), half2(files.begin() + 100, files.end());
    ASSERT_TRUE(pkwaretest::Run(peer, "implode ascii large", half1));
    // The peer's binary coding of such text gives streams its own expansion refuses.
    ASSERT_TRUE(pkwaretest::Run(peer, "implode ascii small", half2));
    std::vector<std::string> packed;
    for (const std::string& f : files) packed.push_back(efltest::ReadAll(f + ".imp"));
    // The peer also expands its own streams, so each page is checked against two sources: the text
    // written here and the peer's result.
    ASSERT_TRUE(pkwaretest::Run(peer, "explode", [&] {
        std::vector<std::string> v;
        for (const std::string& f : files) v.push_back(f + ".imp");
        return v;
    }()));
    std::vector<std::string> pages;
    // The byte 0xEF marks the page as imploded, and the stream follows directly.
    for (const std::string& p : packed) pages.push_back(std::string(1, '\xEF') + p);
    const std::string path = Write("imploded.cld", Indexed(pages));
    cold::Resource* r = Open(path, cold::kIndexed);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pages.size(), 200u);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(r->storage, FLR_READ, &h), 0);
    for (size_t i = 0; i < 200; ++i) {
        std::string text;
        // Calls the text reader directly, so all 200 pages are compared without building any
        // elements.
        ASSERT_TRUE(cold::PageText(*r, h, i, &text)) << i;
        ASSERT_TRUE(fs::exists(files[i] + ".imp.exp")) << "the peer reads its own page " << i;
        EXPECT_TRUE(text == efltest::ReadAll(files[i] + ".imp.exp")) << "page " << i;
        // A plain true or false check keeps a mismatch from printing two whole pages.
        EXPECT_TRUE(text == texts[i]) << "page " << i;
    }
    FLR_Close(h);
    OBJ_Object* layer = Layer(path);
    OBJ_Object* first = Load(r, 0, layer);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(LinesOf(first).empty());
    // Without the module an imploded page is empty, and still a page.
    cold::SetExplodeModule(dir_ + "/no-such-implode.so");
    // Page 1 has not been loaded before, so it must be built now; page 0 would simply be handed
    // back.
    OBJ_Object* second = Load(r, 1, layer);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(LinesOf(second).empty());
    // An imploded table file: the page table and the pages inside one stream from byte 50.
    const std::string plain = Table({texts[0], std::string("T\0U\0\0", 5)});
    Write("body", plain.substr(50));
    ASSERT_TRUE(pkwaretest::Run(peer, "implode ascii medium", {dir_ + "/body"}));
    // The header stays as it is and only the bytes after it are imploded. The offsets in header
    // and table still count positions in the expanded file, for example 50 for the first page.
    std::string imploded = plain.substr(0, 50) + efltest::ReadAll(dir_ + "/body.imp");
    imploded[22] = 1;
    // The module must be back before the file is opened, since the page table itself lies inside
    // the stream.
    cold::SetExplodeModule("");
    const std::string tpath = Write("imploded-table.cld", imploded);
    cold::Resource* t = Open(tpath, cold::kTable);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->pages.size(), 2u);
    std::vector<std::string> got;
    for (const Line& l : LinesOf(Load(t, 1, Layer(tpath)))) got.push_back(l.text);
    EXPECT_EQ(got, (std::vector<std::string>{"T", "U"}));
    cold::SetExplodeModule(dir_ + "/no-such-implode.so");
    // The table is read while the record is made, so taking the module away before this call is
    // enough to leave the list empty.
    cold::Resource* empty = Open(tpath, cold::kTable);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->pages.empty()) << "without the module the page table is empty";
}

TEST_F(Cold, CxPagesGoToTheKitWithTheirTrueLength) {
    const std::string body = "\x01\x02\x03 compressed by the kit";
    // The second page lies right behind the first and is full of Z, so reading past the first
    // page's end would show up in the decoder's input.
    const std::string path = Write("cx.cld", Indexed({std::string(1, '\x05') + body, Stored(std::string(70000, 'Z'))}));
    cold::Resource* r = Open(path, cold::kIndexed);
    ASSERT_NE(r, nullptr);
    OBJ_Object* layer = Layer(path);
    int32_t answer = 0;
    EXPECT_EQ(Load(r, 0, layer, &answer), nullptr) << "the stand-in fails as the kit does";
    EXPECT_EQ(answer, -1);
    cold::SetCxDecoder(ScriptedCx);
    g_cxResult = 0;
    OBJ_Object* page = Load(r, 0, layer, &answer);
    ASSERT_EQ(answer, 0);
    // The size counts neither the marker byte nor the zeros after the body.
    EXPECT_EQ(g_cxSize, body.size());
    ASSERT_EQ(g_cxInput.size(), size_t(cold::kTextRoom));
    EXPECT_EQ(std::string(g_cxInput.begin(), g_cxInput.begin() + long(body.size())), body);
    EXPECT_TRUE(std::all_of(g_cxInput.begin() + long(body.size()), g_cxInput.end(), [](uint8_t b) { return b == 0; }))
        << "the rest of the input is zeroed, never the next page's bytes";
    EXPECT_EQ(LinesOf(page).at(0).text, "CX PAGE");
    for (uint16_t failure : {0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF}) {
        // The page has to be unloaded first, or the load would hand back the kept page without
        // calling the decoder. The good load at the end of each round gives the next round
        // something to unload.
        EXPECT_EQ(cold::Callback(DOC_DYNA_UNLOAD_PAGE, r, 0), 0);
        g_cxResult = failure;
        EXPECT_EQ(Load(r, 0, layer, &answer), nullptr) << failure;
        // The caller sees the same -1 for all four decoder codes.
        EXPECT_EQ(answer, -1) << failure;
        g_cxResult = 0;
        EXPECT_NE(Load(r, 0, layer), nullptr);
    }
}

TEST_F(Cold, AFileOfTwentyThousandPagesShowsPageTenThousandAlone) {
    std::vector<std::string> pages;
    for (int i = 0; i < 20000; ++i) pages.push_back(Stored("PAGE " + std::to_string(i) + "\r\nTOTAL 0.00\r\n"));
    const std::string path = Write("big.cld", Indexed(pages));
    cold::Resource* r = Open(path, cold::kIndexed);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->pages.size(), 20000u);
    OBJ_Object* layer = Layer(path);
    const uint64_t before = cold::PagesBuilt();
    OBJ_Object* page = Load(r, 10000, layer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(LinesOf(page).at(0).text, "PAGE 10000");
    EXPECT_EQ(cold::PagesBuilt(), before + 1) << "only the page shown is built";
    size_t held = 0;
    // The list of loaded pages can have many null slots below the highest page loaded, so the
    // filled ones are counted rather than its size.
    for (OBJ_Object* o : r->loaded) held += o != nullptr;
    EXPECT_EQ(held, 1u) << "the elements of one page are resident";
}

TEST_F(Cold, AGroupFourFormLiesUnderEveryPage) {
    if (!fs::exists("/usr/bin/tiffcp")) GTEST_SKIP() << "no tiffcp";
    const std::string plain = dir_ + "/form-plain.tif", form = dir_ + "/form.tif";
    // The form is 170 by 110 pixels at 200 dots per inch, written without compression first;
    // tiffcp then recodes it and tiffinfo confirms the coding, so a differently coded form cannot
    // pass unnoticed.
    ASSERT_EQ(std::system(("convert -size 170x110 xc:white -fill black -draw 'rectangle 10,10 160,30' -monochrome -depth 1 -compress none "
                           "-units PixelsPerInch -density 200 '" + plain + "'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/tiffcp -c g4 '" + plain + "' '" + form + "'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/tiffinfo '" + form + "' | grep -q 'CCITT Group 4'").c_str()), 0);
    // The form is read while the record is made, so type and file must be set before Open.
    settings_->overlayType = 2;
    snprintf(settings_->overlayFile, sizeof settings_->overlayFile, "%s", form.c_str());
    const std::string path = Write("form.cld", Indexed({Stored("ONE\r\n"), Stored("TWO\r\n")}));
    cold::Resource* r = Open(path, cold::kIndexed);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->overlay, nullptr) << "the form was read";
    OBJ_Object* layer = Layer(path);
    for (intptr_t i = 0; i < 2; ++i) {
        OBJ_Object* page = Load(r, i, layer);
        ASSERT_NE(page, nullptr);
        EEL_OBJECT* first = EEL_GetEdtDesc(page)->root->u.group.first;
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(EGF_GetObjectClass(first), EEL_CLASS_PASTE) << "the form comes first, under the text";
        // 170 by 110 pixels at 200 dots per inch on a page of 1,200.
        EXPECT_EQ(first->u.paste.rect.x2, 170 * 4096 * 6);
        EXPECT_EQ(first->u.paste.rect.y2, 110 * 4096 * 6);
        // LinesOf skips the image, so the count covers just the page's own text.
        EXPECT_EQ(LinesOf(page).size(), 1u);
    }
    settings_->overlayFile[0] = 0;
    settings_->overlayType = 0;
}

TEST_F(Cold, TheHubMakesTheResourceForBothFormats) {
    const std::string path = Write("hub.cld", Indexed({Stored("HUB\r\n")}));
    // The same indexed bytes serve for both formats, because only the making of the resource is
    // checked and no page is loaded.
    for (int32_t format : {int32_t(cold::kIndexed), int32_t(cold::kTable)}) {
        auto* resource = static_cast<OBJ_Object*>(EFL_CreateDynaLoadResource(Storage(path), format, nullptr));
        ASSERT_NE(resource, nullptr) << std::hex << format;
        OBJ_DestroyObjectTrace(resource, VX_HERE);
    }
}

} // namespace
