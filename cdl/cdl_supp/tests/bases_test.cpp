// The library's bases on the library's own code: a property sheet of two pages with the
// extra button of mode 0x20, a page that refuses to be left, the standard buttons' texts;
// the colour list; the fill sample and the revision-mark samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdl_banner.h"
#include "cdl_imagebutton.h"
#include "cdl_preset.h"
#include "vx/cfg_rec.h"
#include "cdl_supp.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/com.h"
// after the records it names
#include "prefs_fixture.h"
#include "vx/sel_clor.h"

namespace {

using namespace vx::cdl;
namespace ow = os::window;
namespace oc = os::controls;
namespace od = os::dialog;
namespace og = os::gdi;

// The fixture registers its dialog templates under this handle and also sets it as the library's
// instance, so the pages find them.
constexpr os::Handle kModule = 0x0CD10002u;

// The order in which the pages were called. It outlives a single test, hence the clearing in SetUp
// and between the sheets.
std::vector<std::string> g_seen;

// A page that records its calls under its title. The recorded "init General" also shows that the
// title was already loaded from its message id when OnInitDialog ran.
class Page : public SPropertyPage {
public:
    Page(uint32_t id, int32_t title, bool strict) : SPropertyPage(id, title, 0), strict_(strict) {}
    bool OnInitDialog() override {
        g_seen.push_back("init " + title);
        return SPropertyPage::OnInitDialog();
    }
    // Records the call without reading any control, which is enough to tell a sheet that collects
    // its pages' data from one that is cancelled.
    void GetData() override { g_seen.push_back("data " + title); }
    // The box is looked up by the fixed id 702, so a strict page has to use template 702.
    bool Validate() override {
        // the strict page is left only with its box checked
        return !strict_ || od::IsDlgButtonChecked(Handle(), 702) == oc::BST_CHECKED;
    }

private:
    bool strict_;
};

class Bases : public dlgtest::Preferences {
protected:
    // The base fixture comes first, then the language with the button and page texts, then the
    // instance and the templates registered under it. All of it must be in place before a test
    // builds a sheet.
    void SetUp() override {
        Preferences::SetUp();
        UseLanguage(dlgtest::PrefsLanguage("ENG", "English", 1033)
                        .Add(377, "OK").Add(151, "Cancel").Add(314, "Help").Add(1555, "Save")
                        .Add(1590, "Print").Add(3001, "General").Add(3002, "Strict"),
                    "English");
        SetInstanceForTests(kModule);
        // Both pages get the same template with one check box, whose control id equals the
        // template's id. That is why Check(702) in a script ticks the strict page's box.
        for (uint32_t id : {701u, 702u}) {
            od::Template t;
            t.style = ow::WS_CHILD | od::DS_SETFONT;
            t.cx = 160, t.cy = 70;
            od::Item box;
            box.className = oc::kButton, box.id = id, box.style = ow::WS_VISIBLE | ow::WS_TABSTOP | oc::BS_AUTOCHECKBOX;
            box.x = 7, box.y = 7, box.cx = 80, box.cy = 10, box.text = "Box";
            // A numeric resource id is written as "#" and its decimal digits, so template 701 is
            // registered as "#701".
            t.items = {box};
            os::resource::Register(kModule, os::resource::RT_DIALOG, "#" + std::to_string(id), od::BuildTemplate(t));
        }
        g_seen.clear();
    }
    // Takes back what SetUp added before the base fixture is torn down, so later tests find
    // neither the instance nor the templates.
    void TearDown() override {
        SetInstanceForTests(0);
        os::resource::Unregister(kModule);
        Preferences::TearDown();
    }
};

TEST_F(Bases, TheSheetSavesWithItsExtraButtonAndAStrictPageHoldsItsTab) {
    SPropertySheet sheet(1590, 0x20, 0);
    Page general(701, 3001, false), strict(702, 3002, true);
    sheet.AddPage(&general);
    sheet.AddPage(&strict);
    EXPECT_EQ(sheet.caption, "Print");
    // The script goes to the strict page, where the first Page(0) meets a Validate that returns
    // false. Once box 702 is checked the same step is allowed, and control 8 then ends the sheet.
    od::QueueDialogAnswer(od::DialogAnswer("Print").Page(1).Page(0).Check(702).Page(0).Page(1).Click(8));
    EXPECT_EQ(sheet.DoModal(0), kExtraButton);
    // Each page is initialised once although the script returns to it, and the data is read from
    // both pages in the order they were added.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init General", "init Strict", "data General", "data Strict"}));
    EXPECT_TRUE(general.shown);
    EXPECT_TRUE(strict.shown);
    EXPECT_EQ(general.title, "General");
    // without mode 0x20 there is no extra button, and Cancel reads nothing
    g_seen.clear();
    SPropertySheet plain(1590, 0, 0);
    Page only(701, 3001, false);
    plain.AddPage(&only);
    // Control 8 doesn't exist on this sheet, so the script goes on to Cancel and DoModal returns
    // IDCANCEL rather than kExtraButton.
    od::QueueDialogAnswer(od::DialogAnswer("Print").Click(8).Click(od::IDCANCEL));
    EXPECT_EQ(plain.DoModal(0), od::IDCANCEL);
    // No "data General" follows, since a cancelled sheet doesn't call GetData.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init General"}));
    // mode 0x1 without the save feature shows no button and does not fall through to SetAll
    Feature(49, 0);
    Feature(66, 1);
    // The third argument 1 asks for the SetAll button, as the last sheet of this test does with
    // mode 0.
    SPropertySheet saving(1590, 0x1, 1);
    Page again(701, 3001, false);
    saving.AddPage(&again);
    od::QueueDialogAnswer(od::DialogAnswer("Print").Click(kSaveButton).Click(kSetAllButton).Click(od::IDCANCEL));
    // Cleared right before the run, so the search below sees the lines of this sheet alone.
    os::journal::Clear();
    EXPECT_EQ(saving.DoModal(0), od::IDCANCEL);
    const std::string runs = dlgtest::Journal("dialog");
    // A scripted click on a control that is absent or disabled is journaled as "not done" with its
    // id. Here 4097 is kSaveButton and 4099 is kSetAllButton.
    EXPECT_NE(runs.find("not done (control 4097)"), std::string::npos) << runs;
    EXPECT_NE(runs.find("not done (control 4099)"), std::string::npos) << runs;
    // with the feature the pair is there, and its commands leave the sheet open
    Feature(49, 1);
    SPropertySheet withSave(1590, 0x1, 1);
    Page third(701, 3001, false);
    withSave.AddPage(&third);
    // If Save or Reset closed the sheet, DoModal would return before the last click and the result
    // would not be IDCANCEL.
    od::QueueDialogAnswer(od::DialogAnswer("Print").Click(kSaveButton).Click(kResetButton).Click(od::IDCANCEL));
    os::journal::Clear();
    EXPECT_EQ(withSave.DoModal(0), od::IDCANCEL);
    EXPECT_EQ(dlgtest::Journal("dialog").find("not done"), std::string::npos) << dlgtest::Journal("dialog");
    // SetAll without a document window's page to set stays disabled
    SPropertySheet setAll(1590, 0, 1);
    Page fourth(701, 3001, false);
    setAll.AddPage(&fourth);
    od::QueueDialogAnswer(od::DialogAnswer("Print").Click(kSetAllButton).Click(od::IDCANCEL));
    os::journal::Clear();
    EXPECT_EQ(setAll.DoModal(0), od::IDCANCEL);
    // The click is journaled as not done, and the sheet stays open for the Cancel that follows.
    EXPECT_NE(dlgtest::Journal("dialog").find("not done (control 4099)"), std::string::npos) << dlgtest::Journal("dialog");
}

TEST_F(Bases, TheColourListHasFifteenOrSixteenNamedColours) {
    ow::HWND parent = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 200, 100, 0, 0, 0, nullptr);
    SColorCombo colours;
    colours.Attach(ow::CreateWindowEx(0, oc::kComboBox, "", ow::WS_CHILD | oc::CBS_DROPDOWNLIST, 0, 0, 100, 80,
                                      parent, 5, 0, nullptr));
    colours.Fill(1);
    EXPECT_EQ(colours.Count(), 15);
    EXPECT_EQ(colours.ItemText(0), "Red");
    // "Red" carries the engine colour the renderer draws as red.
    const uint32_t red = uint32_t(colours.Send(oc::CB_GETITEMDATA, 0));
    // The engine keeps red in the high byte, 0xFF0000, while a COLORREF keeps it in the low byte,
    // 0x0000FF. The translation has to swap them, and the mask drops the bits above the 24 of the
    // colour.
    EXPECT_EQ(red, 0xFF0000u);
    EXPECT_EQ(og::COLORREF(SEL_CLOR_XlatCOLOURtoGUI(red, nullptr)) & 0xFFFFFF, og::RGB(255, 0, 0));
    colours.Fill(0);
    EXPECT_EQ(colours.Count(), 16);
    // SelectByData with a value that isn't listed clears the selection, which GetSelectedData
    // reports as -1.
    colours.SelectByData(0x123456);
    EXPECT_EQ(colours.GetSelectedData(), -1);
    colours.SelectByData(0xFFFFFF);
    EXPECT_EQ(colours.GetSelectedData(), 0xFFFFFF);
    // Unlike SelectByData, this form keeps the present selection when the value isn't listed, so
    // white stays selected.
    colours.SelectByDataIfFound(0x123456);
    EXPECT_EQ(colours.GetSelectedData(), 0xFFFFFF);
    // Destroying the parent destroys its child windows too, the attached combo among them.
    ow::DestroyWindow(parent);
}

TEST_F(Bases, SamplesPaintTheFillAndTheRevisionMarksTakeTheirTexts) {
    ow::HWND parent = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 200, 100, 0, 0, 0, nullptr);
    ow::HWND sample = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_CHILD | ow::WS_VISIBLE, 0, 0, 60, 40, parent, 1, 0, nullptr);
    cdl_DrawFillSample(sample, 0x000000, 0x00FF00, 1, nullptr, 0);
    og::HDC dc = og::GetDC(sample);
    // The expected colour goes through the library's own translation, so the test compares what
    // was painted and not the order of the colour bytes.
    const og::COLORREF fill = og::COLORREF(SEL_CLOR_XlatCOLOURtoGUI(0x00FF00, nullptr));
    // The point (30, 20) is the middle of the 60 by 40 sample, well inside its border.
    EXPECT_EQ(og::GetPixel(dc, 30, 20) & 0xFFFFFF, fill & 0xFFFFFF);
    EXPECT_EQ(og::GetPixel(dc, 0, 0) & 0xFFFFFF, 0u);   // the backdrop's black border
    og::ReleaseDC(sample, dc);
    // no colour: nothing is drawn
    cdl_DrawFillSample(sample, 0x8100000, 0x00FF00, 1, nullptr, 0);
    // The four controls start with "old", so a control that the call skipped would show up in the
    // joined text.
    for (int32_t id = 5628; id <= 5631; ++id)
        ow::CreateWindowEx(0, oc::kRichEdit, "old", ow::WS_CHILD, 0, 0, 20, 12, parent, id, 0, nullptr);
    cdl_SetRevisionSamples(parent, 10, 0x0000FF);
    std::string texts;
    for (int32_t id = 5628; id <= 5631; ++id) texts += ow::GetWindowText(ow::GetDlgItem(parent, id));
    // The texts are joined in id order, so this checks the four samples together and not which
    // control holds which part.
    EXPECT_EQ(texts, "|  |");
    const oc::CharFormat f = oc::CharFormatAt(ow::GetDlgItem(parent, 5628), -1);
    EXPECT_EQ(f.colour, og::COLORREF(SEL_CLOR_XlatCOLOURtoGUI(0x0000FF, nullptr)));
    cdl_SetRevisionSamples(parent, 3, 0);   // an unknown mode keeps the texts
    texts.clear();
    for (int32_t id = 5628; id <= 5631; ++id) texts += ow::GetWindowText(ow::GetDlgItem(parent, id));
    EXPECT_EQ(texts, "|  |");
    cdl_SetRichColorSample(parent, 5629, u"text", 5, 0);
    // The whole effects value is compared, so kind 5 must set strike-out and no other effect.
    EXPECT_EQ(oc::CharFormatAt(ow::GetDlgItem(parent, 5629), -1).effects, oc::CFE_STRIKEOUT);
    EXPECT_EQ(ow::GetWindowText(ow::GetDlgItem(parent, 5629)), "text");
    ow::DestroyWindow(parent);
}

// Every filler adds its items by message id in the table's order, each with its value.
TEST_F(Bases, ThePresetFillersListTheirItemsInOrderWithTheirValues) {
    using Items = std::vector<std::pair<int32_t, intptr_t>>;   // message id, item data
    // Message ids 3790 to 3842 give 53 items with the values 300 to 352.
    Items hatches;
    for (int32_t id = 3790; id <= 3842; ++id) hatches.emplace_back(id, id - 3490);
    // The filler is held as a function, so fillers with and without an argument run through the
    // same loop.
    struct Case {
        const char* name;
        std::function<void(const SPresetCombo&)> fill;
        Items items;
    };
    // The items stand in the order the list must show, which isn't the order of their values: the
    // fill styles run 1, 2, 4, 3, 0.
    const std::vector<Case> cases = {
        {"hatches", [](const SPresetCombo& c) { c.FillHatches(); }, hatches},
        {"fill styles", [](const SPresetCombo& c) { c.FillFillStyles(0); }, {{1067, 1}, {1033, 2}, {1046, 4}, {681, 3}, {1084, 0}}},
        {"restricted fill styles", [](const SPresetCombo& c) { c.FillFillStyles(1); }, {{681, 3}, {1084, 0}}},
        {"rotations", [](const SPresetCombo& c) { c.FillRotations(); }, {{140, 0}, {142, 900}, {141, 1800}, {143, 2700}}},
        {"areas", [](const SPresetCombo& c) { c.FillAreaKinds(0); }, {{965, 3}, {1071, 9}, {970, 14}, {1032, 6}}},
        {"areas with symbols", [](const SPresetCombo& c) { c.FillAreaKinds(1); },
         {{965, 3}, {1071, 9}, {970, 14}, {1032, 6}, {1080, 2}, {1050, 24}}},
        {"measure tools", [](const SPresetCombo& c) { c.FillMeasureTools(); },
         {{1059, 1235}, {1076, 1240}, {1072, 1241}, {960, 1236}, {965, 1237}, {970, 1238}, {1032, 1239}, {1071, 1242}}},
        {"dimension styles", [](const SPresetCombo& c) { c.FillDimensionStyles(); }, {{1036, 0}, {1051, 1}, {1058, 2}}},
    };
    dlgtest::LangFile lang = dlgtest::PrefsLanguage("ENG", "English", 1033);
    // Each text names its own message id, so an item's text proves which message was loaded. An id
    // shared by several cases, such as 965, gets the same text again.
    for (const Case& c : cases)
        for (const auto& [id, data] : c.items) lang.Add(id, "item " + std::to_string(id));
    // Replaces the language set up by the fixture and must come before the fillers run, as they
    // take their texts from it.
    UseLanguage(lang, "English");
    ow::HWND parent = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 200, 100, 0, 0, 0, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SPresetCombo combo;
        combo.Attach(ow::CreateWindowEx(0, oc::kComboBox, "", ow::WS_CHILD | oc::CBS_DROPDOWNLIST, 0, 0, 30, 80,
                                        parent, 5, 0, nullptr));
        c.fill(combo);
        ASSERT_EQ(combo.Count(), intptr_t(c.items.size()));
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(combo.ItemText(intptr_t(i)), "item " + std::to_string(c.items[i].first)) << i;
            EXPECT_EQ(combo.Send(oc::CB_GETITEMDATA, i), c.items[i].second) << i;
        }
        // A narrow combo drops a list as wide as its longest text.
        EXPECT_GT(combo.Send(oc::CB_GETDROPPEDWIDTH), 30);
        // Detach hands back the window and leaves the wrapper empty before the window goes, so the
        // next case starts with a new combo.
        ow::DestroyWindow(combo.Detach());
    }
    // The dash styles come from their table, by name, with the style number.
    CFG_DashRecord dashes[2] = {};
    dashes[0].id = 7, dashes[0].next = &dashes[1];
    std::snprintf(dashes[0].name, sizeof dashes[0].name, "Dotted");
    dashes[1].id = 12;
    // The text fills the field exactly, so a filler that relied on a terminator would read on into
    // whatever follows the name.
    std::memcpy(dashes[1].name, "A name of all 24 letters", sizeof dashes[1].name);   // no terminator
    SPresetCombo styles;
    styles.Attach(ow::CreateWindowEx(0, oc::kComboBox, "", ow::WS_CHILD | oc::CBS_DROPDOWNLIST, 0, 0, 100, 80, parent, 6,
                                     0, nullptr));
    styles.FillDashStyles(dashes);
    ASSERT_EQ(styles.Count(), 2);
    EXPECT_EQ(styles.ItemText(0), "Dotted");
    EXPECT_EQ(styles.ItemText(1), "A name of all 24 letters");   // the whole field, terminated here
    EXPECT_EQ(styles.Send(oc::CB_GETITEMDATA, 1), 12);
    ow::DestroyWindow(parent);
}

// A banner narrower than 128 pixels has strips of one pixel, darkening from the face colour
// at the right edge; the group text goes on the right in its highlight and shadow.
TEST_F(Bases, ANarrowBannerHasOnePixelStripsAndItsGroupTextOnTheRight) {
    // The window class has to exist before CreateWindowEx can create a banner by its class name.
    STitleBanner::Register();
    ow::HWND parent = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 300, 100, 0, 0, 0, nullptr);
    constexpr int32_t kW = 100, kH = 30;
    ow::HWND banner = ow::CreateWindowEx(0, kBannerClass, "", ow::WS_CHILD | ow::WS_VISIBLE, 0, 0, kW, kH, parent, 10108,
                                         0, nullptr);
    ASSERT_NE(banner, 0u);
    // Prints the banner into a memory bitmap and returns one row of its pixels, so the result
    // doesn't depend on the banner being visible on the screen.
    auto picture = [&](std::vector<uint32_t>* row, int32_t y) {
        og::HDC screen = og::GetDC(0), dc = og::CreateCompatibleDC(screen);
        og::HBITMAP bitmap = os::bitmap::CreateCompatibleBitmap(screen, kW, kH);
        auto old = og::SelectObject(dc, bitmap);
        ow::SendMessage(banner, oc::WM_PRINTCLIENT, uintptr_t(dc), 0);
        row->clear();
        for (int32_t x = 0; x < kW; ++x) row->push_back(og::GetPixel(dc, x, y) & 0xFFFFFF);
        // A bitmap can't be deleted while it is selected into a device context, so the old one
        // goes back first.
        og::SelectObject(dc, old);
        og::DeleteObject(bitmap);
        og::DeleteDC(dc);
        og::ReleaseDC(0, screen);
    };
    const uint32_t face = oc::GetSysColor(oc::COLOR_BTNFACE) & 0xFFFFFF;
    std::vector<uint32_t> plain;
    picture(&plain, kH / 2);
    ASSERT_EQ(vx::cdl::BannerStripWidth(kW), 1);
    EXPECT_EQ(plain[kW - 1], face);
    for (int32_t x = 0; x < kW; ++x)
        for (int shift : {0, 8, 16}) {
            const int32_t c = int32_t((face >> shift) & 0xFF);
            // The level depends on the distance from the right edge: column 99 has distance 0 and
            // the plain face colour, column 0 has distance 99. Each of the three colour channels
            // is computed on its own.
            EXPECT_EQ(int32_t((plain[size_t(x)] >> shift) & 0xFF), BannerLevel(c, kW - 1 - x, kW)) << x;
        }
    // Set after the plain row was taken, so the two pictures differ by the group text alone.
    STitleBanner::SetGroupText(banner, "WWW");
    EXPECT_EQ(STitleBanner::GroupText(banner), "WWW");
    std::vector<uint32_t> grouped;
    picture(&grouped, kH / 2);
    const uint32_t shadow = oc::GetSysColor(oc::COLOR_BTNSHADOW) & 0xFFFFFF;
    int32_t firstShadow = kW;
    for (int32_t x = 0; x < kW; ++x)
        if (grouped[size_t(x)] == shadow) firstShadow = std::min(firstShadow, x);
    // With a width of 100 the limit is 33, so a shadow pixel in columns 0 to 33 fails the test.
    EXPECT_GT(firstShadow, kW / 3) << "no group text on the right";
    // Columns 96 to 99 must equal the plain banner, as the text stops short of the right margin.
    for (int32_t x = kW - 4; x < kW; ++x) EXPECT_EQ(grouped[size_t(x)], plain[size_t(x)]) << "the 5-pixel margin " << x;
    ow::DestroyWindow(parent);
}

} // namespace

namespace {

TEST(NumEdits, OnlyDigitsSignAndTheSystemSeparatorAreTyped) {
    os::window::HWND e = os::window::CreateWindowEx(0, os::controls::kEdit, "", os::window::WS_POPUP, 0, 0, 80, 20, 0,
                                                    0, 0, nullptr);
    vx::cdl::SNumEdit n;
    n.Subclass(e);
    // The letter and the semicolon are dropped, and the other typed characters give "-12.5". The
    // cast through uint8_t keeps a char with its high bit set from being sign-extended.
    for (char c : std::string("-1a2.5;\x16"))
        os::window::SendMessage(e, os::window::WM_CHAR, uintptr_t(uint8_t(c)), 0);
    os::window::SendMessage(e, os::window::WM_CHAR, 0x16, 0);   // Ctrl+V
    EXPECT_EQ(n.GetText(), "-12.5");
    // Backspace also arrives as WM_CHAR, with code 8, and has to get through the filter to delete
    // the 5.
    os::window::SendMessage(e, os::window::WM_CHAR, 8, 0);
    EXPECT_EQ(n.GetText(), "-12.");
    // With the limits 1 and 80, Clamp rewrites 95 as 80 and 0 as 1.
    n.min = 1, n.max = 80;
    n.SetInt(95);
    n.Clamp();
    EXPECT_EQ(n.GetText(), "80");
    n.SetInt(0);
    n.Clamp();
    EXPECT_EQ(n.GetText(), "1");
    vx::cdl::SNumEdit free;
    free.Attach(e);
    free.SetInt(0);
    free.Clamp();   // limits 0 and 0: nothing changes
    EXPECT_EQ(free.GetText(), "0");
    os::window::DestroyWindow(e);
}

TEST(ImageButtons, ColoursBySlotAndALinkCutToItsBuffer) {
    vx::cdl::SImageButton b;
    // Taken before any change, so the reset below can be compared with the colour the button
    // started with.
    const os::gdi::COLORREF face = b.colours[0];
    // Slot 6 is answered with 3, while slot 0 is answered with 0 and its colour is stored.
    EXPECT_EQ(b.SetColor(6, 0x123456, false), 3);
    EXPECT_EQ(b.SetColor(0, 0x123456, false), 0);
    EXPECT_EQ(b.colours[0], 0x123456u);
    b.SetDefaultColors(false);
    EXPECT_EQ(b.colours[0], face);
    const std::u16string longLink(300, u'x');
    b.SetLink(longLink.c_str());
    // Of 300 characters 259 are kept, followed by the terminator.
    EXPECT_EQ(std::u16string(b.link).size(), 259u);
    // A null link empties the stored one.
    b.SetLink(nullptr);
    EXPECT_EQ(b.link[0], 0);
    EXPECT_EQ(b.SetIcons(0x7FFF1234u, 0), 1);   // not an icon: no images
    EXPECT_EQ(b.images[0].icon, 0u);
}

} // namespace
