// The native document's vector layers written by the real vector file library (not the
// test hub): each layer body is a whole vector file the independent decoder reads, the
// document's parameter tables follow the entity, and a save killed at twenty points leaves
// the old file or the new one.
#include "save_fixture.h"

#include "platform/imh_later_modules.h"
#include "testsupport/kill_points.h"
#include "vx/eel.h"
#include "vx/style.h"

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
        uint8_t stroke[56] = {7};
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
