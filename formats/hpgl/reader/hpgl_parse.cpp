// The instruction scanner: byte classes, the 2,000-byte input with one pushed-back byte, the
// number readers and the dispatcher, which recognises each mnemonic by two nested switches.
#include "hpgl_parse.h"

#include "hpgl_groups.h"
#include "hpglarcs.h"
#include "hpglfill.h"
#include "hpglfont.h"
#include "hpgllabel.h"
#include "hpglpath.h"
#include "hpglpe.h"
#include "hpglpoly.h"
#include "hpglread.h"
#include "hpglshape.h"
#include "vx/eel.h"
#include "vx/mpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {
// One module record serves the whole reader, so one parse can run at a time. HpglParse prepares
// the page state S and loops over first bytes; dispatch reads the second letter and calls a
// handler, which takes its parameters through the number readers, and these get their bytes from
// HpglPeek and HpglGet. The scan pass and the load pass run the same code and differ by
// LoadingPage. A page that does not start at offset 0 inherits the pens, scale and label settings
// left by the one before.
HpglModule g_module;
}

HpglModule& HpglState() { return g_module; }

void HpglLogError(uint32_t id, const char* text) {
    if (g_module.Log.error) g_module.Log.error(id, text);
}
void HpglLogMessage(int32_t id, intptr_t argument) {
    if (g_module.Log.message) g_module.Log.message(id, argument);
}

namespace {

constexpr int32_t kSub = 26, kEsc = 27, kCr = 13, kLf = 10;

HpglPageState& S() { return g_module.S; }

void logError(uint32_t id, const char* text) { HpglLogError(id, text); }
void logMessage(int32_t id, intptr_t argument) { HpglLogMessage(id, argument); }

// FilePos runs ahead of the scan: it is the offset behind the buffered bytes, so the next unread
// byte lies at FilePos - BufLeft. Unread bytes would be overwritten, so this is called when the
// buffer is used up.
int32_t refill() {
    HpglPageState& s = S();
    s.RefillCount++;
    s.BufPtr = s.InBuffer;
    s.BufLeft = 0;
    if (!s.InFile || !s.InBuffer || !g_module.Input) return 0;
    const int32_t got = g_module.Input->read(s.InFile, s.InBuffer, kHpglInBufferSize);
    if (got <= 0 || got > kHpglInBufferSize) return 0;  // a read error is the end of the data
    s.BufLeft = got;
    s.FilePos += got;
    if (s.LoadingPage) UpdateProgress();
    return got;
}

// The pushed-back byte goes first and leaves the buffer untouched. At the end of the data nothing
// is left to take and the call has no effect.
void consume() {
    HpglPageState& s = S();
    if (s.PushbackChar) {
        s.PushbackChar = 0;
    } else if (s.BufLeft > 0) {
        s.BufPtr++;
        s.BufLeft--;
    }
}

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }
// strchr also finds the terminating zero of the set, so a zero byte has to be ruled out first.
bool inSet(int32_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// Appends to NumberText, dropping what does not fit: a longer run is consumed whole and its
// value is that of its first 63 characters.
void appendText(int32_t& n, int32_t c) {
    // One place stays free for the terminating zero that the number readers add.
    if (n < int32_t(sizeof g_module.NumberText) - 1) g_module.NumberText[n++] = char(c);
}

void skipParameters() {
    while (HasParameter()) ReadInteger();
}

// One byte is consumed even when it is not a quote. A missing closing quote ends the skip at a
// zero byte or SUB.
void skipQuoted() {
    if (HpglGet() != '"') return;
    for (;;) {
        const int32_t c = HpglGet();
        if (c == '"' || c == 0 || c == kSub) return;
    }
}

}  // namespace

// The three refill helpers differ in how they report the end: this one gives SUB, the other two
// give 0.
int32_t RefillPeek() { return refill() > 0 ? S().BufPtr[0] : kSub; }
int32_t RefillPeekZero() { return refill() > 0 ? S().BufPtr[0] : 0; }
int32_t RefillGet() {
    if (refill() <= 0) return 0;
    HpglPageState& s = S();
    s.BufLeft--;
    return *s.BufPtr++;
}

// SUB may be a real byte or the end of the data. At the end BufLeft is 0 and nothing is pushed
// back, which is the test the other readers use to tell them apart. A zero byte cannot be pushed
// back, as 0 means that the slot is free.
int32_t HpglPeek() {
    HpglPageState& s = S();
    if (s.PushbackChar) return s.PushbackChar;
    if (s.BufLeft > 0) return *s.BufPtr;
    return RefillPeek();
}

int32_t HpglGet() {
    const int32_t c = HpglPeek();
    if (c == kSub && !S().PushbackChar && S().BufLeft <= 0) return kSub;  // the end stays the end
    consume();
    return c;
}

// Spaces and zero bytes are passed over; CR, LF and commas stay for HasParameter. Zero bytes from
// a refill at the end would repeat for ever, hence the test on the buffer.
void HpglSkipBlanks() {
    for (int32_t c = HpglPeek(); c == ' ' || c == 0; c = HpglPeek()) {
        if (c == 0 && S().BufLeft <= 0 && !S().PushbackChar) return;
        consume();
    }
}

// This is more than a question: separators before the next byte are consumed, while the first byte
// of a number or of the next instruction stays. Loops that read while it holds come to an end
// because the number readers take at least that first byte.
int32_t HasParameter() {
    for (;;) {
        const int32_t c = HpglPeek();
        if (c == kCr || c == kLf || c == ' ' || c == ',') {
            consume();
            continue;
        }
        return c == '+' || c == '-' || c == '.' || isDigit(c);
    }
}

// Reads "12.7," as 12: the digits after the point are consumed but not kept, and the separator
// goes too. CR and LF inside a number are ignored, so digits split over two lines still form one
// number. Where no number stands the result is 0, which beginPlot uses as its end mark.
int32_t ReadInteger() {
    int32_t n = 0;
    bool fraction = false;
    for (;;) {
        const int32_t c = HpglPeek();
        if (isDigit(c) || c == '-') {
            if (!fraction) appendText(n, c);
        } else if (c == '+' || c == kCr || c == kLf || (c == 0 && (S().BufLeft > 0 || S().PushbackChar))) {
        } else if (c == '.') {
            fraction = true;
        } else {
            break;
        }
        consume();
    }
    g_module.NumberText[n] = 0;
    for (int32_t c = HpglPeek(); c == kCr || c == kLf || c == ',' || c == ' ' || c == 0; c = HpglPeek()) {
        if (c == 0 && S().BufLeft <= 0 && !S().PushbackChar) break;
        consume();
    }
    // One semicolon is taken along, so the next HasParameter looks at the instruction that
    // follows.
    if (HpglPeek() == ';') consume();
    return int32_t(std::strtol(g_module.NumberText, nullptr, 10));
}

// Gives the number times 4096 as an integer: "1.5" becomes 6144 and "-0.25" becomes -1024. The
// separators behind it, semicolons included, are consumed.
int32_t ReadPlotterValue() {
    double value = 0.0, scale = 1.0;
    bool negative = false, digits = false, fraction = false;
    int32_t fractionDigits = 0;
    for (;;) {
        const int32_t c = HpglPeek();
        // A minus counts as a sign only before the first digit. After that it ends the number, so
        // "10-20" reads as 10 and then -20.
        if (c == '-' && !digits) {
            negative = true;
        } else if (isDigit(c)) {
            digits = true;
            if (!fraction) {
                value = value * 10.0 + (c - '0');
            } else if (fractionDigits < 7) {
                scale /= 10.0;
                value += (c - '0') * scale;
                fractionDigits++;
            }
        } else if (c == '.') {
            // A second point starts a new number: "1.5.5" gives 1.5 and then 0.5.
            if (fraction) break;
            fraction = true;
        } else if (c == '+' || c == '!' || c == kCr || c == kLf ||
                   (c == 0 && (S().BufLeft > 0 || S().PushbackChar))) {
        } else {
            break;
        }
        consume();
    }
    for (int32_t c = HpglPeek(); c == ';' || c == kCr || c == kLf || c == ',' || c == ' ' || c == 0;
         c = HpglPeek()) {
        if (c == 0 && S().BufLeft <= 0 && !S().PushbackChar) break;
        consume();
    }
    double v = value * 4096.0;
    if (negative) v = -v;
    // Values beyond about 524288 units in either direction are held just inside the 32-bit range
    // instead of wrapping.
    if (v > 2147483645.0) return 2147483645;
    if (v < -2147483645.0) return -2147483645;
    return int32_t(v);
}

// Gives the plain value without the factor of 4096, for sizes, angles and ratios. An E ends the
// number because it may begin a mnemonic, so exponents are not read. Text that holds no number,
// such as a lone minus, gives 0.
double HpglReadReal() {
    int32_t n = 0;
    for (;;) {
        const int32_t c = HpglPeek();
        if (isDigit(c) || c == '.' || c == '-') {
            appendText(n, c);
        } else if (c == '+' || c == kCr || c == kLf || (c == 0 && (S().BufLeft > 0 || S().PushbackChar))) {
        } else {
            break;
        }
        consume();
    }
    g_module.NumberText[n] = 0;
    for (int32_t c = HpglPeek(); c == ';' || c == kCr || c == kLf || c == ',' || c == ' ' || c == 0;
         c = HpglPeek()) {
        if (c == 0 && S().BufLeft <= 0 && !S().PushbackChar) break;
        consume();
    }
    const double v = std::strtod(g_module.NumberText, nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Unlike ReadInteger this stops right behind the number and leaves separators and the semicolon to
// the caller.
int32_t HpglReadDigits() {
    int32_t n = 0;
    bool fraction = false;
    for (int32_t c = HpglPeek(); isDigit(c) || c == '-' || c == '.'; c = HpglPeek()) {
        if (c == '.') fraction = true;
        else if (!fraction) appendText(n, c);
        consume();
    }
    g_module.NumberText[n] = 0;
    return int32_t(std::strtol(g_module.NumberText, nullptr, 10));
}

// ---- coordinates ----

int32_t HpglLow32(double v) {
    // Wraps modulo 2^32 instead of saturating: 3000000000 becomes -1294967296 and 4294967301
    // becomes 5. A value that is not finite gives 0, since the conversion would be undefined.
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    t = std::fmod(t, 4294967296.0);  // exact for doubles
    if (t < 0) t += 4294967296.0;
    const uint32_t u = uint32_t(t);
    return int32_t(u);
}

namespace {
int32_t mapValue(double v) {
    HpglPageState& s = S();
    if (!s.LoadingPage && std::isfinite(v)) {
        // The scan pass notes by how much the largest coordinate exceeds 32 bits. For 4294967296
        // the wrapped value is 0 and the ratio 2, and scale() then stretches the user range by
        // that factor. A difference of up to 1 is just the lost fraction and does not count.
        const double t = double(HpglLow32(v));
        const double ratio = std::fabs(v) / 2147483648.0;
        if (std::fabs(t - v) > 1.0 && ratio > s.OverflowRatio) s.OverflowRatio = ratio;
    }
    return HpglLow32(v);
}
}  // namespace

int32_t MapX(int32_t value) {
    // Without scaling the value is already a plotter coordinate and P1 is not added. With a factor
    // of 2 and an origin of 4096, 8192 maps to 20480.
    if (!S().Mode.ScalingActive) return value;
    return mapValue(value * S().ScaleX + HpglOriginX());
}
int32_t MapY(int32_t value) {
    if (!S().Mode.ScalingActive) return value;
    return mapValue(value * S().ScaleY + HpglOriginY());
}
// Lengths take the factor but not the origin, which would shift them like positions.
int32_t MapDX(int32_t length) {
    if (!S().Mode.ScalingActive) return length;
    return mapValue(length * S().ScaleX);
}
int32_t MapDY(int32_t length) {
    if (!S().Mode.ScalingActive) return length;
    return mapValue(length * S().ScaleY);
}

void RotatePoint(double* x, double* y) {
    const double W = g_module.R.PlotWidth, H = g_module.R.PlotHeight;
    // The inputs are copied first because the outputs overwrite them. With W 200 and H 100 the
    // point (10, 20) goes to (80, 10) at 90 degrees, (190, 80) at 180 and (20, 190) at 270.
    const double px = *x, py = *y;
    switch (g_module.R.Rotation) {
    case 90: *x = H - py; *y = px; break;
    case 180: *x = W - px; *y = H - py; break;
    case 270: *x = py; *y = W - px; break;
    default: break;
    }
}

// Turns a direction or an offset, so the plot size plays no part: at 90 degrees (10, 20) becomes
// (-20, 10).
void HpglRotateVector(double* x, double* y) {
    const double px = *x, py = *y;
    switch (g_module.R.Rotation) {
    case 90: *x = -py; *y = px; break;
    case 180: *x = -px; *y = -py; break;
    case 270: *x = py; *y = -px; break;
    default: break;
    }
}

void HpglComputeScale() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    if (!s.Mode.ScalingActive) {
        s.ScaleX = s.ScaleY = 1.0;
        r.OriginX = r.P1x;
        r.OriginY = r.P1y;
        return;
    }
    const double dx = r.UserXMax - r.UserXMin, dy = r.UserYMax - r.UserYMin;
    // A user range that is practically zero gets the factor 1 instead of a division by zero. A
    // P1-P2 width of 10000 units over a user range of 0 to 100 gives 100; the factor is negative
    // when one of the two runs backwards.
    s.ScaleX = std::fabs(dx) < 0.0001 ? 1.0 : (r.P2x - r.P1x) / dx;
    s.ScaleY = std::fabs(dy) < 0.0001 ? 1.0 : (r.P2y - r.P1y) / dy;
    // Isotropic scaling: a user unit is as long on both axes (the smaller factor), so circles
    // stay round and squares square; each axis keeps its own direction.
    if (s.ScaleType == 1) {
        const double m = std::min(std::fabs(s.ScaleX), std::fabs(s.ScaleY));
        s.ScaleX = std::copysign(m, s.ScaleX);
        s.ScaleY = std::copysign(m, s.ScaleY);
    }
    // The minimum values lie at P1, so that what the plot drew in plotter units before SC and
    // what it draws in user units after it stay together; an isotropic scale puts its range
    // into the room left on the longer axis by its shares of it (the centre unless given).
    r.OriginX = r.P1x - r.UserXMin * s.ScaleX;
    r.OriginY = r.P1y - r.UserYMin * s.ScaleY;
    // Take a frame of 10000 by 7000 units and a user range of 0 to 100 on both axes. The factors
    // 100 and 70 both become 70, which leaves 3000 units free in X, and the default share of 50
    // percent moves the origin by 1500.
    if (s.ScaleType == 1) {
        const double left = r.IsoShareSet ? r.IsoLeft : 50.0, bottom = r.IsoShareSet ? r.IsoBottom : 50.0;
        r.OriginX += ((r.P2x - r.P1x) - s.ScaleX * dx) * left / 100.0;
        r.OriginY += ((r.P2y - r.P1y) - s.ScaleY * dy) * bottom / 100.0;
    }
}

// Scale type 2 takes its factors straight from SC without HpglComputeScale, so OriginX is not up
// to date for it and P1 itself is the origin.
double HpglOriginX() {
    const HpglReadRecord& r = g_module.R;
    return S().ScaleType == 2 ? r.P1x : r.OriginX;
}
double HpglOriginY() {
    const HpglReadRecord& r = g_module.R;
    return S().ScaleType == 2 ? r.P1y : r.OriginY;
}

// Keeps the diagonal, the scale and the relative sizes in step with P1 and P2.
void HpglP1P2Update() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    const double dx = r.P2x - r.P1x, dy = r.P2y - r.P1y;
    s.P1P2Diagonal = std::trunc(std::sqrt(dx * dx + dy * dy));
    HpglComputeScale();
    if (s.Mode.RelativeSizeMode) {
        // The divisor is 100 times 4096: it removes the percent and the fixed-point factor
        // together. A height of 1.5 percent on a P1-P2 height of 7000 units gives 105.
        s.CharHeight = std::fabs(dy * s.RelativeHeight) / 409600.0;
        s.CharWidth = std::fabs(dx * s.RelativeWidth * 1.5) / 409600.0;
        s.CharHeightMode = s.CharWidthMode = 0;
    }
    if (s.Mode.RelativeDirectionMode) HpglRelativeDirection();
}

void HpglRelativeDirection() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    // The direction is weighted by the P1-P2 extent and kept in tenths of a degree. With run and
    // rise 1 on a frame of 10000 by 5000 the angle is about 26.57 degrees, stored as 265. A zero
    // on either axis is settled before atan2.
    const double Y = (r.P2y - r.P1y) * s.DirectionRise, X = (r.P2x - r.P1x) * s.DirectionRun;
    if (Y == 0) s.LabelDirection = 0;
    else if (X == 0) s.LabelDirection = 900;
    else s.LabelDirection = int32_t(std::trunc(std::atan2(Y, X) * 1800.0 / M_PI));
}

namespace {
// Port settings times 4096 as 32-bit values.
double port(int32_t v) { return double(int32_t(uint32_t(v) * 4096u)); }

}  // namespace

const double kHpglDefaultPatterns[16][10] = {
    {0.01, -100}, {50, -50}, {70, -30}, {80, -10, 0.01, -10}, {70, -10, 10, -10},
    {50, -10, 10, -10, 10, -10}, {70, -10, 0.01, -10, 0.01, -10}, {50, -10, 0.01, -10, 10, -10, 0.01, -10},
    {0.01, -100}, {25, -50, 25}, {35, -30, 35}, {40, -10, 0.01, -10, 40}, {35, -10, 10, -10, 35},
    {25, -10, 10, -10, 10, -10, 25}, {35, -10, 0.01, -10, 0.01, -10, 35},
    {25, -10, 0.01, -10, 10, -10, 0.01, -10, 25}};

void HpglInitialize() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    const HpglReaderSettings& cfg = g_module.Settings;
    // Polygon mode has to be off before HpglDefaults, which otherwise only leaves that mode and
    // resets nothing.
    s.Mode.PolygonMode = 0;
    HpglDefaults();
    s.Mode.PenDown = 0;
    s.PenX = s.PenY = 0;
    s.Mode.RotationSeen = 0;
    r.Rotation = 0;
    // Without an active read the port is not used: P1, P2 and with them the plot size are zero,
    // and the factors stay at 1.
    if (s.ReadActive) {
        r.P1x = port(cfg.PortX1);
        r.P1y = port(cfg.PortY1);
        r.P2x = port(cfg.PortX2);
        r.P2y = port(cfg.PortY2);
    } else {
        r.P1x = r.P1y = r.P2x = r.P2y = 0.0;
    }
    r.PlotWidth = r.P2x - r.P1x;
    r.PlotHeight = r.P2y - r.P1y;
    // Runs once P1 and P2 are final, because the diagonal, the scale and the origin are worked out
    // from them.
    HpglP1P2Update();
    s.Mode.PenWidthMetric = 1;
    HpglHandleSP(1);
    s.PenWeight.Unit = 0;
    s.PenWeight.Value = 0.0;
    s.PenColour = s.PenColourCopy = 0xFFFFFF;
}

void HpglInputP1P2() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    HpglSkipBlanks();
    // The old corners are kept because a lone P1 moves the frame without changing its size. From
    // (0, 0) and (10000, 7000), IP1000,500 leads to a P2 of (11000, 7500).
    const double o1x = std::trunc(r.P1x), o1y = std::trunc(r.P1y), o2x = std::trunc(r.P2x), o2y = std::trunc(r.P2y);
    if (!HasParameter()) {
        const HpglReaderSettings& cfg = g_module.Settings;
        r.P1x = port(cfg.PortX1);
        r.P1y = port(cfg.PortY1);
        r.P2x = port(cfg.PortX2);
        r.P2y = port(cfg.PortY2);
    } else {
        auto point = [&](double& x, double& y) {
            x = ReadPlotterValue();
            y = ReadPlotterValue();
            if (r.Rotation != 0 && s.RotateVectors == 1) RotatePoint(&x, &y);
        };
        point(r.P1x, r.P1y);
        if (HasParameter()) {
            point(r.P2x, r.P2y);
        } else {
            r.P2x = r.P1x + (o2x - o1x);
            r.P2y = r.P1y + (o2y - o1y);
        }
    }
    // Keeps the extent from being zero on either axis; since values carry the factor 4096, the
    // step is a tiny part of a unit.
    if (r.P1x == r.P2x) r.P2x += 1;
    if (r.P1y == r.P2y) r.P2y += 1;
    for (double* v : {&r.P1x, &r.P1y, &r.P2x, &r.P2y}) *v = std::clamp(*v, -1300000000.0, 1300000000.0);
    HpglP1P2Update();
}

void HpglDefaults() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    HpglSkipBlanks();
    // Inside a polygon the call ends polygon mode and leaves the other settings alone.
    if (s.Mode.PolygonMode) {
        s.Mode.PolygonMode = 0;
        return;
    }
    // The low byte keeps its top bit and gets bits 3 and 4, so 0x85 becomes 0x98. The next line
    // sets bit 21 and clears the two above it.
    s.LabelOrigin = (s.LabelOrigin & ~0xFFu) | (s.LabelOrigin & 0x98u) | 0x18u;
    s.LabelOrigin = (s.LabelOrigin & ~((1u << 22) | (1u << 23))) | (1u << 21);
    s.NumberOfPens = 256;
    s.ColorRangeSet = 0;
    s.LabelDirection = 0;
    s.Mode.RelativeDirectionMode = 0;
    s.CharSlant = 0;
    s.LabelTerminator = 3;
    s.LabelTerminatorMode = 1;
    s.ExtraSpace = 0.0;
    s.FillType = 1;
    s.HatchSpacing = s.HatchAngle = s.CrossHatchSpacing = s.CrossHatchAngle = 0.0;
    s.LineEndStyle = 1;
    s.LineJoinStyle = 0;
    s.LinePattern = 100;
    s.PatternLength = 0.04;
    s.PatternLengthMode = 0;
    std::memset(s.LinePatternTable, 0, sizeof s.LinePatternTable);
    for (int row = 0; row < 16; row++)
        std::memcpy(s.LinePatternTable[row + 1], kHpglDefaultPatterns[row], sizeof kHpglDefaultPatterns[row]);
    s.Mode.PlotRelative = 0;
    s.Mode.ScalingActive = 0;
    r.UserXMin = r.UserXMax = r.UserYMin = r.UserYMax = 0.0;
    s.CharHeightMode = 2;
    s.CharHeight = 0.285;
    s.CharWidthMode = 2;
    s.CharWidth = 0.5625;
    s.Mode.RelativeSizeMode = 0;
    s.LabelFlags = 0;
    s.StandardFont.CharsetIndex = s.AlternateFont.CharsetIndex = 0;
    std::snprintf(s.FontName, sizeof s.FontName, "%s", "HPGL Standard Fixed");
    s.Mode.TransparencyMode = 1;
    s.Mode.MergeMode = 0;
    std::memcpy(s.PenTable, g_module.Settings.Pens, sizeof s.PenTable);
    s.PointCount = 0;
    // Scaling was switched off above, so this puts both factors back to 1 and the origin to P1.
    HpglComputeScale();
}

void HpglAbsoluteDirection() {
    HpglPageState& s = S();
    s.Mode.RelativeDirectionMode = 0;
    HpglSkipBlanks();
    double run = 1, rise = 0;
    if (HasParameter()) {
        run = HpglReadReal();
        rise = HpglReadReal();
    }
    // The axes are settled exactly, without atan2. Other angles are rounded to the nearest tenth
    // of a degree, with the half added away from zero: DI1,1 gives 450 and DI1,-1 gives -450.
    if (rise == 0) {
        s.LabelDirection = run < 0 ? 1800 : 0;
    } else if (run == 0) {
        s.LabelDirection = rise < 0 ? 2700 : 900;
    } else {
        const double a = std::atan2(rise, run) * 1800.0 / M_PI;
        s.LabelDirection = int32_t(a < 0 ? std::trunc(a - 0.5) : std::trunc(a + 0.5));
    }
}

void HpglDirectionRelative() {
    HpglPageState& s = S();
    HpglSkipBlanks();
    if (HasParameter()) {
        s.DirectionRun = HpglReadReal();
        s.DirectionRise = HpglReadReal();
        // With the mode on, HpglP1P2Update works the angle out again whenever the frame changes;
        // the stored run and rise are what it starts from.
        s.Mode.RelativeDirectionMode = 1;
    } else {
        s.DirectionRun = 1;
        s.DirectionRise = 0;
    }
    HpglRelativeDirection();
}

void HpglCharacterSet(bool alternate) {
    HpglPageState& s = S();
    const int32_t n = ReadInteger();
    const int32_t index = n == 5 || n == 7 ? 5 : n == 39 ? 2 : n == 101 ? 3 : 0;
    s.TextWidthFlag = n == 101 ? 0x80 : 1;
    (alternate ? s.AlternateFont : s.StandardFont).CharsetIndex = uint16_t(index);
}

// ---- the dispatcher ----

namespace {

// The group and the root start out as the same object, and they part when a window or a scale
// change opens a group of its own. The done flag ends this page while more data may follow,
// whereas EndOfPage also stands for the end of the data or an abort.
struct Parse {
    void* group;
    void* root;
    bool done;
};

// The parse under way, whose current group receives what a flush makes.
Parse* g_parse = nullptr;

void flush() { HpglFlushPath(g_parse ? g_parse->group : nullptr); }

void unsupported(const char mnemonic[3]) {
    HpglPageState& s = S();
    // The scan pass stays silent, so an instruction met in both passes is reported once.
    if (!s.LoadingPage) return;
    logError(kHpglErrUnsupported, mnemonic);
    s.UnsupportedSeen = 1;
}

// PointBuffer points into the same block as PointBufferOwner, so just the owner is freed. Points
// still waiting are lost with it, which is why the page ends flush beforehand.
void releaseParse() {
    HpglPageState& s = S();
    FreePolygonBuffer();
    HpglReleaseRead();
    std::free(s.InBuffer);
    std::free(s.PointBufferOwner);
    std::free(s.PolyBreaks);
    s.InBuffer = s.BufPtr = nullptr;
    s.PointBuffer = s.PointBufferOwner = nullptr;
    s.PolyBreaks = nullptr;
}

void giveBackBuffer() {
    HpglPageState& s = S();
    // Turns the read-ahead position into that of the next unread byte, where the next page's
    // HpglParse seeks to. With FilePos 2000, 1500 bytes left and one pushed back, the page ends at
    // 499.
    s.FilePos -= s.BufLeft;
    if (s.PushbackChar) s.FilePos -= 1;  // the byte handed back is read again by the next page
    s.BufLeft = 0;
    s.PushbackChar = 0;
    if (g_module.Input && s.InFile) g_module.Input->seek(s.InFile, s.FilePos);
}

// The open group, unless it is the root, goes with its elements.
void dropGroup(Parse& p) {
    if (p.group && p.group != p.root) EEL_DestroyObject(static_cast<EEL_OBJECT*>(p.group));
    p.group = p.root;
}

// For data that stops inside an instruction. The open group is destroyed, not closed into the root
// as at a regular end, and the message carries the offset of the last byte read.
void truncatedAt(Parse& p) {
    HpglPageState& s = S();
    s.EndOfPage = 1;
    dropGroup(p);
    logMessage(kHpglMsgEof, intptr_t(s.FilePos - 1));
}

void HpglEndPage(Parse& p, int64_t length) {
    HpglPageState& s = S();
    // A drawn path that is still pending is content of this page too: flushed here, a page
    // advance right after pen motion is not lost.
    if (!s.PageHasContent && s.PointCount >= 2 && !s.Mode.PolygonMode) flush();
    // An advance on a blank page is ignored and the scan goes on, so leading or repeated advances
    // make no empty pages.
    if (!s.PageHasContent) return;
    p.done = true;
    // The flush comes before the close because the path is put into the current group, which no
    // longer exists afterwards unless it is the root.
    flush();
    HpglCloseGroup(p.group, p.root, kHpglCloseClip);
    p.group = p.root;
    HpglMergePalettes();
    s.Mode.PenDown = 0;
    s.PenX = s.PenY = 0;
    if (HasParameter()) {
        ReadInteger();
        s.PageHasContent = 1;
        s.DrawnThisRead = 1;
    }
    // HasParameter above may have consumed separators, so the position is fixed after it.
    giveBackBuffer();
    const int64_t size = g_module.Input && g_module.Input->size ? g_module.Input->size(s.InFile) : -1;
    const int64_t total = size >= 0 ? size : length;
    if (size >= 0 && (size - 1 == s.FilePos || size - 3 == s.FilePos)) s.EndOfPage = 1;
    // A tail of fewer than 30 bytes opens no further page: with 1000 bytes in all and a position
    // of 975, the read ends here. The caller's length stands in where the input cannot tell its
    // size.
    if (total - s.FilePos < 30) s.EndOfPage = 1;
}

}  // namespace

namespace {

// Stand-ins until the drawing handlers land: they keep the scan's page decisions (something
// was drawn) and skip their parameters.
void drawing(bool draws) {
    HpglPageState& s = S();
    if (draws) {
        s.PageHasContent = 1;
        s.DrawnThisRead = 1;
    }
}

// Whether a job-language line ends at c: CR and LF end it, ESC is read again as the next
// instruction, SUB is the end of the data.
bool pjlLineEnds(Parse& p, int32_t c) {
    if (c == kCr || c == kLf) return true;
    if (c == kEsc) {
        S().PushbackChar = kEsc;
        return true;
    }
    if (c == kSub) {
        truncatedAt(p);
        return true;
    }
    return false;
}

// Looks for one setting: "@PJL SET RESOLUTION=600" stores 600. The first R of the line decides;
// when the word does not follow, the rest of the line is skipped.
void pjlLine(Parse& p) {
    for (;;) {
        int32_t c = HpglGet();
        if (pjlLineEnds(p, c)) return;
        if (c != 'R') continue;
        static const char kWord[] = "ESOLUTION";
        int32_t i = 0;
        while (i < 9) {
            // The byte is peeked, not taken, so that a mismatch which is itself a line end is
            // still seen by the skip below.
            c = HpglPeek();
            if (c != kWord[i]) break;
            consume();
            i++;
        }
        if (i == 9) {
            for (c = HpglPeek(); !isDigit(c); c = HpglPeek()) {
                if (c == kSub && S().BufLeft <= 0 && !S().PushbackChar) return;
                consume();
            }
            // ReadInteger also consumes the CR and LF behind the number, so the line needs no
            // further skipping.
            g_module.R.PjlResolution = double(ReadInteger());
            return;
        }
        while (!pjlLineEnds(p, HpglGet())) {
        }
        return;
    }
}

// Called behind "BE"; if the next three letters complete "BEGMF", everything up to "ENDMF" is
// passed over. Otherwise those three bytes are simply gone.
void metafileBlock() {
    char three[3];
    for (char& c : three) {
        const int32_t b = HpglGet();
        c = char(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    if (std::memcmp(three, "GMF", 3) != 0) return;
    char last[5] = {'B', 'E', 'G', 'M', 'F'};
    for (;;) {
        const int32_t b = HpglPeek();
        if (b == kSub && S().BufLeft <= 0 && !S().PushbackChar) return;
        consume();
        // The test runs before the new byte is added, so the byte right behind "ENDMF" is consumed
        // as well.
        if (std::memcmp(last, "ENDMF", 5) == 0) return;
        std::memmove(last, last + 1, 4);
        last[4] = char(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
}

// Reads pairs of a kind and a value until the kind is 0, which is also what ReadInteger gives at
// the next mnemonic. BP5,1; sets BpAutorotation to 1, and the letter that follows ends the loop.
void beginPlot() {
    flush();
    g_module.R.BpAutorotation = 0;
    S().FormatFlags |= 2;
    // Each kind reads at least one byte, so the loop ends with the data.
    for (int32_t k = ReadInteger(); k != 0; k = ReadInteger()) {
        if (k == 1) {
            skipQuoted();
            // The comma behind the closing quote has to go here: ReadInteger would meet it first,
            // return 0 and so end the list early.
            for (int32_t c = HpglPeek(); c == ','; c = HpglPeek()) consume();
        } else if (k == 5) {
            g_module.R.BpAutorotation = ReadInteger();
            for (int32_t c = HpglPeek(); c == ','; c = HpglPeek()) consume();
        } else {
            ReadInteger();
        }
        if (HpglPeek() == kSub && S().BufLeft <= 0 && !S().PushbackChar) return;
    }
}

void comment() {
    for (int32_t c = HpglPeek(); c == kCr || c == kLf || c == '!' || c == ' ' || c == 0; c = HpglPeek()) {
        if (c == 0 && S().BufLeft <= 0 && !S().PushbackChar) return;
        consume();
    }
    // Without an opening quote just this byte is dropped and the scan goes on behind it.
    if (HpglGet() != '"') return;
    for (;;) {
        const int32_t c = HpglGet();
        // A semicolon ends the comment even inside the quotes.
        if (c == '"' || c == ';' || (c == kSub && S().BufLeft <= 0 && !S().PushbackChar)) return;
    }
}

void message() {
    HpglSkipBlanks();
    // The opening byte picks the end mark, so a quoted message may contain semicolons.
    const int32_t end = HpglPeek() == '"' ? '"' : ';';
    if (end == '"') consume();
    for (;;) {
        const int32_t c = HpglGet();
        if (c == end || (c == kSub && S().BufLeft <= 0 && !S().PushbackChar)) return;
    }
}

void colourRange() {
    HpglPageState& s = S();
    s.ColorRangeSet = 1;
    s.FormatFlags |= 2;
    const int32_t def[6] = {0, 255, 0, 255, 0, 255};
    std::memcpy(s.ColorRange, def, sizeof def);
    // A short list replaces the first values and leaves the defaults for the rest: CR0,63 gives 0,
    // 63, 0, 255, 0, 255.
    for (int32_t i = 0; i < 6 && HasParameter(); i++) s.ColorRange[i] = ReadInteger();
    skipParameters();
}

void labelTerminator() {
    HpglPageState& s = S();
    // The byte is taken as it stands, without skipping blanks, so a space or a control byte can be
    // the terminator. A semicolon instead brings back the default, byte 3.
    const int32_t t = HpglGet();
    if (t == ';') {
        s.LabelTerminator = 3;
        s.LabelTerminatorMode = 1;
        return;
    }
    s.LabelTerminator = t;
    if (HasParameter()) {
        const int32_t m = ReadInteger();
        // Another number leaves the mode as it was, while a missing one sets it to 0.
        if (m == 0 || m == 1) s.LabelTerminatorMode = m;
    } else {
        s.LabelTerminatorMode = 0;
    }
}

// DirectionAngle remembers the turn already applied, so repeating an instruction changes nothing.
// From a direction of 0, DV1 gives -900 with a character rotation of 900; a second DV1 adds zero,
// and DV0 takes both back. A missing parameter counts as 0.
void directionVertical() {
    HpglPageState& s = S();
    int32_t& a = g_module.DirectionAngle;
    if (ReadInteger() == 1) {
        s.LabelDirection += a - 900;
        s.CharacterRotation += 900 - a;
        a = 900;
    } else {
        s.LabelDirection += a;
        s.CharacterRotation -= a;
        a = 0;
    }
    skipParameters();
}

void mergeControl() {
    HpglPageState& s = S();
    s.FormatFlags |= 2;
    HpglSkipBlanks();
    if (!HasParameter()) {
        s.Mode.MergeMode = 0;
        return;
    }
    s.Mode.MergeMode = ReadInteger();
    if (s.Mode.MergeMode == 0) {
        g_module.R.MergeRop = 252;
    } else if (HasParameter()) {
        const int32_t rop = ReadInteger();
        g_module.R.MergeRop = rop;
        // For these codes the merge mode is switched off again, although MergeRop keeps the code
        // that was read.
        if (rop == 0 || rop == 136 || rop == 204 || rop == 226 || rop == 238 || rop == 240 || rop == 252)
            s.Mode.MergeMode = 0;
    } else {
        g_module.R.MergeRop = 168;
    }
}

void plotSize() {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    flush();
    s.Mode.PolygonMode = 0;
    HpglSkipBlanks();
    if (!HasParameter()) {
        const HpglReaderSettings& cfg = g_module.Settings;
        r.P1x = double(cfg.PortX1) * 4096.0;
        r.P1y = double(cfg.PortY1) * 4096.0;
        r.P2x = double(cfg.PortX2) * 4096.0;
        r.P2y = double(cfg.PortY2) * 4096.0;
        return;
    }
    const int32_t length = ReadPlotterValue();
    // A missing width is two thirds of the length: PS9000 gives a width of 6000 units.
    const int32_t width = HasParameter() ? ReadPlotterValue() : int32_t(std::trunc(length * 2.0 / 3.0));
    if (length == 0 || width == 0) return;
    s.PlotSizeX = r.PlotWidth = length;
    s.PlotSizeY = r.PlotHeight = width;
    // P2 follows from the new size while P1 stays, so the frame spans the whole plot area before
    // the scale is worked out.
    r.P2x = r.P1x + length;
    r.P2y = r.P1y + width;
    if (r.P2x == r.P1x) r.P2x += 1.0;
    if (r.P2y == r.P1y) r.P2y += 1.0;
    HpglComputeScale();
}

void scale(Parse& p) {
    HpglPageState& s = S();
    HpglReadRecord& r = g_module.R;
    flush();
    HpglSkipBlanks();
    if (!HasParameter()) {
        s.Mode.ScalingActive = 0;
    } else {
        // The order is both X values and then both Y values, unlike IW, which reads corner by
        // corner.
        const int32_t x1 = ReadPlotterValue(), x2 = ReadPlotterValue();
        const int32_t y1 = ReadPlotterValue(), y2 = ReadPlotterValue();
        // A range without extent cannot be scaled. Scaling goes off, and the window is left as it
        // was.
        if (x1 == x2 || y1 == y2) {
            logError(kHpglErrScale, "SC");
            s.Mode.ScalingActive = 0;
            s.ScaleX = s.ScaleY = 1.0;
            return;
        }
        if (g_module.Settings.InputScale) s.Mode.ScalingActive = 1;
        // The overflow found by the scan pass widens the user range. With a ratio of 2 a maximum
        // of 100 counts as 200, which halves the factor for types 0 and 1, so that the largest
        // coordinate fits 32 bits again.
        const double k = s.OverflowRatio > 0 ? s.OverflowRatio : 1.0;
        r.UserXMin = std::trunc(x1 * k);
        r.UserXMax = std::trunc(x2 * k);
        r.UserYMin = std::trunc(y1 * k);
        r.UserYMax = std::trunc(y2 * k);
        s.ScaleType = HasParameter() ? ReadInteger() : 0;
        r.IsoShareSet = 0;
        if (s.ScaleType == 1 && HasParameter()) {
            const auto share = [](double v) { return v >= 0.0 ? std::min(v, 100.0) : 0.0; };  // NaN too
            r.IsoLeft = share(HpglReadReal());
            r.IsoBottom = HasParameter() ? share(HpglReadReal()) : 50.0;
            r.IsoShareSet = 1;
        }
        if (s.ScaleType == 0 || s.ScaleType == 1) {
            HpglComputeScale();
        } else if (s.ScaleType == 2) {
            // In type 2 the maximum values are the factors themselves: SC0,2,0,3,2 with an
            // overflow ratio of 1 gives 2 in X and 3 in Y, measured from P1.
            s.ScaleX = r.UserXMax / 4096.0;
            s.ScaleY = r.UserYMax / 4096.0;
            if (std::fabs(s.ScaleX) < 0.0001) s.ScaleX = 1.0;
            if (std::fabs(s.ScaleY) < 0.0001) s.ScaleY = 1.0;
            // Factors above 1 that would carry the P1-P2 extent past 1300000000 on both axes fall
            // back to 1, unless one of them is exactly 40.
            if (std::fabs((r.P2x - r.P1x) * s.ScaleX) > 1300000000.0 &&
                std::fabs(r.P2y - r.P1y) * s.ScaleY > 1300000000.0 && s.ScaleX > 1.0 && s.ScaleY > 1.0 &&
                s.ScaleX != 40.0 && s.ScaleY != 40.0)
                s.ScaleX = s.ScaleY = 1.0;
        }
    }
    // The clip polygon of the open group belongs to the window as it was, so the mapped window
    // gets a new group. The path was flushed at the top and therefore lands in the old one.
    if (s.Mode.WindowActive && p.group) {
        HpglMer& w = s.InputWindow;
        w.x1 = MapX(w.x1);
        w.y1 = MapY(w.y1);
        w.x2 = MapX(w.x2);
        w.y2 = MapY(w.y2);
        p.group = HpglStartGroup(p.group, p.root, &w);
    }
}

void characterSize() {
    HpglPageState& s = S();
    HpglSkipBlanks();
    if (!HasParameter()) {
        s.CharWidth = 0.285;
        s.CharWidthMode = 2;
    } else {
        const double w = HpglReadReal(), h = HpglReadReal();
        // The stored width is 1.5 times the one given: SI0.19,0.27 stores 0.285 and 0.27.
        s.CharWidth = std::fabs(w * 1.5);
        s.CharHeight = std::fabs(h);
        s.CharWidthMode = s.CharHeightMode = 2;
    }
    // From here on a change of P1 and P2 no longer resizes the characters.
    s.Mode.RelativeSizeMode = 0;
    s.RelativeWidth = s.RelativeHeight = 0.0;
}

// Percent of the P1-P2 extent in plotter units x4096 (the width carries a further 1.5).
void relativeSize() {
    HpglPageState& s = S();
    const HpglReadRecord& r = g_module.R;
    HpglSkipBlanks();
    if (!HasParameter()) {
        // The constants are those of the branch below with 0.75 percent for the width and 1.5
        // percent for the height already multiplied in.
        s.CharWidth = std::fabs((r.P2x - r.P1x) * 2.74658203125e-06);
        s.CharHeight = std::fabs((r.P2y - r.P1y) * 3.662109375e-06);
    } else {
        const double w = HpglReadReal(), h = HpglReadReal();
        s.RelativeWidth = w;
        s.RelativeHeight = h;
        s.Mode.RelativeSizeMode = 1;
        // The constant is 1.5 / 409600: on a frame 10000 units wide, a width of 2 percent gives
        // 200 times 1.5, that is 300.
        s.CharWidth = std::fabs((r.P2x - r.P1x) * w * 3.662109375e-06);
        s.CharHeight = std::fabs((r.P2y - r.P1y) * h * 2.44140625e-06);
    }
    s.CharWidthMode = s.CharHeightMode = 0;
}

int32_t saturate(double v) {
    // NaN passes through clamp unchanged, and converting it to an integer would be undefined.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// CP moves the pen by character cells and lines (1.33 times the character height); only
// while loading, where the element map converts the measures.
void characterPlot() {
    HpglPageState& s = S();
    flush();
    HpglSkipBlanks();
    // A bare CP is a plain line feed, while a single parameter moves along the line without
    // changing it.
    double spaces = 0, lines = 1;
    if (HasParameter()) {
        spaces = HpglReadReal();
        lines = HasParameter() ? HpglReadReal() : 0;
    }
    // The parameters are read before this exit, so the scan pass stays at the same place in the
    // data as the load pass.
    if (!s.LoadingPage || !s.ElementMap) return;
    const auto* map = static_cast<const MPL_Map*>(s.ElementMap);
    const double theta = s.LabelDirection / 10.0 * M_PI / 180.0;
    MPL_Meas w{s.CharWidthMode, s.CharWidth}, h{s.CharHeightMode, s.CharHeight}, out{0, 0};
    MPL_XlatMEAStoMEAS(&w, &out, map);
    // The pen position is kept before scaling, so the measure is divided by the factor that the
    // mapping applies later.
    const double adv = out.value / s.ScaleX * 4096.0;
    out = {0, 0};
    MPL_XlatMEAStoMEAS(&h, &out, map);
    const double lh = out.value * 1.33 / s.ScaleY * 4096.0;
    // At direction 0 spaces move the pen in X and a positive line count lowers Y. At 900 spaces
    // raise Y and lines raise X.
    s.PenX = saturate(s.PenX + std::trunc(spaces * adv * std::cos(theta) + lines * lh * std::sin(theta)));
    s.PenY = saturate(s.PenY + std::trunc(spaces * adv * std::sin(theta) - lines * lh * std::cos(theta)));
}

void numberOfPens() {
    HpglPageState& s = S();
    s.FormatFlags |= 2;
    if (HasParameter()) {
        // The count is taken modulo 256, with 0 read as 256: NP256 stays 256 and NP300 becomes 44.
        s.NumberOfPens = ReadInteger() & 255;
        if (s.NumberOfPens == 0) s.NumberOfPens = 256;
    }
    skipParameters();
}

void rotate() {
    HpglPageState& s = S();
    flush();
    // The scan pass skips the angle and keeps the rotation at its old value.
    if (HasParameter() && s.LoadingPage) {
        g_module.R.Rotation = int16_t(HpglReadDigits());
        if (s.RasterOpenedPage == 1) s.RotateVectors = 1;
        if (g_module.R.Rotation != 0) s.Mode.RotationSeen = 1;
    }
    skipParameters();
}

void selectPen() {
    HpglSkipBlanks();
    // The pending path still belongs to the old pen, so it is drawn before the change. Without a
    // parameter pen 1 is taken.
    flush();
    HpglHandleSP(HasParameter() ? ReadInteger() : 1);
}

void embeddedIn(Parse& p) {
    HpglPageState& s = S();
    // An IN before anything was drawn is a plain reset, and so is any IN when the setting is off.
    // Otherwise it ends the page; the next one starts at a later offset, where HpglParse does not
    // initialize, but the IN has already done so.
    if (!s.PageHasContent || !g_module.Settings.PageBreakOnEmbeddedIn) return;
    HpglCloseGroup(p.group, p.root, kHpglCloseClip | kHpglClosePutEmpty);
    p.group = p.root;
    giveBackBuffer();
    p.done = true;
}

// One instruction whose first byte c has been consumed. Returns whether it counts.
bool dispatch(Parse& p, int32_t c, int64_t length) {
    HpglPageState& s = S();
    if (c == kSub) {
        // At the end of the data the path goes into its group before the close, and the group is
        // put into the root even when it is empty. Setting EndOfPage then stops the loop.
        flush();
        HpglCloseGroup(p.group, p.root, kHpglCloseClip | kHpglClosePutEmpty);
        p.group = p.root;
        HpglMergePalettes();
        s.EndOfPage = 1;
        return false;
    }
    if (c == kEsc || c == 0xBD) {
        flush();
        if (c == 0xBD) {
            for (const char m : {'0', '1', '1', 'B'}) {
                // The five bytes BD 0 1 1 B are treated like an ESC. On a mismatch the bytes that
                // did match stay consumed and the scan resumes at the one that differs.
                if (HpglPeek() != m) return true;
                consume();
            }
        }
        const int32_t handled = HpglHandleEscape(p.group);
        if (s.EndOfPage) {
            // The universal exit at the data's end: the page ends as at the end.
            HpglCloseGroup(p.group, p.root, kHpglCloseClip | kHpglClosePutEmpty);
            p.group = p.root;
            HpglMergePalettes();
        }
        if (handled == 0) return true;
        if (s.LoadingPage) logError(kHpglErrUnidentified, "\x1b");
        s.UnknownCount++;
        return false;
    }
    if (c == '@') {
        pjlLine(p);
        return true;
    }
    if (c >= 'a' && c <= 'z') c -= 32;
    int32_t d;
    // Blanks, line ends and zero bytes may stand between the two letters, so "P D" is read as PD.
    for (d = HpglGet(); d == kCr || d == kLf || d == '!' || d == ' ' || d == 0; d = HpglGet()) {
        if (d == 0 && S().BufLeft <= 0 && !S().PushbackChar) break;
    }
    if (d >= 'a' && d <= 'z') d -= 32;
    // The data stopped after the first letter, so there is no instruction to carry out.
    if (d == kSub && s.BufLeft <= 0 && !s.PushbackChar) {
        truncatedAt(p);
        return false;
    }
    const char mn[3] = {char(c), char(d), 0};
    auto skip = [] { skipParameters(); };
    auto flag = [&s](uint32_t f) { s.FormatFlags |= f; };
    // For instructions whose bare form does no harm: without parameters they count as recognised,
    // with parameters they are reported and do not count.
    auto unsupportedIfGiven = [&] {
        if (HasParameter()) {
            skipParameters();
            unsupported(mn);
            return false;
        }
        return true;
    };
    // True adds to InstructionCount, which sets how many unknown instructions are tolerated; an
    // unsupported one adds to neither count. Branches that change drawing attributes flush first,
    // so that the pending path keeps the old ones.
    switch (c) {
    case 'A':
        switch (d) {
        case 'A': case 'R': HpglHandleArc(p.group, d); return true;
        case 'C': case 'S': flag(2); skip(); unsupported(mn); return false;
        case 'D': flush(); flag(2); HpglHandleAD(); skip(); return true;
        case 'F': HpglEndPage(p, length); return true;
        case 'H': flush(); flag(1); return true;
        case 'T': flush(); flag(2); skip(); unsupported(mn); return false;
        }
        break;
    case 'B':
        switch (d) {
        case 'E': metafileBlock(); return true;
        case 'P': beginPlot(); return true;
        case 'R': case 'Z': HpglHandleBezier(p.group, d); return true;
        }
        break;
    case 'C':
        switch (d) {
        case 'A': case 'S':
            HpglSkipBlanks();
            flush();
            flag(1);
            if (HasParameter()) HpglCharacterSet(d == 'A');
            skip();
            return true;
        case 'F': flag(2); return unsupportedIfGiven();
        case 'I': HpglHandleCI(p.group); return true;
        case 'M': skip(); flag(1); return true;
        case 'O': comment(); return true;
        case 'P': characterPlot(); skip(); return true;
        case 'R': colourRange(); return true;
        case 'T':
            flush();
            HpglSkipBlanks();
            s.Mode.ChordToleranceMode = ReadInteger() != 0;
            return true;
        case 'V': skip(); flag(1); return true;
        case 'W': skip(); return true;
        }
        break;
    case 'D':
        switch (d) {
        case 'C': case 'P': return true;
        case 'F': flush(); HpglDefaults(); return true;
        case 'I': HpglAbsoluteDirection(); skip(); return true;
        case 'R': HpglDirectionRelative(); skip(); return true;
        case 'L': flag(1); return true;
        case 'S': flush(); flag(1); return unsupportedIfGiven();
        case 'T': labelTerminator(); return true;
        case 'V': directionVertical(); return true;
        }
        break;
    case 'E':
        switch (d) {
        case 'A': case 'R': flush(); HpglHandleEdgeRect(p.group, d); return true;
        case 'P': HpglHandleEP(p.group); return true;
        case 'W': flush(); HpglHandleWedge(p.group, d); return true;
        case 'C': skip(); return true;
        case 'S':
            s.ExtraSpace = 0.0;
            if (HasParameter()) {
                const double w = HpglReadReal();
                if (HasParameter()) HpglReadReal();
                // The space is fixed with the character width of this moment: ES0.5 at a width of
                // 0.285 gives 0.1425. The second value is read just to move past it.
                s.ExtraSpace = s.CharWidth * w;
            }
            skip();
            return true;
        }
        break;
    case 'F':
        switch (d) {
        case 'I': case 'N': flag(2); skip(); unsupported(mn); return false;
        case 'P': HpglHandleFP(p.group); return true;
        case 'R':
            while (HasParameter()) {
                // The last distance replaces the earlier one while the count adds up over the
                // page; HpglInputWindow multiplies the two.
                s.FrameAdvance = double(ReadInteger());
                s.FrameAdvanceCount++;
            }
            return true;
        case 'S': skip(); flag(1); return true;
        case 'T': HpglHandleFT(); return true;
        }
        break;
    case 'G':
        if (d == 'M') { skip(); return true; }
        break;
    case 'I':
        switch (d) {
        case 'M': flush(); skip(); flag(1); return true;
        case 'N':
            // Pending points are drawn under the old settings before the reset. The parameters are
            // skipped before embeddedIn, which fixes the position where the next page begins.
            flush();
            HpglInitialize();
            skip();
            HpglSkipBlanks();
            embeddedIn(p);
            return true;
        case 'P': flush(); HpglInputP1P2(); skip(); return true;
        case 'R': flush(); flag(2); return unsupportedIfGiven();
        case 'W':
            flush();
            // The returned group replaces the old one, which has been destroyed by then unless it
            // was the root. It may be null, in which case later IW instructions skip this step.
            if (p.group) p.group = HpglInputWindow(p.group, p.root);
            return true;
        }
        break;
    case 'L':
        switch (d) {
        case 'A': flush(); flag(2); return unsupportedIfGiven();
        case 'B': flush(); drawing(true); HpglHandleLB(p.group); return true;
        case 'O': flush(); HpglHandleLO(); skip(); return true;
        case 'T': HpglHandleLT(p.group); return true;
        }
        break;
    case 'M':
        switch (d) {
        case 'C': mergeControl(); return true;
        case 'G': message(); return true;
        case 'T': flag(2); skip(); return true;
        }
        break;
    case 'N':
        switch (d) {
        case 'P': numberOfPens(); return true;
        case 'R': HpglEndPage(p, length); return true;
        }
        break;
    case 'O':
        switch (d) {
        case 'D': case 'E': case 'H': case 'I': case 'P': case 'S': return true;
        }
        break;
    case 'P':
        switch (d) {
        case 'A': case 'D': case 'R': case 'U': HpglHandlePlot(p.group, d); return true;
        case 'C': flush(); flag(2); HpglHandlePC(p.group); return true;
        case 'E': HpglHandlePE(p.group); flag(2); return true;
        case 'G': HpglEndPage(p, length); return true;
        case 'M': HpglHandlePM(p.group); return true;
        case 'P': skip(); return true;
        case 'S': plotSize(); return true;
        case 'T': flush(); skip(); flag(1); unsupported(mn); return false;
        case 'W': flush(); flag(2); HpglHandlePW(p.group); return true;
        }
        break;
    case 'Q':
        switch (d) {
        case 'L': flag(2); skip(); return true;
        case 'M': skip(); return true;
        }
        break;
    case 'R':
        switch (d) {
        case 'A': case 'R': flush(); HpglHandleRect(p.group, d); return true;
        case 'F': flag(2); HpglHandleRF(); return true;
        case 'O': rotate(); return true;
        case 'P': skip(); return true;
        case 'T': flush(); flag(2); skip(); unsupported(mn); return false;
        }
        break;
    case 'S':
        switch (d) {
        case 'A': flush(); HpglHandleSA(); return true;
        case 'S': flush(); HpglHandleSS(); return true;
        case 'B': case 'V': flag(2); skip(); unsupported(mn); return false;
        case 'C': scale(p); return true;
        case 'D': flush(); flag(2); HpglHandleSD(); skip(); return true;
        case 'I': characterSize(); skip(); return true;
        case 'R': relativeSize(); skip(); return true;
        case 'L':
            s.CharSlant = 0;
            HpglSkipBlanks();
            s.LabelFlags &= ~0x80u;
            // The slant is a tangent, stored as a negative angle in tenths of a degree: SL0.5 is
            // about 26.57 degrees and gives -265.
            if (HasParameter()) s.CharSlant = int32_t(std::trunc(std::atan(HpglReadReal()) * -572.9577951654373));
            skip();
            return true;
        case 'M': skip(); unsupported(mn); return false;
        case 'P':
            // A pen change has no place inside a polygon: it counts as unidentified.
            if (s.Mode.PolygonMode) {
                skip();
                s.UnknownCount++;
                return false;
            }
            selectPen();
            return true;
        case 'T': flag(2); skip(); return true;
        }
        break;
    case 'T':
        switch (d) {
        case 'D': flag(2); skip(); unsupported(mn); return false;
        case 'R':
            flag(2);
            HpglSkipBlanks();
            s.Mode.TransparencyMode = HasParameter() ? ReadInteger() : 1;
            return true;
        }
        break;
    case 'U':
        switch (d) {
        case 'C': skip(); return true;
        case 'L': flush(); flag(2); HpglHandleUL(p.group); return true;
        }
        break;
    case 'V':
        if (d == 'S') { skip(); return true; }
        break;
    case 'W':
        switch (d) {
        case 'G': flush(); HpglHandleWedge(p.group, d); return true;
        case 'U': flush(); flag(2); HpglHandleWU(p.group); return true;
        }
        break;
    case 'H': case 'J': case 'K': case 'X': case 'Y': case 'Z':
        // A one-letter instruction: the byte after it starts the next one.
        s.PushbackChar = d;
        flush();
        return true;
    }
    // Unidentified.
    if (s.LoadingPage) logError(kHpglErrUnidentified, mn);
    // The second letter may begin a real instruction: in "QPD" the pair QP is unknown, the P goes
    // back and PD is recognised. An asterisk is dropped.
    if (d != '*') s.PushbackChar = d;
    // The read is given up at more than 50 unknown items that also exceed a tenth of the
    // recognised ones: 51 against 400 instructions aborts, 51 against 600 goes on. Junk bytes add
    // to the same count, but the limit is tested here.
    if (s.UnknownCount++ , s.UnknownCount > 50 && s.UnknownCount > g_module.InstructionCount / 10) {
        s.Aborted = 1;
        s.EndOfPage = 1;
        // What the open group held is thrown away, while groups already closed into the root
        // remain.
        dropGroup(p);
        s.ReadResult = kHpglTooManyUnknown;
        logMessage(kHpglMsgAborted, intptr_t(s.UnknownCount));
    }
    return false;
}

}  // namespace

// Reads one page from FilePos and leaves FilePos at the start of the next when an advance or an
// embedded IN ends it. The given group is the root and stays the caller's. The result is -1
// without a file or an input buffer, the stored reason after an abort, and otherwise 0.
int32_t HpglParse(void* group, void* file, int64_t length, void* elementMap) {
    HpglPageState& s = S();
    s.RtlStarted = s.RasterOpenedPage = s.RotateVectors = s.PenColourSet = s.RasterFlags = 0;
    s.RtlCursorX = s.RtlCursorY = 0;
    g_module.R.MergeRop = 252;
    g_module.R.PjlResolution = 300.0;
    s.FormatFlags = 0;
    if (!file) return -1;
    s.UnknownCount = 0;
    HpglPolyClear();
    HpglFreeRasterFillList();
    s.PointBuffer = s.PointBufferOwner = static_cast<uint8_t*>(std::malloc(kHpglPointBufferSize));
    s.PolyBreaks = static_cast<uint16_t*>(std::calloc(kHpglPolyBreaks, sizeof(uint16_t)));
    s.InBuffer = static_cast<uint8_t*>(std::malloc(kHpglInBufferSize));
    s.PointCount = s.PolyBreakCount = 0;
    s.EndOfPage = s.ReadResult = s.Aborted = s.UnsupportedSeen = s.PageHasContent = 0;
    s.FrameAdvance = 0.0;
    s.FrameAdvanceCount = 0;
    s.Mode.AlternateFontInUse = 0;
    s.DrawnThisRead = 0;
    s.ContentBeforeRtl = 0;
    s.ElementMap = elementMap;
    // Open the input at the page's start.
    s.InFile = file;
    s.BufPtr = s.InBuffer;
    s.BufLeft = 0;
    s.RefillCount = 0;
    s.PushbackChar = 0;
    g_module.InstructionCount = 0;
    g_module.DirectionAngle = 0;
    if (!s.InBuffer) {
        releaseParse();
        return -1;
    }
    // A failed seek keeps the loop below from running, so the page adds nothing and the result is
    // 0.
    if (g_module.Input && g_module.Input->seek(file, s.FilePos) != 0) s.EndOfPage = 1;
    // Just the first page starts from the defaults; resetting later ones would lose settings that
    // the plot made once at its start.
    if (s.FilePos == 0) {
        s.ProgressStart = 0;
        s.ProgressSize = length;
        std::memset(s.PenUsed, 0, 64);
        HpglInitialize();
        s.Mode.ChordToleranceMode = 0;
    }
    Parse p{group, group, false};
    g_parse = &p;
    // The parse record is a local of this call, so the global pointer to it must be cleared on the
    // way out.
    struct Leave {
        ~Leave() { g_parse = nullptr; }
    } leave;
    while (!s.EndOfPage && !p.done) {
        const int32_t c = HpglPeek();
        // Worked out before consume(), which may empty the buffer and make an ordinary last byte
        // look like the end.
        const bool end = s.BufLeft <= 0 && !s.PushbackChar;  // the peek gave SUB for the end
        if (end || c == kSub || c == kEsc || c == 0xBD || c == '@' || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z')) {
            consume();
            if (dispatch(p, end ? kSub : c, length)) g_module.InstructionCount++;
            continue;
        }
        // Separators and control bytes left over between instructions are normal and do not count
        // as unknown.
        if (c <= 25 || (c >= 28 && c <= 32) || c == '&' || c == '+' || c == ',' || c == '-' || c == '.' ||
            c == ':' || c == ';') {
            consume();
            continue;
        }
        // Junk: the byte and its run of number characters.
        s.UnknownCount++;
        // A stray "123;" counts once: its first digit is the junk byte and the rest is swallowed
        // with it, so one lost parameter list does not use up the limit for unknown items.
        consume();
        for (int32_t n = HpglPeek(); inSet(n, "0123456789.,:;(") || n == 0; n = HpglPeek()) {
            if (n == 0 && s.BufLeft <= 0 && !s.PushbackChar) break;
            consume();
        }
    }
    releaseParse();
    return s.Aborted ? s.ReadResult : 0;
}
