// External references read nested: ezdxf host drawings whose XREF blocks name drawings that
// a scripted DWG reader reads. Where their entities land, the layers named after the block
// with the host's retained settings, the dependency list per insert, and drawings that
// refer to themselves, to each other or down a long chain ending bounded.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "scripted_reader.h"
#include "temp_dir.h"

#include <fstream>
#include <vector>

namespace {

using acdtest::Shell;

class Xrefs : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
        dir_ = vxtest::MakeTempDir("acd-xref");
        ASSERT_FALSE(dir_.empty());
        acdtest::TheScript() = acdtest::Script{};
        acd::SetDwgReaders(acdtest::ScriptedReaders());
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
        Engine::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir_ + "/" + name, std::ios::binary);
        out << text;
    }
    std::string Attribute(OBJ_Object* layer, const char* name) {
        int32_t size = 0;
        const char* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
        return v && size > 0 ? std::string(v, strnlen(v, size_t(size))) : std::string();
    }
    // Every line of the layer, however deep in groups.
    static std::vector<EEL_OBJECT*> Lines(EEL_EDTDESC* d) {
        std::vector<EEL_OBJECT*> lines, stack{d->root};
        while (!stack.empty()) {
            EEL_OBJECT* g = stack.back();
            stack.pop_back();
            for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
                if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) stack.push_back(e);
                if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) lines.push_back(e);
            }
        }
        return lines;
    }
    size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    std::string dir_;
};

TEST_F(Xrefs, AReferencedDrawingIsDrawnInEachInsertOnTheHostsLayerSettings) {
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py xrefhost " + dir_ + "/host.dxf");
    Write("inner.dwg", "scripted");
    acdtest::Script& script = acdtest::TheScript();
    script.layerA = true;
    script.lineAt1020 = true;
    // An R13 drawing whose $INSBASE (10, 20, 0) moves each insertion point by the base
    // times the insert's scales: the one at (100, 100) scaled 2 begins at (80, 60).
    script.r13 = true;
    script.insBase[0] = 10, script.insBase[1] = 20;
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, dir_ + "/host.dxf"), 0) << Log();
    EXPECT_EQ(script.reads, 3);
    EXPECT_EQ(script.deepest, 1);
    const std::string inner = "\"" + dir_ + "/inner.dwg\"";
    EXPECT_EQ(Attribute(layer, "*** External File Dependencies ***"), inner + inner + inner);
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    // The referenced line (10, 20)-(11, 20) of the scaled insert starts where the host's own
    // line (100, 100)-(120, 100) does, and is 2 units long where the host's is 20.
    const std::vector<EEL_OBJECT*> lines = Lines(d);
    EEL_OBJECT* host = nullptr;
    for (EEL_OBJECT* l : lines)
        if (l->u.line.end.x - l->u.line.start.x > 0 &&
            (!host || l->u.line.end.x - l->u.line.start.x > host->u.line.end.x - host->u.line.start.x))
            host = l;
    ASSERT_NE(host, nullptr);
    const double unit = (host->u.line.end.x - host->u.line.start.x) / 20.0;
    int at = 0;
    for (EEL_OBJECT* l : lines) {
        if (l == host || std::abs(l->u.line.start.x - host->u.line.start.x) > 2 ||
            std::abs(l->u.line.start.y - host->u.line.start.y) > 2)
            continue;
        ++at;
        EXPECT_NEAR(l->u.line.end.x - l->u.line.start.x, 2 * unit, 2);
        EXPECT_NEAR(l->u.line.end.y, l->u.line.start.y, 2);
    }
    EXPECT_EQ(at, 1);
    // The reference's layer A is the CAD layer XREF|A, in the host's colour for it (3, green).
    int named = 0;
    for (uint32_t i = 0; i < d->cadLayerCount; ++i) {
        if (!d->cadLayers[i]) continue;
        auto* c = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
        if (strcmp(c->name, "XREF|A") != 0) continue;
        ++named;
        EXPECT_EQ(c->layerColour, acd_PenColour(3));
    }
    EXPECT_GE(named, 1);
}

TEST_F(Xrefs, DrawingsReferringBackEndBoundedWithTheirLogEntry) {
    struct Case {
        const char* name;
        std::string host, xref;   // the host drawing's reference; what the referenced drawing refers to
        int32_t reads;
    };
    const std::string self = dir_ + "/self.dxf", a = dir_ + "/a.dxf";
    // A drawing referring to itself is being read already: nothing is read nested. One that
    // B refers back to is read once, B's reference to it an empty group.
    for (const Case& c : {Case{"itself", "self.dxf", "", 0}, Case{"a to b to a", "b.dwg", a, 1}}) {
        SCOPED_TRACE(c.name);
        MSG_Logout();   // each load's log from its start
        std::filesystem::remove(log_);
        ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
        logStart_ = 0;
        const std::string path = c.reads == 0 ? self : a;
        Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py xrefto " + path + " " + c.host);
        Write("b.dwg", "scripted");
        acdtest::TheScript() = acdtest::Script{};
        acdtest::TheScript().xref = c.xref;
        acdtest::TheScript().continuousOnly = true;
        OBJ_Object* layer = NewLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
        EXPECT_EQ(acdtest::TheScript().reads, c.reads);
        // The one warning of the load, 930 (its text stands in the language files).
        const std::string log = Log();
        EXPECT_NE(log.find(path + " encountered the following warnings"), std::string::npos) << log;
        EXPECT_EQ(Count(log, "[string not available]"), 1u) << log;
        EXPECT_EQ(Lines(Edit(layer)).size(), 1u);   // the host's own line
    }
}

TEST_F(Xrefs, AChainOfReferencesStopsSixteenDeep) {
    // d1 refers to d2, d2 to d3, ... d30 to d31.
    for (int k = 1; k <= 30; ++k) Write("d" + std::to_string(k) + ".dwg", "d" + std::to_string(k + 1) + ".dwg\n");
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py xrefto " + dir_ + "/host.dxf d1.dwg");
    acdtest::TheScript().xrefFromFile = true;
    acdtest::TheScript().continuousOnly = true;
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, dir_ + "/host.dxf"), 0) << Log();
    EXPECT_EQ(acdtest::TheScript().reads, 16);
    EXPECT_EQ(acdtest::TheScript().deepest, 16);
    const std::string found = Attribute(layer, "*** External File Dependencies ***");
    EXPECT_EQ(Count(found, ".dwg\""), 17u);   // d17 was found and probed, then refused
    EXPECT_EQ(found.find("d18.dwg"), std::string::npos);
    EXPECT_EQ(Count(Log(), "[string not available]"), 1u) << Log();   // 930, once
}

} // namespace
