// The print state filled from the Print and WATERMARK settings and written back, and the
// state answering for the document window it stands in for.
#include <cstring>

#include "prn_fixture.h"
#include "vx/rmm.h"

namespace {

using namespace prntest;

// The three settings are changed before the state is read, so the expected 8, 4 and 2 differ from
// the 1, 16 and 1 that SetUp stores and cannot be its left-over values.
TEST_F(PrintTest, TheStateComesFromTheSettingsAndOnlyChangesGoBack) {
    print_->scaleType = 8;
    print_->mode = 4;
    print_->copies[0] = 2;
    PrintState s{};
    // The result is compared in its low 16 bits, so whatever the upper half holds has no bearing
    // on the check.
    ASSERT_EQ(PRN_GetPrintInfo(&s, print_) & 0xFFFF, 1);
    EXPECT_EQ(s.scaleType, 8);
    EXPECT_EQ(s.orientationMode, 4);
    EXPECT_EQ(s.copies, 2);
    EXPECT_EQ(s.deviceKind, 1);
    EXPECT_STREQ(s.deviceName, "A4 PDF");
    EXPECT_STREQ(s.portName, "FILE:");
    s.scaleType = 2;
    const char* header = "Header left";
    // The banner text is allocated with RMM_Alloc instead of pointing at the literal, because the
    // state hands it to PRN_DeleteBannerInfo below, which leaves the pointer null. One byte is
    // added for the terminator.
    s.bannerTexts[0].text = static_cast<char*>(RMM_Alloc(1, strlen(header) + 1));
    ASSERT_NE(s.bannerTexts[0].text, nullptr);
    memcpy(s.bannerTexts[0].text, header, strlen(header) + 1);
    s.bannerTexts[0].position = 0;
    ASSERT_EQ(PRN_SetPrintInfo(&s, nullptr) & 0xFFFF, 1);
    auto* p = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    EXPECT_EQ(p->scaleType, 2);
    EXPECT_EQ(p->mode, 4) << "unchanged fields stay";
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(w->banner[0], nullptr);
    EXPECT_STREQ(w->banner[0], header);
    EXPECT_EQ(PRN_DeleteBannerInfo(&s) & 0xFFFF, 1);
    EXPECT_EQ(s.bannerTexts[0].text, nullptr);
    // the store kept its own copy
    w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    EXPECT_STREQ(w->banner[0], header);
}

TEST_F(PrintTest, TheStateAnswersForItsWindow) {
    void* priv = nullptr;
    // The print state lives in the object's private data. The test fills those bytes through the
    // address returned in priv, while PRN_GetPrintDocwinProperty is given the object and has to
    // find the same bytes.
    OBJ_Object* o = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(PrintState)), &priv, VX_HERE);
    ASSERT_NE(o, nullptr);
    auto* s = static_cast<PrintState*>(priv);
    *s = PrintState{};
    s->windowGui.hwnd = VXHANDLE(0x1234);
    s->windowGui.dc = VXHANDLE(0x77);
    s->bannerLayer = o;
    EXPECT_EQ(PRN_GetPrintDocwinProperty(o, 30), VXLPARAM(o));
    EXPECT_EQ(PRN_GetPrintDocwinProperty(o, 102), VXLPARAM(&s->windowGui));
    EXPECT_EQ(PRN_GetPrintDocwinProperty(o, 109), VXLPARAM(0x1234));
    EXPECT_EQ(PRN_GetPrintDocwinProperty(o, 111), VXLPARAM(0x77));
    // Property 107 answers zero for a state in which just the window handle, the dc and the banner
    // layer are set.
    EXPECT_EQ(PRN_GetPrintDocwinProperty(o, 107), 0);
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

} // namespace
