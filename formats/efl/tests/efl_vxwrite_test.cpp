// The writer of the engine's own vector file, reached through the core's stubs: layer
// files, symbols, tables and the style-referencing dialect, each file checked by the
// independent decoder vxdecode.py (in /usr/bin/python3, from the published layouts).
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "efl_test_env.h"
#include "os/module.h"
#include "fuzz/vxwrite_build.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Unit for nearly all coordinates in these tests. The decoder prints raw integers, so the expected
// strings are multiples of it: 3 * W appears as 12288, 10 * W as 40960.
constexpr int32_t W = 4096;

using efltest::ReadAll;

// Gives each test its own directory, its own layer with edit data, and a mark in the engine log.
// The tests fill d_->root with elements, write the layer through Layer or Write, then compare the
// status, the raw bytes, the decoder's listing and the new log text.
class VxWrite : public ::testing::Test {
protected:
    // A failed ASSERT here returns early and the test body is skipped, but TearDown still runs.
    // That is why TearDown tests system_ and layer_ for null before using them.
    void SetUp() override {
        dir_ = efltest::CaseDir("vxw-");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        system_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(system_, nullptr);
        // The defaults are changed in place through this pointer, so the old value is kept for
        // TearDown to put back. With the setting at 0 the empty layer's listing has no record 310;
        // the first test switches it on to see the record appear.
        savedFonts_ = system_->saveEmbeddedFonts;
        system_->saveEmbeddedFonts = 0;
        layer_ = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_NE(EEL_CreateEdtDesc(layer_, 0, VX_HERE), nullptr);
        // d_ points into the layer's edit data and is not owned by the fixture. It must not be
        // used once layer_ has been destroyed.
        d_ = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(d_, nullptr);
        // This name ends up in the file header, where the decoder shows "header E 0x3c plan". It
        // is independent of the name of the file being written, which lets two files of different
        // names be compared byte for byte.
        ISL_SetProperty(layer_, DOC_PROP_SAVE_NAME, VXLPARAM("plan"));
    }
    void TearDown() override {
        if (system_) system_->saveEmbeddedFonts = savedFonts_;
        // A test that has handed the layer to another owner and destroyed that owner must set
        // layer_ to null, or the layer would be destroyed twice.
        if (layer_) OBJ_DestroyObjectTrace(layer_, VX_HERE);
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Returns just the text added since the mark, so messages of earlier tests cannot satisfy a
    // search. The size test comes first because substr throws when its start lies past the end,
    // which could happen after the log has been shortened.
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    // Runs `write` on a fresh file's handle; the file's bytes.
    template <class F> std::string Write(const std::string& name, F write, int32_t* status) {
        // The callback's result goes to *status. If the file cannot be opened, the test is marked
        // failed, an empty string comes back and *status keeps the caller's value. That is why
        // callers preset it to something the test does not expect.
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
        if (!h) return {};
        *status = write(h);
        // The handle is closed before the file is read back, so the bytes compared are those of
        // the finished file.
        FLR_Close(h);
        return ReadAll(dir_ + "/" + name);
    }
    // Writes the fixture's layer with EFL_WriteVXFile. Null tables give the main dialect, with
    // header word 0x3c; a record with eight style lists filled gives the style-referencing one,
    // with 0x65.
    std::string Layer(const std::string& name, void* tables = nullptr, int32_t* status = nullptr) {
        // A preset that differs from the statuses the tests look for, so a write that never ran is
        // not mistaken for one that returned 0.
        int32_t s = -99;
        std::string bytes = Write(name, [&](OBJ_Object* h) { return EFL_WriteVXFile(layer_, h, tables); }, &s);
        if (status) *status = s;
        return bytes;
    }
    // The decoder's listing of a file; "BAD ..." when it refuses it.
    std::string Decode(const std::string& name) {
        // The listing is kept beside the decoded file and goes away with the directory. Both paths
        // stand in single quotes in the shell command, so file names passed here must not contain
        // one.
        const std::string out = dir_ + "/" + name + ".txt";
        const std::string cmd = "/usr/bin/python3 " VX_EFL_TEST_DIR "/vxdecode.py '" + dir_ + "/" + name + "' > '" + out + "' 2>&1";
        int rc = system(cmd.c_str());
        std::string text = ReadAll(out);
        // A decoder that could not start, or that died with a traceback, also gets the BAD prefix.
        // Tests that search the listing for "BAD" therefore catch a broken decoder as well as a
        // refused file.
        if (rc != 0 && text.rfind("BAD", 0) != 0) text = "BAD decoder " + text;
        return text;
    }
    // The records' codes; without the layer's own tables (line styles, levels, hatches,
    // bitmap patterns), which a new layer has from the settings, when `tables` is false.
    static std::vector<std::string> Codes(const std::string& listing, bool tables = true) {
        std::vector<std::string> v;
        std::istringstream in(listing);
        std::string line;
        while (std::getline(in, line)) {
            // The code is the first word of a listing line: "1002 0x1 33 id=..." gives "1002". A
            // line without a space is taken whole, because find then returns npos.
            std::string code = line.substr(0, line.find(' '));
            if (tables || (code != "1002" && code != "1003" && code != "1004" && code != "1005" && code != "1007"))
                v.push_back(code);
        }
        return v;
    }
    // Finds the nth line of a code, counting from 0, or returns an empty string when there are
    // fewer. Tests use the empty result to show that a record is absent.
    static std::string Line(const std::string& listing, const std::string& code, int nth = 0) {
        std::istringstream in(listing);
        std::string line;
        // The space after the code keeps "10" from matching "100" or "1003". nth is lowered on
        // matching lines alone, since && stops before nth-- when the prefix differs.
        while (std::getline(in, line))
            if (line.rfind(code + " ", 0) == 0 && nth-- == 0) return line;
        return {};
    }

    // Appends to the given group, or to the root when none is given, and then computes the
    // element's own bounds. The bounds of the enclosing group are not refreshed here; a caller
    // that needs them calls EEL_CalcObjectMer on the group afterwards.
    EEL_OBJECT* Add(EEL_OBJECT* e, EEL_OBJECT* to = nullptr) {
        EEL_AppendObject(to ? to : d_->root, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    EEL_OBJECT* LineAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EEL_OBJECT* to = nullptr) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = {x1, y1};
        l->u.line.end = {x2, y2};
        // A fixed colour makes all these lines look alike, which the pen pooling test relies on.
        // The listing shows it as colour=123456.
        l->u.line.line.colour = 0x123456;
        return Add(l, to);
    }
    // x rises by one step per point while y runs through 0 to 6 steps and starts again, so
    // neighbouring points always differ. Points(3) gives (0,0), (4096,4096), (8192,8192). The
    // block comes from the engine's allocator because an element takes over the pointer.
    static EEL_POINT* Points(size_t n, int32_t step = W) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        for (size_t i = 0; i < n; ++i) p[i] = {int32_t(i) * step, int32_t(i % 7) * step};
        return p;
    }
    // Builds a polygon of two rings whose sizes add up to the point count: 10 points give 5 and 5,
    // and 7 give 3 and 4. Each size must fit 16 bits, which still holds for the 25000 and 25000 of
    // the oversized polygon.
    EEL_OBJECT* Polygon(size_t n, EEL_OBJECT* to = nullptr) {
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_POLYGON);
        g->u.polygon.points = Points(n);
        g->u.polygon.pointCount = uint32_t(n);
        g->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(2, sizeof(uint16_t), VX_HERE));
        g->u.polygon.partSizes[0] = uint16_t(n / 2);
        g->u.polygon.partSizes[1] = uint16_t(n - n / 2);
        g->u.polygon.partCount = 2;
        return Add(g, to);
    }
    EEL_OBJECT* Text(const char* s, const char* font = "Courier") {
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.anchor = {10 * W, 20 * W};
        // An empty string leaves the text pointer as the allocation set it, with no one-byte
        // buffer. This is the state the empty text test writes.
        if (*s) {
            t->u.text.text = static_cast<char*>(RMM_AllocName(int32_t(strlen(s) + 1), 1, VX_HERE));
            memcpy(t->u.text.text, s, strlen(s) + 1);
        }
        snprintf(t->u.text.parms.fontName, sizeof t->u.text.parms.fontName, "%s", font);
        t->u.text.parms.height = {1, 0, 0.25};
        return Add(t);
    }
    // One of each kind the main dialect writes, a group with an invisible member and a path.
    void Everything() {
        // The line goes in first on purpose: later checks take the first record 10 and the root's
        // first member to be this one.
        LineAt(W, 2 * W, 3 * W, 4 * W);
        EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
        pl->u.polyline.points = Points(20);
        pl->u.polyline.pointCount = 20;
        Add(pl);
        Polygon(10);
        EEL_OBJECT* el = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        el->u.ellipse.centre = {50 * W, 50 * W};
        el->u.ellipse.corner = {60 * W, 55 * W};
        el->u.ellipse.rotation = 45000000;
        Add(el);
        EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
        a->u.arc.centre = {5 * W, 5 * W};
        a->u.arc.radius = {2 * W, 2 * W};
        a->u.arc.endAngle = 90000000;
        Add(a);
        EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARROW);
        ar->u.arrow.tail = {0, 0};
        ar->u.arrow.tip = {8 * W, 0};
        ar->u.arrow.tipWings[0] = {7 * W, W};
        Add(ar);
        Text("Hello");
        EEL_OBJECT* n = EEL_AllocObject(EEL_TYPE_ANNOTATION);
        n->u.annotation.text = static_cast<char*>(RMM_AllocName(5, 1, VX_HERE));
        memcpy(n->u.annotation.text, "note", 5);
        Add(n);
        // Types 27 and 30 are allocated by number; the union members filled in next show which
        // layout each one uses.
        EEL_OBJECT* cl = EEL_AllocObject(27);
        for (int i = 0; i < 4; ++i) cl->u.cloud.corners[i] = {i * W, i * W};
        Add(cl);
        EEL_OBJECT* x = EEL_AllocObject(30);
        x->u.crossout.stroke1[1] = {W, W};
        x->u.crossout.stroke2[0] = {W, 0};
        Add(x);
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_SetGroupFlags(g, EEL_GSET_UNB | EEL_GSET_HOT);
        // The group is appended while still empty, and its bounds are computed after its members
        // are in. The order at the end is the group first and then the root, because the root's
        // bounds depend on the group's.
        EEL_AppendObject(d_->root, g);
        LineAt(0, 0, W, W, g);
        EEL_OBJECT* hidden = LineAt(0, 0, 2 * W, 2 * W, g);
        // Clearing the two low flag bits makes this member invisible. The group should then give
        // one record 10 between its 1400 and its closing 401, although it holds two lines.
        hidden->flags &= ~3u;
        EEL_CalcObjectMer(nullptr, g);
        EEL_CalcObjectMer(nullptr, d_->root);
    }

    std::string dir_, log_;
    // Offset in the log where this test's messages start. It must be set back to 0 whenever the
    // log file is truncated.
    size_t logStart_ = 0;
    CFG_SystemSettings* system_ = nullptr;
    int32_t savedFonts_ = 0;
    // Owned by the fixture and destroyed in TearDown unless a test has set it to null.
    OBJ_Object* layer_ = nullptr;
    EEL_EDTDESC* d_ = nullptr;
};

TEST_F(VxWrite, AnEmptyLayerGivesTheFileLevelRecordsOnly) {
    int32_t status = -1;
    Layer("empty.vx", nullptr, &status);
    EXPECT_EQ(status, 0);
    const std::string listing = Decode("empty.vx");
    // The comparison is on the whole list, so an extra record or a changed order fails too. The
    // layer's own tables are filtered out because they come from the settings and are not what
    // this test is about.
    EXPECT_EQ(Codes(listing, false), (std::vector<std::string>{"header", "1000", "1001", "1006", "604", "32767"}))
        << listing;
    EXPECT_NE(Line(listing, "header").find("header E 0x3c plan"), std::string::npos) << listing;
    // The main dialect writes 2 in record 1006; the style-referencing test expects 0 in the same
    // place.
    EXPECT_NE(Line(listing, "1006").find("value=2"), std::string::npos);
    EXPECT_EQ(d_->formatId, 0x08050000u);
    // With embedded fonts switched on the font list's position record joins them.
    system_->saveEmbeddedFonts = 1;
    Layer("fonts.vx", nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Codes(Decode("fonts.vx"), false),
              (std::vector<std::string>{"header", "1000", "1001", "1006", "604", "310", "32767"}));
}

// Writes one layer holding the supported kinds, checks that each kind's record is present, looks
// closer at chosen fields, and writes the layer again to show that the output is repeatable.
TEST_F(VxWrite, EveryKindDecodesAndTwoWritesAreEqual) {
    Everything();
    int32_t status = -1;
    const std::string first = Layer("all.vx", nullptr, &status);
    EXPECT_EQ(status, 0) << Log();
    const std::string listing = Decode("all.vx");
    ASSERT_EQ(listing.find("BAD"), std::string::npos) << listing;
    for (const char* code : {"10", "20", "21", "100", "101", "110", "1030", "1040", "200", "201", "210", "211",
                             "202", "203", "204", "205", "1400", "401"})
        EXPECT_FALSE(Line(listing, code).empty()) << code << "\n" << listing;
    // The line keeps its points and colour; the group holds one visible member.
    EXPECT_NE(Line(listing, "10").find("p=(4096,8192)(12288,16384)"), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "10").find("colour=123456 flags=1"), std::string::npos) << listing;
    const auto codes = Codes(listing);
    auto g = std::find(codes.begin(), codes.end(), "1400");
    ASSERT_NE(g, codes.end());
    // The record right after the group's head is its visible line and the next one already closes
    // the group, which proves that the hidden line left nothing behind.
    EXPECT_EQ(*(g + 1), "10");
    EXPECT_EQ(*(g + 2), "401");
    EXPECT_NE(Line(listing, "1400").find("flags=1,33"), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "20").find("count=20 kind=20"), std::string::npos);
    EXPECT_NE(Line(listing, "100").find("count=10 kind=100 rings=5,5"), std::string::npos);
    EXPECT_NE(Line(listing, "110").find("rotation=45000000"), std::string::npos);
    EXPECT_NE(Line(listing, "201").find("text=Hello"), std::string::npos);
    // The layer's own tables are patched into record 604.
    EXPECT_NE(Line(listing, "604").find("word=8"), std::string::npos);
    // Equal bytes under another file name show that neither the name, nor the time, nor anything
    // the first write changed in the layer finds its way into the output.
    EXPECT_EQ(Layer("again.vx"), first);
    // Bits 10 and 11 of a written element are cleared.
    EXPECT_EQ(EEL_FLAG_STA(d_->root->u.group.first->flags), 0u);
}

// The write removes the layer's deleted elements for good, as the compaction before it does:
// deleted members, nested and top-level groups and lines go, and the file is the one a layer
// compacted beforehand gives.
TEST_F(VxWrite, DeletedElementsGoForGoodAsAfterACompaction) {
    // Builds the same mix of live and deleted elements each time it is called. Lines to be deleted
    // have end points of their own, such as 5 * W or 11 * W, so one that survived would change the
    // bytes or the bounds.
    auto build = [&] {
        LineAt(W, W, 2 * W, 2 * W);
        EEL_DeleteObject(LineAt(0, 0, W, 3 * W));
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_SetGroupFlags(g, EEL_GSET_UNB);
        EEL_AppendObject(d_->root, g);
        LineAt(0, 0, W, W, g);
        EEL_DeleteObject(LineAt(0, 0, 5 * W, W, g));
        EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_AppendObject(g, inner);
        LineAt(0, 0, 7 * W, W, inner);
        // Deletes a nested group that still has a line in it. Both are counted as deleted later,
        // so the mark has to reach the members as well as the group.
        EEL_DeleteObject(inner);
        EEL_CalcObjectMer(nullptr, g);
        EEL_OBJECT* gone = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_AppendObject(d_->root, gone);
        LineAt(0, 0, W, 9 * W, gone);
        EEL_CalcObjectMer(nullptr, gone);
        EEL_DeleteObject(gone);
        Polygon(6);
        EEL_DeleteObject(LineAt(0, 0, 11 * W, W));
        EEL_CalcObjectMer(nullptr, d_->root);
    };
    // Counts the elements below the root whose deleted state equals the argument. The callback has
    // no captures, so the counter and the wanted state travel together as a pair through the user
    // argument.
    auto count = [&](bool deleted) {
        std::pair<int, bool> c{0, deleted};
        EEL_EnumerateObject(nullptr, d_->root, EEL_FILTER_ALL_AFTER, [](void*, EEL_OBJECT* e, VXLPARAM u, EEL_ENUMCTX*) -> int32_t {
            auto& c = *reinterpret_cast<std::pair<int, bool>*>(u);
            if (e && (EEL_FLAG_DEL(e->flags) != 0) == c.second) ++c.first;
            // Returning 0 lets the enumeration go on to the next element.
            return 0;
        }, VXLPARAM(&c));
        return c.first;
    };
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer_, DOC_GET_DESCRIPTOR, 0, 0));
    ASSERT_NE(view, nullptr);
    build();
    EEL_CompactList(view);
    // Confirms that the reference file really comes from a layer free of deleted elements;
    // otherwise the comparison below would prove nothing.
    ASSERT_EQ(count(true), 0);
    int32_t status = -1;
    const std::string compacted = Layer("compacted.vx", nullptr, &status);
    EXPECT_EQ(status, 0) << Log();
    while (EEL_OBJECT* e = d_->root->u.group.first) EEL_DestroyObject(EEL_RemoveObject(d_->root, e));
    // The layer has just been emptied, so the second build starts from the same point as the first
    // and the two files can be compared whole.
    build();
    // Three deleted lines on their own, plus two deleted groups with one line each, make 3 + 2 * 2
    // = 7.
    ASSERT_EQ(count(true), 7);
    // Taken before the write, since the write itself changes the list. Afterwards the deleted
    // count must be 0 and this one unchanged.
    const int live = count(false);
    EXPECT_EQ(Layer("deleted.vx", nullptr, &status), compacted);
    EXPECT_EQ(status, 0) << Log();
    EXPECT_EQ(count(true), 0);
    EXPECT_EQ(count(false), live);
    const std::string listing = Decode("deleted.vx");
    EXPECT_EQ(listing.find("BAD"), std::string::npos) << listing;
}

TEST_F(VxWrite, RefusedKindsAndRefusedElements) {
    // A layer kind no file type serves is refused at the header.
    OBJ_Object* raster = DOC_CreateLayer("r", nullptr, DOC_LOADED, 0, 5, 0);
    ASSERT_NE(raster, nullptr);
    // The layer of kind 5 gets edit data, so the refusal below is due to its kind and not to
    // missing data, which has a status of its own, 8.
    ASSERT_NE(EEL_CreateEdtDesc(raster, 0, VX_HERE), nullptr);
    int32_t status = 0;
    Write("kind.vx", [&](OBJ_Object* h) { return EFL_WriteVXFile(raster, h, nullptr); }, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(Log().find("Failed writing file HEADER section."), std::string::npos);
    // Layers made inside a test are not known to TearDown and have to be destroyed here.
    OBJ_DestroyObjectTrace(raster, VX_HERE);
    // A layer without edit data.
    OBJ_Object* bare = DOC_CreateLayer("b", nullptr, DOC_LOADED, 0, 8, 0);
    Write("bare.vx", [&](OBJ_Object* h) { return EFL_WriteVXFile(bare, h, nullptr); }, &status);
    EXPECT_EQ(status, 8);
    OBJ_DestroyObjectTrace(bare, VX_HERE);
    // A polygon whose points would pass the work buffer is refused, not truncated.
    EEL_OBJECT* big = Polygon(50000);
    // 0xC00 is bits 10 and 11, which EEL_FLAG_STA reads as 3. A successful write clears them, so
    // finding 3 afterwards shows that the failed one did not get that far.
    big->flags |= 0xC00;
    Layer("big.vx", nullptr, &status);
    // The low 12 bits are compared and the higher ones ignored. The log should name both the
    // entity that was refused and the section the write gave up in.
    EXPECT_EQ(status & 0xFFF, 2);
    EXPECT_NE(Log().find("Failed writing entity POLYGON."), std::string::npos);
    EXPECT_NE(Log().find("Failed writing file in ENTITIES section."), std::string::npos);
    EXPECT_EQ(EEL_FLAG_STA(big->flags), 3u);  // a failed write leaves them
}

TEST_F(VxWrite, EmptyTextsWriteNothingAndDiamondsAreLogged) {
    Text("");
    EEL_OBJECT* dm = EEL_AllocObject(29);
    // The allocator may not provide type 29, in which case this half of the test is skipped. When
    // it does, the element is logged and left out, and the status is still 0.
    if (dm) Add(dm);
    int32_t status = -1;
    Layer("texts.vx", nullptr, &status);
    EXPECT_EQ(status, 0);
    const std::string listing = Decode("texts.vx");
    // The same list as for a layer with no elements: the empty text leaves neither a head record
    // nor a string record.
    EXPECT_EQ(Codes(listing, false), (std::vector<std::string>{"header", "1000", "1001", "1006", "604", "32767"}))
        << listing;
    if (dm) EXPECT_NE(Log().find("Unknown object of type"), std::string::npos);
}

TEST_F(VxWrite, InsideANativeDocumentTheTablesStayTheDocuments) {
    DOC_StyleRecord tables{};
    // Six lists are filled here where the style-referencing tests fill eight, and the file stays
    // in the main dialect: record 604 is present, with an empty table range.
    for (int i = 0; i < 6; ++i) tables.lists[i] = STYLE_Create();
    // Style number 3 is set although the lists are empty. The writer is expected to pass the
    // number through as it stands, so the listing must show s605=3.
    LineAt(0, 0, W, W)->u.line.rendererWord = 3;
    int32_t status = -1;
    Layer("native.vx", &tables, &status);
    EXPECT_EQ(status, 0);
    const std::string listing = Decode("native.vx");
    EXPECT_NE(Line(listing, "604").find("word=8 start=0 end=0"), std::string::npos) << listing;
    EXPECT_EQ(Line(listing, "605"), "");
    // Shared tables keep the document's style numbers.
    EXPECT_NE(Line(listing, "10").find("s605=3"), std::string::npos) << listing;
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
}

// Compares three ways to write the same arc. The two symbol writers move it so that its bounds
// start at 0,0, while EFL_WriteObject leaves it where it is; radius and angles are expected
// unchanged.
TEST_F(VxWrite, SymbolsAreShiftedByTheirCornerAndKeepRawFields) {
    EEL_OBJECT* a = EEL_AllocObject(EEL_TYPE_ARC);
    a->u.arc.centre = {100 * W, 200 * W};
    a->u.arc.radius = {10 * W, 10 * W};
    a->u.arc.startAngle = 1000;
    a->u.arc.endAngle = 90000000;
    Add(a);
    // The selection symbol takes its elements by this flag. The single-element writers used
    // further down are given the element itself.
    a->flags |= EEL_FLAGS_SEL;
    EEL_CalcObjectMer(nullptr, d_->root);
    EEL_MER mer{};
    EEL_GetObjectMer(a, &mer, nullptr);
    int32_t status = -1;
    Write("sel.sbl", [&](OBJ_Object* h) { return EFL_WriteSelectedObjectsAsSymbol(layer_, h, "x", "x"); }, &status);
    EXPECT_EQ(status, 0);
    std::string listing = Decode("sel.sbl");
    EXPECT_NE(Line(listing, "header").find("header Y 0x3c x"), std::string::npos) << listing;
    // The expected centre is worked out from the bounds the engine reports, so the test does not
    // depend on how those bounds allow for line width.
    const std::string shifted = "centre=(" + std::to_string(100 * W - mer.x1) + "," + std::to_string(200 * W - mer.y1) + ")";
    EXPECT_NE(Line(listing, "1030").find(shifted + " radius=40960,40960 angles=1000,90000000"), std::string::npos)
        << listing;
    EXPECT_NE(Line(listing, "1000").find("name=x mer=0,0"), std::string::npos) << listing;
    Write("obj.sbl", [&](OBJ_Object* h) { return EFL_WriteObjectAsSymbol(layer_, a, h, "o", "o"); }, &status);
    EXPECT_EQ(status, 0);
    listing = Decode("obj.sbl");
    EXPECT_NE(Line(listing, "1030").find(shifted), std::string::npos) << listing;
    EXPECT_EQ(Line(listing, "604"), "");
    Write("blob.vx", [&](OBJ_Object* h) { return EFL_WriteObject(layer_, a, h, "BLOB", "BLOB"); }, &status);
    EXPECT_EQ(status, 0);
    listing = Decode("blob.vx");
    // No shift here: 100 * 4096 = 409600 and 200 * 4096 = 819200.
    EXPECT_NE(Line(listing, "1030").find("centre=(409600,819200)"), std::string::npos) << listing;
    // An arrow's shaft moves with the origin, its head geometry stays as it is.
    EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARROW);
    ar->u.arrow.tail = {50 * W, 60 * W};
    ar->u.arrow.tip = {70 * W, 60 * W};
    // Small values that a shift would visibly change. The listing gives the tail pair first and
    // then the tip pair, so the expected heads are (0,0)(5,6) followed by (3,4)(0,0).
    ar->u.arrow.tipWings[0] = {3, 4};
    ar->u.arrow.tailWings[1] = {5, 6};
    Add(ar);
    EEL_MER am{};
    EEL_GetObjectMer(ar, &am, nullptr);
    Write("arrow.sbl", [&](OBJ_Object* h) { return EFL_WriteObjectAsSymbol(layer_, ar, h, "a", "a"); }, &status);
    EXPECT_EQ(status, 0);
    listing = Decode("arrow.sbl");
    const std::string shaft = "shaft=(" + std::to_string(50 * W - am.x1) + "," + std::to_string(60 * W - am.y1) + ")(" +
                              std::to_string(70 * W - am.x1) + "," + std::to_string(60 * W - am.y1) + ")";
    EXPECT_NE(Line(listing, "1040").find(shaft + " heads=(0,0)(5,6),(3,4)(0,0)"), std::string::npos) << listing;
}

TEST_F(VxWrite, LineStylesLevelsAndFontNames) {
    // Styles of ids 256 and above stay out; a style without slots is 25 + 4n long.
    auto* table = static_cast<CFG_DashRecord*>(d_->dashTable);
    ASSERT_NE(table, nullptr);
    CFG_DashRecord* mine = EGF_CreateDashRecord();
    snprintf(mine->name, sizeof mine->name, "dots");
    mine->count = 2;
    // The expected listing holds both lengths multiplied by 4096000: 0.5 becomes 2048000 and -0.25
    // becomes -1024000, the sign being kept.
    mine->lengths[0] = 0.5, mine->lengths[1] = -0.25;
    mine->unit = 1;
    EGF_AppendDashRecord(table, mine);
    CFG_DashRecord* high = EGF_CreateDashRecord();
    EGF_AppendDashRecord(table, high);
    // Set after the append, so that 300 is the number in the table when the layer is written.
    high->id = 300;
    int32_t status = -1;
    Layer("styles.vx", nullptr, &status);
    EXPECT_EQ(status, 0);
    const std::string listing = Decode("styles.vx");
    ASSERT_EQ(listing.find("BAD"), std::string::npos) << listing;
    // The record length follows the rule above with two dashes: 25 + 4 * 2 = 33. The id is read
    // back from the record and not assumed, because other styles are already in the table.
    const std::string want = "1002 0x1 33 id=" + std::to_string(mine->id) + " name=dots n=2 unit=1 dashes=2048000,-1024000 k=0";
    EXPECT_NE(listing.find(want), std::string::npos) << listing;
    EXPECT_EQ(listing.find("id=300 "), std::string::npos);
    // A font name's bracketed alias is not written.
    Text("A", "Arial <Helvetica>");
    Layer("alias.vx", nullptr, &status);
    // "height" must follow after a single space, so the blank before the bracket has to go
    // together with the alias.
    EXPECT_NE(Line(Decode("alias.vx"), "200").find("font=Arial height"), std::string::npos);
}

// Levels 0 and 2 of four: the gap keeps its index, the empty last ones write nothing; in the
// style-referencing dialect an element on a level switched off is left out.
TEST_F(VxWrite, LevelsKeepTheirGapsAndHiddenLevelsHideTheirElements) {
    // The zeroed array leaves entries 1 and 3 null. These are the gap in the middle and the empty
    // end that the test is about.
    d_->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(4, sizeof(OBJ_Object*), VX_HERE));
    d_->cadLayerCount = 4;
    for (int i : {0, 2}) {
        void* priv = nullptr;
        d_->cadLayers[i] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)),
                                                 &priv, VX_HERE);
        ASSERT_NE(d_->cadLayers[i], nullptr);
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d_->cadLayers[i], VX_HERE));
        snprintf(c->name, sizeof c->name, "level %d", i);
        // Level 0 is switched on and level 2 off. Both still get a record 1003, since visibility
        // affects the elements and not the table.
        c->visible = i == 0 ? 1 : 0;
        c->colour = 0x01020304;
        c->layerColour = 0xA0B0C0;
    }
    int32_t status = -1;
    Layer("levels.vx", nullptr, &status);
    EXPECT_EQ(status, 0);
    std::string listing = Decode("levels.vx");
    // The two colours come out differently: 0xA0B0C0 is listed as a0b0c0, while 0x01020304 is
    // listed as 02030401, its top byte moved to the end.
    EXPECT_NE(listing.find("1003 0x0 90 name=level 0 first=a0b0c0 second=02030401 flags=1,0"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("1003 0x2 90 name=level 2"), std::string::npos) << listing;
    // A third record 1003 would mean that one of the null entries had been written.
    EXPECT_EQ(Line(listing, "1003", 2), "");
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    LineAt(0, 0, W, W)->attribute = 0;       // shown
    LineAt(0, 0, 2 * W, W)->attribute = 2;   // switched off
    // An element whose level was never set is listed with 0xffff and must be shown whatever the
    // levels say.
    LineAt(0, 0, 3 * W, W);                  // no level
    Layer("levels-e.vx", &tables, &status);
    EXPECT_EQ(status, 0);
    listing = Decode("levels-e.vx");
    EXPECT_NE(listing.find("10 0x0 30 p=(0,0)(4096,4096)"), std::string::npos) << listing;
    // (8192,4096) is the end point of the line on level 2 and of no other line here, so its
    // absence proves that this line was dropped.
    EXPECT_EQ(listing.find("(8192,4096)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("10 0xffff 30 p=(0,0)(12288,4096)"), std::string::npos) << listing;
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
}

TEST_F(VxWrite, ParameterTablesAndTheFontList) {
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    uint8_t pen[40] = {};
    // Three bytes stored as 56 34 12 are expected in the file as 12 34 56, at offset 12 of record
    // 610.
    pen[16] = 0x56, pen[17] = 0x34, pen[18] = 0x12;
    STYLE_Append(tables.lists[5], sizeof pen, pen);
    uint8_t text[184] = {};
    // Copies the 17 characters without a terminator; the zeroed buffer supplies it. The name
    // starts at offset 5 of the style.
    memcpy(text + 5, "Arial <Helvetica>", 17);
    STYLE_Append(tables.lists[7], sizeof text, text);
    uint8_t gradient[204] = {};
    // The counts are 3 and 20. The first is written in full, and the second as 16, which gives the
    // record length 28 + 18 + 64 = 110.
    gradient[25] = 3, gradient[26] = 20;  // the second list is cut at 16
    STYLE_Append(tables.lists[0], sizeof gradient, gradient);
    int32_t status = -1;
    Write("tables.bin", [&](OBJ_Object* h) { return EFL_WriteParameterTables(h, &tables, nullptr); }, &status);
    EXPECT_EQ(status, 0);
    const std::string bytes = ReadAll(dir_ + "/tables.bin");
    // 608 (28 + 6 * 3 + 4 * 16), 610 (19), 612 (125), each after its 8-byte header.
    ASSERT_EQ(bytes.size(), size_t(8 + 110 + 8 + 19 + 8 + 125));
    // The low byte of the code is enough to tell the records apart: 608 is 0x260 and 610 is 0x262.
    EXPECT_EQ(uint8_t(bytes[0]), 0x60);                 // 608
    EXPECT_EQ(uint8_t(bytes[8 + 110]), 0x62);           // 610
    EXPECT_EQ(bytes.substr(8 + 110 + 8 + 12, 3), "\x12\x34\x56");
    EXPECT_EQ(uint8_t(bytes[8 + 110 + 8 + 19 + 2]), 0);  // 612 has sub 0
    EXPECT_EQ(std::string(bytes.c_str() + 8 + 110 + 8 + 19 + 8 + 29), "Arial");
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);

    // A font whose data would pass the buffer keeps its record with length 0.
    FontDescription big{};
    snprintf(big.faceName, sizeof big.faceName, "VxBigFont");
    big.kind = 8, big.first = 32, big.last = 34;
    std::vector<uint8_t> data(400000, 0x5A);
    big.embedded = data.data();
    big.embeddedLength = uint32_t(data.size());
    // Copied from the big font so that the two differ in name and data length alone. Both point at
    // the same buffer, which lives until the test ends.
    FontDescription small = big;
    snprintf(small.faceName, sizeof small.faceName, "VxSmallFont");
    small.embeddedLength = 1000;
    if (FNT_DefineFont(&big) != 0 || FNT_DefineFont(&small) != 0) GTEST_SKIP() << "no font pool";
    STYLE_List* fonts = STYLE_Create();
    // The sizes count the terminator: 9 + 1 for the first name and 11 + 1 for the second.
    STYLE_Append(fonts, 10, "VxBigFont");
    STYLE_Append(fonts, 12, "VxSmallFont");
    int32_t count = 0;
    // This writer returns the number of fonts and not a status, so 2 means that the oversized font
    // was counted too.
    const std::string list = Write("fonts.bin", [&](OBJ_Object* h) { return EFL_WriteEmbeddedFontList(h, fonts); }, &count);
    STYLE_Destroy(fonts);
    EXPECT_EQ(count, 2);
    FontDescription back{};
    // The character range is read back from the pool and not taken from the values above, as the
    // record length depends on what the pool holds.
    ASSERT_EQ(FNT_GetFontDescription("VxBigFont", &back), 0);
    const size_t c = back.first <= back.last ? back.last - back.first + 1 : 0;
    // Length of the part before the font data, whose last four bytes are the data length. With the
    // range 32 to 34, c is 3 and the part is 110 + 6 + 4 = 120 bytes.
    const size_t first = 110 + 2 * c + 4;
    ASSERT_GE(list.size(), 8 + first);
    EXPECT_EQ(list.substr(8, 9), "VxBigFont");
    EXPECT_EQ(list.substr(8 + first - 4, 4), std::string(4, '\0'));  // L = 0
    // The big font ends after this part, with length 0. The small one adds one byte and its 1000
    // data bytes. For c = 3 that makes 8 + 120 + 8 + 120 + 1 + 1000 = 1257.
    EXPECT_EQ(list.size(), 8 + first + 8 + first + 1 + 1000);
}

TEST_F(VxWrite, TheStyleReferencingDialectPoolsPens) {
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    // A thousand lines of the same look at different places. They must share one pen, or list 5
    // would grow with the number of elements.
    for (int i = 0; i < 1000; ++i) LineAt(i * W, 0, i * W, W);
    EEL_OBJECT* l = LineAt(0, 0, 5 * W, 5 * W);
    l->u.line.extraPoints = Points(3);
    l->u.line.extraPointCount = 3;
    int32_t status = -1;
    Layer("e.vx", &tables, &status);
    EXPECT_EQ(status, 0) << Log();
    const std::string listing = Decode("e.vx");
    ASSERT_EQ(listing.find("BAD"), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "header").find("header E 0x65"), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "1006").find("value=0"), std::string::npos);
    EXPECT_EQ(Line(listing, "604"), "");
    EXPECT_EQ(Line(listing, "310"), "");
    // The shared pen is the one entry added to the list, and the elements refer to it as pen=1, so
    // numbering starts at 1 and 0 is left for no style.
    EXPECT_EQ(STYLE_QueryTotalStyleCount(tables.lists[5]), 1);
    // Index 1000 is the 1001st line, the one with extra points. A plain line takes 30 bytes in
    // this dialect and each extra point 8, hence 30 + 3 * 8 = 54.
    EXPECT_NE(Line(listing, "10", 1000).find("10 0xffff 54 p=(0,0)(20480,20480) pen=1 s605=0 s608=0 flags=1 "
                                             "extra=(0,0)(4096,4096)(8192,8192)"),
              std::string::npos)
        << Line(listing, "10", 1000);
    for (STYLE_List* s : tables.lists)
        if (s) STYLE_Destroy(s);
}

// A single element written without tables keeps its document's style numbers; a selection
// symbol, with tables of its own, carries the style over under the file's own number.
TEST_F(VxWrite, StyleNumbersOfASingleElementAndOfASymbol) {
    // The document's own tables: the layer on a page of its own.
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    // The layer has to be on the page before its root is looked up, since the style tables are
    // read from that root.
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer_, VX_HERE), 0);
    OBJ_Object* root = OBJ_GetRootTrace(layer_, VX_HERE);
    auto* tables = root ? reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr;
    ASSERT_NE(tables, nullptr) << "no style tables on the layer's root";
    if (!tables->lists[1]) tables->lists[1] = STYLE_Create();
    for (uint8_t k = 1; k <= 3; ++k) {
        // Each pen differs in its first byte, so the list holds three distinct styles and number 3
        // is a real one.
        uint8_t pen[25] = {k};
        STYLE_Append(tables->lists[1], sizeof pen, pen);
    }
    EEL_OBJECT* l = LineAt(0, 0, W, W);
    l->u.line.rendererWord = 3;
    l->flags |= EEL_FLAGS_SEL;
    int32_t status = -1;
    Write("one.vx", [&](OBJ_Object* h) { return EFL_WriteObject(layer_, l, h, "BLOB", "BLOB"); }, &status);
    EXPECT_EQ(status, 0);
    std::string listing = Decode("one.vx");
    // Written alone, the line keeps 3, its number in the document, even though the file is not
    // given the tables.
    EXPECT_NE(Line(listing, "10").find("s605=3"), std::string::npos) << listing;
    Write("sel.sbl", [&](OBJ_Object* h) { return EFL_WriteSelectedObjectsAsSymbol(layer_, h, "s", "s"); }, &status);
    EXPECT_EQ(status, 0);
    listing = Decode("sel.sbl");
    // The symbol carries just the one style in use, so the document's number 3 becomes 1, and
    // exactly one record 605 is found.
    EXPECT_NE(Line(listing, "10").find("s605=1"), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "605"), "") << listing;
    EXPECT_EQ(Line(listing, "605", 1), "") << listing;
    OBJ_DestroyObjectTrace(page, VX_HERE);   // the layer with it
    // Destroying the page has destroyed the layer as well. The null keeps TearDown from doing it
    // again.
    layer_ = nullptr;
}

// A count the layout keeps in 16 bits refuses the element rather than being cut.
TEST_F(VxWrite, ALineTooLongForItsLengthFieldRefusesTheText) {
    int32_t status = -1;
    // A text line longer than its 16-bit length in the style-referencing dialect.
    const std::string line(70000, 'x');
    // 70000 characters without a break are more than the 65535 that a 16-bit length can hold.
    EEL_OBJECT* t = Text(line.c_str());
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    Layer("long-e.vx", &tables, &status);
    EXPECT_EQ(status & 0xFFF, 2);
    EXPECT_NE(Log().find("Failed writing entity TEXT."), std::string::npos);
    // A terminator at index 65535 shortens the line to exactly 65535 characters, the longest that
    // fits. The record is then 65535 + 33 = 65568 bytes, and the same element that was refused is
    // now written.
    t->u.text.text[65535] = 0;
    Layer("max-e.vx", &tables, &status);
    EXPECT_EQ(status, 0) << Log();
    EXPECT_NE(Line(Decode("max-e.vx"), "1405").find("1405 0xffff 65568"), std::string::npos);
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
}

// The formatted-text library, standing in (efl_test_env.h): an object is its own plain form.

// A formatted text goes into the file as its plain form placed where the formatted text
// stands: the text head and string records of a plain text, byte for byte as the layout has
// them, the library's own form left where it was.
TEST_F(VxWrite, AFormattedTextIsWrittenAsItsPlacedPlainText) {
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjQueryStdObj", reinterpret_cast<void*>(&efltest::PlainForm));
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjFreeStdTextObj", reinterpret_cast<void*>(&efltest::FreePlain));
    os::module::SetSystemModule("VX2_etx.DLL", true);
    // The counter is shared by the process, so it is set to 0 before it is used to tell whether
    // the plain form was handed back.
    efltest::PlainFreed() = 0;
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_TEXT);
    plain->u.text.anchor = {10 * W, 20 * W};
    const char words[] = "Formatted words";
    plain->u.text.text = static_cast<char*>(RMM_AllocName(sizeof words, 1, VX_HERE));
    memcpy(plain->u.text.text, words, sizeof words);
    snprintf(plain->u.text.parms.fontName, sizeof plain->u.text.parms.fontName, "Courier <Mono>");
    plain->u.text.parms.height = {1, 0, 0.25};
    plain->u.text.parms.charset = 1;
    plain->u.text.parms.colour = 0x00A0B0C0;
    EEL_CalcObjectMer(nullptr, plain);
    EEL_OBJECT* f = EEL_AllocObject(EEL_CLASS_FTEXT);
    ASSERT_NE(f, nullptr);
    f->u.ftext.textObject = plain;
    f->u.ftext.position = {3 * W, 5 * W};
    f->u.ftext.mer = EEL_MER{13 * W, 40 * W, 25 * W, 30 * W};
    // Appended directly and not through Add, which would run EEL_CalcObjectMer on the element
    // after its bounds have been set by hand.
    EEL_AppendObject(d_->root, f);
    EEL_CalcObjectMer(nullptr, d_->root);
    int32_t status = -1;
    const std::string bytes = Layer("ftext.vx", nullptr, &status);
    EXPECT_EQ(status, 0) << Log();
    const std::string listing = Decode("ftext.vx");
    ASSERT_EQ(listing.find("BAD"), std::string::npos) << listing;
    // The placed anchor is the text's own plus the position: (10 + 3) * 4096 = 53248 and (20 + 5)
    // * 4096 = 102400.
    EXPECT_NE(Line(listing, "200").find("anchor=(53248,102400) font=Courier "), std::string::npos) << listing;
    EXPECT_NE(Line(listing, "201").find("text=Formatted words"), std::string::npos) << listing;
    // The records by hand: code, level word, length, then the fields at their offsets.
    auto le16 = [](const std::string& b, size_t at) { return unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8; };
    // Built from two 16-bit reads, low half first. The bytes are cast to uint8_t because a plain
    // char may be signed and 0xFF would otherwise widen to a negative number.
    auto le32 = [&](const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; };
    // The head of record 201: 0xC9 is 201, the level word is 0xFFFF and the length is 15, the
    // characters of "Formatted words" without a terminator. The explicit sizes keep the zero
    // bytes, at which a plain literal would end.
    const std::string head201 = std::string("\xC9\x00\xFF\xFF", 4) + std::string("\x0F\x00\x00\x00", 4);
    const size_t text = bytes.find(head201 + words);
    ASSERT_NE(text, std::string::npos) << "no string record of 15 bytes after its head";
    // Makes sure that the whole text head fits before this point; the unsigned subtraction below
    // would otherwise wrap round.
    ASSERT_GE(text, size_t(8 + 154));
    // Record 200 stands directly before the string record, so its start is found by going back
    // over 154 bytes of data and 8 of header.
    const size_t head = text - 154 - 8;
    EXPECT_EQ(le16(bytes, head), 200u);
    EXPECT_EQ(le16(bytes, head + 2), 0xFFFFu);
    EXPECT_EQ(le32(bytes, head + 4), 154u);
    const std::string b = bytes.substr(head + 8, 154);
    EXPECT_EQ(uint8_t(b[16]), 0xFF);
    EXPECT_EQ(le32(b, 30), uint32_t(13 * W));
    EXPECT_EQ(le32(b, 34), uint32_t(25 * W));
    // The name without its bracketed alias, ended and zero-filled to byte 119.
    EXPECT_EQ(b.substr(38, 8), std::string("Courier\0", 8));
    // The 73 bytes from 46 up to 119 must be zero, so neither the alias nor stray memory is left
    // in the fixed name field.
    EXPECT_EQ(b.substr(46, 119 - 46), std::string(119 - 46, '\0'));
    EXPECT_EQ(uint8_t(b[119]), 0x01);   // visible
    EXPECT_EQ(uint8_t(b[132]), 1);      // character set
    EXPECT_EQ(bytes.find(head201, text + 1), std::string::npos) << "one text only";
    // The library's own form stays where it was and is not let go in the main dialect.
    EXPECT_EQ(plain->u.text.anchor.x, 10 * W);
    EXPECT_EQ(plain->u.text.anchor.y, 20 * W);
    EXPECT_EQ(efltest::PlainFreed(), 0);
    // The style-referencing dialect: one text line record at the placed anchor; the plain
    // form is handed back to the library.
    DOC_StyleRecord tables{};
    for (int i = 0; i < 8; ++i) tables.lists[i] = STYLE_Create();
    Layer("ftext-e.vx", &tables, &status);
    EXPECT_EQ(status, 0) << Log();
    const std::string e = Decode("ftext-e.vx");
    EXPECT_NE(Line(e, "1405").find("anchor=(53248,102400) style=1 text=Formatted words"), std::string::npos) << e;
    EXPECT_EQ(Line(e, "1405", 1), "") << e;
    // Still 0 after the main dialect and 1 now, so the style-referencing write hands the form back
    // exactly once.
    EXPECT_EQ(efltest::PlainFreed(), 1);
    for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
    EEL_DestroyObject(plain);
    // The plain form is gone, so the element must not keep pointing at it when TearDown destroys
    // the layer.
    f->u.ftext.textObject = nullptr;
    os::module::SetSystemModule("VX2_etx.DLL", false);
}

// Elements from the fuzz target's builder (its seeds and random bytes): every file written
// whole, in either dialect, is one the decoder accepts.
TEST_F(VxWrite, FilesOfElementsFromBytesDecode) {
    std::vector<std::string> inputs;
    for (const auto& e : fs::directory_iterator(VX_EFL_TEST_DIR "/../fuzz/corpus/vxwrite")) inputs.push_back(ReadAll(e.path()));
    // A fixed seed gives the same 24 inputs on each run, so a failure can be repeated. Their
    // lengths range from 64 to 463 bytes.
    std::mt19937 random(156);
    for (int i = 0; i < 24; ++i) {
        std::string bytes(64 + random() % 400, '\0');
        for (char& c : bytes) c = char(random());
        inputs.push_back(bytes);
    }
    std::vector<std::string> written;
    for (size_t i = 0; i < inputs.size(); ++i) {
        vxfuzz::Bytes b{reinterpret_cast<const uint8_t*>(inputs[i].data()), inputs[i].size()};
        // Bounds the number of elements taken from one input, whatever its bytes ask for. The loop
        // ends when either the bytes or the budget run out.
        int budget = 200;
        while (b.n && budget > 0)
            if (EEL_OBJECT* e = vxfuzz::Build(b, 0, &budget)) EEL_AppendObject(d_->root, e);
        // The same elements are written in both dialects: 0 passes no tables, 1 passes eight empty
        // style lists made afresh, so no pooled style carries over from an earlier file.
        for (int dialect = 0; dialect < 2; ++dialect) {
            DOC_StyleRecord tables{};
            for (int k = 0; k < 8; ++k) tables.lists[k] = STYLE_Create();
            const std::string name = "bytes" + std::to_string(i) + "-" + std::to_string(dialect) + ".vx";
            int32_t status = -1;
            Layer(name, dialect ? &tables : nullptr, &status);
            // A refused element is a proper outcome for random bytes, so those files are left out.
            // The decoder has to accept just the files whose write reported no error in the low 12
            // bits.
            if (!(status & 0xFFF)) written.push_back(name);
            for (STYLE_List* l : tables.lists)
        if (l) STYLE_Destroy(l);
        }
        while (EEL_OBJECT* e = d_->root->u.group.first) EEL_DestroyObject(EEL_RemoveObject(d_->root, e));
    }
    // Guards against passing on nothing. One input gives two files at most, so more files than
    // inputs means that at least one input was written in both dialects.
    ASSERT_GT(written.size(), inputs.size());
    std::string cmd = "/usr/bin/python3 " VX_EFL_TEST_DIR "/vxdecode.py";
    // All files go to a single decoder run, which saves starting the interpreter once per file.
    for (const std::string& n : written) cmd += " '" + dir_ + "/" + n + "'";
    cmd += " > '" + dir_ + "/bytes.txt' 2>&1";
    // On failure the last 1500 characters of the decoder's output are shown, where the refusal or
    // traceback is likely to end.
    EXPECT_EQ(system(cmd.c_str()), 0) << [&] { std::string t = ReadAll(dir_ + "/bytes.txt"); return t.substr(t.size() > 1500 ? t.size() - 1500 : 0); }();
}

TEST_F(VxWrite, AStorageThatFailsAfterSomeBytesGivesTheShortWriteBit) {
    Everything();
    // A file that fails at its last batch, and one of some 1.4 MB (more lines added) that fails
    // at an earlier one.
    for (int lines : {3000, 17000}) {
        // The lines add up over the two rounds: the layer holds 3000 in the first and 20000 in the
        // second, besides the elements from Everything.
        for (int i = 0; i < lines; ++i) LineAt(i, 0, i, W);
        // The size limit holds for the process's shared log too, which earlier cases may have
        // grown past it: the case starts the log afresh so the child's messages fit.
        ASSERT_EQ(truncate(log_.c_str(), 0), 0);
        // The mark has to follow the truncation. With the old offset, Log would find the file
        // shorter than the mark and return nothing.
        logStart_ = 0;
        // The file may grow to 20,000 bytes: the write past them fails.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The write runs in a child process because a lowered hard limit cannot be raised again
        // without privileges and would hamper the tests that follow.
        if (pid == 0) {
            // By default this signal ends the process when the limit is passed. Ignored, it lets
            // the write call fail with an error, which is what the writer has to handle.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {20000, 20000};
            setrlimit(RLIMIT_FSIZE, &limit);
            int32_t status = 0;
            Write("short.vx", [&](OBJ_Object* h) { return EFL_WriteVXFile(layer_, h, nullptr); }, &status);
            // _exit leaves without running the test framework's cleanup, so the child does not
            // remove the parent's directory. An exit status keeps 8 bits, which is enough for the
            // bit tested below.
            _exit(status & 0xFF);
        }
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
        // A child ended by a signal fails here, so a crash in the writer is not taken for a
        // reported error.
        ASSERT_TRUE(WIFEXITED(wstatus));
        // Bit 0 is tested alone, since other bits may be set with it. The message checked next was
        // written by the child and is read by the parent from the shared log file.
        EXPECT_EQ(WEXITSTATUS(wstatus) & 1, 1) << lines;
        EXPECT_NE(Log().find("Failed writing file in ENTITIES section."), std::string::npos) << lines;
    }
}

} // namespace
