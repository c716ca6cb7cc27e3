// The tree view's state images: a column before the labels drawn from the state list by
// the item's state bits, or the tree's own check boxes that a click or Space toggles.
#include "dialog_support.h"

#include "os/icon.h"

using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

struct TreeStates : DialogFixture {
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterClass("VxTreeStateParent", &DefWindowProc);
        parent_ = CreateWindowEx(0, "VxTreeStateParent", "", WS_POPUP, 0, 0, 300, 200, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        DialogFixture::TearDown();
    }
    HWND Make(uint32_t style) {
        return CreateWindowEx(0, kTreeView, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 120, parent_, 4, 0, nullptr);
    }
    static HTREEITEM Add(HWND t, const char* text, uint32_t state = 0) {
        TvInsert in;
        in.parent = TVI_ROOT;
        in.item.text = text;
        in.item.state = state, in.item.stateMask = state ? TVIS_STATEIMAGEMASK : 0;
        return HTREEITEM(SendMessage(t, TVM_INSERTITEMW, 0, intptr_t(&in)));
    }
    static Rect LabelOf(HWND t, HTREEITEM i) {
        Rect r;
        *reinterpret_cast<HTREEITEM*>(&r) = i;
        SendMessage(t, TVM_GETITEMRECT, 1, intptr_t(&r));
        return r;
    }
    static uint32_t StateOf(HWND t, HTREEITEM i) {
        return uint32_t(SendMessage(t, TVM_GETITEMSTATE, i, TVIS_STATEIMAGEMASK)) >> 12;
    }
    // Pixels of a rectangle in one colour.
    static int Count(HWND t, const Rect& r, os::gdi::COLORREF colour) {
        os::gdi::HDC dc = os::gdi::GetDC(t);
        SendMessage(t, WM_PRINTCLIENT, dc, 0);
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) n += (os::gdi::GetPixel(dc, x, y) & 0xFFFFFF) == colour;
        os::gdi::ReleaseDC(t, dc);
        return n;
    }
    static intptr_t At(int32_t x, int32_t y) { return intptr_t(uint32_t(x) | (uint32_t(y) << 16)); }
    HWND parent_ = 0;
};

TEST_F(TreeStates, CheckBoxesStartClearAndAClickOrSpaceTogglesThem) {
    HWND plain = Make(0);
    const HTREEITEM p = Add(plain, "Plain");
    const int32_t plainLeft = LabelOf(plain, p).left;
    EXPECT_EQ(StateOf(plain, p), 0u);

    HWND t = Make(TVS_CHECKBOXES);
    const HTREEITEM a = Add(t, "Alpha"), b = Add(t, "Beta");
    EXPECT_EQ(StateOf(t, a), 1u);
    const Rect label = LabelOf(t, a);
    EXPECT_EQ(label.left, plainLeft + 16);   // the box column comes before the label
    const Rect box{label.left - 16, label.top, label.left, label.bottom};
    const os::gdi::COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), frame = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_GT(Count(t, box, frame), 30);
    EXPECT_EQ(Count(t, box, ink), 0);

    // the hit test names the box; a click there checks it and leaves the caret alone
    TvHitTest ht;
    ht.pt = Point{box.left + 7, (box.top + box.bottom) / 2};
    SendMessage(t, TVM_HITTEST, 0, intptr_t(&ht));
    EXPECT_EQ(ht.item, a);
    EXPECT_EQ(ht.flags, uint32_t(TVHT_ONITEMSTATEICON));
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, At(ht.pt.x, ht.pt.y));
    SendMessage(t, WM_LBUTTONUP, 0, At(ht.pt.x, ht.pt.y));
    EXPECT_EQ(StateOf(t, a), 2u);
    EXPECT_EQ(SendMessage(t, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    EXPECT_GT(Count(t, box, ink), 6);   // the tick
    // a click on the label takes the caret, without toggling
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, At(label.left + 3, label.top + 3));
    EXPECT_EQ(SendMessage(t, TVM_GETNEXTITEM, TVGN_CARET, 0), intptr_t(a));
    EXPECT_EQ(StateOf(t, a), 2u);
    // Space toggles the caret's box
    SendMessage(t, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(StateOf(t, a), 1u);
    EXPECT_EQ(Count(t, box, ink), 0);
    EXPECT_EQ(StateOf(t, b), 1u);
    DestroyWindow(t);
    DestroyWindow(plain);
}

TEST_F(TreeStates, TheStateListDrawsTheImageTheStateBitsName) {
    auto icon = [](uint32_t argb) {
        os::icon::Image img;
        img.width = img.height = 16, img.bitCount = 32;
        img.colour.assign(256, argb);
        img.mask.assign(256, 0);
        return os::icon::CreateIconFromImage(img);
    };
    HIMAGELIST list = ImageList_Create(16, 16, 0, 3, 1);
    std::vector<os::Handle> icons{icon(0xFF0000FFu), icon(0xFF00FF00u), icon(0xFFFF0000u)};   // blue, green, red
    for (os::Handle i : icons) ImageList_AddIcon(list, i);
    HWND t = Make(0);
    EXPECT_EQ(SendMessage(t, TVM_SETIMAGELIST, TVSIL_STATE, intptr_t(list)), 0);
    EXPECT_EQ(SendMessage(t, TVM_GETIMAGELIST, TVSIL_STATE, 0), intptr_t(list));
    const HTREEITEM green = Add(t, "Green", IndexToStateImageMask(1)), red = Add(t, "Red", IndexToStateImageMask(2)),
                    none = Add(t, "None");
    const Rect g = LabelOf(t, green), r = LabelOf(t, red), n = LabelOf(t, none);
    EXPECT_EQ(n.left, g.left);   // the column stays for an item without an image
    auto column = [](const Rect& l) { return Rect{l.left - 16, l.top, l.left, l.bottom}; };
    const os::gdi::COLORREF kGreen = 0x00FF00, kRed = 0x0000FF;   // COLORREFs
    EXPECT_GT(Count(t, column(g), kGreen), 100);
    EXPECT_EQ(Count(t, column(g), kRed), 0);
    EXPECT_GT(Count(t, column(r), kRed), 100);
    EXPECT_EQ(Count(t, column(n), kRed) + Count(t, column(n), kGreen), 0);
    // no boxes of its own: a click on the image changes no state
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, At(g.left - 8, (g.top + g.bottom) / 2));
    EXPECT_EQ(StateOf(t, green), 1u);
    EXPECT_EQ(SendMessage(t, TVM_SETIMAGELIST, TVSIL_STATE, 0), intptr_t(list));
    EXPECT_EQ(LabelOf(t, green).left, g.left - 16);
    DestroyWindow(t);
    ImageList_Destroy(list);
    for (os::Handle i : icons) os::icon::DestroyIcon(i);
}

} // namespace
