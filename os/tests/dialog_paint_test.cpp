/*
 * Creates dialogs from the settings template and checks where their controls sit, what their
 * picture looks like, and how fonts and dialog units follow the screen's resolution. InitProc
 * gives the controls the same contents each time, Picture prints the dialog into a memory bitmap,
 * and Pixel and Png read the rows it returns. The resolution is a setting shared by all tests, so
 * it has to be set before a dialog is created, and the test that changes it puts 96 dpi back. The
 * last test checks which fonts a destroyed dialog frees.
 */
#include "dialog_support.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "os/gdi.h"
#include "test_support.h"

using namespace os::dialog;
using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

// Returning 1 from WM_INITDIALOG leaves the focus to the dialog manager; the picture test relies
// on it landing in the edit, whose text then shows selected.
intptr_t InitProc(HWND dlg, uint32_t m, uintptr_t, intptr_t) {
    if (m != WM_INITDIALOG) return 0;
    SetDlgItemText(dlg, 100, "&Scale:");
    SetDlgItemText(dlg, 101, "12.5");
    SetDlgItemText(dlg, 102, "&Keep ratio");
    SetDlgItemText(dlg, 103, "&First");
    SetDlgItemText(dlg, 104, "S&econd");
    SendDlgItemMessage(dlg, 105, CB_ADDSTRING, 0, intptr_t("Letter"));
    SendDlgItemMessage(dlg, 105, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dlg, 102, BST_CHECKED);
    // Checks 104 and clears the rest of the group 103 to 104.
    CheckRadioButton(dlg, 103, 104, 104);
    return 1;
}

// The dialog's picture as 24-bit top-down rows.
std::vector<uint8_t> Picture(HWND dlg, int32_t* w, int32_t* h) {
    Rect c;
    GetClientRect(dlg, &c);
    *w = c.right;
    *h = c.bottom;
    os::gdi::HDC screen = os::gdi::GetDC(0);
    os::gdi::HDC mem = os::gdi::CreateCompatibleDC(screen);
    os::gdi::BitmapInfoHeader hdr;
    hdr.width = *w;
    // A negative height makes the rows run from the top down, so row y of the result is line y of
    // the dialog.
    hdr.height = -*h;
    hdr.bitCount = 24;
    os::gdi::HBITMAP bmp = os::bitmap::CreateDIBitmap(screen, &hdr, 0, nullptr, nullptr, 0);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, bmp);
    EXPECT_TRUE(PrintDialog(dlg, mem));
    // Taken out of the DC first, so that the DeleteObject below frees a bitmap no DC still holds.
    os::gdi::SelectObject(mem, old);
    // Rows are padded to a multiple of 4 bytes: 5 pixels are 15 bytes of colour in a row of 16.
    uint32_t row = os::bitmap::DibRowBytes(*w, 24);
    std::vector<uint8_t> bits(size_t(row) * size_t(*h));
    EXPECT_EQ(os::bitmap::GetDIBits(mem, bmp, 0, uint32_t(*h), bits.data(), &hdr, nullptr, 0), *h);
    os::gdi::DeleteObject(bmp);
    os::gdi::DeleteDC(mem);
    os::gdi::ReleaseDC(0, screen);
    return bits;
}

// PNG numbers are big-endian: 400 is written as 00 00 01 90.
void Put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
}
// The length counts the body alone, while the checksum covers the type and the body. An empty
// body, as for IEND, is valid.
void Chunk(std::string& png, const char* type, const std::string& body) {
    Put32(png, uint32_t(body.size()));
    std::string t = std::string(type, 4) + body;
    png += t;
    Put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(t.data()), uInt(t.size()))));
}
// A PNG of 24-bit BGR rows.
std::string Png(const std::vector<uint8_t>& bgr, int32_t w, int32_t h) {
    uint32_t row = os::bitmap::DibRowBytes(w, 24);
    std::string raw;
    for (int32_t y = 0; y < h; ++y) {
        // Each PNG row starts with its filter type; 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &bgr[size_t(y) * row + size_t(x) * 3];
            // The bitmap keeps blue first and PNG wants red first, so the three bytes are turned
            // round. The row padding is left out.
            raw.push_back(char(p[2]));
            raw.push_back(char(p[1]));
            raw.push_back(char(p[0]));
        }
    }
    // n goes in as the room available and comes back as the size used, so the string is cut to it
    // afterwards.
    uLongf n = compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
    z.resize(n);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put32(ihdr, uint32_t(w));
    Put32(ihdr, uint32_t(h));
    // Holds NUL bytes, so its length is given. It says 8 bits a channel, colour type 2 (RGB), and
    // the default compression, filter and interlace methods.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

// Finds the pixel by the padded row size and returns it in the form RGB() gives, so results
// compare directly with colour constants. x and y must lie inside the picture; they are not
// checked.
uint32_t Pixel(const std::vector<uint8_t>& bgr, int32_t w, int32_t x, int32_t y) {
    const uint8_t* p = &bgr[size_t(y) * os::bitmap::DibRowBytes(w, 24) + size_t(x) * 3];
    return os::gdi::RGB(p[2], p[1], p[0]);
}

} // namespace

TEST_F(DialogFixture, ControlsSitAtTheirDialogUnitRectangles) {
    Template t = dlgtest::SettingsTemplate();
    std::vector<uint8_t> b = BuildTemplate(t);
    HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, InitProc, 0, "PAINT");
    ASSERT_NE(dlg, 0u);
    // 4 x-units are the default font's average character, 8 y-units its height.
    dlgtest::Base base = dlgtest::BaseUnits();
    // Rounds to the nearest pixel, halves away from zero: with a base of 6, 7 x-units are 10.5 and
    // give 11.
    auto px = [](int v, int b, int div) { return int32_t(std::lround(double(v) * b / div)); };
    Rect client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, px(t.cx, base.x, 4));
    EXPECT_EQ(client.bottom, px(t.cy, base.y, 8));
    for (const Item& it : t.items) {
        HWND c = GetDlgItem(dlg, int32_t(it.id));
        ASSERT_NE(c, 0u);
        Rect r;
        GetWindowRect(c, &r);
        Point tl{r.left, r.top};
        // GetWindowRect answers in screen coordinates, while the template's are relative to the
        // dialog's client area.
        ScreenToClient(dlg, &tl);
        EXPECT_EQ(tl.x, px(it.x, base.x, 4)) << it.id;
        EXPECT_EQ(tl.y, px(it.y, base.y, 8)) << it.id;
        EXPECT_EQ(r.right - r.left, px(it.cx, base.x, 4)) << it.id;
        // A dropping combo box's height in the template is its field and list: its window
        // is the field alone, and the list drops into the rest.
        const bool drops = it.className == os::controls::kComboBox &&
                           (it.style & os::controls::CBS_TYPEMASK) != os::controls::CBS_SIMPLE;
        if (drops) {
            // Only an upper bound: the field's height follows from its font and not from the
            // template.
            EXPECT_LT(r.bottom - r.top, px(it.cy, base.y, 8) / 2) << it.id;
            // Opened and closed again to show that the list still works although the window is
            // shorter than the template says.
            os::window::SendMessage(c, os::controls::CB_SHOWDROPDOWN, 1, 0);
            EXPECT_TRUE(os::window::SendMessage(c, os::controls::CB_GETDROPPEDSTATE, 0, 0)) << it.id;
            os::window::SendMessage(c, os::controls::CB_SHOWDROPDOWN, 0, 0);
        } else {
            EXPECT_EQ(r.bottom - r.top, px(it.cy, base.y, 8)) << it.id;
        }
    }
    DestroyWindow(dlg);
}

TEST_F(DialogFixture, DialogPictureIsStableAndShowsItsControls) {
    os::gdi::SetScreenDpi(96);
    std::vector<uint8_t> b = BuildTemplate(dlgtest::SettingsTemplate());
    std::string pngs[2];
    std::vector<uint8_t> bits;
    int32_t w = 0, h = 0;
    for (std::string& png : pngs) {
        // Clears the controls' state between the rounds, so the second picture starts from the
        // same point as the first.
        os::controls::ResetAll();
        HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, InitProc, 0, "PAINT");
        ASSERT_NE(dlg, 0u);
        // The pixel checks below use the bits of the last round; the comparison of the two PNGs
        // makes them stand for both.
        bits = Picture(dlg, &w, &h);
        png = Png(bits, w, h);
        DestroyWindow(dlg);
    }
    // Equal files mean equal size and equal pixels, with nothing carried over from the first
    // dialog.
    EXPECT_EQ(pngs[0], pngs[1]);
    dlgtest::Base base = dlgtest::BaseUnits();
    auto ux = [&](int v) { return int32_t(std::lround(v * base.x / 4.0)); };
    auto uy = [&](int v) { return int32_t(std::lround(v * base.y / 8.0)); };
    // Face colour behind the controls; the edit's field is white inside its sunken edge;
    // the default button (OK at 90, 99 units) has its black frame.
    EXPECT_EQ(Pixel(bits, w, 2, 2), os::gdi::RGB(192, 192, 192));
    int32_t ex = ux(50), ey = uy(7);
    EXPECT_EQ(Pixel(bits, w, ex + 80, ey + 3), os::gdi::RGB(255, 255, 255));
    EXPECT_EQ(Pixel(bits, w, ex, ey), os::gdi::RGB(0, 0, 0));   // its border
    // With the focus in it, the edit's text shows selected.
    EXPECT_EQ(Pixel(bits, w, ex + 3, ey + 3), os::gdi::RGB(0, 0, 128));
    int32_t ox = ux(90), oy = uy(99);
    EXPECT_EQ(Pixel(bits, w, ox, oy + 5), os::gdi::RGB(0, 0, 0));
    // The black frame is one pixel wide; the next column is already the button's light edge.
    EXPECT_EQ(Pixel(bits, w, ox + 1, oy + 5), os::gdi::RGB(255, 255, 255));
    // The label "&Scale:" puts ink beside it.
    bool ink = false;
    int32_t lx = ux(7), ly = uy(9);
    // One black pixel anywhere in this 30 x 13 area is enough; the exact shape of the text is
    // compared in another test.
    for (int32_t x = lx; x < lx + 30; ++x)
        for (int32_t y = ly; y < ly + 13; ++y) ink |= Pixel(bits, w, x, y) == 0;
    EXPECT_TRUE(ink);
    // The picture is a PNG a peer reads back to the same pixels.
    vxtest::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the other process opens it.
    std::ofstream(dir / "dialog.png", std::ios::binary) << pngs[0];
    // The script checks the signature, takes the size from the header, unpacks the first IDAT
    // chunk and requires h * (1 + 3 * w) bytes. It then prints the byte after the first filter
    // byte, the red of the top left pixel, which is 192 in the face colour.
    std::string cmd = "/usr/bin/python3 -c \"import zlib,struct,sys;d=open(sys.argv[1],'rb').read();"
                      "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n';w,h=struct.unpack('>II',d[16:24]);"
                      "i=d.index(b'IDAT');n=struct.unpack('>I',d[i-4:i])[0];r=zlib.decompress(d[i+4:i+4+n]);"
                      "assert len(r)==h*(1+3*w);print(w,h,r[1+3*2*(0)+0])\" " + (dir / "dialog.png") + " > " +
                      (dir / "out.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(vxtest::ReadAll(dir / "out.txt"), std::to_string(w) + " " + std::to_string(h) + " 192\n");
}

TEST_F(DialogFixture, LabelsShowTheirTextInTheDialogFont) {
    os::gdi::SetScreenDpi(96);
    std::vector<uint8_t> b = BuildTemplate(dlgtest::SettingsTemplate());
    HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, InitProc, 0, "PAINT");
    ASSERT_NE(dlg, 0u);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> bits = Picture(dlg, &w, &h);
    DestroyWindow(dlg);
    // The label "&Scale:" (7, 9, 40 x 8 units) as the font layer draws it in the template's
    // font, 8 points at 96 dpi: black on the face colour, its S underlined below the base.
    dlgtest::Base base = dlgtest::BaseUnits();
    // The right and bottom edges are 7 + 40 = 47 and 9 + 8 = 17 units. Each edge is rounded by
    // itself, as the control's position is.
    Rect box{int32_t(std::lround(7 * base.x / 4.0)), int32_t(std::lround(9 * base.y / 8.0)),
             int32_t(std::lround(47 * base.x / 4.0)), int32_t(std::lround(17 * base.y / 8.0))};
    os::gdi::HDC mem = os::gdi::CreateCompatibleDC(0);
    os::gdi::BitmapInfoHeader hdr;
    hdr.width = w;
    hdr.height = -h;
    hdr.bitCount = 24;
    os::gdi::HBITMAP bmp = os::bitmap::CreateDIBitmap(0, &hdr, 0, nullptr, nullptr, 0);
    os::gdi::HGDIOBJ oldBmp = os::gdi::SelectObject(mem, bmp);
    os::gdi::HBRUSH face = os::gdi::CreateSolidBrush(os::gdi::RGB(192, 192, 192));
    // The whole bitmap gets the face colour, so pixels without text compare equal to the dialog's
    // background.
    os::gdi::Rect all{0, 0, w, h};
    os::gdi::FillRect(mem, &all, face);
    os::font::LogFontA lf;
    // 8 points at 96 dpi are 8 * 96 / 72 = 10.67, rounded to 11. The minus sign asks for character
    // height rather than cell height.
    lf.height = -11;
    lf.weight = 400;
    strncpy(lf.faceName, "MS Shell Dlg", sizeof lf.faceName - 1);
    os::font::HFONT font = os::font::CreateFontIndirectA(&lf);
    os::gdi::HGDIOBJ oldFont = os::gdi::SelectObject(mem, font);
    // Keeps TextOut from filling a box in the background colour behind the letters.
    os::gdi::SetBkMode(mem, os::gdi::TRANSPARENT);
    os::gdi::SetTextColor(mem, 0);
    // Drawn without the ampersand, which the label turns into an underline.
    os::font::TextOutA(mem, box.left, box.top, "Scale:", 6);
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(mem, &tm);
    os::gdi::Size s{};
    os::font::GetTextExtentPoint32A(mem, "S", 1, &s);
    // The underline is one pixel high and as wide as the S, one row below the baseline row at top
    // + ascent.
    os::gdi::PatBlt(mem, box.left, box.top + tm.ascent + 1, s.cx, 1, os::gdi::BLACKNESS);
    // Same width, height and row layout as the dialog's picture, so one Pixel call serves both.
    std::vector<uint8_t> want(bits.size());
    os::bitmap::GetDIBits(mem, bmp, 0, uint32_t(h), want.data(), &hdr, nullptr, 0);
    os::gdi::SelectObject(mem, oldFont);
    os::gdi::SelectObject(mem, oldBmp);
    os::gdi::DeleteObject(font);
    os::gdi::DeleteObject(face);
    os::gdi::DeleteObject(bmp);
    os::gdi::DeleteDC(mem);
    int ink = 0, differ = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x) {
            ink += Pixel(want, w, x, y) != os::gdi::RGB(192, 192, 192);
            differ += Pixel(want, w, x, y) != Pixel(bits, w, x, y);
        }
    // Guards the comparison below: without it two empty boxes would also agree.
    EXPECT_GT(ink, 20);
    EXPECT_EQ(differ, 0);
}

// The default dialog font (the stock GUI font, font handle 0) and the dialog units of a
// template without a font of its own are sized for the screen's resolution: 96 dpi gives
// the classic 11-pixel font and 8 x 16 base units, 144 dpi half as much again.
TEST_F(DialogFixture, DefaultFontAndDialogUnitsFollowTheScreenResolution) {
    // What one resolution yields, collected so that two can be compared side by side.
    struct Seen {
        int32_t guiHeight = 0, cellHeight = 0, cellWidth = 0, baseX = 0, baseY = 0, clientW = 0, clientH = 0;
    };
    // Leaves the screen at the given resolution when it returns; the caller has to set it back.
    auto look = [](int dpi) {
        os::gdi::SetScreenDpi(dpi);
        Seen s;
        os::font::LogFontA lf;
        EXPECT_TRUE(os::font::GetFontLogFont(os::gdi::GetStockObject(os::font::DEFAULT_GUI_FONT), &lf));
        s.guiHeight = lf.height;
        TextCell cell = CellOf(0);
        s.cellHeight = cell.height;
        s.cellWidth = cell.aveWidth;
        // The low word is the horizontal base unit and the high word the vertical one: 8 x 16
        // comes as 0x00100008.
        s.baseX = GetDialogBaseUnits() & 0xFFFF;
        s.baseY = (GetDialogBaseUnits() >> 16) & 0xFFFF;
        Template t = dlgtest::SettingsTemplate();
        // Without this style the template carries no font, so the dialog falls back to the default
        // one.
        t.style &= ~uint32_t(DS_SETFONT);
        std::vector<uint8_t> b = BuildTemplate(t);
        HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, InitProc, 0, "PAINT");
        EXPECT_NE(dlg, 0u);
        Rect client{};
        GetClientRect(dlg, &client);
        s.clientW = client.right;
        s.clientH = client.bottom;
        // 4 x 8 dialog units are exactly one base unit each way, so the mapped rectangle shows the
        // base units themselves.
        Rect unit{0, 0, 4, 8};
        EXPECT_TRUE(MapDialogRect(dlg, &unit));
        EXPECT_EQ(unit.right, s.baseX);
        EXPECT_EQ(unit.bottom, s.baseY);
        // A template with its own font follows that font at this resolution.
        std::vector<uint8_t> withFont = BuildTemplate(dlgtest::SettingsTemplate());
        HWND own = CreateDialogIndirectParam(withFont.data(), withFont.size(), 0, InitProc, 0, "PAINT");
        EXPECT_NE(own, 0u);
        dlgtest::Base base = dlgtest::BaseUnits();
        Rect ownUnit{0, 0, 4, 8};
        EXPECT_TRUE(MapDialogRect(own, &ownUnit));
        EXPECT_EQ(ownUnit.right, base.x);
        EXPECT_EQ(ownUnit.bottom, base.y);
        DestroyWindow(own);
        DestroyWindow(dlg);
        return s;
    };
    // The two calls run in this order, so the dialogs of the second are created after a change
    // from 96 to 144 dpi.
    Seen at96 = look(96), at144 = look(144);
    os::gdi::SetScreenDpi(96);
    EXPECT_EQ(at96.guiHeight, -11);
    // 11 * 1.5 is 16.5, rounded to 17.
    EXPECT_EQ(at144.guiHeight, -17);
    EXPECT_EQ(at96.baseX, 8);
    EXPECT_EQ(at96.baseY, 16);
    EXPECT_EQ(at144.baseX, 12);
    EXPECT_EQ(at144.baseY, 24);
    // The template is 200 x 120 units: 400 pixels wide at 96 dpi, 600 wide and 360 high at 144.
    EXPECT_EQ(at96.clientW, 200 * 8 / 4);
    EXPECT_EQ(at144.clientW, 200 * 12 / 4);
    EXPECT_EQ(at144.clientH, 120 * 24 / 8);
    // Cell sizes are whole pixels, so the ratio only comes near 1.5; the narrower width gets the
    // wider tolerance.
    EXPECT_NEAR(double(at144.cellHeight) / at96.cellHeight, 1.5, 0.15);
    EXPECT_NEAR(double(at144.cellWidth) / at96.cellWidth, 1.5, 0.25);
    // Back at 96 dpi the stock font is its old size again.
    os::font::LogFontA lf;
    os::font::GetFontLogFont(os::gdi::GetStockObject(os::font::DEFAULT_GUI_FONT), &lf);
    EXPECT_EQ(lf.height, -11);
    EXPECT_EQ(CellOf(0).height, at96.cellHeight);
}

// A dialog given another's font (WM_SETFONT, as the engine's dialog font is) deletes only the
// font it made from its template: the other stays usable and nothing is left behind.
TEST_F(DialogFixture, ADialogDeletesOnlyTheFontOfItsTemplate) {
    const os::Handle shared = MakeFont(FontSpec{"DejaVu Sans", 9, 400});
    ASSERT_NE(shared, 0u);
    // Counted after the shared font is made, so that font is part of the number expected at the
    // end.
    const size_t before = os::bitmap::ObjectCount();
    std::vector<uint8_t> b = BuildTemplate(dlgtest::SettingsTemplate());
    HWND dlg = CreateDialogIndirectParam(b.data(), b.size(), 0, InitProc, 0, "PAINT");
    ASSERT_NE(dlg, 0u);
    // From here the dialog uses a font it did not make, while the one from its template still has
    // to be freed.
    SendMessage(dlg, WM_SETFONT, shared, 0);
    DestroyWindow(dlg);
    // The count alone is not enough: freeing the shared font and leaking the template's would give
    // the same number. The check that follows tells the two apart.
    EXPECT_EQ(os::bitmap::ObjectCount(), before) << "the template's font is freed";
    FontSpec spec;
    EXPECT_TRUE(GetFontSpec(shared, &spec)) << "the given font lives on";
    EXPECT_EQ(spec.face, "DejaVu Sans");
    // The test made this font, so the test frees it.
    DeleteFont(shared);
}
