// Word 97 headers, footers, note separators, footnotes and endnotes: their position tables,
// the header stories pushed at every section start, and the notes read in place at their
// references.
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>

namespace txt::w97 {
namespace {

using ids::Id;

// Loads the position tables of headers and notes and feeds the stories they describe to the
// reader. Positions in the tables count from the start of their own subdocument, so a base summed
// from the lengths in the fib is added before a story is pushed. Headers become states on the
// reader that open a group, let the story run and close the group. Notes are read in place, in
// table order, with NoteTable's `next` shared between the reference test and the writer. The
// header table looks up section properties, so r->sections must be set before it is read.
constexpr uint32_t kHeaderPair = 0x00F2, kHeaderDopPair = 0x0192;
constexpr uint32_t kFootnoteReferences = 0x00AA, kFootnoteTexts = 0x00B2;
constexpr uint32_t kEndnoteReferences = 0x020A, kEndnoteTexts = 0x0212;

// Reads `count` u32 values at offset; false when the stream holds fewer.
bool ReadCps(OBJ_Object* table, uint32_t offset, uint32_t* out, int32_t count) {
    // The values pass through a fixed stack buffer of 1024 at a time: a count of 1500 takes one
    // read of 1024 and one of 476. On failure `out` may be partly filled.
    for (int32_t i = 0; i < count; i += 1024) {
        uint8_t b[4096];
        const int32_t n = std::min<int32_t>(1024, count - i);
        if (ReadAt(table, offset + uint32_t(i) * 4, b, n * 4) != n * 4) return false;
        for (int32_t k = 0; k < n; ++k) out[i + k] = U32(b + 4 * k);
    }
    return true;
}

// A header state's context: the word it opens with and the range of its story.
struct HeaderStory {
    bool started;
    int32_t word;
    uint32_t start, limit;
};

// Runs twice for a header. The first call opens the group and pushes the story, returning 0; the
// second comes once the story is done, closes the group and returns -1. `started` tells the two
// apart.
int32_t HeaderStep(Reader* r) {
    auto* h = reinterpret_cast<HeaderStory*>(CurrentContext(r));
    if (!h->started) {
        h->started = true;
        GroupStart(r);
        r->inHeader = true;
        Word(r, h->word);
        // This is set for the plain `footer` word alone; `footerl`, `footerr` and `footerf` leave
        // it as it was.
        if (h->word == Id("footer")) r->footerEmpty = h->start >= h->limit;
        // An empty range pushes nothing, so the group holds just its word.
        if (h->start < h->limit) PushStory(r, h->start, h->limit);
        return 0;
    }
    GroupEnd(r);
    r->inHeader = false;
    return -1;
}

void HeaderPop(Reader* r) { RMM_Free(reinterpret_cast<HeaderStory*>(CurrentContext(r))); }

int32_t PushHeader(Reader* r, int32_t word, uint32_t start, uint32_t length) {
    auto* h = static_cast<HeaderStory*>(RMM_Calloc(1, sizeof(HeaderStory)));
    if (!h) return -1;
    h->word = word;
    h->start = start;
    h->limit = start + length;
    // Once pushed, the story belongs to the state and HeaderPop frees it. When the push fails it
    // is still owned here.
    if (Push(r, &HeaderStep, &HeaderPop, reinterpret_cast<intptr_t>(h)) != 0) {
        RMM_Free(h);
        return -1;
    }
    return 0;
}

NoteTable* ReadNotes(Reader* r, uint32_t referencePair, uint32_t textPair, uint32_t first, uint32_t characters) {
    uint32_t refAt = 0, refLength = 0, textAt = 0, textLength = 0;
    if (!r->fib.Pair(referencePair, &refAt, &refLength) || !r->fib.Pair(textPair, &textAt, &textLength)) return nullptr;
    refLength = Within(r->table, refAt, refLength);
    textLength = Within(r->table, textAt, textLength);
    if (textLength / 4 < 3) return nullptr;
    // The text table holds n + 2 positions. With 20 bytes there are 5 positions and so 3 notes,
    // and the reference table must then have at least 4 * 4 + 3 * 2 = 22 bytes. The cap keeps the
    // size sums below within 32 bits.
    const int32_t n = int32_t(std::min<uint32_t>(textLength / 4 - 2, 0x00FFFFFF));
    // The reference table holds n + 1 positions and n descriptors.
    if (refLength < uint32_t(n + 1) * 4 + uint32_t(n) * 2) return nullptr;
    auto* t = static_cast<NoteTable*>(RMM_Calloc(1, sizeof(NoteTable)));
    if (!t) return nullptr;
    t->references = static_cast<uint32_t*>(RMM_Alloc(size_t(n) + 1, sizeof(uint32_t)));
    t->texts = static_cast<uint32_t*>(RMM_Alloc(size_t(n) + 2, sizeof(uint32_t)));
    // Both arrays are filled before the table is handed out, so a caller gets a whole table or
    // null.
    if (!t->references || !t->texts || !ReadCps(r->table, refAt, t->references, n + 1) ||
        !ReadCps(r->table, textAt, t->texts, n + 2)) {
        RMM_Free(t->references);
        RMM_Free(t->texts);
        RMM_Free(t);
        return nullptr;
    }
    t->count = n;
    t->first = first;
    t->last = first + characters;
    return t;
}

void FreeNotes(NoteTable* t) {
    if (!t) return;
    RMM_Free(t->references);
    RMM_Free(t->texts);
    RMM_Free(t);
}

// The next note of the table, read in place; an opening word list and how many groups wrap it.
void WriteNote(Reader* r, NoteTable* t, bool endnote) {
    const int32_t i = t->next;
    if (i >= t->count) return;
    // The note is used up before its text is looked at, so one without text still lets the next
    // reference match.
    ++t->next;
    const uint32_t from = t->texts[i], to = t->texts[i + 1];
    GroupStart(r);
    Word(r, Id("footnote"));
    if (endnote) Word(r, Id("ftnalt"));
    Word(r, Id("pard"));
    Word(r, Id("plain"));
    if (endnote) GroupStart(r);
    Flush(r);
    // A note whose positions run backwards has no text.
    if (to > from + 1 && t->first + to <= t->last + 1) {
        // The depth is taken before the push, so ReadInPlace gets the level from before the story.
        // With first 1000, from 10 and to 25, the story runs from 1010 up to 1024. A note of one
        // character has nothing left without its mark and is not pushed.
        const int32_t depth = r->depth;
        // The note's closing paragraph mark is not read.
        if (PushStory(r, t->first + from, t->first + to - 1) == 0) ReadInPlace(r, depth);
    }
    GroupEnd(r);
    if (endnote) GroupEnd(r);
    Flush(r);
}

}  // namespace

// These lengths lie in the fib in the order the subdocuments follow each other in the text, so the
// start of one is the sum of the lengths before it.
uint32_t MainLength(const Reader* r) { return r->fib.Long(76); }
uint32_t FootnoteLength(const Reader* r) { return r->fib.Long(80); }
uint32_t HeaderLength(const Reader* r) { return r->fib.Long(84); }
uint32_t MacroLength(const Reader* r) { return r->fib.Long(88); }
uint32_t AnnotationLength(const Reader* r) { return r->fib.Long(92); }
uint32_t EndnoteLength(const Reader* r) { return r->fib.Long(96); }
uint32_t TextBoxLength(const Reader* r) { return r->fib.Long(100); }

HeaderTable* W97_ReadHeaderTable(Reader* r) {
    uint32_t at = 0, length = 0;
    if (!r->fib.Pair(kHeaderPair, &at, &length)) return nullptr;
    length = Within(r->table, at, length);
    // The cap keeps the count within int32_t for ReadCps.
    const uint32_t cps = std::min<uint32_t>(length / 4, 6u * 0x100000u);
    if (cps / 6 < 1) return nullptr;
    auto* t = static_cast<HeaderTable*>(RMM_Calloc(1, sizeof(HeaderTable)));
    if (!t) return nullptr;
    // The first six stories are the note separators and the rest are six per section. With 19
    // positions, 19 / 6 - 1 gives 2 sections, and the 19th position ends the last story.
    t->sections = cps / 6 - 1;
    auto* values = static_cast<uint32_t*>(RMM_Alloc(cps, sizeof(uint32_t)));
    // One spare row keeps the request above zero bytes for a table that has separators but no
    // sections.
    t->lengths = static_cast<uint32_t(*)[6]>(RMM_Calloc(size_t(t->sections) + 1, sizeof *t->lengths));
    t->starts = static_cast<uint32_t(*)[6]>(RMM_Calloc(size_t(t->sections) + 1, sizeof *t->starts));
    t->titlePage = static_cast<uint8_t*>(RMM_Calloc(size_t(t->sections) + 1, 1));
    if (!values || !t->lengths || !t->starts || !t->titlePage || !ReadCps(r->table, at, values, int32_t(cps))) {
        RMM_Free(values);
        W97_FreeHeaderTable(t);
        return nullptr;
    }
    // The header subdocument comes after the main text and the footnotes.
    const uint32_t base = MainLength(r) + FootnoteLength(r);
    // The last CP has no story of its own: it closes the one before it.
    auto story = [&](uint32_t k, uint32_t* start, uint32_t* len) {
        *start = values[k] + base;
        *len = k + 1 < cps && values[k + 1] > values[k] ? values[k + 1] - values[k] : 0;
    };
    for (uint32_t k = 0; k < 6; ++k) story(k, &t->separatorStart[k], &t->separatorLength[k]);
    for (uint32_t s = 0; s < t->sections; ++s) {
        for (uint32_t k = 0; k < 6; ++k) story(6 + 6 * s + k, &t->starts[s][k], &t->lengths[s][k]);
        uint8_t out[4];
        t->titlePage[s] = FindModifierInSection(r->sections, int32_t(s), 0x300A, out, sizeof out) == 0;
    }
    RMM_Free(values);
    // Starts at zero so that a document without this pair has no facing pages.
    uint8_t dop[1] = {};
    if (r->fib.Pair(kHeaderDopPair, &at, &length)) ReadAt(r->table, at, dop, 1);
    t->facingPages = dop[0] & 1;
    return t;
}

void W97_FreeHeaderTable(HeaderTable* t) {
    if (!t) return;
    RMM_Free(t->lengths);
    RMM_Free(t->starts);
    RMM_Free(t->titlePage);
    RMM_Free(t);
}

NoteTable* W97_ReadFootnoteTable(Reader* r) {
    return ReadNotes(r, kFootnoteReferences, kFootnoteTexts, MainLength(r), FootnoteLength(r));
}

NoteTable* W97_ReadEndnoteTable(Reader* r) {
    const uint32_t first = MainLength(r) + FootnoteLength(r) + HeaderLength(r) + MacroLength(r) + AnnotationLength(r);
    return ReadNotes(r, kEndnoteReferences, kEndnoteTexts, first, EndnoteLength(r));
}

// The pointers are cleared, so a second call finds nothing to free and the note functions see no
// table.
void W97_FreeNoteTables(Reader* r) {
    FreeNotes(r->footnotes);
    FreeNotes(r->endnotes);
    r->footnotes = r->endnotes = nullptr;
}

int32_t W97_PushSectionStories(Reader* r, uint32_t section) {
    HeaderTable* t = r->headers;
    if (!t) return -1;
    // The separators belong to the whole document and are pushed with its first section. Their
    // last character is left out, so a separator of length 1 still writes its group, but an empty
    // one.
    if (section == 0) {
        static const int32_t kSeparators[] = {Id("ftnsep"), Id("ftnsepc"), Id("ftncn"), Id("aftnsep"), Id("aftnsepc"), Id("aftncn")};
        for (int32_t k = 0; k < 6; ++k)
            if (t->separatorLength[k] > 0) PushHeader(r, kSeparators[k], t->separatorStart[k], t->separatorLength[k] - 1);
    }
    if (t->sections == 0) return 0;
    // A section past the table's end takes the stories of the last one it has.
    const uint32_t sec = std::min(section, t->sections - 1);
    // An empty story is the nearest earlier section's; section 0's even when empty.
    auto push = [&](int32_t word, int32_t k) {
        // If sections 3 and 2 have length 0 and section 1 has 40, section 3 gets section 1's
        // story, of which 39 characters are pushed.
        uint32_t s = sec;
        while (s > 0 && t->lengths[s][k] == 0) --s;
        const uint32_t length = t->lengths[s][k];
        PushHeader(r, word, t->starts[s][k], length > 0 ? length - 1 : 0);
    };
    // The six slots of a section are left header, right header, left footer, right footer, first
    // header and first footer.
    if (t->titlePage[sec]) {
        push(Id("headerf"), 4);
        push(Id("footerf"), 5);
    }
    // Without facing pages the right-hand slots 1 and 3 serve every page, and slots 0 and 2 are
    // not written.
    if (t->facingPages) {
        push(Id("headerr"), 1);
        push(Id("footerr"), 3);
        push(Id("headerl"), 0);
        push(Id("footerl"), 2);
    } else {
        push(Id("header"), 1);
        push(Id("footer"), 3);
    }
    return 0;
}

// The end position counts as inside, one past the last character.
int32_t W97_InNoteSubdocument(const NoteTable* t, uint32_t cp) { return t && cp >= t->first && cp <= t->last; }

// Just the reference at `next` is compared, so references must be met in table order; WriteNote is
// what moves on to the following one.
int32_t W97_AtNextReference(const NoteTable* t, uint32_t cp) {
    return t && t->next < t->count && t->references[t->next] == cp;
}

void W97_WriteFootnote(Reader* r) {
    if (r->footnotes) WriteNote(r, r->footnotes, false);
}

void W97_WriteEndnote(Reader* r) {
    if (r->endnotes) WriteNote(r, r->endnotes, true);
}

}  // namespace txt::w97
