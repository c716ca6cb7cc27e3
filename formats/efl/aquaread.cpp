// AQuA page descriptions: the keyword lines of one page, up to and including its PAGE line,
// turned into text, bars, lines, symbols and pasted images on a grid of character cells.
#include "aqua.h"
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
int32_t iEFL_InitializeErrorLog(void);
int32_t iEFL_LogError(uint32_t id, const char* text);
int32_t iEFL_TerminateErrorLog(const char* fileName);
}

namespace aqua {

namespace {

constexpr MSGID kMsgNoDestination = 33969;
constexpr int32_t kLineBuffer = 2048;
constexpr double kPi = 3.14159265358979323846;

// The values from kMove to kPaperSize are one more than the keyword's index in the names table of
// Lookup, so a new keyword has to be added at the same place in both.
enum Keyword {
    kNone = 0, kMove = 1, kDraw, kText, kSymbol, kImage, kTitle, kPage, kOrientation, kTMargin, kBMargin, kRMargin,
    kLMargin, kFont, kFirst, kSemicolon, kBang, kClear, kVersion, kPaperSize, kOther = -1
};

// Everything one call of ReadPage works on. Handlers take the pen, cell size and font from here
// and leave their changes for the lines that follow, so the order of the lines in the page
// matters.
struct State {
    OBJ_Object* layer = nullptr;
    EEL_OBJECT* root = nullptr;
    MPL_Map* map = nullptr;
    // False turns the call into a count: lines are still read, counted and checked for PAGE and
    // VERSION, but no handler runs, so root and map may be null.
    bool loading = false;
    int32_t lines = 0;
    bool done = false;
    // The pen in drawing units. MOVE and DRAW set it; TEXT, SYMBOL and IMAGE place their output by
    // it and leave it where it was.
    int32_t x = 0, y = 0;
    // Grid sets the cell width and line height, Advance the width one character of text should
    // take. The last stays 0 until a font is known.
    double cw = 0, lh = 0, advance = 0;
    char font[32] = {};
    int32_t size = 7;
    bool bold = false, italic = false, underline = false;
    // The table taken over from the page entry, replaced whenever an image brings colours of its
    // own, and handed back at the end of ReadPage.
    SEL_CLOR* colours = nullptr;
    double version = 2.0;
    FLR_FileSpec source{};
};
// One state for the whole process, wiped at the start of each ReadPage, so two pages cannot be
// read at the same time.
State g_read;
// Kept apart from g_read so that the count outlives the call. A call turned down for mismatched
// arguments leaves the previous count in place.
int32_t g_lastLines = 0;

// Cuts toward zero and saturates, because converting a double outside the int32_t range is
// undefined: 3.9 gives 3, -3.9 gives -3, 3e9 gives 2147483647 and a NaN gives 0.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::vector<std::string> Tokens(const std::string& s) {
    std::vector<std::string> t;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        // Blanks at the end of the line leave j equal to i, and the test keeps them from adding an
        // empty token. A blank line therefore gives an empty vector.
        if (j > i) t.push_back(s.substr(i, j - i));
        i = j;
    }
    return t;
}

// The text after the keyword and the one blank or tab that ends it.
std::string Rest(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Just one separator goes, since further blanks belong to the text: with three blanks after
    // TEXT, two of them are still in front of the result.
    if (i < s.size()) ++i;
    return s.substr(std::min(i, s.size()));
}

// Index 0 is the keyword, so arguments count from 1. A missing argument counts as 0, and so does
// an infinity or NaN, which keeps the products with the cell size finite.
double Num(const std::vector<std::string>& t, size_t i) {
    double v = 0;
    if (i < t.size()) SEL_OS_atof(t[i].c_str(), &v);
    return std::isfinite(v) ? v : 0;
}

Keyword Lookup(const std::string& line) {
    std::vector<std::string> t = Tokens(line);
    if (t.empty()) return kNone;
    std::string k = t[0];
    // Only the first character is tested for these two, so the text may follow without a blank:
    // ";note" is kSemicolon although no such word is in the table.
    if (k[0] == ';') return kSemicolon;
    if (k[0] == '!') return kBang;
    // The cast to uint8_t is needed because toupper is undefined for negative values, which a
    // plain char above 127 can have.
    for (char& c : k) c = char(toupper(uint8_t(c)));
    static const char* names[] = {"MOVE", "DRAW", "TEXT", "SYMBOL", "IMAGE", "TITLE", "PAGE", "ORIENTATION", "TMARGIN",
                                  "BMARGIN", "RMARGIN", "LMARGIN", "FONT", "FIRST", nullptr, nullptr, "CLEAR", "VERSION",
                                  "PAPERSIZE"};
    // The bound is the length of the table. The two null slots stand for kSemicolon and kBang,
    // found above, and must stay so that later words keep their values: PAGE at index 6 gives 7,
    // which is kPage.
    for (int i = 0; i < 19; ++i)
        if (names[i] && k == names[i]) return Keyword(i + 1);
    return kOther;
}

// Works out the character cell from the font size, the resolution and the version, so all three
// must be set before the call. With equal resolutions a version 3.0 cell is 0.4 times as wide as
// high, from (17/43) / (85/86); otherwise it is 25/41, about 0.61.
void Grid(State& s, double rx, double ry) {
    const double S = MPL_ORD_WORKtoXWORK(s.size);
    s.cw = S * rx / 72;
    s.lh = S * ry / 72;
    if (s.version == 3.0) {
        s.cw *= 17.0 / 43;
        s.lh *= 85.0 / 86;
    } else {
        s.cw *= 25.0 / 41;
    }
}

// The reader's default text attribute.
void DefaultText(EEL_TextParms& p) {
    // Clearing the whole structure first lets Text and Advance set just the fields in which they
    // differ, with nothing left over from an earlier use.
    p = EEL_TextParms{};
    p.colour = 0xFFFFFF;
    snprintf(p.fontName, sizeof p.fontName, "%s", "Arial");
    p.height = EEL_MEAS{0, 0, 20.0};
    p.width = EEL_MEAS{0, 0, 10.0};
    p.textFlags = 0x200000;
    p.charset = 1;
    p.penNumber = 0xFFFF;
}

// Builds a font from the text attributes, measures n bytes with it and destroys it again. A font
// that cannot be made, a failed measurement and a width that is not finite all give 0, which Text
// takes as a sign not to stretch.
double StringWidth(EEL_TextParms& p, const MPL_Map* map, const char* text, size_t n) {
    FontSpec spec{};
    EGF_SetupSelAttr(&p, nullptr, map, nullptr, &spec);
    FontObject* f = FNT_FontCreate(&spec);
    if (!f) return 0;
    float w = 0;
    if (FNT_FontGetStringWidth(f, text, int32_t(n), 0, &w) != 0) w = 0;
    FNT_FontDestroy(f);
    return std::isfinite(w) ? double(w) : 0;
}

// Measures a single "w" in the current font and size and scales it by a factor for the version.
// Needs the map, so it is called only while loading, and has to run again after each change of
// font or size.
void Advance(State& s) {
    EEL_TextParms p;
    DefaultText(p);
    snprintf(p.fontName, sizeof p.fontName, "%s", s.font);
    p.height = EEL_MEAS{6, 0, double(s.size)};
    p.width = EEL_MEAS{6, 0, 0.0};
    s.advance = StringWidth(p, s.map, "w", 1) * (s.version == 3.0 ? 0.55 : 1.025);
}

void Move(State& s, const std::vector<std::string>& t) {
    // A MOVE with fewer than two numbers leaves the pen alone.
    if (t.size() < 3) return;
    // The position is counted in cells from the origin, not from the old pen, so rounding does not
    // add up over many moves. With a cell 12.5 wide, column 3 gives 37.
    s.x = Trunc(s.cw * Num(t, 1));
    s.y = Trunc(s.lh * Num(t, 2));
}

// Reads a name, a comma, then size and style, as in "FONT Courier New,10 B". The name runs up to
// the comma and may hold blanks.
void Font(State& s, const std::string& line) {
    // The styles are cleared before the name is checked, so a FONT line without a name still ends
    // bold, italic or underline while font and size stay.
    s.bold = s.italic = s.underline = false;
    const std::string rest = Rest(line);
    const size_t comma = rest.find(',');
    const std::string name = rest.substr(0, comma);
    const std::vector<std::string> t = comma == std::string::npos ? std::vector<std::string>{} : Tokens(rest.substr(comma + 1));
    if (name.empty()) return;
    int32_t size = t.empty() ? 0 : SEL_OS_atoi(t[0].c_str());
    // A size that is missing or outside 1 to 255 becomes 7, the same fallback ReadPage uses for
    // the size it is given.
    if (size < 1 || size > 255) size = 7;
    if (t.size() > 1) {
        // One style per line, compared exactly, so a small letter or a second style token has no
        // effect.
        if (t[1] == "B") s.bold = true;
        else if (t[1] == "I") s.italic = true;
        else if (t[1] == "U") s.underline = true;
    }
    // Must be noted before the name is copied over the old one, or the grid would never be laid
    // here.
    const bool first = s.font[0] == 0;
    snprintf(s.font, sizeof s.font, "%s", name.c_str());
    s.size = size;
    // The grid is laid only when no font was known before. A later FONT changes the size and
    // advance of texts but not the cells, so positions on the page keep their meaning.
    if (first) Grid(s, MPL_GetXres(s.map), MPL_GetYres(s.map));
    Advance(s);
}

void Text(State& s, const std::string& line) {
    std::string text = Rest(line);
    for (char& c : text)
        if (uint8_t(c) == 0xFF) c = ' ';
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return;
    EEL_TextParms& p = e->u.text.parms;
    DefaultText(p);
    // Font sets at most one of the three flags, so the order of the tests does not matter here.
    p.faceFlags = s.bold ? 0x01u : s.italic ? 0x80u : s.underline ? 0x40u : 0u;
    snprintf(p.fontName, sizeof p.fontName, "%s", s.font);
    p.height = EEL_MEAS{6, 0, double(s.size)};
    p.width = EEL_MEAS{6, 0, double(s.size)};
    p.textFlags = 0x204000;
    // Texts start half a cell to the left of the pen.
    e->u.text.anchor = EEL_POINT{Trunc(double(s.x) - std::trunc(0.5 * s.cw)), s.y};
    // The object borrows the buffer of the local string for measuring and for EEL_PutText. It is
    // taken away again below before the object is destroyed, since the string owns that memory.
    e->u.text.text = text.data();
    EGF_CalcTextMer(e, s.map);
    // A text of no measured width (all blanks) keeps its size.
    const double w = StringWidth(p, s.map, text.data(), text.size());
    if (w > 0) {
        // Stretches the characters until the string covers its length times the advance. With size
        // 10, five characters, an advance of 8 and a measured width of 50, the width becomes 10 *
        // 40 / 50 = 8.
        p.width.value = s.size * (double(text.size()) * s.advance) / w;
        // The extent was worked out with the old width and has to be taken again.
        EGF_CalcTextMer(e, s.map);
    }
    EEL_OBJECT* put = EEL_PutText(s.root, e, s.map);
    e->u.text.text = nullptr;
    EEL_DestroyObject(e);
    if (!put) iEFL_LogError(EFL_LOG_REFUSED, "");
}

struct Symbol {
    int n;
    // Steps parted by semicolons, all relative: M moves the pen, L draws a line and takes the pen
    // along, C draws an ellipse around the pen, P a quarter pie. An empty string makes SymbolLine
    // draw nothing, just as for a number not in the table.
    const char* ops;
};
// Values in 24ths of the symbol box, relative to the pen.
const Symbol kSymbols[] = {
    {0, ""}, {17, ""}, {18, ""}, {19, ""}, {20, ""}, {105, ""},
    {1, "M 0 8;L -16 0"},
    {2, "L -4 16;L -12 0;L 4 -16;L 12 0"},
    {3, "M -8 8;C 4"},
    {4, "L -8 16;M -8 0;L 8 -16;M 0 8;C 4"},
    {5, "M -8 8;C 8"},
    {6, "M -8 8;C 8;M 8 -8;M 0 8;L -16 0"},
    {7, "L -16 16;L 16 0"},
    {8, "M -8 0;L 0 16;M -8 0;L 16 0"},
    {9, "M -4 0;L -4 16;M -4 0;L 4 -16"},
    {10, "M -8 0;L 0 16;M 8 -8;L -16 0;M 8 0;C 4"},
    {11, "M -8 8;C 4;C 8"},
    {12, "L -16 16;M 12 -16;L 4 0;L 0 4"},
    {13, "M -8 0;L -8 8;L 8 8;L 8 -8;M -4 0;L 4 0;L 0 4;M -12 -12;L 4 0;L 0 4"},
    {14, "M -8 8;C 8;L 4 -4;L 0 8;M -4 -4;L -4 -4;L 0 8"},
    {15, "M -8 8;C 8;M -2 -4;L 0 8;L 6 0"},
    {16, "M -8 8;C 8;M 4 -4;L -4 -2;L -3 2;L -1 2;L 8 4;L -1 2;L -3 2;L -4 -2"},
    {101, "M -12 12;C 12"},
    {102, "L 0 24;L -24 0;L 0 -24;L 24 0"},
    {103, "M -12 12;C 12;P 12 18;P 12 16"},
    {104, "L 0 24;L -24 0;L 0 -24;L 24 0;M -12 12;C 12"},
    {106, "M 0 12;L -12 -12;L 0 6;L -12 0;L 0 12;L 12 0;L 0 6;L 12 -12"},
    {107, "M -12 0;L 0 24;M 0 -24;L 4 1;L 4 3;L 2 4;L 1 4;L -1 4;L -2 4;L -4 3;L -4 1"},
    {108, "M -12 0;L -12 24;L 24 0;L -12 -24"},
    {109, "M -12 0;L -12 12;L 12 12;L 12 -12;L -12 -12"},
    {110, "M -12 12;C 12;P 12 17;P 12 19"},
    {111, "M -12 12;C 12;P 12 1;P 12 19"},
    {112, "M -4 0;L -16 0;L -4 12;L 4 12;L 16 0;L 4 -12;L -4 -12"},
    {113, "M -12 8;C 8;M -4 7;L 0 9;L 8 0;L 0 -9"},
    {114, "M 0 4;L -24 0;L 0 16;L 24 0;L 0 -16"},
    {115, "M -20 4;L 16 0;L -8 20;L -8 -20"},
    {116, "M -24 12;L 12 -12;L 0 6;L 12 0;L 0 12;L -12 0;L 0 6;L -12 -12"},
    {117, "M -4 0;L -16 0;L -4 24;L 24 0;L -4 -24"},
    {118, "L -20 0;L -4 24;L 20 0;L 4 -24"},
    {119, "M -12 0;L -12 10;L 6 14;L 12 0;L 6 -14;L -12 -10"},
    {120, "M -12 12;C 12;M -8 -8;L 16 0;L -8 20;L -8 -20"},
    {121, "M -12 0;L 2 2;L 1 1;L 2 0;L 1 -1;L 2 -2;L 4 6;L -2 2;L 0 2;L 2 2;L 0 2;L -1 2;L -1 2;L -4 3;L -4 1;L -2 2;"
          "L -2 -2;L -4 -1;L -4 -3;L -1 -2;L -1 -2;L 0 -2;L 2 -2;L 0 -2;L -2 -2;L 4 -6;L 2 2;L 1 1;L 2 0;L 1 -1;L 2 -2"},
};

// Bit 0x10 of q asks for a filled quarter and the rest picks the side. 18 is 0x12, so it is filled
// and starts at 135 degrees, while 1 is an outline starting at 45.
void Pie(State& s, EEL_OBJECT* group, EEL_POINT pen, int32_t r, int q) {
    const bool solid = (q & 0x10) != 0;
    q &= ~0x10;
    // Each start lies 45 degrees before the middle of its quarter: 315 centres it on the positive
    // x side, 45 on smaller y, 135 on the negative x side and 225 on larger y.
    static const int from[] = {315, 45, 135, 225};
    const int start = from[std::clamp(q, 0, 3)];
    std::vector<EEL_POINT> pts;
    // The quarter arc in steps of 5 degrees, closed through the centre.
    for (int a = 0; a <= 90; a += 5) {
        const double t = (start + a) * kPi / 180;
        pts.push_back(EEL_POINT{Trunc(pen.x + r * std::cos(t)), Trunc(pen.y - r * std::sin(t))});
    }
    // The 19 points of the arc, the centre and the first point again make 21.
    pts.push_back(pen);
    pts.push_back(pts.front());
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return;
    EEL_POLYGON& g = e->u.polygon;
    g.points = pts.data();
    g.pointCount = uint32_t(pts.size());
    g.area.width = EEL_MEAS{0, 0, 1.0};
    g.area.lineColour = g.area.fillColour = 0xFFFFFF;
    g.area.areaFlags = (g.area.areaFlags & ~0xFu) | (solid ? 1u : 0u);
    EGF_CalcPolygonMer(e, s.map);
    EEL_PutPolygon(group, e, s.map);
    // The points belong to the vector, so they are detached before the object is destroyed.
    g.points = nullptr;
    g.pointCount = 0;
    EEL_DestroyObject(e);
}

// Runs the step string of one symbol: lines are gathered and put as a single polygon of many
// parts, ellipses and pies are put as they come, and all of it ends up in one group. Width and
// height are the second and third arguments, in cells.
void SymbolLine(State& s, const std::vector<std::string>& t) {
    if (t.size() < 2) return;
    const int n = SEL_OS_atoi(t[1].c_str());
    const Symbol* sym = nullptr;
    for (const Symbol& k : kSymbols)
        if (k.n == n) sym = &k;
    if (!sym || !*sym->ops) return;
    const int32_t sx = Trunc(s.cw * Num(t, 2)), sy = Trunc(s.lh * Num(t, 3));
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!group) return;
    // The pen starts at the right edge of the box, which is why many strings begin with a negative
    // x. Symbol 102 goes down, left, up and right from there and so covers s.x to s.x + sx. This
    // is a local pen; the page's own stays put.
    EEL_POINT pen{Trunc(double(s.x) + sx), s.y};
    std::vector<EEL_POINT> segs;
    std::vector<uint16_t> sizes;
    // Cutting toward zero treats both signs alike, so a step of 8 and one of -8 cancel exactly and
    // outlines close.
    auto dx = [&](int v) { return Trunc(double(v) * sx / 24); };
    auto dy = [&](int v) { return Trunc(double(v) * sy / 24); };
    for (const char* p = sym->ops; *p;) {
        char op = 0;
        int a = 0, b = 0, used = 0;
        if (sscanf(p, " %c %d %d%n", &op, &a, &b, &used) < 2) {
            if (sscanf(p, " %c %d%n", &op, &a, &used) < 2) break;
            b = 0;
        }
        // C has one number, so the first scan stops at the semicolon before it stores used.
        // Without this second scan p would not advance and the loop would not end.
        if (op == 'C') sscanf(p, " %c %d%n", &op, &a, &used);
        p += used;
        while (*p == ';' || *p == ' ') ++p;
        if (op == 'M') {
            pen = EEL_POINT{Trunc(double(pen.x) + dx(a)), Trunc(double(pen.y) + dy(b))};
        } else if (op == 'L') {
            const EEL_POINT to{Trunc(double(pen.x) + dx(a)), Trunc(double(pen.y) + dy(b))};
            segs.push_back(pen);
            segs.push_back(to);
            // Each line is a part of two points, so a move between two lines leaves a gap instead
            // of joining them.
            sizes.push_back(2);
            pen = to;
        } else if (op == 'C') {
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
            // p already stands on the next step, so continue gives up this ellipse and nothing
            // else.
            if (!e) continue;
            e->u.ellipse.centre = pen;
            // The one number is scaled by width and by height separately, so in a box that is not
            // square the circle becomes an ellipse.
            e->u.ellipse.corner = EEL_POINT{Trunc(double(pen.x) + dx(a)), Trunc(double(pen.y) + dy(a))};
            e->u.ellipse.area.width = EEL_MEAS{0, 0, 1.0};
            e->u.ellipse.area.lineColour = 0xFFFFFF;
            e->u.ellipse.area.lineStyle = 0;
            e->u.ellipse.area.areaFlags &= ~0xFu;
            e->u.ellipse.hatchStyle = 1;
            EEL_PutEllipse(group, e, s.map);
            EEL_DestroyObject(e);
        } else if (op == 'P') {
            Pie(s, group, pen, dx(a), b);
        }
    }
    if (!segs.empty()) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        if (e) {
            EEL_POLYGON& g = e->u.polygon;
            g.points = segs.data();
            g.pointCount = uint32_t(segs.size());
            g.partSizes = sizes.data();
            g.partCount = uint32_t(sizes.size());
            g.area.width = EEL_MEAS{0, 0, 1.0};
            g.area.lineColour = 0xFFFFFF;
            g.area.lineStyle = 0;
            g.area.areaFlags &= ~0xFu;
            g.hatchStyle = 1;
            EGF_CalcPolygonMer(e, s.map);
            EEL_PutPolygon(group, e, s.map);
            g.points = nullptr;
            g.partSizes = nullptr;
            g.pointCount = g.partCount = 0;
            EEL_DestroyObject(e);
        }
    }
    // Nothing was put into the group, so it is thrown away rather than left empty in the page.
    if (!group->u.group.first) {
        EEL_DestroyObject(group);
        return;
    }
    // From here on the root owns the group. It is linked in directly, so the root's extent is
    // widened by hand in the next step.
    EEL_AppendObject(s.root, group);
    EEL_ExpandMer(&s.root->u.group.mer, &group->u.group.mer);
}

// The arguments are width and height in cells, a frame flag and a file name, as in "IMAGE 10 5 1
// logo". The name is one token and so ends at the first blank.
void Image(State& s, const std::vector<std::string>& t) {
    const int32_t x1 = s.x, y1 = s.y, x2 = Trunc(s.x + std::trunc(s.cw * Num(t, 1))), y2 = Trunc(s.y + std::trunc(s.lh * Num(t, 2)));
    const bool frame = t.size() > 3 && SEL_OS_atoi(t[3].c_str()) == 1;
    if (t.size() > 4) {
        // Looked for by its name where external references are, its own folder first.
        char found[260] = {};
        snprintf(found, sizeof found, "%s", t[4].c_str());
        FLR_FileSpec spec{};
        OBJ_Object* h = nullptr;
        // found goes in as the name from the page and is then split into folder and name for
        // opening. When it is not located or will not open, h stays null and just the picture is
        // left out.
        if (CFG_LocateXRef(int32_t(kFormat), &s.source, found) == 0) {
            FLR_SplitPath(found, spec.folder, spec.name);
            if (FLR_OpenFile(&spec, FLR_READ, &h) != 0) h = nullptr;
        }
        if (h) {
            if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE)) {
                EEL_PASTE& p = e->u.paste;
                p.rect = EEL_MER{x1, x2, y1, y2};
                p.colour = 0xFFFFFF;
                p.rop = 0;
                p.raster = nullptr;
                p.colourTable = nullptr;
                p.open3 = uint32_t(std::max(0, MPL_GetXres(s.map)));
                p.open4 = uint32_t(std::max(0, MPL_GetYres(s.map)));
                if (PIL_PasteV3Read(h, &p) == 0 && p.raster) {
                    // Set again after the read, so that the place worked out from the cells holds
                    // whatever the read left in p.
                    p.rect = EEL_MER{x1, x2, y1, y2};
                    if (auto* c = static_cast<SEL_CLOR*>(p.colourTable)) {
                        SEL_CLOR* merged = s.colours ? SEL_CLOR_Combine(s.colours, c, 256) : SEL_CLOR_Duplicate(c);
                        if (merged) {
                            // The old table is freed only once the merged one exists; if combining
                            // fails, the page keeps the colours it had.
                            if (s.colours) SEL_CLOR_Free(s.colours);
                            s.colours = merged;
                        }
                    }
                    if (!EEL_PutPaste(s.root, e, s.map)) iEFL_LogError(EFL_LOG_REFUSED, "");
                }
                EEL_FreeObject(e);
            }
            FLR_Close(h);
        }
    }
    // The frame does not depend on the picture: with the flag set it is drawn even when the file
    // was not found.
    if (!frame) return;
    // Five points for four corners, the first repeated to close the frame.
    EEL_POINT pts[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return;
    EEL_POLYLINE& l = e->u.polyline;
    l.points = pts;
    l.pointCount = 5;
    l.line.width = EEL_MEAS{0, 0, 1.0};
    l.line.colour = 0xFFFFFF;
    l.line.lineStyle = 0;
    l.line.lineFlags = (1u << 3) | (1u << 11);
    EGF_CalcPolylineMer(e, s.map);
    if (!EEL_PutPolyline(s.root, e, s.map)) iEFL_LogError(EFL_LOG_REFUSED, "");
    l.points = nullptr;
    l.pointCount = 0;
    EEL_DestroyObject(e);
}

// The third argument has a kind digit, two digits of thickness and an arrow flag. "3201" is a bar
// of kind 3 at 20 percent, with the flag set but unused, as only lines have arrows. Without the
// argument a solid bar of 10 is drawn; fewer than four characters give a line of 10 without an
// arrow.
void Draw(State& s, const std::vector<std::string>& t) {
    const double tx = s.cw * Num(t, 1), ty = s.lh * Num(t, 2);
    const std::string spec = t.size() > 3 ? t[3] : std::string();
    const bool hasSpec = !spec.empty();
    const bool longSpec = spec.size() >= 4;
    const char kind = longSpec ? spec[0] : '7';
    const int pp = longSpec ? SEL_OS_atoi(spec.substr(1, 2).c_str()) : 10;
    const bool arrow = longSpec && spec[3] == '1';
    const bool bar = !hasSpec || (longSpec && kind >= '1' && kind <= '7');
    if (bar) {
        // Half the thickness, as pp is a percentage of the line height: with pp 20 and a line
        // height of 50, h is 5 and the bar runs from 5 above the pen to 5 below.
        const double h = pp / 200.0 * s.lh;
        // A bar lies along the pen's row and takes only its x from the target.
        EEL_POINT pts[4] = {{s.x, Trunc(s.y - h)}, {s.x, Trunc(s.y + h)}, {Trunc(tx), Trunc(s.y + h)}, {Trunc(tx), Trunc(s.y - h)}};
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        if (e) {
            EEL_POLYGON& g = e->u.polygon;
            g.points = pts;
            g.pointCount = 4;
            g.area.width = EEL_MEAS{0, 0, 0.0};
            g.area.lineColour = g.area.fillColour = 0xFFFFFF;
            g.area.lineStyle = 0;
            static const uint32_t hatch[] = {3, 2, 6, 1, 5, 4};
            if (hasSpec && kind >= '1' && kind <= '6') {
                g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 2u;
                // Kinds 1 to 6 index the table from 0, so '3' gives hatch 6. Kind 7 and the
                // missing argument take the solid branch.
                g.hatchStyle = hatch[kind - '1'];
            } else {
                g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 1u;
            }
            EGF_CalcPolygonMer(e, s.map);
            if (!EEL_PutPolygon(s.root, e, s.map)) iEFL_LogError(EFL_LOG_REFUSED, "");
            g.points = nullptr;
            g.pointCount = 0;
            EEL_DestroyObject(e);
        }
    } else if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE)) {
        EEL_LINE& l = e->u.line;
        l.start = EEL_POINT{s.x, s.y};
        l.end = EEL_POINT{Trunc(tx), Trunc(ty)};
        // Here the thickness is a percentage of the font size: pp 10 at size 7 gives 0.7.
        l.line.width = EEL_MEAS{0, 0, pp * s.size * 0.01};
        l.line.colour = 0xFFFFFF;
        l.line.lineStyle = 0;
        l.line.lineFlags = (l.line.lineFlags & ~0x7FFu) | (1u << 3);
        EEL_OBJECT* put = EEL_PutLine(s.root, e, s.map);
        if (!put) {
            iEFL_LogError(EFL_LOG_REFUSED, "");
        } else if (arrow) {
            const double ddx = double(l.end.x) - l.start.x, ddy = double(l.end.y) - l.start.y;
            const double a = ddx == 0 && ddy == 0 ? 0 : std::atan2(ddy, ddx);
            const double w = 15 * kPi / 180;
            // Two barbs one cell long, 15 degrees to either side of the line, joined at its end.
            // For a line to the right and a cell 20 wide, both go back by 19 and reach 5 above and
            // below.
            EEL_POINT pts[3] = {{Trunc(l.end.x - std::trunc(s.cw * std::cos(a - w))), Trunc(l.end.y - std::trunc(s.cw * std::sin(a - w)))},
                                l.end,
                                {Trunc(l.end.x - std::trunc(s.cw * std::cos(a + w))), Trunc(l.end.y - std::trunc(s.cw * std::sin(a + w)))}};
            if (EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYLINE)) {
                p->u.polyline.points = pts;
                p->u.polyline.pointCount = 3;
                p->u.polyline.line = l.line;
                p->u.polyline.line.lineFlags = (l.line.lineFlags & ~(0xFFu << 11)) | (1u << 11);
                EGF_CalcPolylineMer(p, s.map);
                if (!EEL_PutPolyline(s.root, p, s.map)) iEFL_LogError(EFL_LOG_REFUSED, "");
                p->u.polyline.points = nullptr;
                p->u.polyline.pointCount = 0;
                EEL_DestroyObject(p);
            }
        }
        EEL_DestroyObject(e);
    }
    // The pen moves to the target whether or not anything could be drawn, so a chain of DRAW lines
    // keeps its shape.
    s.x = Trunc(tx);
    s.y = Trunc(ty);
}

} // namespace

int32_t LinesCounted() { return g_lastLines; }

// Reads one page from the handle's current position up to its PAGE line. With layer and data it
// draws, with neither it only counts. Font, size, version and colours come in through the page
// entry and go back the same way.
int32_t ReadPage(OBJ_Object* layer, OBJ_Object* data, OBJ_Object* handle, int32_t resolution, PageEntry* page) {
    g_read = State{};
    State& s = g_read;
    if ((layer == nullptr) != (data == nullptr)) {
        MSG_LogMsg(-1, kMsgNoDestination, 0, 0);
        return -6402;
    }
    iEFL_InitializeErrorLog();
    std::string sourceName;
    if (layer) {
        if (auto* st = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE))) {
            FLR_GetBaseFilename(st, s.source.name);
            FLR_GetPath(st, s.source.folder);
            sourceName = s.source.name;
        }
    }
    std::memcpy(s.font, page->fontIn, sizeof s.font);
    // A name that fills the whole field comes without a terminator, so the last byte is forced to
    // zero.
    s.font[sizeof s.font - 1] = 0;
    s.size = page->sizeIn >= 1 && page->sizeIn <= 255 ? page->sizeIn : 7;
    s.version = page->version;
    s.colours = static_cast<SEL_CLOR*>(page->colours);
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    // Drawing needs the edit root and the map as well. If either is missing the call still runs to
    // the end of the page and counts.
    if (layer && d && d->root) {
        s.loading = true;
        s.layer = layer;
        s.root = d->root;
        s.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
        if (!s.map) s.loading = false;
    }
    if (s.loading) {
        // The map gets the resolution before Grid and Advance, so cells and measured text share
        // one scale. Without a font from outside, the advance waits for the first FONT line.
        MPL_SetElemMap(resolution, resolution, 0, 0, s.map);
        Grid(s, resolution, resolution);
        if (s.font[0]) Advance(s);
    }
    std::vector<char> buffer(kLineBuffer);
    Keyword keyword = kNone;
    // done is tested first, so no line after PAGE is taken and the next call goes on with the
    // following page.
    while (!s.done && FLR_GetLine(buffer.data(), kLineBuffer, handle)) {
        const std::string line(buffer.data());
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        // A blank line is counted and runs no handler: repeating the keyword before it would
        // draw a bar back to the left edge.
        if (blank) {
            // keyword still holds the line before, so a blank line after VERSION or PAPERSIZE is
            // left out of the count like those lines themselves.
            if (keyword != kVersion && keyword != kPaperSize) ++s.lines;
            continue;
        }
        keyword = Lookup(line);
        if (keyword != kVersion && keyword != kPaperSize) ++s.lines;
        if (keyword == kPage) s.done = true;
        // The number on the line is not looked at. The change alone does not lay the grid anew; it
        // shows in the next Advance, and in Grid when the first font is set.
        if (keyword == kVersion) s.version = 3.0;
        // Counting, PAGE and VERSION are dealt with above this test, so a counting call and a
        // drawing call end at the same line with the same count.
        if (!s.loading) continue;
        const std::vector<std::string> t = Tokens(line);
        switch (keyword) {
        case kMove: Move(s, t); break;
        case kDraw: Draw(s, t); break;
        case kText: Text(s, line); break;
        case kSymbol: SymbolLine(s, t); break;
        case kImage: Image(s, t); break;
        case kFont: Font(s, line); break;
        default: break;
        }
    }
    static_assert(sizeof page->fontOut == sizeof s.font, "font fields of one size");
    std::memcpy(page->fontOut, s.font, sizeof s.font);
    page->sizeOut = s.size;
    // Image may have freed the table that came in, so the entry must get the current pointer.
    page->colours = s.colours;
    page->version = s.version;
    if (layer) iEFL_TerminateErrorLog(sourceName.c_str());
    g_lastLines = s.lines;
    // -1 means no line was counted, as at the end of the file. Three lines and a PAGE give 0 with
    // a count of 4.
    return s.lines >= 1 ? 0 : -1;
}

} // namespace aqua
