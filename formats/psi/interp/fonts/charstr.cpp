// The Type 1 and Type 2 charstring interpreters. Arithmetic is on 32-bit integers throughout;
// sums wrap rather than overflow, so a hostile charstring only ever yields odd points.
#include "pstype1.h"

#include <cstring>

#include "exec.h"

// Runs a glyph's charstring, a byte program of numbers and commands, and turns it into points with
// kinds, plus a width. Both entry points wrap the caller's buffers in a Run and go through start,
// which resets some per-run fields of g_psCharStr and picks the Type 1 or Type 2 loop. The loops
// push numbers on the operand stack and let commands consume them; subroutine calls recurse with
// the same Run. Subroutines and font settings are read from g_psCharStr.font, which has to be
// filled in before a run. Accented composites are only recorded there, not drawn.
PsCharStringState g_psCharStr;

namespace {
const char kSeacText[] = "--- seac command encountered ---\n";

// Unsigned addition is what makes the wrap defined: 2147483647 + 1 gives -2147483648.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// One run of a charstring with its subroutines: the caller's buffers.
struct Run {
    // Pointers rather than values, so nested subroutines advance one shared point list and operand
    // count, and the caller sees both after the run.
    int32_t* pointCount;
    int32_t (*points)[2];
    uint8_t* kinds;
    int32_t* count;
    int32_t* stack;
    int32_t* current;
    int32_t* width;
    // Nonzero ends the run once the width is settled: at hsbw or sbw in Type 1, at the first
    // command that calls type2Width in Type 2.
    int32_t widthOnly;
    int32_t stackMax;
};

// kGoOn is also what a subroutine's return or plain end gives, so the calling level carries on.
// The other two unwind through all nesting levels; start reports kFinished as success.
enum Result { kGoOn = 0, kFailed = 1, kFinished = 2 };

// Leaves the points gathered so far in place, unlike failDropping, which sets the count back to
// where the run began.
int fail() {
    PS_SetError(PSE_INVALIDFONT);
    return kFailed;
}
// A limit the format sets was broken: the glyph's points so far are dropped too.
int failDropping(Run& r) {
    *r.pointCount = g_psCharStr.entryPoints;
    return fail();
}

// Records the current point, so callers move r.current first. A full point list drops what this
// run added.
int append(Run& r, uint8_t kind) {
    if (*r.pointCount < 0 || *r.pointCount >= PS_GLYPH_POINTS) return failDropping(r);
    r.points[*r.pointCount][0] = r.current[0];
    r.points[*r.pointCount][1] = r.current[1];
    r.kinds[*r.pointCount] = kind;
    ++*r.pointCount;
    return kGoOn;
}
int moveBy(Run& r, int32_t dx, int32_t dy, uint8_t kind) {
    r.current[0] = add(r.current[0], dx);
    r.current[1] = add(r.current[1], dy);
    return append(r, kind);
}
int curveBy(Run& r, const int32_t d[6]) {
    // Room for all three points is checked before the first move, so a curve that cannot be stored
    // whole does not shift the current point.
    if (*r.pointCount < 0 || *r.pointCount > PS_GLYPH_POINTS - 3) return failDropping(r);
    for (int i = 0; i < 3; ++i)
        if (moveBy(r, d[2 * i], d[2 * i + 1], PS_PT_CURVE) != kGoOn) return kFailed;
    return kGoOn;
}

int push(Run& r, int32_t v) {
    if (*r.count >= r.stackMax) return fail();
    r.stack[(*r.count)++] = v;
    return kGoOn;
}

// Reads the number that starts with byte v at data[*at - 1]; 0 done, 1 truncated.
int readNumber(const uint8_t* data, int32_t length, int32_t* at, int v, int type2, int32_t* out) {
    // One byte covers -107 to 107: byte 139 is 0, byte 239 is 100.
    if (v >= 32 && v <= 246) {
        *out = v - 139;
        return 0;
    }
    // Two bytes extend the range to 1131 either way: 247 0 gives 108, 250 255 gives 3 * 256 + 255
    // + 108 = 1131, and 251 0 gives -108.
    if (v >= 247 && v <= 254) {
        if (*at >= length) return 1;
        const int w = data[(*at)++];
        *out = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
        return 0;
    }
    // Type 1 takes the four bytes as a whole integer. Type 2 takes them as 16.16 fixed point and
    // drops the fraction: 00 01 80 00 is 1.5 and yields 1.
    if (v == 255) {
        if (length - *at < 4) return 1;
        const uint32_t u = uint32_t(data[*at]) << 24 | uint32_t(data[*at + 1]) << 16 |
                           uint32_t(data[*at + 2]) << 8 | data[*at + 3];
        *at += 4;
        *out = type2 ? int32_t(u) >> 16 : int32_t(u);
        return 0;
    }
    // 28, Type 2 only
    if (length - *at < 2) return 1;
    *out = int16_t(uint16_t(data[*at] << 8 | data[*at + 1]));
    *at += 2;
    return 0;
}

int divide(Run& r) {
    if (*r.count < 2) return fail();
    // The quotient replaces the dividend and truncates toward zero: 7 and 2 leave 3.
    const int32_t a = r.stack[*r.count - 2], b = r.stack[*r.count - 1];
    if (b == 0) return failDropping(r);
    // The one quotient that does not fit stays at the dividend.
    r.stack[*r.count - 2] = (a == INT32_MIN && b == -1) ? a : a / b;
    --*r.count;
    return kGoOn;
}

// ---- Type 1 ----
int runType1(Run& r, const uint8_t* data, int32_t length, int32_t depth);

// Runs one entry of the font's Subrs array, its index taken from the operand stack. The remaining
// operands stay there as the subroutine's arguments, and whatever it leaves is visible to the
// caller.
int callSubr(Run& r, int32_t depth) {
    if (*r.count < 1) return fail();
    const int32_t index = r.stack[--*r.count];
    const PsCharFont& f = g_psCharStr.font;
    if (depth + 1 > PS_SUBR_NESTING) return failDropping(r);
    PsObject subr;
    if (f.subrs.type != PS_TARRAY || index < 0 || index >= f.subrs.length ||
        PS_ArrayGet(&f.subrs, index, &subr) != 0 || subr.type != PS_TSTRING)
        return failDropping(r);
    const uint8_t* bytes = static_cast<const uint8_t*>(PS_Ptr(&subr));
    int32_t n = subr.length;
    // A negative lenIV means the subroutine is stored unencrypted and can run in place.
    if (f.lenIV < 0) return runType1(r, bytes, n, depth + 1);
    if (n < f.lenIV) return kGoOn;  // too short to hold its random bytes: nothing to run
    // Decryption writes all n bytes before it drops the leading lenIV, so the buffer must hold the
    // full length. It is released only after the nested run, which reads from it.
    uint8_t* scratch = static_cast<uint8_t*>(PS_Malloc(size_t(n) + 10));
    if (!scratch) {
        PS_SetError(PSE_VMERROR);
        return kFailed;
    }
    PS_DecryptCharString(bytes, scratch, n, f.lenIV);
    const int result = runType1(r, scratch, n - f.lenIV, depth + 1);
    PS_Free(scratch);
    return result;
}

// Counts values this interpreter has put on the PostScript operand stack, so popOperand can tell
// them from values that were there before.
int interpreterPush(int32_t v) {
    ++g_psCharStr.pushedPending;
    PsObject o;
    PS_MakeInteger(&o, v);
    return PS_Push(&o);
}

// callothersubr: arg1 ... argn n othersubr#
int callOtherSubr(Run& r) {
    if (*r.count < 2) return fail();
    // With 4 1 3 on the stack, number is 3 and n is 1, leaving 4 as the single argument. The check
    // on n keeps args from pointing below the stack's base.
    const int32_t number = r.stack[*r.count - 1], n = r.stack[*r.count - 2];
    if (n < 0 || n > *r.count - 2) return fail();
    *r.count -= 2;
    int32_t* args = r.stack + *r.count - n;
    *r.count -= n;
    PsCharStringState& s = g_psCharStr;
    switch (number) {
    case 0: {
        // Ends a flex. The first collected point is only a reference point and is skipped; the
        // other six become two curves. The end point is pushed y first, so two pops bring back x
        // and then y, the order setcurrentpoint expects.
        if (s.flexCount != PS_FLEX_POINTS) return failDropping(r);
        if (*r.pointCount < 0 || *r.pointCount > PS_GLYPH_POINTS - 6) return failDropping(r);
        for (int i = 1; i < PS_FLEX_POINTS; ++i) {
            r.current[0] = s.flex[i][0];
            r.current[1] = s.flex[i][1];
            if (append(r, PS_PT_CURVE) != kGoOn) return kFailed;
        }
        if (interpreterPush(s.flex[6][1]) != 0 || interpreterPush(s.flex[6][0]) != 0) return kFailed;
        return kGoOn;
    }
    case 1:
        s.flexCount = 0;
        return kGoOn;
    case 2:
        if (s.flexCount >= PS_FLEX_POINTS) return failDropping(r);
        // Each flex point arrives as an rmoveto. Its point is taken back off the outline and kept
        // in s.flex, otherwise the flex would break the contour into separate subpaths. The
        // entryPoints test stops it from taking a point that was there before this run.
        if (*r.pointCount <= g_psCharStr.entryPoints || r.kinds[*r.pointCount - 1] != PS_PT_MOVE) return fail();
        --*r.pointCount;
        s.flex[s.flexCount][0] = r.points[*r.pointCount][0];
        s.flex[s.flexCount][1] = r.points[*r.pointCount][1];
        ++s.flexCount;
        return kGoOn;
    default:
        break;
    }
    // Pushed last to first, so arg1 ends on top and is the first one a pop returns.
    for (int32_t i = n - 1; i >= 0; --i)
        if (interpreterPush(args[i]) != 0) return kFailed;
    // Number 3 runs no procedure: its argument stays as pushed, so 4 1 3 callothersubr pop
    // callsubr calls subroutine 4.
    if (number == 3) return kGoOn;
    PsObject proc;
    const PsCharFont& f = s.font;
    if (f.otherSubrs.type != PS_TARRAY || number < 0 || number >= f.otherSubrs.length ||
        PS_ArrayGet(&f.otherSubrs, number, &proc) != 0)
        return failDropping(r);
    // The procedure's names are looked up in the font dictionary first, then in systemdict,
    // because the font dictionary is pushed last. If that second push fails, the first is undone.
    PsObject* sys = PS_SystemDict();
    const int32_t dictsBefore = PS_StackCount(&g_ps->dstack);
    if (!sys || PS_StackPush(&g_ps->dstack, sys) != 0) return kFailed;
    if (f.fontDict.type == PS_TDICT && PS_StackPush(&g_ps->dstack, &f.fontDict) != 0) {
        PS_ExecStackDrop(&g_ps->dstack, 1);
        return kFailed;
    }
    // Without the executable attribute the array would count as data instead of being run.
    proc.attr |= PS_AEXEC;
    // The run's deadline and step budget hold inside the procedure as anywhere else.
    PS_RunObject(&proc);
    // After the procedure: a glyph it shows starts its own count.
    ++s.sideEffects;
    // Only dictionaries above the earlier depth are removed, which also covers any the procedure
    // left open.
    const int32_t now = PS_StackCount(&g_ps->dstack);
    if (now > dictsBefore) PS_ExecStackDrop(&g_ps->dstack, now - dictsBefore);
    return g_ps->error ? kFailed : kGoOn;
}

// Moves one number from the PostScript stack to the charstring's. A value not accounted for by
// pushedPending came from elsewhere, so taking it counts as a side effect.
int popOperand(Run& r) {
    PsObject* o;
    if (PS_GetTypedOperand(0x1 | 0x2, &o, 0) != 0) return kFailed;
    int32_t v;
    if (o->type == PS_TINT) {
        v = o->v.i;
    } else {
        const float f = o->v.r;
        // Converting a NaN or an out-of-range float to an integer is undefined in C++, so NaN
        // becomes 0 and large values are clamped. 2147483520 is the largest float below 2^31.
        v = (f != f) ? 0 : f >= 2147483520.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : int32_t(f);
    }
    PS_Pop(1);
    if (g_psCharStr.pushedPending > 0) --g_psCharStr.pushedPending;
    else ++g_psCharStr.sideEffects;
    return push(r, v);
}

int escapeType1(Run& r, int code) {
    int32_t* st = r.stack;
    int32_t& n = *r.count;
    switch (code) {
    case 1:
    case 2:
        // Stem hints do not affect the outline; their six operands are just discarded.
        if (n < 6) return fail();
        n -= 6;
        return kGoOn;
    case 6: {
        if (n < 5) return fail();
        PS_WriteStdout(kSeacText, int32_t(sizeof kSeacText - 1));
        ++g_psCharStr.sideEffects;
        // seac operands are asb adx ady bchar achar. They are stored as a flag, then achar, bchar,
        // adx, ady; asb is not kept.
        PsCharFont& f = g_psCharStr.font;
        f.composite[0] = 1;
        f.composite[1] = st[n - 1];
        f.composite[2] = st[n - 2];
        f.composite[3] = st[n - 4];
        f.composite[4] = st[n - 3];
        n -= 5;
        return kGoOn;
    }
    case 7:
        // sbw: the side bearing point becomes the current point and the width gets both
        // components. No point is appended.
        if (n < 4) return fail();
        r.current[0] = st[n - 4];
        r.current[1] = st[n - 3];
        r.width[0] = st[n - 2];
        r.width[1] = st[n - 1];
        n -= 4;
        return r.widthOnly ? kFinished : kGoOn;
    case 12: return divide(r);
    case 16: return callOtherSubr(r);
    case 17: return popOperand(r);
    case 33:
        // setcurrentpoint changes the position without adding a point, so the outline is not
        // broken after a flex.
        if (n < 2) return fail();
        r.current[0] = st[n - 2];
        r.current[1] = st[n - 1];
        n -= 2;
        return kGoOn;
    default: return kGoOn;
    }
}

// Adds the closing line as an explicit point, and only if the last point differs from the
// subpath's start. An empty outline or a lone move adds nothing.
int closePath(Run& r) {
    int32_t start = *r.pointCount - 1;
    while (start >= 0 && r.kinds[start] != PS_PT_MOVE) --start;
    const int32_t last = *r.pointCount - 1;
    if (start < 0 || last == start) return kGoOn;
    if (r.points[last][0] == r.points[start][0] && r.points[last][1] == r.points[start][1]) return kGoOn;
    // The format's closepath leaves the current point where it was: a following rmoveto is
    // relative to the last point drawn, not to the subpath's start.
    const int32_t at[2] = {r.current[0], r.current[1]};
    // append records r.current, so it is set to the start for that one call and put back
    // afterwards.
    r.current[0] = r.points[start][0];
    r.current[1] = r.points[start][1];
    *r.count = 0;
    const int result = append(r, PS_PT_LINE);
    r.current[0] = at[0];
    r.current[1] = at[1];
    return result;
}

// Commands take their operands from the top of the stack and, except for a closepath that draws,
// leave deeper ones alone, so a subroutine can use values its caller pushed.
int runType1(Run& r, const uint8_t* data, int32_t length, int32_t depth) {
    int32_t at = 0;
    int32_t* st = r.stack;
    int32_t& n = *r.count;
    while (at < length) {
        const int v = data[at++];
        int result = kGoOn;
        if (v >= 32) {
            int32_t number;
            if (readNumber(data, length, &at, v, 0, &number) != 0) return fail();
            result = push(r, number);
        } else {
            // Zeroed because vhcurveto and hvcurveto fill only four of the six deltas; the two
            // left at 0 make the end tangents vertical or horizontal.
            int32_t d[6] = {};
            switch (v) {
            case 1:
            case 3:
                if (n < 2) return fail();
                n -= 2;
                break;
            case 4:
                if (n < 1) return fail();
                result = moveBy(r, 0, st[--n], PS_PT_MOVE);
                break;
            case 5:
            case 21:
                if (n < 2) return fail();
                n -= 2;
                result = moveBy(r, st[n], st[n + 1], v == 5 ? PS_PT_LINE : PS_PT_MOVE);
                break;
            case 6:
            case 22:
                if (n < 1) return fail();
                result = moveBy(r, st[--n], 0, v == 6 ? PS_PT_LINE : PS_PT_MOVE);
                break;
            case 7:
                if (n < 1) return fail();
                result = moveBy(r, 0, st[--n], PS_PT_LINE);
                break;
            case 8:
                if (n < 6) return fail();
                n -= 6;
                std::memcpy(d, st + n, sizeof d);
                result = curveBy(r, d);
                break;
            case 9: result = closePath(r); break;
            case 10: result = callSubr(r, depth); break;
            case 11: return kGoOn;
            case 12:
                if (at >= length) return kGoOn;
                result = escapeType1(r, data[at++]);
                break;
            case 13:
                // hsbw starts the glyph at (sbx, 0) and sets a horizontal width. Later moves are
                // relative to that point, so the side bearing is part of the coordinates.
                if (n < 2) return fail();
                n -= 2;
                r.current[0] = st[n];
                r.current[1] = 0;
                r.width[0] = st[n + 1];
                r.width[1] = 0;
                if (r.widthOnly) return kFinished;
                break;
            // endchar finishes the whole glyph even from inside a subroutine, whereas return above
            // only ends the current level.
            case 14: return kFinished;
            case 30:  // vhcurveto dy1 dx2 dy2 dx3
                if (n < 4) return fail();
                n -= 4;
                d[1] = st[n], d[2] = st[n + 1], d[3] = st[n + 2], d[4] = st[n + 3];
                result = curveBy(r, d);
                break;
            case 31:  // hvcurveto dx1 dx2 dy2 dy3
                if (n < 4) return fail();
                n -= 4;
                d[0] = st[n], d[2] = st[n + 1], d[3] = st[n + 2], d[5] = st[n + 3];
                result = curveBy(r, d);
                break;
            default: break;
            }
        }
        if (result != kGoOn) return result;
    }
    return kGoOn;
}

// ---- Type 2 ----
int runType2(Run& r, const uint8_t* data, int32_t length, int32_t depth);

// Type 2 subroutine numbers are stored minus a bias that depends on the table's size: with 1000
// entries, operand -107 means entry 0 and 20 means entry 127.
int32_t subrBias(int32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

int callType2Subr(Run& r, const PsSubrIndex& index, int32_t depth) {
    if (*r.count < 1) return fail();
    const int32_t i = add(r.stack[--*r.count], subrBias(index.count));
    if (depth + 1 > PS_SUBR_NESTING) return failDropping(r);
    if (!index.data || !index.offsets || i < 0 || i >= index.count) return failDropping(r);
    // Entry i ends where entry i + 1 starts, so offsets must hold count + 1 values. Both ends are
    // checked against the data before a pointer is formed.
    const uint32_t from = index.offsets[i], to = index.offsets[i + 1];
    if (from > to || to > index.length) return failDropping(r);
    return runType2(r, index.data + from, int32_t(to - from), depth + 1);
}

// The first stack-clearing command decides the width: one operand more than it needs.
int type2Width(Run& r, int needsOdd) {
    PsCharStringState& s = g_psCharStr;
    // Settled once per run. Later commands must not look for a width again, or a surplus operand
    // would be mistaken for one.
    if (s.t2WidthDecided) return kGoOn;
    s.t2WidthDecided = 1;
    // needsOdd is the parity that reveals a width. rmoveto takes two operands, so 1 is passed and
    // a count of 3 means a width comes first; hmoveto takes one, so 0 is passed and a count of 2
    // does. Without a match the caller's width stays as it was.
    if (*r.count > 0 && (*r.count & 1) == needsOdd) {
        r.width[0] = r.stack[0];
        r.width[1] = 0;
        // Shifts the rest down so the command finds its own operands from index 0.
        std::memmove(r.stack, r.stack + 1, sizeof(int32_t) * size_t(*r.count - 1));
        --*r.count;
    }
    return r.widthOnly ? kFinished : kGoOn;
}

// Without alternate, operands are dx dy pairs and an odd last one is ignored. With it, each
// operand is one line, switching axis every time: 10 20 30 starting horizontally goes right 10, up
// 20, right 30.
int lines(Run& r, int alternate, int horizontalFirst) {
    const int32_t n = *r.count;
    const int32_t* st = r.stack;
    int result = kGoOn;
    if (!alternate) {
        for (int32_t i = 0; i + 1 < n && result == kGoOn; i += 2) result = moveBy(r, st[i], st[i + 1], PS_PT_LINE);
    } else {
        int horizontal = horizontalFirst;
        for (int32_t i = 0; i < n && result == kGoOn; ++i, horizontal = !horizontal)
            result = horizontal ? moveBy(r, st[i], 0, PS_PT_LINE) : moveBy(r, 0, st[i], PS_PT_LINE);
    }
    *r.count = 0;
    return result;
}

// vhcurveto / hvcurveto: alternating tangents, the last curve may take one more operand.
int alternatingCurves(Run& r, int horizontalFirst) {
    const int32_t n = *r.count;
    const int32_t* st = r.stack;
    int horizontal = horizontalFirst;
    int result = kGoOn;
    for (int32_t i = 0; i + 4 <= n && result == kGoOn; i += 4, horizontal = !horizontal) {
        // Only the last curve can have exactly five operands left: with n = 9, the first curve
        // sees 9 and gets 0, the second sees 5 and takes st[8], so its end tangent may be slanted.
        const int32_t extra = (n - i == 5) ? st[i + 4] : 0;
        int32_t d[6];
        if (horizontal)
            d[0] = st[i], d[1] = 0, d[2] = st[i + 1], d[3] = st[i + 2], d[4] = extra, d[5] = st[i + 3];
        else
            d[0] = 0, d[1] = st[i], d[2] = st[i + 1], d[3] = st[i + 2], d[4] = st[i + 3], d[5] = extra;
        result = curveBy(r, d);
    }
    *r.count = 0;
    return result;
}

// vvcurveto / hhcurveto: tangents all one way, an odd first operand bends the first curve.
int parallelCurves(Run& r, int horizontal) {
    const int32_t n = *r.count;
    const int32_t* st = r.stack;
    int32_t i = 0, first = 0;
    // Groups of four leave a remainder of one when the extra operand is present. It goes into the
    // first curve only; the loop step resets first to 0.
    if (n & 1) first = st[i++];
    int result = kGoOn;
    for (; i + 4 <= n && result == kGoOn; i += 4, first = 0) {
        int32_t d[6];
        if (horizontal)
            d[0] = st[i], d[1] = first, d[2] = st[i + 1], d[3] = st[i + 2], d[4] = st[i + 3], d[5] = 0;
        else
            d[0] = first, d[1] = st[i], d[2] = st[i + 1], d[3] = st[i + 2], d[4] = 0, d[5] = st[i + 3];
        result = curveBy(r, d);
    }
    *r.count = 0;
    return result;
}

int runType2(Run& r, const uint8_t* data, int32_t length, int32_t depth) {
    PsCharStringState& s = g_psCharStr;
    int32_t at = 0;
    int32_t* st = r.stack;
    int32_t& n = *r.count;
    while (at < length) {
        const int v = data[at++];
        int result = kGoOn;
        // Byte 28 is a number prefix in Type 2, although it lies in the command range below 32.
        if (v >= 32 || v == 28) {
            int32_t number;
            if (readNumber(data, length, &at, v, 1, &number) != 0) return fail();
            result = push(r, number);
        } else {
            switch (v) {
            case 1:
            case 3:
            case 18:
            case 23:
                if ((result = type2Width(r, 1)) != kGoOn) return result;
                // Each stem is a pair of operands. The total is kept because it fixes the length
                // of hintmask data later.
                s.t2Stems += n / 2;
                n = 0;
                break;
            case 19:
            case 20: {
                if ((result = type2Width(r, 1)) != kGoOn) return result;
                // Operands still on the stack before a mask are further stems, so they are counted
                // before the mask is sized.
                s.t2Stems += n / 2;
                n = 0;
                // One bit per stem, rounded up to bytes: 10 stems take (10 + 7) / 8 = 2. A wrong
                // count would make mask bytes run as commands.
                const int32_t skip = (s.t2Stems + 7) / 8;
                if (skip > length - at) return kGoOn;
                at += skip;
                break;
            }
            case 21:
                if ((result = type2Width(r, 1)) != kGoOn) return result;
                if (n < 2) return fail();
                result = moveBy(r, st[n - 2], st[n - 1], PS_PT_MOVE);
                n = 0;
                break;
            case 22:
            case 4:
                if ((result = type2Width(r, 0)) != kGoOn) return result;
                if (n < 1) return fail();
                result = v == 22 ? moveBy(r, st[n - 1], 0, PS_PT_MOVE) : moveBy(r, 0, st[n - 1], PS_PT_MOVE);
                n = 0;
                break;
            case 5: result = lines(r, 0, 0); break;
            case 6: result = lines(r, 1, 1); break;
            case 7: result = lines(r, 1, 0); break;
            case 8:
                for (int32_t i = 0; i + 6 <= n && result == kGoOn; i += 6) result = curveBy(r, st + i);
                n = 0;
                break;
            case 24: {  // rcurveline: curves, then a line
                if (n < 8) return fail();
                int32_t i = 0;
                // The last two operands are held back for the line: with n = 14 curves start at 0
                // and 6, and the line uses st[12] and st[13].
                for (; i + 6 <= n - 2 && result == kGoOn; i += 6) result = curveBy(r, st + i);
                if (result == kGoOn) result = moveBy(r, st[n - 2], st[n - 1], PS_PT_LINE);
                n = 0;
                break;
            }
            case 25: {  // rlinecurve: lines, then a curve
                if (n < 8) return fail();
                // The last six operands are held back for the curve: with n = 10 lines start at 0
                // and 2, and the curve starts at st[4].
                for (int32_t i = 0; i + 2 <= n - 6 && result == kGoOn; i += 2)
                    result = moveBy(r, st[i], st[i + 1], PS_PT_LINE);
                if (result == kGoOn) result = curveBy(r, st + n - 6);
                n = 0;
                break;
            }
            case 26: result = parallelCurves(r, 0); break;
            case 27: result = parallelCurves(r, 1); break;
            case 30: result = alternatingCurves(r, 0); break;
            case 31: result = alternatingCurves(r, 1); break;
            case 10: result = callType2Subr(r, s.font.localSubrs, depth); break;
            case 29: result = callType2Subr(r, s.font.globalSubrs, depth); break;
            case 11: return kGoOn;
            case 12:
                if (at >= length) return kGoOn;
                // div is the one escaped command carried out here; other escape codes are skipped
                // and leave the stack as it is.
                if (data[at++] == 12) result = divide(r);
                break;
            case 14: {
                PsCharFont& f = s.font;
                // endchar clears the stack too: an odd operand before it (alone, or before
                // the accent's four) is the width of a glyph that drew nothing first.
                if (!s.t2WidthDecided && (n == 1 || n == 5)) {
                    s.t2WidthDecided = 1;
                    r.width[0] = st[0];
                    r.width[1] = 0;
                }
                // After the width come adx ady bchar achar, stored in the same order as for seac.
                // A composite already recorded is kept.
                if (n == 5 && st[3] > 0 && st[4] > 0 && !f.composite[0]) {
                    f.composite[0] = 1;
                    f.composite[1] = st[4];
                    f.composite[2] = st[3];
                    f.composite[3] = st[1];
                    f.composite[4] = st[2];
                }
                return kFinished;
            }
            default: break;
            }
        }
        if (result != kGoOn) return result;
        if (n < 0) return fail();
    }
    return kGoOn;
}

int start(Run& r, const uint8_t* data, int32_t length, int type2) {
    // Operand count, current point and width are taken as the caller left them, not reset, so they
    // must be initialised before the call.
    if ((!data && length > 0) || length < 0 || !r.pointCount || !r.points || !r.kinds || !r.count || !r.stack ||
        !r.current || !r.width || *r.count < 0 || *r.count > r.stackMax) {
        PS_SetError(PSE_INVALIDFONT);
        return 1;
    }
    PsCharStringState& s = g_psCharStr;
    // New points go after those already in the list; failDropping returns to this mark and leaves
    // the earlier ones alone.
    s.entryPoints = *r.pointCount;
    s.t2Stems = 0;
    s.t2WidthDecided = 0;
    const int result = type2 ? runType2(r, data, length, 0) : runType1(r, data, length, 0);
    // Running off the end without endchar counts as success too.
    return result == kFailed ? 1 : 0;
}
}  // namespace

// Clears the font record and any half-collected flex. The object fields are then made PostScript
// nulls, so the array and dictionary type tests fail until a font supplies them; lenIV starts at
// the Type 1 default of 4.
void PS_ResetCharFont() {
    PsCharFont& f = g_psCharStr.font;
    f = PsCharFont{};
    PS_MakeNull(&f.subrs);
    PS_MakeNull(&f.otherSubrs);
    PS_MakeNull(&f.fontDict);
    f.lenIV = 4;
    g_psCharStr.flexCount = 0;
}

// dst needs room for all length bytes, since the leading lenIV are removed only after decryption.
// It may equal src, because each byte is read before it is overwritten.
int PS_DecryptCharString(const uint8_t* src, uint8_t* dst, int32_t length, int32_t lenIV) {
    if (length < lenIV || length < 0) return 1;
    uint16_t key = 4330;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = src[i];
        dst[i] = uint8_t(c ^ (key >> 8));
        // The key advances with the cipher byte, not the decrypted one, so the leading bytes must
        // be processed even though they are dropped. It starts as 0x10EA, so a first cipher byte
        // of 0x10 decrypts to 0.
        key = uint16_t((c + key) * 52845u + 22719u);
    }
    if (lenIV > 0) std::memmove(dst, dst + lenIV, size_t(length - lenIV));
    return 0;
}

int PS_RunType1CharString(const uint8_t* data, int32_t length, int32_t* pointCount, int32_t (*points)[2],
                          uint8_t* kinds, int32_t* operandCount, int32_t* stack, int32_t current[2],
                          int32_t width[2], int32_t widthOnly) {
    Run r{pointCount, points, kinds, operandCount, stack, current, width, widthOnly, PS_T1_STACK};
    return start(r, data, length, 0);
}

int PS_RunType2CharString(const uint8_t* data, int32_t length, int32_t* pointCount, int32_t (*points)[2],
                          uint8_t* kinds, int32_t* operandCount, int32_t* stack, int32_t current[2],
                          int32_t width[2], int32_t widthOnly) {
    Run r{pointCount, points, kinds, operandCount, stack, current, width, widthOnly, PS_T2_STACK};
    return start(r, data, length, 1);
}
