// The note window over a document view. It draws its own caption (title, date, close
// button) into two cached bitmaps, shows the note in a read-only rich edit, keeps its corner
// in extended work coordinates in an 8-byte block of window user data, and on close writes
// corner, size and state back into the note element. The record comes from a PDF file: its
// texts are read no further than it says, its face name no further than its field, and
// corner and sizes are kept within the view before they are converted.
#include "note_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cdl_app.h"
#include "cdl_supp.h"
#include "os/font.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_cp.h"

namespace vx::cdl {

namespace oc = os::controls;
namespace od = os::dialog;
namespace ow = os::window;
namespace og = os::gdi;
namespace of = os::font;

namespace {

constexpr uint32_t kTemplate = 488;
// The control id of the rich edit: OnInitDialog creates it with this id, the edit's own messages
// name it, and OnCommand matches it.
constexpr int32_t kTextBox = 1;
constexpr uint32_t WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_SYSCOLORCHANGE = 0x0015,
                   WM_SETTINGCHANGE = 0x001A, WM_SETTEXT = 0x000C, WM_MOVE = 0x0003, WM_SIZE = 0x0005;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000, MA_ACTIVATE = 1;
constexpr int SM_CXSMSIZE = 52, SM_CYSMSIZE = 53;
// Pixels left free between the end of the drawn title and the start of the date.
constexpr int32_t kDateGap = 10;
// A twip is a twentieth of a point, so 200 is 10 point. It holds until Build sets the height from
// the record.
constexpr uint32_t kNoteDefaultFaceTwips = 200;

// The pointers do not own. A window deletes itself after its destruction, and its destructor takes
// it out of here, so finding a pointer in this list is the proof that its object still exists.
struct NoteState {
    std::vector<SNoteWnd*> open;   // oldest first
} g_notes;

bool AllZero(const MPL_Rect& r) { return !r.x1 && !r.x2 && !r.y1 && !r.y2; }

// A text of the record (the element's own memory-manager block): no longer than the record
// says it is, than its block holds, nor than the window takes.
std::string Bounded(const char* text, uint32_t stored) {
    if (!text) return {};
    // The block's own size bounds the read even when the record claims a longer text.
    size_t limit = std::min(RMM_Size(text), kNoteTextMax);
    // A stored length of 0 sets no limit of its own; the block size and kNoteTextMax still do.
    // With 4 stored, "0123456789" comes back as "0123".
    if (stored) limit = std::min<size_t>(limit, stored);
    return std::string(text, strnlen(text, limit));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), for any 64-bit year.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era, day 306
    // of the year, and the result is 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down by 399 first. Year -1 then
    // falls in era -1 as its year 399, and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months from March on follow a pattern of 153 days in five months, which this integer formula
    // reproduces: March starts at day 0, April at day 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, by the same March-based eras of 146097 days. Day 0 gives day
// 135080 of era 4, year 369 of it, day 306, month index 10, which is 1 January 1970.
void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The leap days already passed are taken out before dividing by 365; without that the last
    // days of a long run would spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The index counts from March as 0, so 10 and 11 are January and February, which also move the
    // year on by one.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

// Rounds down where C++ rounds toward zero: -1 second over 86400 is day -1, not day 0, and month
// -1 over 12 is the year before.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::u16string WideOf(const std::string& bytes) { return os::text::ToUtf16(SEL_QueryUICodepage(), bytes); }

// The engine keeps red in the high byte and GDI in the low one: 0x000080 comes back as 0x800000.
// The mask leaves just the three colour bytes.
og::COLORREF Gui(uint32_t engine) { return SEL_CLOR_XlatCOLOURtoGUI(engine, nullptr) & 0xFFFFFF; }

// Without an owner the rectangle stays in screen coordinates, which is enough where just the width
// and height are wanted.
ow::Rect WindowRectIn(HWND h, HWND owner) {
    ow::Rect r;
    ow::GetWindowRect(h, &r);
    ow::Point a{r.left, r.top}, b{r.right, r.bottom};
    if (owner) ow::ScreenToClient(owner, &a), ow::ScreenToClient(owner, &b);
    return ow::Rect{a.x, a.y, b.x, b.y};
}

// The width of a wide text in a font, and the longest prefix with "..." that fits.
int32_t WidthOf(og::HDC dc, const std::u16string& t) {
    of::Size s{};
    if (t.empty() || !of::GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &s)) return 0;
    return s.cx;
}
// Drops one character at a time and measures again with the dots. If each character were 8 pixels
// wide and the room 50, "Reviewer" (64) would end as "Rev..." (48).
std::u16string Fitted(og::HDC dc, const std::u16string& t, int32_t room) {
    if (WidthOf(dc, t) <= room) return t;
    std::u16string cut = t;
    while (!cut.empty()) {
        cut.pop_back();
        // Once the low half of a surrogate pair is gone, its high half goes too, so that no broken
        // character is drawn.
        if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
        if (WidthOf(dc, cut + u"...") <= room) return cut + u"...";
    }
    // No letter fits any more: the dots alone if there is room for them, otherwise nothing.
    return WidthOf(dc, u"...") <= room ? u"..." : u"";
}

} // namespace

// ---- the record ----

NoteCopy CopyNoteRecord(const EEL_EXTENDED& r) {
    NoteCopy c;
    c.record = r;
    // The copy carries no pointers into the element's blocks; the texts below are read through r
    // and kept as wide strings.
    c.record.string1 = c.record.string2 = nullptr;
    c.text = WideOf(Bounded(r.string1, r.textLength));
    c.title = WideOf(Bounded(r.string2, r.titleLength));
    // The field may be filled to its last byte without a terminator, so its size ends the read.
    c.face = WideOf(std::string(r.faceName, strnlen(r.faceName, sizeof r.faceName)));
    if (c.face.size() > 31) c.face.resize(31);   // a logical font's face field
    return c;
}

// The fields run as in struct tm: seconds, minutes, hours, day, month from 0, years since 1900;
// the last three are not read. Hour 24 of 31 December 1999 makes 86400 seconds, hence one more
// day, and gives 01/01/2000.
std::string NoteDateText(const int32_t t[9]) {
    // Each field may lie outside its range; carried upward as mktime does, in 64 bits.
    int64_t seconds = int64_t(t[0]) + 60 * int64_t(t[1]) + 3600 * int64_t(t[2]);
    int64_t days = FloorDiv(seconds, 86400);
    int64_t months = int64_t(t[4]);
    // Month -1 of 2005 gives FloorDiv -1, so the year becomes 2004, and the next line leaves month
    // 11, December.
    int64_t year = int64_t(t[5]) + 1900 + FloorDiv(months, 12);
    months -= 12 * FloorDiv(months, 12);
    // Counting from the first of the month lets the day run over either end: day 0 of March is the
    // last day of February.
    days += DaysFromCivil(year, months + 1, 1) + int64_t(t[3]) - 1;
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    char out[64];
    std::snprintf(out, sizeof out, "%02d/%02d/%02lld", int(d), int(m), static_cast<long long>(y));
    return out;
}

int32_t NoteLightness(uint32_t c) {
    const int32_t r = int32_t(c & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t((c >> 16) & 0xFF);
    const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
    // The sum of the largest and smallest channel, scaled from 0-510 to 0-240; adding 255 rounds
    // to the nearest. Channels 255, 255 and 180 give 205, while 96, 32 and 32 give 60, below the
    // 90 at which the callers turn to white ink.
    return ((hi + lo) * 240 + 255) / 510;
}

// ---- the text box ----

void SNoteEdit::Subclass(HWND edit) {
    Attach(edit);
    // The old procedure and the object pointer are stored before Proc is installed, because Proc
    // needs both from its first message on.
    base_ = reinterpret_cast<ow::WndProc>(ow::GetWindowLongPtr(edit, ow::GWLP_WNDPROC));
    ow::SetWindowLongPtr(edit, ow::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
    ow::SetWindowLongPtr(edit, ow::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&SNoteEdit::Proc));
}

intptr_t SNoteEdit::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<SNoteEdit*>(ow::GetWindowLongPtr(h, ow::GWLP_USERDATA));
    // Covers a message that comes when no object is attached, as after WM_NCDESTROY has cleared
    // the user data.
    if (!self || !self->base_) return ow::DefWindowProc(h, m, wp, lp);
    // A local copy, since WM_NCDESTROY clears base_ and still has to pass the message on.
    const ow::WndProc base = self->base_;
    const HWND note = ow::GetParent(h);
    switch (m) {
    case ow::WM_KEYDOWN:
        if (wp == ow::VK_ESCAPE) {
            // Posted, not sent: closing the note destroys this edit, which must not happen while
            // the edit is still handling its key.
            ow::PostMessage(note, ow::WM_COMMAND, od::IDCANCEL, 0);
            return 0;
        }
        break;
    case ow::WM_SETFOCUS:
    case ow::WM_KILLFOCUS: {
        // The edit takes or loses the focus first; then the note hears of it and changes its
        // caption, and the edit's own result is returned.
        const intptr_t r = ow::CallWindowProc(base, h, m, wp, lp);
        const uintptr_t code = m == ow::WM_SETFOCUS ? oc::EN_SETFOCUS : oc::EN_KILLFOCUS;
        // Laid out like a control's notification, the id in the low word and the code in the high
        // word, and handled in SNoteWnd::OnCommand before this call returns.
        ow::SendMessage(note, ow::WM_COMMAND, uintptr_t(kTextBox) | (code << 16), intptr_t(h));
        return r;
    }
    // Raises the note and then falls through to the edit, which still places its caret.
    case ow::WM_LBUTTONDOWN: ow::BringWindowToTop(note); break;
    // The last message the edit gets. Procedure and user data are put back before the base sees
    // it, so nothing reaches the object through this window afterwards.
    case ow::WM_NCDESTROY: {
        ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, reinterpret_cast<intptr_t>(base));
        ow::SetWindowLongPtr(h, ow::GWLP_USERDATA, 0);
        self->base_ = nullptr;
        self->Detach();
        return ow::CallWindowProc(base, h, m, wp, lp);
    }
    default: break;
    }
    return ow::CallWindowProc(base, h, m, wp, lp);
}

// ---- the window ----

size_t NoteWindowCount() { return g_notes.open.size(); }
SNoteWnd* NoteWindow(size_t i) { return i < g_notes.open.size() ? g_notes.open[i] : nullptr; }

SNoteWnd::SNoteWnd(HWND owner) : SModelessDialog(kTemplate, owner) {
    // The mask names the fields that count. With the four style bits in it, effects of 0 switches
    // bold, italic, underline and strikeout off instead of leaving them as they are.
    format.mask = oc::CFM_FACE | oc::CFM_SIZE | oc::CFM_COLOR | oc::CFM_BOLD | oc::CFM_ITALIC | oc::CFM_UNDERLINE |
                  oc::CFM_STRIKEOUT;
    format.effects = 0;
    format.height = int32_t(kNoteDefaultFaceTwips);
    format.colour = 0;
    // Stays in use when the record carries no face name.
    format.face = "Book Antiqua";
}

SNoteWnd::~SNoteWnd() {
    DiscardCaption();
    if (titleFont) og::DeleteObject(titleFont);
    if (dateFont) og::DeleteObject(dateFont);
    // Removes nothing if the window was never listed, as when Build throws before iCDL_Extended
    // lists it.
    g_notes.open.erase(std::remove(g_notes.open.begin(), g_notes.open.end(), this), g_notes.open.end());
}

MPL_Point SNoteWnd::ToXwork(ow::Point p) const {
    MPL_Point d{p.x, p.y}, w{0, 0};
    if (haveMap) MPL_PT_DISPtoXWORK(&d, &w, &map);
    return w;
}

void SNoteWnd::Build(COM_GUI* gui, EEL_OBJECT* e) {
    // 1. The map of the active window's current page, for its first layer.
    OBJ_Object* docwin = COM_GetDocWinObject(gui);
    // Each step down to the map may yield null; haveMap then stays false and pixels serve as work
    // units in the sizes below.
    auto* page = docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)) : nullptr;
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    const auto* m = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
    // Taken by value, so this window keeps converting with the map as it was when the note opened.
    if (m) map = *m, haveMap = true;
    // The view's range: its client area and as much again on every side.
    ow::Rect client{0, 0, 640, 480};
    if (parent_) ow::GetClientRect(parent_, &client);
    // At least one pixel each way, so the range is never empty.
    const int32_t cw = std::max(client.right, 1), ch = std::max(client.bottom, 1);
    // MPL_Rect lists x1, x2, y1, y2, unlike the left, top, right, bottom of a window rectangle. A
    // 640 by 480 view gives -640 to 1280 and -480 to 960.
    MPL_Rect disp{-cw, 2 * cw, -ch, 2 * ch}, work{};
    if (haveMap && MPL_DISPtoXWORK(&disp, &work, &map) == 0 && !AllZero(work)) {
        // An axis may run the other way in work coordinates. The bounds are put in order because
        // std::clamp needs its low bound not above its high one.
        range.x1 = std::min(work.x1, work.x2), range.x2 = std::max(work.x1, work.x2);
        range.y1 = std::min(work.y1, work.y2), range.y2 = std::max(work.y1, work.y2);
    } else {
        range = MPL_Rect{-cw, 2 * cw, -ch, 2 * ch};
    }
    // 2.
    element = e;
    NoteCopy copy = CopyNoteRecord(e->u.extended);
    // Bit 0 marks the element as open and bit 1 is cleared; iCDL_Extended refuses an element with
    // either of them set.
    e->u.extended.state = (e->u.extended.state | 1u) & ~2u;
    const EEL_EXTENDED& r = copy.record;
    // 3.
    MPL_Point corner{std::clamp(r.x, range.x1, range.x2), std::clamp(r.y, range.y1, range.y2)}, at{0, 0};
    // From here x and y are pixels in the owner's client area, the form in which OnInitDialog
    // places the window.
    if (haveMap) MPL_PT_XWORKtoDISP(&corner, &at, &map);
    else at = corner;
    x = at.x, y = at.y;
    // NaN, infinity, zero and negative values become 0, which asks for a fit to the text. A huge
    // value is cut while still a double, since converting it to int32_t out of range is undefined.
    auto extent = [](double v, int32_t most) {
        if (!std::isfinite(v) || v <= 0) return int32_t(0);
        return int32_t(std::min(v, double(most)));
    };
    const int32_t w = extent(r.width.value, range.x2 - range.x1), h = extent(r.height.value, range.y2 - range.y1);
    // One missing side is enough to have both taken from the text.
    fitToText = w == 0 || h == 0;
    // A size is converted as a rectangle from the origin and read back as differences, so the
    // map's offset drops out and a reversed axis is undone by std::abs.
    MPL_Rect size{0, w, 0, h}, px{0, w, 0, h};
    if (haveMap) MPL_XWORKtoDISP(&size, &px, &map);
    width = std::abs(px.x2 - px.x1), height = std::abs(px.y2 - px.y1);
    // 4.
    if (!copy.title.empty()) title = copy.title;
    note = copy.text;
    date = Wide(NoteDateText(r.date));
    // 5.
    captionColour = Gui(r.captionColour);
    background = oc::GetSysColor(oc::COLOR_WINDOW);
    format.colour = Gui(r.textColour);
    // The style bits as read here: 1 bold, 32 strikeout, 64 underline, 128 italic.
    format.effects = ((r.fontFlags & 1) ? oc::CFE_BOLD : 0u) | ((r.fontFlags & 128) ? oc::CFE_ITALIC : 0u) |
                     ((r.fontFlags & 64) ? oc::CFE_UNDERLINE : 0u) | ((r.fontFlags & 32) ? oc::CFE_STRIKEOUT : 0u);
    if (!copy.face.empty()) format.face = Utf8(copy.face.c_str());
    // The text size rides on the height measure: twips when its unit says so, else none.
    format.height = r.height.unit == 7 && std::isfinite(r.height.value)
                        ? int32_t(std::clamp(r.height.value, 0.0, 32767.0))
                        : 0;
}

void SNoteWnd::MakeFonts() {
    of::LogFontA lf;
    uint8_t raw[of::kLogFontBytes] = {};
    // Both fonts take their size from the system's icon title font; if it can't be had, Tahoma at
    // a character height of 11 pixels stands in.
    if (ow::SystemParametersInfo(ow::SPI_GETICONTITLELOGFONT, sizeof raw, raw, 0)) lf = of::ReadLogFont(raw);
    else lf.height = -11, std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Tahoma");
    lf.weight = 700;
    titleFont = of::CreateFontIndirectA(&lf);
    lf.weight = 400;
    // Cleared before the new name is written, so no tail of the earlier face is left behind it.
    std::memset(lf.faceName, 0, sizeof lf.faceName);
    std::snprintf(lf.faceName, sizeof lf.faceName, "%s", "Book Antiqua");
    dateFont = of::CreateFontIndirectA(&lf);
}

bool SNoteWnd::OnInitDialog() {
    // Creation: the corner block as the window's user data.
    auto* corner = new (std::nothrow) int32_t[2]{0, 0};
    // The block is in place before the window is positioned, because every WM_MOVE writes into it
    // through StoreCorner. If the allocation failed the slot holds null and StoreCorner does
    // nothing.
    ow::SetWindowLongPtr(hwnd_, ow::GWLP_USERDATA, reinterpret_cast<intptr_t>(corner));
    ow::SetWindowLong(hwnd_, ow::GWL_EXSTYLE,
                      ow::GetWindowLong(hwnd_, ow::GWL_EXSTYLE) | int32_t(ow::WS_EX_TOOLWINDOW | WS_EX_STATICEDGE));
    MakeFonts();
    ow::SetWindowText(hwnd_, Utf8(title.c_str()));
    // The text box.
    ow::Rect c;
    ow::GetClientRect(hwnd_, &c);
    HWND box = ow::CreateWindowEx(0, oc::kRichEdit, "",
                                  ow::WS_CHILD | ow::WS_VISIBLE | ow::WS_VSCROLL | oc::ES_MULTILINE | oc::ES_READONLY, 0, 0,
                                  c.right, c.bottom, hwnd_, kTextBox, Instance(), nullptr);
    if (box) {
        text.Subclass(box);
        // Without this mask the edit would not send EN_REQUESTRESIZE, from which OnMessage learns
        // the natural size.
        text.Send(oc::EM_SETEVENTMASK, 0, oc::ENM_REQUESTRESIZE);
        text.Send(oc::EM_REQUESTRESIZE);
    }
    // Initialisation.
    SModelessDialog::OnInitDialog();
    if (text.Handle()) {
        text.Send(oc::EM_SETBKGNDCOLOR, 0, intptr_t(background));
        // On a dark window colour the record's text colour gives way to white.
        if (NoteLightness(background) < 90) format.colour = 0xFFFFFF;
        // The default format goes in before the text, which then takes it on as a whole.
        text.Send(oc::EM_SETCHARFORMAT, oc::SCF_DEFAULT, intptr_t(&format));
        text.SetText(Utf8(note.c_str()));
        // Asked again now that the text is there; the answer is stored during this call, in time
        // for the fit below.
        text.Send(oc::EM_REQUESTRESIZE);
    }
    // Size and position.
    if (fitToText) {
        const ow::Rect wr = WindowRectIn(hwnd_, 0);
        ow::Rect cr;
        ow::GetClientRect(hwnd_, &cr);
        // The natural size is that of the text, so the frame is added as window minus client: 200
        // of text in a window 110 wide with a client of 100 makes 210.
        width = naturalWidth + (wr.right - wr.left) - cr.right;
        height = naturalHeight + (wr.bottom - wr.top) - cr.bottom;
    }
    // SWP_FRAMECHANGED makes the styles changed above take effect on the frame.
    ow::SetWindowPos(hwnd_, 0, x, y, std::max(width, 1), std::max(height, 1), ow::SWP_NOZORDER | ow::SWP_FRAMECHANGED);
    // Stored here as well, because a window already at this place gets no WM_MOVE.
    StoreCorner();
    ow::BringWindowToTop(hwnd_);
    // False leaves the focus where it was, in line with the SW_SHOWNOACTIVATE of the caller.
    return false;
}

ow::Point SNoteWnd::CornerInOwner() const {
    const ow::Rect r = WindowRectIn(hwnd_, parent_);
    return ow::Point{r.left, r.top};
}

void SNoteWnd::StoreCorner() {
    auto* corner = reinterpret_cast<int32_t*>(ow::GetWindowLongPtr(hwnd_, ow::GWLP_USERDATA));
    if (!corner) return;
    const MPL_Point w = ToXwork(CornerInOwner());
    corner[0] = w.x, corner[1] = w.y;
}

// Writes the element while the window still has a place to read, then destroys the window. That
// ends in delete this, so callers must not touch a member after Close returns.
void SNoteWnd::Close() {
    if (!hwnd_) return;
    if (element) {
        EEL_EXTENDED& r = element->u.extended;
        r.state &= ~3u;
        const MPL_Point w = ToXwork(CornerInOwner());
        r.x = w.x, r.y = w.y;
        const ow::Rect wr = WindowRectIn(hwnd_, parent_);
        MPL_Rect disp{wr.left, wr.right, wr.top, wr.bottom}, work{wr.left, wr.right, wr.top, wr.bottom};
        if (haveMap) MPL_DISPtoXWORK(&disp, &work, &map);
        r.width.value = double(std::abs(work.x2 - work.x1));
        r.height.value = double(std::abs(work.y2 - work.y1));
        // Cleared first, so that the WM_DESTROY raised below passes over an element already
        // written.
        element = nullptr;
    }
    ow::DestroyWindow(hwnd_);
}

ow::Rect SNoteWnd::CaptionRect() const {
    const uint32_t style = uint32_t(ow::GetWindowLong(hwnd_, ow::GWL_STYLE));
    const bool sizing = (style & ow::WS_THICKFRAME) != 0;
    const int fx = ow::GetSystemMetrics(sizing ? ow::SM_CXFRAME : ow::SM_CXDLGFRAME);
    const int fy = ow::GetSystemMetrics(sizing ? ow::SM_CYFRAME : ow::SM_CYDLGFRAME);
    const ow::Rect wr = WindowRectIn(hwnd_, 0);
    // The band overlaps the innermost pixel of the frame. With a frame of 3, a small caption of 16
    // and a border of 1, a window 200 wide has the band 2, 2, 198, 17.
    ow::Rect band{fx - 1, fy - 1, (wr.right - wr.left) - (fx - 1), 0};
    band.bottom = band.top + ow::GetSystemMetrics(ow::SM_CYSMCAPTION) - ow::GetSystemMetrics(ow::SM_CYBORDER);
    return band;
}

ow::Rect SNoteWnd::CloseButtonRect() const {
    const ow::Rect band = CaptionRect();
    int bw = ow::GetSystemMetrics(SM_CXSMSIZE), bh = ow::GetSystemMetrics(SM_CYSMSIZE);
    if (bw <= 0) bw = band.bottom - band.top;
    if (bh <= 0) bh = band.bottom - band.top;
    const int32_t h = band.bottom - band.top;
    // Centred in the band one pixel from its right end, then inset for the face. A 12 by 12 button
    // in the band 2, 2, 198, 17 lies at 185, 3, 197, 15 and ends as 186, 5, 196, 13.
    ow::Rect b{band.right - 1 - bw, band.top + (h - bh) / 2, band.right - 1, band.top + (h - bh) / 2 + bh};
    return ow::Rect{b.left + 1, b.top + 2, b.right - 1, b.bottom - 2};
}

void SNoteWnd::DiscardCaption() {
    for (og::HBITMAP& b : bitmaps)
        if (b) og::DeleteObject(b), b = 0;
}

void SNoteWnd::DrawCaption(og::HDC dc, const ow::Rect& band, int32_t active) const {
    const int32_t w = band.right - band.left, h = band.bottom - band.top;
    og::Rect all{0, 0, w, h};
    og::HBRUSH fill = og::CreateSolidBrush(captionColour);
    og::FillRect(dc, &all, fill);
    og::DeleteObject(fill);
    int32_t right = w;
    if (active) {
        // The button is known in window coordinates; the bitmap starts at the band's corner, so
        // that corner is subtracted.
        const ow::Rect c = CloseButtonRect();
        const og::Rect b{c.left - band.left, c.top - band.top, c.right - band.left, c.bottom - band.top};
        og::HBRUSH face = og::CreateSolidBrush(oc::GetSysColor(oc::COLOR_BTNFACE));
        og::FillRect(dc, &b, face);
        og::DeleteObject(face);
        og::HPEN pen = og::CreatePen(og::PS_SOLID, 1, oc::GetSysColor(oc::COLOR_BTNTEXT));
        og::HGDIOBJ old = og::SelectObject(dc, pen);
        // LineTo leaves out its end point, which is why the two strokes of the cross have
        // different ends: both cover the columns from left + 2 to right - 3.
        og::MoveToEx(dc, b.left + 2, b.top + 2, nullptr), og::LineTo(dc, b.right - 2, b.bottom - 2);
        og::MoveToEx(dc, b.right - 3, b.top + 2, nullptr), og::LineTo(dc, b.left + 1, b.bottom - 2);
        // A pen still selected in a device context can't be deleted, so the old one goes back
        // first.
        og::SelectObject(dc, old);
        og::DeleteObject(pen);
        // The texts end two pixels before the button; the inactive caption gives them the whole
        // width.
        right = b.left - 2;
    }
    og::SetBkMode(dc, og::TRANSPARENT);
    og::SetTextColor(dc, NoteLightness(captionColour) < 90 ? og::COLORREF(0xFFFFFF) : captionTextColour);
    // Draws one text cut to its room and centred in height, clipped so that no overhang reaches
    // the button, and returns the width drawn, from which the date's place follows.
    auto put = [&](os::Handle font, const std::u16string& t, int32_t from, int32_t to) {
        og::HGDIOBJ old = og::SelectObject(dc, font);
        const std::u16string shown = Fitted(dc, t, std::max(to - from, 0));
        of::TextMetricA tm;
        of::GetTextMetricsA(dc, &tm);
        const og::Rect clip{from, 0, to, h};
        if (!shown.empty())
            of::ExtTextOutW(dc, from, (h - tm.height) / 2, of::ETO_CLIPPED, &clip, shown.c_str(), uint32_t(shown.size()),
                            nullptr);
        const int32_t used = WidthOf(dc, shown);
        og::SelectObject(dc, old);
        return used;
    };
    const int32_t left = 2;
    const int32_t titleWidth = put(titleFont, title, left, right);
    const int32_t dateFrom = left + titleWidth + kDateGap;
    if (!date.empty()) {
        og::HGDIOBJ old = og::SelectObject(dc, dateFont);
        // Measured in the date's own font, which differs from the title's in face and weight.
        const int32_t need = WidthOf(dc, date);
        og::SelectObject(dc, old);
        if (dateFrom + need <= right) put(dateFont, date, dateFrom, right);   // only when it fits whole
    }
}

og::HBITMAP SNoteWnd::CaptionBitmap(int32_t active) {
    const ow::Rect band = CaptionRect();
    if (band.left != cachedCaption.left || band.top != cachedCaption.top || band.right != cachedCaption.right ||
        band.bottom != cachedCaption.bottom) {
        DiscardCaption();
        cachedCaption = band;
    }
    // One bitmap for each state, so a change of focus swaps pictures without drawing them anew.
    og::HBITMAP& b = bitmaps[active ? 1 : 0];
    const int32_t w = band.right - band.left, h = band.bottom - band.top;
    if (!b && w > 0 && h > 0) {
        b = os::bitmap::CreateBitmap(w, h, 1, 32, nullptr);
        og::HDC dc = og::CreateCompatibleDC(0);
        if (b && dc) {
            og::HGDIOBJ old = og::SelectObject(dc, b);
            DrawCaption(dc, band, active);
            // A bitmap can be selected into one device context at a time, so it is released before
            // the caller gets it.
            og::SelectObject(dc, old);
        }
        if (dc) og::DeleteDC(dc);
    }
    return b;
}

void SNoteWnd::SetCaptionState(int32_t state) {
    // captionState starts at -1, so the first real state always passes here.
    if (state == captionState) return;
    captionState = state;
    CaptionBitmap(state);   // the band as it is drawn next
    ow::InvalidateRect(hwnd_, nullptr, false);
}

bool SNoteWnd::OnCommand(int32_t id, int32_t code) {
    if (id == kTextBox && (code == int32_t(oc::EN_SETFOCUS) || code == int32_t(oc::EN_KILLFOCUS))) {
        const bool gained = code == int32_t(oc::EN_SETFOCUS);
        uint32_t style = uint32_t(ow::GetWindowLong(hwnd_, ow::GWL_STYLE));
        // The system menu style follows the focus of the text box, as does the close button in the
        // drawn caption.
        style = gained ? (style | ow::WS_SYSMENU) : (style & ~ow::WS_SYSMENU);
        ow::SetWindowLong(hwnd_, ow::GWL_STYLE, int32_t(style));
        SetCaptionState(gained ? 1 : 0);
        return true;
    }
    return SModelessDialog::OnCommand(id, code);
}

// Moving and sizing by the caption and the frame: the window follows the pointer while the
// button is held, within its sizing limits.
bool SNoteWnd::Track(uint32_t m, intptr_t lp) {
    if (!drag_) return false;
    if (m == ow::WM_LBUTTONUP || m == ow::WM_CAPTURECHANGED) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this method; that
        // call then returns at the first line.
        drag_ = 0;
        if (m == ow::WM_LBUTTONUP) ow::ReleaseCapture();
        return true;
    }
    if (m != ow::WM_MOUSEMOVE) return false;
    // The words are signed: while the mouse is captured the pointer may be left of or above the
    // client area.
    ow::Point p{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
    ow::ClientToScreen(hwnd_, &p);
    // Measured from the start of the drag, not from the last move, so a stop at a size limit
    // leaves no offset when the pointer comes back.
    const int32_t dx = p.x - dragFrom_.x, dy = p.y - dragFrom_.y;
    ow::Rect r = dragRect_;
    switch (drag_) {
    case ow::HTCAPTION: r.left += dx, r.right += dx, r.top += dy, r.bottom += dy; break;
    case ow::HTLEFT: r.left += dx; break;
    case ow::HTRIGHT: r.right += dx; break;
    case ow::HTTOP: r.top += dy; break;
    case ow::HTBOTTOM: r.bottom += dy; break;
    case ow::HTTOPLEFT: r.left += dx, r.top += dy; break;
    case ow::HTTOPRIGHT: r.right += dx, r.top += dy; break;
    case ow::HTBOTTOMLEFT: r.left += dx, r.bottom += dy; break;
    case ow::HTBOTTOMRIGHT: r.right += dx, r.bottom += dy; break;
    default: return true;
    }
    ow::Point a{r.left, r.top};
    // The drag works in screen coordinates, but the position is set relative to the owner's client
    // area.
    if (parent_) ow::ScreenToClient(parent_, &a);
    ow::SetWindowPos(hwnd_, 0, a.x, a.y, r.right - r.left, r.bottom - r.top, ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
    return true;
}

bool SNoteWnd::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    if (Track(m, lp)) {
        *result = 0;
        return true;
    }
    switch (m) {
    case ow::WM_NCHITTEST: {
        // The close button is the window's own, drawn in its caption.
        const intptr_t hit = ow::DefWindowProc(hwnd_, m, wp, lp);
        ow::Rect wr;
        ow::GetWindowRect(hwnd_, &wr);
        const ow::Rect b = CloseButtonRect();
        const int32_t px = int16_t(lp & 0xFFFF) - wr.left, py = int16_t((lp >> 16) & 0xFFFF) - wr.top;
        const ow::Rect band = CaptionRect();
        // The button is tested first because it lies inside the band. The system's own hits for
        // its menu and close button count as caption, so that just the drawn button closes.
        if (px >= b.left && px < b.right && py >= b.top && py < b.bottom) *result = ow::HTCLOSE;
        else if (px >= band.left && px < band.right && py >= band.top && py < band.bottom) *result = ow::HTCAPTION;
        else *result = hit == ow::HTSYSMENU || hit == ow::HTCLOSE ? intptr_t(ow::HTCAPTION) : hit;
        return true;
    }
    case ow::WM_NCLBUTTONDOWN: {
        ow::BringWindowToTop(hwnd_);
        if (text.Handle()) {
            ow::SetFocus(text.Handle());
            // Counted in UTF-16 units, since the edit's positions are characters, not UTF-8 bytes;
            // the caret lands behind the last one.
            const intptr_t n = intptr_t(Wide(text.GetText()).size());
            text.Send(oc::EM_SETSEL, uintptr_t(n), n);
        }
        if (wp == uintptr_t(ow::HTCLOSE)) {
            Close();
        } else if (wp == uintptr_t(ow::HTCAPTION) || (wp >= uintptr_t(ow::HTLEFT) && wp <= uintptr_t(ow::HTBOTTOMRIGHT))) {
            // The hit code selects in Track which edges follow the pointer. The position in lp and
            // the window rectangle are both in screen coordinates here, as Track expects.
            drag_ = int32_t(wp);
            dragFrom_ = ow::Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
            ow::GetWindowRect(hwnd_, &dragRect_);
            ow::SetCapture(hwnd_);
        }
        *result = 0;
        return true;
    }
    case ow::WM_MOUSEACTIVATE:
        if (text.Handle()) ow::SetFocus(text.Handle());
        ow::BringWindowToTop(hwnd_);
        *result = MA_ACTIVATE;
        return true;
    case ow::WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<ow::MinMaxInfo*>(lp);
        // The largest size is a third of the screen each way. On 1920 by 1080 that is 640 by 360,
        // and the smallest is 106 by 90.
        const int32_t sw = ow::GetSystemMetrics(ow::SM_CXSCREEN) / 3, sh = ow::GetSystemMetrics(ow::SM_CYSCREEN) / 3;
        mm->minTrackSize = ow::Point{sw / 6, sh / 4};
        mm->maxTrackSize = ow::Point{sw, sh};
        *result = 0;
        return true;
    }
    case WM_SIZE:
        if (wp != ow::SIZE_MINIMIZED && text.Handle()) {
            ow::Rect c;
            ow::GetClientRect(hwnd_, &c);
            ow::MoveWindow(text.Handle(), 0, 0, c.right, c.bottom, true);
        }
        return false;
    case WM_MOVE: StoreCorner(); return false;
    case ow::WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const ow::NmHdr*>(lp);
        // The code is checked before the cast, because just this notification carries the larger
        // structure.
        if (hdr && hdr->code == oc::EN_REQUESTRESIZE) {
            const auto* r = reinterpret_cast<const oc::ReqResize*>(lp);
            naturalWidth = r->rc.right - r->rc.left, naturalHeight = r->rc.bottom - r->rc.top;
            *result = 0;
            return true;
        }
        return false;
    }
    case WM_NCACTIVATE: {
        int32_t state = wp ? 1 : 0;
        // A disabled window keeps the inactive caption, whatever the message says.
        if (!ow::IsWindowEnabled(hwnd_)) state = 0;
        SetCaptionState(state);
        *result = 1;
        return true;
    }
    // A state of -1, before any focus or activation, counts as inactive.
    case WM_NCPAINT: CaptionBitmap(captionState > 0 ? 1 : 0); return false;
    case WM_SETTEXT: cachedCaption = ow::Rect{}; DiscardCaption(); return false;
    case WM_SYSCOLORCHANGE:
    // Button colours and caption metrics are drawn into the bitmaps, so a change of either makes
    // them stale.
    case WM_SETTINGCHANGE: cachedCaption = ow::Rect{}; DiscardCaption(); return false;
    case ow::WM_KEYDOWN:
        if (wp == ow::VK_ESCAPE) {
            Close();
            *result = 0;
            return true;
        }
        return false;
    case ow::WM_DESTROY: {
        // Going with the view as well as closed: the corner block is freed, and an element
        // whose window goes unclosed can be opened again.
        auto* corner = reinterpret_cast<int32_t*>(ow::SetWindowLongPtr(hwnd_, ow::GWLP_USERDATA, 0));
        // The slot was set to 0 in the same step, so a later StoreCorner finds no block; deleting
        // null does nothing.
        delete[] corner;
        if (element) element->u.extended.state &= ~3u, element = nullptr;
        return false;
    }
    default: return SModelessDialog::OnMessage(m, wp, lp, result);
    }
}

} // namespace vx::cdl

using namespace vx::cdl;

// Returns 1 both when a note opens and when there is nothing to open, and 0 when the window object
// can't be allocated.
extern "C" __attribute__((visibility("default"))) int32_t iCDL_Extended(COM_GUI* gui, EEL_OBJECT* element) try {
    if (!gui || !element || EGF_GetObjectClass(element) != EEL_CLASS_EXTENDED) return 1;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!file || !file->pdfPopupAnnotation) return 1;
    const EEL_EXTENDED& r = element->u.extended;
    // One of the two low flag bits is needed, and the element must not be marked as open already.
    if (!(r.flags & 3u) || (r.state & 3u)) return 1;
    auto* wnd = new (std::nothrow) SNoteWnd(gui->hwnd);
    if (!wnd) return 0;
    try {
        wnd->Build(gui, element);
        // Listed before Create, since the search after it is what tells a living window from one
        // that deleted itself.
        g_notes.open.push_back(wnd);
    } catch (...) {
        element->u.extended.state &= ~3u;
        // No window exists yet that could delete the object, so it is deleted here, with the mark
        // taken back from the element.
        delete wnd;
        throw;
    }
    const bool made = wnd->Create();
    // A window that went during its own creation has deleted its object already.
    const bool alive = std::find(g_notes.open.begin(), g_notes.open.end(), wnd) != g_notes.open.end();
    // alive is tested before Handle, which must not be called on a deleted object.
    if (!made || !alive || !wnd->Handle()) {
        // the element is not left marked open by a window that never came
        element->u.extended.state &= ~3u;
        if (alive) delete wnd;
        return 1;
    }
    ow::ShowWindow(wnd->Handle(), ow::SW_SHOWNOACTIVATE);
    return 1;
}
CDL_EXPORT_GUARD(1)
