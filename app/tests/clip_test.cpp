// The clipboard image windows on their own document, view and markup controls: the
// copy-board window on an empty clipboard, and the image window opened, cancelled and copied.
#include "app_fixture.h"
#include "clip.h"
#include "commands.h"
#include "os/clipboard.h"

namespace rttest {
namespace {

using os::com::Variant;

class ClipTest : public AppTest {
protected:
    static size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return i;
        return calls.size();
    }
};

TEST_F(ClipTest, TheCopyBoardOnAnEmptyClipboardStillPlacesItsFrame) {
    const std::string file = Copy("one.tif", "clip/one.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_TRUE(os::clipboard::OpenClipboard(w.Form().hWnd()));
    os::clipboard::EmptyClipboard();
    os::clipboard::CloseClipboard();
    // "Copy To File" comes with "&Copy"; shown here to be chosen.
    if (os::forms::MenuItem* m = w.Form().Menu("mnuCutFile")) m->visible = m->enabled = true;
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuCutFile"));
    rt::ClipWindow* c = w.Clip();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Doc.Present() && c->ClipView.Present() && c->ClipMarkup.Present());
    EXPECT_EQ(c->Doc.name, "CopyDoc1");
    EXPECT_TRUE(c->form->Visible());
    EXPECT_EQ(c->form->Caption(), "Ostrel Plenodraw");
    EXPECT_TRUE(Journal("messagebox").empty()) << Journal("messagebox").front();
    const auto calls = Journal("control");
    const size_t fresh = IndexOf(calls, "CopyDoc1.IDocContents.NewDocument"), bind = IndexOf(calls, "ClipMarkup.BindToViewControl"),
                 layer = IndexOf(calls, "CopyDoc1.IDocContents.NewLayer"), paste = IndexOf(calls, "ClipMarkup.Paste"),
                 frame = IndexOf(calls, "ClipMarkup.IBatchTools.PlaceBox");
    EXPECT_LT(fresh, bind);
    EXPECT_LT(bind, layer);
    EXPECT_LT(layer, paste);
    EXPECT_LT(paste, frame);
    ASSERT_LT(frame, calls.size());
    // The frame went onto the new markup layer, and nothing of it is left pending in the
    // markup control: a box placed now is taken at once.
    ASSERT_NE(c->ActiveLayer, 0);
    EXPECT_NO_THROW(w.Feature(c->ClipMarkup, "{CA5948FB-E0F8-11D1-9A59-0000929B58F0}", "IBatchTools", "PlaceBox",
                              {Variant::I4(c->ActiveLayer), Variant::I4(20), Variant::I4(0), Variant::I4(0), Variant::R8(0),
                               Variant::R8(0), Variant::R8(1), Variant::R8(1), Variant::R8(0.005), Variant::I4(1),
                               Variant::I4(0x7F0000), Variant::I4(0x7F0000), Variant::I4(1), Variant::I4(1), Variant::I4(1)}));
    // Save as only asks: a cancelled dialog says nothing, a chosen name saves nothing.
    os::dialog::FileAnswer no;
    no.ok = false;
    os::dialog::QueueFileAnswer(no);
    os::journal::Clear();
    c->SaveAsCmd();
    EXPECT_TRUE(Journal("messagebox").empty());
    c->CloseCmd();
    EXPECT_FALSE(c->form->Loaded());
}

TEST_F(ClipTest, TheImageWindowOpensCopiesAndCancelsQuietly) {
    const std::string file = Copy("one.tif", "clip2/one.tif");
    rt::MainWindow& w = Start();
    os::dialog::FileAnswer a;
    a.names = {file};
    os::dialog::QueueFileAnswer(a);
    w.ClipImageCmd();
    rt::ClipWindow* c = w.Clip();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Doc.Present() && c->ClipView.Present() && c->ClipMarkup.Present());
    EXPECT_TRUE(Journal("messagebox").empty()) << Journal("messagebox").front();
    EXPECT_NE(rt::VariantI4(w.Get(c->ClipView, "ActivePageID")), 0);
    EXPECT_NE(c->ActiveLayer, 0);
    auto calls = Journal("control");
    EXPECT_LT(IndexOf(calls, "ClipDoc1.OpenFile"), IndexOf(calls, "ClipDoc1.IDocContents.NewLayer"));
    EXPECT_LT(IndexOf(calls, "ClipMarkup.IUserTools.ActiveTool="), IndexOf(calls, "ClipView.CopyDocumentToOleObject"));
    ASSERT_LT(IndexOf(calls, "ClipView.CopyDocumentToOleObject"), calls.size());
    // Without the OLE library the view copies nothing and answers so (S_FALSE): no error.
    EXPECT_TRUE(Journal("messagebox").empty());
    // Copy All refreshes the view before it copies.
    os::journal::Clear();
    c->CopyAllCmd();
    calls = Journal("control");
    EXPECT_LT(IndexOf(calls, "ClipView.Refresh"), IndexOf(calls, "ClipView.CopyDocumentToOleObject"));
    ASSERT_LT(IndexOf(calls, "ClipView.CopyDocumentToOleObject"), calls.size());

    // A cancelled open: the window shows nothing more, bound, and says nothing.
    os::dialog::FileAnswer no;
    no.ok = false;
    os::dialog::QueueFileAnswer(no);
    os::journal::Clear();
    w.ClipImageCmd();
    c = w.Clip();
    ASSERT_NE(c, nullptr);
    calls = Journal("control");
    EXPECT_LT(IndexOf(calls, "ClipMarkup.BindToViewControl"), calls.size());
    EXPECT_EQ(IndexOf(calls, "ClipDoc1.OpenFile"), calls.size());
    EXPECT_TRUE(Journal("messagebox").empty());
    EXPECT_EQ(c->ActiveLayer, 0);
}

} // namespace
} // namespace rttest
