// Print banners: the six cell texts expanded (placeholders, user attributes) and escaped,
// the RTF of a sheet's header and footer, the temporary text layer read from it, and the
// header and footer heights measured on it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "prn_module.h"

#include "vx/isl_edit_data.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::prn {

namespace {

// Turns the print state's six banner texts into a text layer laid over a sheet. CreateBannerLayer
// has BannerRtf compose one RTF document, in which ExpandBannerText fills in placeholders and
// attributes cell by cell, then gives a new layer its map and reads the RTF into it.
// BalanceBannerTexts changes the stored texts themselves, so it has to run before the layer is
// made to have an effect on it. MeasureBanner works on the finished layer, and DestroyBannerLayer
// ends its life; s->bannerLayer holds it in between.
enum Token { kDate, kTime, kPage, kPages, kFileName, kTileRow, kTileCol, kUserId, kDocumentName, kFullFileName };

// Tried in this order at each position: "&[Pages]" comes after "&[Page]" and is still
// found, as "&[Page]" does not match "&[Pages]" (the "s" stands where "]" is wanted).
constexpr struct {
    Token token;
    MSGID id;
    // Used when the message text comes back empty, so the table has no empty placeholder.
    const char* fallback;
} kTokens[] = {
    {kDate, 34227, "&[Date]"},          {kTime, 34233, "&[Time]"},         {kPage, 34229, "&[Page]"},
    {kPages, 34230, "&[Pages]"},        {kFileName, 34228, "&[File Name]"}, {kTileRow, 34232, "&[TileRow]"},
    {kTileCol, 34231, "&[TileCol]"},    {kUserId, 34234, "&[UserID]"},     {kDocumentName, 34235, "&[Document Name]"},
    {kFullFileName, 34226, "&[Full File Name]"},
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
// The longest attribute name that is looked up between "&[" and "]"; a longer one is printed as
// typed.
constexpr size_t kNameMax = 62;
constexpr size_t kExpandedMax = 1023;

// The placeholder table: filled once per process.
struct Table {
    char text[kTokenCount][72] = {};
    bool filled = false;
};
// The texts loaded at the first call serve for the rest of the process, so a later change of the
// message texts is not seen here.
const Table& Placeholders() {
    static Table t;
    if (!t.filled) {
        for (size_t k = 0; k < kTokenCount; ++k) {
            char buffer[64] = "";
            MSG_LoadStringEx(0, kTokens[k].id, buffer, sizeof buffer);
            snprintf(t.text[k], 64, "%s", buffer[0] ? buffer : kTokens[k].fallback);
        }
        t.filled = true;
    }
    return t;
}

// The expanded text of a cell: what it reads counts against the 1023-character budget; the
// RTF it becomes is kept apart, with the typed and looked-up text escaped and only the
// control words the expander writes itself left as they are.
class Cell {
public:
    // A control word goes in whole or not at all, since half of one would be read as something
    // else. It is charged at its full length: "\chdate " costs 8.
    void Control(const char* word) {
        const size_t n = strlen(word);
        if (Full(n)) return;
        count_ += n;
        rtf_ += word;
    }
    // The budget counts characters read, not characters written. A brace costs 1 and writes 2,
    // while "\r\n" costs 2 and writes a single \par. Backslashes and braces are escaped so that
    // typed text cannot open or close an RTF group.
    void Text(const std::string& t) {
        for (char c : t) {
            if (Full(1)) return;
            ++count_;
            switch (c) {
            case '\t': rtf_ += "\\tab "; break;
            case '\n': rtf_ += "\\par "; break;
            case '\r': break;
            case '\\': rtf_ += "\\\\"; break;
            case '{': rtf_ += "\\{"; break;
            case '}': rtf_ += "\\}"; break;
            default: rtf_ += c; break;
            }
        }
    }
    const std::string& Rtf() const { return rtf_; }

private:
    // The cut is final. At 1020 characters an 8-character control word does not fit, and from then
    // on even a single character is refused, so the output is a prefix with no gaps.
    bool Full(size_t n) {
        if (count_ + n > kExpandedMax) cut_ = true;
        return cut_;
    }
    std::string rtf_;
    size_t count_ = 0;
    bool cut_ = false;
};

OBJ_Object* RootOf(OBJ_Object* page) { return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr; }

std::string Property(OBJ_Object* o, int32_t id) {
    const char* v = o ? reinterpret_cast<const char*>(ISL_GetProperty(o, id)) : nullptr;
    return v ? v : "";
}

// The value is read up to its first zero byte but never past its reported size, as it may have no
// terminator. An attribute with size 0 still counts as found and gives an empty string.
bool Attribute(OBJ_Object* owner, const std::string& name, std::string* out) {
    int32_t size = 0;
    const void* v = ISL_GetUserAttribute(owner, name.c_str(), &size);
    if (!v) return false;
    const char* c = static_cast<const char*>(v);
    out->assign(c, size > 0 ? strnlen(c, size_t(size)) : 0);
    return true;
}

// Converts to points, 72 to the inch: 2.54 in unit 2 and 25.4 in unit 3 both give 72, and 240 in
// unit 7 gives 12. Units not listed are taken as points already.
double Points(int32_t unit, double v) {
    switch (unit) {
    case 1: return v * 72.0;
    case 2: return v * 72.0 / 2.54;
    case 3: return v * 72.0 / 25.4;
    case 4: return v * 72.0 / 0.0254;
    case 5: return v * 864.0;
    case 7: return v / 20.0;
    default: return v;
    }
}

// Empty lines are left out, but a carriage return has length: "A\n\nB" counts 2 and "A\r\n\r\nB"
// counts 3.
int32_t Lines(const char* t) {
    if (!t) return 0;
    int32_t n = 0;
    for (const char* p = t; *p;) {
        const char* e = strchr(p, '\n');
        const size_t len = e ? size_t(e - p) : strlen(p);
        if (len) ++n;
        if (!e) break;
        p = e + 1;
    }
    return n;
}

// The format must take exactly one long. The longest one used here has 46 characters before its
// number, which leaves room for 17 more in the buffer.
void Appendf(std::string& out, const char* fmt, long a) {
    char b[64];
    snprintf(b, sizeof b, fmt, a);
    out += b;
}

} // namespace

// Scans from left to right and never scans a replacement again, so a file name or attribute that
// contains "&[Page]" is printed as it is. A null text gives an empty string.
std::string ExpandBannerText(const char* text, const BannerPlace& at) {
    Cell cell;
    if (!text) return cell.Rtf();
    const Table& table = Placeholders();
    OBJ_Object* root = RootOf(at.page);
    for (const char* p = text; *p;) {
        bool matched = false;
        for (size_t k = 0; k < kTokenCount && !matched; ++k) {
            const size_t n = strlen(table.text[k]);
            // An empty placeholder would match everywhere without moving p, and the loop would
            // never end.
            if (!n || strncmp(p, table.text[k], n) != 0) continue;
            matched = true;
            p += n;
            switch (kTokens[k].token) {
            case kDate: cell.Control("\\chdate "); break;
            case kTime: cell.Control("\\chtime "); break;
            case kPage: cell.Text(std::to_string(at.number)); break;
            case kPages: cell.Text(std::to_string(at.pages)); break;
            case kTileRow: cell.Text(std::to_string(at.row)); break;
            case kTileCol: cell.Text(std::to_string(at.column)); break;
            case kFileName: {
                const std::string full = Property(root, DOC_PROP_SOURCE);
                // Without a slash the whole source name is used.
                const size_t slash = full.find_last_of('/');
                cell.Text(slash == std::string::npos ? full : full.substr(slash + 1));
                break;
            }
            case kFullFileName: cell.Text(Property(root, DOC_PROP_SOURCE)); break;
            case kDocumentName: cell.Text(Property(root, DOC_PROP_NAME)); break;
            case kUserId: {
                std::string v;
                // A missing UserID leaves nothing in the text, unlike an unknown attribute name,
                // which stays visible as typed.
                if (Attribute(nullptr, "UserID", &v)) cell.Text(v);
                break;
            }
            }
        }
        if (matched) continue;
        if (p[0] == '&' && p[1] == '[') {
            const char* close = strchr(p + 2, ']');
            // The last condition turns away "&[]", which has no name to look up.
            if (close && size_t(close - (p + 2)) <= kNameMax && close > p + 2) {
                const std::string name(p + 2, size_t(close - (p + 2)));
                std::string v;
                // The page is asked first, then its root unless that is the same object, then the
                // lookup without an owner. The first hit wins, even with an empty value.
                if ((at.page && Attribute(at.page, name, &v)) || (root && root != at.page && Attribute(root, name, &v)) ||
                    Attribute(nullptr, name, &v)) {
                    cell.Text(v);
                    p = close + 1;
                    continue;
                }
            }
        }
        // Just one character is taken, so the rest of an unknown placeholder is scanned again and
        // a known one further on is still found.
        cell.Text(std::string(1, *p));
        ++p;
    }
    return cell.Rtf();
}

// Pads the band with fewer lines: a header of 1 line beside a footer of 3 gets two line ends added
// to its first cell. Each band's count is that of its tallest cell. The result is -1 when memory
// runs out, and the texts are then unchanged.
int32_t BalanceBannerTexts(PrintState* s) {
    int32_t header = 0, footer = 0;
    for (int k = 0; k < 3; ++k) header = std::max(header, Lines(s->bannerTexts[k].text));
    for (int k = 3; k < 6; ++k) footer = std::max(footer, Lines(s->bannerTexts[k].text));
    if (header == footer) return 0;
    PRN_BannerText& t = s->bannerTexts[header < footer ? 0 : 3];
    const int32_t pairs = header < footer ? footer - header : header - footer;
    const size_t had = t.text ? strlen(t.text) : 0;
    // The size covers the old text, two bytes for each pair and the terminator. The stored pointer
    // is replaced after the null check, so a failed call does not lose the old text.
    auto* grown = static_cast<char*>(RMM_ReAllocName(t.text, had + 2 * size_t(pairs) + 1, 1, __FILE__, __LINE__));
    if (!grown) return -1;
    for (int32_t i = 0; i < pairs; ++i) memcpy(grown + had + 2 * size_t(i), "\r\n", 2);
    grown[had + 2 * size_t(pairs)] = 0;
    t.text = grown;
    return 0;
}

// Each band becomes a table row of three cells, aligned left, centre and right. Width and height
// are in points, as CreateBannerLayer converts them to pixels at 72 to the inch.
std::string BannerRtf(const PrintState* s, double width, double height, const BannerPlace& at, const BannerTiling* tiling) {
    std::string out;
    out.reserve(1024);
    char fonts[160];
    snprintf(fonts, sizeof fonts, "{\\fonttbl{\\f1 %s;}}", s->bannerFont);
    char size[32];
    // RTF gives font sizes in half points, so a height of 10 points becomes fs20. A tiling's size
    // is used as it comes, without doubling.
    snprintf(size, sizeof size, "fs%d", tiling ? tiling->size : int(Points(s->bannerFontHeight.unit, s->bannerFontHeight.value) * 2));
    out += "{\\rtf1";
    out += fonts;
    out += "\\quorelpgborder0\\quorelpgpresent1\\quorelspreadsht1\\quorelclvertalt";
    Appendf(out, "\\quorelpgwsxnp%ld", long(width));
    Appendf(out, "\\quorelpghsxnp%ld", long(height));
    out += "\\margl0\\margr0\\margt0\\margb0";
    if (tiling) {
        Appendf(out, "\\headery%ld", long(tiling->headerDistance));
        Appendf(out, "\\footery%ld", long(tiling->footerDistance));
    } else {
        out += "\\headery0\\footery72";
    }
    // The two ways round differently. For a width of 100.9 the plain one cuts to 100 first and
    // gives 33 and 66; the tiled one gives 33 and 67. The last cell edge is the whole width, 100,
    // so the third cell takes up the remainder.
    const long third = tiling ? long(width / 3) : long(width) / 3;
    const long twoThirds = tiling ? long(width * 2 / 3) : 2 * third;
    out += "\\trowd\\trleft0";
    Appendf(out, "\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp%ld", third);
    Appendf(out, "\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp%ld", twoThirds);
    Appendf(out, "\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp%ld", long(width));
    static const char* const kAlign[3] = {" \\ql %s", " \\qc %s", " \\qr %s"};
    for (int band = 0; band < 2; ++band) {
        // The closing backslash belongs to the size word added next, giving \f1\fs20.
        out += band == 0 ? "{\\header\\f1\\" : "{\\footer\\f1\\";
        out += size;
        out += "\\intbl";
        for (int k = 0; k < 3; ++k) {
            // The cell mark is written before a missing text is skipped, so the row has three
            // cells even when some texts are null, and the others keep their columns.
            if (k) out += "\\cell";
            const char* t = s->bannerTexts[band * 3 + k].text;
            if (!t) continue;
            const std::string e = ExpandBannerText(t, at);
            const char* a = kAlign[k];
            // Only the part before %s is copied and the text is appended separately, so a percent
            // sign in a banner is never taken for a format.
            out.append(a, strstr(a, "%s") - a);
            out += e;
        }
        out += "\\cell\\row}";
    }
    out += "}";
    return out;
}

// The banner is the first object in the layer's root group, and it counts only if its type is
// EEL_CLASS_FTEXT. A null layer, an empty one or any other first object gives null.
EEL_OBJECT* BannerTextOf(OBJ_Object* layer) {
    const EEL_EDTDESC* d = layer ? vx::isl::LayerEditData(layer) : nullptr;
    EEL_OBJECT* first = d && d->root ? d->root->u.group.first : nullptr;
    return first && first->type == EEL_CLASS_FTEXT ? first : nullptr;
}

// When the layer holds no banner text the result is -1 and both outputs keep their old values.
int32_t MeasureBanner(OBJ_Object* layer, int32_t* header, int32_t* footer) {
    EEL_OBJECT* text = BannerTextOf(layer);
    if (!text) return -1;
    *header = ETX_FmtPageQueryHeaderSize(text);
    *footer = ETX_FmtPageQueryFooterSize(text);
    return 0;
}

// On success the layer is returned and also kept in s->bannerLayer. That pointer is overwritten
// without a look at its old value, so an earlier layer must be destroyed first. After a later
// failure the new layer is destroyed and the pointer cleared.
OBJ_Object* CreateBannerLayer(OBJ_Object* owner, PrintState* s, int32_t number, int32_t pages, int32_t row,
                              int32_t column, int32_t turned, int32_t width, int32_t height, int32_t xres, int32_t yres,
                              const BannerTiling* tiling) {
    if (!s || !s->banner || xres <= 0 || yres <= 0 || width <= 0 || height <= 0) return nullptr;
    const BannerPlace at{s->page, number, pages, row, column};
    // A turned sheet has its text laid out with width and height exchanged; the map below supplies
    // the rotation.
    const std::string rtf = turned ? BannerRtf(s, height, width, at, tiling) : BannerRtf(s, width, height, at, tiling);
    OBJ_Object* layer = DOC_CreateNewLayer(8, 0);
    if (!layer) return nullptr;
    ISL_SetProperty(layer, DOC_PROP_NAME, VXLPARAM("Banner"));
    s->bannerLayer = layer;
    // View properties go to the print state's own object only when it is the owner; otherwise the
    // map is set with no view object.
    OBJ_Object* stateObj = owner && owner == s->self ? owner : nullptr;
    if (stateObj) ISL_SetViewProperty(stateObj, layer, DOC_VIEW_ROWS_AND_COLUMNS, 0);
    // the map: the sheet in printer pixels, one printer pixel per pixel
    MPL_Map* map = MPL_AllocMap();
    if (!map) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        s->bannerLayer = nullptr;
        return nullptr;
    }
    // Points become printer pixels: 612 points at 300 per inch give 2550. The product is taken in
    // 64 bits, since it can exceed 32 before the division.
    const int32_t cw = int32_t(int64_t(width) * xres / 72), ch = int32_t(int64_t(height) * yres / 72);
    MPL_SetElemMap(xres, yres, 0, 0, map);
    MPL_SetCOMPloc(0, 0, cw, ch, map);
    const int32_t pageRes = MPL_GetPAGEres(map) > 0 ? MPL_GetPAGEres(map) : 1200;
    const int32_t rotation = turned ? 3 : 0;
    // The scale is the printer's resolution against the map's: 300 over 1200 is 0.25. The second
    // value corrects for pixels that are not square.
    MPL_SetMapExact(double(yres) / pageRes, double(xres) / yres, rotation, 0, map, 4096);
    if (turned) MPL_SetDISPsize(ch, cw, map);
    else MPL_SetDISPsize(cw, ch, map);
    // The bounds are inclusive, so a sheet 2550 pixels wide ends at 2549.
    MPL_Rect comp{0, cw - 1, 0, ch - 1}, wk{}, ds{};
    MPL_COMPtoWORK(&comp, &wk, map);
    ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&wk));
    MPL_WORKtoDISP(&wk, &ds, map);
    // Rotation can exchange the corners, so the smaller coordinate on each axis is taken as the
    // top left of the sheet.
    MPL_MoveDISPloc(std::min(ds.x1, ds.x2), std::min(ds.y1, ds.y2), map);
    const int32_t perSheet = PagesPerSheet();
    if (perSheet > 1 && number >= 1) {
        // Page numbers start at 1: with four pages per sheet, page 6 gives (6 - 1) % 4 = 1, the
        // second cell. Its offsets are subtracted to bring the banner into that cell.
        const int32_t* cell = M().cells[(number - 1) % perSheet];
        MPL_MoveDISPloc(-cell[0], -cell[2], map);
    }
    if (stateObj) {
        ISL_SetViewProperty(stateObj, layer, DOC_VIEW_MAP, VXLPARAM(map));
        OBJ_Object* parent = OBJ_GetParentTrace(layer, VX_HERE);
        // The layer's parent gets the active edit layer, or the layer itself when it has no
        // parent.
        ISL_SetViewProperty(stateObj, parent ? parent : layer, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(layer));
    } else {
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    }
    // the reader is given the text with its terminator
    OBJ_Object* handle = nullptr;
    if (FLR_OpenMemory(rtf.c_str(), FLR_READ, int32_t(rtf.size() + 1), &handle) != 0 || !handle) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        s->bannerLayer = nullptr;
        return nullptr;
    }
    const int32_t r = TXT_ReadRTFFile(layer, 0, handle, 0, 0);
    // Closed before the result is looked at, so that a failed read does not leave the handle open.
    // The RTF string it was opened on lives until the function returns.
    FLR_Close(handle);
    if (r != 0) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        s->bannerLayer = nullptr;
        return nullptr;
    }
    return layer;
}

void DestroyBannerLayer(PrintState* s) {
    if (s && s->bannerLayer) OBJ_DestroyObjectTrace(s->bannerLayer, VX_HERE);
    // Clearing the pointer makes a second call harmless; a null state is accepted too.
    if (s) s->bannerLayer = nullptr;
}

} // namespace vx::prn

using namespace vx::prn;

VX_BEGIN_DECLS

// Callers hand the resolutions as doubles; they are taken as 16-bit values.
VX_EXPORT void* iPRN_CreateBannerLayer(void* owner, PrintState* s, int32_t number, int32_t pages, int32_t row,
                                       int32_t column, int32_t turned, int32_t width, int32_t height, double xres,
                                       double yres) {
    // The cast drops fractions, so 203.2 becomes 203, and a result of 0 or less gives no layer.
    // Without a tiling, the text uses the state's own font height and the fixed header and footer
    // distances.
    return CreateBannerLayer(static_cast<OBJ_Object*>(owner), s, number, pages, row, column, turned, width, height,
                             int16_t(xres), int16_t(yres), nullptr);
}

VX_END_DECLS
