// Document objects started from what the user configured: a UI configuration compiled by
// the real compiler and the settings file of a started engine.
#include "fmttest.h"

#include "../doc_internal.h"
#include "os/process.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"

using fmttest::FmtTest;

namespace {

// Source text for the configuration compiler. Entry 41 of switches2 is asked for as 1041 in the
// tests, while entries of the first section keep their own numbers.
constexpr char kSource[] = R"(section switches
  105 0
  111 0
end
section switches2
  41 1
end
)";

// Six bits, 16 to 21, or 0x3F0000. The choice bit is the next one up, 0x400000.
constexpr uint32_t kPermissionBits = 0x3Fu << 16;
constexpr uint32_t kChoiceThreeBit = 1u << 22;

} // namespace

class DocSettingsTest : public FmtTest {
protected:
    // Runs even when an ASSERT ends a test early, so a started engine is not carried into the next
    // test. The loop shuts down once for every start still counted, before the base fixture clears
    // up.
    void TearDown() override {
        while (vx::fmt::StartCount() > 0) ISL_ShutdownSystem();
        FmtTest::TearDown();
    }
    // Both the compiled configuration and the settings file have to be in place before the engine
    // is initialized, since it takes its settings from them; hence compile, write, then start.
    void Start(const std::string& ini) {
        fmttest::WriteText(engine_ + "/image.src", kSource);
        os::process::StartInfo info;
        info.program = std::string(VX_ENGINE_DIR) + "/cfgforge";
        info.args = {"-s" + engine_ + "/image.src", "-c" + engine_ + "/image.cfg"};
        info.stdoutFile = root_ + "/cfgforge.out";
        ASSERT_EQ(os::process::Run(info, 10000), 0);
        fmttest::WriteText(engine_ + "/image.ini", ini);
        ASSERT_EQ(ISL_InitializeSystem(3), 0);
    }
    static uint32_t Flags(OBJ_Object* layer) { return vx::doc::layerRec(layer)->flags; }
};

TEST_F(DocSettingsTest, ConfiguredPermissionsAndKeptDeletedLayers) {
    Start("[System]\r\nLog Errors=0\r\n");
    // Checks that the compiled switches reached the engine before anything is concluded from the
    // layers' flags.
    ASSERT_EQ(CFG_UIconfigured(105), 0);
    ASSERT_EQ(CFG_UIconfigured(1041), 1);

    // Choice 0: bit 16 follows 105 (off); 106, 108, 107, 109, 110 stay on.
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    OBJ_Object* first = DOC_CreateLayer("a", nullptr, DOC_LOADED, 0, 2, 0);
    // The last argument is the choice: 3 here, 0 for the layer above.
    OBJ_Object* second = DOC_CreateLayer("b", nullptr, DOC_LOADED, 0, 2, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // 0x3E shifted by 16 sets bits 17 to 21 and leaves 16 clear; bit 22 is in the mask to show
    // that choice 0 does not set it.
    EXPECT_EQ(Flags(first) & (kPermissionBits | kChoiceThreeBit), 0x3Eu << 16);
    // Choice 3: all six bits follow 111 (off), and bit 22 marks the choice.
    EXPECT_EQ(Flags(second) & (kPermissionBits | kChoiceThreeBit), kChoiceThreeBit);

    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, first, VX_HERE), 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, second, VX_HERE), 0);
    // Removal under 1041 keeps the layer, marked deleted and moved last.
    EXPECT_EQ(OBJ_RemoveObjectTrace(first, VX_HERE), nullptr);
    // The null result means nothing was detached: the page still owns the layer, and destroying
    // the page at the end releases both.
    EXPECT_EQ(OBJ_GetParentTrace(first, VX_HERE), page);
    EXPECT_EQ(OBJ_GetNextSiblingTrace(second, VX_HERE), first);
    EXPECT_EQ(OBJ_GetNextSiblingTrace(first, VX_HERE), nullptr);
    EXPECT_EQ(DOC_Validate(first, 8, 0, 0), 1);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(DocSettingsTest, ViewAndHpglSettingsReachNewLayersAndPages) {
    Start("[System]\r\nLog Errors=0\r\n[View]\r\nRastColor=10 20 30\r\nInvert=1\r\n"
          "[File]\r\nHPGL Color Override=4660\r\n");
    OBJ_Object* raster = DOC_CreateLayer("r", nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    ASSERT_NE(raster, nullptr);
    // The three decimal numbers become one byte each, the first one highest: 10, 20, 30 are 0x0A,
    // 0x14, 0x1E.
    EXPECT_EQ(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_COLOUR), 0x0A141E);

    OBJ_Object* vector = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_NE(vector, nullptr);
    for (uint32_t format : {0x18150000u, 0x18160000u, 0x28210000u, 0x28290000u, 0x38330000u, 0x38340000u}) {
        ASSERT_EQ(ISL_SetProperty(vector, DOC_PROP_FORMAT, VXLPARAM(format)), 0);
        // The call returns the override and also stores it as the colour of the layer's default
        // view, which the next line reads.
        EXPECT_EQ(DOC_SetDefaultColourOverride(vector), 4660) << std::hex << format;
        EXPECT_EQ(ISL_GetViewProperty(nullptr, vector, DOC_VIEW_COLOUR), 4660) << std::hex << format;
    }
    // A format without an override of its own means none.
    ASSERT_EQ(ISL_SetProperty(vector, DOC_PROP_FORMAT, 0x342E), 0);
    EXPECT_EQ(DOC_SetDefaultColourOverride(vector), DOC_NO_OVERRIDE);

    // A new page's default view starts from the View settings.
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_COLOUR), 0x0A141E);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_INVERT), 1);
    // Neither layer was inserted in the page, so each is destroyed by itself.
    OBJ_DestroyObjectTrace(raster, VX_HERE);
    OBJ_DestroyObjectTrace(vector, VX_HERE);
    OBJ_DestroyObjectTrace(page, VX_HERE);
}

TEST_F(DocSettingsTest, HotspotPromptAndTextSystemProperties) {
    Start("[System]\r\nLog Errors=0\r\n");
    // This points to the settings the engine itself uses, not to a copy: words written here show
    // up in the property, and property sets show up here.
    auto* tool = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    ASSERT_NE(tool, nullptr);
    // The two-bit field reads sign-extended; the bits above it are kept by a set.
    struct Case {
        // Only the low two bits are read, the upper one as the sign: 0x32 ends in binary 10, which
        // is -2, and 0x33 in 11, which is -1. The 0x30 above them plays no part.
        uint32_t word;
        int32_t read;
    } cases[] = {{0x30, 0}, {0x31, 1}, {0x32, -2}, {0x33, -1}};
    for (const Case& c : cases) {
        tool->hotspotPrompt = c.word;
        EXPECT_EQ(ISL_GetProperty(nullptr, ISL_PROP_HOTSPOT_PROMPT), c.read) << c.word;
    }
    EXPECT_EQ(ISL_SetProperty(nullptr, ISL_PROP_HOTSPOT_PROMPT, 7), 0);
    // Any nonzero value is stored as 1. Keeping the low two bits of 7 would have given 0x33
    // instead.
    EXPECT_EQ(tool->hotspotPrompt, 0x31u);
    EXPECT_EQ(ISL_SetProperty(nullptr, ISL_PROP_HOTSPOT_PROMPT, 0), 0);
    EXPECT_EQ(tool->hotspotPrompt, 0x30u);

    ASSERT_EQ(ISL_SetProperty(nullptr, ISL_PROP_ASCII_TEMPLATE, VXLPARAM("%s.txt")), 0);
    // The template is kept as written; its %s is not expanded on the way in or out.
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(nullptr, ISL_PROP_ASCII_TEMPLATE)), "%s.txt");
    // A text longer than the field is cut to it.
    std::string longText(600, 'x');
    ASSERT_EQ(ISL_SetProperty(nullptr, ISL_PROP_ASCII_TEMPLATE, VXLPARAM(longText.c_str())), 0);
    // Of the 600 characters 513 remain, and the text is still terminated.
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(ISL_GetProperty(nullptr, ISL_PROP_ASCII_TEMPLATE))), 513u);
    EXPECT_EQ(ISL_SetProperty(nullptr, ISL_PROP_ASCII_TEMPLATE, 0), -1);
}
