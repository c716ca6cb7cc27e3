// The fax dialog's page range on a 5-page G4 TIFF: a last page beyond the document is taken
// down to its page count, and a range that runs backwards ends the dialog with 0.
#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "vx/dlg.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class FaxRange : public DocumentDialogs {};

TEST_F(FaxRange, PagesBeyondTheDocumentAndBackwardsRanges) {
    OBJ_Object* doc = Open(G4Pages("five", 5));
    ASSERT_NE(doc, nullptr);
    FaxDialogInfo info{};
    info.selectionMask = 0x40;
    info.object = PageAt(doc, 1);
    ASSERT_NE(info.object, nullptr);
    COM_GUI gui{};
    std::string last, first;
    bool rangeChosen = false;
    Drive([&](win::HWND d, int) {
        first = od::GetDlgItemText(d, 4702);
        last = od::GetDlgItemText(d, 4701);
        od::SetDlgItemText(d, 4701, "9");
        Command(d, 4701, os::controls::EN_KILLFOCUS);
        rangeChosen = od::IsDlgButtonChecked(d, 4723) == os::controls::BST_CHECKED;
        last = od::GetDlgItemText(d, 4701) + "/" + last;
        od::SetDlgItemText(d, 4703, "5551234");
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_FaxDialog(&gui, &info), 0x40);
    EXPECT_EQ(first, "1");
    EXPECT_EQ(last, "5/5");   // 9 became the page count; the document's count showed first
    EXPECT_TRUE(rangeChosen);
    EXPECT_EQ(info.range, 1);
    EXPECT_EQ(info.firstPage, 1);
    EXPECT_EQ(info.lastPage, 5);

    Drive([&](win::HWND d, int) {
        od::CheckRadioButton(d, 4721, 4723, 4723);
        Command(d, 4723);
        od::SetDlgItemText(d, 4702, "3");
        od::SetDlgItemText(d, 4701, "2");
        od::SetDlgItemText(d, 4703, "5551234");
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_FaxDialog(&gui, &info), 0);   // "3 to 2": nothing is faxed
    EXPECT_EQ(info.firstPage, 3);
    EXPECT_EQ(info.lastPage, 2);
    os::dialog::SetDialogPresenter({});
}

} // namespace
