// The property entries over a document window of a real TIFF page made by ImageMagick: the
// object rule, colours, permissions, states, view settings, relations and texts.
#include <string>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"
#include "vx/islini.h"

namespace {

using viwtest::ViewWindowTest;

// The object id that system properties require; with a window's id they answer
// VN_ERR_INVALID_OBJECT.
constexpr uint32_t kSystem = uint32_t(-1);

// Each test starts with one window on a one-page document and holds its parts both as ids and as
// pointers. The usual pattern is to set a value through the API by id and check it in the core by
// pointer, or the reverse.
class ApiProperties : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The skip leaves SetUp at once, and the test body does not run, so nothing uses the
        // pointers that are still null.
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        // The folder must exist before FaxPage writes the page into it.
        std::filesystem::create_directories(dir_);
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, viwtest::FaxPage(dir_, "page").c_str(), 1, &count, &docwin_), 0);
        // The order matters from here on: the window object leads to its page, the page to its
        // first layer, and each pointer is checked before the next step uses it.
        docwinObject_ = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
        page_ = PageOf(docwinObject_);
        ASSERT_NE(page_, nullptr);
        layer_ = OBJ_GetFirstChildTrace(page_, VX_HERE);
        ASSERT_NE(layer_, nullptr);
        layerID_ = OBJ_GetObjectIDTrace(layer_, VX_HERE);
        ASSERT_EQ(IMPL_GetDocumentID(docwin_, &document_), 0);
    }
    // The odd start value makes a getter that reports success without writing fail in the caller's
    // comparison. A failed call is noted with the property in hex, and the test goes on.
    static int32_t Get(uint32_t object, int32_t property, uint32_t sub = 0) {
        int32_t v = -12345;
        EXPECT_EQ(IMPL_GetProperty(object, property, sub, &v), 0) << std::hex << property;
        return v;
    }
    // The ids are for the IMPL_ calls and the pointers below for the OBJ_ and ISL_ calls; docwin_
    // and docwinObject_ are the same window, layerID_ and layer_ the same layer.
    uint32_t docwin_ = 0, document_ = 0, layerID_ = 0;
    OBJ_Object* docwinObject_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
};

TEST_F(ApiProperties, TheObjectRuleComesFirst) {
    int32_t v = 7;
    // A system property wants -1: 0 stands for the active window.
    EXPECT_EQ(IMPL_GetProperty(0, 1, 0, &v), VN_ERR_INVALID_OBJECT);
    // The reverse mistake: 33 is a system property, so a perfectly good window is the wrong object
    // for it.
    EXPECT_EQ(IMPL_SetProperty(docwin_, 33, 0, 5), VN_ERR_INVALID_OBJECT);
    // An object property wants an object.
    EXPECT_EQ(IMPL_GetProperty(kSystem, 0x1008, 0, &v), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetProperty(987654, 0x101000, 0, &v), VN_ERR_INVALID_OBJECT);
    // The refused calls above must not touch the caller's value.
    EXPECT_EQ(v, 7);
    // Unknown ids, with the text getter's empty text.
    for (int32_t id : {0x2000, 0x10001, 0x123, 0x1999}) {
        // Picks an object that suits the id, so that the object rule passes and the unknown id
        // itself is refused. Low 16 bits from 0x1000 to 0x1FFF mean an object property: 0x1999
        // gets the window, while 0x2000 and 0x10001, whose low half is 1, get the system id.
        const uint32_t object = (id & 0xFFFF) >= 0x1000 && (id & 0xFFFF) < 0x2000 ? docwin_ : kSystem;
        EXPECT_EQ(IMPL_GetProperty(object, id, 0, &v), VN_ERR_INVALID_PROPERTY) << std::hex << id;
        EXPECT_EQ(IMPL_SetProperty(object, id, 0, 1), VN_ERR_INVALID_PROPERTY) << std::hex << id;
        // Filled beforehand, so the empty text afterwards proves that the getter cleared it
        // although it refused the call.
        char text[8] = "xyz";
        EXPECT_EQ(IMPL_GetPropertyString(object, id, 0, sizeof text, text), VN_ERR_INVALID_PROPERTY);
        EXPECT_STREQ(text, "");
    }
    char text[8] = "xyz";
    EXPECT_EQ(IMPL_GetPropertyString(kSystem, 0x11001A, 0, sizeof text, text), VN_ERR_INVALID_PROPERTY)
        << "the symbol file has no getter";
    EXPECT_STREQ(text, "");
    EXPECT_EQ(IMPL_SetPropertyDouble(kSystem, 36, 1, 1.0), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(ApiProperties, ColoursByIndex) {
    ASSERT_EQ(IMPL_SetProperty(kSystem, 1, 0, 3), 0);
    EXPECT_EQ(system_->highlightBoxColour, 0xFF0000u) << "red in the high byte";
    EXPECT_EQ(Get(kSystem, 1), 3);
    // This colour takes the indexes 1 to 15, so both neighbours of the range are tried; the layer
    // colour further down accepts 0 as well.
    EXPECT_EQ(IMPL_SetProperty(kSystem, 1, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetProperty(kSystem, 1, 0, 16), VN_ERR_INVALID_PARAMETERS);
    // Written straight into the record because the setter could not produce it. The getter has to
    // search the table for an index and finds none.
    system_->highlightBoxColour = 0x123456;
    int32_t v = 0;
    EXPECT_EQ(IMPL_GetProperty(kSystem, 1, 0, &v), VN_ERR_INVALID_PROPERTY) << "a colour outside the table";

    // The layer colour takes black; the sub id counts layers in the current page.
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x101010, 1, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwinObject_, layer_, DOC_VIEW_COLOUR), 0);
    // The sub id may also be the layer's object id instead of its position. Index 12 is set this
    // way and read back below through position 1, which must reach the same layer.
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x101010, layerID_, 12), 0);
    EXPECT_EQ(uint32_t(ISL_GetViewProperty(docwinObject_, layer_, DOC_VIEW_COLOUR)), 0x008000u);
    EXPECT_EQ(Get(docwin_, 0x101010, 1), 12);
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x101010, 1, 16), VN_ERR_INVALID_PARAMETERS);
    // 9 is neither a position in this page nor one of its layers, and that has an error of its
    // own, apart from the bad colour above.
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x101010, 9, 1), VN_ERR_INVALID_LAYER);
}

TEST_F(ApiProperties, SystemValues) {
    // The values just outside the range are refused, and 10 itself is accepted next.
    for (int32_t bad : {11, -1}) EXPECT_EQ(IMPL_SetProperty(kSystem, 33, 0, bad), VN_ERR_INVALID_PARAMETERS) << bad;
    ASSERT_EQ(IMPL_SetProperty(kSystem, 33, 0, 10), 0);
    EXPECT_EQ(Get(kSystem, 33), 10);
    // The same number must come back from the settings module, so the property is no separate
    // copy.
    EXPECT_EQ(ISLINI_GetMRUMaxFiles(), 10);

    // Batch message mode and the hotspot prompt go to their own families.
    EXPECT_EQ(IMPL_SetProperty(kSystem, 0x1001F, 0, 2), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetProperty(kSystem, 0x10002, 0, 5), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x10002, 0, 1), 0);
    EXPECT_EQ(Get(kSystem, 0x10002), 1);
    // This switch takes a nonzero value as on: 7 goes in and 1 comes out, whereas the property
    // before it refuses 5.
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x10003, 0, 7), 0);
    EXPECT_EQ(Get(kSystem, 0x10003), 1);
    EXPECT_EQ(Get(kSystem, 10), int32_t(frame_));

    // Minimum output widths in API units.
    ASSERT_EQ(IMPL_SetPropertyDouble(kSystem, 34, VN_UNITS_MM, 0.25), 0);
    // For these properties the sub id carries the unit. The number is stored as given, 0.25, with
    // no conversion; just the unit code is translated, and an unknown one such as 99 is refused.
    EXPECT_EQ(system_->minimumOutputLineWidth.value, 0.25);
    EXPECT_EQ(system_->minimumOutputLineWidth.unit, IMPL_ConvertUnitsFromAPI(VN_UNITS_MM, 255));
    EXPECT_EQ(IMPL_SetPropertyDouble(kSystem, 35, 99, 1.0), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetPropertyDouble(kSystem, 35, VN_UNITS_INCH, 0.5), 0);
    EXPECT_EQ(system_->minimumOutputTextWidth.value, 0.5);

    // The embedded-font flag comes from the sub id.
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x10027, 1, 0), 0);
    EXPECT_EQ(system_->saveEmbeddedFonts, 1);
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x10027, 0, 0), 0);
    EXPECT_EQ(system_->saveEmbeddedFonts, 0);
}

TEST_F(ApiProperties, LayerPermissions) {
    // The API and the core order the permission bits differently. 0x21 is 0x01 and 0x20; the first
    // keeps its place and the second becomes 0x002, which gives 0x003.
    ASSERT_EQ(IMPL_SetProperty(layerID_, 0x101007, 0, 0x21), 0);
    EXPECT_EQ(ISL_GetProperty(layer_, DOC_PROP_PERMISSIONS), 0x003) << "print moves to the core's bit 2";
    EXPECT_EQ(Get(layerID_, 0x101007), 0x21);
    // With the ten bits all set the order makes no difference. 0x400 is the first bit beyond them,
    // and a negative value is refused too.
    ASSERT_EQ(IMPL_SetProperty(layerID_, 0x101007, 0, 0x3FF), 0);
    EXPECT_EQ(ISL_GetProperty(layer_, DOC_PROP_PERMISSIONS), 0x3FF);
    EXPECT_EQ(IMPL_SetProperty(layerID_, 0x101007, 0, 0x400), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetProperty(layerID_, 0x101007, 0, -1), VN_ERR_INVALID_PARAMETERS);
    // One bit at a time, so a wrong pair cannot hide behind another. 0x002 to 0x010 each move up
    // one place to make room for 0x20, and 0x040 and 0x200 stay where they are.
    struct {
        uint32_t api, core;
    } bits[] = {{0x002, 0x004}, {0x004, 0x008}, {0x008, 0x010}, {0x010, 0x020}, {0x040, 0x040}, {0x200, 0x200}};
    for (auto b : bits) {
        ASSERT_EQ(IMPL_SetProperty(layerID_, 0x101007, 0, int32_t(b.api)), 0);
        EXPECT_EQ(uint32_t(ISL_GetProperty(layer_, DOC_PROP_PERMISSIONS)), b.core) << b.api;
    }
    int32_t v = 0;
    EXPECT_EQ(IMPL_GetProperty(docwin_, 0x101007, 0, &v), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(Get(layerID_, 0x100A), 6) << "a raster layer";
}

TEST_F(ApiProperties, DocumentStates) {
    int32_t v = 0;
    EXPECT_EQ(IMPL_GetProperty(document_, 0x1008, 2, &v), VN_ERR_INVALID_PARAMETER_2);
    EXPECT_EQ(IMPL_SetProperty(document_, 0x1008, 2, 0), VN_ERR_INVALID_PARAMETER_2);
    // A bad state value gives the same code as the bad sub id above, not
    // VN_ERR_INVALID_PARAMETERS.
    EXPECT_EQ(IMPL_SetProperty(document_, 0x1008, 0, 16), VN_ERR_INVALID_PARAMETER_2);
    EXPECT_EQ(Get(document_, 0x1008) & 3, 1) << "clean when opened";
    ASSERT_EQ(IMPL_SetProperty(document_, 0x1008, 0, 2), 0);
    EXPECT_EQ(Get(document_, 0x1008) & 3, 2);
    // Setting a state clears the earlier ones first. The mask 0xB looks at 1, 2 and 8: the 2 from
    // the step before is gone, 1 is back and 8 is added.
    ASSERT_EQ(IMPL_SetProperty(document_, 0x1008, 0, 8), 0);
    EXPECT_EQ(Get(document_, 0x1008) & 0xB, 8 | 1) << "reset first: no longer modified, now new";
    // A value of 0 does the clearing alone. The mask 0xE leaves out bit 1, so the check is just
    // that 2, 4 and 8 are off.
    ASSERT_EQ(IMPL_SetProperty(document_, 0x1008, uint32_t(-1), 0), 0);
    EXPECT_EQ(Get(document_, 0x1008) & 0xE, 0);
}

TEST_F(ApiProperties, ViewSettings) {
    // Rotation in degrees, relative turns with 361 and 362.
    EXPECT_EQ(Get(docwin_, 0x11013), 0);
    // 361 adds a quarter turn and 362 takes one away, so the steps run 0, 90, 180, 90. The plain
    // 270 that follows is absolute and does not depend on where the turns ended.
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x11013, 0, 361), 0);
    EXPECT_EQ(Get(docwin_, 0x11013), 90);
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x11013, 0, 361), 0);
    EXPECT_EQ(Get(docwin_, 0x11013), 180);
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x11013, 0, 362), 0);
    EXPECT_EQ(Get(docwin_, 0x11013), 90);
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x11013, 0, 270), 0);
    EXPECT_EQ(Get(docwin_, 0x11013), 270);
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x11013, 0, 45), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x11013, docwin_, 0), VN_ERR_INVALID_PAGE) << "a window is no page";

    // Hairlines and monochrome are view switches of the current page.
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x1100D, 0, 1), 0);
    EXPECT_EQ(Get(docwin_, 0x1100D), 1);
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x1100D, 0, 2), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x1100F, 0, 1), 0);
    EXPECT_EQ(Get(docwin_, 0x1100F), 1);
    int32_t v = 0;
    // A view switch belongs to a window, so asking a layer for it is refused.
    EXPECT_EQ(IMPL_GetProperty(layerID_, 0x1100D, 0, &v), VN_ERR_INVALID_DOCWIN);

    // Scrolling: a placing mode sets the anchor, a bad mode is refused.
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x100B, 0, 26), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x100B, 0, 0), VN_ERR_INVALID_PARAMETERS);
    // The anchor is spent by the fresh view map: what the window shows moves to the corner
    // unless the whole page is shown anyway.
    auto shown = [&] {
        const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwinObject_, page_, DOC_VIEW_DISPLAY_PARAMS));
        return dsp ? std::vector<int32_t>(dsp->pageRect, dsp->pageRect + 4) : std::vector<int32_t>{};
    };
    // Fitting to the width comes first, so that a page taller than the window leaves something to
    // scroll.
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x1011, 0, 4), 0) << "fit to the width";
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x100B, 0, 4), 0);
    const std::vector<int32_t> topLeft = shown();
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x100B, 0, 3), 0);
    const std::vector<int32_t> bottomRight = shown();
    // An empty list would mean there was no display record, so this stops the test before the
    // pointer below is read.
    ASSERT_EQ(topLeft.size(), 4u);
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwinObject_, page_, DOC_VIEW_DISPLAY_PARAMS));
    // Entries 0 and 2 are compared as low ends and 1 and 3 as high ends. If the shown range
    // reaches past the work range at each end, there is nothing to scroll and both corners may
    // look alike, so a difference is demanded just in the other case.
    const bool whole = dsp->pageRect[0] <= dsp->workRect[0] && dsp->pageRect[1] >= dsp->workRect[1] &&
                       dsp->pageRect[2] <= dsp->workRect[2] && dsp->pageRect[3] >= dsp->workRect[3];
    if (!whole) EXPECT_NE(topLeft, bottomRight);
    EXPECT_EQ(ISL_GetViewProperty(docwinObject_, page_, DOC_VIEW_CENTRE_MODE), 0) << "the anchor was applied";
    ASSERT_EQ(IMPL_SetProperty(docwin_, 0x100B, 0, 11), 0) << "a page down";
    EXPECT_EQ(IMPL_SetProperty(docwin_, 0x100B, docwin_, 1), VN_ERR_INVALID_PAGE);
    ASSERT_EQ(IMPL_SetPropertyDouble(docwin_, 0x1009, 0, 2.5), 0);
    const auto* step = reinterpret_cast<const float*>(ISL_GetViewProperty(docwinObject_, page_, DOC_VIEW_SCROLL_STEP));
    ASSERT_NE(step, nullptr);
    // The step is kept as a float, reached through a pointer; 2.5 has an exact float value, so
    // comparing for equality is sound.
    EXPECT_EQ(*step, 2.5f);
}

TEST_F(ApiProperties, RelationsAndTypes) {
    // The type codes seen here are 1 for a window, 2 for a root document, 3 for a page below it
    // and 4 for a layer.
    EXPECT_EQ(Get(docwin_, 0x101000), 1);
    EXPECT_EQ(Get(layerID_, 0x101000), 4);
    EXPECT_EQ(Get(document_, 0x101000), 2) << "a root";
    const uint32_t pageID = OBJ_GetObjectIDTrace(page_, VX_HERE);
    // The page can be the root object itself. It would then report type 2 and have no document
    // above it, so these two checks apply just when the ids differ.
    if (pageID != document_) {
        EXPECT_EQ(Get(pageID, 0x101000), 3);
        EXPECT_EQ(uint32_t(Get(pageID, 0x101001)), document_);
    }
    // Up and down must agree: the layer names the page as its parent, and the page names the layer
    // as its first child.
    EXPECT_EQ(uint32_t(Get(layerID_, 0x101001)), pageID);
    EXPECT_EQ(uint32_t(Get(pageID, 0x101002)), layerID_);
    EXPECT_EQ(Get(layerID_, 0x101003), 0);
    EXPECT_EQ(Get(layerID_, 0x101004), 0);
    EXPECT_EQ(Get(document_, 0x11016), 0);
    int32_t v = 0;
    EXPECT_EQ(IMPL_GetProperty(docwin_, 0x11016, 0, &v), VN_ERR_INVALID_OBJECT) << "a window is no document";
    const COM_GUI* gui = reinterpret_cast<const COM_GUI*>(ISL_GetProperty(docwinObject_, ISL_WINPROP_GUI));
    ASSERT_NE(gui, nullptr);
    // Here the sub id is a native window handle, and the answer is the id of the document window
    // that owns it. The frame's handle is a real window too but stands for no document window, so
    // it is refused.
    EXPECT_EQ(uint32_t(Get(kSystem, 0x10000E, uint32_t(gui->hwnd))), docwin_);
    EXPECT_EQ(IMPL_GetProperty(kSystem, 0x10000E, uint32_t(frame_), &v), VN_ERR_INVALID_OBJECT);

    // Pens of a raster page: a raster layer has none, nor does the document.
    int32_t pens[256], count = -1;
    EXPECT_EQ(IMPL_EnumerateDocumentPens(&count, pens, layerID_), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_EnumerateDocumentPens(&count, pens, docwin_), VN_ERR_PEN_DATA_NOT_AVAILABLE);
    EXPECT_EQ(count, -1);
}

TEST_F(ApiProperties, InterfaceSwitches) {
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x1001C, 0, 0), 0);
    EXPECT_EQ(Get(kSystem, 0x1001C), 0) << "menu bar";
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x1001C, 0, 1), 0);
    EXPECT_EQ(Get(kSystem, 0x1001C), 1);
    // The overwrite switch takes 16-bit values; a refused one is a failure.
    const int32_t before = CFG_GetUIOverride(CFG_UISW_OVERWRITE_RASTER);
    ASSERT_EQ(IMPL_SetProperty(kSystem, 0x1000B, 0, 0x10001), 0) << "as 16 bits: 1";
    EXPECT_EQ(Get(kSystem, 0x1000B), 1);
    // 9 survives the cut to 16 bits, so the refusal comes from the value itself.
    EXPECT_EQ(IMPL_SetProperty(kSystem, 0x1000B, 0, 9), VN_ERR_FAILURE);
    CFG_UIsetConfigure(CFG_UISW_OVERWRITE_RASTER, uint32_t(before));
    // The tool and the file format go to their own families.
    int32_t tool = 0, direct = 0;
    // Whatever code the tool function returns here, success or not, the property must pass it on;
    // the tool values themselves are not compared.
    EXPECT_EQ(IMPL_GetProperty(docwin_, 0x1012, 0, &tool), IMPL_GetActiveTool(&direct, docwin_, 0))
        << "the family's code unchanged";
    int32_t format = 0;
    ASSERT_EQ(IMPL_GetFileFormat(OBJ_GetObjectFromIDTrace(document_, VX_HERE), &format), 0);
    // The expected format is taken from the format function instead of being written down, so the
    // test asks for agreement and not for a certain number.
    EXPECT_EQ(Get(document_, 0x1015), format);
}

TEST_F(ApiProperties, Texts) {
    ASSERT_EQ(IMPL_SetPropertyString(docwin_, 0x111006, 0, "A title longer than the buffer"), 0);
    char cut[8] = {};
    // Seven characters and the terminator fit into 8 bytes; the text is cut there and the call
    // warns instead of failing.
    EXPECT_EQ(IMPL_GetPropertyString(docwin_, 0x111006, 0, sizeof cut, cut), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(cut, "A title");
    char whole[200] = {};
    ASSERT_EQ(IMPL_GetPropertyString(0, 0x111006, 0, sizeof whole, whole), 0) << "0: the active window";
    EXPECT_STREQ(whole, "A title longer than the buffer");

    // A document's title is its name, and its windows show it.
    ASSERT_EQ(IMPL_SetPropertyString(document_, 0x111006, 0, "Renamed"), 0);
    ASSERT_EQ(IMPL_GetPropertyString(document_, 0x111006, 0, sizeof whole, whole), 0);
    EXPECT_STREQ(whole, "Renamed");

    // Folders go through their families' checks.
    const std::string file = dir_ + "/page.tif";
    EXPECT_EQ(IMPL_SetPropertyString(kSystem, 0x110014, 0, file.c_str()), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetPropertyString(kSystem, 0x110013, 0, file.c_str()), VN_ERR_INVALID_DIRECTORY);
    ASSERT_EQ(IMPL_SetPropertyString(kSystem, 0x110013, 0, dir_.c_str()), 0);
    ASSERT_EQ(IMPL_GetPropertyString(kSystem, 0x110013, 0, sizeof whole, whole), 0);
    EXPECT_EQ(std::string(whole), dir_);
    // A length of 0 leaves no room even for the terminator and is an error, unlike the short
    // buffer above.
    EXPECT_EQ(IMPL_GetPropertyString(kSystem, 0x110013, 0, 0, whole), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_GetPropertyString(document_, 0x111005, 0, sizeof whole, whole), 0);
    // Looks for the file name inside the text, so the test does not fix how the path before it is
    // written.
    EXPECT_NE(std::string(whole).find("page.tif"), std::string::npos) << whole;
}

} // namespace
