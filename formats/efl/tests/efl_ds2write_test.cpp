// The DS2 writer through the core's stubs: its files parsed by the independent decoder
// ds2decode.py (from the published layout) give the records, lengths and offsets the layout
// fixes, and read back through the DS2 reader give the elements and styles written.
#include "os/bitmap.h"
#include "os/folders.h"
#include "os/module.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/cfg_rec.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fnt.h"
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

#include <cstdio>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Coordinate step of the tests: points are mostly whole multiples of it, so 40 * W is 163840.
// Comparisons of coordinates after a round trip are exact, so the writer and reader may not round
// them.
constexpr int32_t W = 4096;

// Raw option block handed to EFL_WriteDS2File by address. The type is local to the tests, so the
// writer sees it only as memory: the order and size of the fields must agree with what it reads
// there.
struct Options {
    void* mapping;
    VXLPARAM unused;
    void* shared;
    VXLPARAM collect;
};

// Each test gets its own temporary directory, message log and list of layers. The usual path is
// NewLayer, Add, Write, and then either Decode for the raw records or ReadBack into a second layer
// for the elements.
class Ds2Write : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        std::string tmpl = shared + "/ds2w-XXXXXX";
        // mkdtemp replaces the six X characters inside the string itself, so dir_ may be set only
        // after it has succeeded. If an assertion fails here, the test body is skipped but
        // TearDown still runs, with dir_ empty.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_Login((shared + "/engine.log").c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    }
    void TearDown() override {
        // Layers are destroyed while the test's log is still open; only then does the message
        // system return to quiet mode. No test destroys a layer itself, since it would then be
        // destroyed twice here.
        for (OBJ_Object* l : layers_) OBJ_DestroyObjectTrace(l, VX_HERE);
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::error_code ec;
        // Setting VX_KEEP to any value, even an empty one, keeps the written files for inspection.
        // The error code overload keeps a failed removal from throwing out of TearDown.
        if (!getenv("VX_KEEP")) fs::remove_all(dir_, ec);
    }
    // Gives a layer all that the writer and the tests need: an edit description, a save name and a
    // map size. The checks are EXPECT because a gtest ASSERT can't be used in a function that
    // returns a value.
    OBJ_Object* NewLayer(const char* name) {
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, 8, 0);
        EXPECT_NE(l, nullptr);
        EXPECT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        ISL_SetProperty(l, DOC_PROP_SAVE_NAME, VXLPARAM(name));
        // The map size shows up in the file times a thousand: 300 here is the 300000 that the
        // empty layer test expects in the document and layer records.
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP))) MPL_SetElemMap(300, 300, 0, 0, map);
        layers_.push_back(l);
        return l;
    }
    // Goes from the layer to its edit data object and from there to the description, which holds
    // the element root and the tables of dashes, hatches and raster fills.
    static EEL_EDTDESC* Desc(OBJ_Object* l) {
        return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
    }
    // Links the element under the given group, or under the layer's root when there is none, and
    // then computes its extent from the fields it has at that moment. A group filled later needs
    // its extent computed again.
    EEL_OBJECT* Add(OBJ_Object* layer, EEL_OBJECT* e, EEL_OBJECT* to = nullptr) {
        EEL_AppendObject(to ? to : Desc(layer)->root, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    // Makes a zigzag whose x grows by one step per point while y cycles through seven values:
    // point 8 is (8 * W, 1 * W). The largest use, 20001 points, ends at x = 81920000, well inside
    // 32 bits.
    static EEL_POINT* Points(size_t n) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        for (size_t i = 0; i < n; ++i) p[i] = {int32_t(i) * W, int32_t(i % 7) * W};
        return p;
    }
    std::string Path(const std::string& n) const { return dir_ + "/" + n; }
    // Through the write hub: the layer's target format chooses the DS2 writer.
    int32_t WriteThroughHub(OBJ_Object* layer, const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
        // A failed open has already been recorded by the EXPECT; -99 ends the helper early, and
        // callers that expect 0 then stop as well.
        if (!h) return -99;
        // The format code is set on the layer before the hub is called, since the hub chooses its
        // writer by it. The same value is later expected in the description's formatId.
        ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, 0x08060000);
        const int32_t r = EFL_WriteEditFile(layer, h, nullptr);
        FLR_Close(h);
        return r;
    }
    // Calls the DS2 writer directly with a zeroed option block, so the layer's save format plays
    // no part. The file is closed before returning, because Decode and ReadBack open it again by
    // name.
    int32_t Write(OBJ_Object* layer, const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
        if (!h) return -99;
        Options o{};
        const int32_t r = EFL_WriteDS2File(layer, h, &o);
        FLR_Close(h);
        return r;
    }
    // Reading takes two steps: the layer query gives the offset of each layer in the file, and the
    // reader is then started at that position. Files with a layer count other than one give -98,
    // which keeps this case apart from the reader's own result.
    int32_t ReadBack(OBJ_Object* layer, const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
        if (!h) return -99;
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        int32_t r = EFL_QueryDS2LayerInfo(h, nullptr, &count, &offsets, &lengths);
        if (r == 0 && count == 1) {
            int32_t high = 0;
            FLR_Seek(h, int32_t(offsets[0]), &high, FLR_SEEK_SET);
            r = EFL_ReadDS2File(layer, h, nullptr);
        } else if (r == 0) {
            r = -98;
        }
        // The query hands its two arrays over to the caller, so they are released on both the good
        // and the failing path once the file has been opened.
        RMM_Free(offsets);
        RMM_Free(lengths);
        FLR_Close(h);
        return r;
    }
    // Runs the decoder as a separate process with its output in a text file beside the DS2 file,
    // one line per record after a first line for the document. A non-zero exit fails the test, but
    // the lines produced so far are still returned.
    std::vector<std::string> Decode(const std::string& name) {
        const std::string cmd = "/usr/bin/python3 " VX_EFL_TEST_DIR "/ds2decode.py '" + Path(name) + "' > '" + Path(name + ".txt") + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::ifstream in(Path(name + ".txt"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Lists the direct members of a root or group. The walk starts from a null element and doesn't
    // descend: a group counts as one entry, and its contents need a second call with the group as
    // root.
    static std::vector<EEL_OBJECT*> Members(EEL_OBJECT* root) {
        std::vector<EEL_OBJECT*> out;
        EEL_OBJECT* e = nullptr;
        while (EEL_GetNextObject(root, &e, EEL_FILTER_OWN_LIVE) && e) out.push_back(e);
        return out;
    }
    // Reads the leading integers of a line and stops at the first word that isn't a number. For a
    // record line, field 0 is the record code and field 3 its offset; the document line begins
    // with a word and gives an empty list.
    static std::vector<long> Fields(const std::string& l) {
        std::istringstream s(l);
        std::vector<long> v;
        for (long x; s >> x;) v.push_back(x);
        return v;
    }

    std::string dir_;
    std::vector<OBJ_Object*> layers_;
};

TEST_F(Ds2Write, AnEmptyLayerGivesTheFixedRecordsLengthsAndOffsets) {
    OBJ_Object* layer = NewLayer("empty");
    // Without the default line styles and hatches a new layer starts with.
    EEL_EDTDESC* d = Desc(layer);
    // Both pointers are cleared right after the tables are freed, because the writer and the later
    // destruction of the layer still go through this description.
    EGF_DestroyDashTable(static_cast<CFG_DashRecord*>(d->dashTable));
    EGF_DestroyHatchTable(static_cast<HatchPattern*>(d->hatchTable));
    d->dashTable = nullptr, d->hatchTable = nullptr;
    ASSERT_EQ(WriteThroughHub(layer, "empty.ds2"), 0);
    const auto lines = Decode("empty.ds2");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "doc 'empty' 1 300000 300000 1");
    std::vector<long> codes, at;
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto f = Fields(lines[i]);
        codes.push_back(f[0]);
        at.push_back(f[3]);
    }
    EXPECT_EQ(codes, (std::vector<long>{902, 903, 904, 2000, 1001, 903, 904, 1007, 32767}));
    ASSERT_EQ(codes.size(), 9u);
    // Index 3 is the layer record (2000) and index 8 the closing record (32767). The layer's
    // length is the distance between their offsets, so it includes the layer record but not the
    // closing one.
    const long layerLength = at[8] - at[3];
    EXPECT_EQ(at[3], 100 + 101 + 16);
    // The page's flags are the layer's display bits; then one layer, its offset and length.
    const std::string page = lines[1].substr(lines[1].find("page ") + 5);
    const auto p = Fields(page);
    ASSERT_EQ(p.size(), 4u) << lines[1];
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], at[3]);
    EXPECT_EQ(p[3], layerLength);
    EXPECT_NE(lines[4].find("layer empty " + std::to_string(layerLength) + " 300000 300000"), std::string::npos) << lines[4];
    EXPECT_EQ(Desc(layer)->formatId, 0x08060000u);
}

// Gives each element at least one value that a default would hardly match, so that a field lost on
// the way shows up. The element order matters too: the results are checked by index against the
// order of the Add calls.
TEST_F(Ds2Write, ElementsAndTheirStylesComeBackThroughTheReader) {
    OBJ_Object* layer = NewLayer("plan");
    EEL_OBJECT* ln = Add(layer, EEL_AllocObject(EEL_TYPE_LINE));
    ln->attribute = 9;
    ln->u.line.start = {W, 2 * W}, ln->u.line.end = {30 * W, 40 * W};
    ln->u.line.line.width = {0, 0, 2.5};
    ln->u.line.line.colour = 0x123456;
    ln->u.line.penNumber = 3;
    ln->u.line.dashScale = 0.5;
    EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
    pl->u.polyline.points = Points(5), pl->u.polyline.pointCount = 5;
    pl->u.polyline.line.colour = 0xFF0000;
    pl->u.polyline.endWings[0] = {7, 8};
    pl->u.polyline.polylineFlags = 1u << 6 | 2u << 9;
    Add(layer, pl);
    EEL_OBJECT* pg = EEL_AllocObject(9);
    pg->u.polygon.points = Points(4), pg->u.polygon.pointCount = 4;
    pg->u.polygon.area.fillColour = 0x00FF00;
    Add(layer, pg);
    EEL_OBJECT* el = EEL_AllocObject(6);
    el->u.ellipse.centre = {10 * W, 10 * W}, el->u.ellipse.corner = {20 * W, 15 * W};
    el->u.ellipse.area.lineColour = 0x0000FF;
    Add(layer, el);
    EEL_OBJECT* ar = EEL_AllocObject(EEL_TYPE_ARC);
    ar->u.arc.centre = {5 * W, 5 * W}, ar->u.arc.radius = {W, W};
    ar->u.arc.startAngle = 0, ar->u.arc.endAngle = 90000000;
    Add(layer, ar);
    EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
    tx->u.text.text = static_cast<char*>(RMM_CallocName(1, 8, VX_HERE));
    strcpy(tx->u.text.text, "Plan A");
    strcpy(tx->u.text.parms.fontName, "Courier <Greek>");
    tx->u.text.parms.colour = 0x804020;
    tx->u.text.parms.height = {0, 0, 3.0};
    tx->u.text.anchor = {W, W};
    Add(layer, tx);
    // The group is appended while still empty and its member is then added beneath it, so the
    // extent computed by the first Add doesn't cover the icon. That is why it is computed once
    // more before writing.
    EEL_OBJECT* g = Add(layer, EEL_AllocObject(13));
    EEL_OBJECT* inner = EEL_AllocObject(24);
    inner->u.icon.anchor = {3 * W, 4 * W};
    inner->u.icon.iconValue = 2;
    Add(layer, inner, g);
    EEL_CalcObjectMer(nullptr, g);

    ASSERT_EQ(Write(layer, "plan.ds2"), 0);
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "plan.ds2"), 0);
    const auto els = Members(Desc(back)->root);
    // Six plain elements and the group make seven; the icon inside the group isn't counted here
    // but found by listing the group's own members.
    ASSERT_EQ(els.size(), 7u);
    EXPECT_EQ(els[0]->attribute, 9);
    EXPECT_EQ(els[0]->u.line.end.y, 40 * W);
    EXPECT_DOUBLE_EQ(els[0]->u.line.line.width.value, 2.5);
    EXPECT_EQ(els[0]->u.line.line.colour, 0x123456u);
    EXPECT_EQ(els[0]->u.line.penNumber, 3);
    EXPECT_DOUBLE_EQ(els[0]->u.line.dashScale, 0.5);
    ASSERT_EQ(els[1]->u.polyline.pointCount, 5u);
    EXPECT_EQ(els[1]->u.polyline.points[4].x, 4 * W);
    EXPECT_EQ(els[1]->u.polyline.line.colour, 0xFF0000u);
    EXPECT_EQ(els[1]->u.polyline.endWings[0].x, 7);
    ASSERT_EQ(els[2]->u.polygon.pointCount, 4u);
    EXPECT_EQ(els[2]->u.polygon.area.fillColour, 0x00FF00u);
    EXPECT_EQ(els[3]->u.ellipse.corner.x, 20 * W);
    EXPECT_EQ(els[3]->u.ellipse.corner.y, 15 * W);
    EXPECT_EQ(els[3]->u.ellipse.area.lineColour, 0x0000FFu);
    EXPECT_EQ(els[4]->u.arc.endAngle, 90000000);
    EXPECT_STREQ(els[5]->u.text.text, "Plan A");
    // The face name alone: the bracketed script name is not written.
    EXPECT_STREQ(els[5]->u.text.parms.fontName, "Courier");
    EXPECT_EQ(els[5]->u.text.parms.colour, 0x804020u);
    EXPECT_DOUBLE_EQ(els[5]->u.text.parms.height.value, 3.0);
    EXPECT_EQ(els[6]->type, 13u);
    const auto in = Members(els[6]);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0]->type, 24u);
    EXPECT_EQ(in[0]->u.icon.anchor.y, 4 * W);
}

// Checks what the writer leaves out while still returning success, the value it writes for two
// icon types, and which flag bits it changes in the source elements.
TEST_F(Ds2Write, LimitsIconEndingsAndFlagBits) {
    OBJ_Object* layer = NewLayer("edges");
    EEL_OBJECT* big = EEL_AllocObject(EEL_TYPE_POLYLINE);
    // A polyline of this many points is dropped as a whole, not cut short: no record with code
    // 1020 may appear, yet the write returns 0.
    big->u.polyline.points = Points(20001), big->u.polyline.pointCount = 20001;
    Add(layer, big);
    for (uint32_t type : {24u, 101u}) {
        EEL_OBJECT* i = EEL_AllocObject(type);
        i->u.icon.anchor = {W, W};
        Add(layer, i);
    }
    EEL_OBJECT* hidden = Add(layer, EEL_AllocObject(EEL_TYPE_LINE));
    // Two lines with bits 10 and 11 set (0xC00), differing in the low two flag bits, which are
    // cleared in this one. It is then not written and keeps its 0xC00, while the other line is
    // written and has both bits reset in memory.
    hidden->flags = (hidden->flags & ~3u) | 3u << 10;
    EEL_OBJECT* shown = Add(layer, EEL_AllocObject(EEL_TYPE_LINE));
    shown->flags |= 3u << 10;
    EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
    std::string sixty;
    // Sixty lines go in and fifty text records come out, so the writer stops in the middle of the
    // text without reporting an error.
    for (int i = 0; i < 60; ++i) sixty += "line " + std::to_string(i) + "\n";
    tx->u.text.text = static_cast<char*>(RMM_CallocName(1, int32_t(sixty.size() + 1), VX_HERE));
    strcpy(tx->u.text.text, sixty.c_str());
    Add(layer, tx);
    ASSERT_EQ(Write(layer, "edges.ds2"), 0);
    const auto lines = Decode("edges.ds2");
    int polylines = 0, texts = 0, lineRecords = 0;
    std::vector<std::string> icons;
    for (const auto& l : lines) {
        const auto f = Fields(l);
        if (f.empty()) continue;
        polylines += f[0] == 1020;
        texts += f[0] == 1200;
        lineRecords += f[0] == 1010;
        if (f[0] == 500) icons.push_back(l.substr(l.find("icon ") + 5));
    }
    EXPECT_EQ(polylines, 0);
    EXPECT_EQ(texts, 50);
    EXPECT_EQ(lineRecords, 1);
    // The icons are compared in the order they were added: type 24 gives f401 and type 101 gives
    // 8000, as the decoder prints them in hexadecimal.
    EXPECT_EQ(icons, (std::vector<std::string>{"f401", "8000"}));
    EXPECT_EQ((hidden->flags >> 10) & 3, 3u);
    EXPECT_EQ((shown->flags >> 10) & 3, 0u);
}

TEST_F(Ds2Write, ARegionTooLargeForItsFieldsIsRefusedAndAnEmptyMemberKeepsItsSlot) {
    OBJ_Object* layer = NewLayer("refuse");
    EEL_OBJECT* r = EEL_AllocObject(35);
    r->u.region.points = Points(3), r->u.region.pointCount = 3;
    // The part count is past the 65535 that an unsigned 16-bit number can hold; cut to 16 bits it
    // would become 4464. The size array has a matching 70000 entries, so the count alone is what
    // is out of range.
    r->u.region.partCount = 70000;
    r->u.region.partSizes = static_cast<uint16_t*>(RMM_CallocName(70000, sizeof(uint16_t), VX_HERE));
    Add(layer, r);
    // Only bit 1 of the result is tested, whatever other bits are set. A file that couldn't be
    // opened can't pass by accident, since -99 has that bit clear.
    EXPECT_EQ(Write(layer, "refuse.ds2") & 0x2, 0x2);

    // A line style whose one member is an empty text: its slot is written empty, so the line
    // after the definition still reads as a line.
    OBJ_Object* dashes = NewLayer("dashes");
    EEL_EDTDESC* d = Desc(dashes);
    // The default dash table is replaced by a single record, so the style found after reading can
    // only be the one made here.
    EGF_DestroyDashTable(static_cast<CFG_DashRecord*>(d->dashTable));
    d->dashTable = nullptr;
    CFG_DashRecord* rec = EGF_CreateDashRecord();
    rec->id = 7;
    strcpy(rec->name, "Marked");
    rec->count = 1, rec->lengths[0] = 1.0, rec->unit = 0;
    // The slot array needs room for all EGF_DASH_ENTRIES pointers. It starts zeroed and only slot
    // 4 is filled, with a text element whose text has never been set.
    auto** slots = static_cast<EEL_OBJECT**>(RMM_CallocName(EGF_DASH_ENTRIES, sizeof(EEL_OBJECT*), VX_HERE));
    slots[4] = EEL_AllocObject(EEL_TYPE_TEXT);
    rec->members = slots;
    d->dashTable = rec;
    EEL_OBJECT* ln = Add(dashes, EEL_AllocObject(EEL_TYPE_LINE));
    ln->u.line.end = {5 * W, 5 * W};
    ASSERT_EQ(Write(dashes, "dashes.ds2"), 0);
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "dashes.ds2"), 0);
    const auto els = Members(Desc(back)->root);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(els[0]->u.line.end.x, 5 * W);
    EXPECT_NE(EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Desc(back)->dashTable), "Marked"), nullptr);
}

// A formatted text goes into the document as its plain text placed where it stands, through
// the formatted-text library standing in (efl_test_env.h).
TEST_F(Ds2Write, AFormattedTextIsWrittenAsItsPlacedPlainText) {
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjQueryStdObj", reinterpret_cast<void*>(&efltest::PlainForm));
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjFreeStdTextObj", reinterpret_cast<void*>(&efltest::FreePlain));
    os::module::SetSystemModule("VX2_etx.DLL", true);
    OBJ_Object* layer = NewLayer("formatted");
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_TEXT);
    plain->flags |= EEL_FLAGS_VIS;
    plain->u.text.anchor = {10 * W, 20 * W};
    plain->u.text.text = static_cast<char*>(RMM_CallocName(1, 16, VX_HERE));
    strcpy(plain->u.text.text, "Formatted");
    strcpy(plain->u.text.parms.fontName, "Courier");
    plain->u.text.parms.textFlags = 3u << 3;   // on its baseline: the laid-out start is its anchor
    // This text is never added to a layer, so its extent has to be computed by hand before the
    // writer can use it.
    EEL_CalcObjectMer(nullptr, plain);
    EEL_OBJECT* f = EEL_AllocObject(EEL_CLASS_FTEXT);
    ASSERT_NE(f, nullptr);
    f->u.ftext.textObject = plain;
    f->u.ftext.position = {3 * W, 5 * W};
    Add(layer, f);
    // The counter is shared by the whole test process, so it is reset just before the write it is
    // meant to measure.
    efltest::PlainFreed() = 0;
    const int32_t r = Write(layer, "formatted.ds2");
    // The element only borrows the plain text, which the test destroys itself a few lines below.
    // The link is cut before any assertion can end the test, or destroying the layer could reach a
    // text already freed.
    f->u.ftext.textObject = nullptr;
    EXPECT_EQ(plain->u.text.anchor.x, 10 * W);   // the library's own form is not moved
    EEL_DestroyObject(plain);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(efltest::PlainFreed(), 2);   // once collecting its style, once writing it
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "formatted.ds2"), 0);
    const auto els = Members(Desc(back)->root);
    ASSERT_EQ(els.size(), 1u);
    EXPECT_EQ(els[0]->type, uint32_t(EEL_TYPE_TEXT));
    EXPECT_STREQ(els[0]->u.text.text, "Formatted");
    // The position of the formatted text is added to the anchor of its plain form: 10 + 3 steps in
    // x and 20 + 5 in y.
    EXPECT_EQ(els[0]->u.text.anchor.x, 13 * W);
    EXPECT_EQ(els[0]->u.text.anchor.y, 25 * W);
}

// A text's lines are those its font lays out: each record holds the line's start and width as
// the font gives them and the line's own characters, a line break ending each; read back they
// are one text each, a line's advance apart.
TEST_F(Ds2Write, TextLinesAreThoseTheFontLaysOut) {
    OBJ_Object* layer = NewLayer("lines");
    EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
    tx->flags |= EEL_FLAGS_VIS;
    // The text mixes both kinds of line break. Neither may end up in a line's characters, so the
    // second line must be "South west" without a trailing carriage return.
    const char* text = "North\nSouth west\r\nEast";
    tx->u.text.text = static_cast<char*>(RMM_CallocName(1, 32, VX_HERE));
    strcpy(tx->u.text.text, text);
    strcpy(tx->u.text.parms.fontName, "Liberation Sans");
    tx->u.text.parms.height = {0, 0, 3.0};
    tx->u.text.parms.textFlags = 3u << 3 | 2u;   // right-aligned on the baseline
    tx->u.text.anchor = {40 * W, 20 * W};
    Add(layer, tx);
    ASSERT_EQ(Write(layer, "lines.ds2"), 0);
    // The font's own layout of the same text, in the layer's map.
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    FontSpec spec;
    // The font is built from the same text parameters and map that the writer has, so its layout
    // can be compared with the records unit for unit.
    EGF_SetupSelAttr(&tx->u.text.parms, nullptr, map, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    ASSERT_NE(font, nullptr);
    struct Line {
        long sx, sy, width;
        std::string text;
        MPL_Rect mer;
    };
    std::vector<Line> laid;
    const double res = MPL_GetXres(map);
    // The callback has no captures, so it converts to a plain function pointer; the result vector
    // travels through the last argument instead. Coordinates are truncated to integers, and
    // returning 0 lets the layout go on to the next line.
    FNT_FontCalcStringInfo(font, res, tx->u.text.anchor.x, tx->u.text.anchor.y, text, int32_t(strlen(text)), 0,
                           [](void* v, int32_t, double sx, double sy, double ox, double oy, double w, int32_t, const char* t,
                              int32_t n) -> int32_t {
                               static_cast<std::vector<Line>*>(v)->push_back(
                                   {long(int32_t(sx)), long(int32_t(sy)), long(int32_t(w)), std::string(t, size_t(n)),
                                    MPL_Rect{int32_t(ox), int32_t(oy), 0, 0}});
                               return 0;
                           },
                           &laid);
    for (Line& l : laid) {
        // The callback parked the line's origin in the first two fields of the rectangle, which
        // are x1 and x2. It is copied out here before the measured extent overwrites it.
        const MPL_Point origin{l.mer.x1, l.mer.x2};
        FNT_FontCalcStringMer(font, res, &origin, l.text.data(), int32_t(l.text.size()), 0, &l.mer);
    }
    FNT_FontDestroy(font);
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[1].text, "South west");
    // The decoder's view of the records.
    std::vector<std::string> written;
    for (const auto& l : Decode("lines.ds2")) {
        const size_t at = l.find(" text ");
        if (at == std::string::npos) continue;
        std::istringstream f(l.substr(at + 6));
        long x1, y1, x2, y2, ax, ay, width;
        f >> x1 >> y1 >> x2 >> y2 >> ax >> ay >> width;
        // The number of texts collected so far is the index of the laid-out line to compare with.
        // The bound is asserted before use, so a surplus record fails the test instead of reading
        // past the vector.
        const size_t i = written.size();
        ASSERT_LT(i, laid.size());
        SCOPED_TRACE(i);
        EXPECT_EQ(ax, laid[i].sx);
        EXPECT_EQ(ay, laid[i].sy);
        EXPECT_EQ(width, laid[i].width);
        EXPECT_GT(width, 0);
        EXPECT_EQ((std::vector<long>{x1, y1, x2, y2}), (std::vector<long>{laid[i].mer.x1, laid[i].mer.y1, laid[i].mer.x2, laid[i].mer.y2}));
        std::string rest;
        std::getline(f, rest);
        // Takes what lies between the first and the last quote, so a quote inside the text itself
        // would be kept.
        written.push_back(rest.substr(rest.find('\'') + 1, rest.rfind('\'') - rest.find('\'') - 1));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"North", "South west", "East"}));
    // Right-aligned: each line ends at the anchor, so the shorter lines start further right.
    EXPECT_GT(laid[0].sx, laid[1].sx);
    // Start and width were each truncated, losing less than one unit apiece, so their sum may miss
    // the anchor by almost two.
    EXPECT_NEAR(double(laid[0].sx + laid[0].width), double(tx->u.text.anchor.x), 2.0);
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "lines.ds2"), 0);
    const auto els = Members(Desc(back)->root);
    ASSERT_EQ(els.size(), 3u);
    for (size_t i = 0; i < els.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(els[i]->u.text.text, written[i].c_str());
        // Each line returns as a text anchored at its own start rather than at the shared
        // right-hand anchor of the source text.
        EXPECT_EQ(els[i]->u.text.anchor.x, laid[i].sx);
        EXPECT_EQ(els[i]->u.text.anchor.y, laid[i].sy);
    }
    EXPECT_EQ(els[2]->u.text.anchor.y - els[1]->u.text.anchor.y, els[1]->u.text.anchor.y - els[0]->u.text.anchor.y);
    EXPECT_GT(els[1]->u.text.anchor.y, els[0]->u.text.anchor.y);
}

// The bytes of a fixed layer (texts of one and of several lines, aligned, turned, mirrored
// and of two sizes; lines, polylines and polygons) as this writer has always written them:
// the measuring behind its text records may get faster, never different.
TEST_F(Ds2Write, AFixedLayerKeepsItsBytes) {
    OBJ_Object* layer = NewLayer("fixed");
    // Each row varies alignment, angle, mirroring or height, with some anchors negative or off the
    // step grid. The longest text takes 23 bytes with its terminator and fits the 32 allocated
    // below.
    const struct {
        const char* text;
        uint32_t flags;
        int32_t angle;
        double height;
        EEL_POINT at;
    } texts[] = {
        {"note 123457", 0, 0, 3.0, {-1, -1}},
        {"North\nSouth west\r\nEast", 3u << 3 | 2u, 0, 3.0, {40 * W, 20 * W}},
        {"centred", 1u, 0, 12.0, {0, 0}},
        {"turned", 0, 450, 3.0, {7 * W + 5, -3 * W}},
        {"mirrored", 0x80, 0, 3.0, {-9 * W, 9 * W}},
        {"  spaced  ", 2u << 3, 3700, 0.5, {123457, -98765}},
    };
    for (const auto& t : texts) {
        EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
        tx->u.text.text = static_cast<char*>(RMM_CallocName(1, 32, VX_HERE));
        strcpy(tx->u.text.text, t.text);
        strcpy(tx->u.text.parms.fontName, "Liberation Sans");
        tx->u.text.parms.height = {0, 0, t.height};
        tx->u.text.parms.textFlags = t.flags;
        tx->u.text.parms.angle = t.angle;
        tx->u.text.anchor = t.at;
        Add(layer, tx);
    }
    for (int i = 0; i < 4; ++i) {
        EEL_OBJECT* ln = EEL_AllocObject(EEL_TYPE_LINE);
        ln->u.line.start = {i * W, -i * W};
        // The extra 17 keeps the end point off the step grid: for i = 2 the line runs from (8192,
        // -8192) to (24593, 8192).
        ln->u.line.end = {i * 3 * W + 17, i * W};
        Add(layer, ln);
        EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
        pl->u.polyline.points = Points(size_t(5 + i));
        pl->u.polyline.pointCount = uint32_t(5 + i);
        Add(layer, pl);
        EEL_OBJECT* pg = EEL_AllocObject(EEL_TYPE_POLYGON);
        pg->u.polygon.points = Points(size_t(4 + i));
        pg->u.polygon.pointCount = uint32_t(4 + i);
        Add(layer, pg);
    }
    ASSERT_EQ(Write(layer, "fixed.ds2"), 0);
    std::ifstream in(Path("fixed.ds2"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
    // The cast matters: where char is signed, a byte of 0x80 or more would be sign-extended and
    // change the upper bits of the hash. The multiplication is meant to wrap at 64 bits.
    for (const char c : bytes) hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
    // The size is checked apart from the hash, which tells a changed length from changed content.
    // Both depend on the font's measurements and on the file holding nothing that differs from run
    // to run.
    EXPECT_EQ(bytes.size(), size_t(3312));
    EXPECT_EQ(hash, uint64_t(0x9b8fdceb0e3e4bc7ull)) << std::hex << hash;
}

// A text style's width ratio comes from its font's size metrics (first and seventh): 100,000
// x W / (h x (H / w)); without a width or metrics it is 100,000, and a height below the first
// metric (quotient 0) would give 0 instead of a division by zero: a height in a unit the file
// has no code for is written as 0 while its font still has a size.
TEST_F(Ds2Write, ATextStylesWidthRatioComesFromItsFontsMetrics) {
    // Covers no width, widths below, equal to and above the height, a tiny height, and a height
    // unit of 13. The unit defaults to 0, so only the last row names it.
    const struct {
        double height, width;
        uint32_t heightUnit = 0;
    } cases[] = {{3.0, 0.0}, {3.0, 3.0}, {3.0, 1.5}, {12.0, 6.0}, {12.0, 30.0}, {0.001, 1.0}, {3.0, 1.0, 13}};
    int quotientZero = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.heightUnit);
        OBJ_Object* layer = NewLayer("ratio");
        EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
        tx->u.text.text = static_cast<char*>(RMM_CallocName(1, 8, VX_HERE));
        strcpy(tx->u.text.text, "Wide");
        strcpy(tx->u.text.parms.fontName, "Liberation Sans");
        tx->u.text.parms.height = {c.heightUnit, 0, c.height};
        tx->u.text.parms.width = {0, 0, c.width};
        tx->u.text.anchor = {W, W};
        Add(layer, tx);
        ASSERT_EQ(Write(layer, "ratio.ds2"), 0);
        // The values start at -1, so a file without a text style record fails at the check below
        // instead of being compared with stale numbers. Each round writes the same file name
        // again.
        long height = -1, width = -1, ratio = -1;
        for (const auto& l : Decode("ratio.ds2"))
            if (const size_t at = l.find(" textstyle "); at != std::string::npos)
                std::istringstream(l.substr(at + 11)) >> height >> width >> ratio;
        ASSERT_GE(ratio, 0);
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        FontSpec spec;
        EGF_SetupSelAttr(&tx->u.text.parms, nullptr, map, nullptr, &spec);
        FontObject* font = FNT_FontCreate(&spec);
        ASSERT_NE(font, nullptr);
        FNT_FontSize size{};
        ASSERT_NE(FNT_FontGetFontSize(font, &size), -1);
        FNT_FontDestroy(font);
        const long w = size.v[0], h = size.v[6];
        // The divisions are in whole numbers and their order counts. With height 900, width 300, w
        // = 8 and h = 10, height / w is 112, the divisor 1120 and the ratio 30000000 / 1120 =
        // 26785. The zero cases must be sorted out first, as they would divide by zero.
        if (c.width == 0.0 || w == 0 || h == 0) EXPECT_EQ(ratio, 100000);
        else if (height / w == 0) {
            EXPECT_EQ(ratio, 0);
            ++quotientZero;
        }
        else EXPECT_EQ(ratio, long(int64_t(100000) * width / (h * (height / w))));
    }
    // Makes sure the zero quotient branch is really reached, and by exactly one of the seven
    // cases.
    EXPECT_EQ(quotientZero, 1);
}

// Raster fill styles go through the image library (library 81) as TIFF files. Without it they
// are absent and nothing fails; with a stand-in over libfreeimage they come back pixel for
// pixel (run in a child whose engine folder holds the stand-in).
constexpr const char* kFipChild = "VX_EFL_FIP_ENGINE";

class Ds2RasterFills : public Ds2Write {
protected:
    // A 16 x 16 fill of four colours in bands, as a DIB section.
    static VXHANDLE Fill() {
        os::bitmap::BitmapInfoHeader h{};
        h.width = 16, h.height = 16, h.bitCount = 8, h.clrUsed = 4;
        const os::bitmap::RGBQuad colours[4] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 200, 0}, {0, 160, 0, 0}};
        void* bits = nullptr;
        const os::bitmap::HBITMAP b = os::bitmap::CreateDIBSection(0, &h, colours, os::bitmap::DIB_RGB_COLORS, &bits);
        // The colour index moves on every four columns and once more at row 8, modulo four: x =
        // 12, y = 8 gives 3 + 1 = 4, so index 0. A row is 16 bytes, already a multiple of four, so
        // no padding enters the address.
        for (int y = 0; bits && y < 16; ++y)
            for (int x = 0; x < 16; ++x) static_cast<uint8_t*>(bits)[y * 16 + x] = uint8_t((x / 4 + y / 8) % 4);
        return VXHANDLE(b);
    }
    // The bitmap as 24-bit rows.
    static std::vector<uint8_t> Pixels(VXHANDLE b) {
        os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
        std::vector<uint8_t> rows(16 * 48);
        std::vector<os::bitmap::RGBQuad> table(256);
        os::bitmap::BitmapInfoHeader own{};
        // The first call passes no buffer and only fills in the header, from which the buffer size
        // is worked out; the second call fetches the pixels.
        os::bitmap::GetDIBits(dc, b, 0, 0, nullptr, &own, table.data(), os::bitmap::DIB_RGB_COLORS);
        std::vector<uint8_t> raw(size_t(os::bitmap::DibRowBytes(own.width, own.bitCount)) * size_t(std::max(own.height, 0)));
        if (!raw.empty() && os::bitmap::GetDIBits(dc, b, 0, uint32_t(own.height), raw.data(), &own, table.data(), os::bitmap::DIB_RGB_COLORS) > 0 &&
            own.width == 16 && own.height == 16 && own.bitCount == 8)
            for (int i = 0; i < 256; ++i) {
                // The counter covers rows and columns at once: i = 35 is row 2, column 3, and
                // lands at byte 105 of the result. Going through the colour table compares visible
                // colours, so a reordered palette still matches. A bitmap of another size or depth
                // leaves all bytes zero.
                const os::bitmap::RGBQuad q = table[raw[size_t(i / 16) * os::bitmap::DibRowBytes(16, 8) + size_t(i % 16)]];
                rows[size_t(i) * 3] = q.red, rows[size_t(i) * 3 + 1] = q.green, rows[size_t(i) * 3 + 2] = q.blue;
            }
        os::bitmap::DeleteDC(dc);
        return rows;
    }
    OBJ_Object* Filled(const char* name) {
        OBJ_Object* layer = NewLayer(name);
        EGF_RasterFillStyle r{5, Fill(), nullptr};
        // The description's brushCache serves as the head of the linked list of fill styles, so
        // its address is passed for the new style to be hooked in.
        EXPECT_EQ(EGF_AddRasterFillStyle(reinterpret_cast<EGF_RasterFillStyle**>(&Desc(layer)->brushCache), &r), 0);
        EEL_OBJECT* ln = Add(layer, EEL_AllocObject(EEL_TYPE_LINE));
        ln->u.line.end = {9 * W, 9 * W};
        return layer;
    }
    // Counts the records with code 906, which show whether the fill reached the file,
    // independently of the reader.
    size_t FillRecords(const std::string& name) {
        size_t n = 0;
        for (const auto& l : Decode(name)) {
            const auto f = Fields(l);
            n += !f.empty() && f[0] == 906;
        }
        return n;
    }
};

TEST_F(Ds2RasterFills, AreAbsentWithoutTheImageLibraryAndComeBackWithIt) {
    if (getenv(kFipChild)) GTEST_SKIP() << "the child runs the bound case";
    OBJ_Object* layer = Filled("fills");
    ASSERT_EQ(Write(layer, "nofill.ds2"), 0);
    EXPECT_EQ(FillRecords("nofill.ds2"), 0u);
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "nofill.ds2"), 0);
    EXPECT_EQ(Desc(back)->brushCache, nullptr);
    ASSERT_EQ(Members(Desc(back)->root).size(), 1u);

    // Only probes whether the library can be loaded; the handle is closed at once. Without it the
    // second half is skipped, while the checks above have already run.
    if (void* so = dlopen("libfreeimage.so.3", RTLD_NOW | RTLD_LOCAL)) dlclose(so);
    else GTEST_SKIP() << "libfreeimage3 missing";
    const std::string engine = dir_ + "/engine", tmp = dir_ + "/child", out = dir_ + "/child.out";
    fs::create_directories(engine), fs::create_directories(tmp);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(VX_ENGINE_DIR, ec))
        fs::create_symlink(e.path(), engine + "/" + e.path().filename().string(), ec);
    fs::create_symlink(std::string(VX_EFL_FIP_PLUGIN_DIR) + "/VX_fip.so", engine + "/VX_fip.so", ec);
    ASSERT_FALSE(ec) << ec.message();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // From here the child must leave through exec or _exit. Returning would run the rest of the
    // parent's tests and its TearDown a second time.
    if (pid == 0) {
        setenv(kFipChild, engine.c_str(), 1);
        // The parent's shard would deal the named case elsewhere and run none.
        unsetenv("GTEST_TOTAL_SHARDS"), unsetenv("GTEST_SHARD_INDEX");
        setenv("VX_TEST_TMP", tmp.c_str(), 1);
        // Output goes to a file that the parent prints on failure, with the error stream joined to
        // it. Exit code 126 means the redirection failed, 127 that the program couldn't be
        // started.
        if (!freopen(out.c_str(), "w", stdout)) _exit(126);
        dup2(fileno(stdout), 2);
        execl("/proc/self/exe", "efl_tests", "--gtest_filter=Ds2RasterFillsBound.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string text = efltest::ReadAll(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    // Exit status 0 isn't proof enough, since gtest also returns it when the filter matches
    // nothing or the test is skipped. The output must therefore name one passed test and no
    // skipped one.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    EXPECT_EQ(text.find("SKIPPED"), std::string::npos) << text;
}

// A fixture name of its own lets the child's filter select this case alone.
class Ds2RasterFillsBound : public Ds2RasterFills {};

TEST_F(Ds2RasterFillsBound, SurviveTheRoundTrip) {
    const char* engine = getenv(kFipChild);
    if (!engine) GTEST_SKIP() << "run by Ds2RasterFills";
    // The engine folder is switched before anything is written, so that the image library is
    // looked up among the links made by the parent.
    os::folders::SetEngine(engine);
    OBJ_Object* layer = Filled("fills");
    const VXHANDLE sent = static_cast<EGF_RasterFillStyle*>(Desc(layer)->brushCache)->object;
    ASSERT_EQ(Write(layer, "fill.ds2"), 0);
    ASSERT_EQ(FillRecords("fill.ds2"), 1u);
    OBJ_Object* back = NewLayer("back");
    ASSERT_EQ(ReadBack(back, "fill.ds2"), 0);
    auto* f = static_cast<EGF_RasterFillStyle*>(Desc(back)->brushCache);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->style, 5);
    EXPECT_EQ(f->next, nullptr);
    EXPECT_EQ(Pixels(f->object), Pixels(sent));
    // Pixels returns all zeros for a bitmap it can't read, and two such results would be equal.
    // This rules out that the comparison above passed on two failures.
    EXPECT_NE(Pixels(sent), std::vector<uint8_t>(16 * 48));
}

} // namespace
