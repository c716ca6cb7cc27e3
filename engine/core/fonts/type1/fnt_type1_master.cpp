// Multiple master instances: a user design vector turned into normalised coordinates and
// master weights, by the font's own NDV and CDV procedures when they give weights summing
// to one, else by its design map and positions, and the hint values blended for them.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "fonts/type1/fnt_type1_glyphs.h"

namespace vx::fnt {

namespace {

// Clears ok for a kind other than integer or real but does not set it to true, so a caller starts
// it at true and can test it once after several reads.
double Num(const ProgramValue& v, bool* ok) {
    if (v.kind == kValInteger) return v.integer;
    if (v.kind == kValReal) return v.real;
    *ok = false;
    return 0;
}

// The NDV and CDV procedures: a small stack machine over the font's subroutines.
struct Machine {
    const FontProgram* face;
    // The slots that load and store address by number. MakeMasterInstance fills them as 0 the
    // weights, 1 the normalised design and 2 the user design.
    DesignVector* reg[3];
    double stack[48];
    int32_t sp = 0;
    double transient[32] = {};
    // Open subroutine levels. A return lowers the count, but a failure or an end operator leaves
    // it raised, so it has to be reset before the next outer call.
    int32_t depth = 0;

    // Interprets one subroutine and recurses for nested calls. The stack and the transient values
    // are shared by the levels, while the read position and the cipher key are locals, so a caller
    // resumes right after its call byte. False voids the whole evaluation, although some values
    // may already have been stored.
    bool Run(int32_t subr) {
        // A subroutine slot the font did not fill has null bytes and is refused, and the limit of
        // ten levels stops a subroutine that calls itself.
        if (subr < 0 || subr >= face->subrCount || !face->subrs[subr].bytes || depth >= 10) return false;
        ++depth;
        const SubrEntry& e = face->subrs[subr];
        const uint8_t* p = e.bytes;
        const uint8_t* end = p + e.length;
        uint16_t key = 4330;
        // A negative lenIV means the charstrings are stored without encryption, and then there are
        // no leading bytes to skip either.
        const bool encrypted = face->kind == 0 && (!face->hints || face->hints->lenIV >= 0);
        auto next = [&](int32_t* out) {
            if (p >= end) return false;
            const uint8_t c = *p++;
            *out = encrypted ? DecryptByte(c, &key) : c;
            return true;
        };
        int32_t skip = encrypted ? (face->hints ? face->hints->lenIV : 4) : 0;
        // The leading bytes are read through next rather than stepped over, because the cipher key
        // for a byte depends on the bytes before it.
        for (int32_t v; skip > 0; --skip)
            if (!next(&v)) return false;
        // Underflow here and overflow in push end the run, so the 48 cells are not left at either
        // end.
        auto pop = [&](double* v) {
            if (sp < 1) return false;
            *v = stack[--sp];
            return true;
        };
        auto push = [&](double v) {
            if (sp >= 48) return false;
            stack[sp++] = v;
            return true;
        };
        for (;;) {
            int32_t v;
            if (!next(&v)) return false;   // ended before the procedure did
            if (v >= 32) {
                double num;
                int32_t w;
                // One byte covers -107 to 107: 32 gives -107 and 246 gives 107.
                if (v <= 246) num = v - 139;
                else if (v <= 250) {
                    if (!next(&w)) return false;
                    // Two bytes carry on from there: 247 and 0 give 108, while 250 and 255 give
                    // 768 + 255 + 108 = 1131.
                    num = (v - 247) * 256 + w + 108;
                } else if (v <= 254) {
                    if (!next(&w)) return false;
                    // The negative mirror of the range above: 251 and 0 give -108, 254 and 255
                    // give -1131.
                    num = -(v - 251) * 256 - w - 108;
                } else {
                    uint32_t u = 0;
                    for (int32_t i = 0; i < 4; ++i) {
                        if (!next(&w)) return false;
                        u = (u << 8) | uint32_t(w);
                    }
                    // The four bytes, highest first, are taken as a signed number, so FF FF FF FE
                    // becomes -2.
                    num = int32_t(u);
                }
                if (!push(num)) return false;
                continue;
            }
            if (v == 10) {
                double s;
                if (!pop(&s) || !Run(int32_t(s))) return false;
                // An end operator in the nested subroutine finishes every level. After its plain
                // return done is still false and this level goes on.
                if (done) return true;
                continue;
            }
            if (v == 11) {
                --depth;
                if (depth == 0) done = true;
                return true;
            }
            if (v == 14) {
                done = true;
                return true;
            }
            // Besides numbers, call, return and end, just the two-byte operators are accepted, so
            // a path or hint operator fails the run.
            if (v != 12 || !next(&v)) return false;
            // Operands come off in reverse order, so a is the one pushed first: 7 2 with
            // subtraction is 7 - 2.
            double a, b, c, d;
            switch (v) {
            case 3: if (!pop(&b) || !pop(&a) || !push(a != 0 && b != 0)) return false; break;
            case 4: if (!pop(&b) || !pop(&a) || !push(a != 0 || b != 0)) return false; break;
            case 5: if (!pop(&a) || !push(a == 0)) return false; break;
            case 8: {   // store: registry index, registry offset, transient index, count
                if (!pop(&d) || !pop(&c) || !pop(&b) || !pop(&a)) return false;
                const int32_t r = ClampInt(a), ri = ClampInt(b), ti = ClampInt(c), n = ClampInt(d);
                if (r < 0 || r > 2 || ri < 0 || ti < 0 || n < 0 || ri + n > 16 || ti + n > 32) return false;
                for (int32_t i = 0; i < n; ++i) reg[r]->values[ri + i] = transient[ti + i];
                break;
            }
            case 9: if (!pop(&a) || !push(std::fabs(a))) return false; break;
            case 10: if (!pop(&b) || !pop(&a) || !push(a + b)) return false; break;
            case 11: if (!pop(&b) || !pop(&a) || !push(a - b)) return false; break;
            case 12: case 25: if (!pop(&b) || !pop(&a) || b == 0 || !push(a / b)) return false; break;
            case 13: {   // load: registry, transient index, count
                if (!pop(&c) || !pop(&b) || !pop(&a)) return false;
                const int32_t r = ClampInt(a), ti = ClampInt(b), n = ClampInt(c);
                if (r < 0 || r > 2 || ti < 0 || n < 0 || n > 16 || ti + n > 32) return false;
                // Unlike store, load takes no registry offset: it copies from value 0 of the slot
                // onwards.
                for (int32_t i = 0; i < n; ++i) transient[ti + i] = reg[r]->values[i];
                break;
            }
            case 14: if (!pop(&a) || !push(-a)) return false; break;
            case 15: if (!pop(&b) || !pop(&a) || !push(a == b)) return false; break;
            case 18: if (!pop(&a)) return false; break;
            case 20: {
                if (!pop(&b) || !pop(&a) || b < 0 || b >= 32) return false;
                transient[int32_t(b)] = a;
                break;
            }
            case 21: if (!pop(&a) || a < 0 || a >= 32 || !push(transient[int32_t(a)])) return false; break;
            case 22:
                // With 10 20 1 2 on the stack the result is 10, since 1 <= 2; with 10 20 3 2 it is
                // 20.
                if (!pop(&d) || !pop(&c) || !pop(&b) || !pop(&a) || !push(c <= d ? a : b)) return false;
                break;
            case 24: if (!pop(&b) || !pop(&a) || !push(a * b)) return false; break;
            case 26: if (!pop(&a) || a < 0 || !push(std::sqrt(a))) return false; break;
            case 27: if (!pop(&a) || !push(a) || !push(a)) return false; break;
            case 28: if (!pop(&b) || !pop(&a) || !push(b) || !push(a)) return false; break;
            case 29: {
                if (!pop(&a)) return false;
                // The index itself is already popped, so 0 means the value now on top. With 5 6 7
                // left, index 1 pushes 6, and a negative index counts as 0.
                int32_t i = ClampInt(a);
                if (i < 0) i = 0;
                if (i >= sp || !push(stack[sp - 1 - i])) return false;
                break;
            }
            case 30: {
                if (!pop(&b) || !pop(&a)) return false;
                const int32_t n = ClampInt(a), j = ClampInt(b);
                if (n < 0 || n > sp) return false;
                if (n > 0) {
                    // Brings the shift into 0 to n - 1 for negative j too. With a b c and n = 3, j
                    // = 1 gives c a b, and j = -1 becomes k = 2 and gives b c a. The temporary
                    // array is needed because source and target are the same cells.
                    const int32_t k = ((j % n) + n) % n;
                    double tmp[48];
                    for (int32_t i = 0; i < n; ++i) tmp[(i + k) % n] = stack[sp - n + i];
                    memcpy(stack + sp - n, tmp, sizeof(double) * size_t(n));
                }
                break;
            }
            default: return false;
            }
        }
    }
    // Set by an end operator or by the return of the outermost subroutine. It must be cleared
    // before the machine runs again, or the first nested call would end the run.
    bool done = false;
};

double Sum(const DesignVector* w) {
    double s = 0;
    for (int32_t i = 0; i < w->count; ++i) s += w->values[i];
    return s;
}

// Works in two passes: each user coordinate is normalised through its axis map, then each master's
// weight is the product of its axis factors. The caller sets the counts of normal and weights
// beforehand. On false, rc tells unusable tables or an unmapped coordinate from weights with a
// wrong sum.
bool Tables(const FontProgram* f, const DesignVector* user, DesignVector* normal, DesignVector* weights, int32_t* rc) {
    *rc = kT1BadFont;
    const ProgramValue* map = DictValue(f->font, "BlendDesignMap");
    const ProgramValue* pos = DictValue(f->font, "BlendDesignPositions");
    const ProgramValue* types = DictValue(f->font, "BlendAxisTypes");
    const int32_t axes = types && types->kind == kValArray ? types->length : 0;
    if (!map || map->kind != kValArray || map->length < normal->count || normal->count > 16) return false;
    for (int32_t i = 0; i < normal->count; ++i) {
        const ProgramValue& m = map->array[i];
        if (m.kind != kValArray || m.length < 1) return false;
        const double u = user->values[i];
        bool placed = false;
        for (int32_t j = 0; j + 1 < m.length && !placed; ++j) {
            const ProgramValue &p = m.array[j], &q = m.array[j + 1];
            if (p.kind != kValArray || q.kind != kValArray || p.length < 2 || q.length < 2) return false;
            if (p.array[0].kind != kValInteger || q.array[0].kind != kValInteger) return false;
            bool ok = true;
            const double d0 = p.array[0].integer, d1 = q.array[0].integer;
            const double n0 = Num(p.array[1], &ok), n1 = Num(q.array[1], &ok);
            if (!ok) return false;
            // The first segment that holds the value wins, so a value on a shared end point is
            // taken from the lower segment. A map with a single point has no segment and places
            // nothing.
            if (d0 <= u && u <= d1) {
                // Linear between the two points: with [200 0] and [500 0.5], 350 gives 0 + 150 *
                // 0.5 / 300 = 0.25. Equal design values would divide by zero, so the first point's
                // value is taken.
                normal->values[i] = d1 == d0 ? n0 : n0 + (u - d0) * (n1 - n0) / (d1 - d0);
                placed = true;
            }
        }
        if (!placed) return false;   // outside the map
    }
    // Positions and weights are matched by index, one position per master, so the counts have to
    // be equal.
    if (!pos || pos->kind != kValArray || pos->length != weights->count) return false;
    for (int32_t k = 0; k < weights->count; ++k) {
        const ProgramValue& p = pos->array[k];
        if (p.kind != kValArray || p.length != axes) return false;
        double w = 1;
        for (int32_t i = 0; i < axes && i < normal->count; ++i) {
            bool ok = true;
            const double c = Num(p.array[i], &ok), n = normal->values[i];
            if (!ok) return false;
            // A master at 1 on an axis gets n and one at 0 gets 1 - n; a position between them
            // mixes the two. With n = 0.25 and 0.5, the master at (1, 0) gets 0.25 * 0.5 = 0.125.
            w *= c == 0 ? 1 - n : c == 1 ? n : c * (2 * n - 1) + (1 - n);
        }
        weights->values[k] = w;
    }
    // The tolerance of a thousandth absorbs rounding in the products.
    const double s = std::fabs(Sum(weights));
    if (s < 0.999 || s > 1.001) {
        *rc = kT1BadWeights;
        return false;
    }
    *rc = kT1Ok;
    return true;
}

// The blend of a Blend Private value: the per-master numbers times the weights.
template <typename T>
int32_t BlendArray(const ProgramDict* d, const char* key, const DesignVector* w, int32_t capacity, int32_t* count,
                   T* out, bool integer) {
    const ProgramValue* v = DictValue(d, key);
    // An absent or empty key leaves out and count untouched, so the instance keeps the value
    // copied from the base font.
    if (!v || v->kind != kValArray || v->length == 0) return kT1Ok;
    // Either one list per master of values, or (for single values) one number per master.
    const bool nested = v->array[0].kind == kValArray;
    if (!nested) {
        // The list may be longer than the number of masters, and the surplus is ignored, but a
        // shorter one would leave a weight without its number.
        if (v->length < w->count) return kT1BadFont;
        double s = 0;
        for (int32_t k = 0; k < w->count; ++k) {
            bool ok = true;
            s += Num(v->array[k], &ok) * w->values[k];
            if (!ok) return kT1BadFont;
        }
        out[0] = integer ? T(ClampInt(s)) : T(s);
        if (count) *count = 1;
        return kT1Ok;
    }
    const int32_t n = std::min<int32_t>(v->length, capacity);
    for (int32_t i = 0; i < n; ++i) {
        // The outer index is the hint value and the inner one the master. With weights 0.25 and
        // 0.75, the entry [-12 -20] blends to -3 - 15 = -18.
        const ProgramValue& per = v->array[i];
        if (per.kind != kValArray || per.length < w->count) return kT1BadFont;
        double s = 0;
        for (int32_t k = 0; k < w->count; ++k) {
            bool ok = true;
            s += Num(per.array[k], &ok) * w->values[k];
            if (!ok) return kT1BadFont;
        }
        out[i] = integer ? T(ClampInt(s)) : T(s);
    }
    if (count) *count = n;
    return kT1Ok;
}

} // namespace

// Builds a new face from base for one design vector. A base without weights is refused. The
// instance is set last, so it stays null on any failure.
int32_t MakeMasterInstance(const FontProgram* base, const double* design, int32_t count, const EngineMemoryOps* memory,
                           FontProgram** instance) {
    if (instance) *instance = nullptr;
    if (!base || !memory || !instance || !base->weights) return kT1BadFont;
    auto alloc = [&](size_t n) {
        void* p = memory->allocate(memory->user, n);
        if (p) memset(p, 0, n);
        return p;
    };
    auto* user = static_cast<DesignVector*>(alloc(sizeof(DesignVector)));
    auto* normal = static_cast<DesignVector*>(alloc(sizeof(DesignVector)));
    auto* weights = static_cast<DesignVector*>(alloc(sizeof(DesignVector)));
    auto* hints = static_cast<HintParameters*>(alloc(sizeof(HintParameters)));
    auto* face = static_cast<FontProgram*>(alloc(sizeof(FontProgram)));
    // The one way out on failure: all five blocks are requested before any is tested, so whichever
    // of them exist are freed together.
    auto fail = [&](int32_t rc) {
        for (void* p : {static_cast<void*>(user), static_cast<void*>(normal), static_cast<void*>(weights),
                        static_cast<void*>(hints), static_cast<void*>(face)})
            if (p) memory->free(memory->user, p);
        return rc;
    };
    if (!user || !normal || !weights || !hints || !face) return fail(kT1NoMemory);
    // A DesignVector is used with at most 16 values; a negative count becomes 0. A null design
    // gives zeros.
    count = std::max(0, std::min(count, 16));
    user->count = count;
    for (int32_t i = 0; i < count; ++i) user->values[i] = design ? design[i] : 0;
    weights->count = base->weights->count;
    normal->count = count;

    bool fromProcedures = false;
    const ProgramValue* ndv = DictValue(base->privateDict, "NDV");
    const ProgramValue* cdv = DictValue(base->privateDict, "CDV");
    // The private dictionary holds -1 for NDV and CDV until the font sets them, so fonts without
    // the procedures skip this branch.
    if (ndv && cdv && ndv->kind == kValInteger && cdv->kind == kValInteger && ndv->integer >= 0 &&
        cdv->integer >= 0 && ndv->integer < base->subrCount && cdv->integer < base->subrCount) {
        Machine m{base, {weights, normal, user}};
        bool ok = m.Run(ndv->integer);
        // A finished run leaves done set and perhaps operands on the stack. Transient values are
        // kept, so CDV can read what NDV left there.
        m.depth = 0;
        m.done = false;
        m.sp = 0;
        ok = ok && m.Run(cdv->integer);
        const double s = Sum(weights);
        fromProcedures = ok && s >= 0.999 && s <= 1.001;
    }
    if (!fromProcedures) {
        // Procedures that failed midway or gave a wrong sum may have stored values already; these
        // are cleared before the tables are used.
        memset(weights->values, 0, sizeof weights->values);
        memset(normal->values, 0, sizeof normal->values);
        int32_t rc;
        if (!Tables(base, user, normal, weights, &rc)) return fail(rc);
    }

    *hints = *base->hints;
    const ProgramDict* bp = base->blendPrivate;
    if (bp) {
        int32_t rc = BlendArray(bp, "BlueValues", weights, 14, &hints->blueValueCount, hints->blueValues, true);
        if (!rc) rc = BlendArray(bp, "OtherBlues", weights, 10, &hints->otherBlueCount, hints->otherBlues, true);
        if (!rc) rc = BlendArray(bp, "FamilyBlues", weights, 14, &hints->familyBlueCount, hints->familyBlues, true);
        if (!rc)
            rc = BlendArray(bp, "FamilyOtherBlues", weights, 10, &hints->familyOtherBlueCount, hints->familyOtherBlues,
                            true);
        if (!rc) rc = BlendArray(bp, "StemSnapH", weights, 12, &hints->stemSnapHCount, hints->stemSnapH, false);
        if (!rc) rc = BlendArray(bp, "StemSnapV", weights, 12, &hints->stemSnapVCount, hints->stemSnapV, false);
        double one[16];
        int32_t n = 0;
        // Resets n first, so n stays 0 when the key is absent and the caller can tell that from a
        // blended 0. The 16 cells also take a list with more entries, of which the first counts.
        auto single = [&](const char* key, double* out) {
            n = 0;
            const int32_t r = BlendArray(bp, key, weights, 16, &n, one, false);
            if (!r && n > 0) *out = one[0];
            return r;
        };
        double v = 0;
        // The chain stops at the first error, and a hint is overwritten only when its key
        // delivered a value.
        if (!rc && !(rc = single("StdHW", &v)) && n) hints->stdHW = v;
        if (!rc && !(rc = single("StdVW", &v)) && n) hints->stdVW = v;
        if (!rc && !(rc = single("BlueScale", &v)) && n) hints->blueScale = v;
        if (!rc && !(rc = single("BlueShift", &v)) && n) hints->blueShift = ClampInt(v);
        if (!rc && !(rc = single("BlueFuzz", &v)) && n) hints->blueFuzz = ClampInt(v);
        if (rc) return fail(rc);
        if (const ProgramValue* fb = DictValue(bp, "ForceBold"); fb && fb->kind == kValArray && fb->length) {
            const ProgramValue* th = DictValue(base->privateDict, "ForceBoldThreshold");
            bool ok = true;
            const double threshold = th ? Num(*th, &ok) : 0;
            // A missing threshold or one of 0, the dictionary's default, fails here, and the
            // negated comparison refuses NaN as well.
            if (!ok || !(threshold > 0)) return fail(kT1BadFont);
            double bold = 0;
            for (int32_t k = 0; k < fb->length && k < weights->count; ++k) {
                if (fb->array[k].kind != kValBoolean) return fail(kT1BadFont);
                // Adds up the weights of the masters that ask for bold: with weights 0.4 and 0.6,
                // only the second true and a threshold of 0.5, 0.6 reaches it and the hint becomes
                // 1.
                if (fb->array[k].boolean) bold += weights->values[k];
            }
            hints->forceBold = threshold <= bold ? 1 : 0;
        }
    }
    *face = *base;
    // The copy of base was shallow: dictionaries, subroutines and glyph tables are still those of
    // base, which must outlive the instance. Only the hints and the three vectors below are its
    // own.
    face->owner = 0;
    face->kind = 0;
    face->hints = hints;
    face->weights = weights;
    face->normalDesign = normal;
    face->userDesign = user;
    *instance = face;
    return kT1Ok;
}

} // namespace vx::fnt
