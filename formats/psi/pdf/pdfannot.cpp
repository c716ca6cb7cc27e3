// PDF annotations: which annotations a page uses, their kinds, geometry, colour, border,
// pop-up, author, date and text read into records, and the appearance streams of free text,
// widgets and stamps painted into the page.
#include "pdfannot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gfx.h"
#include "ops.h"
#include "pdf.h"
#include "pdfrun.h"

namespace {
// A text of a record is cut here: a note holds no more.
constexpr int32_t kTextMax = 1 << 20;

// The entry as the dictionary holds it (a reference stays one).
bool raw(const PsObject* dict, const char* key, PsObject* out) {
    // A null pointer or another type counts as a missing entry, so callers may pass the result of
    // an earlier lookup without testing its type.
    if (!dict || dict->type != PS_TDICT) return false;
    if (PS_DictGetStr(PS_DictOf(dict), key, out) != 0) {
        // A missing key is ordinary in an annotation, so the error is cleared here. Otherwise it
        // would stay set for whatever runs next.
        g_ps->error = 0;
        return false;
    }
    return true;
}
// False covers both a missing entry and a reference that does not resolve. Callers therefore treat
// the two alike and check only the type afterwards.
bool resolved(const PsObject* dict, const char* key, PsObject* out) {
    PsObject v;
    return raw(dict, key, &v) && pdf_Resolve(&v, out);
}
bool nameIs(const PsObject& o, const char* name) { return o.type == PS_TNAME && std::strcmp(o.v.text, name) == 0; }

// The copy belongs to the caller, and for record fields pdf_FreeAnnotRecord releases it. NULL
// means the allocation failed, which a record holds the same way as an absent text.
char* copyText(const std::string& s) {
    auto* t = static_cast<char*>(PS_Malloc(s.size() + 1));
    if (!t) return nullptr;
    std::memcpy(t, s.data(), s.size());
    t[s.size()] = 0;
    return t;
}

// A text string as a NUL-terminated copy: UTF-16 (with its byte-order mark) becomes code page
// 1252, a character it lacks '?'; other strings are taken byte for byte up to a NUL.
char* textOf(const PsObject& o) {
    if (o.type != PS_TSTRING || o.length <= 0) return nullptr;
    const auto* b = static_cast<const unsigned char*>(PS_Ptr(&o));
    // The cap counts bytes, not characters: UTF-16 text keeps at most 524287 units after its
    // two-byte mark.
    const int32_t n = std::min(o.length, kTextMax);
    std::string s;
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        // Codes 0x80 to 0x9F in order, with 0 where the page has no character. U+2019 stands at
        // index 18 and becomes 0x92. The zero slots never match, because a zero unit ends the loop
        // before the search.
        static const uint16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                         0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                         0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
        // Starts after the byte-order mark. The condition on i + 1 drops an odd last byte rather
        // than reading past the string.
        for (int32_t i = 2; i + 1 < n; i += 2) {
            uint32_t u = uint32_t(b[i]) << 8 | b[i + 1];
            // The first half of a pair consumes the following unit as well, so the whole pair
            // yields one '?' and not two.
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
                i += 2;
                u = 0x10000;  // a pair: outside the code page
            }
            if (u == 0) break;
            char ch = '?';
            if (u < 0x80 || (u >= 0xA0 && u < 0x100)) ch = char(u);
            else
                for (int k = 0; k < 32; ++k)
                    if (k80[k] == u) ch = char(0x80 + k);
            s.push_back(ch);
        }
    } else {
        for (int32_t i = 0; i < n && b[i]; ++i) s.push_back(char(b[i]));
    }
    // Text that comes out empty is stored as NULL, so a text field is either NULL or holds at
    // least one character.
    return s.empty() ? nullptr : copyText(s);
}

// Infinities and NaN are refused here, so the geometry and colour code below starts from finite
// values.
bool number(const PsObject& o, double* v) { return pdf_Number(&o, v) && std::isfinite(*v); }

// Contents of every kind but Widget: false when it has another type (the kind's reading ends).
bool readContents(const PsObject* dict, PdfAnnotRecord* r) {
    PsObject v;
    // An absent or null Contents is no error: the field stays as it was and the kind's other
    // entries are still read.
    if (!resolved(dict, "Contents", &v) || v.type == PS_TNULL) return true;
    if (v.type != PS_TSTRING) return false;
    r->contents = textOf(v);
    return true;
}

void readQuadPoints(const PsObject* dict, PdfAnnotRecord* r) {
    PsObject a;
    if (!resolved(dict, "QuadPoints", &a) || a.type != PS_TARRAY || a.length <= 0) return;
    const int32_t n = std::min<int32_t>(a.length, PDF_ANNOT_VALUES_MAX);
    r->values = static_cast<double*>(PS_Malloc(sizeof(double) * size_t(n)));
    if (!r->values) return;
    // valueCount grows only with values actually stored. An element that is not a number ends the
    // list, and the values before it stay usable.
    for (int32_t i = 0; i < n; ++i) {
        PsObject e;
        double v;
        if (!pdf_Resolve(&PS_ArrayOf(&a)[i], &e) || !number(e, &v)) break;
        r->values[r->valueCount++] = v;
    }
}

void readInkList(const PsObject* dict, PdfAnnotRecord* r) {
    PsObject a;
    if (!resolved(dict, "InkList", &a) || a.type != PS_TARRAY || a.length <= 0) return;
    const int32_t n = std::min<int32_t>(a.length, PDF_ANNOT_VALUES_MAX);
    // Zeroed and sized for every path, while pathCount counts only the finished ones. Each early
    // return below thus leaves a record that can be used and freed.
    r->paths = static_cast<double**>(PS_Calloc(sizeof(double*) * size_t(n)));
    if (!r->paths) return;
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        PsObject p;
        if (!pdf_Resolve(&PS_ArrayOf(&a)[i], &p) || p.type != PS_TARRAY) return;
        const int32_t m = p.length;
        // Checked before the allocation, and in 64 bits, so that many long paths together cannot
        // exceed the limit or overflow the sum.
        if (m < 0 || total + m > PDF_ANNOT_INK_VALUES_MAX) return;
        total += m;
        auto* path = static_cast<double*>(PS_Malloc(sizeof(double) * (size_t(m) + 1)));
        if (!path) return;
        // Each path carries its own length in front, as there is no separate array of counts: [10
        // 20 30 40] is stored as 4, 10, 20, 30, 40.
        path[0] = m;
        for (int32_t k = 0; k < m; ++k) {
            PsObject e;
            if (!pdf_Resolve(&PS_ArrayOf(&p)[k], &e) || !number(e, &path[k + 1])) {
                // The unfinished path is not yet in r->paths, so it has to be freed here. Paths
                // stored earlier remain.
                PS_Free(path);
                return;
            }
        }
        r->paths[r->pathCount++] = path;
    }
}

// Codes are positions in the table counted from 1, so "Help" gives 2. An unknown name gives 6, the
// code of "Note".
int32_t iconCode(const char* name) {
    static const char* const kIcons[] = {"Comment", "Help", "Insert", "Key", "NewParagraph", "Note", "Paragraph"};
    for (int32_t i = 0; i < 7; ++i)
        if (std::strcmp(name, kIcons[i]) == 0) return i + 1;
    return 6;
}
// Counted from 1 like the icons; an unknown name falls back to 5, the code of "Draft".
int32_t stampCode(const char* name) {
    static const char* const kStamps[] = {"Approved", "AsIs", "Confidential", "Departmental", "Draft",
                                          "Experimental", "Expired", "Final", "ForComment", "ForPublicRelease",
                                          "NotApproved", "NotForPublicRelease", "Sold", "TopSecret"};
    for (int32_t i = 0; i < 14; ++i)
        if (std::strcmp(name, kStamps[i]) == 0) return i + 1;
    return 5;
}

// 0 with the kind and its own fields read, 1 when the subtype is not used. A wrong type inside
// the kind's reading ends that reading only.
int _readAnnotSubtype(const PsObject* dict, PdfAnnotRecord* r, PsContext*, int32_t, int32_t) {
    PsObject s, v;
    if (!resolved(dict, "Subtype", &s) || s.type != PS_TNAME) return 1;
    static const struct {
        const char* name;
        int32_t kind;
    } kKinds[] = {{"Text", PDF_ANNOT_TEXT},           {"FreeText", PDF_ANNOT_FREETEXT},   {"Line", PDF_ANNOT_LINE},
                  {"Square", PDF_ANNOT_SQUARE},       {"Circle", PDF_ANNOT_CIRCLE},       {"Highlight", PDF_ANNOT_HIGHLIGHT},
                  {"Underline", PDF_ANNOT_UNDERLINE}, {"StrikeOut", PDF_ANNOT_STRIKEOUT}, {"Widget", PDF_ANNOT_WIDGET},
                  {"Stamp", PDF_ANNOT_STAMP},         {"Ink", PDF_ANNOT_INK}};
    int32_t kind = 0;
    for (const auto& k : kKinds)
        if (std::strcmp(s.v.text, k.name) == 0) kind = k.kind;
    if (!kind) return 1;
    r->kind = kind;
    switch (kind) {
    case PDF_ANNOT_TEXT:
        // Defaults go in before anything that can break out of the case, so a Contents or Open of
        // the wrong type still leaves a valid icon.
        r->icon = 6;
        r->open = 0;
        if (!readContents(dict, r)) break;
        if (resolved(dict, "Open", &v)) {
            if (v.type != PS_TBOOL) break;
            r->open = v.v.i ? 1 : 0;
        }
        if (resolved(dict, "Name", &v)) {
            if (v.type != PS_TNAME) break;
            r->icon = iconCode(v.v.text);
        }
        break;
    case PDF_ANNOT_FREETEXT:
        // Only the presence of AP is noted here. Whether it can be painted is decided in
        // pdf_PaintAnnotAppearance, which sets the flag anew.
        if (raw(dict, "AP", &v)) r->appearance = 1;
        if (!readContents(dict, r)) break;
        if (resolved(dict, "DA", &v) && v.type == PS_TSTRING) r->defaultAppearance = textOf(v);
        break;
    case PDF_ANNOT_LINE:
        if (!readContents(dict, r)) break;
        if (resolved(dict, "L", &v)) {
            if (v.type != PS_TARRAY) break;
            for (int32_t i = 0; i < 4 && i < v.length; ++i) r->line[i] = PS_ArrayOf(&v)[i];
        }
        break;
    case PDF_ANNOT_SQUARE:
    case PDF_ANNOT_CIRCLE: readContents(dict, r); break;
    case PDF_ANNOT_HIGHLIGHT:
    case PDF_ANNOT_UNDERLINE:
    case PDF_ANNOT_STRIKEOUT:
        if (readContents(dict, r)) readQuadPoints(dict, r);
        break;
    case PDF_ANNOT_WIDGET:
        // Set without looking for AP, since the painting function returns early when there is
        // none.
        r->appearance = 1;
        // An MK given by reference is not read.
        if (raw(dict, "MK", &v) && v.type == PS_TDICT) {
            PsObject rot;
            if (raw(&v, "R", &rot) && rot.type == PS_TINT) r->widgetRotation = rot.v.i;
        }
        break;
    case PDF_ANNOT_STAMP:
        if (!readContents(dict, r)) break;
        if (resolved(dict, "Name", &v) && v.type == PS_TNAME) {
            r->stamp = stampCode(v.v.text);
            r->appearance = 1;
        }
        break;
    case PDF_ANNOT_INK:
        if (readContents(dict, r)) readInkList(dict, r);
        break;
    default: break;
    }
    return 0;
}

// Fills all four cells whatever the array's length. Positions past its end become null, which
// numberOr0 later reads as 0.
void copyFour(const PsObject& array, PsObject out[4]) {
    for (int32_t i = 0; i < 4; ++i) {
        if (i < array.length) pdf_Resolve(&PS_ArrayOf(&array)[i], &out[i]);
        else PS_MakeNull(&out[i]);
    }
}

double numberOr0(const PsObject& o) {
    double v = 0;
    return number(o, &v) ? v : 0;
}
}  // namespace

void pdf_ReadAnnotPopup(const PsObject* dict, PdfAnnotRecord* r, PsContext*) {
    PsObject v;
    if (!raw(dict, "Popup", &v)) return;
    r->popup = nullptr;
    PsObject p;
    if (!pdf_Resolve(&v, &p) || p.type != PS_TDICT) return;
    PsObject e;
    // For a text note the pop-up only supplies a rectangle, and r->popup stays NULL.
    if (r->kind == PDF_ANNOT_TEXT) {
        // The note is placed where its pop-up is.
        if (resolved(&p, "Rect", &e) && e.type == PS_TARRAY) copyFour(e, r->rect);
        return;
    }
    // Attached to the record at once, so the early returns below leave a partly filled pop-up that
    // pdf_FreeAnnotRecord still releases.
    r->popup = static_cast<PdfAnnotPopup*>(PS_Calloc(sizeof(PdfAnnotPopup)));
    if (!r->popup) return;
    for (PsObject& c : r->popup->rect) PS_MakeNull(&c);
    if (resolved(&p, "Rect", &e)) {
        if (e.type != PS_TARRAY) return;
        copyFour(e, r->popup->rect);
    }
    if (resolved(&p, "F", &e)) {
        if (e.type != PS_TINT) return;
        r->popup->flags = e.v.i;
    }
    if (resolved(&p, "Open", &e) && e.type == PS_TBOOL) r->popup->open = e.v.i ? 1 : 0;
}

void pdf_PaintAnnotAppearance(const PsObject* dict, PdfAnnotRecord* r, PsContext* c) {
    // Cleared first so that an early return leaves 0. pdf_RunPageAnnotations then still hands free
    // text to the device.
    r->appearance = 0;
    PsObject ap, n;
    if (!resolved(dict, "AP", &ap) || ap.type != PS_TDICT) return;
    PsObject nRaw;
    // N is kept unresolved as well, because the stream's dictionary is found through its object
    // number in g_pdf.table.
    if (!raw(&ap, "N", &nRaw) || !pdf_Resolve(&nRaw, &n)) return;
    // The stream chosen: N's entry for the appearance state when that is a stream by
    // reference, else N itself.
    PsObject chosen = nRaw;
    // Needs appearanceState, so pdf_ReadAnnotation must read AS before it calls this function.
    if (n.type == PS_TDICT && r->appearanceState) {
        PsObject s;
        if (raw(&n, r->appearanceState, &s) && s.type == PS_TREF) {
            PsObject* o = pdf_FetchObject(c, s.v.ref[0], s.v.ref[1]);
            if (o && o->type == PS_TDATA) chosen = s;
        }
    }
    if (chosen.type == PS_TREF) {
        const int32_t on = chosen.v.ref[0], og = chosen.v.ref[1];
        PsObject* o = pdf_FetchObject(c, on, og);
        if (o && o->type == PS_TDATA) {
            if (on < 1 || on > g_pdf.count || !g_pdf.table[on].streamDict) return;
            // Copies of both cells, so the run does not depend on pointers into the object table
            // while it fetches further objects.
            const PsObject stream = *o, sd = *g_pdf.table[on].streamDict;
            const int32_t managed = c->colorManaged;
            PsGState* gs = PS_GS();
            float saved[6];
            std::memcpy(saved, gs->ctm, sizeof saved);
            double bb[4] = {0, 0, 0, 0}, rc[4];
            PsObject box;
            if (pdf_Get(&sd, "BBox", &box) && box.type == PS_TARRAY)
                for (int32_t i = 0; i < 4 && i < box.length; ++i) {
                    PsObject e;
                    if (pdf_Resolve(&PS_ArrayOf(&box)[i], &e)) bb[i] = numberOr0(e);
                }
            for (int32_t i = 0; i < 4; ++i) rc[i] = numberOr0(r->rect[i]);
            // The form's origin on the Rect's lower-left corner.
            float* m = gs->ctm;
            // The old matrix is taken out in doubles first, because m is overwritten further down
            // while these values are still needed.
            const double a = m[0], b = m[1], cc = m[2], d = m[3];
            double tx = m[4] + a * rc[0] + cc * rc[1], ty = m[5] + b * rc[0] + d * rc[1];
            // The box fills the Rect; a turned widget's box lies across it. A box without
            // width or height paints unscaled.
            const bool across = r->widgetRotation == 90 || r->widgetRotation == 270 || r->widgetRotation == -90;
            // Example with an identity matrix: box 10 20 110 70 in Rect 100 200 300 300 gives
            // scales 200/100 = 2 and 100/50 = 2. The origin becomes 100 - 2*10 = 80 and 200 - 2*20
            // = 160, so box corner (10, 20) lands on (100, 200).
            const double bw = bb[2] - bb[0], bh = bb[3] - bb[1];
            double sx = 1, sy = 1;
            if (bw != 0 && bh != 0) {
                sx = (across ? rc[3] - rc[1] : rc[2] - rc[0]) / bw;
                sy = (across ? rc[2] - rc[0] : rc[3] - rc[1]) / bh;
            }
            // A nearly flat box would give an enormous scale; beyond 10000 the form is painted
            // unscaled instead.
            if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 1e4 || std::fabs(sy) > 1e4) sx = sy = 1;
            // The box's own corner lands on that origin.
            tx -= a * sx * bb[0] + cc * sy * bb[1];
            ty -= b * sx * bb[0] + d * sy * bb[1];
            const double nm[6] = {a * sx, b * sx, cc * sy, d * sy, tx, ty};
            bool finite = true;
            // The bound is tested in doubles, before the values are narrowed to the float matrix.
            for (double x : nm) finite = finite && std::isfinite(x) && std::fabs(x) < 1e9;
            if (finite) {
                for (int i = 0; i < 6; ++i) m[i] = float(nm[i]);
                const int32_t execDepth = PS_StackCount(&c->pdfExec->stack);
                pdf_RunForm(&stream, &sd);
                // A form that stops early can leave entries on the execution stack. Only those
                // above the depth noted before the run are dropped, so the caller's own stay.
                const int32_t deeper = PS_StackCount(&c->pdfExec->stack) - execDepth;
                if (deeper > 0) PS_ExecStackDrop(&c->pdfExec->stack, deeper);
            }
            // Fetched again because the form may have changed which graphics state is current. The
            // page's matrix must go back into the one that is current now.
            gs = PS_GS();
            std::memcpy(gs->ctm, saved, sizeof saved);
            c->colorManaged = managed;
            c->error = 0;
        }
    }
    r->appearance = 1;
}

// Returns 0 when the annotation is to be used and 1 when it is skipped. Fields may already be
// allocated in either case, so the caller frees the record both times. It must arrive zeroed, as
// absent entries are mostly left untouched.
int pdf_ReadAnnotation(const PsObject* dict, PdfAnnotRecord* r, PsContext* c, int32_t n, int32_t g) {
    if (!dict || dict->type != PS_TDICT || !r || !c) return 1;
    PdfRunState* run = g_pdfRun;
    PsObject v;
    // 1. Type.
    if (resolved(dict, "Type", &v) && !nameIs(v, "Annot")) return 1;
    // 2. Subtype.
    r->appearance = 0;
    if (_readAnnotSubtype(dict, r, c, n, g) != 0) {
        if (run) run->annotKind = 0;
        return 1;
    }
    if (run) run->annotKind = r->kind;
    // 3. Rect.
    if (!resolved(dict, "Rect", &v) || v.type != PS_TARRAY) return 1;
    copyFour(v, r->rect);
    // 5. F: hidden ones are skipped.
    if (resolved(dict, "F", &v) && v.type == PS_TINT) {
        r->flags = v.v.i;
        // Bit value 2 means hidden: F 6 is skipped, F 4 is kept. The test comes before the
        // painting step, so a hidden appearance never reaches the page.
        if (v.v.i & 2) return 1;
    }
    // 6. BS.
    r->borderWidth = 1;
    r->borderStyle = 'S';
    if (resolved(dict, "BS", &v) && v.type == PS_TDICT) {
        PsObject e;
        if (resolved(&v, "W", &e)) {
            // Whole widths are taken as they are and real ones are cut toward zero, so 1.75
            // becomes 1. The bound on reals keeps the conversion within int32_t; outside it the
            // default of 1 remains.
            if (e.type == PS_TINT) r->borderWidth = e.v.i;
            else if (e.type == PS_TREAL && std::isfinite(e.v.r) && std::fabs(e.v.r) < 1e6) r->borderWidth = int32_t(e.v.r);
        }
        // The style is kept as the first letter of its name, 'D' for a name starting with D. An
        // empty name leaves 'S'.
        if (resolved(&v, "S", &e) && e.type == PS_TNAME && e.v.text[0]) r->borderStyle = e.v.text[0];
    }
    // 7. AS.
    if (resolved(dict, "AS", &v) && v.type == PS_TNAME && v.v.text[0]) r->appearanceState = copyText(v.v.text);
    // 8. The appearance.
    if (r->appearance) pdf_PaintAnnotAppearance(dict, r, c);
    // 9. The pop-up.
    if (r->kind != PDF_ANNOT_FREETEXT && r->kind != PDF_ANNOT_WIDGET) pdf_ReadAnnotPopup(dict, r, c);
    // 10. C.
    if (resolved(dict, "C", &v) && v.type == PS_TARRAY) {
        for (int32_t i = 0; i < 4 && i < v.length; ++i) {
            PsObject e;
            double x = 0;
            if (pdf_Resolve(&PS_ArrayOf(&v)[i], &e) && number(e, &x)) {
                // Components are scaled to 255 and cut, not rounded: 0.5 gives 127.5 and is stored
                // as 127. The limits on the next line keep the conversion to an integer defined
                // for wild values.
                const double t = std::trunc(x * 255);
                r->colour[i] = uint16_t(int32_t(std::fmax(-32768.0, std::fmin(65535.0, t))));
            }
        }
    }
    // 11. M after "D:".
    if (resolved(dict, "M", &v) && v.type == PS_TSTRING && v.length > 9) {
        char* t = textOf(v);
        if (t && std::strncmp(t, "D:", 2) == 0 && std::strlen(t) > 2) {
            // A second copy without the prefix, since t itself is freed below and a pointer into
            // it could not be released later.
            r->date = copyText(t + 2);
        }
        PS_Free(t);
    }
    // 12. T.
    if (resolved(dict, "T", &v) && v.type == PS_TSTRING && v.length > 0) r->title = textOf(v);
    return 0;
}

void pdf_FreeAnnotRecord(PdfAnnotRecord* r) {
    if (!r) return;
    PS_Free(r->values);
    if (r->paths) {
        // Each path is its own allocation, so the paths go first and then the array that holds
        // them. Resetting the record at the end clears the pointers, so freeing it again finds
        // nothing left.
        for (int32_t i = 0; i < r->pathCount; ++i) PS_Free(r->paths[i]);
        PS_Free(r->paths);
    }
    PS_Free(r->appearanceState);
    PS_Free(r->popup);
    PS_Free(r->date);
    PS_Free(r->title);
    PS_Free(r->contents);
    PS_Free(r->defaultAppearance);
    *r = PdfAnnotRecord{};
}

void pdf_RunPageAnnotations(PsContext* c, const PsObject* page) {
    PsObject annots;
    if (!resolved(page, "Annots", &annots) || annots.type != PS_TARRAY) return;
    PdfRunState* run = g_pdfRun;
    for (int32_t i = 0; i < annots.length; ++i) {
        const PsObject ref = PS_ArrayOf(&annots)[i];
        // Only annotations given by reference are read; a dictionary written directly into the
        // array is passed over.
        if (ref.type != PS_TREF) continue;
        PsObject* o = pdf_FetchObject(c, ref.v.ref[0], ref.v.ref[1]);
        if (!o || o->type != PS_TDICT) continue;
        // A copy of the cell, because reading and painting fetch more objects while the dictionary
        // is still in use.
        const PsObject dict = *o;
        if (run) run->annotInProgress = 1;
        // A fresh zeroed record for each annotation, so no text or count of the previous one can
        // show through.
        PdfAnnotRecord record{};
        if (pdf_ReadAnnotation(&dict, &record, c, ref.v.ref[0], ref.v.ref[1]) == 0) {
            // Free text whose appearance was painted is not drawn twice.
            if (!(record.kind == PDF_ANNOT_FREETEXT && record.appearance) && c->deviceCall) c->deviceCall(21, &record);
        }
        // Runs after the device call and for skipped annotations too. The device sees the record
        // only during its call and must copy what it wants to keep.
        pdf_FreeAnnotRecord(&record);
        if (run) {
            run->annotInProgress = 0;
            run->annotKind = 0;
        }
        // An error left by one annotation is not carried into the next, nor back to the page.
        c->error = 0;
    }
}
