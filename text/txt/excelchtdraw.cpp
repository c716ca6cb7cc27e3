// Chart drawing: the frame, plot area, axes, texts and title every chart shares, the value-axis
// scale and labels, and the data of every chart type, into a point-unit metafile.
// Every coordinate is clamped to the picture before it reaches GDI, so stored positions far
// outside it cannot overflow.
#include "excel.h"
#include "excelcht.h"

#include "os/font.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/fnt.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace txt::xls;
namespace gdi = os::gdi;
namespace mf = os::metafile;
namespace fo = os::font;

namespace {

// Red goes in the lowest byte and blue in the third, the order GDI colours use: Rgb(0, 0, 0x80)
// gives 0x800000. Each argument must fit in a byte, since a larger one would spill into its
// neighbour.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
// The line chart's default line colours: the markers' foreground of the first 11 slots.
constexpr uint32_t kLineColours[11] = {Rgb(0, 0, 0x80),    Rgb(0xFF, 0, 0xFF), Rgb(0xFF, 0xFF, 0), Rgb(0, 0xFF, 0xFF),
                                       Rgb(0x80, 0, 0x80), Rgb(0x80, 0, 0),    Rgb(0, 0x80, 0x80), Rgb(0, 0, 0xFF),
                                       Rgb(0, 0xCC, 0xFF), Rgb(0, 0xFF, 0xFF), Rgb(0xCC, 0xFF, 0xCC)};
constexpr int32_t kMaxSteps = 1000;

// The negated test sends NaN as well as zero and negative values to 0, and infinity ends at the
// limit, so the cast sees only values within the picture. The fraction is dropped: 99.9 becomes
// 99.
int32_t Clip(double v, double limit) {
    if (!(v > 0)) return 0;
    return int32_t(v < limit ? v : limit);
}

// A font as the drawing calls need it. The height is kept twice: in twips (1/20 point) for offsets
// such as half a line, and in whole points for the text call.
struct Font {
    int32_t twips, points, weight, italic;
    char face[64];
};

// What each drawing function passes around: the target, the model and the picture's size in
// points. fW and fH are that size divided by 4000, so a stored position times fW or fH is in
// points. It is filled by position in braces, so the order of the members matters.
struct Canvas {
    gdi::HDC dc;
    ExcelReader* r;
    const ChartModel* m;
    double W, H, fW, fH;
    int32_t X(double v) const { return Clip(v, W); }
    int32_t Y(double v) const { return Clip(v, H); }
    Font FontOf(uint16_t index) const {
        Font f{};
        f.twips = XLS_FontHeight(r->fonts, index);
        // Whole-number division drops a half point: 210 twips become 10 points, while twips / 40
        // elsewhere still gives half the height, 5.
        f.points = f.twips / 20;
        f.weight = XLS_FontWeight(r->fonts, index);
        f.italic = XLS_FontItalic(r->fonts, index);
        XLS_FontName(r->fonts, index, f.face, sizeof f.face);
        return f;
    }
    // Corners may come in either order, because they are sorted before clamping. Columns and bars
    // rely on this: a negative value puts the free end on the other side of the base line.
    void Rect(double l, double t, double r, double b, uint32_t style, int32_t width, uint32_t pen, uint32_t fill) const {
        XLS_ChartDrawRect(dc, X(std::fmin(l, r)), Y(std::fmin(t, b)), X(std::fmax(l, r)), Y(std::fmax(t, b)), style, width, pen, fill);
    }
    void Line(double x1, double y1, double x2, double y2, uint32_t pen) const { XLS_ChartDrawLine(dc, X(x1), Y(y1), X(x2), Y(y2), 0, 1, pen); }
    void Text(const char* text, double x, double y, const Font& f, int32_t rotation, uint32_t colour) const {
        XLS_ChartDrawText(dc, text, X(x), Y(y), f.points, f.weight, rotation, f.italic, f.face, colour);
    }
    // A frame over a rectangle in 1/4000 units of the chart.
    void Frame(double x, double y, double w, double h, uint32_t pen, uint32_t fill) const {
        // The sums are made in double, so a large stored position plus its width cannot wrap as
        // the 32-bit fields would. On a chart 400 points wide fW is 0.1, so x 1000 and width 2000
        // give a frame from 100 to 300.
        Rect(x * fW, y * fH, (x + w) * fW, (y + h) * fH, 0, 1, pen, fill);
    }
};

// A legend font for measuring names, or null when the font library cannot make it.
struct Measure {
    // Owned by this object and destroyed with it. It stays null when the face or height is
    // missing, and Width then reports failure, so callers need a layout that works without
    // measured names.
    FontObject* font = nullptr;
    explicit Measure(const Font& f) {
        // Without a face and a height there is nothing to measure with.
        if (!f.face[0] || f.points <= 0) return;
        // Fields not set below stay zero. The face name is cut to the size of its field and is
        // terminated in any case.
        FontSpec spec{};
        std::snprintf(spec.faceName, sizeof spec.faceName, "%s", f.face);
        spec.height = float(f.points);
        spec.weight = f.weight;
        spec.italic = f.italic;
        spec.widthFactor = 1;
        font = FNT_FontCreate(&spec);
    }
    ~Measure() {
        if (font) FNT_FontDestroy(font);
    }
    // A copy would hold the same font pointer, and both destructors would destroy it.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    // The text's width in points; false when it cannot be measured.
    bool Width(const char* text, double* out) const {
        float w = 0;
        // The order matters: the font and the text are tested for null before strlen and the
        // library call use them. A nonzero return or a width that is not finite counts as failure
        // and leaves the output untouched.
        if (!font || !text || FNT_FontGetStringWidth(font, text, int32_t(std::strlen(text)), 0, &w) != 0 || !std::isfinite(w))
            return false;
        *out = w;
        return true;
    }
};

// Pen styles run from 0 (solid) to 5 (no line); a stored pattern above 5 is drawn solid.
uint32_t PenStyle(uint16_t pattern) { return pattern <= 5 ? pattern : 0; }
// Limits a stored weight to 0 to 3, so -1 becomes 0 and 7 becomes 3.
int32_t PenWidth(int16_t weight) { return weight < 0 ? 0 : weight > 3 ? 3 : weight; }
// The sign carries the side. Callers add the length away from the plot, so 3 points outward and -3
// points into it; 0 leaves a line of no length. Kinds other than 0 and 1 are drawn outward.
int32_t TickLength(uint8_t major) { return major == 0 ? 0 : major == 1 ? -3 : 3; }

// Label alignment and angle from a tick label rotation.
void LabelStyle(uint16_t rotation, uint32_t* align, int32_t* angle) {
    // Upright labels are centred on their tick. Slanted ones are aligned by the end that meets it:
    // rotations 1 to 90 are used as they are, larger ones count downward from 90, so 135 becomes
    // -45 degrees.
    if (rotation == 0) *align = fo::TA_CENTER, *angle = 0;
    else if (rotation <= 90) *align = fo::TA_RIGHT, *angle = rotation;
    else *align = fo::TA_LEFT, *angle = 90 - int32_t(rotation);
}

// Takes tenths, so 3 gives "30%". Values outside 0 to 10 are held at the ends, which keeps the
// text within the 8 bytes the output must have.
void Percent(char* out, int32_t i) {
    if (i <= 0) std::snprintf(out, 8, "0%%");
    else if (i >= 10) std::snprintf(out, 8, "100%%");
    else std::snprintf(out, 8, "%d0%%", i);
}

// A borrowed view of an array the model owns; nothing here frees it. A null pointer comes with a
// count of 0, so loops bounded by n need no null test.
struct Values {
    const double* v;
    uint32_t n;
};

// A series' values: the cells its formula collected, else the chart's own cache.
Values SeriesValues(const ChartModel* m, uint32_t s) {
    const ChartSeries& e = m->series[s];
    // Series 0 decides the source for every series, so collected and cached data are not mixed in
    // one chart. If series 0 has collected cells and series 2 has none, series 2 is empty even
    // when it has a cache.
    if (m->series[0].collectedValueCount) return {e.collectedValues, e.collectedValues ? e.collectedValueCount : 0u};
    // The cache is indexed by row and carries no length of its own; it must hold at least rowLimit
    // entries.
    if (e.cachedValues) return {e.cachedValues, m->rowLimit};
    return {nullptr, 0};
}

// Series 0's category j: collected, cached, or its number counting from 1.
const char* Category(const ChartModel* m, uint32_t j, char* own) {
    // The result points into the model or into own, so it lasts only until the next call with the
    // same buffer. own needs 16 bytes, enough for the ten digits of the largest number.
    const ChartSeries& e = m->series[0];
    // Once series 0 has collected categories, a missing text or an index past the end gives an
    // empty label and does not fall back to the cache or to numbers.
    if (e.collectedCategoryCount) return j < e.collectedCategoryCount && e.collectedCategoryTexts[j] ? e.collectedCategoryTexts[j] : "";
    // The first cached text decides whether the cache is used at all: if row 0 has none, the
    // categories are numbered, even when later rows have texts.
    if (e.cachedCategoryTexts && m->rowLimit && e.cachedCategoryTexts[0])
        return j < m->rowLimit && e.cachedCategoryTexts[j] ? e.cachedCategoryTexts[j] : "";
    std::snprintf(own, 16, "%u", j + 1);
    return own;
}

// Gives an empty string for an unnamed series, so callers can measure and draw the result without
// a null test.
const char* SeriesName(const ChartModel* m, uint32_t s) { return m->series[s].name ? m->series[s].name : ""; }

// The value axis as drawn. Loops run from 0 to steps inclusive: 5 steps make six ticks, and -1
// makes the loop draw nothing.
struct Scale {
    double minimum, maximum, unit;
    int32_t steps;
};

// The automatic scale of the range, then the value range stored for axis 1.
Scale ValueScale(const ChartModel* m, double largest, double smallest) {
    Scale s{};
    XLS_ChartAxisScale(&s.unit, &s.maximum, largest, smallest, &s.minimum);
    const ChartAxis& a = m->axes[1];
    // A set bit in rangeFlags means automatic, so the stored number replaces the computed one only
    // where the bit is clear. The three bits work independently: an automatic 0 to 100 by 10 with
    // a stored maximum of 50 becomes 0 to 50 by 10.
    if (!(a.rangeFlags & 1)) s.minimum = a.minimum;
    if (!(a.rangeFlags & 2)) s.maximum = a.maximum;
    if (!(a.rangeFlags & 4)) s.unit = a.majorUnit;
    const double n = s.unit > 0 ? (s.maximum - s.minimum) / s.unit : -1;
    // A unit that is not positive, a reversed range and NaN all end as -1. The bound is tested
    // before the cast, so a huge quotient cannot overflow it. A part step is dropped: 0 to 50 by
    // 20 gives 2 steps, with labels 0, 20 and 40.
    s.steps = n >= 0 ? (n < kMaxSteps ? int32_t(n) : kMaxSteps) : -1;
    return s;
}

// Starts inverted so that the first value sets both ends, which is why Add uses two separate
// tests. NaN fails both and is ignored. A range that got no value keeps largest below zero and
// smallest above it, which XLS_ChartAxisScale turns into its default axis from 0 to 1.
struct Range {
    double largest = -1e11, smallest = 1e11;
    void Add(double v) {
        if (v > largest) largest = v;
        if (v < smallest) smallest = v;
    }
};

// Every value, or with stacking every value and every point's sum over the series.
Range DataRange(const ChartModel* m, bool stacked, bool singles) {
    Range g;
    const uint32_t S = m->seriesCount < kChartSeries ? m->seriesCount : kChartSeries;
    if (!stacked) {
        for (uint32_t s = 0; s < S; ++s) {
            const Values v = SeriesValues(m, s);
            for (uint32_t j = 0; j < v.n; ++j) g.Add(v.v[j]);
        }
        return g;
    }
    // With stacking, series 0 sets the number of points. Shorter series count as 0 where they end,
    // and points beyond series 0 are not looked at.
    const uint32_t n = SeriesValues(m, 0).n;
    for (uint32_t j = 0; j < n; ++j) {
        double sum = 0;
        for (uint32_t s = 0; s < S; ++s) {
            const Values v = SeriesValues(m, s);
            const double x = j < v.n ? v.v[j] : 0;
            // Columns and bars ask for the single values too, because a negative value there
            // starts again from the base line. With 8 and -5 the sum is 3, yet the column reaches
            // 8, so a range of sums alone would make the axis too short.
            if (singles) g.Add(x);
            sum += x;
        }
        g.Add(sum);
    }
    return g;
}

// Signed total of one point over the series, with missing points taken as 0. It is the divisor for
// percentage charts, so callers must handle a total of 0 before or while dividing.
double PointSum(const ChartModel* m, uint32_t S, uint32_t j) {
    double sum = 0;
    for (uint32_t s = 0; s < S; ++s) {
        const Values v = SeriesValues(m, s);
        if (j < v.n) sum += v.v[j];
    }
    return sum;
}

// Tells VerticalValueAxis which chart it serves. The geometry is the same for all three kinds;
// only the alignment and angle of the labels differ.
enum class AxisOf { columns, lines, areas };

// The vertical value axis of columns, lines and areas: gridlines, ticks and labels.
void VerticalValueAxis(const Canvas& c, const Scale& s, bool percent, AxisOf kind) {
    const ChartModel* m = c.m;
    const ChartAxis& a = m->axes[1];
    const double left = m->plotX * c.fW, right = (m->plotX + m->plotWidth) * c.fW;
    const double bottom = (m->plotY + m->plotHeight) * c.fH, height = m->plotHeight * c.fH;
    const Font f = c.FontOf(a.font);
    uint32_t align = 0;
    int32_t angle = 0;
    LabelStyle(a.tick.rotation, &align, &angle);
    // Area charts ignore the stored label rotation.
    if (kind == AxisOf::areas) angle = 0, align = percent ? fo::TA_RIGHT : fo::TA_CENTER;
    if (kind == AxisOf::lines && percent) align = fo::TA_RIGHT;
    // Alignment is state of the device context and lasts until it is set again, so every block
    // that draws text sets its own first.
    fo::SetTextAlign(c.dc, align | fo::TA_TOP);
    const int32_t t = TickLength(a.tick.major);
    char label[64];
    // A percentage axis has ten steps of 10% whatever the value scale says.
    const int32_t steps = percent ? 10 : s.steps;
    // A flat or reversed range gives a scale of 0: nothing is divided by zero and the ticks fall
    // together at the bottom.
    const double scale = s.maximum > s.minimum ? height / (s.maximum - s.minimum) : 0;
    for (int32_t i = 0; i <= steps; ++i) {
        const double y = percent ? bottom - i * height * 0.1 : bottom - i * s.unit * scale;
        // Step 0 gets no gridline, as it would lie on the edge of the plot where the axis line is.
        if (a.majorGridlines == 1 && i > 0) c.Line(left, y, right, y, a.lines[1].colour);
        c.Line(left - t, y, left, y, a.lines[0].colour);
        if (percent) {
            Percent(label, i);
            c.Text(label, left - 5, y - f.twips / 40, f, angle, a.tick.labelColour);
        } else {
            XLS_ChartFormatValue(label, s.minimum + i * s.unit, s.unit);
            // Works out to two thirds of the way from the picture's left edge to the plot: with
            // plotX 600 on a 400 point picture the plot starts at 60 and the label stands at 40.
            // Subtracting twips / 40 lifts the text by half its height, so it is centred on the
            // tick.
            c.Text(label, m->plotX * c.W * 0.0005 / 3, y - f.twips / 40, f, angle, a.tick.labelColour);
        }
    }
}

// A chart without a legend stores no legend rectangle (drawn anyway, its entries would pile up
// in the picture's corner).
bool HasLegend(const ChartLegend& L) { return L.width && L.height; }

// The legend with square keys, one entry per series.
void SquareLegend(const Canvas& c, bool columns) {
    const ChartModel* m = c.m;
    const ChartLegend& L = m->legend;
    if (!HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(c.dc, fo::TA_LEFT | fo::TA_TOP);
    const Font f = c.FontOf(L.font);
    const int32_t h = f.points, k = h / 3;
    // The legend is divided by columnLimit, not by the number of series drawn, so the two can
    // differ. The loop below also tests N, as it is a divisor.
    const uint32_t S = m->seriesCount < kChartSeries ? m->seriesCount : kChartSeries, N = m->columnLimit;
    const bool across = L.kind == 0 || L.kind == 2;
    for (uint32_t e = 0; e < S && N; ++e) {
        double cx, cy, tx;
        if (across) {
            // The product is made in 64 bits, since width times e could exceed 32. With x 1000,
            // width 1200 and N 3, entry 1 starts at 1400; its key is centred a sixth of the slot
            // further on, near 1467, and its name starts at a third, near 1533.
            const int64_t start = int64_t(L.x) + int64_t(L.width) * e / N, size = L.width / N;
            cx = (start + size / 6.0) * c.fW, cy = (L.y + L.height * 0.5) * c.fH, tx = (start + size / 3.0) * c.fW;
        } else {
            const int64_t start = int64_t(L.y) + int64_t(L.height) * e / N, size = L.height / N;
            cx = (L.x + L.width * 0.125) * c.fW, cy = (start + size * 0.5) * c.fH, tx = (L.x + L.width * 0.25) * c.fW;
        }
        const ChartSeries& s = m->series[e];
        // The centre is clamped first and the square built around it, so a key far outside the
        // picture still shows at the edge and does not shrink to nothing.
        const int32_t x = c.X(cx), y = c.Y(cy);
        const uint32_t style = columns && s.line.present ? PenStyle(s.line.pattern) : 0;
        c.Rect(x - k, y - k, x + k, y + k, style, 1, s.line.colour, s.area.foreground);
        c.Text(SeriesName(m, e), tx, y - h / 2, f, L.text.rotation, L.text.colour);
    }
}

// Keeps loops within the fixed series array when the model's count is larger than its slots.
uint32_t SeriesCount(const ChartModel* m) { return m->seriesCount < kChartSeries ? m->seriesCount : kChartSeries; }

// The plot of charts whose points run across it (lines and areas): the value scale over the
// data and where a category and a value go.
struct PointPlot {
    // s is the value scale, pw and ph the plot's size in points, k the points per unit of value,
    // zero the height at which value 0 lies, and x0 and dx the first point and the distance to the
    // next. A value v is drawn at zero - v * k.
    Scale s;
    double pw, ph, left, top, bottom, k, zero, dx, x0;
};

PointPlot PointPlotOf(const Canvas& c, bool stacked) {
    const ChartModel* m = c.m;
    const uint32_t R = m->rowLimit;
    const Range g = DataRange(m, stacked, false);
    PointPlot p{};
    p.s = ValueScale(m, g.largest, g.smallest);
    p.pw = m->plotWidth * c.fW, p.ph = m->plotHeight * c.fH, p.left = m->plotX * c.fW, p.top = m->plotY * c.fH;
    p.bottom = p.top + p.ph;
    const double span = p.s.maximum - p.s.minimum;
    p.k = span > 0 ? p.ph / span : 0;
    // Measured down from the top by the maximum's share of the span: on a scale of -50 to 100 the
    // zero line lies two thirds of the way down. When the minimum is above 0 it falls below the
    // plot, which keeps zero - v * k right: the minimum itself then lands exactly on the bottom
    // edge.
    p.zero = span > 0 ? (m->plotY + m->plotHeight * p.s.maximum / span) * c.fH : p.bottom;
    // A single point stands in the middle of the plot.
    p.dx = R > 1 ? p.pw / (R - 1) : 0, p.x0 = R > 1 ? p.left : p.left + p.pw * 0.5;
    return p;
}


}  // namespace

// Picks round axis limits from the signs of the two values: a span is brought to a standard size
// by powers of ten, a unit is chosen from a small table and scaled back, and the limits are then
// set on multiples of that unit. Data far from zero in relation to its spread gets an axis that
// does not include zero.
void XLS_ChartAxisScale(double* unit, double* maximum, double largest, double smallest, double* minimum) {
    // Brings a span into a ladder's bounds and picks its unit, scaled back.
    const auto ladder = [](double s, double low, double high, const double (&steps)[3], const double (&units)[3], double* normal) {
        // Counts the powers of ten moved so the unit can be scaled back. The limit of 400 covers
        // the whole range of a double and still ends the loops for spans that scaling never brings
        // into bounds, such as infinity.
        int32_t up = 0, down = 0;
        while (s < low && up < 400) s *= 10, ++up;
        while (s > high && down < 400) s *= 0.1, ++down;
        *normal = s;
        // The thresholds stand from large to small and the first entry is not read. For a span of
        // 87 brought to 8.7, neither threshold of the wide table applies, so the unit is 1, scaled
        // back to 10.
        const double u = s < steps[2] ? units[2] : s < steps[1] ? units[1] : units[0];
        return u / std::pow(10.0, up) * std::pow(10.0, down);
    };
    const double wideAt[3] = {0, 4.761905, 1.904762}, wide[3] = {1, 0.5, 0.2};
    const double crossAt[3] = {0, 4.545455, 1.818182}, cross[3] = {1, 0.5, 0.2};
    const double narrowAt[3] = {0, 0.634921, 0.31746}, narrow[3] = {0.2, 0.1, 0.05};
    const double M = largest, m = smallest;
    double s = 0, U = 0.1, lo = 0, hi = 1;
    // Holds for data that is all zero, and for the inverted range DataRange returns without
    // values. It must come first: the next branch divides by the largest value, which is above 0
    // only because of this test.
    if (m >= 0 && M <= 0) {
        U = 0.1, lo = 0, hi = 1;
    } else if (m >= 0) {
        // Below five sixths, the smallest value is far enough from the largest for the axis to
        // start at 0. Equal values are taken here too, since their span of 0 would give the other
        // branch nothing to scale.
        if (m / M < 0.833333 || m == M) {
            U = ladder(M, 0.952381, 9.523809, wideAt, wide, &s);
            hi = (std::trunc(M / U) + 1) * U, lo = 0;
            // Adds a unit when the largest value comes too close to the top. For 87 the unit is 10
            // and the limit first 90; 8.7 is more than 9 * 0.952381 = 8.57, so the axis ends at
            // 100.
            if (s > (std::trunc(s) + 1) * 0.952381) hi += U;
        } else {
            // Here the unit comes from the spread alone. For 90 to 100 the spread of 10 becomes 1,
            // the unit 2, and the axis runs from 86 to 102: one unit past the top value and two
            // below the bottom one.
            U = ladder(M - m, 0.126984, 1.269841, narrowAt, narrow, &s);
            hi = (std::trunc(M / U) + 1) * U, lo = std::trunc(m / U) * U - 2 * U;
        }
    } else if (M > 0) {
        // Truncation goes toward zero on both sides, so one more unit is needed at each end to
        // enclose the data. For -30 to 50 the span of 80 gives unit 10 and an axis from -40 to 60.
        U = ladder(M - m, 0.909091, 9.090909, crossAt, cross, &s);
        lo = std::trunc(m / U) * U - U, hi = (std::trunc(M / U) + 1) * U;
        // Both tests ask whether less than a twentieth of the data's span is left between the
        // extreme value and its limit, and add a unit if so.
        if ((20 * hi + m) / 21 < M) hi += U;
        if ((20 * std::fabs(lo) - M) / 21 < std::fabs(m)) lo -= U;
    } else {
        // Only data without positive values gets here. Dividing by the smallest is possible
        // because it is below 0, and the ratio decides as above whether the axis reaches 0, now as
        // its upper end.
        if (M / m < 0.833333 || M == m) {
            U = ladder(-m, 0.952381, 9.523809, wideAt, wide, &s);
            lo = std::trunc(m / U) * U - U, hi = 0;
            if (std::fabs(s) > (std::trunc(std::fabs(s)) + 1) * 0.95238) lo -= U;
        } else {
            U = ladder(M - m, 0.126984, 1.269841, narrowAt, narrow, &s);
            // For -100 to -90 the unit is 2, and the axis runs from -102 to -84.
            hi = (3 - std::trunc(std::fabs(M) / U)) * U, lo = -(std::trunc(std::fabs(m) / U) * U) - U;
        }
    }
    *unit = U, *maximum = hi, *minimum = lo;
}

// The unit decides the number of decimals, so all labels of one axis agree. Values that are not
// finite are written as "0".
void XLS_ChartFormatValue(char* out, double value, double unit) {
    if (unit == 0 || value == 0 || !std::isfinite(value)) {
        std::snprintf(out, 4, "0");
        return;
    }
    if (unit >= 1) {
        // The bound keeps the cast inside the range of a 64-bit integer; a larger magnitude is
        // written as 0.
        std::snprintf(out, 32, "%lld", std::fabs(value) < 9e18 ? (long long)std::trunc(value) : 0LL);
        return;
    }
    int32_t k = 0;
    // Counts the decimals the unit needs, six at most: 0.05 grows to 0.5 and then 5, which makes
    // two.
    for (double u = std::fabs(unit); u < 1 && k < 6; u *= 10) ++k;
    // The width makes room for a leading digit, the point and, below zero, the sign. The bound on
    // the value limits the digits before the point, so the text fits the 64 bytes the caller
    // gives.
    std::snprintf(out, 64, "%*.*f", k + (value < 0 ? 3 : 2), k, std::fabs(value) < 1e15 ? value : 0.0);
}

void XLS_ChartDrawColumns(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    // Both limits are divisors in the layout below, so a chart without rows or columns draws
    // nothing.
    if (!R || !C) return;
    // Bit 2 stacks the series; bits 2 and 4 together stack them as shares of 100%. So full implies
    // stacked, and the branches below rely on that.
    const bool stacked = m->barFlags & 2, full = (m->barFlags & 6) == 6;
    const Range g = DataRange(m, stacked, true);
    Scale s = ValueScale(m, g.largest, g.smallest);
    const double groups = stacked ? 1 : C, pw = m->plotWidth * c.fW, ph = m->plotHeight * c.fH;
    const double left = m->plotX * c.fW, top = m->plotY * c.fH;
    // Each point gets an equal slot sw, shared by its columns and a gap given in percent of one
    // column's width. With a 400 point plot, 4 points, 2 columns and a gap of 150, the slot is
    // 100, a column 100 / 3.5 = 28.6, and hg leaves 21.4 free on either side.
    const double sw = pw / R, bw = sw / (m->barGap * 0.01 + groups), cw = groups * bw, hg = (sw - cw) * 0.5;
    const double scale = s.maximum > s.minimum ? ph / (s.maximum - s.minimum) : 0, x0 = left + hg;
    // Must be drawn before the block below sets s.minimum to 0, because the labels count from the
    // real minimum.
    VerticalValueAxis(c, s, full, AxisOf::columns);
    double base = top + ph;
    if (s.minimum < 0) {
        // With negative values the columns stand on the zero line: on a scale of -40 to 60 it lies
        // 60% down the plot. Setting the minimum to 0 afterwards makes each height simply value
        // times scale; scale itself was fixed before and still covers the whole range.
        if (s.maximum > s.minimum) base = (m->plotHeight * s.maximum / (s.maximum - s.minimum) + m->plotY) * c.fH;
        s.minimum = 0;
    }
    const auto pen = [&](const ChartSeries& e) { return e.line.present ? PenStyle(e.line.pattern) : 0u; };
    const uint32_t n0 = SeriesValues(m, 0).n;
    if (!stacked) {
        for (uint32_t k = 0; k < S; ++k) {
            const Values v = SeriesValues(m, k);
            for (uint32_t j = 0; j < v.n; ++j) {
                const double x = x0 + j * sw + k * bw;
                c.Rect(x, base, x + bw, base - (v.v[j] - s.minimum) * scale, pen(m->series[k]), 1, m->series[k].line.colour,
                       m->series[k].area.foreground);
            }
        }
    } else {
        for (uint32_t j = 0; j < n0; ++j) {
            const double x = x0 + j * sw, T = PointSum(m, S, j);
            // A point whose values sum to nothing has no shares to draw.
            if (full && T == 0) continue;
            double y = base;
            for (uint32_t k = 0; k < S; ++k) {
                const Values v = SeriesValues(m, k);
                if (j >= v.n) continue;
                double next;
                if (full) {
                    // A share of the full plot height: 30 out of a total of 40 takes three
                    // quarters. Each part starts where the one before it ended.
                    next = y - v.v[j] / T * ph;
                } else {
                    // A negative value starts again at the base line and so hangs below it, not
                    // from the top of the positive parts stacked so far.
                    if (v.v[j] < 0) y = base;
                    next = y - (v.v[j] - s.minimum) * scale;
                }
                c.Rect(x, y, x + bw, next, pen(m->series[k]), 1, m->series[k].line.colour, m->series[k].area.foreground);
                y = next;
            }
        }
    }
    // The category axis.
    const ChartAxis& a = m->axes[0];
    const Font f = c.FontOf(a.font);
    uint32_t align = 0;
    int32_t angle = 0;
    LabelStyle(a.tick.rotation, &align, &angle);
    fo::SetTextAlign(dc, align | fo::TA_TOP);
    const int32_t t = TickLength(a.tick.major);
    char own[16];
    // Runs one past the last point, because ticks stand on the borders between slots and the last
    // slot needs its closing one. Labels and gridlines are left out for that extra round.
    for (uint32_t j = 0; j <= n0; ++j) {
        const double x = x0 + j * sw;
        if (j < n0) {
            c.Text(Category(m, j, own), x + cw * 0.5, base + 5, f, angle, a.tick.labelColour);
            if (a.majorGridlines) c.Line(x - hg, base, x - hg, top, a.lines[1].colour);
        }
        c.Line(x - hg, base, x - hg, base + t, a.lines[0].colour);
    }
    SquareLegend(c, true);
}

// The column chart turned on its side: values run left to right and categories upward from the
// bottom of the plot. Stacking, shares and the moved base line follow the same rules as in
// XLS_ChartDrawColumns.
void XLS_ChartDrawBars(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    if (!R || !C) return;
    const bool stacked = m->barFlags & 2, full = (m->barFlags & 6) == 6;
    const Range g = DataRange(m, stacked, true);
    Scale s = ValueScale(m, g.largest, g.smallest);
    const double groups = stacked ? 1 : C, pw = m->plotWidth * c.fW, ph = m->plotHeight * c.fH;
    const double left = m->plotX * c.fW, top = m->plotY * c.fH, bottom = top + ph, right = left + pw;
    const double sh = ph / R, bh = sh / (m->barGap * 0.01 + groups), ch = groups * bh, hg = (sh - ch) * 0.5;
    const double scale = s.maximum > s.minimum ? pw / (s.maximum - s.minimum) : 0, y0 = bottom - hg;
    // The value axis along the bottom.
    {
        const ChartAxis& a = m->axes[1];
        const Font f = c.FontOf(a.font);
        int32_t angle = a.tick.rotation > 90 ? 90 - int32_t(a.tick.rotation) : a.tick.rotation;
        fo::SetTextAlign(dc, fo::TA_CENTER | fo::TA_TOP);
        // A percentage chart has five steps of 20% here, so Percent is called with twice the step
        // number.
        const int32_t t = TickLength(a.tick.major), steps = full ? 5 : s.steps;
        char label[64];
        for (int32_t i = 0; i <= steps; ++i) {
            const double x = full ? left + i * pw * 0.2 : left + i * s.unit * scale;
            if (full) {
                Percent(label, 2 * i);
                c.Text(label, x, bottom + 3, f, angle, a.tick.labelColour);
            } else {
                XLS_ChartFormatValue(label, s.minimum + i * s.unit, s.unit);
                // Value labels stand a third of the way from the plot's bottom to the picture's;
                // percentage labels stay 3 points below the plot.
                c.Text(label, x, bottom + (H - bottom) / 3, f, angle, a.tick.labelColour);
            }
            if (a.majorGridlines == 1 && i > 0) c.Line(x, top, x, bottom, a.lines[1].colour);
            c.Line(x, bottom, x, bottom + t, a.lines[0].colour);
        }
    }
    double x0 = left;
    if (s.minimum < 0) {
        // Bars start at the zero line, which gets a line of its own: for -40 to 60 it lies 40% in
        // from the left. The minimum becomes 0 only now, after the axis above has used it for its
        // labels.
        if (s.maximum > s.minimum) x0 = (m->plotWidth * -s.minimum / (s.maximum - s.minimum) + m->plotX) * c.fW;
        c.Line(x0, top, x0, bottom, m->axes[1].lines[0].colour);
        s.minimum = 0;
    }
    const uint32_t n0 = SeriesValues(m, 0).n;
    if (!stacked) {
        for (uint32_t k = 0; k < S; ++k) {
            const Values v = SeriesValues(m, k);
            for (uint32_t j = 0; j < v.n; ++j) {
                const double y = y0 - j * sh;
                // Series 0 is the lowest bar of its group and each further series lies one bar
                // height above it, as y falls going up the picture.
                c.Rect(x0, y - k * bh, x0 + (v.v[j] - s.minimum) * scale, y - (k + 1) * bh, 0, 1, m->series[k].line.colour,
                       m->series[k].area.foreground);
            }
        }
    } else {
        for (uint32_t j = 0; j < n0; ++j) {
            const double y = y0 - j * sh, T = PointSum(m, S, j);
            if (full && T == 0) continue;
            double x = x0;
            for (uint32_t k = 0; k < S; ++k) {
                const Values v = SeriesValues(m, k);
                if (j >= v.n) continue;
                double next;
                if (full) {
                    next = x + v.v[j] / T * pw;
                } else {
                    if (v.v[j] < 0) x = x0;
                    next = x + (v.v[j] - s.minimum) * scale;
                }
                c.Rect(x, y, next, y - bh, 0, 1, m->series[k].line.colour, m->series[k].area.foreground);
                x = next;
            }
        }
    }
    const ChartAxis& a = m->axes[0];
    const Font f = c.FontOf(a.font);
    const int32_t angle = a.tick.rotation > 90 ? 90 - int32_t(a.tick.rotation) : a.tick.rotation;
    fo::SetTextAlign(dc, fo::TA_RIGHT | fo::TA_TOP);
    const int32_t t = TickLength(a.tick.major);
    char own[16];
    for (uint32_t j = 0; j <= n0; ++j) {
        const double y = y0 - j * sh;
        if (j < n0) {
            c.Text(Category(m, j, own), x0 - 8, y - ch * 0.5 - f.twips * 0.025, f, angle, a.tick.labelColour);
            if (a.majorGridlines) c.Line(left, y + hg, right, y + hg, a.lines[1].colour);
        }
        // Ticks stand on the base line, so with negative values they move to the zero line along
        // with the category labels.
        c.Line(x0 - t, y + hg, x0, y + hg, a.lines[0].colour);
    }
    SquareLegend(c, false);
}

void XLS_ChartDrawLines(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    if (!R || !C) return;
    const bool stacked = m->lineFlags & 1, full = (m->lineFlags & 3) == 3;
    const PointPlot p = PointPlotOf(c, stacked);
    const Scale& s = p.s;
    const double ph = p.ph, top = p.top, bottom = p.bottom;
    const double dx = p.dx, x0 = p.x0, k = p.k, zero = p.zero;
    VerticalValueAxis(c, s, (m->lineFlags & 2) != 0, AxisOf::lines);
    const uint32_t n0 = SeriesValues(m, 0).n;
    // The category axis.
    {
        const ChartAxis& a = m->axes[0];
        // The category axis moves up to the zero line only when the scale really crosses zero;
        // otherwise it stays at the bottom, since zero may lie outside the plot.
        const double yb = s.minimum < 0 && s.maximum > 0 ? zero : bottom;
        const Font f = c.FontOf(a.font);
        uint32_t align = 0;
        int32_t angle = 0;
        LabelStyle(a.tick.rotation, &align, &angle);
        fo::SetTextAlign(dc, align | fo::TA_TOP);
        const int32_t t = TickLength(a.tick.major);
        char own[16];
        for (uint32_t j = 0; j < n0; ++j) {
            const double x = x0 + j * dx;
            c.Text(Category(m, j, own), x, yb + 5, f, angle, a.tick.labelColour);
            if (a.majorGridlines) c.Line(x, yb, x, top, a.lines[1].colour);
            c.Line(x, yb, x, yb + t, a.lines[0].colour);
        }
    }
    // Series 0's marker flags decide for every series.
    const bool markers = m->series[0].marker.flags != 0;
    // A series without a stored line format takes the default colour of its slot; the table has 11
    // entries, so slot 11 uses the first one again.
    const auto colour = [&](uint32_t e) { return m->series[e].line.present ? m->series[e].line.colour : kLineColours[e % 11]; };
    const auto marker = [&](uint32_t e, double x, double y) {
        if (!markers) return;
        const ChartMarkerFormat& f = m->series[e].marker;
        // The centre is clamped before the box is built, so a marker keeps its 4 point size at the
        // picture's edge.
        const int32_t px = c.X(x), py = c.Y(y);
        XLS_ChartDrawMarker(dc, px - 2, py - 2, px + 2, py + 2, 0, 1, f.background, f.foreground, f.kind, f.flags);
    };
    // For each point, the height already taken by the series drawn so far; it starts at zero and
    // is used by percentage charts only. One element is asked for even without points. If it
    // cannot be allocated, percentage lines are drawn flat on the zero line.
    double* shares = static_cast<double*>(RMM_Calloc(n0 ? n0 : 1, sizeof(double)));
    for (uint32_t e = 0; e < S; ++e) {
        const Values v = SeriesValues(m, e);
        const auto y = [&](uint32_t j) {
            if (full) {
                const double T = PointSum(m, S, j);
                // Adds this series' share to those below it. With values 30 and 10 on a 200 point
                // plot the first line stands 150 above zero and the second at 50 + 150 = 200, so
                // the last series runs along the top.
                return T != 0 && shares && j < n0 ? zero - v.v[j] / T * ph - shares[j] : zero;
            }
            if (stacked) {
                double sum = 0;
                for (uint32_t q = 0; q <= e; ++q) {
                    const Values w = SeriesValues(m, q);
                    if (j < w.n) sum += w.v[j];
                }
                return zero - sum * k;
            }
            return zero - v.v[j] * k;
        };
        // A stored axis range can leave values outside the plot. Without stacking, a segment is
        // drawn only when both its ends lie inside; stacked lines are not tested.
        const auto inside = [&](double at) { return stacked || (at >= top && at <= bottom); };
        for (uint32_t j = 0; j < v.n; ++j) {
            const double xa = x0 + j * dx, ya = y(j);
            if (j + 1 < v.n) {
                const double xb = x0 + (j + 1) * dx, yb = y(j + 1);
                if (inside(ya) && inside(yb)) {
                    c.Line(xa, ya, xb, yb, colour(e));
                    marker(e, xa, ya);
                }
            } else if (inside(ya)) {
                marker(e, xa, ya);
            }
        }
        // Must wait until the whole series is drawn: each segment also asks for the height of its
        // next point, which would count this series twice if the shares were raised along the way.
        if (full && shares)
            for (uint32_t j = 0; j < v.n && j < n0; ++j) {
                const double T = PointSum(m, S, j);
                if (T != 0) shares[j] += v.v[j] / T * ph;
            }
    }
    RMM_Free(shares);
    // The legend, one entry under the other.
    const ChartLegend& L = m->legend;
    if (!n0 || !HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(dc, fo::TA_LEFT | fo::TA_TOP);
    const Font f = c.FontOf(L.font);
    // Left margin of the entries when the names cannot all be measured.
    double o = 4;
    {
        // Centred on the widest name when every name can be measured.
        const Measure measure(f);
        // The 19 points are the 16 of the key line and a gap of 3. In a legend 100 points wide
        // with a widest name of 41, the margin is (100 - 19 - 41) / 2 = 20. One name that fails
        // ends the loop and keeps the fixed margin.
        double widest = 0, w = 0;
        bool all = measure.font != nullptr;
        for (uint32_t e = 0; e < S && all; ++e) {
            all = measure.Width(SeriesName(m, e), &w);
            if (w > widest) widest = w;
        }
        if (all) o = (L.width * c.fW - 19 - widest) * 0.5;
    }
    const double rh = L.height * c.fH / C;
    const int32_t keyX = c.X(L.x * c.fW + o);
    for (uint32_t e = 0; e < S; ++e) {
        // Stacked series are listed from the bottom row up, so the legend reads in the same order
        // as the lines. The test on C keeps the unsigned subtraction from wrapping.
        const uint32_t row = stacked ? (e < C ? C - 1 - e : 0) : e;
        const int32_t y = c.Y(L.y * c.fH + rh * 0.5 + row * rh);
        c.Line(keyX, y, keyX + 16, y, colour(e));
        if (markers) {
            const ChartMarkerFormat& mk = m->series[e].marker;
            XLS_ChartDrawMarker(dc, c.X(keyX + 6), c.Y(y - 2), c.X(keyX + 10), c.Y(y + 2), 0, 1, mk.background, mk.foreground, mk.kind,
                                mk.flags);
        }
        c.Text(SeriesName(m, e), keyX + 19, y - f.points / 2, f, L.text.rotation, L.text.colour);
    }
}

namespace {

// Degrees and a full turn as the pictures take them.
constexpr double kTurn = 6.2831852, kDegree = 0.017453292222222222, kQuarter = 1.5707963;

// Sum without signs, so a negative value takes a slice of its size. It is 0 for a series without
// values, and callers skip the slices then.
double Magnitudes(const Values& v) {
    double sum = 0;
    for (uint32_t j = 0; j < v.n; ++j) sum += std::fabs(v.v[j]);
    return sum;
}

// One slice from angle a0 clockwise by its share, in the box, moved by (ex, ey).
void Slice(const Canvas& c, double l, double t, double rr, double b, double cx, double cy, double radius, double a0, double a1,
           double ex, double ey, uint32_t pen, uint32_t fill) {
    // Angles are measured with y upward while picture coordinates grow downward, hence the
    // subtracted sines and ey. The point at a1 goes before the one at a0: a1 is the smaller angle,
    // so going counter-clockwise from the first to the second covers this slice and not the rest
    // of the circle.
    XLS_ChartDrawPieSlice(c.dc, c.X(l + ex), c.Y(t - ey), c.X(rr + ex), c.Y(b - ey), c.X(cx + radius * std::cos(a1) + ex),
                          c.Y(cy - radius * std::sin(a1) - ey), c.X(cx + radius * std::cos(a0) + ex), c.Y(cy - radius * std::sin(a0) - ey),
                          0, 1, pen, fill);
}

// The square-key legend of the circular charts: one entry per category of series 0, in the
// colours of the slot with its number.
void CategoryLegend(const Canvas& c, uint32_t entries, bool pie) {
    const ChartModel* m = c.m;
    const ChartLegend& L = m->legend;
    if (!HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(c.dc, fo::TA_LEFT | fo::TA_TOP);
    const Font f = c.FontOf(L.font);
    const int32_t h = f.points;
    const uint32_t N = m->rowLimit;
    const bool across = L.kind == 0 || L.kind == 2;
    char own[16];
    // Slots are cut by rowLimit, so entries beyond it would fall outside the legend and are
    // dropped.
    for (uint32_t e = 0; e < entries && e < N; ++e) {
        double cx, cy, tx, k = h / 3;
        if (across) {
            const int64_t start = int64_t(L.x) + int64_t(L.width) * e / N, size = L.width / N;
            cx = (start + size / 6.0) * c.fW, cy = (L.y + L.height * 0.5) * c.fH, tx = (start + size * 0.25) * c.fW;
        } else {
            const int64_t start = int64_t(L.y) + int64_t(L.height) * e / N, size = L.height / N;
            cy = (start + size * 0.5) * c.fH;
            if (pie) cx = (L.x + L.width * 0.1) * c.fW, tx = (L.x + L.width * 0.136986301369863) * c.fW, k = h * 0.25;
            else cx = (L.x + L.width * 0.125) * c.fW, tx = (L.x + L.width * 0.25) * c.fW;
        }
        // Colours come from the series slots and start over after the last one: entry 32 looks
        // like entry 0, just as the slices do.
        const ChartSeries& s = m->series[e % kChartSeries];
        const int32_t x = c.X(cx), y = c.Y(cy), ki = int32_t(k);
        c.Rect(x - ki, y - ki, x + ki, y + ki, 0, 1, s.line.colour, s.area.foreground);
        c.Text(Category(m, e, own), tx, y - h / 2, f, L.text.rotation, L.text.colour);
    }
}

// Colour of a series' line, with the same fallback by slot as in the line chart. e must be a valid
// index of the series array.
uint32_t LineColour(const ChartModel* m, uint32_t e) { return m->series[e].line.present ? m->series[e].line.colour : kLineColours[e % 11]; }

}  // namespace

void XLS_ChartDrawArea(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    if (!R || !C) return;
    const bool stacked = m->areaFlags & 1, full = (m->areaFlags & 3) == 3;
    const PointPlot p = PointPlotOf(c, stacked);
    const Scale& s = p.s;
    const double ph = p.ph, k = p.k, y0 = p.zero, dx = p.dx, x0 = p.x0;
    VerticalValueAxis(c, s, full, AxisOf::areas);
    const uint32_t n0 = SeriesValues(m, 0).n;
    double* running = static_cast<double*>(RMM_Calloc(n0 ? n0 : 1, sizeof(double)));
    // Two elements more than there are points, for the corners that close the shape on the zero
    // line. Nothing is painted unless both arrays were allocated, but the axis and legend still
    // are.
    gdi::Point* points = static_cast<gdi::Point*>(RMM_Calloc(n0 + 2, sizeof(gdi::Point)));
    if (running && points) {
        // Starts each point at its full total, from which the loop below takes one series after
        // the other.
        if (stacked)
            for (uint32_t j = 0; j < n0; ++j) running[j] = PointSum(m, S, j);
        for (uint32_t q = 0; q < S; ++q) {
            // Stacked bands are painted from the top series down, each over the one above.
            const uint32_t e = stacked ? S - 1 - q : q;
            const Values v = SeriesValues(m, e);
            // Both arrays are sized by series 0, so a longer series is cut to its length.
            const uint32_t n = v.n < n0 ? v.n : n0;
            if (!n) continue;
            for (uint32_t j = 0; j < n; ++j) {
                double y = y0 - v.v[j] * k;
                if (stacked) {
                    const double T = PointSum(m, S, j);
                    y = full ? (T != 0 ? y0 - running[j] / T * ph : y0) : y0 - running[j] * k;
                    // Leaves the sum of the series still to be painted. With 30 and 10, the second
                    // series is filled up to 40, then 10 is taken off and the first is filled up
                    // to 30 over it, which leaves only the band between them visible.
                    running[j] -= v.v[j];
                }
                points[j] = {c.X(x0 + j * dx), c.Y(y)};
            }
            // Goes straight down from the last point to the zero line and back below the first, so
            // the fill covers everything between the curve and that line.
            points[n] = {c.X(x0 + (n - 1) * dx), c.Y(y0)};
            points[n + 1] = {c.X(x0), c.Y(y0)};
            XLS_ChartDrawPolygon(dc, points, int32_t(n + 2), 0, 1, m->series[e].line.colour, m->series[e].area.foreground);
        }
    }
    RMM_Free(points);
    RMM_Free(running);
    // The category axis on the zero line.
    const ChartAxis& a = m->axes[0];
    const Font f = c.FontOf(a.font);
    fo::SetTextAlign(dc, fo::TA_CENTER | fo::TA_TOP);
    const int32_t t = TickLength(a.tick.major);
    char own[16];
    for (uint32_t j = 0; j < n0; ++j) {
        const double x = x0 + j * dx;
        c.Text(Category(m, j, own), x, y0 + 5, f, 0, a.tick.labelColour);
        c.Line(x, y0, x, y0 + t, a.lines[0].colour);
    }
    // The legend, one entry under the other.
    const ChartLegend& L = m->legend;
    if (!HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(dc, fo::TA_LEFT | fo::TA_TOP);
    const Font lf = c.FontOf(L.font);
    const int32_t h = lf.points, kk = h / 3;
    const int64_t slot = L.height / C;
    for (uint32_t e = 0; e < S; ++e) {
        // With stacking the last series is the top band, so it is listed first.
        const uint32_t row = stacked ? S - 1 - e : e;
        const int32_t x = c.X((L.x + L.width * 0.125) * c.fW), y = c.Y((L.y + slot * row + slot * 0.5) * c.fH);
        c.Rect(x - kk, y - kk, x + kk, y + kk, 0, 1, m->series[e].line.colour, m->series[e].area.foreground);
        c.Text(SeriesName(m, e), (L.x + L.width * 0.25) * c.fW, y - h / 2, lf, L.text.rotation, L.text.colour);
    }
}

void XLS_ChartDrawPie(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    if (!m->rowLimit || !m->columnLimit) return;
    const Values v = SeriesValues(m, 0);
    const double V = Magnitudes(v);
    // The factor 0.000125 is half of 1/4000, giving half the plot's height. It is shrunk so that
    // moved slices still fit: with half a height of 120 and an explosion of 20, the radius is 100
    // and each slice moves out by 20.
    const double E = m->pieExplosion, radius = m->plotHeight * H * 0.000125 / (E * 0.01 + 1), d = E * radius * 0.01;
    const double l = m->plotX * c.fW, t = m->plotY * c.fH, rr = (m->plotX + m->plotWidth) * c.fW, b = (m->plotY + m->plotHeight) * c.fH;
    const double cx = (m->plotX + m->plotWidth * 0.5) * c.fW, cy = (m->plotY + m->plotHeight * 0.5) * c.fH;
    // A series summing to nothing has no slices.
    if (V > 0 && std::isfinite(V) && std::isfinite(radius)) {
        // Starts at the top of the circle, turned clockwise by the stored angle; angles then fall
        // from slice to slice. A value of 25 out of 100 takes a quarter turn.
        double a0 = (90 - m->pieAngle) * kDegree;
        for (uint32_t j = 0; j < v.n; ++j) {
            const double a1 = a0 - std::fabs(v.v[j]) * kTurn / V, mid = a1 + (a0 - a1) * 0.5;
            const ChartSeries& slot = m->series[j % kChartSeries];
            // The box is drawn in by d on each side and every slice is then pushed out by d along
            // its own middle angle, so the slices part evenly from the centre.
            Slice(c, l + d, t + d, rr - d, b - d, cx, cy, radius, a0, a1, d * std::cos(mid), d * std::sin(mid), slot.line.colour,
                  slot.area.foreground);
            a0 = a1;
        }
    }
    const ChartSeries& s0 = m->series[0];
    CategoryLegend(c, s0.collectedCategoryCount ? s0.collectedCategoryCount : v.n, true);
}

void XLS_ChartDrawDoughnut(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m);
    if (!m->rowLimit || !m->columnLimit || !S) return;
    const double R = m->plotHeight * H * 0.000125, K = m->pieHole, L = m->plotX * c.fW, T = m->plotY * c.fH;
    const double cx = L + R, cy = T + R;
    for (uint32_t i = 0; i < S; ++i) {
        const Values v = SeriesValues(m, S - 1 - i);
        // Full pies are painted from the outside in, the last series first, and each smaller one
        // covers the middle of the one before, leaving a ring. With an outer radius of 100, a hole
        // of 50 and two series the radii are 100 and 75.
        const double radius = R - i * (1 - K * 0.01) * R / S, inset = R - radius, V = Magnitudes(v);
        if (!(V > 0) || !std::isfinite(V)) continue;
        double a0 = (90 - m->pieAngle) * kDegree;
        for (uint32_t j = 0; j < v.n; ++j) {
            const double a1 = a0 - std::fabs(v.v[j]) * kTurn / V;
            const ChartSeries& slot = m->series[j % kChartSeries];
            Slice(c, L + inset, T + inset, L + inset + 2 * radius, T + inset + 2 * radius, cx, cy, radius, a0, a1, 0, 0, slot.line.colour,
                  slot.area.foreground);
            a0 = a1;
        }
    }
    const double g = K * 0.01 * R;
    // The hole is a filled shape in the plot area's colour, so it has to come after all the
    // slices. In the example it has a radius of 50, which leaves the inner ring as wide as the
    // outer one.
    XLS_ChartDrawMarker(dc, c.X(cx - g), c.Y(cy - g), c.X(cx + g), c.Y(cy + g), 0, 1, m->plotArea.foreground, 0, 8, 0);
    CategoryLegend(c, SeriesValues(m, 0).n, false);
}

void XLS_ChartDrawScatter(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    if (!R || !C) return;
    const double left = m->plotX * c.fW, right = (m->plotX + m->plotWidth) * c.fW;
    const double top = m->plotY * c.fH, bottom = (m->plotY + m->plotHeight) * c.fH;
    const double pw = m->plotWidth * c.fW, ph = m->plotHeight * c.fH;
    const Range gy = DataRange(m, false, false);
    Range gx;
    for (uint32_t e = 0; e < S; ++e) {
        const ChartSeries& s = m->series[e];
        for (uint32_t j = 0; s.collectedCategoryNumbers && j < s.collectedCategoryCount; ++j) gx.Add(s.collectedCategoryNumbers[j]);
    }
    // The y axis.
    const Scale ys = ValueScale(m, gy.largest, gy.smallest);
    const double ky = ys.maximum > ys.minimum ? ph / (ys.maximum - ys.minimum) : 0;
    {
        const ChartAxis& a = m->axes[1];
        const Font f = c.FontOf(a.font);
        fo::SetTextAlign(dc, fo::TA_RIGHT | fo::TA_TOP);
        const int32_t t = TickLength(a.tick.major);
        // An axis without a number format of its own uses that of the first series' values.
        const uint16_t format = a.numberFormat != 0xFFFF ? a.numberFormat : m->series[0].values.format;
        char label[64];
        for (int32_t i = 0; i <= ys.steps; ++i) {
            const double y = bottom - i * ys.unit * ky;
            label[0] = 0;
            // The buffer is emptied first, so a call that fails and one that writes nothing both
            // lead to the plain format.
            if (XLS_FmtNumberToText(r->formats, format, ys.minimum + i * ys.unit, sizeof label, label) < 0 || !label[0])
                XLS_ChartFormatValue(label, ys.minimum + i * ys.unit, ys.unit);
            c.Text(label, left - 5, y - f.twips / 40, f, 0, a.tick.labelColour);
            if (a.majorGridlines == 1 && i > 0) c.Line(left, y, right, y, a.lines[1].colour);
            c.Line(left - t, y, left, y, a.lines[0].colour);
        }
    }
    // The x axis: equal x values are numbered 1, 2, 3 ... on an axis from 0 to R + 1.
    const bool numbered = !(gx.largest > gx.smallest);
    Scale xs{};
    if (numbered) xs.minimum = 0, xs.maximum = R + 1.0, xs.unit = 1;
    else XLS_ChartAxisScale(&xs.unit, &xs.maximum, gx.largest, gx.smallest, &xs.minimum);
    {
        const ChartAxis& a = m->axes[0];
        // The same rules as in ValueScale, applied to axis 0: a clear bit takes the stored limit
        // or unit, and the steps are bounded.
        if (!(a.rangeFlags & 1)) xs.minimum = a.minimum;
        if (!(a.rangeFlags & 2)) xs.maximum = a.maximum;
        if (!(a.rangeFlags & 4)) xs.unit = a.majorUnit;
        const double n = xs.unit > 0 ? (xs.maximum - xs.minimum) / xs.unit : -1;
        xs.steps = n >= 0 ? (n < kMaxSteps ? int32_t(n) : kMaxSteps) : -1;
    }
    const double kx = xs.maximum > xs.minimum ? pw / (xs.maximum - xs.minimum) : 0;
    {
        const ChartAxis& a = m->axes[0];
        const Font f = c.FontOf(a.font);
        // The x axis moves to the top of the plot when all of the y scale is negative. Adding 0.5
        // before truncation rounds to a whole point.
        const double axis = std::trunc((ys.maximum < 0 ? top : bottom) + 0.5);
        const int32_t t = a.tick.major == 0 ? 0 : a.tick.major == 1 ? -3 : 3;
        fo::SetTextAlign(dc, fo::TA_CENTER | fo::TA_TOP);
        char label[64];
        for (int32_t i = 0; i <= xs.steps; ++i) {
            const double x = left + i * xs.unit * kx;
            if (a.majorGridlines && i > 0) c.Line(x, top, x, bottom, a.lines[1].colour);
            c.Line(x, axis, x, axis + t, a.lines[0].colour);
            XLS_ChartFormatValue(label, xs.minimum + i * xs.unit, xs.unit);
            c.Text(label, x, axis + 5, f, 0, a.tick.labelColour);
        }
    }
    const auto pattern = [&](uint32_t e) {
        // A series without a line format follows the one stored for the legend entry. Pattern 5
        // means no line, and both the plot and the legend test for it.
        const uint16_t p = m->series[e].line.present ? m->series[e].line.pattern : m->legendEntry.line.pattern;
        return p > 5 ? 0u : uint32_t(p);
    };
    const auto kind = [&](uint32_t e) {
        const ChartSeries& s = m->series[e];
        // The legend entry's marker is used only to switch markers off, for a series that stores
        // none of its own; otherwise the series' kind stands, and 0 draws nothing.
        if (!s.marker.present && m->legendEntry.marker.present && m->legendEntry.marker.kind == 0) return 0u;
        return uint32_t(s.marker.kind);
    };
    for (uint32_t e = 0; e < S; ++e) {
        const ChartSeries& s = m->series[e];
        const Values v = SeriesValues(m, e);
        const uint32_t P = pattern(e), K = kind(e), colour = LineColour(m, e);
        double px = 0, py = 0;
        for (uint32_t j = 0; j < v.n; ++j) {
            // An x value that is missing in an otherwise usable series counts as 0.
            const double xv = numbered ? j + 1.0 : (s.collectedCategoryNumbers && j < s.collectedCategoryCount ? s.collectedCategoryNumbers[j] : 0);
            const double x = left + (xv - xs.minimum) * kx, y = bottom - (v.v[j] - ys.minimum) * ky;
            if (j > 0 && P != 5) XLS_ChartDrawLine(dc, c.X(px), c.Y(py), c.X(x), c.Y(y), P, 1, colour);
            if (K) {
                const int32_t mx = c.X(x), my = c.Y(y);
                XLS_ChartDrawMarker(dc, mx - 2, my - 2, mx + 2, my + 2, 0, 1, s.marker.background, s.marker.foreground, K, s.marker.flags);
            }
            // Kept unclamped, as the next segment clamps both of its ends itself.
            px = x, py = y;
        }
    }
    // The legend.
    const ChartLegend& L = m->legend;
    if (!HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(dc, fo::TA_LEFT | fo::TA_TOP);
    Font f = c.FontOf(L.font);
    // Changed before the font is measured, so the widths below match the size the names are drawn
    // in.
    if (f.points == 5) f.points = 6;
    else if (f.points == 8) f.points = 9;
    const int32_t h = f.points;
    const Measure measure(f);
    const double lx = L.x * c.fW, ly = L.y * c.fH, lw = L.width * c.fW, lh = L.height * c.fH;
    // Entries go side by side when there are at least two and their lines would not fit one under
    // the other: three names of 10 points in a legend 20 high need 30.
    const bool across = C >= 2 && double(C) * h > lh;
    for (uint32_t e = 0; e < S; ++e) {
        double x1, x2, tx, y;
        if (across) {
            const double sw = std::trunc(int64_t(L.width) / C * c.fW);
            x1 = std::trunc(lx), x2 = x1 + std::trunc(1.5 * h), tx = x2 + std::trunc(h / 3.0), y = ly + lh * 0.5;
            double w = 0, shift = h;
            // Centres key and name in the slot. In a slot of 100 with h 9, the key takes 13 and
            // the gap 3, so a name of 40 leaves 44 and the entry moves in by 22. Without a
            // measured width it moves in by one font size.
            if (measure.Width(SeriesName(m, e), &w)) shift = std::trunc((sw - (tx - x1) - w) * 0.5);
            const double move = shift + e * sw;
            x1 += move, x2 += move, tx += move;
        } else {
            const double rh = double(int64_t(L.height) / C) * c.fH;
            y = ly + rh * (e + 0.5);
            const double B = lx + lw * 0.5 - 2 * h;
            // The name starts two font sizes left of the legend's middle, and the key, one and a
            // half sizes long, ends an eighth of a size before it.
            x1 = std::trunc(B - h / 8.0 - 1.5 * h), x2 = std::trunc(B - h / 8.0), tx = std::trunc(B);
        }
        const uint32_t P = pattern(e), K = kind(e);
        if (P != 5) XLS_ChartDrawLine(dc, c.X(x1), c.Y(y), c.X(x2), c.Y(y), P, 1, LineColour(m, e));
        if (K) {
            const int32_t mx = c.X((x1 + x2) * 0.5), my = c.Y(y), hk = h / 3;
            const ChartMarkerFormat& mk = m->series[e].marker;
            XLS_ChartDrawMarker(dc, mx - hk, my - hk, mx + hk, my + hk, 0, 1, mk.background, mk.foreground, K, mk.flags);
        }
        c.Text(SeriesName(m, e), tx, y - h / 2, f, L.text.rotation, L.text.colour);
    }
}

void XLS_ChartRadarScale(double* unit, double* maximum, double largest, double smallest, double* minimum) {
    const auto ladder = [](double s, double low, double high, const double (&at)[2], const double (&units)[3], double* normal) {
        // Unlike the loop in XLS_ChartAxisScale, this one leaves a span of 0 alone at once.
        int32_t up = 0, down = 0;
        while (std::fabs(s) < low && s != 0 && up < 400) s *= 10, ++up;
        while (std::fabs(s) > high && down < 400) s *= 0.1, ++down;
        *normal = s;
        const double u = s <= at[1] ? units[2] : s <= at[0] ? units[1] : units[0];
        return u / std::pow(10.0, up) * std::pow(10.0, down);
    };
    const double wideAt[2] = {2.5, 1.0}, wide[3] = {1, 0.5, 0.2};
    const double narrowAt[2] = {0.16666, 0.06666}, narrow[3] = {0.1, 0.05, 0.02};
    const double M = largest, m = smallest;
    double s = 0, U = 0.1, lo = 0, hi = 1;
    if (m >= 0 && M <= 0) {
        U = 0.1, lo = 0, hi = 1;
    } else if (m >= 0) {
        if (m / M < 0.833333 || m == M) {
            U = ladder(M, 0.25, 5.0, wideAt, wide, &s);
            // A largest value that is already a multiple of the unit becomes the limit itself: 80
            // gives unit 20 and ends at 80, while 87 gives the same unit and ends at 100. The
            // outer ring may therefore touch the data.
            hi = std::trunc(M / U) * U == M ? M : (std::trunc(M / U) + 1) * U, lo = 0;
        } else {
            U = ladder(M - m, 0.06666, 0.2, narrowAt, narrow, &s);
            hi = (std::trunc(M / U) + 1) * U, lo = std::trunc(m / U) * U - 2 * U;
        }
    } else if (M > 0) {
        U = ladder(M - m, 1.0, 5.0, wideAt, wide, &s);
        lo = std::trunc(m / U) * U - U, hi = (std::trunc(M / U) + 1) * U;
    } else if (M / m < 0.833333 || M == m) {
        U = ladder(-m, 0.25, 5.0, wideAt, wide, &s);
        lo = std::trunc(m / U) * U - U, hi = 0;
    } else {
        U = ladder(M - m, 0.06666, 0.2, narrowAt, narrow, &s);
        hi = (1 - std::trunc(std::fabs(M) / U)) * U, lo = -(std::trunc(std::fabs(m) / U) * U) - U;
    }
    *unit = U, *maximum = hi, *minimum = lo;
}

void XLS_ChartDrawRadar(gdi::HDC dc, ExcelReader* r, ChartModel* m, double W, double H) {
    const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
    const uint32_t S = SeriesCount(m), R = m->rowLimit, C = m->columnLimit;
    if (!R || !C) return;
    const Range g = DataRange(m, false, false);
    Scale s{};
    XLS_ChartRadarScale(&s.unit, &s.maximum, g.largest, g.smallest, &s.minimum);
    const double n = s.unit > 0 ? (s.maximum - s.minimum) / s.unit : -1;
    s.steps = n >= 0 ? (n < kMaxSteps ? int32_t(n) : kMaxSteps) : -1;
    // Points per unit of value, measured on half the plot's width, so the full span of the scale
    // reaches from the centre to the outer ring.
    const double kr = s.maximum > s.minimum ? m->plotWidth * W * 0.000125 / (s.maximum - s.minimum) : 0;
    const double cx = (m->plotX + m->plotWidth * 0.5) * c.fW, cy = (m->plotY + m->plotHeight * 0.5) * c.fH;
    // Negative, so the spokes follow each other clockwise, starting from the top: with four rows
    // they point up, right, down and left.
    const double step = -kTurn / R;
    const auto spoke = [&](uint32_t j, double radius, double* x, double* y) {
        const double a = kQuarter + j * step;
        *x = cx + radius * std::cos(a), *y = cy - radius * std::sin(a);
    };
    const ChartAxis &a0 = m->axes[0], &a1 = m->axes[1];
    const Font f = c.FontOf(a0.font);
    fo::SetTextAlign(dc, fo::TA_RIGHT | fo::TA_TOP);
    c.Text("0", cx - 3, cy - f.twips / 40, f, 0, a0.tick.labelColour);
    const uint32_t n0 = SeriesValues(m, 0).n;
    char label[64], own[16];
    for (int32_t k = 1; k <= s.steps; ++k) {
        const double radius = k * s.unit * kr;
        XLS_ChartFormatValue(label, s.minimum + k * s.unit, s.unit);
        fo::SetTextAlign(dc, fo::TA_RIGHT | fo::TA_TOP);
        c.Text(label, cx - 3, cy - radius - f.twips / 40, f, 0, a1.tick.labelColour);
        for (uint32_t j = 0; j < n0; ++j) {
            double x1, y1, x2, y2;
            spoke(j, radius, &x1, &y1);
            // For the last point the next spoke lies a full turn on when series 0 fills all rows,
            // which closes the ring without a special case.
            spoke(j + 1, radius, &x2, &y2);
            c.Line(x1, y1, x2, y2, a1.lines[1].colour);
        }
        // Spokes and category names are needed once and reach to the outermost ring, so they are
        // drawn only in the last round.
        if (k != s.steps) continue;
        for (uint32_t j = 0; j < n0; ++j) {
            double x, y;
            spoke(j, radius, &x, &y);
            c.Line(cx, cy, x, y, a1.lines[0].colour);
            // Names are aligned away from the web: centred above the top spoke, starting at the
            // tip on the right half and ending at it elsewhere.
            const uint32_t align = j == 0 ? fo::TA_CENTER : x > cx ? fo::TA_LEFT : fo::TA_RIGHT;
            fo::SetTextAlign(dc, align | fo::TA_TOP);
            c.Text(Category(m, j, own), x, y - (j == 0 ? f.twips / 20.0 : f.twips / 60.0), f, 0, a0.tick.labelColour);
        }
    }
    // Radar lines take the fill colours of slots 8 to 15, not the series' own line colours, and
    // start over after eight series. The legend uses the same function, so its keys match.
    const auto colour = [&](uint32_t e) { return m->series[8 + e % 8].area.foreground; };
    for (uint32_t e = 0; e < S; ++e) {
        const Values v = SeriesValues(m, e);
        for (uint32_t j = 0; j < v.n; ++j) {
            double x1, y1, x2, y2;
            // The last point is joined to the first, so each series is a closed outline.
            const uint32_t next = j + 1 < v.n ? j + 1 : 0;
            spoke(j, v.v[j] * kr, &x1, &y1);
            spoke(next, v.v[next] * kr, &x2, &y2);
            c.Line(x1, y1, x2, y2, colour(e));
        }
    }
    // The legend, one entry under the other.
    const ChartLegend& L = m->legend;
    if (!HasLegend(L)) return;
    c.Frame(L.x, L.y, L.width, L.height, L.line.colour, L.area.foreground);
    fo::SetTextAlign(dc, fo::TA_LEFT | fo::TA_TOP);
    const Font lf = c.FontOf(L.font);
    const int64_t slot = L.height / C;
    for (uint32_t e = 0; e < S; ++e) {
        const double y = (L.y + slot * e + slot * 0.5) * c.fH;
        c.Line((L.x + L.width * 0.125) * c.fW, y, (L.x + L.width * 0.25) * c.fW, y, colour(e));
        c.Text(SeriesName(m, e), (L.x + L.width / 3.0) * c.fW, y - lf.points * 0.5, lf, L.text.rotation, L.text.colour);
    }
}

uint32_t XLS_ChartRender(ExcelReader* r, int32_t width, int32_t height) {
    if (!r) return 0;
    ChartModel* m = r->charts;
    // Twips to points: 1440 become 72. A width of 0 takes both measures from the model, whatever
    // height was passed.
    double W = width * 0.05, H = height * 0.05;
    if (m && !width) W = m->width, H = m->height;
    // Written so that NaN fails as well. A size out of bounds becomes 0 in both directions, and
    // the upper bound is what keeps the casts in Clip within an int32_t.
    if (!(W >= 0 && W <= 1e6) || !(H >= 0 && H <= 1e6)) W = H = 0;
    if (m && (!m->rowLimit || !m->columnLimit) && m->series[0].collectedValueCount) {
        // A chart that stores no data rectangle (LibreOffice's) spans the cells it collected.
        uint32_t rows = 0;
        for (uint32_t s = 0; s < SeriesCount(m); ++s) rows = std::max<uint32_t>(rows, m->series[s].collectedValueCount);
        // Has to happen before anything is drawn, since the frame code and every chart type stop
        // when either limit is 0. The limits are written to the model and stay there.
        m->rowLimit = rows, m->columnLimit = uint16_t(SeriesCount(m));
    }
    const gdi::HDC dc = XLS_ChartMetafileCreate(72, float(W), float(H));
    if (dc) {
        const Canvas c{dc, r, m, W, H, W * 0.00025, H * 0.00025};
        if (!m) {
            // A chart object without its chart substream: the frame alone.
            c.Rect(0, 0, W, H, 0, 0, 0, Rgb(0xFF, 0xFF, 0xFF));
        } else {
            c.Rect(m->x, m->y, m->width, m->height, PenStyle(m->chartLine.pattern), PenWidth(m->chartLine.weight), m->chartLine.colour,
                   m->chartArea.foreground);
            if (m->rowLimit && m->columnLimit) {
                c.Frame(m->plotX, m->plotY, m->plotWidth, m->plotHeight, m->plotLine.colour, m->plotArea.foreground);
                fo::SetTextAlign(dc, fo::TA_CENTER | fo::TA_TOP);
                // The pie and doughnut types have no axes, so the axis lines and the two attached
                // texts are left out for them.
                const bool round = m->chartType == 3 || m->chartType == 4;
                if (!round) {
                    const double l = m->plotX * c.fW, t = m->plotY * c.fH;
                    const double rr = (m->plotX + m->plotWidth) * c.fW, b = (m->plotY + m->plotHeight) * c.fH;
                    const bool bars = m->chartType == 1;
                    // In a bar chart the value axis lies along the bottom and the category axis
                    // stands on the left, so the two line colours change places.
                    c.Line(l, b, rr, b, m->axes[bars ? 1 : 0].lines[0].colour);
                    c.Line(l, t, l, b, m->axes[bars ? 0 : 1].lines[0].colour);
                    for (const ChartText& a : m->attached) {
                        const ChartTextFormat& p = a.format;
                        c.Frame(p.x, p.y, p.width, p.height, a.line.colour, a.area.foreground);
                        const Font f = c.FontOf(a.font);
                        c.Text(a.text, (p.x + p.width * 0.5) * c.fW, (p.y + p.height * 0.5) * c.fH - f.twips / 40, f, p.rotation, p.colour);
                    }
                }
                // A single series names the chart, unless it has only the default name.
                const char* title = m->title.text;
                if (!title && m->seriesCount == 1 && m->series[0].name && std::strcmp(m->series[0].name, "Series1") != 0)
                    title = m->series[0].name;
                if (title) {
                    const ChartTextFormat& p = m->title.format;
                    c.Frame(p.x, p.y, p.width, p.height, m->title.line.colour, m->title.area.foreground);
                    const Font f = c.FontOf(m->title.font);
                    const int32_t rotation = p.rotation > 90 ? 90 - int32_t(p.rotation) : p.rotation;
                    fo::SetTextAlign(dc, fo::TA_CENTER | fo::TA_TOP);
                    c.Text(title, (p.x + p.width * 0.5) * c.fW, (p.y + p.height * 0.5) * c.fH - f.twips / 40, f, rotation, p.colour);
                }
                // Comes after the frames and the title, so the data is painted over the plot area.
                // A type without a case keeps its frames, axis lines and texts but shows no data.
                switch (m->chartType) {
                case 0: XLS_ChartDrawColumns(dc, r, m, W, H); break;
                case 1: XLS_ChartDrawBars(dc, r, m, W, H); break;
                case 2: XLS_ChartDrawLines(dc, r, m, W, H); break;
                case 3: XLS_ChartDrawPie(dc, r, m, W, H); break;
                case 4: XLS_ChartDrawDoughnut(dc, r, m, W, H); break;
                case 5: XLS_ChartDrawArea(dc, r, m, W, H); break;
                case 6: XLS_ChartDrawScatter(dc, r, m, W, H); break;
                case 7: XLS_ChartDrawRadar(dc, r, m, W, H); break;
                default: break;
                }
            }
        }
    }
    uint32_t size = 0;
    if (const mf::HENHMETAFILE picture = dc ? mf::CloseEnhMetaFile(dc) : 0) {
        // The first call, without a buffer, only asks for the size; the second fetches the bytes.
        size = mf::GetEnhMetaFileBits(picture, 0, nullptr);
        // The reader holds one picture at a time, so bytes from an earlier call are gone after
        // this one and must be used or copied before it.
        RMM_Free(r->pictureBytes);
        r->pictureBytes = size ? static_cast<uint8_t*>(RMM_Calloc(size, 1)) : nullptr;
        // If the buffer cannot be allocated or filled, the pointer and the returned size are both
        // cleared, so a size above 0 means the bytes are there.
        if (!r->pictureBytes || mf::GetEnhMetaFileBits(picture, size, r->pictureBytes) != size) {
            RMM_Free(r->pictureBytes);
            r->pictureBytes = nullptr;
            size = 0;
        }
        mf::DeleteEnhMetaFile(picture);
    }
    if (m) {
        // The model leaves the queue even when no picture could be made, so the next call gets the
        // next chart. It is not freed but added to the end of the drawn list, and its next pointer
        // is cleared first because it becomes the tail there.
        r->charts = m->next;
        // With an empty queue the tail would still point at the model just moved to the other
        // list, and a later append through it would go there.
        if (!r->charts) r->chartTail = nullptr;
        m->next = nullptr;
        (r->drawnTail ? r->drawnTail->next : r->drawnCharts) = m;
        r->drawnTail = m;
        if (r->chartCount) --r->chartCount;
    }
    return size;
}
