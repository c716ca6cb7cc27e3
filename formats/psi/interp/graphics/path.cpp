// Paths in device space: points in blocks of 300, the point operations, flattening, arcs,
// the bounding box, point arrays for painting, and the point-in-path tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx.h"

namespace {
void destroyPath(PsManaged* m) {
    PsPath* p = reinterpret_cast<PsPath*>(m);
    PS_ClearPath(p);
    if (p->blocks != p->firstBlocks) PS_Free(p->blocks);
    PS_FreeObject(m);
}

// Room in the block table for block b: the record's own entries, then the full table.
bool blockRoom(PsPath* p, int32_t b) {
    if (b < p->blockSlots) return true;
    if (b >= PS_PATH_BLOCKS) return false;
    auto* table = static_cast<PsPathPoint**>(PS_Calloc(sizeof(PsPathPoint*) * PS_PATH_BLOCKS));
    if (!table) return false;
    std::memcpy(table, p->blocks, sizeof(PsPathPoint*) * size_t(p->blockSlots));
    if (p->blocks != p->firstBlocks) PS_Free(p->blocks);
    p->blocks = table;
    p->blockSlots = PS_PATH_BLOCKS;
    return true;
}

// A new block for point i, and room for it in the table.
[[gnu::noinline]] PsPathPoint* newSlot(PsPath* p, int32_t i) {
    const int32_t b = i / PS_PATH_BLOCK;
    if (!blockRoom(p, b)) return nullptr;
    if (!p->blocks[b]) {
        p->blocks[b] = static_cast<PsPathPoint*>(PS_Malloc(sizeof(PsPathPoint) * PS_PATH_BLOCK));
        if (!p->blocks[b]) return nullptr;
    }
    return &p->blocks[b][i % PS_PATH_BLOCK];
}

inline PsPathPoint* ensureSlot(PsPath* p, int32_t i) {
    const int32_t b = i / PS_PATH_BLOCK;
    if (b < p->blockSlots && p->blocks[b]) return &p->blocks[b][i % PS_PATH_BLOCK];
    return newSlot(p, i);
}

// Frees the blocks from block `keep` on.
void freeBlocksFrom(PsPath* p, int32_t keep) {
    for (int32_t b = keep; b < p->blockSlots && p->blocks[b]; ++b) {
        PS_Free(p->blocks[b]);
        p->blocks[b] = nullptr;
    }
}

// Frees the blocks past the last point in use.
void trimBlocks(PsPath* p) { freeBlocksFrom(p, (p->pointCount + PS_PATH_BLOCK - 1) / PS_PATH_BLOCK); }

int fail(int code) {
    PS_SetError(code);
    return -1;
}
}  // namespace
int PS_PathRewrite(PsPath* p, const std::vector<PsPathPoint>& pts);
namespace {

int32_t firstOfSubpath(const PsPath* p, int32_t i) {
    // Back through each block in turn: a glyph's contour is closed by the thousand.
    while (i > 0) {
        const PsPathPoint* block = p->blocks[i / PS_PATH_BLOCK];
        for (int32_t k = i % PS_PATH_BLOCK; k >= 0; --k, --i)
            if (i == 0 || block[k].kind == 0) return i;
    }
    return i;
}
}  // namespace

int32_t PS_DeviceInt(double v) {
    constexpr double kLimit = 1073741824.0;
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return int32_t(kLimit);
    if (v <= -kLimit) return -int32_t(kLimit);
    return int32_t(v);
}

PsPath* PS_NewPath() {
    PsPath* p = reinterpret_cast<PsPath*>(PS_NewObject(sizeof(PsPath), destroyPath));
    if (!p) return nullptr;
    p->blocks = p->firstBlocks;
    p->blockSlots = int32_t(sizeof p->firstBlocks / sizeof p->firstBlocks[0]);
    return p;
}

void PS_FreePath(PsPath* p) {
    if (p) PS_ReleaseStream(p);
}

PsPath* PS_CopyPath(const PsPath* src) {
    PsPath* p = PS_NewPath();
    if (!p) return nullptr;
    for (int32_t b = 0; b * PS_PATH_BLOCK < src->pointCount; ++b) {
        if (!blockRoom(p, b)) {
            PS_FreePath(p);
            return nullptr;
        }
        p->blocks[b] = static_cast<PsPathPoint*>(PS_Malloc(sizeof(PsPathPoint) * PS_PATH_BLOCK));
        if (!p->blocks[b]) {
            PS_FreePath(p);
            return nullptr;
        }
        std::memcpy(p->blocks[b], src->blocks[b], sizeof(PsPathPoint) * PS_PATH_BLOCK);
    }
    p->pointCount = src->pointCount;
    p->hasBBox = src->hasBBox;
    std::memcpy(p->bbox, src->bbox, sizeof p->bbox);
    p->hasCurves = src->hasCurves;
    return p;
}

namespace {
void emptyPath(PsPath* p, int32_t keptBlocks) {
    freeBlocksFrom(p, keptBlocks);
    p->pointCount = 0;
    p->hasCurves = 0;
    // A setbbox box belongs to the path it was set for: kept past newpath and the painting
    // that ends the path, it refused every later point outside it, and the page after a user
    // path drew nothing.
    p->hasBBox = 0;
}
}  // namespace

void PS_ClearPath(PsPath* p) { emptyPath(p, 0); }

int PS_PathEmpty(PsPath* p) {
    if (p->header.references != 1) return 0;
    emptyPath(p, 1);
    return 1;
}

PsPathPoint* PS_PathPointAt(const PsPath* p, int32_t i) {
    return &p->blocks[i / PS_PATH_BLOCK][i % PS_PATH_BLOCK];
}

namespace {
// A point already in device space and not relative, by PS_PathAddPoint's rules.
[[gnu::always_inline]] inline int32_t addDevicePoint(PsPath* p, int32_t kind, float x, float y) {
    if (kind != 0 && p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    if (std::isnan(x) || std::isnan(y)) return fail(PSE_UNDEFINEDRESULT);
    if (p->hasBBox && (x < p->bbox[0] || x > p->bbox[2] || y < p->bbox[1] || y > p->bbox[3]))
        return fail(PSE_RANGECHECK);
    int32_t n = p->pointCount;
    if (kind == 0 && n > 0 && p->blocks[(n - 1) / PS_PATH_BLOCK][(n - 1) % PS_PATH_BLOCK].kind == 0) {
        p->pointCount = --n;
        trimBlocks(p);
    }
    if (n >= PS_PATH_MAX) return fail(PSE_LIMITCHECK);
    PsPathPoint* slot = ensureSlot(p, n);
    if (!slot) return fail(PSE_VMERROR);
    *slot = PsPathPoint{kind, x, y};
    if (kind == 2) p->hasCurves = 1;
    return p->pointCount++;
}
}  // namespace

void PS_PathAddShownOutline(PsPath* p, const uint8_t* kinds, const float (*xy)[2], int32_t n, float ox, float oy) {
    // A glyph into an empty path without a box, as most are: within the first block, the
    // checks of addDevicePoint in its order, without finding the block for every point.
    PsPathPoint* block = p->pointCount == 0 && !p->hasBBox && n < PS_PATH_BLOCK ? ensureSlot(p, 0) : nullptr;
    if (block) {
        int32_t m = 0;
        bool curves = false;
        auto put = [&](int32_t kind, float x, float y) {
            if (kind != 0 && m == 0) return void(fail(PSE_NOCURRENTPOINT));
            if (std::isnan(x) || std::isnan(y)) return void(fail(PSE_UNDEFINEDRESULT));
            if (kind == 0 && m > 0 && block[m - 1].kind == 0) --m;
            block[m++] = PsPathPoint{kind, x, y};
            curves |= kind == 2;
        };
        for (int32_t k = 0; k < n; ++k) {
            if (k == 0 && kinds[0] != 0) put(0, ox + xy[0][0], oy + xy[0][1]);
            put(kinds[k], ox + xy[k][0], oy + xy[k][1]);
        }
        p->pointCount = m;
        if (curves) p->hasCurves = 1;
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (k == 0 && kinds[0] != 0) addDevicePoint(p, 0, ox + xy[0][0], oy + xy[0][1]);
        addDevicePoint(p, kinds[k], ox + xy[k][0], oy + xy[k][1]);
    }
}

bool PS_PathAddPlainOutline(PsPath* p, const uint8_t* kinds, const float (*xy)[2], int32_t n, float ox, float oy) {
    if (p->pointCount != 0 || p->hasBBox || n <= 0 || n >= PS_PATH_BLOCK) return false;
    PsPathPoint* block = ensureSlot(p, 0);
    if (!block) return false;
    bool curves = false;
    for (int32_t k = 0; k < n; ++k) {
        block[k] = PsPathPoint{kinds[k], ox + xy[k][0], oy + xy[k][1]};
        curves |= kinds[k] == 2;
    }
    p->pointCount = n;
    if (curves) p->hasCurves = 1;
    return true;
}

void PS_PathAppendOutline(PsPath* p, const float* xy, const uint8_t* kinds, size_t n, const PsMatrix& m) {
    const float a = m.m[0], b = m.m[1], c = m.m[2], d = m.m[3], e = m.m[4], f = m.m[5];
    for (size_t k = 0; k < n; ++k) {
        // As PS_Transform takes the point.
        float x = a * xy[2 * k] + c * xy[2 * k + 1], y = b * xy[2 * k] + d * xy[2 * k + 1];
        x += e;
        y += f;
        if (k == 0 && kinds[0] != 0) addDevicePoint(p, 0, x, y);
        if (kinds[k] == 0 && k > 0) PS_PathClose(p);
        addDevicePoint(p, kinds[k], x, y);
    }
    PS_PathClose(p);
}

namespace {
// Points moved by (e, f) in float and truncated, to `to` and, when scaled, as 4096 x, -4096 y.
// kinds takes a line's kind for each point.
template <bool kScaled>
void placeRunAs(const float* xy, size_t n, float e, float f, int32_t* to, int32_t* scaled, uint8_t* kinds) {
    size_t j = 0;
#if defined(__SSE2__)
    const __m128 moved = _mm_set_ps(f, e, f, e);
    // y negated as (y ^ -1) - -1.
    const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
    for (; j + 4 <= n; j += 4) {
        const __m128i lo = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(xy + 2 * j), moved));
        const __m128i hi = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(xy + 2 * j + 4), moved));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * j), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * j + 4), hi);
        std::memcpy(kinds + j, "\1\1\1\1", 4);
        if constexpr (kScaled) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled + 2 * j),
                             _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(lo, odd), odd), 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled + 2 * j + 4),
                             _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(hi, odd), odd), 12));
        }
    }
#endif
    for (; j < n; ++j) {
        float x = xy[2 * j], y = xy[2 * j + 1];
        x += e;
        y += f;
        kinds[j] = 1;
        to[2 * j] = int32_t(x);
        to[2 * j + 1] = int32_t(y);
        if constexpr (kScaled) {
            scaled[2 * j] = int32_t(uint32_t(to[2 * j]) << 12);
            scaled[2 * j + 1] = int32_t((0u - uint32_t(to[2 * j + 1])) << 12);
        }
    }
}
void placeRun(const float* xy, size_t n, float e, float f, int32_t* to, int32_t* scaled, uint8_t* kinds) {
    if (scaled) placeRunAs<true>(xy, n, e, f, to, scaled, kinds);
    else placeRunAs<false>(xy, n, e, f, to, nullptr, kinds);
}
}  // namespace

int32_t PS_PlacedOutlinesToIntArrays(const PsPlacedOutline* glyphs, size_t count, double tolerance,
                                     std::vector<uint8_t>* kindsOut, std::vector<int32_t>* pointsOut,
                                     PsPlacedAlso* also) {
    // Each path point gives at most one point out (a closing point the near-point pass takes
    // comes back from the closing pass), and a glyph's path at most its own points, a move
    // before them and a closing point per contour.
    size_t bound = 0;
    // Sums round monotonically: a box's rows moved inside the range hold every row moved, and
    // so each truncated row lies inside (-2^19, 2^19] as the scaled form needs.
    bool rowsInside = true;
    for (size_t g = 0; g < count; ++g) {
        bound += 2 * glyphs[g].n + 2;
        rowsInside = rowsInside && glyphs[g].box[1] + glyphs[g].f > -524288.0f && glyphs[g].box[3] + glyphs[g].f < 524288.0f;
    }
    if (bound >= size_t(PS_PATH_MAX)) return -1;
    if (kindsOut->size() < bound) kindsOut->resize(bound);
    if (pointsOut->size() < 2 * bound) pointsOut->resize(2 * bound);
    uint8_t* kinds = kindsOut->data();
    int32_t* points = pointsOut->data();
    // Each part start is a point out.
    int32_t* starts = nullptr;
    int32_t startCount = 0;
    if (also && also->starts) {
        if (also->starts->size() < bound) also->starts->resize(bound);
        starts = also->starts->data();
    }
    int32_t* scaled = nullptr;
    if (also && also->scaled && rowsInside) {
        if (also->scaled->size() < 2 * bound) also->scaled->resize(2 * bound);
        scaled = also->scaled->data();
    }
    // The path as appending makes it: whether it has points, whether its last is a move, and
    // the subpath's move. Below the limit and without a point that is not a number, appending
    // refuses nothing.
    bool any = false, lastMove = false;
    float firstX = 0, firstY = 0;
    // What the near-point and closing passes keep of it: the last point kept and whether it
    // is a line, and how many points the subpath kept.
    int32_t out = 0, subLength = 0;
    bool keptLine = false;
    float keptX = 0, keptY = 0;
    // Inside +-2^30 PS_DeviceInt is the plain conversion.
    auto emit = [&](uint8_t kind, float x, float y) {
        kinds[out] = kind;
        const int32_t ix = int32_t(x), iy = int32_t(y);
        points[2 * out] = ix;
        points[2 * out + 1] = iy;
        if (scaled) {
            scaled[2 * out] = int32_t(uint32_t(ix) << 12);
            scaled[2 * out + 1] = int32_t((0u - uint32_t(iy)) << 12);
        }
        ++out;
    };
    auto endSubpath = [&]() {
        if (subLength > 1 && (keptX != firstX || keptY != firstY)) emit(1, firstX, firstY);
    };
    // Inlined: called out of line it would hold the whole state in memory.
    auto move = [&](float x, float y) __attribute__((always_inline)) {
        if (lastMove) {
            --out;  // a move after a move takes its place (and its part start)
        } else {
            if (any) endSubpath();
            if (starts && out > 0) starts[startCount++] = out;
        }
        any = lastMove = true;
        firstX = keptX = x;
        firstY = keptY = y;
        keptLine = false;
        subLength = 1;
        emit(0, x, y);
    };
    bool previousKept = false;
    auto keep = [&](float x, float y) {
        lastMove = false;
        previousKept = keptLine = true;
        keptX = x;
        keptY = y;
        ++subLength;
        emit(1, x, y);
    };
    auto line = [&](float x, float y) {
        if (keptLine && std::fabs(double(x) - keptX) < tolerance && std::fabs(double(y) - keptY) < tolerance) {
            lastMove = previousKept = false;
            return;
        }
        keep(x, y);
    };
    constexpr float kLimit = 1073741824.0f;
    for (size_t g = 0; g < count; ++g) {
        const PsPlacedOutline& o = glyphs[g];
        const float e = o.e, f = o.f;
        // Sums round monotonically: the box moved bounds every point moved.
        if (!o.plain || o.n == 0 || !(o.box[0] + e > -kLimit && o.box[2] + e < kLimit && o.box[1] + f > -kLimit &&
                                      o.box[3] + f < kLimit))
            return -1;
        const float* xy = o.xy;
        const uint8_t* k = o.kinds;
        float x = xy[0], y = xy[1];
        x += e;
        y += f;
        move(x, y);
        previousKept = true;
        if (k[0] != 0) line(x, y);
        // A point further from the point before than tolerance and the rounding of both moves
        // (half a unit in the last place each, at most reach / 2^24) is no near point of it.
        const double reach = std::max(std::max(std::fabs(double(o.box[0]) + e), std::fabs(double(o.box[2]) + e)),
                                      std::max(std::fabs(double(o.box[1]) + f), std::fabs(double(o.box[3]) + f)));
        const float apart = float(tolerance * 1.001 + reach * 0x1p-21);
        const float* steps = o.steps;
        // A run of lines written out and all kept, the last at point last.
        auto keptRun = [&](size_t run, size_t last) __attribute__((always_inline)) {
            out += int32_t(run);
            subLength += int32_t(run);
            lastMove = false;
            keptLine = true;
            keptX = xy[2 * last] + e;
            keptY = xy[2 * last + 1] + f;
        };
        if (steps && k[0] == 0 && o.leastStep >= apart) {
            // Every line is further than apart from the point before: each contour is its move
            // and all its lines, as the run below keeps them.
            for (size_t s = 0, n = o.n; s < n;) {
                const void* next = s + 1 < n ? std::memchr(k + s + 1, 0, n - s - 1) : nullptr;
                const size_t t = next ? size_t(static_cast<const uint8_t*>(next) - k) : n;
                if (s > 0) {
                    x = xy[2 * s];
                    y = xy[2 * s + 1];
                    x += e;
                    y += f;
                    move(x, y);
                }
                if (t > s + 1) {
                    placeRun(xy + 2 * (s + 1), t - s - 1, e, f, points + 2 * out, scaled ? scaled + 2 * out : nullptr,
                             kinds + out);
                    keptRun(t - s - 1, t - 1);
                }
                s = t;
            }
            previousKept = true;
            continue;
        }
        for (size_t i = 1, n = o.n; i < n; ++i) {
            if (steps && previousKept) {
                // A run of lines each further than apart from the one before is kept whole.
                size_t j = i;
                uint8_t* kindTo = kinds + out;
                int32_t* to = points + 2 * out;
#if defined(__SSE2__)
                // Four at a time while all four are lines (no kind byte zero) and far enough.
                const __m128 moved = _mm_set_ps(f, e, f, e), least = _mm_set1_ps(apart);
                // The scaled form: y negated as (y ^ -1) - -1, both shifted.
                const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
                for (; j + 4 <= n; j += 4, to += 8, kindTo += 4) {
                    uint32_t four;
                    std::memcpy(&four, k + j, 4);
                    if (((four - 0x01010101u) & ~four & 0x80808080u) != 0 ||
                        _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(steps + j), least)) != 0xF)
                        break;
                    const __m128i lo = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(xy + 2 * j), moved));
                    const __m128i hi = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(xy + 2 * j + 4), moved));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lo);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), hi);
                    if (scaled) {
                        int32_t* s = scaled + (to - points);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(s),
                                         _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(lo, odd), odd), 12));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4),
                                         _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(hi, odd), odd), 12));
                    }
                    std::memset(kindTo, 1, 4);
                }
#endif
                for (; j < n && k[j] != 0 && steps[j] >= apart; ++j, to += 2) {
                    float rx = xy[2 * j], ry = xy[2 * j + 1];
                    rx += e;
                    ry += f;
                    *kindTo++ = 1;
                    to[0] = int32_t(rx);
                    to[1] = int32_t(ry);
                    if (scaled) {
                        scaled[to - points] = int32_t(uint32_t(to[0]) << 12);
                        scaled[to - points + 1] = int32_t((0u - uint32_t(to[1])) << 12);
                    }
                }
                if (j > i) {
                    keptRun(j - i, j - 1);
                    i = j;
                    if (i == n) break;
                }
            }
            x = xy[2 * i];
            y = xy[2 * i + 1];
            x += e;
            y += f;
            // The line back to the move each contour ends with (PS_PathClose) is left to
            // the closing pass, which adds the same point exactly where it is missing: kept,
            // it is the move itself; taken by the near-point pass, the pass puts it back.
            // A point the run above stopped at is a move or near enough to test.
            if (k[i] == 0) {
                move(x, y);
                previousKept = true;
            } else {
                line(x, y);
            }
        }
    }
    if (any) endSubpath();
    if (also) {
        also->scaledMade = scaled != nullptr;
        also->startCount = startCount;
    }
    return out;
}

int32_t PS_PathAddPoint(PsPath* p, int32_t kind, float x, float y, int relative, int deviceCoordinates) {
    if (deviceCoordinates && !relative) return addDevicePoint(p, kind, x, y);
    if ((kind != 0 || relative) && p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    float dx = x, dy = y;
    if (!deviceCoordinates) {
        const PsMatrix m = PS_CTM();
        PS_Transform(&m, &dx, x, y, &dy, relative);
    }
    if (relative) {
        const PsPathPoint* last = PS_PathPointAt(p, p->pointCount - 1);
        dx += last->x;
        dy += last->y;
    }
    // A coordinate that is not a number has no place on the page.
    if (std::isnan(dx) || std::isnan(dy)) return fail(PSE_UNDEFINEDRESULT);
    if (p->hasBBox && (dx < p->bbox[0] || dx > p->bbox[2] || dy < p->bbox[1] || dy > p->bbox[3]))
        return fail(PSE_RANGECHECK);
    if (kind == 0 && p->pointCount > 0 && PS_PathPointAt(p, p->pointCount - 1)->kind == 0) {
        --p->pointCount;
        trimBlocks(p);
    }
    if (p->pointCount >= PS_PATH_MAX) return fail(PSE_LIMITCHECK);
    PsPathPoint* slot = ensureSlot(p, p->pointCount);
    if (!slot) return fail(PSE_VMERROR);
    *slot = PsPathPoint{kind, dx, dy};
    if (kind == 2) p->hasCurves = 1;
    return p->pointCount++;
}

int32_t PS_PathGetPoint(const PsPath* p, int32_t i, float* x, float* y, int deviceCoordinates) {
    if (i < 0 || i >= p->pointCount) return -1;
    const PsPathPoint* pt = PS_PathPointAt(p, i);
    if (deviceCoordinates) {
        *x = pt->x;
        *y = pt->y;
    } else {
        const PsMatrix m = PS_CTM();
        PsMatrix inv;
        const int saved = g_ps->error;
        if (PS_InvertMatrix(&m, &inv) != 0) {
            g_ps->error = saved;
            return -2;
        }
        PS_Transform(&inv, x, pt->x, pt->y, y, 0);
    }
    return pt->kind;
}

int PS_PathSetCurrentPoint(PsPath* p, float x, float y) {
    if (p->pointCount > 0 && PS_PathPointAt(p, p->pointCount - 1)->kind == 0) {
        PsPathPoint* last = PS_PathPointAt(p, p->pointCount - 1);
        last->x = x;
        last->y = y;
        return 0;
    }
    return PS_PathAddPoint(p, 0, x, y, 0, 1) < 0 ? 1 : 0;
}

int PS_PathClose(PsPath* p) {
    if (p->pointCount == 0) return 0;
    const PsPathPoint first = *PS_PathPointAt(p, firstOfSubpath(p, p->pointCount - 1));
    const PsPathPoint last = *PS_PathPointAt(p, p->pointCount - 1);
    if (last.x == first.x && last.y == first.y) return 0;
    if (p->pointCount >= PS_PATH_MAX) {
        fail(PSE_LIMITCHECK);
        return 1;
    }
    PsPathPoint* slot = ensureSlot(p, p->pointCount);
    if (!slot) {
        fail(PSE_VMERROR);
        return 1;
    }
    *slot = PsPathPoint{1, first.x, first.y};
    ++p->pointCount;
    return 0;
}

int PS_PathInsertPoint(PsPath* p, int32_t i) {
    if (i < 0 || i > p->pointCount) return 1;
    if (p->pointCount >= PS_PATH_MAX) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    if (!ensureSlot(p, p->pointCount)) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    // Within a block one move; across a boundary the last point steps into the next block.
    for (int32_t b = p->pointCount / PS_PATH_BLOCK; b >= i / PS_PATH_BLOCK; --b) {
        const int32_t lo = std::max(i, b * PS_PATH_BLOCK);
        const int32_t hi = std::min(p->pointCount, (b + 1) * PS_PATH_BLOCK - 1);
        const int32_t n = hi - lo;
        if (n > 0)
            std::memmove(&p->blocks[b][lo % PS_PATH_BLOCK + 1], &p->blocks[b][lo % PS_PATH_BLOCK],
                         sizeof(PsPathPoint) * size_t(n));
        if (lo > i) p->blocks[b][0] = p->blocks[b - 1][PS_PATH_BLOCK - 1];
    }
    ++p->pointCount;
    return 0;
}

int PS_PathDeletePoint(PsPath* p, int32_t i) {
    if (i < 0 || i >= p->pointCount) return 1;
    const int32_t last = p->pointCount - 1;
    for (int32_t b = i / PS_PATH_BLOCK; b * PS_PATH_BLOCK <= last; ++b) {
        const int32_t lo = std::max(i, b * PS_PATH_BLOCK);
        const int32_t hi = std::min(last, (b + 1) * PS_PATH_BLOCK - 1);
        const int32_t n = hi - lo;
        if (n > 0)
            std::memmove(&p->blocks[b][lo % PS_PATH_BLOCK], &p->blocks[b][lo % PS_PATH_BLOCK + 1],
                         sizeof(PsPathPoint) * size_t(n));
        if (hi < last) p->blocks[b][PS_PATH_BLOCK - 1] = p->blocks[b + 1][0];
    }
    --p->pointCount;
    trimBlocks(p);
    return 0;
}

// Replaces the points by a sequence built beside them (one pass instead of many shifts).
int PS_PathRewrite(PsPath* p, const std::vector<PsPathPoint>& pts) {
    if (pts.size() > size_t(PS_PATH_MAX)) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    const int32_t n = int32_t(pts.size());
    for (int32_t i = 0; i < n; i += PS_PATH_BLOCK)
        if (!ensureSlot(p, i)) {
            PS_SetError(PSE_VMERROR);
            return 1;
        }
    int hasCurves = 0;
    // A block at a time: a flattened glyph comes through here for every show.
    for (int32_t i = 0; i < n; i += PS_PATH_BLOCK)
        std::memcpy(p->blocks[i / PS_PATH_BLOCK], pts.data() + i,
                    sizeof(PsPathPoint) * size_t(std::min<int32_t>(PS_PATH_BLOCK, n - i)));
    for (int32_t i = 0; i < n && !hasCurves; ++i) hasCurves = pts[size_t(i)].kind == 2;
    p->pointCount = n;
    p->hasCurves = hasCurves;
    trimBlocks(p);
    return 0;
}

namespace {
// Calls f on points start .. start+n-1 a block at a time: glyph paths pass through by the
// thousand, and each point's block and place cost a division otherwise.
template <class F> void forEachPoint(const PsPath* p, int32_t start, int32_t n, F f) {
    for (int32_t i = start, end = start + n; i < end;) {
        PsPathPoint* block = p->blocks[i / PS_PATH_BLOCK];
        const int32_t at = i % PS_PATH_BLOCK, run = std::min(end - i, PS_PATH_BLOCK - at);
        for (int32_t k = 0; k < run; ++k) f(block[at + k]);
        i += run;
    }
}

std::vector<PsPathPoint> pointsOf(const PsPath* p) {
    std::vector<PsPathPoint> v;
    v.reserve(size_t(p->pointCount));
    forEachPoint(p, 0, p->pointCount, [&](const PsPathPoint& q) { v.push_back(q); });
    return v;
}

// True when some subpath ends away from its first point.
bool hasOpenSubpath(const PsPath* p) {
    bool open = false, any = false;
    PsPathPoint first{}, last{};
    forEachPoint(p, 0, p->pointCount, [&](const PsPathPoint& q) {
        if (q.kind == 0 || !any) {
            if (any && (first.x != last.x || first.y != last.y)) open = true;
            first = q;
        }
        last = q;
        any = true;
    });
    return open || (any && (first.x != last.x || first.y != last.y));
}
}  // namespace

int PS_PathCloseAll(PsPath* p) {
    // Closed paths (glyph outlines) are left as they are, without a copy.
    if (!hasOpenSubpath(p)) return 0;
    const std::vector<PsPathPoint> in = pointsOf(p);
    std::vector<PsPathPoint> out;
    out.reserve(in.size() + 16);
    size_t start = 0;
    bool changed = false;
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        const bool lastOfSub = i + 1 == in.size() || in[i + 1].kind == 0;
        if (in[i].kind == 0) start = i;
        if (lastOfSub && i > start && (in[start].x != in[i].x || in[start].y != in[i].y)) {
            out.push_back(PsPathPoint{1, in[start].x, in[start].y});
            changed = true;
        }
    }
    return changed ? PS_PathRewrite(p, out) : 0;
}

int PS_PathReverse(PsPath* p) {
    int32_t start = 0;
    for (int32_t i = 1; i <= p->pointCount; ++i) {
        if (i < p->pointCount && PS_PathPointAt(p, i)->kind != 0) continue;
        // [start, i) is one subpath: reverse the points, then shift the kinds by one place.
        std::vector<PsPathPoint> sub;
        for (int32_t k = start; k < i; ++k) sub.push_back(*PS_PathPointAt(p, k));
        const int32_t n = int32_t(sub.size());
        for (int32_t k = 0; k < n; ++k) {
            PsPathPoint q = sub[size_t(n - 1 - k)];
            q.kind = k == 0 ? 0 : sub[size_t(n - k)].kind;
            *PS_PathPointAt(p, start + k) = q;
        }
        start = i;
    }
    return 0;
}

int32_t PS_PathRemoveNearPoints(PsPath* p, double tolerance) {
    if (p->pointCount < 2) return p->pointCount;
    // Until a point goes, each is compared with the one before it: without one to remove the
    // path is left as it is, without a copy.
    bool near = false, any = false;
    PsPathPoint prev{};
    forEachPoint(p, 0, p->pointCount, [&](const PsPathPoint& q) {
        if (any && prev.kind == 1 && q.kind == 1 && std::fabs(double(q.x) - prev.x) < tolerance &&
            std::fabs(double(q.y) - prev.y) < tolerance)
            near = true;
        prev = q;
        any = true;
    });
    if (!near) return p->pointCount;
    const std::vector<PsPathPoint> in = pointsOf(p);
    std::vector<PsPathPoint> out;
    out.reserve(in.size());
    out.push_back(in[0]);
    for (size_t i = 1; i < in.size(); ++i) {
        const PsPathPoint& prev = out.back();
        if (prev.kind == 1 && in[i].kind == 1 && std::fabs(double(in[i].x) - prev.x) < tolerance &&
            std::fabs(double(in[i].y) - prev.y) < tolerance)
            continue;
        out.push_back(in[i]);
    }
    if (out.size() != in.size()) PS_PathRewrite(p, out);
    return p->pointCount;
}

int PS_PathSetBBox(PsPath* p, float llx, float lly, float urx, float ury) {
    const PsMatrix m = PS_CTM();
    const float cx[4] = {llx, urx, urx, llx}, cy[4] = {lly, lly, ury, ury};
    float box[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        PS_Transform(&m, &x, cx[i], cy[i], &y, 0);
        if (i == 0 || x < box[0]) box[0] = x;
        if (i == 0 || y < box[1]) box[1] = y;
        if (i == 0 || x > box[2]) box[2] = x;
        if (i == 0 || y > box[3]) box[3] = y;
    }
    if (p->hasBBox) {
        box[0] = std::min(box[0], p->bbox[0]);
        box[1] = std::min(box[1], p->bbox[1]);
        box[2] = std::max(box[2], p->bbox[2]);
        box[3] = std::max(box[3], p->bbox[3]);
    }
    std::memcpy(p->bbox, box, sizeof box);
    p->hasBBox = 1;
    return 0;
}

int PS_PathBBox(PsPath* p, float* llx, float* lly, float* urx, float* ury, int deviceCoordinates) {
    if (p->pointCount == 0) {
        int32_t x0 = 0, y0 = 0, x1 = 3400, y1 = 4400;
        float b[4];
        const char* file = g_ps ? (g_ps->currentFile[0] ? g_ps->currentFile : g_ps->documentPath) : "";
        if (file[0] && PS_ReadBoundingBox(file, b) != 0) {
            x0 = int32_t((b[0] - 1) * 400) / 72;
            y0 = int32_t((b[1] - 1) * 400) / 72;
            x1 = int32_t((b[2] + 1) * 400) / 72;
            y1 = int32_t((b[3] + 1) * 400) / 72;
        }
        const int32_t rx[5] = {x0, x1, x1, x0, x0}, ry[5] = {y0, y0, y1, y1, y0};
        const int hadBox = p->hasBBox;
        p->hasBBox = 0;  // the rectangle itself is not held to a setbbox box
        for (int i = 0; i < 5; ++i) PS_PathAddPoint(p, i ? 1 : 0, float(rx[i]), float(ry[i]), 0, 1);
        p->hasBBox = hadBox;
    }
    float box[4];
    if (p->hasBBox) {
        std::memcpy(box, p->bbox, sizeof box);
    } else {
        int32_t n = p->pointCount;
        if (n >= 2 && PS_PathPointAt(p, n - 1)->kind == 0) --n;
        box[0] = box[2] = PS_PathPointAt(p, 0)->x;
        box[1] = box[3] = PS_PathPointAt(p, 0)->y;
        for (int32_t i = 1; i < n; ++i) {
            const PsPathPoint* q = PS_PathPointAt(p, i);
            box[0] = std::min(box[0], q->x);
            box[1] = std::min(box[1], q->y);
            box[2] = std::max(box[2], q->x);
            box[3] = std::max(box[3], q->y);
        }
    }
    if (!deviceCoordinates) {
        const PsMatrix m = PS_CTM();
        PsMatrix inv;
        const int saved = g_ps->error;
        if (PS_InvertMatrix(&m, &inv) != 0) {
            g_ps->error = saved;
            return 1;
        }
        const float cx[4] = {box[0], box[2], box[2], box[0]}, cy[4] = {box[1], box[1], box[3], box[3]};
        float out[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            float x, y;
            PS_Transform(&inv, &x, cx[i], cy[i], &y, 0);
            if (i == 0 || x < out[0]) out[0] = x;
            if (i == 0 || y < out[1]) out[1] = y;
            if (i == 0 || x > out[2]) out[2] = x;
            if (i == 0 || y > out[3]) out[3] = y;
        }
        std::memcpy(box, out, sizeof box);
    }
    *llx = box[0];
    *lly = box[1];
    *urx = box[2];
    *ury = box[3];
    return 0;
}

// ---- flattening ----
void PS_BezierPoint(const double* p0, const double* c1, const double* c2, const double* p3, double t, double* out) {
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
    out[0] = b0 * p0[0] + b1 * c1[0] + b2 * c2[0] + b3 * p3[0];
    out[1] = b0 * p0[1] + b1 * c1[1] + b2 * c2[1] + b3 * p3[1];
}

namespace {
// Whether (dx, dy) is longer than the flatness, by squares; where they are not a number (an
// infinite coordinate) the length's own answer, so that such a point decides as before.
inline bool Farther(double dx, double dy, double flatness) {
    const double s = dx * dx + dy * dy;
    return s == s ? s > flatness * flatness : std::hypot(dx, dy) > flatness;
}
}  // namespace

namespace {
int flattenCurve(const double* p0, const double* c1, const double* c2, const double* p3, double flatness, double* xy,
                 int32_t* outCount, double* ts) {
    int32_t n = 2;
    xy[0] = p0[0];
    xy[1] = p0[1];
    xy[2] = p3[0];
    xy[3] = p3[1];
    ts[0] = 0;
    ts[1] = 1;
    int32_t k = 0;
    while (k + 1 < n && n < 500) {
        const double mx = (xy[2 * k] + xy[2 * k + 2]) / 2, my = (xy[2 * k + 1] + xy[2 * k + 3]) / 2;
        const double t = (ts[k] + ts[k + 1]) / 2;
        double c[2];
        PS_BezierPoint(p0, c1, c2, p3, t, c);
        bool far = Farther(c[0] - mx, c[1] - my, flatness);
        // An inflexion can put the curve's midpoint on the chord (an S through the chord's
        // middle): the quarter points must lie within the flatness of the chord as well.
        for (double f : {0.25, 0.75}) {
            if (far) break;
            double q[2];
            PS_BezierPoint(p0, c1, c2, p3, ts[k] + (ts[k + 1] - ts[k]) * f, q);
            const double cx = xy[2 * k] + (xy[2 * k + 2] - xy[2 * k]) * f;
            const double cy = xy[2 * k + 1] + (xy[2 * k + 3] - xy[2 * k + 1]) * f;
            far = Farther(q[0] - cx, q[1] - cy, flatness);
        }
        // A distance that is not a number (infinite control points) is as good as flat.
        if (far) {
            std::memmove(&xy[2 * (k + 2)], &xy[2 * (k + 1)], sizeof(double) * 2 * size_t(n - k - 1));
            std::memmove(&ts[k + 2], &ts[k + 1], sizeof(double) * size_t(n - k - 1));
            xy[2 * (k + 1)] = c[0];
            xy[2 * (k + 1) + 1] = c[1];
            ts[k + 1] = t;
            ++n;
        } else {
            ++k;
        }
    }
    *outCount = n;
    return 0;
}
}  // namespace

int PS_FlattenCurve(const double* p0, const double* c1, const double* c2, const double* p3, double flatness,
                    double* xy, int32_t* outCount) {
    // xy has room for 500 points; ts runs beside it.
    double ts[500];
    return flattenCurve(p0, c1, c2, p3, flatness, xy, outCount, ts);
}

int PS_PathFlatten(PsPath* p) { return PS_PathFlattenSteps(p, nullptr, nullptr); }

int PS_PathFlattenSteps(PsPath* p, std::vector<double>* steps, const std::vector<double>* known) {
    if (!p->hasCurves) return 0;
    const PsGState* g = PS_GS();
    const double flat = g && g->flatness > 0 ? g->flatness : 2.0;
    // Scratch kept between calls: every glyph shown is flattened, a few curves each.
    thread_local std::vector<PsPathPoint> whole, out;
    // A path of one block (a glyph) is read where it is; a longer one is copied out first.
    const PsPathPoint* at0 = p->blocks[0];
    size_t count = size_t(p->pointCount);
    if (p->pointCount > PS_PATH_BLOCK) {
        whole.clear();
        whole.reserve(count);
        forEachPoint(p, 0, p->pointCount, [&](const PsPathPoint& q) { whole.push_back(q); });
        at0 = whole.data();
    }
    struct Points {
        const PsPathPoint* at;
        size_t n;
        size_t size() const { return n; }
        const PsPathPoint& operator[](size_t i) const { return at[i]; }
    } in{at0, count};
    out.clear();
    out.reserve(in.size() * 4);
    double xy[1002];
    double ts[500];
    size_t at = 0;  // in known
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].kind != 2 || i == 0) {
            out.push_back(in[i]);
            if (out.back().kind == 2) out.back().kind = 1;
            continue;
        }
        if (i + 2 >= in.size() || in[i + 1].kind != 2 || in[i + 2].kind != 2) {
            // A short run of curve points (a damaged path) stays as lines.
            out.push_back(PsPathPoint{1, in[i].x, in[i].y});
            continue;
        }
        const PsPathPoint& a = out.back();
        const double p0[2] = {a.x, a.y}, c1[2] = {in[i].x, in[i].y}, c2[2] = {in[i + 1].x, in[i + 1].y},
                     p3[2] = {in[i + 2].x, in[i + 2].y};
        int32_t n = 0;
        const size_t m = known && at < known->size() ? size_t((*known)[at]) : 0;
        if (m >= 1 && m < 500 && at + m < known->size() && (*known)[at + m] == 1) {
            // The search's points at its parameters: the ends as they are, the rest on the curve.
            for (size_t k = 1; k < m; ++k) {
                double q[2];
                PS_BezierPoint(p0, c1, c2, p3, (*known)[at + k], q);
                out.push_back(PsPathPoint{1, float(q[0]), float(q[1])});
            }
            out.push_back(PsPathPoint{1, float(p3[0]), float(p3[1])});
            at += m + 1;
        } else {
            known = nullptr;
            flattenCurve(p0, c1, c2, p3, flat, xy, &n, ts);
            for (int32_t k = 1; k < n; ++k) out.push_back(PsPathPoint{1, float(xy[2 * k]), float(xy[2 * k + 1])});
        }
        if (steps) {
            if (known) steps->insert(steps->end(), known->begin() + ptrdiff_t(at - m - 1), known->begin() + ptrdiff_t(at));
            else {
                steps->push_back(double(n - 1));
                steps->insert(steps->end(), ts + 1, ts + n);
            }
        }
        i += 2;
        if (out.size() > size_t(PS_PATH_MAX)) break;
    }
    const int failed = PS_PathRewrite(p, out) != 0 ? 1 : 0;
    if (!failed) p->hasCurves = 0;
    // The lists of a long path are not kept.
    if (out.capacity() > 16384) {
        std::vector<PsPathPoint>().swap(whole);
        std::vector<PsPathPoint>().swap(out);
    }
    return failed;
}

// ---- point arrays ----
namespace {
void clampPoint(PsPathPoint* q) {
    const PsDevice* d = g_ps ? &g_ps->device : g_psDevice;
    const float x0 = d->pageBox[0], y0 = d->pageBox[1], x1 = d->pageBox[0] + d->pageBox[2],
                y1 = d->pageBox[1] + d->pageBox[3];
    q->x = std::min(std::max(q->x, x0), x1);
    q->y = std::min(std::max(q->y, y0), y1);
}

int32_t runOf(const PsPath* p, int32_t* start, int32_t count) {
    if (p->pointCount == 0) return 0;
    *start = std::min(std::max(*start, 0), p->pointCount - 1);
    const int32_t n = p->pointCount - *start;
    return count > 0 && count < n ? count : n;
}
}  // namespace

namespace {
// The kinds and points of a run of the path, each coordinate through convert (clamped to the
// page first where the state asks); the count, or -1 without memory.
template <class T, class Convert>
void pointsInto(PsPath* p, int32_t start, int32_t n, uint8_t* k, T* out, Convert convert) {
    const PsGState* g = PS_GS();
    const bool clamp = g && g->clampToPage == 1;
    int32_t i = 0;
    forEachPoint(p, start, n, [&](PsPathPoint& q) {
        if (clamp) clampPoint(&q);
        k[i] = uint8_t(q.kind);
        out[2 * i] = convert(q.x);
        out[2 * i + 1] = convert(q.y);
        ++i;
    });
}

template <class T, class Convert>
int32_t pathArrays(PsPath* p, int32_t start, int32_t count, uint8_t** kinds, T** points, Convert convert) {
    *kinds = nullptr;
    *points = nullptr;
    const int32_t n = runOf(p, &start, count);
    *kinds = static_cast<uint8_t*>(PS_Malloc(size_t(n ? n : 1)));
    *points = static_cast<T*>(PS_Malloc(sizeof(T) * 2 * size_t(n ? n : 1)));
    if (!*kinds || !*points) {
        PS_FreePathArrays(*kinds, *points);
        *kinds = nullptr;
        *points = nullptr;
        PS_SetError(PSE_VMERROR);
        return -1;
    }
    pointsInto(p, start, n, *kinds, *points, convert);
    return n;
}

// The arrays' tables kept by the caller, grown as needed: a glyph's fill and outline each
// take them for every glyph shown.
template <class T, class Convert>
int32_t pathBuffers(PsPath* p, std::vector<uint8_t>* kinds, std::vector<T>* points, Convert convert) {
    int32_t start = 0;
    const int32_t n = runOf(p, &start, 0);
    kinds->resize(size_t(n ? n : 1));
    points->resize(2 * size_t(n ? n : 1));
    pointsInto(p, start, n, kinds->data(), points->data(), convert);
    return n;
}
}  // namespace

int32_t PS_PathToBuffers(PsPath* p, std::vector<uint8_t>* kinds, std::vector<double>* points) {
    return pathBuffers(p, kinds, points, [](float v) { return double(v); });
}

int32_t PS_PathToIntBuffers(PsPath* p, std::vector<uint8_t>* kinds, std::vector<int32_t>* points) {
    return pathBuffers(p, kinds, points, [](float v) { return PS_DeviceInt(v); });
}

int32_t PS_PathToArrays(PsPath* p, int32_t start, int32_t count, uint8_t** kinds, double** points) {
    return pathArrays(p, start, count, kinds, points, [](float v) { return double(v); });
}

int32_t PS_PathToIntArrays(PsPath* p, int32_t start, int32_t count, uint8_t** kinds, int32_t** points) {
    return pathArrays(p, start, count, kinds, points, [](float v) { return PS_DeviceInt(v); });
}

void PS_FreePathArrays(uint8_t* kinds, void* points) {
    PS_Free(kinds);
    PS_Free(points);
}

// ---- arcs ----
void PS_CornerToCurve(const float* start, const float* corner, const float* end, float curve[6]) {
    PS_CornerToCurveBy(start, corner, end, 0.55f, curve);
}

float PS_ArcFactor(double sweepRadians) {
    // Control points that put the curve's middle on the circle: 4/3 tan(a/4) / tan(a/2),
    // 0.5523 for a quarter; 0.55 there as always.
    const double a = std::fabs(sweepRadians);
    if (!(a > 1e-9) || a >= 3.14159265358979323846 / 2 - 1e-9) return 0.55f;
    return float(4.0 / 3.0 * std::tan(a / 4) / std::tan(a / 2));
}

void PS_CornerToCurveBy(const float* start, const float* corner, const float* end, float k, float curve[6]) {
    curve[0] = start[0] + (corner[0] - start[0]) * k;
    curve[1] = start[1] + (corner[1] - start[1]) * k;
    curve[2] = end[0] + (corner[0] - end[0]) * k;
    curve[3] = end[1] + (corner[1] - end[1]) * k;
    curve[4] = end[0];
    curve[5] = end[1];
}

int32_t PS_ArcToCurves(const float* centre, int clockwise, float radius, float angle1, float angle2,
                       float pieces[5][8]) {
    double a1 = angle1, a2 = angle2, r = radius;
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(r)) return 0;
    if (r < 0) {
        r = -r;
        a1 += 180;
        a2 += 180;
    }
    if (a1 != a2) {
        // An end a whole number of turns behind the start sweeps nothing, as the language
        // has it: reduced first, the two would meet and make a full circle instead.
        const double behind = clockwise ? a2 - a1 : a1 - a2;
        const bool none = behind > 0 && std::fmod(behind, 360.0) == 0;
        a1 = std::fmod(a1, 360.0);
        a2 = std::fmod(a2, 360.0);
        if (!clockwise && a2 <= a1) a2 += 360;
        if (clockwise && a1 <= a2) a1 += 360;
        if (none) a2 = a1;
    }
    const double sweep = std::fabs(a2 - a1);
    const double dir = clockwise ? -1 : 1;
    int32_t quarters = int32_t(sweep / 90.0);
    double rest = sweep - quarters * 90.0;
    if (quarters > 4) quarters = 4;
    int32_t n = 0;
    double a = a1;
    const double kRad = 3.14159265358979323846 / 180.0;
    auto piece = [&](double span) {
        const double s = a * kRad, e = (a + dir * span) * kRad;
        const float sp[2] = {float(centre[0] + r * std::cos(s)), float(centre[1] + r * std::sin(s))};
        const float ep[2] = {float(centre[0] + r * std::cos(e)), float(centre[1] + r * std::sin(e))};
        // The tangent at the start, along the sweep.
        const double tx = -std::sin(s) * dir, ty = std::cos(s) * dir;
        const double len = span >= 90.0 ? r : r * std::tan(span * kRad / 2);
        const float corner[2] = {float(sp[0] + tx * len), float(sp[1] + ty * len)};
        float* out = pieces[n];
        out[0] = sp[0];
        out[1] = sp[1];
        PS_CornerToCurveBy(sp, corner, ep, PS_ArcFactor(span * kRad), out + 2);
        ++n;
        a += dir * span;
    };
    for (int32_t q = 0; q < quarters && n < 5; ++q) piece(90.0);
    if ((rest > 1e-9 || n == 0) && n < 5) piece(rest);
    return n;
}

int PS_ArcTangentPoints(const float* p0, const float* p1, const float* p2, float radius, float result[4]) {
    if (radius < 0) {
        PS_SetError(PSE_UNDEFINEDRESULT);
        return 2;
    }
    const double ux = double(p0[0]) - p1[0], uy = double(p0[1]) - p1[1];
    const double vx = double(p2[0]) - p1[0], vy = double(p2[1]) - p1[1];
    const double cross = uy * vx - ux * vy;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double l = lu * lv - (ux * vx + uy * vy);
    if (std::fabs(cross) < 1e-6 || std::fabs(l) < 1e-6 || !std::isfinite(cross) || !std::isfinite(l)) {
        result[0] = result[2] = p1[0];
        result[1] = result[3] = p1[1];
        return 1;
    }
    const double m = std::fabs(radius * cross / l);
    result[0] = float(p1[0] + ux * m / lu);
    result[1] = float(p1[1] + uy * m / lu);
    result[2] = float(p1[0] + vx * m / lv);
    result[3] = float(p1[1] + vy * m / lv);
    return 0;
}

// ---- point in path ----
int32_t PS_ClipSegmentToPolygon(int rule, int32_t count, const int32_t* pts, const uint8_t* kinds,
                                const int32_t* start, const int32_t* end, int32_t* pieces, int32_t maxPieces) {
    const double sx = start[0], sy = start[1], ex = end[0], ey = end[1];
    const double len = std::hypot(ex - sx, ey - sy);
    if (len == 0 || count < 2) return 0;
    // Rotate so that the segment runs along +x from the origin.
    const double c = (ex - sx) / len, s = (ey - sy) / len;
    auto rx = [&](double x, double y) { return (x - sx) * c + (y - sy) * s; };
    auto ry = [&](double x, double y) { return -(x - sx) * s + (y - sy) * c; };
    struct Crossing {
        double t;
        int dir;
    };
    std::vector<Crossing> xs;
    int32_t startOf = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (kinds[i] == 0) startOf = i;
        const bool last = i + 1 == count || kinds[i + 1] == 0;
        const int32_t j = last ? startOf : i + 1;
        if (j == i) continue;
        const double x0 = rx(pts[2 * i], pts[2 * i + 1]), y0 = ry(pts[2 * i], pts[2 * i + 1]);
        const double x1 = rx(pts[2 * j], pts[2 * j + 1]), y1 = ry(pts[2 * j], pts[2 * j + 1]);
        // Half-open rule: a vertex on the line counts once when its neighbours lie on
        // opposite sides, never at an extremum; edges on the line are skipped.
        const bool a = y0 > 0, b = y1 > 0;
        if (a == b) continue;
        const double t = x0 + (0 - y0) * (x1 - x0) / (y1 - y0);
        xs.push_back(Crossing{t, y1 > y0 ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& u, const Crossing& v) { return u.t < v.t; });
    int32_t n = 0;
    auto emit = [&](double t0, double t1) {
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, len);
        if (t1 <= t0 || n >= maxPieces) return;
        pieces[4 * n] = PS_DeviceInt(sx + c * t0);
        pieces[4 * n + 1] = PS_DeviceInt(sy + s * t0);
        pieces[4 * n + 2] = PS_DeviceInt(sx + c * t1);
        pieces[4 * n + 3] = PS_DeviceInt(sy + s * t1);
        ++n;
    };
    if (rule == 1) {
        for (size_t k = 0; k + 1 < xs.size(); k += 2) emit(xs[k].t, xs[k + 1].t);
    } else {
        int w = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            w += xs[k].dir;
            if (w != 0) emit(xs[k].t, xs[k + 1].t);
        }
    }
    return n;
}

namespace {
struct IntPath {
    uint8_t* kinds = nullptr;
    int32_t* points = nullptr;
    int32_t count = 0;
    ~IntPath() { PS_FreePathArrays(kinds, points); }
};
bool flatIntPath(PsPath* p, IntPath& out) {
    if (p->pointCount == 0 || PS_PathFlatten(p) != 0) return false;
    out.count = PS_PathToIntArrays(p, 0, 0, &out.kinds, &out.points);
    return out.count > 0;
}
}  // namespace

int PS_PathContainsPoint(PsPath* p, int rule, float x, float y) {
    IntPath ip;
    if (!flatIntPath(p, ip)) return 0;
    const int32_t a[2] = {PS_DeviceInt(x), PS_DeviceInt(y)};
    const int32_t b[2] = {PS_DeviceInt(double(a[0]) + 1000000.0), PS_DeviceInt(double(a[1]) + 1000000.0)};
    int32_t piece[4];
    if (PS_ClipSegmentToPolygon(rule, ip.count, ip.points, ip.kinds, a, b, piece, 1) == 0) return 0;
    return std::abs(double(piece[0]) - a[0]) < 2 && std::abs(double(piece[1]) - a[1]) < 2 ? 1 : 0;
}

int PS_PathStrokeContainsPoint(PsPath* p, float x, float y) {
    if (p->pointCount == 0 || PS_PathFlatten(p) != 0) return 0;
    const PsGState* g = PS_GS();
    const double half = (g ? g->lineWidth : 1.0f) / 2.0;
    for (int32_t i = 1; i < p->pointCount; ++i) {
        const PsPathPoint* b = PS_PathPointAt(p, i);
        if (b->kind == 0) continue;
        const PsPathPoint* a = PS_PathPointAt(p, i - 1);
        const double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
        if (std::fabs(dy) < 1e-6) continue;
        const double ang = std::atan2(dy, dx), c = std::cos(-ang), s = std::sin(-ang);
        auto rot = [&](double px, double py, double* ox, double* oy) {
            *ox = px * c - py * s;
            *oy = px * s + py * c;
        };
        double ax, ay, bx, by, qx, qy;
        rot(a->x, a->y, &ax, &ay);
        rot(b->x, b->y, &bx, &by);
        rot(x, y, &qx, &qy);
        if (qx >= std::min(ax, bx) && qx <= std::max(ax, bx) && std::fabs(qy - ay) <= half) return 1;
    }
    return 0;
}

int PS_PathsIntersect(PsPath* p, PsPath* other) {
    IntPath ip, op;
    if (!flatIntPath(p, ip) || !flatIntPath(other, op)) return 0;
    for (int32_t i = 1; i < op.count; ++i) {
        if (op.kinds[i] == 0) continue;
        int32_t piece[4];
        if (PS_ClipSegmentToPolygon(1, ip.count, ip.points, ip.kinds, &op.points[2 * (i - 1)], &op.points[2 * i],
                                    piece, 1) > 0)
            return 1;
    }
    return 0;
}
