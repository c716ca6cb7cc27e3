// Paragraph layout: one paragraph, or the rest of one, into the width and height a column
// offers, line by line with the spacing, line-height, obstacle, widow and keep rules.
#include "etxlayp.h"
#include "etxshplay.h"

#include "etxegf.h"
#include "etxofrm.h"
#include "etxofont.h"
#include "etxospc.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace etx {
namespace {

int32_t Tok(const char* name) {
    const EtxControlWord* w = rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)));
    return w ? w->tokenId : -1;
}
int32_t PageWord() {
    static const int32_t w = Tok("page");
    return w;
}
int32_t LineWord() {
    static const int32_t w = Tok("line");
    return w;
}

int32_t Unset0(int32_t v) { return v == kPropUnset ? 0 : v; }

bool IsPageBreak(EtxObject* o) { return o && o->kind == kSpecialChar && int32_t(EtxSpecialWord(o)) == PageWord(); }

bool SameBorders(const EtxBorder* a, const EtxBorder* b) {
    for (int i = 0; i < 4; ++i)
        if (a[i].flags != b[i].flags || a[i].width != b[i].width || a[i].space != b[i].space ||
            a[i].styleClass != b[i].styleClass || a[i].colour != b[i].colour)
            return false;
    return true;
}
int32_t BorderSpace(const EtxBorder& b) {
    if (b.flags & 1) return 0;
    const int32_t w = std::max(0, b.width) * ((b.flags & 2) ? 3 : 1);
    return w + (w > 0 && b.space > 0 ? b.space : 0);
}

uint32_t Mode(const EtxLayoutState* st) { return st->context ? EtxCtxMode(st->context) : 0; }

// Steps a one-twip-wide rectangle down past the page's floats in quarter-line steps (at least
// one twip, so a zero-height font still ends); the height taken and whether it moved.
int32_t StepPastObstacles(const EtxLayoutState* st, int32_t x, int32_t top, int32_t nominal, int32_t width,
                          int32_t* remaining, int32_t* shift) {
    if (Mode(st) != 2 || !st->context->floats) return 0;
    const int32_t step = std::max(1, nominal / 4);
    int32_t moved = 0;
    while (*remaining > 0) {
        EtxRect band{x, x + 1, top + moved, top + moved + std::max(nominal, 1)};
        int32_t lo = 0, hi = 0;
        if (!EtxCtxBlockedSpan(st->context, &band, &lo, &hi, 0, nullptr, nullptr, nullptr, 0)) break;
        if (!(lo <= 0 && hi >= width)) break;
        moved += step;
        *shift += step;
        *remaining -= step;
    }
    return moved;
}

int32_t Lightness(uint32_t c) {
    if (c == kPropUnset) c = 0x007BC1;
    const int32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}
bool Grey(uint32_t c) {
    if (c == kPropUnset) c = 0x007BC1;
    return (c & 255) == ((c >> 8) & 255) && (c & 255) == ((c >> 16) & 255);
}

void Destroy(EEL_OBJECT** g) {
    if (g && *g) {
        EEL_DestroyObject(*g);
        *g = nullptr;
    }
}

// The line behind an unmarked window rectangle of w x h twips in a new group of flag 0x40;
// the line alone when the group cannot be made. An unbounded width is held to what element
// units can express.
EEL_OBJECT* ClipToWindow(EEL_OBJECT* line, int32_t w, int32_t h, int32_t resolution) {
    w = std::min(w, INT32_MAX / 3);
    EEL_OBJECT* clip = etxegf_NewGroup(0x40);
    EEL_OBJECT* rect = clip ? etxegf_NewMaskBox(std::max(1, w), std::max(1, h), 0, nullptr) : nullptr;
    if (!clip || !rect) {
        if (rect) EEL_DestroyObject(rect);
        if (clip) EEL_FreeObject(clip);
        return line;
    }
    (void)resolution;
    EEL_AppendObject(clip, rect);
    EEL_AppendObject(clip, line);
    EEL_InitMer(&clip->u.group.mer);
    EEL_ExpandMer(&clip->u.group.mer, &rect->u.polygon.mer);
    return clip;
}

}  // namespace

int32_t EtxParaNominalLineHeight(EtxObject* paragraph) {
    EtxParagraph* p = ParagraphOf(paragraph);
    const EtxParaFormat* f = EtxParaFormatOf(paragraph);
    if (!p || !f) return 0;
    // The mark's run extent already holds the leading (unless \\nolead) and the 20/13 of
    // raised and lowered text.
    EtxBox mark{};
    int32_t above = 0, below = 0;
    if (p->markFormat && etxofont_RunExtent(p->markFormat, "", 0, &mark) == 0) above = mark.ascent, below = mark.descent;
    int32_t h = above + below;
    if (!(f->flags & 64)) {
        h = std::max(h, f->minLine);
        h = std::min(h, f->maxLine);
    } else {
        h = int32_t(int64_t(f->minLine) * h / 240);
    }
    return int32_t(double(h) * f->lineFactor1 * f->lineFactor2);
}

int32_t EtxParaShadeIsDark(uint32_t background, uint32_t pattern, int32_t percent) {
    const bool noPercent = percent == int16_t(kPropUnset) || percent == kPropUnset;
    if (noPercent) {
        const int32_t L = Lightness(background);
        return L <= (Grey(background) ? 51 : 64) ? 1 : 0;
    }
    const int32_t s = percent;
    const bool hasBg = background != kPropUnset, hasPat = pattern != kPropUnset;
    if (!hasBg && !hasPat) return s >= 80 ? 1 : 0;
    if (!hasBg) {
        const int32_t threshold =
            Grey(pattern) ? int32_t(51 - (100 - s) * 2.55) : int32_t(64 - (100 - s) * 3.2);
        return s >= 80 && uint8_t(Lightness(pattern)) <= uint8_t(threshold) ? 1 : 0;
    }
    const int32_t q = (Lightness(pattern) - 255) / 100;
    const int32_t m = ((((q * s) % 256) + 256) % 256 - 1 + 256) % 256;
    const double a = m ? 1.0 / m : 1e300, b = Lightness(background) ? 1.0 / Lightness(background) : 1e300;
    if (a + b >= 1.0 / 51) return 1;
    if (!hasPat && s >= 80) return 1;
    return 0;
}

void EtxParaRangeRewind(EtxParaRange* r) {
    if (!r || r == kNoRange) return;
    if (r->label) {
        r->pos.current = r->label;
        r->pos.afterLabel = r->first;
    } else {
        r->pos.current = r->first;
        r->pos.afterLabel = nullptr;
    }
    r->pos.spare3 = 0;
    r->pos.firstLinePending = 1;
}

int32_t EtxParaDropTrailingBreak(EtxParaRange* r, EtxObject* object, EtxBox* line, int32_t height) {
    if (!object) return 0;
    EtxObject* n = etxobj_Next(object);
    EtxObject* brk = IsPageBreak(n) ? n : (n && n->kind == kParagraph && IsPageBreak(etxobj_Next(n))) ? etxobj_Next(n) : nullptr;
    if (!brk) return 0;
    // Only the break goes: a paragraph end before it closes the range and stays.
    (void)r;
    etxobj_Unlink(brk);
    etxobj_Release(brk);
    if (line) line->ascent = height, line->descent = 0;
    return 1;
}

int32_t EtxParaReleaseAnchors(EtxLayoutContext* c, EtxObject* first, EtxParaRange* range, EEL_OBJECT** group,
                              EEL_OBJECT** lineGroup) {
    if (!c || EtxCtxMode(c) != 2) return -1;
    int32_t released = 0;
    for (EtxObject* o = first; o && (!range || o != range->end); o = etxobj_WalkNext(o)) {
        if (o->kind != kShape && o->kind != kFrame) continue;
        released += EtxCtxRemoveAnchor(c, o, 0) == 0;
        released += EtxCtxRemoveAnchor(c, o, 1) == 0;
        released += EtxCtxRemoveFloat(c, o) == 0;
    }
    if (!released) return -1;
    EtxParaRangeRewind(range);
    Destroy(group);
    Destroy(lineGroup);
    return 0;
}

int32_t EtxParaLayout(EtxParaRange* range, int32_t width, int32_t height, uint32_t flags, EtxBox* extent,
                      EtxLayoutState* st, EEL_OBJECT** groupOut) {
    if (!st || !extent) return -1;
    // A. Preparation.
    st->flags &= ~(1u << 12);
    *extent = EtxBox{};
    if (!range || range == kNoRange) return -1;
    EtxObject* paragraph = range->paragraph;
    const EtxParaFormat* f = EtxParaFormatOf(paragraph);
    EtxParaFormatObject* fo = ParagraphOf(paragraph) ? ParaFormatObjectOf(ParagraphOf(paragraph)->format) : nullptr;
    if (!f || !fo) return -1;
    const bool measure = width < 0;
    width = std::abs(width);
    const bool inTable = (f->flags & 8) != 0;
    const bool columnEmpty = (st->flags & 32u) != 0;
    const uint32_t mode = Mode(st);
    if ((f->flags & 4) && !inTable && !columnEmpty && (range->label || !range->first || range->first->kind != kFrame)) {
        st->flags |= 7u;
        return -1;
    }
    if (range->pageBreakPending) {
        range->pageBreakPending = 0;
        st->flags &= ~32u;
        st->flags |= 7u;
        return -1;
    }
    if (!range->pos.started) {
        EtxParaRangeRewind(range);
        st->lastObject = nullptr;
        st->indentCount = 0;
        range->pos.started = 1;
    }
    const EtxIndentsTabs& it = fo->indents;
    int32_t left, right, first;
    if (st->indentCount == 0) {
        left = Unset0(it.left), right = Unset0(it.right), first = Unset0(it.first);
    } else {
        left = st->indentLeft[st->indentCount - 1];
        right = width - st->indentRight[st->indentCount - 1];
        first = 0;
    }
    const int32_t leftmost = first < 0 ? left + first : left;
    // Joined border blocks.
    const bool joined = st->hasPrevBorders && SameBorders(st->prevBorders, f->borders) && st->prevLeft == leftmost &&
                        st->prevRight == right &&
                        !((st->flags & 64u) && range->pos.firstLinePending && !inTable);
    int32_t topSpace = joined ? ((f->borders[4].flags & 1) == 0 && f->borders[4].width > 0 ? BorderSpace(f->borders[4]) : 0)
                              : BorderSpace(f->borders[0]);
    if (st->hasPrevBorders && !joined) topSpace += BorderSpace(st->prevBorders[2]);
    if (!EtxParaHasFrame(f) && !st->hasPrevBorders) topSpace = 0;
    const int32_t sb = int32_t(f->spaceBefore * st->verticalFactor);
    const bool firstCall = range->pos.firstLinePending && range->pos.current == (range->label ? range->label : range->first);
    const int32_t sbUsed = (columnEmpty && range->first && range->first->kind == kFrame) || !firstCall ? 0 : sb;
    int32_t remaining = height - sbUsed - topSpace;
    st->paraTop = st->paraTop2 = st->currentY + topSpace;
    // The shapes that open what is left of the paragraph take their wrap boxes before its
    // first line here is laid out.
    if (st->context && st->context->page)
        EtxShapePrePlace(range->pos.current, range->end, st);
    EEL_OBJECT* group = nullptr;
    if (groupOut) {
        group = etxegf_NewGroup(0);
        if (!group) return -1;
    }
    const int32_t nominal = EtxParaNominalLineHeight(paragraph);
    st->cjkHalf = 0;
    if (EtxParaHasFrame(f)) st->darkShading = EtxParaShadeIsDark(etxegf_ShadeRgb(f->backgroundColour),
                                                                  etxegf_ShadeRgb(f->patternColour), f->shadingPercent);
    int32_t status = 0, lines = 0, shift = 0, minLeft = kLineUnbounded, widest = 0;
    const int32_t notesAtStart = EtxCtxFootnoteCount(st->context);
    bool cut = false;
    // B. A range that holds only its end.
    const bool onlyEnd = range->pos.current == range->end;
    if (onlyEnd) {
        if (range->end->kind != kSection || (st->flags & 128u)) {
            const int32_t moved = StepPastObstacles(st, st->currentX + st->cellDx, st->paraTop + st->cellDy, nominal,
                                                    width, &remaining, &shift);
            if (!moved) remaining -= nominal;
            else if (range->end->kind == kParagraph) remaining -= sbUsed;
            ++lines;
        }
        if (range->end->kind == kTableCell || inTable) {
            // An empty column takes the mark however little room it has, as it takes any
            // line: refusing it there would ask for column after column without end.
            if (remaining < 0 && !(st->flags & 32u)) {
                st->flags |= 12u;
                status = -1;
            }
            remaining = std::max(remaining, 0);
        } else if (remaining < 0) {
            remaining = 0;
        }
        minLeft = leftmost;
    }
    // C. The line loop.
    while (status == 0 && !EtxParaRangeDone(range) && range->pos.current != range->end) {
        if (st->flags & 4u) break;
        const EtxLayoutState saved = *st;
        const EtxLinePos savedPos = range->pos;
        const int32_t notesBefore = EtxCtxFootnoteCount(st->context);
        ++lines;
        st->flags &= ~(1u << 11);
        const int32_t used = height - remaining;
        st->lineTop = st->currentY + used;
        const bool firstLine = range->pos.firstLinePending != 0;
        const bool rtl = (f->flags & 128) && EtxSystemIsBidi();
        EtxLineContext lc{paragraph, ParagraphOf(paragraph)->format, f, &fo->indents, left, right,
                          left + (firstLine && !rtl ? first : 0), right + (firstLine && rtl ? first : 0),
                          width - right - left - (firstLine ? first : 0)};
        EtxBox line{};
        EEL_OBJECT* lineGroup = nullptr;
        int32_t obstacle = 0, empty = 0;
        const EtxObject* lineStart = range->pos.current;
        const uint32_t lineFlags = measure ? 2u | (flags & 2u ? 16u : 0u) : 0u;
        const int32_t r = rtl ? EtxLineLayoutRtl(&range->pos, range->end, range->callerWord, &lc, lineFlags,
                                                 &line, st, group ? &lineGroup : nullptr, &empty)
                              : EtxLineLayout(&range->pos, range->end, range->callerWord, &lc, lineFlags,
                                              &line, st, group ? &lineGroup : nullptr, &obstacle, &empty);
        if (r != 0) {
            status = r;
            break;
        }
        if (st->indentCount > 0) {
            left = st->indentLeft[st->indentCount - 1];
            right = width - st->indentRight[st->indentCount - 1];
        }
        bool obstacleMoved = false;
        if (empty && mode == 2) {
            int32_t rem = remaining;
            const int32_t moved = StepPastObstacles(st, st->currentX, st->lineTop, nominal, width, &rem, &shift);
            if (moved) {
                obstacleMoved = true;
                line.ascent = rem > nominal ? remaining - rem : remaining;
                line.descent = 0;
            }
        }
        // Line height.
        const int32_t natural0 = line.ascent + line.descent;
        int32_t natural = std::max(natural0, f->minLine);
        if (natural <= 0) natural = nominal;
        int32_t h;
        if (!(f->flags & 64) || obstacleMoved) {
            h = std::min(natural, f->maxLine);
        } else {
            h = int32_t(int64_t(natural0) * f->minLine / 240);
            if (h <= 0) h = nominal;
        }
        if (lineStart && TextRunOf(const_cast<EtxObject*>(lineStart)) && line.width2 > line.left &&
            line.ascent == 0 && line.descent == 0)
            h = 100;
        // An exact height below the natural one clips the line.
        // The group shows only a rectangle round the line with its spacing; a picture taller
        // than the height keeps its top.
        if (lineGroup && f->maxLine != kLineUnbounded && h < natural && !(f->flags & 64)) {
            EEL_OBJECT* clip = etxegf_NewGroup(0x40);
            const int32_t reserve = st->rowTopReserve;
            EEL_OBJECT* rect = clip ? etxegf_NewMaskBox(std::max(1, line.width2), sb + f->spaceAfter + h + 20 + reserve,
                                                        0, nullptr)
                                    : nullptr;
            if (clip && rect) {
                int32_t picture = 0;
                for (const EtxObject* o = lineStart; o && o != range->pos.current && o != range->end;
                     o = etxobj_WalkNext(const_cast<EtxObject*>(o)))
                    if (o->kind == kPicture)
                        if (const EtxBox* b = etxobj_GetBox(const_cast<EtxObject*>(o))) picture = std::max(picture, b->ascent);
                const int32_t X = natural - h;
                const int32_t T = picture > h ? picture - h : (X + line.descent / 2) / 2;
                const int32_t B = picture > h ? 0 : X / 2;
                rect->u.polygon.clipMode = 1;
                EEL_MoveObject(nullptr, rect, 0, EtxToElement(T - sb - reserve, st->resolution));
                EEL_AppendObject(clip, rect);
                EEL_AppendObject(clip, lineGroup);
                EEL_InitMer(&clip->u.group.mer);
                EEL_ExpandMer(&clip->u.group.mer, &rect->u.polygon.mer);
                etxegf_Shift(clip, 0, EtxToElement(B, st->resolution));
                lineGroup = clip;
            } else {
                if (rect) EEL_DestroyObject(rect);
                if (clip) EEL_FreeObject(clip);
            }
        }
        // A height other than the line's own puts the line at the foot of its height; a cut
        // line of a lowered mark font goes down by the lowering as well.
        if (lineGroup && h != natural0 && !(f->flags & 64)) {
            int32_t down = h - natural0;
            const EtxParagraph* para = ParagraphOf(range->paragraph);
            const EtxCharFormat* mf = para && para->markFormat ? etxofont_Format(para->markFormat) : nullptr;
            const FNT_FontSize* mm = mf ? etxofont_Metrics(para->markFormat) : nullptr;
            if (h < natural0 && mm && mf->lowering != 0 && mf->lowering != 60 && mm->v[1] > line.ascent)
                down += mf->lowering;
            etxegf_Shift(lineGroup, 0, EtxToElement(down, st->resolution));
        }
        // The fit test and the widow rule.
        bool fits = h <= remaining || (st->flags & 32u);
        const bool continues = range->pos.current != range->end;
        if (fits && (f->flags & 256) && mode != 1 && !inTable && !(range->first && IsPageBreak(range->first))) {
            if (lines == 1 && continues && nominal + h > remaining && !(st->flags & 32u)) fits = false;
            if (lines >= 3 && nominal + h > remaining && continues) {
                // Only the last line would be left for the next column.
                EtxLinePos probe = range->pos;
                EtxLayoutState probeState = *st;
                EtxBox probeLine{};
                EtxLineContext plc = lc;
                plc.leftOffset = left, plc.rightOffset = right, plc.width = width - right - left;
                const int32_t queued = EtxCtxFootnoteCount(st->context);
                EtxLineLayout(&probe, range->end, range->callerWord, &plc, 0, &probeLine, &probeState, nullptr,
                              nullptr, nullptr);
                EtxCtxTruncateFootnotes(st->context, queued);
                if (probe.current == range->end) fits = false;
            }
        }
        if (!fits && h - remaining < 126 && h > remaining && range->pos.current == range->end && lineStart &&
            TextRunOf(const_cast<EtxObject*>(lineStart)) &&
            EtxParaDropTrailingBreak(range, range->end, &line, remaining)) {
            h = remaining;
            fits = true;
        }
        // The footnote area's lines that do not fit go on on the next page instead.
        const EtxFrame* windowFrame = FrameOf(st->frame);
        if (!fits && mode == 1 && st->frame && !(windowFrame && (windowFrame->flags & 4u))) {
            // A frame's content has no next column: the line goes in, shown through a window as
            // wide as the frame and as high as what is left.
            if (lineGroup) {
                const EtxFrame* fr = FrameOf(st->frame);
                const int32_t w = fr && fr->width > 0 ? fr->width : INT32_MAX;
                lineGroup = ClipToWindow(lineGroup, w, std::max(0, remaining), st->resolution);
            }
            fits = true;
        }
        if (!fits) {
            // Refused: the state and position go back; the caller continues on a new column.
            Destroy(&lineGroup);
            EtxCtxTruncateFootnotes(st->context, notesBefore);
            *st = saved;
            range->pos = savedPos;
            st->flags |= 12u;
            cut = true;
            --lines;
            if (!(saved.flags & 64u) && (f->flags & 256) && !inTable && mode != 1 && (lines == 1 || lines == 2)) {
                // Widow and orphan control: a paragraph of up to three lines moves whole.
                EtxLinePos probe = range->pos;
                EtxLayoutState probeState = *st;
                EtxBox probeLine{};
                EtxLineContext plc = lc;
                plc.leftOffset = left, plc.rightOffset = right, plc.width = width - right - left;
                const int32_t queued = EtxCtxFootnoteCount(st->context);
                EtxLineLayout(&probe, range->end, range->callerWord, &plc, 0, &probeLine, &probeState, nullptr,
                              nullptr, nullptr);
                EtxCtxTruncateFootnotes(st->context, queued);
                if (probe.current == range->end && range->first && range->first->kind == kTextRun) {
                    Destroy(&group);
                    EtxParaRangeRewind(range);
                    EtxCtxTruncateFootnotes(st->context, notesAtStart);
                    status = -1;
                    lines = 0;
                    remaining = height;
                    break;
                }
            }
            // Kept together: the whole paragraph moves on, unless it began at the top of its column,
            // where it could never stand whole: there it goes on in the next column as any does.
            if ((f->flags & 1) && !(flags & 1) && !columnEmpty) {
                Destroy(&group);
                EtxParaRangeRewind(range);
                EtxCtxTruncateFootnotes(st->context, notesAtStart);
                lines = 0;
                remaining = height;
            }
            // A cut paragraph keeps the lines it placed: the state's flags ask for the next
            // column, and nothing placed is -1 below.
            break;
        }
        // Taking the line.
        if (lineGroup && group) {
            etxegf_Shift(lineGroup, 0, EtxToElement(height - remaining - sbUsed, st->resolution));
            EEL_AppendObject(group, lineGroup);
            lineGroup = nullptr;
        }
        // The marks of the line are queued at its bottom.
        EtxCtxSetFootnotePositions(st->context, notesBefore, st->lineTop + h);
        remaining -= f->extraSpacing + st->lineExtra[0] + h;
        st->flags &= ~32u;
        minLeft = std::min(minLeft, line.left);
        widest = std::max(widest, line.width2);
        if (st->context) EtxCtxAnchorsToLine(st->context);
    }
    // D. Finish.
    if ((st->flags & 4u) && height - remaining <= 0 && lines == 0) status = -1;
    if (range->end && range->end->kind != kSection) {
        if (height - remaining < nominal && status == 0 && lines == 0) remaining = height - nominal;
        st->flags &= ~128u;
    } else if (range->end) {
        st->flags |= 128u;
    }
    if (st->lastObject && st->lastObject->kind == kSpecialChar && int32_t(EtxSpecialWord(st->lastObject)) == LineWord() &&
        status == 0)
        remaining -= nominal;
    if (status == 0 || cut) {
        if (!cut) remaining += f->extraSpacing - f->spaceAfter;
        else remaining += f->extraSpacing;
        if (remaining < 0) remaining = 0;
        if (remaining == 0 && inTable) remaining = 1;
    }
    extent->left = minLeft == kLineUnbounded ? leftmost : minLeft;
    extent->width = extent->width2 = measure ? widest : std::max(widest, width);
    extent->ascent = height - remaining;
    extent->descent = 0;
    extent->flags = (f->flags & 2) && mode != 1 ? 4 : 0;
    st->darkShading = 0;
    const int32_t usedHeight = height - remaining;
    if (usedHeight > 0 && lines > 0) {
        // An empty paragraph whose mark is revised or deleted shows its change bar.
        if (onlyEnd && group && (EtxParaMarkRevised(paragraph) || EtxParaMarkDeleted(paragraph))) {
            const EtxCharFormat* mark = etxofont_Format(ParagraphOf(paragraph)->markFormat);
            EtxLineContext lc{paragraph, ParagraphOf(paragraph)->format, f, &fo->indents, left, right,
                              left + first, right, width - right - left - first};
            EtxAddChangeBar(group, mark ? mark->tracked : nullptr, &lc, st, mode & 3,
                            nominal > 0 ? nominal : 400);
        }
        EEL_OBJECT* frame = nullptr;
        const int32_t hp = usedHeight - shift - topSpace;
        const int32_t hide = (st->flags & 8u) && !range->pos.firstLinePending ? 0 : 1;
        // A frame's last paragraph leaves its borders to the frame, which draws them at its size.
        const bool frameDraws = (st->flags2 & 16u) != 0;
        if (EtxParaDrawFrame(range, range->callerWord, leftmost, right, hp, width, f, nullptr, nullptr, st->resolution,
                             group && !frameDraws ? &frame : nullptr, st, joined ? 1 : 0, sb, f->spaceAfter, hide, 1) == 0 &&
            frame && group) {
            EEL_MoveObject(nullptr, frame, 0, EtxToElement(topSpace + shift, st->resolution));
            EEL_InsertObject(group, frame, 0);
        }
    } else if (lines == 0 && !EtxParaHasFrame(f)) {
        st->hasPrevBorders = 0;
    }
    if (status == 0 && group && f->rotation != 0.0f) {
        const EEL_POINT centre{EtxToElement(width / 2, st->resolution), EtxToElement(nominal / 2, st->resolution)};
        EEL_RotateObject(nullptr, group, &centre, int32_t(f->rotation * 10), 0);
        const double A = f->rotation, a = A * 0.01745329251888889, half = nominal / 2.0;
        const int32_t dx = A > 180 ? int32_t(std::cos(a) * half * 0.35) : int32_t(half * 0.57);
        const int32_t dy = A > 180 ? int32_t(std::sin(a) * half * 0.2) : int32_t(std::sin(a) * half * 0.32);
        EEL_MoveObject(nullptr, group, EtxToElement(dx, st->resolution), EtxToElement(dy, st->resolution));
    }
    // The next joined frame hides this one's bottom lines through the state: they must not
    // outlive the group they go with.
    if (status != 0 || !groupOut) st->prevBottom[0] = st->prevBottom[1] = nullptr;
    if (status != 0) Destroy(&group);
    if (groupOut) *groupOut = group;
    else Destroy(&group);
    return status;
}

}  // namespace etx
