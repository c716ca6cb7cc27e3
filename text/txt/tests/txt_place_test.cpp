// Placing RTF on a layer: the banner's memory block becomes one formatted-text element with
// the layer's format properties; a block that is not RTF places nothing.
#include "txt_test_util.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <filesystem>

namespace {

class PlaceRtf : public txttest::Folder {
protected:
    void SetUp() override {
        Folder::SetUp();
        layer_ = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        data_ = EEL_CreateEdtDesc(layer_, 0, VX_HERE);
        ASSERT_TRUE(data_);
        map_ = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, map_);
        MPL_SetResolution(100, 100, MPL_RES_PER_INCH, 0, map_);
        ISL_SetViewProperty(nullptr, layer_, DOC_VIEW_MAP, VXLPARAM(map_));
        desc_ = EEL_GetEdtDesc(data_);
        ASSERT_TRUE(desc_ && desc_->root);
    }
    void TearDown() override {
        if (layer_) OBJ_DestroyObjectTrace(layer_, VX_HERE);
        Folder::TearDown();
    }
    int32_t PlaceMemory(const std::string& text) {
        OBJ_Object* h = nullptr;
        // The banner hands its text with the terminating zero byte.
        EXPECT_EQ(FLR_OpenMemory(text.c_str(), FLR_READ, int32_t(text.size() + 1), &h), 0);
        const int32_t r = iTXT_ReadRTFFile(layer_, 0, h, nullptr, nullptr);
        FLR_Close(h);
        return r;
    }
    int Elements() const {
        int n = 0;
        for (EEL_OBJECT* e = desc_->root->u.group.first; e; e = e->next) ++n;
        return n;
    }
    OBJ_Object* layer_ = nullptr;
    OBJ_Object* data_ = nullptr;
    MPL_Map* map_ = nullptr;
    EEL_EDTDESC* desc_ = nullptr;
};

TEST_F(PlaceRtf, ABannerBecomesOneFormattedTextElement) {
    ASSERT_EQ(PlaceMemory("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\fs48\\b CONFIDENTIAL\\par}"), 0);
    ASSERT_EQ(Elements(), 1);
    EXPECT_EQ(EGF_GetObjectClass(desc_->root->u.group.first), EEL_CLASS_FTEXT);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer_, DOC_PROP_FORMAT)), 0x32050000u);
    EXPECT_EQ(uint32_t(ISL_GetProperty(layer_, DOC_PROP_SAVE_FORMAT)), 0x8050000u);
    EXPECT_EQ(desc_->formatId, 0x32050000u);
    EXPECT_LT(desc_->root->u.group.mer.x1, desc_->root->u.group.mer.x2) << "the root's extent covers the page";
}

TEST_F(PlaceRtf, TextThatIsNotRtfPlacesNothing) {
    EXPECT_EQ(PlaceMemory("CONFIDENTIAL"), -6405);
    EXPECT_EQ(Elements(), 0);
    // A named temporary is the reader's: gone also when it was not RTF.
    Write("banner.tmp", "not rtf");
    FLR_FileSpec spec = txttest::Spec(dir_, "banner.tmp");
    EXPECT_EQ(iTXT_ReadRTFFile(layer_, 0, nullptr, &spec, nullptr), -6405);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/banner.tmp"));
    EXPECT_EQ(Elements(), 0);
}

// A stamp is a document of only a header and a footer row, no body paragraph: it is laid
// out as one page that carries them (it placed nothing before).
TEST_F(PlaceRtf, ADocumentOfOnlyAHeaderAndFooterIsOnePage) {
    const std::string stamp =
        R"({\rtf1{\fonttbl{\f1 Arial;}}{\colortbl\red0\green0\blue0;}\cf0\quorelpgborder0\quorelpgpresent1)"
        R"(\quorelspreadsht1\quorelclvertalt\quorelpgwsxnp612\quorelpghsxnp792\margl0\margr0\margt0\margb0)"
        R"(\headery0\footery0\trowd\trleft0\quorelfillstyle1\quorelclvertalt\quorelcellxp204\quorelfillstyle1)"
        R"(\quorelclvertalt\quorelcellxp408\quorelfillstyle1\quorelclvertalt\quorelcellxp612\f1\fs96)"
        R"({\header\intbl\cell \qc STAMP\cell\cell\row}{\footer\intbl\cell\cell\cell\row}})";
    const char* const cases[] = {stamp.c_str(), R"({\rtf1{\header \qc STAMP\par}})"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(PlaceMemory(text), 0);
        ASSERT_EQ(Elements(), 1);
        EEL_OBJECT* e = desc_->root->u.group.first;
        EXPECT_EQ(EGF_GetObjectClass(e), EEL_CLASS_FTEXT);
        EEL_MER mer;
        ASSERT_EQ(EEL_GetObjectMer(e, &mer, nullptr), 0);
        EXPECT_LT(mer.x1, mer.x2) << "the page has its extent";
        EEL_RemoveObject(desc_->root, e);
        EEL_DestroyObject(e);
    }
}

}  // namespace

namespace {

// The laid-out text is built at one resolution, the layer's across: the layer's map reads its
// elements at that resolution both ways, however it measured them before (its down
// resolution was left as it was, and the text drew half as tall).
TEST_F(PlaceRtf, TheLayersMapReadsTheTextAtTheResolutionItWasLaidOutAt) {
    ASSERT_EQ(MPL_SetElemMap(100, 50, 0, 0, map_), 0);
    ASSERT_EQ(PlaceMemory(R"({\rtf1 \qc STAMP\par})"), 0);
    ASSERT_EQ(Elements(), 1);
    double x = 0, y = 0;
    ASSERT_EQ(MPL_GetResXFactor(1, MPL_RES_PER_INCH, map_, &x), 0);
    ASSERT_EQ(MPL_GetResYFactor(1, MPL_RES_PER_INCH, map_, &y), 0);
    EXPECT_DOUBLE_EQ(x, 100);
    EXPECT_DOUBLE_EQ(y, 100);
}

}  // namespace
