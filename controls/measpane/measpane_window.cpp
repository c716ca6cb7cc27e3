// The measurement window. It reads the readouts the engine's measuring tools keep in the
// active document window's tool state and never keeps more copies than its record holds;
// the clipboard text grows with what it holds.
#include "measpane_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "os/clipboard.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/gmem.h"
#include "os/help.h"
#include "os/menu.h"
#include "os/resource.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

namespace vx::measpane {

namespace win = os::window;
namespace gdi = os::gdi;

namespace {

// The tool numbers double as command ids: Command hands an id from 1235 to 1281 straight to
// ChooseTool. The default counts only when neither the record nor the settings name a tool.
constexpr int32_t kLineTool = 1235, kDefaultTool = 1242;
// Property numbers for ISL_GetProperty and ISL_SetProperty. The first two are looked up on the
// page and then on its root, the scale on the page alone.
constexpr int32_t kPropCalibration = 31, kPropUnits = 32, kPropScale = 137;

CFG_MeasurementWindowSettings* Tools() {
    return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
}
CFG_InitialWindowSettings* Initial() {
    return static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
}
OBJ_Object* ActiveDocwin() { return COM_GetActiveDocwin(); }
// This and the helpers below take null and pass it on, so a caller can chain them with no document
// window active and test only the final result.
OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)) : nullptr;
}
COM_GUI* GuiOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102)) : nullptr;
}
EDT_BuildArea* AreaOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin, 116)) : nullptr;
}
OBJ_Object* RootOf(OBJ_Object* page) { return page ? OBJ_GetRootTrace(page, __FILE__, __LINE__) : nullptr; }
// The map of the page's first child, which the unit conversions take as their last argument; null
// when there is no document window, page or child.
const MPL_Map* FirstLayerMap(OBJ_Object* docwin, OBJ_Object* page) {
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, __FILE__, __LINE__) : nullptr;
    return layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP)) : nullptr;
}
// The buffer starts zeroed, so a load that writes nothing yields an empty string. It holds 80
// characters and the terminator.
std::string Message(int32_t id) {
    char buffer[81] = {};
    MSG_LoadStringEx(0, MSGID(id), buffer, sizeof buffer);
    return buffer;
}
std::string Label(uint16_t id) {
    char buffer[81] = {};
    MSG_LoadStringEx(0, MSGID(id), buffer, sizeof buffer);
    MSG_StripSpecialChars(buffer);
    return buffer;
}
// Without a list in the settings items 1 to 10 are shown, which leaves out 11, 12 and the 0 of an
// unknown label. With a list only the items it names are shown.
bool Shown(int32_t item) {
    const CFG_MeasurementWindowSettings* s = Tools();
    if (!s || !s->show) return item >= 1 && item <= 10;
    const int32_t n = LST_Count(s->show);
    for (int32_t i = 0; i < n; ++i)
        if (s->show[i] == item) return true;
    return false;
}
// Non-zero while measuring is on; a missing build area counts as off.
int32_t MeasureWord(EDT_BuildArea* a) { return a ? a->measurementMode : 0; }
// The unit is the first four bytes of the value, where MPL_Meas and MPL_Meas2 keep theirs. The raw
// bytes are copied out because they need not be aligned for an int32_t. For a kind that holds no
// measure the result has no meaning as a unit.
int32_t UnitOf(const EDT_MeasurementRow& r) {
    int32_t unit = 0;
    std::memcpy(&unit, r.value, sizeof unit);
    return unit;
}
// The angular codes 16 and 17 carry this bit; the linear codes 0 to 10 do not.
bool Angular(int32_t unit) { return (unit & 0x10) != 0; }
// The readouts the engine holds for the window, never more than its array.
size_t RowCount(const EDT_BuildArea* a, size_t* dropped) {
    const int32_t n = a ? a->measurementRowCount : 0;
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into a huge number
    // and pass for a full array.
    const size_t count = n < 0 ? 0 : size_t(n);
    *dropped = count > kReadouts ? count - kReadouts : 0;
    // With 30 rows in the engine this returns 25 and sets dropped to 5, so an index below the
    // result always fits the record's copies.
    return std::min(count, kReadouts);
}

// At least 100, and never below the size the window system lets a sizing frame shrink to,
// which would push a fitted window off the screen again.
int32_t MinSize(int metric) { return std::max(100, win::GetSystemMetrics(metric)); }

} // namespace

// Several labels can share one item, so a single entry in the settings shows or hides them
// together: 2241, 3209, 3210 and 3211 are all item 2. A new label needs a case here, or it falls
// to item 0.
int32_t ItemOfLabel(uint16_t label) {
    switch (label) {
    case 3235: return 1;
    case 2241: case 3209: case 3210: case 3211: return 2;
    case 2911: return 3;
    case 2912: return 4;
    case 2240: return 5;
    case 2237: case 2996: return 6;
    case 2231: case 2997: case 2998: return 7;
    case 2244: case 2999: return 8;
    case 2242: return 9;
    case 2235: return 10;
    case 2243: return 11;
    case 2236: return 12;
    default: return 0;
    }
}

// The first record with a non-zero set wins, the page's before its root's. The flag is true for
// either of them and false when the units come from the settings. With no settings either, the
// answer is linear 0 and angular 16.
DisplayUnits CurrentUnits(OBJ_Object* page, bool* fromPage) {
    *fromPage = false;
    for (OBJ_Object* o : {page, RootOf(page)}) {
        const auto* u = o ? reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(o, kPropUnits)) : nullptr;
        if (u && u->set) {
            *fromPage = true;
            return *u;
        }
    }
    const CFG_InitialWindowSettings* s = Initial();
    return s ? DisplayUnits{0, s->measurementLinearUnits, s->measurementAngularUnits} : DisplayUnits{0, 0, 16};
}

// The result is the pointer the property lookup gave, not a copy. Code that wants to change a
// calibration copies the struct, edits the copy and stores it with ISL_SetProperty.
const Calibration* CalibrationOf(OBJ_Object* page) {
    for (OBJ_Object* o : {page, RootOf(page)}) {
        const auto* c = o ? reinterpret_cast<const Calibration*>(ISL_GetProperty(o, kPropCalibration)) : nullptr;
        if (c && c->set) return c;
    }
    return nullptr;
}

MeasWnd* MeasWnd::Create(HWND owner) {
    auto* w = new (std::nothrow) MeasWnd;
    if (!w) return nullptr;
    w->owner_ = owner;
    os::dialog::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME;
    t.cx = 187;
    t.cy = 95;
    t.caption = "Measurements";
    const std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
    // The object travels as the creation parameter, and Proc stores it on WM_INITDIALOG. The
    // window handle and the brush are therefore set before this call returns, and the destructor
    // frees the brush if creation fails after that.
    w->window_ = os::dialog::CreateDialogIndirectParam(bytes.data(), bytes.size(), HWND(COM_GetFrameWnd()), Proc,
                                                      reinterpret_cast<intptr_t>(w), "#103");
    if (!w->window_) {
        delete w;
        return nullptr;
    }
    COM_SetMeasurementWnd(w->window_);
    w->Setup();
    // The window is shown only after Setup has placed it, so it does not appear first at the
    // template's position.
    win::ShowWindow(w->window_, win::SW_SHOW);
    return w;
}

// DestroyWindow sends WM_DESTROY before it returns, and OnDestroy then saves the settings and
// frees the record while the object still exists. OnDestroy also sets the flag tested here, so a
// window closed earlier is not destroyed twice. The brush goes last because painting uses it.
MeasWnd::~MeasWnd() {
    if (window_ && !destroyed_) win::DestroyWindow(window_);
    if (brush_) gdi::DeleteObject(brush_);
}

void MeasWnd::Setup() {
    const CFG_InitialWindowSettings* s = Initial();
    // The order is left, right, top, bottom, unlike a system rectangle. A stored {100, 400, 50,
    // 250} places the window at 100, 50 with a size of 300 by 200.
    int32_t rect[4] = {0, 0, 0, 0};
    if (s) std::memcpy(rect, s->measurementRect1, sizeof rect);
    // No rectangle stored yet (a first start): the template's size, centred over the frame
    // like every dialog; clamped, an empty one is a sliver at the screen's corner.
    const bool stored = rect[1] > rect[0] && rect[3] > rect[2];
    int32_t limits[5] = {MinSize(win::SM_CXMINTRACK), -1, MinSize(win::SM_CYMINTRACK), -1, 0};
    if (stored) ISL_CheckWinCoords(rect, limits);
    win::SetWindowLongPtr(window_, win::GWL_STYLE,
                          intptr_t(win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME));
    if (stored)
        win::SetWindowPos(window_, 0, rect[0], rect[2], rect[1] - rect[0], rect[3] - rect[2],
                          win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    else
        COM_CenterWindow(window_);
    RES_AdjustSystemMenu(window_);
    // If the allocation fails the window stays open but empty: Paint, ClipboardText and ChooseTool
    // all return early without a record.
    record_ = new (std::nothrow) WindowRecord;
    if (!record_) return;
    const CFG_SystemSettings* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    os::Handle dc = os::bitmap::GetDC(window_);
    const int32_t dpi = dc ? gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) : 96;
    if (dc) os::bitmap::ReleaseDC(window_, dc);
    const int32_t points = sys && sys->dialogBoxFontSize > 0 ? sys->dialogBoxFontSize : 8;
    // A negative height asks for the character height rather than the cell height. 8 points at 96
    // dpi give 96 * 8 / 72 = 10 in whole numbers, so -10 is passed. The record owns the font until
    // OnDestroy deletes it.
    record_->font = os::font::CreateFontA(-(dpi * points / 72), 0, 0, 0, 400, 0, 0, 0,
                                          uint32_t(MSG_QueryCurrentLanguageInt(12)), 7 /* TrueType */, 0, 0,
                                          2 /* variable */ | 0x20 /* Swiss */, sys ? sys->dialogBoxFontFace : "");
    const CFG_MeasurementWindowSettings* tools = Tools();
    // A new record holds 0 here, so the tool saved by the last window comes back, or the default
    // when none was saved.
    if (!record_->currentTool) record_->currentTool = tools && tools->tool ? tools->tool : kDefaultTool;
    OBJ_Object* docwin = ActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    // Measuring starts at once only if the page has at least one child.
    if (page && OBJ_GetFirstChildTrace(page, __FILE__, __LINE__)) ISL_SetMeasureMode(GuiOf(docwin), 1);
    COM_UI_Refresh(nullptr);
}

// Painting works in passes: measure the shown labels, draw them, bring the copies up to date, then
// convert and draw the values. forceAll redraws every shown value; collect does too and also
// gathers their texts for the clipboard.
void MeasWnd::Paint(bool forceAll, bool collect) {
    if (!record_) return;
    win::SetWindowText(window_, Message(2248));
    OBJ_Object* docwin = ActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    EDT_BuildArea* area = AreaOf(docwin);
    // Automatic calibration from the drawing's own scale.
    if (page && !CalibrationOf(page)) {
        if (const auto* scale = reinterpret_cast<const DrawingScale*>(ISL_GetProperty(page, kPropScale));
            scale && scale->first > 0) {
            const CFG_InitialWindowSettings* s = Initial();
            // The scale's length is converted to the linear unit of the settings, and the factor
            // is its inverse. A length of 2 gives 0.5, so a measured 2 reads as 1.
            MPL_Meas from{0, scale->first}, to{s ? s->measurementLinearUnits : 0, 0};
            MPL_XlatMEAStoMEAS(&from, &to, FirstLayerMap(docwin, page));
            // A length of zero or less would give an infinite or negative factor, so no
            // calibration is stored for it.
            if (to.value > 0) {
                Calibration c{};
                // With set at 1 CalibrationOf finds this record from now on, so later paints skip
                // the whole block.
                c.set = 1;
                c.factor = 1.0 / to.value;
                c.originX = scale->originX;
                c.originY = scale->originY;
                ISL_SetProperty(page, kPropCalibration, VXLPARAM(&c));
            }
        }
    }
    os::Handle dc = os::bitmap::GetDC(window_);
    if (!dc) return;
    // The font must be selected out again before the device context is released, hence the old one
    // is kept until the end.
    os::Handle oldFont = record_->font ? gdi::SelectObject(dc, record_->font) : 0;
    gdi::SetBkMode(dc, 1 /* transparent */);
    bool fromPage = false;
    const DisplayUnits units = CurrentUnits(page, &fromPage);
    const Calibration* cal = CalibrationOf(page);
    const MPL_Map* map = FirstLayerMap(docwin, page);
    size_t dropped = 0;
    const size_t n = area ? RowCount(area, &dropped) : 0;
    // Readouts past the record are left out, noted in the log once for each new count.
    if (dropped && dropped != record_->dropped) {
        char line[96];
        std::snprintf(line, sizeof line, "Measurements: %zu readouts past the %zu shown are left out", dropped,
                      kReadouts);
        MSG_WriteLogLine(line);
    }
    // Stored on every paint, also when it is 0, so an overflow that goes away and comes back is
    // logged again.
    record_->dropped = dropped;
    // Labels.
    std::vector<size_t> shown;
    int32_t width = 0, lineHeight = 16;
    size_t longest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!Shown(ItemOfLabel(area->measurementRows[i].label))) continue;
        shown.push_back(i);
        const std::string l = Label(area->measurementRows[i].label) + ":";
        os::font::Size size{};
        os::font::GetTextExtentPoint32A(dc, l.c_str(), int(l.size()), &size);
        width = std::max(width, int32_t(size.cx));
        lineHeight = std::max(lineHeight, int32_t(size.cy));
        // Counted in characters with the colon, for the padding in ClipboardText; the pixel width
        // above serves only the drawing.
        longest = std::max(longest, l.size());
    }
    record_->labelWidth = width;
    record_->longestLabel = longest;
    // With right alignment x is where the text ends, so all labels end at width + 4 and the values
    // start four pixels further on.
    os::font::SetTextAlign(dc, 2 /* right */);
    gdi::SetTextColor(dc, os::controls::GetSysColor(os::controls::COLOR_WINDOWTEXT));
    for (size_t row = 0; row < shown.size(); ++row) {
        const std::string l = Label(area->measurementRows[shown[row]].label) + ":";
        os::font::TextOutA(dc, width + 4, int32_t(4 + row * lineHeight), l.c_str(), int(l.size()));
    }
    // Values.
    os::font::SetTextAlign(dc, 0);
    // Cleared only when collecting, so ordinary paints leave the texts of the last collection
    // alone.
    if (collect) record_->texts.clear();
    for (size_t i = 0; i < n; ++i) {
        const EDT_MeasurementRow& live = area->measurementRows[i];
        Readout& copy = record_->copies[i];
        // Compared before the copy is overwritten below; afterwards the two flags could already be
        // equal and the change would be lost.
        const bool validChanged = (copy.row.present != 0) != (live.present != 0);
        // A row that stops being present keeps its last value in the copy, and that value is then
        // drawn in grey. The first paint takes every row as it stands, since the copies are still
        // empty.
        if ((live.changed && live.present) || !record_->paintedOnce) copy.row = live;
        const uint8_t kind = copy.row.kind;
        const bool measured = kind == 10 || (kind >= 12 && kind <= 15);
        const int32_t unit = UnitOf(copy.row);
        const int32_t wanted = Angular(unit) ? units.angular : units.linear;
        // Only the low four bits are compared, because the row's unit can also carry the angle,
        // square and cube bits. 16 and 17 still differ, as 0 and 1.
        if (validChanged || forceAll || cal || (measured && (unit & 0xF) != (wanted & 0xF))) copy.dirty = true;
        copy.row.present = live.present;
    }
    for (size_t row = 0; row < shown.size(); ++row) {
        Readout& copy = record_->copies[shown[row]];
        if (!copy.dirty && !collect) continue;
        SEL_GenericValue g{};
        g.type = copy.row.kind;
        const int32_t unit = UnitOf(copy.row);
        // Bit 0x20 marks a square unit and 0x40 a cubic one, and the calibration factor applies
        // once per dimension. A factor of 0.5 scales a length by 0.5, an area by 0.25 and a volume
        // by 0.125. Angles are never scaled.
        const int32_t power = (unit & 0x40) ? 3 : (unit & 0x20) ? 2 : 1;
        const double factor = cal && !Angular(unit) ? std::pow(cal->factor, power) : 1.0;
        // The display unit keeps the row's square or cube bit: linear unit 3 for an area becomes 3
        // | 0x20 = 35.
        const int32_t target = (Angular(unit) ? units.angular : units.linear) | (unit & 0x60);
        // Kind 10 is a single measure; kinds 12 and 14 are pairs whose two parts are converted and
        // scaled alike. Any other kind goes to the formatter with its bytes unchanged.
        if (copy.row.kind == 10) {
            MPL_Meas src{}, dst{};
            std::memcpy(&src, copy.row.value, sizeof src);
            dst.unit = target;
            MPL_XlatMEAStoMEAS(&src, &dst, map);
            dst.value *= factor;
            std::memcpy(g.value.raw, &dst, sizeof dst);
        } else if (copy.row.kind == 12 || copy.row.kind == 14) {
            MPL_Meas2 src{}, dst{};
            std::memcpy(&src, copy.row.value, sizeof src);
            dst.unit = target;
            MPL_XlatMEAS2toMEAS2(&src, &dst, map);
            dst.x *= factor;
            dst.y *= factor;
            // A kind 14 pair is given relative to the calibration's origin, with y turned over.
            // The origin is converted but not yet scaled, so the factor is applied here. With
            // factor 0.5, origin (10, 20) and converted position (30, 50), x is 15 - 5 = 10 and y
            // is -(25 + 10) = -35.
            if (copy.row.kind == 14 && cal && page && ISL_GetProperty(page, kPropScale)) {
                MPL_Meas2 origin{cal->originUnit, cal->originX, cal->originY}, o{};
                o.unit = units.linear;
                MPL_XlatMEAS2toMEAS2(&origin, &o, map);
                dst.x -= o.x * cal->factor;
                dst.y = -(dst.y + o.y * cal->factor);
            }
            std::memcpy(g.value.raw, &dst, sizeof dst);
        } else {
            std::memcpy(g.value.raw, copy.row.value, sizeof copy.row.value);
        }
        char text[81] = {};
        SEL_OS_GENERICtoSTR(&g, text, sizeof text);
        const int32_t y = int32_t(4 + row * lineHeight);
        // The cleared strip runs far past the right edge, so a shorter text leaves nothing of a
        // longer one behind.
        gdi::Rect clear{width + 8, y, 10000, y + lineHeight};
        if (brush_) gdi::FillRect(dc, &clear, brush_);
        gdi::SetTextColor(dc, os::controls::GetSysColor(copy.row.present ? os::controls::COLOR_WINDOWTEXT
                                                                          : os::controls::COLOR_GRAYTEXT));
        os::font::TextOutA(dc, width + 8, y, text, int(std::strlen(text)));
        copy.dirty = false;
        if (collect) record_->texts.push_back(std::string(text) + ":");
    }
    if (oldFont) gdi::SelectObject(dc, oldFont);
    os::bitmap::ReleaseDC(window_, dc);
    // From here on a copy is replaced only by a row that is both changed and present. Command 1426
    // resets the flag to take every row afresh.
    record_->paintedOnce = true;
    (void)fromPage;
}

// The forced paint refreshes the texts and the longest label first. The loop then walks the rows
// with the same filter as Paint, so the running row number picks the text that belongs to each
// label; the two filters must stay alike.
std::string MeasWnd::ClipboardText() {
    if (!record_) return {};
    Paint(true, true);
    OBJ_Object* docwin = ActiveDocwin();
    EDT_BuildArea* area = AreaOf(docwin);
    size_t dropped = 0;
    const size_t n = area ? RowCount(area, &dropped) : 0;
    std::string out;
    size_t row = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t id = area->measurementRows[i].label;
        if (!Shown(ItemOfLabel(id))) continue;
        std::string label = Label(id);
        if (!(i == 0 && id == 3216)) {
            label += ":";
            // Pads on the left so the labels line up in a fixed-width font: with a longest label
            // of 8, a label of 5 with its colon gets 3 spaces.
            if (label.size() < record_->longestLabel) label.insert(0, record_->longestLabel - label.size(), ' ');
        }
        std::string value = row < record_->texts.size() ? record_->texts[row] : std::string();
        // Paint stores each text with a colon at its end, which does not belong in the copied
        // value.
        if (!value.empty() && value.back() == ':') value.pop_back();
        out += label + "\t" + value + "\r\n";
        ++row;
    }
    return out;
}

// Choosing the current tool while measuring is on switches measuring off; any other choice makes
// the tool current and switches it on. The current tool is kept when measuring stops, so choosing
// it again resumes with it.
void MeasWnd::ChooseTool(int32_t tool) {
    OBJ_Object* docwin = ActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    EDT_BuildArea* area = AreaOf(docwin);
    if (!docwin || !page || !record_) return;
    COM_GUI* gui = GuiOf(docwin);
    auto* edit = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    if (tool == record_->currentTool && MeasureWord(area)) {
        ISL_SetMeasureMode(gui, 0);
        EDT_SelectTool(gui, edit, 0);
        return;
    }
    record_->currentTool = tool;
    ISL_SetMeasureMode(gui, 1);
    EDT_SelectTool(gui, edit, tool);
}

// The settings are updated even when there is no page, so pages without units of their own pick up
// the choice.
void MeasWnd::StoreUnits(int32_t linear, int32_t angular) {
    OBJ_Object* page = PageOf(ActiveDocwin());
    DisplayUnits u{1, linear, angular};
    if (page) {
        const auto* own = reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(page, kPropUnits));
        OBJ_Object* root = RootOf(page);
        const auto* docs = root ? reinterpret_cast<const DisplayUnits*>(ISL_GetProperty(root, kPropUnits)) : nullptr;
        ISL_SetProperty(page, kPropUnits, VXLPARAM(&u));
        if (root && (!docs || !docs->set) && (!own || !own->set)) ISL_SetProperty(root, kPropUnits, VXLPARAM(&u));
    }
    if (CFG_InitialWindowSettings* s = Initial()) {
        // The whole struct is copied and stored back, so the settings not changed here keep their
        // values.
        CFG_InitialWindowSettings copy = *s;
        copy.measurementLinearUnits = linear;
        copy.measurementAngularUnits = angular;
        CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    }
    // Units are applied only while painting, so the shown values change with this forced paint.
    Paint(true, false);
}

void MeasWnd::Command(uint32_t id) {
    OBJ_Object* docwin = ActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    bool fromPage = false;
    DisplayUnits units = CurrentUnits(page, &fromPage);
    if (id >= 1235 && id <= 1281) {
        ChooseTool(int32_t(id));
        return;
    }
    // Menu ids to unit codes, not in plain order: 1415 is code 5 and 1416 code 4, 1417 is 7 and
    // 1418 is 6. BuildMenu pairs the same ids and codes for its check marks, so both must change
    // together.
    static const int32_t kLinear[] = {0, 1, 2, 3, 5, 4, 7, 6, 8, 9, 10}; // 1411 .. 1421
    if (id >= 1411 && id <= 1421) {
        if (page) StoreUnits(kLinear[id - 1411], units.angular);
        return;
    }
    if (id == 1422 || id == 1423) {
        if (page) StoreUnits(units.linear, id == 1422 ? 16 : 17);
        return;
    }
    EDT_BuildArea* area = AreaOf(docwin);
    switch (id) {
    case 1425:
        if (record_) {
            // Remembered before ChooseTool replaces the current tool, so command 1429 can go back
            // to it. While it is non-zero BuildMenu greys this command.
            record_->pendingCalibration = record_->currentTool ? record_->currentTool : kLineTool;
            ChooseTool(kLineTool);
        }
        break;
    case 1428:
        if (page) {
            Calibration c{};
            // Starting from the page's own record keeps the bytes and the unit that are not reset
            // below.
            if (const auto* own = reinterpret_cast<const Calibration*>(ISL_GetProperty(page, kPropCalibration)))
                c = *own;
            // The record stays on the page but no longer counts: CalibrationOf passes over it and
            // looks at the document's.
            c.set = 0;
            c.factor = 1.0;
            c.originUnit = 0;
            c.originX = c.originY = 0;
            ISL_SetProperty(page, kPropCalibration, VXLPARAM(&c));
            StoreUnits(units.linear, units.angular);
        }
        break;
    case 1429:
        if (page && area && record_) {
            size_t dropped = 0;
            const size_t n = RowCount(area, &dropped);
            const EDT_MeasurementRow* line = nullptr;
            for (size_t i = 0; i < n && !line; ++i)
                if (area->measurementRows[i].label == 2237) line = &area->measurementRows[i];
            MPL_Meas m{};
            if (line) std::memcpy(&m, line->value, sizeof m);
            // No line or a zero length gives nothing to calibrate against. Leaving here keeps the
            // calibration pending, so the user can measure again.
            if (!line || m.value == 0) break;
            Calibration c{};
            if (const Calibration* now = CalibrationOf(page)) c = *now;
            // The dialog takes the measure itself and may convert it to the unit it shows.
            if (DLG_MeasurementCalibrateDialog(GuiOf(docwin), &m, &c, FirstLayerMap(docwin, page)) == 1) {
                c.originUnit = 0;
                c.originX = c.originY = 0;
                ISL_SetProperty(page, kPropCalibration, VXLPARAM(&c));
                OBJ_Object* root = RootOf(page);
                // The document takes the calibration only if it has none in force; an existing one
                // is left for its other pages.
                if (root && !CalibrationOf(root)) ISL_SetProperty(root, kPropCalibration, VXLPARAM(&c));
                StoreUnits(c.unit, units.angular);
            }
            // The pending tool is cleared before it is chosen again, whether or not the dialog was
            // accepted.
            const int32_t back = std::exchange(record_->pendingCalibration, 0);
            if (back) ChooseTool(back);
        }
        break;
    case 1426:
        // Makes the next paint copy every row, also those that are unchanged or not present.
        if (record_) record_->paintedOnce = false;
        win::InvalidateRect(window_, nullptr, true);
        break;
    case 1427: Paint(true, false); break;
    case 1453: {
        // Built before the clipboard is opened, because it repaints the window and the clipboard
        // should not be held that long.
        const std::string text = ClipboardText();
        if (os::clipboard::OpenClipboard(window_)) {
            os::clipboard::EmptyClipboard();
            // One byte more than the text, since CF_TEXT ends with a null character.
            os::gmem::HGLOBAL block = os::gmem::GlobalAlloc(os::gmem::GHND, text.size() + 1);
            if (void* p = block ? os::gmem::GlobalLock(block) : nullptr) {
                std::memcpy(p, text.c_str(), text.size() + 1);
                os::gmem::GlobalUnlock(block);
                // Once this succeeds the system owns the block and it must not be freed here; only
                // a failed call leaves it to us.
                if (!os::clipboard::SetClipboardData(os::clipboard::CF_TEXT, block)) os::gmem::GlobalFree(block);
            } else if (block) {
                os::gmem::GlobalFree(block);
            }
            os::clipboard::CloseClipboard();
        }
        break;
    }
    default: break;
    }
}

// Marks the current tool, the units in force and the commands that cannot be used now. The caller
// destroys the menu and then deletes the grey mark, which the menu does not own.
os::menu::HMENU MeasWnd::BuildMenu(os::Handle* greyCheck) {
    using namespace os::menu;
    *greyCheck = 0;
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    OBJ_Object* docwin = ActiveDocwin();
    OBJ_Object* page = PageOf(docwin);
    const int32_t tool = record_ && record_->currentTool ? record_->currentTool
                                                         : (Tools() && Tools()->tool ? Tools()->tool : kDefaultTool);
    const std::pair<int32_t, int32_t> tools[2][4] = {{{1235, 1791}, {1240, 1803}, {1241, 1797}, {1236, 1750}},
                                                     {{1237, 1756}, {1238, 1759}, {1239, 1765}, {1242, 1794}}};
    for (const auto& group : tools) {
        for (auto [id, text] : group)
            AppendMenu(menu, MF_STRING | (id == tool ? uint32_t(MF_CHECKED) : 0u), uintptr_t(id), Message(text));
        AppendMenu(menu, MF_SEPARATOR, 0, "");
    }
    bool fromPage = false;
    const DisplayUnits units = CurrentUnits(page, &fromPage);
    const CFG_LocaleSettings* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    const CFG_SessionSettings* session = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    // Decides only the order of the first five linear units. A locale value of 2 leaves the choice
    // to the session; without a locale, or without a session in that case, the second order is
    // used.
    const bool imperial = locale && (locale->units == 2 ? session && session->iMeasure != 0 : locale->units != 0);
    const std::vector<std::pair<int32_t, int32_t>> order =
        imperial ? std::vector<std::pair<int32_t, int32_t>>{{1412, 1}, {1415, 5}, {1414, 3}, {1413, 2}, {1416, 4}}
                 : std::vector<std::pair<int32_t, int32_t>>{{1414, 3}, {1413, 2}, {1416, 4}, {1412, 1}, {1415, 5}};
    std::vector<std::pair<int32_t, int32_t>> linear = order;
    linear.push_back({1418, 6});
    linear.push_back({1417, 7});
    if (CFG_UIconfigured(25)) linear.push_back({1411, 0});
    // Custom units appear only when they have a name: the first is id 1419 with code 8, the third
    // id 1421 with code 10.
    for (int32_t i = 0; i < 3; ++i)
        if (locale && locale->custom[i].name[0]) linear.push_back({1419 + i, 8 + i});
    // A code outside 1 to 10 is treated as 0, which marks entry 1411 if it is in the menu and
    // otherwise none.
    const int32_t checked = units.linear >= 1 && units.linear <= 10 ? units.linear : 0;
    for (auto [id, code] : linear)
        AppendMenu(menu, MF_STRING | (code == checked ? uint32_t(MF_CHECKED) : 0u), uintptr_t(id), MPL_XlatUNITStoSTR(code));
    AppendMenu(menu, MF_SEPARATOR, 0, "");
    // Any angular code other than 17 marks the first entry, so exactly one of the two is checked.
    AppendMenu(menu, MF_STRING | (units.angular != 17 ? uint32_t(MF_CHECKED) : 0u), 1422, Message(1299));
    AppendMenu(menu, MF_STRING | (units.angular == 17 ? uint32_t(MF_CHECKED) : 0u), 1423, Message(1315));
    AppendMenu(menu, MF_SEPARATOR, 0, "");
    AppendMenu(menu, MF_STRING | (record_ && record_->pendingCalibration ? uint32_t(MF_GRAYED) : 0u), 1425, Message(2238));
    AppendMenu(menu, MF_STRING | (CalibrationOf(page) ? 0u : uint32_t(MF_GRAYED)), 1428, Message(2239));
    AppendMenu(menu, MF_SEPARATOR, 0, "");
    AppendMenu(menu, MF_STRING, 1453, Message(3147));
    // While measuring is off the tool's mark is grey: the system mark with its ink in the
    // grey-text colour on the menu's own.
    if (!MeasureWord(AreaOf(docwin)) && (*greyCheck = GreyCheckMark()))
        SetMenuItemBitmaps(menu, uint32_t(tool), MF_BYCOMMAND, 0, *greyCheck);
    return menu;
}

void MeasWnd::ContextMenu(int32_t x, int32_t y) {
    os::Handle greyCheck = 0;
    os::menu::HMENU menu = BuildMenu(&greyCheck);
    if (!menu) return;
    // The position arrives in client coordinates, while the menu is tracked in screen coordinates.
    win::Point p{x, y};
    win::ClientToScreen(window_, &p);
    // The chosen id is returned instead of being sent as a message, so the command runs after the
    // menu and its bitmap are gone. 0 means nothing was chosen.
    const uint32_t chosen = os::menu::TrackPopupMenu(menu, os::menu::TPM_RETURNCMD | os::menu::TPM_RIGHTBUTTON, p.x,
                                                     p.y, 0, window_, nullptr);
    os::menu::DestroyMenu(menu);
    if (greyCheck) gdi::DeleteObject(greyCheck);
    if (chosen) Command(chosen);
}

os::Handle GreyCheckMark() {
    os::Handle mark = os::resource::LoadSystemBitmap(os::resource::OBM_CHECK);
    if (!mark) return 0;
    const int32_t size = os::menu::GetMenuCheckMarkDimensions();
    // The width is in the low word and the height in the high one: 0x000F0010 is 16 wide and 15
    // high.
    const int32_t w = size & 0xFFFF, h = size >> 16 & 0xFFFF;
    os::Handle screen = os::bitmap::GetDC(0);
    os::Handle grey = os::bitmap::CreateCompatibleBitmap(screen, w, h);
    os::Handle from = gdi::CreateCompatibleDC(screen), to = gdi::CreateCompatibleDC(screen);
    if (grey && from && to) {
        const os::Handle oldFrom = gdi::SelectObject(from, mark), oldTo = gdi::SelectObject(to, grey);
        const gdi::COLORREF ink = os::controls::GetSysColor(os::controls::COLOR_MENUTEXT);
        const gdi::COLORREF greyText = os::controls::GetSysColor(os::controls::COLOR_GRAYTEXT);
        const gdi::COLORREF paper = os::controls::GetSysColor(os::controls::COLOR_MENU);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The mark's black is the menu text drawn on it.
                const bool marked = (gdi::GetPixel(from, x, y) & 0xFFFFFF) == (ink & 0xFFFFFF);
                gdi::SetPixel(to, x, y, marked ? greyText : paper);
            }
        // Both bitmaps must be out of their device contexts before the mark is deleted and the new
        // one is handed to a menu.
        gdi::SelectObject(from, oldFrom);
        gdi::SelectObject(to, oldTo);
    } else if (grey) {
        // Without both device contexts nothing could be drawn, so the blank bitmap is freed and
        // the caller gets 0.
        gdi::DeleteObject(grey);
        grey = 0;
    }
    if (from) gdi::DeleteDC(from);
    if (to) gdi::DeleteDC(to);
    os::bitmap::ReleaseDC(0, screen);
    gdi::DeleteObject(mark);
    return grey;
}



// A document window among the owner's descendants puts its tool down: measuring ends in
// every window the tools were picked in, not in the active one only.
static bool DeselectToolOf(HWND window, intptr_t) {
    // Only the window handle is filled in for the lookup. PageOf takes a null result, so a child
    // that is no document window is simply passed over.
    COM_GUI probe{};
    probe.hwnd = window;
    OBJ_Object* docwin = COM_GetDocWinObject(&probe);
    OBJ_Object* page = PageOf(docwin);
    if (page && VIW_GetCurrentTool(docwin))
        EDT_SelectTool(GuiOf(docwin), reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)), 0);
    // True keeps the enumeration going to the next window.
    return true;
}

// Runs on WM_DESTROY, while the window handle still works, so its rectangle can be read and saved
// here. It puts the tools down, saves the current tool and the position for the next Setup, and
// frees the record.
void MeasWnd::OnDestroy() {
    OBJ_Object* docwin = ActiveDocwin();
    if (COM_GUI* gui = GuiOf(docwin)) ISL_SetMeasureMode(gui, 0);
    if (record_) {
        if (CFG_MeasurementWindowSettings* s = Tools()) {
            CFG_MeasurementWindowSettings copy = *s;
            if (record_->currentTool) copy.tool = record_->currentTool;
            CFG_SetDefaults(CFG_MEASUREMENT_WINDOW, &copy, 1);
        }
        if (record_->font) gdi::DeleteObject(record_->font);
        delete record_;
        // Cleared so that a paint or command arriving later finds no record and does nothing with
        // it.
        record_ = nullptr;
    }
    if (owner_) win::EnumChildWindows(owner_, DeselectToolOf, 0);
    win::Rect r{};
    if (win::GetWindowRect(window_, &r)) {
        // Stored in the order Setup reads, left, right, top, bottom, and limited to the same
        // smallest size.
        int32_t rect[4] = {r.left, r.right, r.top, r.bottom};
        int32_t limits[5] = {MinSize(win::SM_CXMINTRACK), -1, MinSize(win::SM_CYMINTRACK), -1, 0};
        ISL_CheckWinCoords(rect, limits);
        // Written only when the position differs from the stored one, so an unmoved window leaves
        // the settings alone.
        if (CFG_InitialWindowSettings* s = Initial(); s && std::memcmp(s->measurementRect1, rect, sizeof rect) != 0) {
            CFG_InitialWindowSettings copy = *s;
            std::memcpy(copy.measurementRect1, rect, sizeof rect);
            CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 1);
        }
    }
    // A measuring tool the active window may no longer use is put down.
    if (OBJ_Object* page = PageOf(docwin)) {
        const int32_t tool = VIW_GetCurrentTool(docwin);
        if (tool && !(CSL_CheckCommandEnabling(docwin, nullptr, tool, 51) & 1))
            EDT_SelectTool(GuiOf(docwin), reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)), 0);
    }
    COM_UI_Refresh(nullptr);
    destroyed_ = true;
}

intptr_t MeasWnd::Proc(HWND dialog, uint32_t message, uintptr_t wp, intptr_t lp) {
    if (message == os::dialog::WM_INITDIALOG) {
        auto* self = reinterpret_cast<MeasWnd*>(lp);
        // Later messages find the object through this slot. Those that come before WM_INITDIALOG
        // read null there and are left to the dialog manager.
        win::SetWindowLongPtr(dialog, os::dialog::DWLP_USER, lp);
        self->window_ = dialog;
        self->brush_ = gdi::CreateSolidBrush(os::controls::GetSysColor(os::controls::COLOR_WINDOW));
        return 1;
    }
    auto* self = reinterpret_cast<MeasWnd*>(win::GetWindowLongPtr(dialog, os::dialog::DWLP_USER));
    if (!self) return 0;
    switch (message) {
    case win::WM_PAINT:
        self->Paint(true, false);
        return 0;
    case win::WM_SIZE: win::InvalidateRect(dialog, nullptr, true); return 0;
    case win::WM_SETFOCUS: COM_SetDialogId(464); return 0;
    case win::WM_RBUTTONDOWN:
        // The casts to int16_t keep the sign of each half: 0xFFFF is -1, not 65535.
        self->ContextMenu(int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF));
        return 1;
    case win::WM_COMMAND:
        if ((wp & 0xFFFF) == 1443) {
            COM_SetDialogId(464);
            return 1;
        }
        // Escape (the dialog manager's Cancel) closes the window as its close box does.
        if ((wp & 0xFFFF) == uint32_t(os::dialog::IDCANCEL)) {
            // Posted, not sent, so the close runs after this command has been handled.
            win::PostMessage(dialog, win::WM_CLOSE, 0, 0);
            return 1;
        }
        self->Command(uint32_t(wp & 0xFFFF));
        return 0;
    case win::WM_CLOSE:
        // The handle is withdrawn from the engine before the window goes away. DestroyWindow then
        // leads to OnDestroy, but the MeasWnd object itself stays, and Destroyed tells its holder
        // that the window is gone.
        COM_SetMeasurementWnd(0);
        if (VXHANDLE frame = COM_GetFrameWnd()) win::SetFocus(HWND(frame));
        win::DestroyWindow(dialog);
        return 1;
    case win::WM_DESTROY:
        self->OnDestroy();
        return 0;
    default: return 0;
    }
}

} // namespace vx::measpane
