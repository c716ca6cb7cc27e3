// Sheets of a formatted document: each one laid out from the snapshot saved before it, the
// ones before it laid out once without output so that their snapshots are known (but for a
// spreadsheet the last two, kept whole for the call that asks for their elements).
#include "etxfdoc.h"
#include "etxegf.h"
#include "etxoatn.h"
#include "etxodoc.h"
#include "etxoctbl.h"
#include "etxofntt.h"
#include "rtfctlwd.h"
#include "etxopage.h"
#include "etxsub.h"
#include "etxoinfo.h"
#include "etxospc.h"

#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/doc.h"
#include "vx/msg.h"
#include "os/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include "vx/fmt.h"

namespace etx {

namespace {

// A request for a sheet runs through EtxFmtDocSheet, which walks up from sheet 0, restores the
// snapshot before a sheet that still has to be made, lays it out with SinglePage or SeveralPages
// and saves the snapshot for the next. EtxFmtDocProduceSheet binds a view around that call and
// wraps the outcome in a formatted page object, whose release, copy, box and drawing routines
// follow it through its life. Context, snapshots, labels and kept elements form one layout and are
// dropped together when the font mapping moves on or the last reference goes. The `bound` flag
// turns away calls that arrive while a sheet is being made.
void SaveSnapshot(EtxFmtDoc* d, int32_t t) {
    if (t < 0) return;
    if (d->snapshots.size() < size_t(t) + 1) {
        d->snapshots.resize(size_t(t) + 1, nullptr);
        d->labels.resize(size_t(t) + 1);
    }
    // The slot may be filled already, since a sheet that fails saves over its own start. The slot
    // owns its snapshot, so the old one is freed before the new one takes its place.
    EtxPageSnapshotFree(d->snapshots[size_t(t)]);
    d->snapshots[size_t(t)] = EtxPageSnapshotSave(d->context);
}

// Gives null for a negative number and for a sheet not reached yet, so callers may ask for t + 1
// or k - 1 without a check of their own.
EtxPageSnapshot* Snapshot(const EtxFmtDoc* d, int32_t t) {
    return t >= 0 && size_t(t) < d->snapshots.size() ? d->snapshots[size_t(t)] : nullptr;
}

void StoreLabel(EtxFmtDoc* d, int32_t t) {
    if (size_t(t) >= d->labels.size()) d->labels.resize(size_t(t) + 1);
    // The label in the layout state may fill its array to the last byte, so strnlen bounds the
    // read. The stored copy has no terminator; CopyCut adds one on the way out.
    const char* l = d->context->state.pageLabel;
    d->labels[size_t(t)].assign(l, l + strnlen(l, sizeof d->context->state.pageLabel));
}

void DropKept(EtxFmtDoc* d) {
    for (EtxFmtDoc::KeptSheet& k : d->kept) EEL_DestroyObject(k.element);
    d->kept.clear();
}

// Answers true as well when there is no page setup or document information to ask, so that in
// doubt no sheet is kept.
bool PageFields(EtxFmtDoc* d) {
    const EtxPageSetup* setup = PageSetupOf(d->context->layoutDocument);
    const EtxDocInfo* info = setup ? DocInfoOf(setup->docSettings) : nullptr;
    return EtxPageFieldsMade() != 0 || !info || (info->flags & 2);
}

// At most two: the sheet a call asked for and the one before it.
void Keep(EtxFmtDoc* d, int32_t t, EEL_OBJECT* element) {
    // The predicate destroys an older element of the same sheet just before its record is erased,
    // because a KeptSheet frees nothing by itself.
    std::erase_if(d->kept, [&](const EtxFmtDoc::KeptSheet& k) {
        if (k.sheet == t) EEL_DestroyObject(k.element);
        return k.sheet == t;
    });
    // The front record is the oldest: with sheets 3 and 4 held, keeping 5 destroys the element of
    // 3.
    if (d->kept.size() >= 2) {
        EEL_DestroyObject(d->kept.front().element);
        d->kept.erase(d->kept.begin());
    }
    // The view and maps of this call are stored with the element because TakeKept compares them:
    // what was made for one view is not handed out for another.
    d->kept.push_back({t, element, d->extent, d->view, d->elementMap, d->viewMap});
}

// The kept element of sheet t made for the view of this call, taken from the list.
EEL_OBJECT* TakeKept(EtxFmtDoc* d, int32_t t) {
    for (auto k = d->kept.begin(); k != d->kept.end(); ++k)
        if (k->sheet == t && k->view == d->view && k->elementMap == d->elementMap && k->viewMap == d->viewMap) {
            EEL_OBJECT* e = k->element;
            // The extent goes back with the element. By now d->extent may describe a later sheet,
            // and EtxFmtDocProduceSheet copies it into the page it returns.
            d->extent = k->extent;
            d->kept.erase(k);
            return e;
        }
    return nullptr;
}

// Leaves the context null, which makes the next EtxFmtDocSheet start over from sheet 0. A document
// that was never laid out passes through as well, since EtxLayoutContextRelease accepts null.
void DropLayout(EtxFmtDoc* d) {
    DropKept(d);
    for (EtxPageSnapshot* s : d->snapshots) EtxPageSnapshotFree(s);
    d->snapshots.clear();
    d->labels.clear();
    EtxLayoutContextRelease(d->context);
    d->context = nullptr;
}

int32_t SinglePage(EtxFmtDoc* d, int32_t t, EEL_OBJECT** element) {
    int32_t w = 0, h = 0;
    const int32_t r = EtxPageLayout(d->context, &w, &h, element, t);
    d->context->sheet = uint16_t(t);
    // Page fields read the count: it grows with every page, and is final once one fails.
    const EtxPageSetup* setup = PageSetupOf(d->context->layoutDocument);
    if (setup && setup->docSettings) {
        // Sheets count from 0, so laying out sheet 4 raises the page count to 5.
        if (r == 0) EtxDocInfoRaisePageCount(setup->docSettings, t + 1);
        else EtxDocInfoMarkComplete(setup->docSettings);
    }
    if (r == 0) d->extent = EtxBox{0, w, w, h, 0, 0};
    return r;
}

// Goes through the slots row by row, lays out a page for each and collects the elements in one
// group. Skipped slots at the start still count in the numbering. A page that fails does not end
// the walk, so the last sheet may be partly filled.
int32_t SeveralPages(EtxFmtDoc* d, int32_t rows, int32_t columns, int32_t empty, EEL_OBJECT** element, int32_t t) {
    d->extent = EtxBox{};
    EEL_OBJECT* sheet = nullptr;
    int32_t w = 0, h = 0, made = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t col = 0; col < columns; ++col) {
            if (empty > 0) {
                --empty;
                continue;
            }
            EEL_OBJECT* page = nullptr;
            // With two rows of four columns on sheet 1, the first slot of the second row is (2 * 1
            // + 1) * 4 + 0 = 12.
            const int32_t number = (rows * t + r) * columns + col;
            if (EtxPageLayout(d->context, &w, &h, element ? &page : nullptr, number) == 0) ++made;
            if (page) {
                if (!sheet) {
                    // The group is made only once a page has yielded an element, so a sheet with
                    // no such page leaves it null and the call fails.
                    sheet = etxegf_NewGroup(0);
                    if (sheet) EEL_InitMer(&sheet->u.group.mer);
                }
                if (!sheet) {
                    EEL_DestroyObject(page);
                } else {
                    // The page in row 1, column 2 moves by 2 * w and 1 * h, converted at the
                    // document's resolution. The shift has to come before the rectangle is read,
                    // or the group's rectangle would cover the pages where they were and not where
                    // they end up.
                    etxegf_Shift(page, EtxToElement(col * w, d->resolution), EtxToElement(r * h, d->resolution));
                    EEL_MER m;
                    if (EEL_GetObjectMer(page, &m, nullptr) == 0) EEL_ExpandMer(&sheet->u.group.mer, &m);
                    EEL_AppendObject(sheet, page);
                }
            }
            d->extent = EtxBox{0, columns * w, columns * w, rows * h, 0, 0};
        }
    d->context->sheet = uint16_t(t);
    // When an element was asked for, success depends on the group; otherwise one page laid out is
    // enough.
    if (element) {
        *element = sheet;
        return sheet ? 0 : -1;
    }
    return made ? 0 : -1;
}

}  // namespace

// Codes not listed, 0 and 1 among them, give one page and no empty slot. Code 3 has the shape of
// code 2 with its first slot left out, which EtxFmtDocSheet applies to sheet 0 only.
void EtxFmtDocArrangement(uint16_t code, int32_t* rows, int32_t* columns, int32_t* empty) {
    int32_t r = 1, c = 1, e = 0;
    switch (code) {
    case 2: c = 2; break;
    case 3: c = 2, e = 1; break;
    case 4: r = c = 2; break;
    case 8: r = 2, c = 4; break;
    case 9: r = c = 3; break;
    case 16: r = c = 4; break;
    default: break;
    }
    *rows = r, *columns = c, *empty = e;
}

// The record takes over the source only on success; when this returns null the caller still owns
// it. Nothing is laid out here: that waits for the first EtxFmtDocSheet.
EtxFmtDoc* EtxFmtDocCreate(EtxSource* source, uint32_t format, int16_t resolution) {
    if (!source) return nullptr;
    auto* d = new (std::nothrow) EtxFmtDoc{};
    if (!d) return nullptr;
    d->refCount = 1;
    d->source = source;
    d->format = format;
    switch (format) {
    case FMT_WPERFECTMAC2: case FMT_EXCEL97: case FMT_EXCEL2000: case FMT_EXCEL2002: case FMT_EXCEL2003: case FMT_POCKET_EXCEL:
        d->formatFlags = 1;
        break;
    case FMT_MSWORD6: case FMT_MSWORD97: case FMT_MSWORD2000: case FMT_MSWORD2002: case FMT_MSWORD2003:
        d->formatFlags = 2;
        break;
    default:
        break;
    }
    d->resolution = resolution > 0 ? resolution : 1;
    d->revision = -1;
    if (EtxReaderState* st = source->state) {
        // Tells whether a control word is in force: the parser's table gives the property the word
        // belongs to and the value it stands for, and the reader's state must hold just that
        // value.
        auto word = [&](const char* n) {
            const auto* r = rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)));
            return r && EtxGetProperty(st, r->propertyId) == uint16_t(r->tokenId);
        };
        d->docFlags = (word("nolead") ? 1u : 0u) | (word("wraptrsp") ? 2u : 0u);
        // The table as read; asking the state would make one.
        if (FontTable* t = FontTableOf(st->top ? st->top->slots[4] : nullptr)) {
            t->noLead = (d->docFlags & 1) ? -1 : 0;
            const uint32_t acp = os::text::GetACP();
            const bool presentation = format == FMT_POWERPOINT97 || format == FMT_POWERPOINT2000;
            // 932, 936, 949 and 950 are the Windows code pages for Japanese, Simplified Chinese,
            // Korean and Traditional Chinese. The font table must report Far-East fonts too; the
            // code page alone is not enough.
            d->cjk = t->farEast && !presentation && (acp == 932 || acp == 936 || acp == 949 || acp == 950) ? 1 : 0;
        }
    }
    // The formatted-text settings: pages to a sheet, the page outline and the annotations' prefix.
    if (const auto* ft = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0))) {
        // A negative setting becomes 0, read later as one page to a sheet, where a plain cast
        // would wrap it to a large code.
        d->arrangement = uint16_t(std::max<int16_t>(0, ft->pagePresentation));
        d->outline = ft->borders != 0;
        // The trigger may fill its array without a terminator, so a bounded copy is made before it
        // is passed on as a C string.
        etxoatn_SetPrefix(std::string(ft->hotspotTrigger, strnlen(ft->hotspotTrigger, sizeof ft->hotspotTrigger)).c_str());
    }
    return d;
}

void EtxFmtDocRelease(EtxFmtDoc* d) {
    if (!d || --d->refCount > 0) return;
    // The layout goes before the source because its context was created on objects of the source's
    // tree.
    DropLayout(d);
    EtxSrcDestroy(d->source);
    delete d;
}

// Sheets whose following snapshot exists are passed over without layout. After sheet 3 was made,
// asking for sheet 5 lays out only 4 and 5.
int32_t EtxFmtDocSheet(EtxFmtDoc* d, int32_t s, EEL_OBJECT** element) {
    if (element) *element = nullptr;
    if (!d || s < 0 || d->bound) return 0;
    // Each way out below has to clear this again; a return that left it set would make later calls
    // answer 0.
    d->bound = 1;
    int32_t result = 0;
    // The font mapping's revision: the remap table's, or one a caller moved on.
    EtxReaderState* rs = d->source->state;
    if (EtxObject* table = rs && rs->top ? rs->top->slots[4] : nullptr)
        d->remapRevision = std::max(d->remapRevision, etxofntt_RemapRevision(table));
    // A newer font mapping makes everything laid out so far stale, so the whole layout is dropped
    // and not just the sheet asked for.
    if (d->revision < d->remapRevision || !d->context) {
        DropLayout(d);
        EtxObject* first = etxobj_FirstChild(d->source->root);
        d->context = EtxPageContextCreate(first, nullptr, nullptr, d->outline, d, d->resolution);
        if (!d->context) {
            d->bound = 0;
            return 0;
        }
        // Snapshot 0 is the state before the first page, so the loop can restore it for sheet 0 as
        // it does for later sheets.
        SaveSnapshot(d, 0);
        d->revision = d->remapRevision;
    }
    int32_t rows, columns, empty;
    EtxFmtDocArrangement(d->arrangement, &rows, &columns, &empty);
    const bool one = rows * columns == 1;
    for (int32_t t = 0; t <= s; ++t) {
        EEL_OBJECT* kept = t == s && element ? TakeKept(d, t) : nullptr;
        if (kept) {
            *element = kept;
            // The snapshot for t + 1 was saved when the kept element was made, so nothing but the
            // context's sheet number is left to set.
            d->context->sheet = uint16_t(t);
        } else if (t == s && element) {
            // This runs even when the snapshot for t + 1 exists, since a snapshot holds layout
            // state and no element. Restoring first matters because the context may stand at some
            // other sheet from an earlier call.
            EtxPageSnapshotRestore(d->context, Snapshot(d, t), t);
            const int32_t r = one ? SinglePage(d, t, element) : SeveralPages(d, rows, columns, t ? 0 : empty, element, t);
            if (r != 0) {
                // The state the failure left replaces the sheet's start, so a later walk restores
                // that state and EtxPageExhausted can stop it before another layout is tried.
                SaveSnapshot(d, t);
                break;
            }
            StoreLabel(d, t);
            SaveSnapshot(d, t + 1);
        } else if (!Snapshot(d, t + 1)) {
            EtxPageSnapshotRestore(d->context, Snapshot(d, t), t);
            if (EtxPageExhausted(d->context)) break;
            // A spreadsheet's sheet asked for with no element, and the one before it, are made
            // whole and kept: a page is loaded after its existence was asked (and the first
            // after the second's), so it is laid out once. Only there: a word processor's pages
            // carry layout state in their objects (rows cut across pages) that the order in
            // which pages are laid out changes; and not while page-number or page-count fields
            // exist, whose texts are measured when read.
            EEL_OBJECT* made = nullptr;
            // As t never passes s, t + 1 >= s picks s - 1 and s. Asking a new document whether
            // sheet 1 exists keeps sheets 0 and 1, and the calls for their elements then find both
            // made.
            const bool keep = one && (d->formatFlags & 1) && !element && t + 1 >= s && !PageFields(d);
            const int32_t r = one ? SinglePage(d, t, keep ? &made : nullptr)
                                  : SeveralPages(d, rows, columns, t ? 0 : empty, nullptr, t);
            if (r != 0) {
                // A layout that fails may still have handed over an element, and no one else would
                // free it.
                if (made) EEL_DestroyObject(made);
                SaveSnapshot(d, t);
                break;
            }
            StoreLabel(d, t);
            SaveSnapshot(d, t + 1);
            if (made) Keep(d, t, made);
        }
        // The breaks above skip this line, so the result stays 0 when the document ends before
        // sheet s.
        if (t == s) result = 1;
    }
    d->bound = 0;
    return result;
}

// Compares the place in the document, the note numbers and the layout state, with the counters
// that differ from sheet to sheet set to zero in copies. A result of 1 means that sheet k - 1 left
// everything but those counters as it found it.
int32_t EtxFmtDocSnapshotsEqual(const EtxFmtDoc* d, int32_t k) {
    const EtxPageSnapshot* a = Snapshot(d, k);
    const EtxPageSnapshot* b = Snapshot(d, k - 1);
    if (k < 1 || !a || !b) return 0;
    EtxLayoutState x = a->state, y = b->state;
    x.pageIndex = y.pageIndex = 0;
    x.printedPage = y.printedPage = 0;
    x.pass = y.pass = 0;
    return a->document == b->document && a->walker == b->walker && a->walkerState.range == b->walkerState.range &&
                   std::memcmp(&a->walkerState.pos, &b->walkerState.pos, sizeof a->walkerState.pos) == 0 &&
                   a->footnoteNumber == b->footnoteNumber && a->endnoteNumber == b->endnoteNumber && std::memcmp(&x, &y, sizeof x) == 0
               ? 1
               : 0;
}

int32_t EtxFmtDocSnapshotCount(const EtxFmtDoc* d) { return d ? int32_t(d->snapshots.size()) : 0; }

namespace {

int32_t FmtRelease(EtxObject* o) {
    EtxFmtPage* p = EtxFmtPageOf(o);
    // The element goes first, because the release of the document below may be the last one and
    // take the whole layout with it.
    if (p->element) EEL_DestroyObject(p->element);
    p->element = nullptr;
    EtxFmtDocRelease(p->doc);
    p->doc = nullptr;
    return 0;
}

// The body is copied whole, so for a moment the copy shares element and document with the
// original. It then gets its own element and its own reference; without them, releasing both pages
// would destroy the element twice and drop the document too early.
EtxObject* FmtCopy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kFormattedPage, int32_t(sizeof(EtxFmtPage)));
    if (!c) return nullptr;
    EtxFmtPage* p = EtxFmtPageOf(c);
    *p = *static_cast<const EtxFmtPage*>(Body(o));
    p->element = p->element ? EEL_CopyObject(p->element) : nullptr;
    if (p->doc) ++p->doc->refCount;
    return c;
}

const EtxBox* FmtBox(EtxObject* o) { return &EtxFmtPageOf(o)->extent; }

void* FmtStdObj(EtxObject* o, int32_t, void*) { return EtxFmtPageOf(o)->element; }

int32_t FmtRender(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxFmtPage* f = EtxFmtPageOf(o);
    // A sheet that was only measured has no element: nothing is drawn, and that counts as success.
    if (!f->element) return 0;
    return etxsub_DrawElement(static_cast<OBJ_Object*>(view), static_cast<OBJ_Object*>(layer),
                              static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), f->element, p);
}

// The page object of a one-page sheet.
EtxObject* PageOfSheet(EtxObject* o) {
    EtxFmtPage* f = EtxFmtPageOf(o);
    return f ? EtxPageOfElement(f->element) : nullptr;
}

// Copies at most size - 1 characters and then terminates: with size 4, "Pages" becomes "Pag". A
// cut text still returns 0; -1 means there was no room even for the terminator.
int32_t CopyCut(const char* text, size_t n, char* out, int32_t size) {
    if (!out || size < 1) return -1;
    n = std::min(n, size_t(size) - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
    return 0;
}

// The language file's text is a format with two numbers: only %d, %i and %u (and %%) are
// filled in, everything else stands as written.
std::string FillTwoNumbers(const char* format, int32_t a, int32_t b) {
    std::string out;
    int32_t used = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if ((p[1] == 'd' || p[1] == 'i' || p[1] == 'u') && used < 2) {
            // The first conversion takes a and the second b, so "Pages %d-%d" with 3 and 4 gives
            // "Pages 3-4". A third one falls to the branch below and stays in the text unfilled.
            out += std::to_string(used++ == 0 ? a : b);
            ++p;
        } else {
            out += '%';
        }
    }
    return out;
}

}  // namespace

// The kind is checked before the body is cast, so null and objects of other kinds give null.
EtxFmtPage* EtxFmtPageOf(EtxObject* o) {
    return o && o->kind == kFormattedPage ? static_cast<EtxFmtPage*>(Body(o)) : nullptr;
}

void FillFmtPageRoutines(KindRoutines* t) {
    t[kFormattedPage].release = FmtRelease;
    t[kFormattedPage].copy = FmtCopy;
    t[kFormattedPage].getBox = FmtBox;
    t[kFormattedPage].getStdObj = FmtStdObj;
    t[kFormattedPage].render = FmtRender;
}

EtxObject* EtxFmtDocProduceSheet(EtxFmtDoc* d, int32_t s, int32_t output, OBJ_Object* view) {
    // Refused before anything is touched: the view fields set below belong to the call in
    // progress, and a nested call would overwrite and then clear them.
    if (!d || d->bound) return nullptr;
    if (view) {
        d->view = view;
        d->elementMap = DOC_NewView(nullptr, view);
        // The caller hands the layer the sheet is for: its own map, not a view's.
        d->viewMap = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, view, DOC_VIEW_MAP));
        if (d->viewMap) MPL_SetElemMap(d->resolution, d->resolution, 0, 0, d->viewMap);
    }
    EEL_OBJECT* element = nullptr;
    const int32_t made = EtxFmtDocSheet(d, s, output ? &element : nullptr);
    // Cleared whether or not the sheet was made, so a later call without a view does not work with
    // this one.
    d->view = nullptr;
    d->elementMap = nullptr;
    d->viewMap = nullptr;
    if (!made) return nullptr;
    etxobj_Routines();
    EtxObject* o = etxobj_Create(kFormattedPage, int32_t(sizeof(EtxFmtPage)));
    if (!o) {
        // No page owns the element yet, so it has to be freed here.
        if (element) EEL_DestroyObject(element);
        return nullptr;
    }
    EtxFmtPage* p = EtxFmtPageOf(o);
    p->doc = d;
    ++d->refCount;
    p->sheet = uint16_t(s);
    p->element = element;
    p->extent = d->extent;
    return o;
}

int32_t EtxFmtPageHeaderSize(EtxObject* o) { return EtxPageHeaderSize(PageOfSheet(o)); }
int32_t EtxFmtPageFooterSize(EtxObject* o) { return EtxPageFooterSize(PageOfSheet(o)); }

// The palette returned is the colour table's own and not a copy. It is reached through the layout
// context, so there is none before the first layout.
SEL_CLOR* EtxFmtPageGetPalette(EtxObject* o) {
    EtxFmtPage* f = EtxFmtPageOf(o);
    if (!f || !f->doc || !f->doc->context) return nullptr;
    const EtxPageSetup* setup = PageSetupOf(f->doc->context->layoutDocument);
    ColourTable* t = setup ? ColourTableOf(setup->colourTable) : nullptr;
    return t ? t->palette : nullptr;
}

// Labels arrive as sheets are laid out, so the sheet should have been made before its label is
// asked for.
int32_t EtxFmtDocGetLabel(const EtxFmtDoc* d, int32_t sheet, char* out, int32_t size) {
    if (!d || sheet < 0 || size_t(sheet) >= d->labels.size()) return -1;
    const std::vector<char>& l = d->labels[size_t(sheet)];
    return CopyCut(l.data(), l.size(), out, size);
}

// Cuts the label to 31 characters; null empties it. It lasts until StoreLabel writes over it when
// the sheet is next laid out, or until the layout is dropped.
int32_t EtxFmtDocSetLabel(EtxFmtDoc* d, int32_t sheet, const char* label) {
    if (!d || sheet < 0 || sheet > 0xFFFF) return -1;
    if (d->labels.size() < size_t(sheet) + 1) d->labels.resize(size_t(sheet) + 1);
    const size_t n = label ? strnlen(label, 31) : 0;
    d->labels[size_t(sheet)].assign(label, label + n);
    return 0;
}

int32_t EtxFmtDocPageRangeText(const EtxFmtDoc* d, int32_t sheet, char* out, int32_t size) {
    if (!d || !d->context || !out || size < 1 || sheet < 0) return -1;
    const EtxSectionProps* first = nullptr;
    // The walk ends at the first section found, whether met as an object or reached through a page
    // setup, and the flag of that one section decides for the document.
    for (EtxObject* o = d->context->firstObject; o && !first; o = etxobj_WalkNext(o))
        if (o->kind == kSection) first = EtxSectionPropsOf(o);
        else if (o->kind == kPageSetup) first = EtxSectionPropsOf(EtxDocSections(o));
    if (!first || !(first->flags & 16)) return -1;
    if (size_t(sheet) < d->labels.size() && !d->labels[size_t(sheet)].empty()) {
        const std::vector<char>& l = d->labels[size_t(sheet)];
        const std::string text = " " + std::string(l.begin(), l.end());
        return CopyCut(text.data(), text.size(), out, size);
    }
    int32_t rows, columns, empty;
    EtxFmtDocArrangement(d->arrangement, &rows, &columns, &empty);
    const int32_t perSheet = rows * columns;
    if (perSheet < 2) return -1;
    // Pages count from 1 here. With code 3, two slots and one empty, sheet 0 gives 0 to 1, which
    // the std::max below turns into 1 to 1, and sheet 1 gives 2 to 3.
    const int32_t firstPage = sheet * perSheet - empty + 1, last = firstPage + perSheet - 1;
    char format[256] = {};
    const char* f = MSG_LoadStringEx(0, 87, format, int32_t(sizeof format));
    if (!f || !format[0] || std::strcmp(format, "[string not available]") == 0) std::strcpy(format, "Pages %d-%d");
    const std::string text = FillTwoNumbers(format, std::max(firstPage, 1), last);
    return CopyCut(text.data(), text.size(), out, size);
}

}  // namespace etx

#include "vx/isl.h"
#include "vx/mpl.h"

namespace etx {

EEL_OBJECT* EtxFmtDocCreateEGF(void*, int32_t sheet, EtxSource* source, OBJ_Object* view) {
    if (!source) return nullptr;
    double factor = 1.0;
    if (view) {
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, view, DOC_VIEW_MAP));
        // Written as a negated comparison so that NaN falls back to 1 as well. The cap of 32767
        // below keeps the cast to int16_t in range.
        if (!map || MPL_GetResXFactor(1, 1, map, &factor) != 0 || !(factor >= 1.0)) factor = 1.0;
    }
    EtxFmtDoc* d = EtxFmtDocCreate(source, FMT_RTF, int16_t(std::min(factor, 32767.0)));
    if (!d) {
        EtxSrcDestroy(source);
        return nullptr;
    }
    // The formatted page holds the document (and through it the source) from here on.
    EtxObject* page = EtxFmtDocProduceSheet(d, sheet, 1, view);
    EEL_OBJECT* element = page ? etxegf_NewTextElement(page, 0, 0, d->resolution, 0) : nullptr;
    // With no element to hold it, the page would be left without an owner.
    if (page && !element) etxobj_Release(page);
    // The document began with one reference and the page added its own, so giving back the first
    // leaves the page as holder. If no page was made, this is the last reference, and document and
    // source are freed here.
    EtxFmtDocRelease(d);
    return element;
}

void EtxFmtDocFreeElement(EEL_OBJECT* e) {
    if (!e) return;
    if (EGF_GetObjectClass(e) == EEL_CLASS_FTEXT) {
        etxobj_Release(static_cast<EtxObject*>(e->u.ftext.textObject));
        // Cleared so that EEL_DestroyObject does not find a text object that was already released.
        e->u.ftext.textObject = nullptr;
    }
    EEL_DestroyObject(e);
}

}  // namespace etx
