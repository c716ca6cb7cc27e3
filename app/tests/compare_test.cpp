// The comparison window on its own document and view controls.
#include "app_fixture.h"
#include "commands.h"
#include "compare.h"

namespace rttest {
namespace {

using os::com::Variant;

class CompareTest : public AppTest {};

TEST_F(CompareTest, AFileAgainstItselfIsOverlaidInRedAndBlue) {
    const std::string file = Copy("one.tif", "compare/one.tif");
    rt::MainWindow& w = Start(file);
    os::dialog::FileAnswer answer;
    answer.folder = fs::path(file).parent_path().string();
    // The same image under a second name: the engine keeps one document per file, and the
    // main window's stays its own.
    fs::copy_file(file, fs::path(file).parent_path() / "same.tif");
    answer.names = {"same.tif"};
    os::dialog::QueueFileAnswer(answer);
    w.Form().Menu("mnuCompare")->visible = true;   // hidden in the menu: shown here to be chosen
    ASSERT_TRUE(w.Form().ClickMenu("mnuCompare"));
    rt::CompareWindow* c = w.Compare();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->QuorelDoc1.Present() && c->CompareView1.Present());
    EXPECT_TRUE(Journal("messagebox").empty()) << Journal("messagebox").front();
    EXPECT_EQ(c->lblDoc1, "same");
    EXPECT_EQ(c->lblDoc2, "one");
    EXPECT_TRUE(c->OverlayMode);
    // The same file again became layer 2 of the shown page.
    const int32_t page = c->ShownPage(c->CompareView1);
    ASSERT_NE(page, 0);
    const int32_t l1 = c->LayerOf(c->QuorelDoc1, page, 1), l2 = c->LayerOf(c->QuorelDoc1, page, 2);
    EXPECT_NE(l1, 0);
    EXPECT_NE(l2, 0);
    EXPECT_NE(l1, l2);
    // Read back as the view's layer colours: red (&HFF0000 is red in its order) and blue.
    auto colour = [&](int32_t layer) {
        return rt::VariantI4(w.Feature(c->CompareView1, rt::iid::LayerDisplay, "ILayerDisplay", "Color", {Variant::I4(layer)},
                                       os::com::DISPATCH_PROPERTYGET));
    };
    const int32_t c1 = colour(l1), c2 = colour(l2);
    EXPECT_EQ(c1, 255);
    EXPECT_EQ(c2, 0xFF0000);
    // The labels read the same numbers as the forms runtime does: blue and red.
    EXPECT_EQ(c->lblDoc1Color, 0xFF0000);
    EXPECT_EQ(c->lblDoc2Color, 255);
    c->ToolbarClick("sbys");
    EXPECT_FALSE(c->OverlayMode);
    c->ToolbarClick("olay");
    EXPECT_TRUE(c->OverlayMode);
    EXPECT_FALSE(os::window::IsWindowVisible(c->CompareView2.window));
}

TEST_F(CompareTest, AMissingFileIsSaid) {
    const std::string file = Copy("one.tif", "compare2/one.tif");
    rt::MainWindow& w = Start(file);
    rt::CompareWindow c(w);
    c.kwCompare(AppEnvironment::dir + "/nothing.tif", file, true);
    ASSERT_FALSE(Journal("messagebox").empty());
    EXPECT_NE(Journal("messagebox").back().find("Document to Compare does not exist"), std::string::npos);
}

} // namespace
} // namespace rttest
