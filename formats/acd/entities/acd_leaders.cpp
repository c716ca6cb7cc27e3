// LEADER (a path with an arrowhead), TOLERANCE (feature control frames: boxed fields laid
// out by the MTEXT layout) and MLINE (one polyline per element of its style, with fill,
// miters and caps).
#include "acd_annotations.h"
#include "acd_dimensions.h"
#include "acd_polylines.h"
#include "acd_simple.h"
#include "acd_splines.h"
#include "driver/acd_fonts.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Pi to ten decimals. The leader adds it to an angle and subtracts it again for the start tangent,
// so the rounding cancels there.
const double kPi = 3.1415926534;

// Gives 0 when no file information is set, which fails the tests for newer versions.
uint16_t versionCode() {
    const AcdDriverState& s = acd::State();
    return s.fileInfo ? s.fileInfo->versionCode : 0;
}

// An index outside the table gives NULL, which callers read as "no style" and answer with
// overrides or defaults.
const AcdDimStyle* dimStyleAt(int32_t index) {
    const AcdDriverState& s = acd::State();
    return s.dimStyles && index >= 0 && index < s.dimStyleCount ? &s.dimStyles[index] : nullptr;
}

// A line template: width 0, style bits 8, the colour word of the colour number given.
EEL_OBJECT* lineTemplate(const AcdEntityHeader* h, int32_t colour, const AcdLayerSlot* layer) {
    AcdDriverState& s = acd::State();
    // The template is the caller's to destroy once its lines are placed.
    EEL_OBJECT* t = EEL_AllocObject(EEL_CLASS_LINE);
    if (!t) return nullptr;
    t->u.line.line.width.unit = 0;
    t->u.line.line.width.value = 0;
    t->u.line.line.colour = acd_ResolveColour(colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
    t->u.line.line.lineFlags = (t->u.line.line.lineFlags & ~0x7FFu) | 8u;
    // The pen number follows the record's own colour and is cut to its low eight bits, while the
    // colour word above follows the number passed in.
    t->u.line.penNumber = uint16_t(acd_ResolveColourNumber(h->colour, layer, s.blockColour) & 0xFF);
    t->u.line.dashScale = h->linetypeScale;
    return t;
}

// The arrowhead as a one-cell insert of the leader: a block's entities or the built-in
// triangle. Gives 0, -1 when an entity fails, -6403 without memory; *drawn cleared when the
// triangle does not fit.
int32_t drawArrowhead(AcdEntityHeader* h, int32_t* pair, int32_t space, AcdLayerSlot* layer, int32_t block,
                      const double* v0, double theta, double A, double L, int32_t C, bool* drawn) {
    AcdDriverState& s = acd::State();
    AcdBlockSlot* slot = block >= 0 ? acd_GetBlockSlot(block) : nullptr;
    if (block >= 0 && !slot) return 0;   // nothing begun; the path still starts at the arrow's base
    // A block that exists but holds no entities is drawn as the triangle too.
    const bool builtIn = block < 0 || !slot->first;
    // The arrow may take at most half of the first segment. At size 0.18 its slanted side is about
    // 0.1825, so a segment of 0.4 has room and one of 0.3 does not.
    if (builtIn && L * 0.5 < hypot(A, A / 6)) {
        *drawn = false;
        return 0;
    }
    // Stops a block that contains a leader with itself as arrowhead from recursing without end,
    // and bounds the nesting depth. Nothing has been changed in the driver state yet, so a plain
    // return is enough.
    if (!builtIn && (slot->expanding || s.insertDepth >= ACD_MAX_INSERT_DEPTH)) return 0;
    // Saved here and written back at the end. Every return after this point has to pass through
    // that restore, or later entities would inherit the arrow's block state.
    const int32_t blockLinetype = s.blockLinetype, blockColour = s.blockColour, inside = s.insideInsert;
    const int32_t expanding = s.expanding, expandingSpace = s.expandingSpace, blockFlag = s.blockFlag;
    AcdLayerSlot* currentInsert = s.currentInsert;
    // Outside any insert the leader acts as the outermost block reference and supplies colour and
    // line type for by-block entities.
    if (!s.insideInsert) {
        s.expanding = 1;
        s.expandingSpace = space;
        s.blockLinetype = h->linetypeIndex;
        s.blockColour = C;
    } else {
        // Inside an insert, a leader that itself defers to its block leaves the enclosing values
        // in force, so they reach the arrow's entities unchanged.
        if (!(h->linetypeIndex == 32766 || h->colour == 257)) s.blockLinetype = h->linetypeIndex;
        if (C != 257) s.blockColour = C;
    }
    s.currentInsert = layer;
    s.insideInsert = 1;
    // An enclosing insert may be half collected. Its pending state is set aside so that the
    // arrow's insert can be gathered and flushed on its own.
    acd::PendingAside aside;
    acd::setAside(s, aside);
    int32_t result = 0;
    const double base[3] = {builtIn ? 0 : slot->base[0], builtIn ? 0 : slot->base[1], builtIn ? 0 : slot->base[2]};
    // Places the arrow at the first vertex, turned by theta and scaled by A on all three axes.
    // Both kinds of arrow are therefore drawn at unit size.
    AcdViewContext* saved =
        acd_BeginBlockReference(nullptr, v0[0], v0[1], v0[2], theta, A, A, A, base[0], base[1], base[2], 0, 0, 1);
    if (!saved) {
        result = ACD_ERR_NO_MEMORY;
    } else if (!builtIn) {
        s.blockFlag = 1;
        slot->expanding = 1;
        ++s.insertDepth;
        // Stops at the first entity that fails; the block reference is still ended and the state
        // restored below.
        for (AcdStoredEntity* e = slot->first; e && result == 0; e = e->next) {
            AcdEntityHeader& eh = e->header;
            // Skips kind 49 in newer files, and a kind 13 record that closes the block. The same
            // record is converted when it is the block's only entity.
            if ((versionCode() >= 7 && eh.kind == 49) || (eh.kind == 13 && e == slot->last && e != slot->first))
                continue;
            if (acd_ConvertEntity(&eh, e->body) != 0) result = ACD_ERR_FAILED;
            if (pair) pair[0] = C;
            s.colourPair[0] = C;
        }
        --s.insertDepth;
        slot->expanding = 0;
    } else {
        // The built-in triangle in unit size. Corners three and four stay zero and form the tip at
        // the origin; the base lies at x = -1 and is a third wide. At A = 0.18 that makes an arrow
        // 0.18 long and 0.06 wide.
        AcdEntityHeader solid{};
        solid.extrusion[2] = 1;
        solid.kind = versionCode() >= 5 ? 31 : 11;
        solid.linetypeIndex = 257;
        solid.colour = 257;
        solid.linetypeScale = 1.0;
        solid.lineweight = 29;
        solid.layerIndex = h->layerIndex;
        solid.entityMode = 5;
        AcdTraceBody corners{};
        corners.corners[0][0] = -1, corners.corners[0][1] = 1.0 / 6;
        corners.corners[1][0] = -1, corners.corners[1][1] = -0.1666666666666666;
        if (acd_ConvertEntity(&solid, &corners) != 0) result = ACD_ERR_FAILED;
        if (pair) pair[0] = C;
        s.colourPair[0] = C;
    }
    // A reference that was begun is ended even after a failed entity, but the collected insert is
    // flushed only on success.
    if (saved) {
        s.pendingInsert.rows = s.pendingInsert.columns = 1;
        s.pendingInsert.layer = layer;
        acd_EndBlockReference(saved, 1, 0);
        s.pendingInsert.layer = layer;
        if (result == 0) acd_FlushPendingInsert(nullptr);
    }
    // Undoes the set-aside and the saved fields for success and failure alike.
    acd::putBack(s, aside);
    s.blockFlag = blockFlag;
    s.currentInsert = currentInsert;
    s.insideInsert = inside;
    s.expanding = expanding;
    s.expandingSpace = expandingSpace;
    s.blockLinetype = blockLinetype;
    s.blockColour = blockColour;
    return result;
}

// Uses the driver's work buffer if there is one, else storage in `own`, which must outlive the
// returned pointer. An allocation failure becomes NULL, so no exception leaves through the C
// interface.
double (*curveBuffer(std::vector<double>& own))[3] {
    AcdDriverState& s = acd::State();
    if (s.workBuffer) return reinterpret_cast<double(*)[3]>(s.workBuffer);
    try {
        own.assign(size_t(ACD_CURVE_CAPACITY) * 3, 0.0);
    } catch (...) {
        return nullptr;
    }
    return reinterpret_cast<double(*)[3]>(own.data());
}

} // namespace

extern "C" {

// Resolves size and colour, draws the arrowhead, then the path from the arrow's base. The order
// matters: whether the arrow was drawn decides where the path starts.
int32_t acd_ConvertLeader(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdLeaderBody*>(body);
    acd::EntitySet set;
    if (!acd::OpenEntitySet(h, set)) return ACD_ERR_NO_MEMORY;
    // Makes the overrides visible to the code called during the conversion. The pointer refers to
    // this body, so it is cleared again before the normal return.
    s.dimOverrides = b->overrides;
    const AcdDimStyleOverride* o = b->overrides;
    const AcdDimStyle* style = b->dimStyleIndex != 65535 ? dimStyleAt(b->dimStyleIndex) : nullptr;
    // Arrow size and overall scale are looked up in the same order: the entity's override, then
    // its dimension style, then the built-in default.
    double A = 0.18, S = 1.0;
    if (!acd_GetDimVarByCode(41, &A, o)) A = style ? style->dimAsz : 0.18;
    if (!acd_GetDimVarByCode(40, &S, o)) S = style ? style->dimScale : 1.0;
    // A scale of zero is ignored instead of shrinking the arrow to nothing; 0.18 at scale 2 gives
    // 0.36.
    if (S != 0) A *= S;
    int32_t C = h->colour;
    uint16_t word = 0;
    if (acd_GetDimVarByCode(176, &word, o)) C = int16_t(word);
    else if (style) C = style->dimClrd;
    // Falls back to the record's own colour when the resolved number is 0 or 257, or when neither
    // overrides nor a style exist.
    if (C == 257 || (!o && !style) || C == 0) C = h->colour;
    if (pair) pair[0] = C;
    h->extrusion[0] = h->extrusion[1] = 0, h->extrusion[2] = 1;
    const AcdLayerSlot* layerConst = acd::LayerOf(h);
    AcdLayerSlot* layer = const_cast<AcdLayerSlot*>(layerConst);
    // Fewer than two vertices give no direction: neither arrowhead nor path.
    const bool path = b->vertices && b->vertexCount >= 2;
    int32_t result = 0;
    if (path) {
        double (*V)[3] = b->vertices;
        // The angle points from the second vertex back to the first, because the unit arrow has
        // its tip at the origin and its body along negative x. For a path from (0, 0) to (1, 0) it
        // is pi, which turns the body onto the path.
        const double theta = atan2(V[1][1] - V[0][1], V[1][0] - V[0][0]) + kPi;
        char name[40] = {};
        int32_t block = -1;
        bool drawn = true, byHandle = false;
        // The arrow's block name is taken from the first of these codes that yields one.
        for (int32_t code : {5, 6, 7})
            if (!name[0] && acd_GetDimVarByCode(code, name, o)) break;
        if (!name[0])
            for (int32_t code : {342, 343, 344}) {
                Handle handle{};
                // The first handle present ends the search, even when it matches no record; the
                // block index then stays negative.
                if (acd_GetDimVarByCode(code, &handle, o)) {
                    block = acd_FindTableRecord(0x31, handle);
                    byHandle = block >= 0;
                    break;
                }
            }
        // A block found by handle takes precedence. Without handle or name the index is negative,
        // which selects the built-in triangle.
        if (!byHandle) {
            if (strcmp(name, "_NONE") == 0) drawn = false;
            else if (name[0]) block = acd_FindBlockByName(name);
        }
        if (b->arrowheadFlag == 0) drawn = false;
        const double L = acd_Distance2D(V[0], V[1]);
        // May clear `drawn` when the triangle does not fit, and the path then starts at the
        // original vertex.
        if (drawn) result = drawArrowhead(h, pair, space, layer, block, V[0], theta, A, L, C, &drawn);
        if (result == 0) {
            // The vertex belongs to the body and is moved only while the path is drawn; it is put
            // back afterwards.
            const double saved[3] = {V[0][0], V[0][1], V[0][2]};
            // Shortens the path to the arrow's base so the line does not show through the tip.
            // With vertices (0, 0) and (1, 0) and A = 0.18, (-0.18, 0) turned by pi becomes (0.18,
            // 0). The oblique mark sits across the line and needs no shortening.
            if (drawn && strcmp(name, "_OBLIQUE") != 0) {
                double moved[3] = {V[0][0] - A, V[0][1], V[0][2]};
                acd_RotatePoint2D(moved, saved, theta);
                V[0][0] = moved[0], V[0][1] = moved[1];
            }
            const int32_t n = b->vertexCount;
            if (b->pathType == 0) {
                std::vector<AcdPolylineVertex> v(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i) v[size_t(i)].x = V[i][0], v[size_t(i)].y = V[i][1], v[size_t(i)].z = V[i][2];
                acd_EmitPolyline(v.data(), n, 0, h, pair, space, layer);
            } else {
                std::vector<double> own;
                double (*out)[3] = curveBuffer(own);
                int32_t points = ACD_CURVE_CAPACITY;
                // Unit tangents along the first and the last segment, so the spline leaves the
                // arrow in line with it. The two vertices checked above are what makes both
                // segments exist.
                const double start[3] = {cos(theta - kPi), sin(theta - kPi), 0};
                const double phi = atan2(V[n - 1][1] - V[n - 2][1], V[n - 1][0] - V[n - 2][0]);
                const double end[3] = {cos(phi), sin(phi), 0};
                const int32_t fit = out ? acd_FitCubicSpline(n, V, &points, out, start, end) : ACD_ERR_NO_MEMORY;
                if (fit != 0) {
                    result = fit;
                } else if (points > 0) {
                    std::vector<AcdPolylineVertex> v(static_cast<size_t>(points));
                    for (int32_t i = 0; i < points; ++i) v[size_t(i)].x = out[i][0], v[size_t(i)].y = out[i][1];
                    acd_EmitPolyline(v.data(), points, 0, h, pair, space, layer);
                }
            }
            V[0][0] = saved[0], V[0][1] = saved[1], V[0][2] = saved[2];
        }
    }
    // Every path closes the set it opened; a failure's groups are dropped with it.
    if (result == 0) {
        acd::CloseEntitySet(h, set);
    } else {
        // The failed conversion's element set is swapped out into a holder and released with it,
        // so no half-drawn leader stays behind.
        AcdElementSet* holder = acd_AllocElementSet(0, &s);
        if (holder) {
            acd_SwapElementSet(&s, set.set, holder);
            acd_FreeElementSet(holder, &s);
        }
        acd_FreeRecordBuffer(set.set);
        // Hands the extended data kept with the set back to the record.
        h->eedList = set.eed;
    }
    s.dimOverrides = nullptr;
    return result;
}

// Splits the text at "%%v" and at line breaks. The separator "%%v" is dropped, while a line break
// stays as the first character of the next field to mark a new row. "a%%vb\nc" gives "a", "b" and
// "\nc". The result is 1 while text may follow and 0 with the last field, which is still valid.
int32_t acd_NextToleranceField(const char** cursor, char* field, int32_t size) {
    if (!cursor || !*cursor || !field || size <= 0) return 0;
    const char* p = *cursor;
    const char* a = strstr(p, "%%v");
    const char* b = strchr(p, '\n');
    // Text beyond the field's size is cut, but the cursor still moves past all of it, so the rest
    // does not turn up as a field of its own.
    auto copy = [&](const char* end) {
        const size_t n = size_t(end - p) < size_t(size - 1) ? size_t(end - p) : size_t(size - 1);
        memcpy(field, p, n);
        field[n] = 0;
    };
    if (!a) {
        // A line break at the very start belongs to this field. Without looking past it the field
        // would be empty and the cursor would not advance.
        if (b == p) b = strchr(p + 1, '\n');
        if (b) {
            copy(b);
            *cursor = b;
            return 1;
        }
        copy(p + strlen(p));
        *cursor = p + strlen(p);
        return 0;
    }
    if (b == p) b = strchr(p + 1, '\n');
    // A line break ahead of the next "%%v" ends the field first, so a row's last field does not
    // run into the next row.
    if (b && b < a) {
        copy(b);
        *cursor = b;
        return 1;
    }
    copy(a);
    *cursor = a + 3;
    return 1;
}

// Looks for a switch to the GDT font in either case, within the first 255 characters.
int32_t acd_IsGdtField(const char* field) {
    if (!field) return 0;
    char up[256];
    size_t n = 0;
    // The cast to uint8_t is needed because toupper is undefined for negative char values.
    for (; n < 255 && field[n]; ++n) up[n] = char(toupper(uint8_t(field[n])));
    up[n] = 0;
    return strstr(up, "\\FGDT") ? 1 : 0;
}

// Walks the fields from left to right and row by row, placing text at once and collecting the
// frame lines. The lines are laid out without rotation and turned about the insertion point at the
// end.
int32_t acd_ConvertTolerance(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdToleranceBody*>(body);
    const AcdDimStyleOverride* o = b->overrides;
    // A dimension style the table does not hold reads as none.
    const AcdDimStyle* style = dimStyleAt(b->dimStyleIndex);
    // Style 0 is used when neither an override nor the dimension style names a text style that is
    // found.
    int32_t T = 0;
    Handle handle{};
    if (acd_GetDimVarByCode(340, &handle, o)) {
        T = acd_FindTableRecord(0x21, handle);
        if (T < 0) T = 0;
    } else if (style) {
        for (int32_t i = 0; i < s.textStyleCount && s.textStyles; ++i)
            if (s.textStyles[i].handle.high == style->dimTxSty.high && s.textStyles[i].handle.low == style->dimTxSty.low) {
                T = i;
                break;
            }
    }
    const AcdTextStyle* textStyle = s.textStyles && T < s.textStyleCount ? &s.textStyles[T] : nullptr;
    acd::EntitySet set;
    if (!acd::OpenEntitySet(h, set)) return ACD_ERR_NO_MEMORY;
    double sc = 1.0;
    if (!acd_GetDimVarByCode(40, &sc, o)) sc = style ? style->dimScale : 1.0;
    if (sc == 0) sc = 1.0;
    double th = 0, txt = 0;
    const bool txtOverride = acd_GetDimVarByCode(140, &txt, o) != 0;
    if (txtOverride) th = txt * sc;
    // A fixed height in the text style beats everything and is not scaled. Next comes the
    // override, then the dimension style's height, both times the overall scale.
    if (textStyle && textStyle->fixedHeight != 0) th = textStyle->fixedHeight;
    else if (!txtOverride && style && style->dimTxt != 0) th = style->dimTxt * sc;
    // Without a style or override the drawing's own text size ($DIMTXT) is kept.
    if (th == 0) th = b->height * sc;
    double g;
    const uint16_t version = versionCode();
    double gapOverride = 0;
    if (version == 7 || version == 8) {
        // For version codes 7 and 8 the gap derives from the text height alone; the style's and
        // the record's gaps are not consulted.
        g = th * 0.5;
    } else {
        g = style ? style->dimGap : 0;
        if (acd_GetDimVarByCode(147, &gapOverride, o) || g == 0) {
            g = b->gap;
            if (g == 0) g = th * 0.5;
        }
        // A gap can be stored as a negative number; only its size matters for the layout.
        g = fabs(g);
    }
    g *= sc;
    if (pair) pair[0] = h->colour;
    int32_t frame = h->colour;
    uint16_t word = 0;
    if (acd_GetDimVarByCode(176, &word, o)) frame = int16_t(word);
    else if (style) frame = style->dimClrd;
    // Must be read before pair[0] is changed to the text colour below, otherwise the frame would
    // take on the colour of the text.
    if (frame == 257 || frame == 0) frame = pair ? pair[0] : h->colour;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    EEL_OBJECT* templ = lineTemplate(h, frame, layer);
    if (style && style->dimClrt != 0 && pair) pair[0] = style->dimClrt;
    EEL_TextParms resolved;
    // A copy, so the colour, pen and flag changes below apply to this entity's text only.
    EEL_TextParms block = *acd_ResolveStyleFont(T, &resolved);
    const int32_t textColour = pair ? pair[0] : h->colour;
    block.colour = acd_ResolveColour(textColour, layer, s.currentInsert, s.blockColour, s.targetLayer);
    block.penNumber = uint16_t(acd_ResolveColourNumber(h->colour, layer, s.blockColour) & 0xFF);
    block.dashScale = h->linetypeScale;
    if (acd_RadiansToTenths(b->oblique) > 50) block.faceFlags |= 0x80;
    const int32_t just = acd_MapTextJustification(b->hJustify, b->vJustify, 1);
    // Packs the justification into the low seven bits and the mirror flags from bit 7 up, after
    // clearing the ten bits they share.
    block.textFlags = (block.textFlags & ~0x3FFu) | uint32_t(just & 0x7F) |
                      (uint32_t(acd_TextMirrorFlags(b->generationFlags)) << 7);
    const double X0 = b->insert[0], Y0 = b->insert[1], Z0 = b->insert[2], R = b->rotation;
    const double styleWidth = (textStyle && textStyle->widthFactor != 0 ? textStyle->widthFactor : 1.0) * b->widthFactor;
    struct Segment { double a[2], b[2]; };
    std::vector<Segment> lines;
    auto line = [&](double x1, double y1, double x2, double y2) { lines.push_back({{x1, y1}, {x2, y2}}); };
    // cx is the right edge of what has been laid out in the row, y the row's centre line and h0
    // the text height that sets the row's box.
    double cx = X0, y = Y0, h0 = th;
    bool drawnAny = false;
    // Draws the right edge and the lower and upper edge from the insertion x to cx. The left edges
    // come from the fields themselves.
    auto closeRow = [&]() {
        line(cx, y - g - h0 / 2, cx, y + g + h0 / 2);
        line(X0, y - g - h0 / 2, cx, y - g - h0 / 2);
        line(X0, y + g + h0 / 2, cx, y + g + h0 / 2);
    };
    char field[1024];
    const char* cursor = b->text;
    // Forces a terminator into the buffer before it is scanned as a string.
    b->text[sizeof b->text - 1] = 0;
    bool more = true;
    while (more) {
        more = acd_NextToleranceField(&cursor, field, sizeof field) != 0;
        // Until some text has been placed, the field at hand sets the first row's height; a GDT
        // field makes it one and a half times as tall.
        if (!drawnAny) h0 = acd_IsGdtField(field) ? 1.5 * th : th;
        if (!field[0]) continue;
        if (field[0] == '\n') {
            closeRow();
            // Removes the line break. strlen of the whole field counts exactly the remaining
            // characters plus their terminator.
            memmove(field, field + 1, strlen(field));
            cx = X0;
            double t;
            if (acd_IsGdtField(field)) t = 0, h0 = 1.5 * th;
            else t = h0 - th, h0 = th;
            // Steps down so that adjoining rows share an edge. From a GDT row to a plain one with
            // th 0.2 and g 0.1, t is 0.1 and the step 0.45: half the old row 0.15, two gaps 0.2,
            // half the new row 0.1.
            y = y - (2 * g + t / 2 + h0);
            if (!field[0]) continue;
        }
        line(cx, y - g - h0 / 2, cx, y + h0 / 2 + g);
        cx += g;
        double px = cx, py = y;
        // Text is emitted at once and so needs its rotated start point now, while cx and y go on
        // unrotated.
        acd_RotatePoint(&px, &py, X0, Y0, cx, y, R);
        const double w = acd_EmitMText(&block, acd::TargetMap(), 0, block.charset, field, int32_t(strlen(field)), px,
                                       py, th * b->widthFactor, th, R, 0, styleWidth, 1.0, b->spacingFactor, space,
                                       layer, s.currentInsert);
        // The measured width sets where the next cell begins; a negative result counts as zero, so
        // the frame cannot run backwards.
        cx += (w > 0 ? w : 0) + g;
        drawnAny = true;
    }
    // The loop closes a row only when another begins, which leaves the last one to be closed here.
    closeRow();
    // Without a template the text stands without its frame, and the set is closed as usual.
    if (templ) {
        for (const Segment& seg : lines) {
            double p[3], q[3];
            acd_RotatePoint(&p[0], &p[1], X0, Y0, seg.a[0], seg.a[1], R);
            acd_RotatePoint(&q[0], &q[1], X0, Y0, seg.b[0], seg.b[1], R);
            p[2] = q[2] = Z0;
            acd_PlaceLine(templ, h->linetypeIndex, p, q, space, layer, s.currentInsert, nullptr);
        }
        EEL_DestroyObject(templ);
    }
    acd::CloseEntitySet(h, set);
    return 0;
}

int32_t acd_ConvertMline(AcdEntityHeader* h, AcdEntityBody* body, int32_t* pair, int32_t space) {
    if (!h || !body) return 0;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdMlineBody*>(body);
    const int32_t nv = b->vertexCount, ne = b->elementCount;
    if (nv <= 0) return 0;
    h->extrusion[0] = h->extrusion[1] = 0, h->extrusion[2] = 1;
    if (!b->points || ne <= 0) return 0;
    acd::EntitySet set;
    if (!acd::OpenEntitySet(h, set)) return ACD_ERR_NO_MEMORY;
    double (*P)[3] = b->points;
    // Points are stored element by element, each with nv vertices: with nv = 4, vertex 1 of
    // element 2 is at index 9.
    auto at = [&](int32_t k, int32_t j) { return P[size_t(k) * size_t(nv) + size_t(j)]; };
    // Judged by exact equality of the first element's end points in x and y. A closed line gets no
    // caps but a joint at its first vertex.
    const bool closed = at(0, 0)[0] == at(0, nv - 1)[0] && at(0, 0)[1] == at(0, nv - 1)[1];
    const AcdMlineStyle* style =
        s.mlineStyles && b->styleIndex >= 0 && b->styleIndex < s.mlineStyleCount ? &s.mlineStyles[b->styleIndex] : nullptr;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    int32_t result = 0;
    std::vector<AcdPolylineVertex> v(static_cast<size_t>(nv));
    // Stands in when the caller passes no colour pair, so the code below can set colours without
    // testing for it.
    int32_t scratch[2] = {h->colour, 256};
    int32_t* colour = pair ? pair : scratch;
    for (int32_t k = 0; k < ne; ++k) {
        // Cleared for each element, so nothing left in the vertices from the previous polyline
        // carries over.
        memset(v.data(), 0, v.size() * sizeof(AcdPolylineVertex));
        for (int32_t j = 0; j < nv; ++j) v[size_t(j)].x = at(k, j)[0], v[size_t(j)].y = at(k, j)[1], v[size_t(j)].z = at(k, j)[2];
        // The style's elements are read only up to index 15; further elements take the record's
        // colour.
        if (style && k < 16) {
            colour[0] = style->elements[k].colour;
            h->linetypeIndex = style->elements[k].linetypeIndex;
        } else {
            colour[0] = h->colour;
        }
        acd_EmitPolyline(v.data(), nv, 0, h, colour, space, layer);
    }
    if (style) {
        const uint16_t f = style->flags;
        if (f & 1) {
            // The outline runs forwards along the first element and backwards along the last, so
            // it does not cross itself. With three vertices the order is 0, 1, 2 and then 2, 1, 0.
            std::vector<double> pts(size_t(2 * nv) * 3, 0.0);
            auto* poly = reinterpret_cast<double(*)[3]>(pts.data());
            for (int32_t j = 0; j < nv; ++j) poly[j][0] = at(0, j)[0], poly[j][1] = at(0, j)[1];
            for (int32_t j = 0; j < nv; ++j)
                poly[nv + j][0] = at(ne - 1, nv - 1 - j)[0], poly[nv + j][1] = at(ne - 1, nv - 1 - j)[1];
            colour[0] = style->fillColour;
            h->linetypeIndex = 0;
            acd_PlacePolygon(poly, 2 * nv, h, colour, style->fillColour, 3, 0, space, layer, s.currentInsert);
        }
        // Runs a group of line placements with one shared template in the record's colour. It
        // gives false only when the template cannot be allocated.
        auto lines = [&](auto&& each) {
            colour[0] = h->colour;
            h->linetypeIndex = 0;
            EEL_OBJECT* t = lineTemplate(h, colour[0], layer);
            if (!t) return false;
            each(t);
            EEL_DestroyObject(t);
            return true;
        };
        auto place = [&](EEL_OBJECT* t, const double* a, const double* c) {
            acd_PlaceLine(t, h->linetypeIndex, a, c, space, layer, s.currentInsert, nullptr);
        };
        bool ok = true;
        // Joints cross from the first to the last element at the inner vertices. In a closed line
        // the first and last vertex coincide, so that joint is drawn once, at vertex 0.
        if (f & 2)
            ok = lines([&](EEL_OBJECT* t) {
                for (int32_t j = 1; j <= nv - 2; ++j) place(t, at(0, j), at(ne - 1, j));
                if (closed) place(t, at(0, 0), at(ne - 1, 0));
            }) && ok;
        // `ok` stands last so that each cap is attempted even if an earlier group of lines failed.
        if (!closed && (f & 16)) ok = lines([&](EEL_OBJECT* t) { place(t, at(0, 0), at(ne - 1, 0)); }) && ok;
        if (!closed && (f & 256)) ok = lines([&](EEL_OBJECT* t) { place(t, at(0, nv - 1), at(ne - 1, nv - 1)); }) && ok;
        if (!ok) result = ACD_ERR_NO_MEMORY;
        // Outer arcs join the first and last element. The cap at the far end names its points in
        // the opposite order to the one at the start.
        if (result == 0 && !closed && (f & 64)) result = acd_ConvertArcBetween(h, colour, space, at(0, 0), at(ne - 1, 0));
        if (result == 0 && !closed && (f & 1024))
            result = acd_ConvertArcBetween(h, colour, space, at(ne - 1, nv - 1), at(0, nv - 1));
        // Inner arcs pair elements from the outside in: with five elements, 1 is joined to 3 and
        // the middle one is left alone. The loop ends at the first arc that fails.
        for (int32_t i = 1; result == 0 && !closed && (f & 32) && i < (ne - 1) / 2; ++i)
            result = acd_ConvertArcBetween(h, colour, space, at(i, 0), at(ne - 1 - i, 0));
        for (int32_t i = 1; result == 0 && !closed && (f & 512) && i < (ne - 1) / 2; ++i)
            result = acd_ConvertArcBetween(h, colour, space, at(ne - 1 - i, nv - 1), at(i, nv - 1));
    }
    // A failing arc cap still closes the set it opened.
    acd::CloseEntitySet(h, set);
    return result;
}

} // extern "C"

namespace acd {

// Also enters the shape, table and proxy converters, so one call registers the whole annotation
// family. The table needs a slot for each of these indices.
void InstallAnnotationConverters(AcdConverter* table) {
    table[ACD_CV_SHAPE] = acd_ConvertShape;
    table[ACD_CV_LEADER] = acd_ConvertLeader;
    table[ACD_CV_TOLERANCE] = acd_ConvertTolerance;
    table[ACD_CV_MLINE] = acd_ConvertMline;
    table[ACD_CV_TABLE] = acd_ConvertTable;
    table[ACD_CV_PROXY] = acd_ConvertProxy;
}

} // namespace acd
