// Footnotes: creation with their settings and mark font, the automatic marks and their
// numbering, and the footnote area of a page.
#include "etxoftn.h"

#include "etxegf.h"
#include "etxlabel.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxodoc.h"
#include "etxofntt.h"
#include "etxofrm.h"
#include "etxopgh.h"
#include "etxosect.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace etx {

namespace {

bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The first of the six free words: bit 0 the notes stand under the text (\ftntj); bit 1 an
// endnote kept for the end (an end word given, or no word placing it on the page); bit 2 the
// end of a section that asks for its endnotes (\aendnotes), else the document's.
constexpr uint32_t kUnderText = 1, kAtTheEnd = 2, kAtSectionEnd = 4;
// Flags: the note's text stands at the end it is kept for.
constexpr uint32_t kPutAtTheEnd = 8;

int32_t Release(EtxObject* o) {
    EtxFootnote* n = FootnoteOf(o);
    for (EtxObject** p : {&n->text, &n->document, &n->markFont, &n->mark}) {
        etxobj_Release(*p);
        *p = nullptr;
    }
    return 0;
}

EtxObject* Copy(const EtxObject* from) {
    EtxObject* c = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!c) return nullptr;
    EtxFootnote* n = FootnoteOf(c);
    const auto* s = static_cast<const EtxFootnote*>(Body(from));
    *n = *s;
    n->text = n->document = n->markFont = n->mark = nullptr;
    bool ok = true;
    auto copy = [&](EtxObject* src, EtxObject** to) {
        if (!src) return;
        *to = etxobj_Copy(src);
        if (!*to) ok = false;
    };
    copy(s->text, &n->text);
    copy(s->document, &n->document);
    // The font is shared as it is: descriptions are never changed in place.
    n->markFont = etxobj_Clone(s->markFont);
    if (s->mark) n->mark = etxobj_Clone(s->mark);
    if (!ok) {
        etxobj_Release(c);
        return nullptr;
    }
    return c;
}

EtxObject* ShownMark(EtxObject* o) {
    const EtxFootnote* n = FootnoteOf(o);
    return n && (n->flags & 2u) && (n->flags & 4u) ? n->mark : nullptr;
}

const EtxBox kNoBox{};
const EtxBox* Box(EtxObject* o) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetBox(m) : &kNoBox;
}
void* StdObj(EtxObject* o, int32_t flag, void* reserved) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetStdObj(m, flag, reserved) : nullptr;
}
int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* p) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_Render(m, view, layer, target, context, p) : 0;
}
EtxObject* Font(EtxObject* o) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetFont(m) : nullptr;
}
const char* Text(EtxObject* o, int16_t* length, int16_t* second) {
    EtxObject* m = ShownMark(o);
    return m ? etxobj_GetText(m, length, second) : nullptr;
}

}  // namespace

constexpr int32_t kNoteSetupColours = 256;

// The level a note's page setup was made from: everything of it that making one reads (the
// level's values, objects but the last paragraph, formats not to be made again, tabs, flags),
// the font table's revision, the colour table's colours and the display and tracked-change
// settings. The setup only takes the objects it is given;
// the paragraph, row and section it makes come from the rest.
struct EtxNoteSetupMemo {
    EtxObject* setup;
    uint16_t values[kPropertyCount];
    EtxObject* slots[kSlotCount];
    EtxCharFormat charFormat, assocFormat;
    bool charStale, assocStale;
    EtxIndentsTabs indents;
    uint32_t flags, fontRevision;
    const int32_t* tracked;
    int32_t trackedValues[9];
    int32_t showHidden, showHighlight, inField;
    int16_t colourCount;
    uint32_t colours[kNoteSetupColours];
};

void etxoftn_FreeSetupMemo(EtxNoteSetupMemo* memo) {
    if (!memo) return;
    etxobj_Release(memo->setup);
    RMM_Free(memo);
}

namespace {

// The paragraph the level ended last (for frames) is the one slot making a setup does not read.
constexpr int32_t kLastParagraphSlot = 35;

// Only a level with its colour table, font table and document information made, and no
// cells, is kept: making a setup would make those in the level.
bool Keepable(const EtxReaderState* st) {
    const EtxPropertySet* l = st->top;
    const ColourTable* c = ColourTableOf(l->slots[3]);
    return c && c->count >= 0 && c->count <= kNoteSetupColours && l->slots[4] && l->slots[38] && l->cellCount == 0;
}

void Fill(const EtxReaderState* st, EtxNoteSetupMemo* m) {
    const EtxPropertySet* l = st->top;
    std::memcpy(m->values, l->values, sizeof m->values);
    std::memcpy(m->slots, l->slots, sizeof m->slots);
    m->slots[kLastParagraphSlot] = nullptr;
    m->charFormat = l->charFormat, m->assocFormat = l->assocFormat;
    m->charStale = l->charStale, m->assocStale = l->assocStale;
    m->indents = l->indents;
    m->flags = l->flags;
    m->fontRevision = etxofntt_Revision(l->slots[4]);
    m->tracked = st->trackedChanges;
    if (m->tracked) std::memcpy(m->trackedValues, m->tracked, sizeof m->trackedValues);
    m->showHidden = st->showHiddenText, m->showHighlight = st->showHighlight, m->inField = st->inField;
    const ColourTable* c = ColourTableOf(l->slots[3]);
    m->colourCount = c->count;
    if (c->count > 0) std::memcpy(m->colours, c->colours, sizeof(uint32_t) * size_t(c->count));
}

bool Same(const EtxReaderState* st, const EtxNoteSetupMemo* m) {
    const EtxPropertySet* l = st->top;
    for (int32_t k = 0; k < kSlotCount; ++k)
        if (k != kLastParagraphSlot && l->slots[k] != m->slots[k]) return false;
    // A format to be made again is made from the values.
    const ColourTable* c = ColourTableOf(l->slots[3]);
    return std::memcmp(l->values, m->values, sizeof m->values) == 0 && l->flags == m->flags &&
           l->charStale == m->charStale && l->assocStale == m->assocStale &&
           (l->charStale || std::memcmp(&l->charFormat, &m->charFormat, sizeof m->charFormat) == 0) &&
           (l->assocStale || std::memcmp(&l->assocFormat, &m->assocFormat, sizeof m->assocFormat) == 0) &&
           st->showHiddenText == m->showHidden && st->showHighlight == m->showHighlight && st->inField == m->inField &&
           c->count == m->colourCount && (c->count <= 0 || std::memcmp(c->colours, m->colours, sizeof(uint32_t) * size_t(c->count)) == 0) &&
           std::memcmp(&l->indents, &m->indents, sizeof m->indents) == 0 &&
           etxofntt_Revision(l->slots[4]) == m->fontRevision && st->trackedChanges == m->tracked &&
           (!m->tracked || std::memcmp(m->tracked, m->trackedValues, sizeof m->trackedValues) == 0);
}

// The note's page setup: the last note's again when it was made from an equal level (with
// the two header words it resets reset again), else a new one, kept for the next.
EtxObject* NoteSetup(EtxReaderState* st) {
    static const int32_t suppressH = EtxWordProperty("quorelsuppressh"), suppressF = EtxWordProperty("quorelsuppressf");
    const bool keepable = Keepable(st);
    if (keepable && st->noteSetup && Same(st, st->noteSetup)) {
        EtxSetProperty(st, suppressH, kPropUnset);
        EtxSetProperty(st, suppressF, kPropUnset);
        return etxobj_Clone(st->noteSetup->setup);
    }
    EtxNoteSetupMemo* m = keepable ? st->noteSetup : nullptr;
    if (keepable && !m)
        m = st->noteSetup = static_cast<EtxNoteSetupMemo*>(RMM_CallocName(1, sizeof(EtxNoteSetupMemo), "etxoftn.c", __LINE__));
    if (m) {
        etxobj_Release(m->setup);
        m->setup = nullptr;
        Fill(st, m);
    }
    EtxObject* setup = EtxDocumentCreate(st);
    if (m && setup) m->setup = etxobj_Clone(setup);
    return setup;
}

}  // namespace

void etxoftn_NumberText(uint16_t style, int32_t number, char* out, int32_t size) {
    if (!out || size < 1) return;
    out[0] = 0;
    static const uint16_t lc = uint16_t(EtxWordToken("ftnnalc")), uc = uint16_t(EtxWordToken("ftnnauc")), rl = uint16_t(EtxWordToken("ftnnrlc")),
                          ru = uint16_t(EtxWordToken("ftnnruc")), chi = uint16_t(EtxWordToken("ftnnchi"));
    const int16_t n = int16_t(std::clamp(number, 1, 32767));
    char* made = style == lc   ? EtxLabelLowerLetters(n)
                 : style == uc ? EtxLabelUpperLetters(n)
                 : style == rl ? EtxLabelLowerRoman(n)
                 : style == ru ? EtxLabelUpperRoman(n)
                 : style == chi ? EtxLabelSymbols(n)
                               : EtxLabelDecimal(n);
    if (made) {
        std::snprintf(out, size_t(size), "%s", made);
        RMM_Free(made);
    } else {
        std::snprintf(out, size_t(size), "%d", int(n));
    }
}

EtxObject* etxoftn_Create(EtxReaderState* st, EtxObject* text, int32_t automatic) {
    EtxObject* o = etxobj_Create(kFootnote, int32_t(sizeof(EtxFootnote)));
    if (!o) return nullptr;
    EtxFootnote* n = FootnoteOf(o);
    std::memset(n, 0, sizeof *n);
    n->text = text ? etxobj_Clone(text) : etxgroup_Create();
    n->document = st ? NoteSetup(st) : nullptr;
    if (!n->text || (st && !n->document)) {
        etxobj_Release(o);
        return nullptr;
    }
    static const int32_t chftn = EtxWordProperty("chftn"), super = EtxWordProperty("super"), superWord = EtxWordToken("super"),
                         placement = EtxWordProperty("ftntj"), ftntj = EtxWordToken("ftntj");
    if (st && EtxGetProperty(st, placement) == uint16_t(ftntj)) n->unused[0] |= kUnderText;
    static const int32_t ftnalt = EtxWordProperty("ftnalt"), end = EtxWordProperty("aenddoc"), onPage = EtxWordProperty("aftntj"),
                         bySection = EtxWordToken("aendnotes");
    if (st && EtxGetProperty(st, ftnalt) != kPropUnset &&
        (EtxGetProperty(st, end) != kPropUnset || EtxGetProperty(st, onPage) == kPropUnset))
        n->unused[0] |= kAtTheEnd | (EtxGetProperty(st, end) == uint16_t(bySection) ? kAtSectionEnd : 0);
    if (st && (automatic || Given(EtxGetProperty(st, chftn)))) {
        EtxSetProperty(st, chftn, kPropUnset);
        const uint16_t was = EtxGetProperty(st, super);
        EtxSetProperty(st, super, uint16_t(superWord));
        n->markFont = etxobj_Clone(EtxGetSlot(st, 6));
        EtxSetProperty(st, super, was);
        n->flags |= 2u;
    }
    // The note's paragraph: text after its last paragraph mark ends with it.
    EtxObject* last = st ? etxobj_LastChild(n->text) : nullptr;
    if (st && (!last || last == n->text || last->kind != kParagraph)) {
        int32_t failed = 0;
        if (EtxObject* para = EtxParaCreate(st, &failed, 0))
            if (etxobj_AppendChild(n->text, para) != 0) etxobj_Release(para);
    }
    return o;
}

int32_t etxoftn_MakeMark(EtxObject* o, EtxLayoutContext* c) {
    EtxFootnote* n = FootnoteOf(o);
    if (!n || !(n->flags & 2u) || (n->flags & 4u)) return n ? 0 : -1;
    const EtxPageSetup* doc = PageSetupOf(n->document);
    // An endnote (its settings made in endnote mode) takes the next number of the endnotes'
    // own count, as the footnotes' numbers go on without it.
    uint16_t* counter = c ? doc && (doc->noteFlags & 1) ? &c->endnoteNumber : &c->footnoteNumber : nullptr;
    if (counter && *counter == 0 && doc) *counter = doc->noteStart;
    char number[40];
    etxoftn_NumberText(doc ? doc->noteStyle : 0, counter ? *counter : 1, number, sizeof number);
    EtxObject* mark = EtxTextRunCreate(number, int32_t(std::strlen(number)), n->markFont, 0);
    if (!mark) return -1;
    if (counter) ++*counter;
    // The mark also leads the note text; the body shows the footnote as it.
    EtxObject* inText = etxobj_Copy(mark);
    EtxObject* first = inText && n->text ? etxobj_FirstChild(n->text) : nullptr;
    while (first && first->kind == kGroup && etxobj_FirstChild(first)) first = etxobj_FirstChild(first);
    if (inText && !(first ? etxobj_InsertBefore(first, inText) == 0 : n->text && etxobj_AppendChild(n->text, inText) == 0))
        etxobj_Release(inText);
    etxobj_Release(n->mark);
    n->mark = mark;
    n->flags |= 4u;
    return 0;
}

int32_t etxoftn_KeptForTheEnd(EtxObject* o, EtxLayoutContext* c) {
    EtxFootnote* n = FootnoteOf(o);
    if (!n || !c || !c->layoutDocument || !(n->unused[0] & kAtTheEnd)) return 0;
    if (n->flags & kPutAtTheEnd) return 1;
    // The end of the tree the note stands in must be the walk's document object, the text
    // before it read (no delay); notes in headers, frames and other notes are placed as before.
    EtxObject* top = o;
    while (etxobj_Parent(top) && etxobj_Parent(etxobj_Parent(top))) top = etxobj_Parent(top);
    EtxObject* root = etxobj_Parent(top);
    EtxObject* end = root ? etxobj_LastChild(root) : nullptr;
    if (!end || end != c->layoutDocument) return 0;
    // By section: the end of the first section from the note's on that asks for its endnotes,
    // the text up to it read; when none does, the document's end.
    if (n->unused[0] & kAtSectionEnd)
        for (EtxObject* k = top->next; k && k != root && k != end; k = k->next) {
            if (k->kind == kDelay) return 0;
            if (const EtxSectionProps* p = EtxSectionPropsOf(k); p && (p->flags & 128)) {
                end = k;
                break;
            }
        }
    // The notes start a paragraph of their own: text the end itself closes (a section's last
    // paragraph) is closed first by a copy of the paragraph the end gives it.
    EtxObject* before = end->prev;
    if (!before || before == root || before->kind == kDelay || before->kind == kSection || before->kind == kTableCell ||
        before->kind == kTableRow)
        return 0;
    std::vector<EtxObject*> copies;
    auto fail = [&] {
        for (EtxObject* made : copies) etxobj_Release(made);
        return 0;
    };
    if (before->kind != kParagraph) {
        EtxObject* paragraph = EtxParagraphOfEnd(end);
        EtxObject* closing = paragraph && !EtxParaInTable(paragraph) ? etxobj_Copy(paragraph) : nullptr;
        if (!closing) return 0;
        copies.push_back(closing);
    }
    if (etxoftn_MakeMark(o, c) != 0 || !n->text) return fail();
    for (EtxObject* k = etxobj_FirstChild(n->text); k && k != n->text; k = etxobj_Next(k)) {
        if (k->kind == kPageSetup) continue;
        EtxObject* copy = etxobj_Copy(k);
        if (!copy) return fail();
        copies.push_back(copy);
    }
    if (copies.empty() || copies.back()->kind != kParagraph) return fail();
    // In the order the walk meets the marks, which is the document's.
    for (EtxObject* copy : copies)
        if (etxobj_InsertBefore(end, copy) != 0) etxobj_Release(copy);
    n->flags |= kPutAtTheEnd;
    return 1;
}

int32_t etxoftn_Queued(EtxObject* o) {
    const EtxFootnote* n = FootnoteOf(o);
    return n && (n->flags & 1u) ? 1 : 0;
}

void etxoftn_SetQueued(EtxObject* o, int32_t queued) {
    if (EtxFootnote* n = FootnoteOf(o)) n->flags = queued ? (n->flags | 1u) : (n->flags & ~1u);
}

namespace {

struct TakenNote {
    EtxObject* footnote;
    int32_t position;
};

// The continued list's objects from `c`'s point in it on (or from `from`, whole), copied into
// `content`, at most `limit` of them; the originals in `origins` (the first copy starting
// `c->continuedOffset` characters into its original when that is a text run). True when the
// list's end was reached.
bool CopyContinued(EtxLayoutContext* c, EtxObject* content, size_t limit, std::vector<EtxObject*>* origins,
                   EtxObject* from = nullptr) {
    EtxObject* rest = c->continuedNote;
    if (!rest) return true;
    EtxObject* o = from ? from : c->continuedFrom ? c->continuedFrom : etxobj_FirstChild(rest);
    for (; o && o != rest; o = etxobj_Next(o)) {
        if (origins->size() >= limit) return false;
        // Page objects a note's text holds are never carried.
        if (o->kind == kPageSetup) continue;
        EtxObject* copy = nullptr;
        int32_t n = 0;
        const char* text = o == c->continuedFrom && c->continuedOffset > 0 ? EtxTextRunText(o, &n, nullptr) : nullptr;
        if (text && c->continuedOffset < n)
            copy = EtxTextRunCreate(text + c->continuedOffset, n - c->continuedOffset, TextRunOf(o)->font, 0);
        else if (!text) copy = etxobj_Copy(o);
        if (copy && etxobj_AppendChild(content, copy) != 0) etxobj_Release(copy), copy = nullptr;
        if (copy) origins->push_back(o);
    }
    return true;
}

// The queued notes into `content` behind the continued ones, as `AreaContent` puts them.
void AppendQueued(const std::vector<TakenNote>& notes, EtxObject* content, EtxObject** lastSeparator, size_t limit,
                  std::vector<EtxObject*>* origins, size_t* lastFrom, bool* complete) {
    for (size_t i = 0; i < notes.size() && *complete; ++i) {
        EtxFootnote* n = FootnoteOf(notes[i].footnote);
        if (!n || !n->text) continue;
        const bool last = i + 1 == notes.size();
        // The last note goes in an object at a time: a page shows the first lines of a long
        // one, and the rest goes on from its own text.
        EtxObject* copy = last ? nullptr : etxobj_Copy(n->text);
        if (!last && !copy) continue;
        EtxObject* separator = etxobj_Create(kDocument, 0);
        if (separator && etxobj_AppendChild(content, separator) != 0) etxobj_Release(separator), separator = nullptr;
        if (separator) origins->push_back(nullptr);
        if (!last) {
            if (separator) *lastSeparator = separator;
            // The note's objects go into the area's list one by one.
            while (EtxObject* k = etxobj_FirstChild(copy)) {
                if (k == copy) break;
                etxobj_Unlink(k);
                if (etxobj_AppendChild(content, k) != 0) etxobj_Release(k);
                else origins->push_back(nullptr);
            }
            etxobj_Release(copy);
            continue;
        }
        const size_t before = origins->size();
        bool failed = false;
        for (EtxObject* k = etxobj_FirstChild(n->text); k && k != n->text; k = etxobj_Next(k)) {
            if (origins->size() >= limit) {
                *complete = false;
                break;
            }
            EtxObject* one = etxobj_Copy(k);
            if (!one) {
                failed = true;
                break;
            }
            if (etxobj_AppendChild(content, one) != 0) etxobj_Release(one);
            else origins->push_back(k);
        }
        if (failed) {
            // A note that cannot be copied whole is left out, its separator with it.
            for (size_t k = origins->size() - before + (separator ? 1 : 0); k > 0; --k) {
                etxobj_Remove(etxobj_LastChild(content));
                origins->pop_back();
            }
            continue;
        }
        if (separator) *lastSeparator = separator;
        *lastFrom = before;
    }
}

// The area's content: the notes continued from the page before, then, when all of those are in,
// each queued note behind a separator object (kind 21, no body); the separator of the note
// queued last comes back. At most `limit` objects of the continued notes and the last queued
// note go in (the notes before it whole); `origins` holds the original of each top-level object
// put in (NULL for separators and earlier notes), and `*lastFrom` the place among them where
// the last note's objects start. `*complete` tells whether everything is in.
EtxObject* AreaContent(EtxLayoutContext* c, const std::vector<TakenNote>& notes, EtxObject** lastSeparator, size_t limit,
                       std::vector<EtxObject*>* origins, size_t* lastFrom, bool* complete) {
    *lastSeparator = nullptr;
    origins->clear();
    *lastFrom = SIZE_MAX;
    *complete = true;
    EtxObject* content = etxgroup_Create();
    if (!content) return nullptr;
    *complete = CopyContinued(c, content, limit, origins);
    if (*complete) AppendQueued(notes, content, lastSeparator, limit, origins, lastFrom, complete);
    EtxObject* first = etxobj_FirstChild(content);
    if (!first || first == content) {
        etxobj_Release(content);
        return nullptr;
    }
    return content;
}

// The top-level object of `content` that holds `o`, and its place among the first `count`; -1
// when it is none of them.
int32_t TopIndex(EtxObject* content, EtxObject* o, size_t count) {
    EtxObject* top = o;
    while (top && etxobj_Parent(top) && etxobj_Parent(top) != content) top = etxobj_Parent(top);
    if (!top || etxobj_Parent(top) != content) return -1;
    int32_t i = 0;
    for (EtxObject* k = etxobj_FirstChild(content); k && k != content && size_t(i) < count; k = etxobj_Next(k), ++i)
        if (k == top) return i;
    return -1;
}

// 1 when the layout stopped before `separator` (the note it leads did not start).
bool StoppedBefore(EtxObject* content, EtxObject* resume, EtxObject* separator) {
    if (!resume || !separator) return false;
    EtxObject* top = resume;
    while (top && etxobj_Parent(top) && etxobj_Parent(top) != content) top = etxobj_Parent(top);
    for (EtxObject* o = top; o && o != content; o = etxobj_Next(o))
        if (o == separator) return true;
    return false;
}

// The nominal line height of the content's last paragraph.
int32_t LastLineHeight(EtxObject* content) {
    for (EtxObject* o = etxobj_LastChild(content); o && o != content; o = etxobj_Prev(o))
        if (o->kind == kParagraph) return std::max(1, EtxParaNominalLineHeight(o));
    return 240;
}

// The same for the continued list from `c`'s point in it on, as its whole copy would give.
int32_t ContinuedLastLineHeight(const EtxLayoutContext* c) {
    EtxObject* rest = c->continuedNote;
    for (EtxObject* o = etxobj_LastChild(rest); o && o != rest; o = etxobj_Prev(o)) {
        const bool partial = o == c->continuedFrom && c->continuedOffset > 0;
        if (o->kind == kParagraph && !partial) return std::max(1, EtxParaNominalLineHeight(o));
        if (o == c->continuedFrom) break;
    }
    return 240;
}

// The same for the whole content `AreaContent` would make of the queued notes and the continued
// list, from the notes' own texts.
int32_t WholeLastLineHeight(const EtxLayoutContext* c, const std::vector<TakenNote>& notes) {
    for (auto t = notes.rbegin(); t != notes.rend(); ++t) {
        const EtxFootnote* n = FootnoteOf(t->footnote);
        EtxObject* text = n ? n->text : nullptr;
        if (!text) continue;
        for (EtxObject* o = etxobj_LastChild(text); o && o != text; o = etxobj_Prev(o))
            if (o->kind == kParagraph) return std::max(1, EtxParaNominalLineHeight(o));
    }
    EtxObject* rest = c->continuedNote;
    for (EtxObject* o = etxobj_LastChild(rest); o && o != rest; o = etxobj_Prev(o)) {
        if (o->kind == kParagraph) return std::max(1, EtxParaNominalLineHeight(o));
        if (o == c->continuedFrom) break;
    }
    return 240;
}

// Continued objects copied into an area at first: a page shows few, and a long note would
// otherwise be copied whole at every page and pass.
constexpr size_t kContinuedFirst = 64;

}  // namespace

int32_t etxoftn_LayoutArea(EtxLayoutContext* c, EtxLayoutState* st, const EtxFramePage* page, EEL_OBJECT* front,
                           EtxObject** area) {
    if (area) *area = nullptr;
    if (!c || !st || !page) return -1;
    if (!c->footnotes && !c->continuedNote) return 1;
    // The notes in the order they were queued; the mark queued last gives the area's room.
    std::vector<TakenNote> notes;
    int32_t markPosition = 0;
    bool underText = false;
    for (EtxFootnoteEntry* e = c->footnotes; e; e = e->next) {
        EtxFootnote* n = FootnoteOf(e->footnote);
        if (!n || !n->text) continue;
        notes.push_back({e->footnote, e->position});
        markPosition = std::max(markPosition, e->position);
        underText = (n->unused[0] & kUnderText) != 0;
    }
    EtxCtxTruncateFootnotes(c, 0);
    // The area of the pass before goes; an equal rectangle now leaves the floats unchanged.
    EtxCtxDropFootnoteArea(c);
    static const uint16_t phpg = uint16_t(EtxWordToken("phpg")), pvmrg = uint16_t(EtxWordToken("pvmrg")), pvpara = uint16_t(EtxWordToken("pvpara")),
                          posyb = uint16_t(EtxWordToken("posyb")), posyt = uint16_t(EtxWordToken("posyt"));
    const int32_t markY = notes.empty() ? st->topMargin : markPosition;
    const int32_t room = std::max(0, page->pageHeight - st->bottomMargin - markY - 250);
    // Laid out at `height`; when the note queued last could not start there, once more with
    // twice its last line's height added, so that its first lines show. The continued notes
    // go in a part at a time: a part the layout stops well inside of lays out as the whole
    // would, else the part grows.
    EtxObject* frame = nullptr;
    EtxObject* content = nullptr;
    std::vector<EtxObject*> origins;
    size_t lastFrom = SIZE_MAX;
    bool complete = true;
    for (size_t limit = kContinuedFirst;; limit = limit < SIZE_MAX / 4 ? limit * 4 : SIZE_MAX) {
        // Marks in the notes' text are numbered as they are laid out; with queued notes a
        // part that grows is laid out again, and hands out the numbers the whole would have.
        const uint16_t footnoteNumber = c->footnoteNumber, endnoteNumber = c->endnoteNumber;
        for (int32_t attempt = 0, extra = 0; attempt < 2; ++attempt) {
            EtxObject* separator = nullptr;
            content = AreaContent(c, notes, &separator, limit, &origins, &lastFrom, &complete);
            if (!content) return notes.empty() ? 1 : -1;
            frame = etxofrm_Create();
            EtxFrame* f = FrameOf(frame);
            if (!f) {
                etxobj_Release(content);
                return -1;
            }
            f->width = std::max(1, page->pageWidth);
            f->height = room + extra;
            f->hReference = phpg;
            f->hAlignment = kPropUnset;
            f->hOffset = 0;
            f->vReference = underText ? pvpara : pvmrg;
            f->vAlignment = underText ? posyt : posyb;
            f->flags = 2u | 4u | 8u | 16u;
            f->content = content;
            // The last object is the whole content's, which a part may not hold yet.
            f->last = complete || notes.empty() ? etxobj_LastChild(content)
                                                : etxobj_LastChild(FootnoteOf(notes.back().footnote)->text);
            const int32_t savedTop = st->paraTop;
            const uint32_t savedStop = st->flags & 4u;
            st->paraTop += 250;
            st->flags &= ~((1u << 11) | 4u);
            st->separatorPos = 0;
            const int32_t laid = EtxFrameLayout(frame, st, front ? 1 : 0);
            // A note inside a note's text is no note of the page: the copy it stands in goes.
            EtxCtxTruncateFootnotes(c, 0);
            st->paraTop = savedTop;
            st->flags = (st->flags & ~4u) | savedStop;
            // A stop among the continued notes, the queued ones not yet in, is a stop before
            // the last of them.
            const bool before = separator ? StoppedBefore(content, f->resume, separator)
                                          : !notes.empty() && !complete && f->resume;
            const bool retry = attempt == 0 && (laid != 0 || (st->flags & (1u << 12)) || before);
            if (!retry && laid == 0) break;
            extra = 2 * (complete          ? LastLineHeight(content)
                         : notes.empty() ? ContinuedLastLineHeight(c)
                                         : WholeLastLineHeight(c, notes));
            etxobj_Release(frame);
            frame = nullptr;
            if (!retry) return -1;
        }
        if (!frame) return -1;
        if (complete) break;
        // Two whole objects of the part left after the stop: nothing past the part moved it.
        // With queued notes the stop must lie in the last one, whose own text holds the rest,
        // or in a part of the continued notes, which every queued one follows.
        const EtxFrame* f = FrameOf(frame);
        const int32_t at = f->resume ? TopIndex(content, f->resume, origins.size()) : -1;
        if (at >= 0 && size_t(at) + 2 < origins.size() && (notes.empty() || lastFrom == SIZE_MAX || size_t(at) >= lastFrom))
            break;
        etxobj_Release(frame);
        frame = nullptr;
        if (!notes.empty()) c->footnoteNumber = footnoteNumber, c->endnoteNumber = endnoteNumber;
    }
    EtxFrame* f = FrameOf(frame);
    // What did not fit goes on on the next page: within the continued list, only a new point.
    const int32_t at = f->resume ? TopIndex(content, f->resume, origins.size()) : -1;
    if (at >= 0 && notes.empty()) {
        EtxObject* top = f->resume;
        while (etxobj_Parent(top) != content) top = etxobj_Parent(top);
        EtxObject* from = origins[size_t(at)];
        int32_t offset = 0;
        if (top == f->resume && f->resumeOffset > 0) {
            offset = f->resumeOffset + (from == c->continuedFrom ? c->continuedOffset : 0);
            int32_t n = 0;
            // A run shown to its end: the point moves past it.
            if (EtxTextRunText(from, &n, nullptr) && offset >= n) from = etxobj_Next(from), offset = 0;
        }
        // Page objects are never carried: a rest of only those is none.
        while (from && from != c->continuedNote && from->kind == kPageSetup) from = etxobj_Next(from), offset = 0;
        if (from && from != c->continuedNote) EtxCtxSetContinuedFrom(c, from, offset);
        else EtxCtxSetContinuedNote(c, nullptr);
    } else {
        // The rest goes on from the area's own objects, as laid out (marks made stay made):
        // the content is kept as the continued list rather than copied. Of a part of the last
        // note, its objects past the part join the list, copied from its own text once the
        // page is final.
        if (!complete && !c->passUndone && lastFrom == SIZE_MAX) {
            // A part of the continued notes: the rest of them, then every queued note.
            EtxObject* next = etxobj_Next(origins.back());
            std::vector<EtxObject*> rest;
            EtxObject* separator = nullptr;
            size_t restFrom = SIZE_MAX;
            bool whole = true;
            if (!next || next == c->continuedNote || CopyContinued(c, content, SIZE_MAX, &rest, next))
                AppendQueued(notes, content, &separator, SIZE_MAX, &rest, &restFrom, &whole);
        } else if (!complete && !c->passUndone) {
            EtxObject* text = FootnoteOf(notes.back().footnote)->text;
            EtxObject* o = origins.back() ? etxobj_Next(origins.back()) : etxobj_FirstChild(text);
            for (; o && o != text; o = etxobj_Next(o))
                if (EtxObject* copy = etxobj_Copy(o); copy && etxobj_AppendChild(content, copy) != 0) etxobj_Release(copy);
        }
        EtxObject* from = f->resume;
        while (from && etxobj_Parent(from) && etxobj_Parent(from) != content) from = etxobj_Parent(from);
        int32_t offset = from == f->resume ? f->resumeOffset : 0;
        if (from && etxobj_Parent(from) != content) from = nullptr;
        int32_t n = 0;
        // As above.
        if (from && offset > 0 && EtxTextRunText(from, &n, nullptr) && offset >= n) from = etxobj_Next(from), offset = 0;
        while (from && from != content && from->kind == kPageSetup) from = etxobj_Next(from), offset = 0;
        if (from && from != content) {
            EtxCtxSetContinuedNote(c, etxobj_Clone(content));
            EtxCtxSetContinuedFrom(c, from, std::max(0, offset));
        } else {
            EtxCtxSetContinuedNote(c, nullptr);
        }
    }
    if (EtxFramePlace(frame, st, page) != 0) {
        etxobj_Release(frame);
        return -1;
    }
    // Kept for the next pass, whose body ends above it.
    for (EtxFloatRect* r = c->floats; r; r = r->next)
        if (r->object == frame) {
            c->footnoteRect[0] = r->left, c->footnoteRect[1] = r->right;
            c->footnoteRect[2] = r->top, c->footnoteRect[3] = r->bottom;
            r->flags |= 2u | 4u | 8u;
        }
    c->footnoteArea = etxobj_Clone(frame);
    if (front && f->elements) {
        EEL_OBJECT* e = EEL_CopyObject(static_cast<EEL_OBJECT*>(f->elements));
        if (e) {
            etxegf_Shift(e, EtxToElement(f->contentX, st->resolution), EtxToElement(f->contentY, st->resolution));
            EEL_AppendObject(front, e);
        }
    }
    if (area) *area = frame;
    else etxobj_Release(frame);
    return 0;
}

void FillFootnoteRoutines(KindRoutines* t) {
    KindRoutines& k = t[kFootnote];
    k.release = Release;
    k.copy = Copy;
    k.getBox = Box;
    k.getStdObj = StdObj;
    k.render = Render;
    k.getFont = Font;
    k.getText = Text;
}

}  // namespace etx
