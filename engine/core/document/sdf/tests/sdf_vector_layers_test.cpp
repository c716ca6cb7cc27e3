// The native document's vector layers written by the real vector file library (not the
// test hub): each layer body is a whole vector file the independent decoder reads, the
// document's parameter tables follow the entity, and a save killed at twenty points leaves
// the old file or the new one.
#include "save_fixture.h"

#include "vx/later.h"
#include "testsupport/kill_points.h"
#include "vx/eel.h"
#include "vx/csl_handlers.h"
#include "vx/style.h"
#include "vx/stubs.h"

namespace {

using namespace savetest;

class RealHubSave : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (HasFatalFailure()) return;
        // The engine's vector file library in place of the test hub.
        Link(VX_ENGINE_DIR "/VX2_efl.so", "VX2_efl.so");
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
        // The tables the native file carries are gathered in the element library's lists.
        vx::later::Elements e{};
        e.createTempStyles = EEL_CreateTempStyleList;
        e.destroyTempStyles = EEL_DestroyTempStyleList;
        // Layers read back get the element library's own edit data.
        e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
        e.objectMer = EEL_GetObjectMer;
        vx::later::Set(e);
    }
    // The two edit layers become an edit layer and a full edit layer with a line each,
    // the first line in a pen of the document's own tables.
    OBJ_Object* VectorDocument(std::vector<Page>& pages) {
        OBJ_Object* doc = Document(pages);
        if (!doc) return nullptr;
        auto* tables = getp<DOC_StyleRecord>(doc, DOC_PROP_STYLES);
        if (!tables) {
            tables = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
            set(doc, DOC_PROP_STYLES, VXLPARAM(tables));
        }
        for (int i = 0; i < 6; ++i)
            if (!tables->lists[i]) tables->lists[i] = STYLE_Create();
        // A solid pen (kind 1) with flat caps (1), fully opaque: alpha 0 would draw nothing.
        uint8_t stroke[56] = {1, 1};
        stroke[12] = 255;
        const int32_t pen = STYLE_AppendUnique(tables->lists[1], sizeof stroke, stroke);
        int n = 0;
        for (Page& p : pages) {
            if (p.layers.size() < 2) continue;
            OBJ_Object* layer = p.layers[1];
            set(layer, DOC_PROP_LAYER_KIND, n == 0 ? 3 : 8);
            OBJ_Object* data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
            EEL_EDTDESC* d = EEL_GetEdtDesc(data);
            if (!d) return nullptr;
            EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
            line->u.line.start = {4096 * (n + 1), 4096};
            line->u.line.end = {40960, 8192 * (n + 1)};
            if (n == 0) line->u.line.rendererWord = uint32_t(pen);
            EEL_AppendObject(d->root, line);
            EEL_CalcObjectMer(nullptr, d->root);
            ++n;
        }
        DOC_Set(doc, DOC_SET_MODIFIED, 0, 0);
        return doc;
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(RealHubSave, BothVectorLayersAndTheTablesAreStored) {
    REQUIRE_PEER("/usr/bin/python3");
    REQUIRE_PEER("/usr/bin/gzip");
    std::vector<Page> pages;
    OBJ_Object* doc = VectorDocument(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "two.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    // The native file is stored compressed.
    const std::string file = Out("two.plain");
    ASSERT_EQ(rastertest::Run({"sh", "-c", "gzip -dc '" + Out("two.smf") + "' > '" + file + "'"}), 0);
    int status = -1;
    const std::string walk = Peer({"/usr/bin/python3", VX_TEST_SOURCE_DIR "/native_walk.py", file}, &status);
    ASSERT_EQ(status, 0) << walk;
    const std::string bytes = ReadBytes(file);
    std::vector<std::string> decoded;
    bool tables = false;
    for (const std::string& line : Lines(walk)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "block") {
            int first = 0;
            size_t start = 0, end = 0;
            in >> first >> start >> end;
            // The parameter tables: one record 605 of 25 bytes for the pen.
            if (first == 75 && end > start + 8) {
                tables = true;
                EXPECT_EQ(uint8_t(bytes[start]) | uint8_t(bytes[start + 1]) << 8, 605);
                EXPECT_EQ(end - start, 8u + 25u);
            }
        }
        if (word != "body") continue;
        int kind = 0;
        size_t start = 0, length = 0;
        in >> kind >> start >> length;
        if (kind == 1) continue;
        ASSERT_LE(start + length, bytes.size());
        const std::string cut = Out("layer" + std::to_string(decoded.size()) + ".vx");
        WriteBytes(cut, bytes.substr(start, length));
        decoded.push_back(Peer({"/usr/bin/python3", VX_EFL_DECODER, "--base", std::to_string(start), cut}, &status));
        EXPECT_EQ(status, 0) << decoded.back();
    }
    ASSERT_EQ(decoded.size(), 2u) << walk;
    EXPECT_NE(decoded[0].find("header e 0x3c"), std::string::npos) << decoded[0];
    EXPECT_NE(decoded[1].find("header E 0x3c"), std::string::npos) << decoded[1];
    // Inside the document the tables are the document's: 604 keeps (8, 0, 0) and the pen
    // keeps its number.
    for (const std::string& d : decoded) EXPECT_NE(d.find("604 0x1 10 word=8 start=0 end=0"), std::string::npos) << d;
    EXPECT_NE(decoded[0].find("p=(4096,4096)(40960,8192) s605=1"), std::string::npos) << decoded[0];
    EXPECT_NE(decoded[1].find("p=(8192,4096)(40960,16384) s605=0"), std::string::npos) << decoded[1];
    EXPECT_TRUE(tables) << walk;
}

// The saved document opened again: each vector layer is read by the library's reader back
// into its edit data, the pen keeping the document's number.
TEST_F(RealHubSave, AReopenedDocumentReadsItsVectorLayersBack) {
    REQUIRE_PEER("/usr/bin/gzip");
    std::vector<Page> pages;
    OBJ_Object* doc = VectorDocument(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "again.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    OBJ_Object* s = Storage("again.smf");
    OBJ_Object* opened = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
    destroy(s);
    ASSERT_NE(opened, nullptr);
    held_.push_back(opened);
    int n = 0;
    for (OBJ_Object* page : children(opened)) {
        std::vector<OBJ_Object*> layers = children(page);
        if (layers.size() < 2) continue;
        OBJ_Object* layer = layers[1];
        ASSERT_EQ(DOC_LoadLayerData(layer), 0) << n;
        auto* data = getp<OBJ_Object>(layer, DOC_PROP_EDIT_DATA);
        ASSERT_NE(data, nullptr) << n;
        EEL_EDTDESC* d = EEL_GetEdtDesc(data);
        ASSERT_TRUE(d && d->root && d->root->u.group.first) << n;
        const EEL_OBJECT* line = d->root->u.group.first;
        EXPECT_EQ(line->type, uint32_t(EEL_TYPE_LINE));
        EXPECT_EQ(line->u.line.start.x, 4096 * (n + 1));
        EXPECT_EQ(line->u.line.end.y, 8192 * (n + 1));
        EXPECT_EQ(line->u.line.rendererWord, n == 0 ? 1u : 0u);
        EXPECT_EQ(get(layer, DOC_PROP_LAYER_KIND), n == 0 ? 3 : 8);
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST_F(RealHubSave, KilledAtTwentyPointsTheSaveLeavesTheOldFileOrTheNewOne) {
    std::vector<Page> pages;
    OBJ_Object* doc = VectorDocument(pages);
    ASSERT_NE(doc, nullptr);
    const std::string old = "the old file, kept whole\n";
    WriteBytes(Out("twenty.smf"), old);
    Target(doc, "twenty.smf", kNative);
    auto save = [&] { DOC_SaveDocument(doc, 2, 0); };
    std::vector<vxtest::FileCall> calls;
    ASSERT_TRUE(vxtest::RunTraced(save, 0, &calls));
    const std::string saved = ReadBytes(Out("twenty.smf"));
    ASSERT_NE(saved, old) << "the save did not run to its end";
    ASSERT_GE(calls.size(), 20u);
    for (size_t k = 0; k < 20; ++k) {
        const size_t point = 1 + k * (calls.size() - 1) / 19;
        SCOPED_TRACE(point);
        WriteBytes(Out("twenty.smf"), old);
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(save, point, nullptr, &killed));
        EXPECT_TRUE(killed);
        const std::string now = ReadBytes(Out("twenty.smf"));
        EXPECT_TRUE(now == old || now == saved) << "neither the old file nor the new one";
    }
}

} // namespace

namespace {

using namespace savetest;

// The host program painting a file's first page into a PNG, in a private settings folder.
bool Paint(const std::string& dir, const std::string& file, const std::string& png) {
    const std::string appdata = dir + "/host", windows = dir + "/host-windows";
    std::filesystem::create_directories(appdata + "/Quorel");
    std::filesystem::create_directories(windows);
    return rastertest::Run({"env", "VX_APPDATA_DIR=" + appdata, "VX_WINDOWS_DIR=" + windows, "TMPDIR=" + dir, "DISPLAY=",
                            "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS=disabled:",
                            VX_ENGINE_DIR "/vxhost", "--png", png, "--size", "640x480", "--", file}) == 0;
}

// A document saved, opened again with its vector layers read back and saved once more
// paints the same page in the host, pixel for pixel, and the host reads both without an
// error (a style-referencing layer of the second save finds the document's tables).
TEST_F(RealHubSave, AReadBackDocumentPaintsTheSamePageInTheHost) {
    REQUIRE_PEER(VX_ENGINE_DIR "/vxhost");
    REQUIRE_PEER("/usr/bin/cmp");
    std::vector<Page> pages;
    OBJ_Object* doc = VectorDocument(pages);
    ASSERT_NE(doc, nullptr);
    // Wide red lines.
    for (Page& p : pages) {
        if (p.layers.size() < 2) continue;
        EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(p.layers[1], DOC_PROP_EDIT_DATA));
        ASSERT_TRUE(d && d->root && d->root->u.group.first);
        EEL_OBJECT* line = d->root->u.group.first;
        line->u.line.line.colour = 0xFF0000;
        line->u.line.line.width = {1, 0, 0.05};
        EEL_CalcObjectMer(nullptr, d->root);
    }
    Target(doc, "before.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    // Opened by the engine, every vector layer read by the library's reader, saved again.
    OBJ_Object* s = Storage("before.smf");
    OBJ_Object* opened = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
    destroy(s);
    ASSERT_NE(opened, nullptr);
    held_.push_back(opened);
    auto readAll = [&](OBJ_Object* root) {
        int read = 0;
        for (OBJ_Object* page : children(root)) {
            std::vector<OBJ_Object*> layers = children(page);
            for (size_t i = 1; i < layers.size(); ++i) {
                EXPECT_EQ(DOC_LoadLayerData(layers[i]), 0) << i;
                ++read;
            }
        }
        return read;
    };
    ASSERT_EQ(readAll(opened), 2);
    Target(opened, "after.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(opened, 2, 0), 0);
    // The second save writes the style-referencing dialect against the document's tables;
    // opened again, its layers read.
    ASSERT_NE(ReadBytes(Out("after.smf")), ReadBytes(Out("before.smf")));
    s = Storage("after.smf");
    OBJ_Object* again = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
    destroy(s);
    ASSERT_NE(again, nullptr);
    held_.push_back(again);
    EXPECT_EQ(readAll(again), 2);
    ASSERT_TRUE(Paint(dir_, Out("before.smf"), Out("before.png")));
    ASSERT_TRUE(Paint(dir_, Out("after.smf"), Out("after.png")));
    EXPECT_EQ(rastertest::Run({"cmp", "-s", Out("before.png"), Out("after.png")}), 0) << "the page changed";
    // The page shows the red line over its raster, not the raster alone.
    int status = -1;
    const std::string red = Peer({"/usr/bin/python3", "-c",
                                   "import sys\nfrom PIL import Image\n"
                                   "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                   "print(sum(1 for r, g, b in im.getdata() if r > 200 and g < 80 and b < 80))",
                                   Out("before.png")},
                                  &status);
    ASSERT_EQ(status, 0) << red;
    EXPECT_GT(std::atoi(red.c_str()), 100) << "no line drawn";
}

} // namespace

namespace {

using namespace savetest;

// A stand-alone markup file (the engine's own vector file of an edit layer) imported onto a
// raster page: the read hub gives it to the vector file reader, and the new layer above the
// raster holds the line.
TEST_F(RealHubSave, AStandAloneMarkupFileOpensAsALayerOverItsRaster) {
    std::vector<Page> pages;
    OBJ_Object* doc = VectorDocument(pages);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pages.size(), 3u);
    OBJ_Object* from = pages[1].layers[1];
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "notes.edt");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h), 0);
    EXPECT_EQ(EFL_WriteVXFile(from, h, nullptr) & 0xFFF, 0);
    FLR_Close(h);
    ASSERT_EQ(ReadBytes(Out("notes.edt")).substr(0, 5), "\x7c\x3e\x24\x24\x27");
    OBJ_Object* page = pages[2].page;
    OBJ_Object* storage = Storage("notes.edt");
    OBJ_Object* layer = CSL_LayerImport(nullptr, page, storage, 2, nullptr, 0);
    destroy(storage);
    ASSERT_NE(layer, nullptr);
    std::vector<OBJ_Object*> layers = children(page);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], pages[2].layers[0]) << "the raster stays below";
    EXPECT_EQ(layers[1], layer);
    ASSERT_EQ(DOC_LoadLayerData(layer), 0);
    EXPECT_EQ(get(layer, DOC_PROP_FORMAT), 0x08050000);
    EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(layer, DOC_PROP_EDIT_DATA));
    ASSERT_TRUE(d && d->root && d->root->u.group.first);
    const EEL_OBJECT* line = d->root->u.group.first;
    EXPECT_EQ(line->type, uint32_t(EEL_TYPE_LINE));
    EXPECT_EQ(line->u.line.start.x, 8192);
    EXPECT_EQ(line->u.line.end.y, 16384);
    EXPECT_EQ(line->next, nullptr);
}

} // namespace
