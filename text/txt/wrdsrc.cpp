// The Word 6 token writer: the prologue (character set, document properties, colours, fonts,
// styles), then section by section and paragraph by paragraph the runs and Word's special
// characters, notes, annotations, pictures and drawn objects, in batches that may pause.
#include "txtframe.h"
#include "wrd.h"
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace txt::wrd {
namespace {

using w97::ids::Id;

// Capacity of the arena that holds copied text. Tokens keep raw pointers into it, so the vector
// must never grow past this reserve: a reallocation would leave pending tokens pointing at freed
// memory.
constexpr int32_t kArena = 65536;


// Appends what the array holds and starts both it and the arena afresh.
void AppendAll(WrdReader* r) {
    if (r->count > 0) AppendMidBatch(r->source, r->tokens, r->count);
    r->count = 0;
    r->arena->clear();
}

// Hands out the next free token, zeroed so that nothing of an earlier batch shows through. A full
// array is sent first. That also empties the arena, so anything copied there beforehand must
// already belong to a token. The reference holds only until the array is reused.
EtxToken& Next(WrdReader* r) {
    if (r->count == kTokens) AppendAll(r);
    EtxToken& t = r->tokens[r->count++];
    t = EtxToken{};
    return t;
}

void Open(WrdReader* r) { Wrd_WriteWord(r, ETX_TOKEN_GROUP_START); }
void Close(WrdReader* r) { Wrd_WriteWord(r, ETX_TOKEN_GROUP_END); }

// Characters that SpecialCharacter must see one at a time. The printable ones are here because
// their meaning depends on the run: 0x28 is "(" in ordinary text but stands for a symbol in
// special mode. 0x11 and 0x12 are left out and pass as text.
bool IsSpecial(uint8_t c) {
    return c <= 0x10 || (c >= 0x13 && c <= 0x1F) || (c >= 0x21 && c <= 0x29) || c == 0x5C || c == 0x96 || c == 0x97 || c == 0xA0;
}

// Sprm 117 counts only when it has an operand whose low bit is set, so a list can also carry it
// switched off. 68 and 74 count by being present. No list means ordinary text.
bool SpecialMode(const WrdSprmList* l) {
    if (!l) return false;
    for (const WrdSprm& s : l->sprms)
        if ((s.sprm == 117 && s.length && (l->Operand(s)[0] & 1)) || s.sprm == 68 || s.sprm == 74) return true;
    return false;
}

// Finds the run holding cp by binary search, so the runs must be sorted and must not overlap;
// limit is exclusive. With runs [0,5) and [8,12), cp 4 gives the first. For cp 5 the search lands
// on the second, but its start at 8 is past 5, so the gap gives null.
const WrdRun* RunAt(const std::vector<WrdRun>& runs, uint32_t cp, size_t* index = nullptr) {
    auto it = std::upper_bound(runs.begin(), runs.end(), cp, [](uint32_t v, const WrdRun& r) { return v < r.limit; });
    if (it == runs.end() || it->first > cp) return nullptr;
    if (index) *index = size_t(it - runs.begin());
    return &*it;
}

// Unpacks a date from 32 bits: from the bottom, 6 bits of minutes, 5 of hours, 5 of day, 4 of
// month and 9 of years since 1900. 0x06037A9E gives 1996, month 3, day 15, 10:30. A zero is still
// written, as year 1900 with month and day 0.
void Date(WrdReader* r, int32_t word, uint32_t d) {
    Open(r);
    Wrd_WriteWord(r, word);
    Wrd_WriteValue(r, Id("yr"), int32_t((d >> 20) & 511) + 1900);
    Wrd_WriteValue(r, Id("mo"), int32_t((d >> 16) & 15));
    Wrd_WriteValue(r, Id("dy"), int32_t((d >> 11) & 31));
    Wrd_WriteValue(r, Id("hr"), int32_t((d >> 6) & 31));
    Wrd_WriteValue(r, Id("min"), int32_t(d & 63));
    Close(r);
}


// The document-property words and the information group; false when the header separators
// have no table to come from.
bool DocumentProperties(WrdReader* r) {
    // The buffer starts as zeros, so properties shorter than kDopLength read as unset flags and
    // zero values. The copy relies on dopLength not exceeding kDopLength.
    uint8_t d[kDopLength] = {};
    std::memcpy(d, r->doc->dop, size_t(r->doc->dopLength));
    struct Bit { uint8_t byte, bit; int32_t word; };
    const Bit bits[] = {{0, 0, Id("facingp")},   {0, 1, Id("widowctrl")}, {5, 6, Id("linkstyles")}, {6, 0, Id("makebackup")},
                        {6, 5, Id("margmirror")}, {6, 4, Id("annotprot")}, {7, 0, Id("sprstsp")},    {7, 6, Id("revprot")},
                        {8, 0, Id("notabind")},  {8, 1, Id("noextrasprl")}, {8, 2, Id("sprsspbf")}, {8, 3, Id("wraptrsp")},
                        {8, 4, Id("prcolbl")},   {8, 5, 0},               {8, 6, Id("cvmme")},      {8, 7, Id("sprstsp")},
                        {9, 0, Id("otblrul")},   {9, 1, Id("transmf")},   {9, 2, Id("brkfrm")},     {9, 3, Id("swpbdr")}};
    for (const Bit& b : bits)
        if (d[b.byte] & (1 << b.bit)) {
            // A zero in the table marks the one flag whose word needs a value, so it can't go
            // through the plain word path.
            if (b.word == 0) Wrd_WriteValue(r, Id("nocolbal"), 1);
            else Wrd_WriteWord(r, b.word);
        }
    Wrd_WriteValue(r, Id("deftab"), U16(d + 10));
    Wrd_WriteValue(r, Id("hyphhotz"), U16(d + 14));
    Wrd_WriteValue(r, Id("hyphconsec"), U16(d + 16));
    Wrd_WriteValue(r, Id("hyphcaps"), (d[5] >> 3) & 1);
    Wrd_WriteValue(r, Id("hyphauto"), (d[5] >> 4) & 1);
    Wrd_Pick(r, (d[0] >> 5) & 3, {Id("endnotes"), Id("ftnbj"), Id("ftntj")});
    if ((d[35] & 3) == 0) Wrd_WriteWord(r, Id("aendnotes"));
    if ((d[35] & 3) == 3) Wrd_WriteWord(r, Id("aenddoc"));
    // One 16-bit field holds two things: the first note number in the upper 14 bits and the
    // restart rule in the lower two, picked further down. A stored 13 gives start 3 and rule 1. A
    // start of 1 is RTF's default and is left out.
    if ((U16(d + 2) >> 2) != 1) Wrd_WriteValue(r, Id("ftnstart"), U16(d + 2) >> 2);
    if ((U16(d + 34) >> 2) != 1) Wrd_WriteValue(r, Id("aftnstart"), U16(d + 34) >> 2);
    Wrd_Pick(r, d[2] & 3, {Id("ftnrstcont"), Id("ftnrestart"), Id("ftnrstpg")});
    Wrd_Pick(r, d[34] & 3, {Id("aftnrstcont"), Id("aftnrestart")});
    Wrd_Pick(r, (d[35] >> 2) & 7, {Id("ftnnar"), Id("ftnnruc"), Id("ftnnrlc"), Id("ftnnauc"), Id("ftnnalc")});
    Wrd_Pick(r, (d[35] >> 5) & 7, {Id("aftnnar"), Id("aftnnruc"), Id("aftnnrlc"), Id("aftnnauc"), Id("aftnnalc")});
    // Each of the six low bits that is set uses up one entry at the front of the header table.
    // Stepping over them here leaves r->header at the first entry that belongs to a section, which
    // is where Headers goes on counting; bits 0x05 move it by two.
    for (int32_t k = 0; k < 6; ++k)
        if (d[1] & (1 << k)) {
            // Leaving here drops the information group as a whole. No group is open in this
            // function yet, so the caller's nesting is unaffected.
            if (r->doc->headers.empty()) return false;
            ++r->header;
        }
    Open(r);
    Wrd_WriteWord(r, Id("info"));
    Wrd_WriteValue(r, Id("nofpages"), U16(d + 46));
    Wrd_WriteValue(r, Id("nofchars"), U16(d + 42));
    Wrd_WriteValue(r, Id("nofwords"), U16(d + 38));
    Wrd_WriteValue(r, Id("edmins"), U16(d + 34));
    Wrd_WriteValue(r, Id("version"), U16(d + 32));
    Date(r, Id("creatim"), U32(d + 20));
    Date(r, Id("revtim"), U32(d + 24));
    Date(r, Id("printim"), U32(d + 28));
    Close(r);
    return true;
}

// Opens the outermost group and leaves it open. The matching end is written after the last
// section, by iTXT_WrdSrcRead or by WrdSrc_NextBatch, whichever finishes the document.
void Prologue(WrdReader* r) {
    Open(r);
    Wrd_WriteValue(r, Id("rtf"), 1);
    Wrd_WriteWord(r, r->doc->charset == 256 ? Id("mac") : Id("ansi"));
    DocumentProperties(r);
    // RTF names a colour by its position in this table, so the order must not change. The first
    // two entries are both black.
    static const uint8_t kColours[17][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 255},   {0, 255, 255}, {0, 255, 0},
                                            {255, 0, 255},   {255, 0, 0},     {255, 255, 0}, {255, 255, 255}, {0, 0, 128},
                                            {0, 128, 128},   {0, 128, 0},     {128, 0, 128}, {128, 0, 0},   {128, 128, 0},
                                            {128, 128, 128}, {192, 192, 192}};
    Open(r);
    Wrd_WriteWord(r, Id("colortbl"));
    for (const auto& c : kColours) {
        Wrd_WriteValue(r, Id("red"), c[0]);
        Wrd_WriteValue(r, Id("green"), c[1]);
        Wrd_WriteValue(r, Id("blue"), c[2]);
        Wrd_WriteText(r, ";", 1);
    }
    Close(r);
    Open(r);
    Wrd_WriteWord(r, Id("fonttbl"));
    static const int32_t kFamilies[8] = {Id("fnil"),   Id("froman"), Id("fswiss"), Id("fmodern"),
                                         Id("fscript"), Id("fdecor"), Id("ftech"),  Id("fbidi")};
    for (const WrdFont& f : r->doc->fonts) {
        Wrd_WriteValue(r, Id("f"), f.number);
        Wrd_WriteValue(r, Id("fcharset"), f.charset);
        Wrd_WriteValue(r, Id("fprq"), f.pitch);
        Wrd_WriteWord(r, f.trueType ? Id("fttruetype") : Id("ftnil"));
        // The mask keeps the index inside the eight families whatever the file holds.
        Wrd_WriteWord(r, kFamilies[f.family & 7]);
        // A length of 0 makes Wrd_WriteText measure the string itself. The name isn't copied: it
        // belongs to the document, which lives as long as the reader.
        Wrd_WriteText(r, f.name.data(), 0);
        if (!f.alternative.empty()) {
            Open(r);
            Wrd_WriteWord(r, Id("falt"));
            Wrd_WriteText(r, f.alternative.data(), 0);
            Close(r);
        }
        Wrd_WriteText(r, ";", 1);
    }
    Close(r);
    Open(r);
    Wrd_WriteWord(r, Id("stylesheet"));
    for (const WrdStyle& s : r->doc->styles) {
        // An entry of kind 0 gets no group. The numbers of the other styles don't shift, since
        // each carries its own.
        if (!s.kind) continue;
        Open(r);
        Wrd_WriteValue(r, s.kind == 2 ? Id("cs") : Id("s"), s.number);
        if (s.base != 222) Wrd_WriteValue(r, Id("sbasedon"), s.base);
        Wrd_WriteValue(r, Id("snext"), s.next);
        Wrd_ApplyList(r, &s.list, 0);
        Wrd_WriteText(r, s.name.data(), 0);
        Wrd_WriteText(r, ";", 1);
        Close(r);
    }
    Close(r);
    Wrd_DefaultCharacters(r);
    Wrd_ApplyStyle(r, 0);
    // Tables and frames start from nothing once the prologue is written.
    r->state = 0;
    r->frameState = 0;
}

// Positions run through one sequence of stories laid end to end, and lengths holds their sizes in
// order, the main text first. The start of a later story is the sum of the lengths before it: with
// lengths 100, 10 and 20, header text starts at 110.
uint32_t MainLength(const WrdReader* r) { return r->doc->lengths[0]; }

// The properties of a stretch: style, run, paragraph and piece modifiers.
bool Properties(WrdReader* r, const WrdSprmList* piece) {
    const bool any = r->style != 0 || (r->paragraph && !r->paragraph->sprms.empty()) || (r->run && !r->run->sprms.empty()) ||
                     (piece && !piece->sprms.empty());
    if (!any) return false;
    Open(r);
    r->state &= uint8_t(~0x04);
    Wrd_WriteValue(r, Id("s"), r->style);
    uint8_t applied = Wrd_ApplyStyle(r, r->style);
    // The run's list goes before the paragraph's and the piece's. The value in applied, together
    // with the classBits of the list just done, is passed on to the next list, so changing the
    // order changes what the later lists are told.
    for (const WrdSprmList* l : {r->run, r->paragraph, piece})
        if (l) applied = uint8_t(Wrd_ApplyList(r, l, applied) | l->classBits);
    return true;
}

// Declared ahead because the two functions call each other: a range that meets a note, annotation
// or text box writes a story, and a story is written as ranges.
void WriteRange(WrdReader* r, uint32_t from, uint32_t to);

// The paragraphs of [from, to), the reader's place in the main text kept.
void WriteStory(WrdReader* r, uint32_t from, uint32_t to) {
    // A story is written in the middle of a main-text paragraph, so the fields it overwrites are
    // saved here and put back at the end. Counters such as the next note or next text box are left
    // out on purpose: what the story used up stays used.
    const WrdSprmList *para = r->paragraph, *run = r->run, *piece = r->piece;
    const int32_t style = r->style;
    const uint8_t state = r->state;
    const WrdTable table = r->table;
    const uint32_t cp = r->cp;
    static thread_local int32_t depth = 0;
    // Stories can hold references to further stories, and damaged data could make them refer to
    // each other without end. Four levels are written; a deeper one is skipped, while the saved
    // fields are still restored.
    if (depth < 4) {
        ++depth;
        for (uint32_t at = from; at < to;) {
            const WrdRun* p = RunAt(r->doc->paragraphs, at);
            // A position that no paragraph covers takes the rest of the story as one stretch
            // without paragraph properties. Otherwise RunAt guarantees limit > at, so the loop
            // moves forward.
            const uint32_t end = p ? std::min(p->limit, to) : to;
            r->paragraph = p ? &p->list : nullptr;
            r->style = p ? p->style : 0;
            r->state &= uint8_t(~0x07);
            WriteRange(r, at, end);
            at = end;
        }
        --depth;
    }
    r->paragraph = para, r->run = run, r->piece = piece, r->style = style, r->state = state, r->table = table, r->cp = cp;
}

void Note(WrdReader* r, WrdNoteTable* n, bool endnote) {
    if (n->index >= n->count) return;
    // The index moves on before the text is written, so a reference met inside this note can't
    // start the same note again.
    const int32_t i = n->index++;
    Open(r);
    Wrd_WriteWord(r, Id("footnote"));
    if (endnote) Wrd_WriteWord(r, Id("ftnalt"));
    Wrd_WriteWord(r, Id("pard"));
    Wrd_WriteWord(r, Id("plain"));
    Open(r);
    // Entry i + 1 serves as the end of note i, so texts needs one entry more than there are notes.
    const uint32_t a = n->first + n->texts[size_t(i)], b = n->first + n->texts[size_t(i) + 1];
    const bool inNote = r->inNote;
    // While this is set, a reference mark inside the note is written as the mark alone instead of
    // starting another note.
    r->inNote = true;
    // The note's last character is left out. With first 100 and texts 0 and 12, the range is [100,
    // 111). The second bound keeps the range from running past the note text.
    if (b > a) WriteStory(r, a, std::min(b - 1, n->last + 1));
    r->inNote = inNote;
    Close(r);
    Close(r);
}

// Looks only at the next unwritten note, so notes are matched in the order of the table.
bool AtReference(const WrdNoteTable& n, uint32_t cp) { return n.index < n.count && n.refs[size_t(n.index)] == cp; }

void Annotation(WrdReader* r, uint32_t cp) {
    const WrdDocument* d = r->doc;
    for (size_t i = 0; i < d->annotationRefs.size(); ++i) {
        if (d->annotationRefs[i] != cp) continue;
        const uint32_t* l = d->lengths;
        // Annotation text follows the first four stories. Each entry ends where the next begins,
        // and the last one ends with the story, whose length is l[4].
        const uint32_t base = l[0] + l[1] + l[2] + l[3];
        const uint32_t a = base + d->annotationTexts[i];
        const uint32_t b = i + 1 < d->annotationTexts.size() ? base + d->annotationTexts[i + 1] : base + l[4];
        Open(r);
        Wrd_WriteValue(r, Id("v"), 1);
        // Saved before the bit is cleared; WriteStory would restore only the already changed
        // value.
        const uint8_t state = r->state;
        r->state &= uint8_t(~0x04);
        if (b > a) WriteStory(r, a, b);
        r->state = state;
        Close(r);
        return;
    }
}

// The picture's data: from "WordDocument" after its header, or the pool's metafile stream.
std::vector<uint8_t> PictureData(WrdReader* r, const WrdPicture* p, uint8_t* pic) {
    std::vector<uint8_t> data;
    // The header is copied before anything can fail, so the caller's buffer is filled even when no
    // data comes back.
    std::memcpy(pic, p->pic, kPicLength);
    if (p->source == 1) {
        // The total counts the header too. A total of 1068 with a header of 58 leaves 1010 bytes,
        // starting at fc + 58. A total that doesn't exceed the header means no picture, and
        // testing it first keeps the subtraction from wrapping.
        const uint32_t header = U16(pic + 4), total = U32(pic);
        if (total <= header) return data;
        const uint32_t n = w97::Within(r->stream, p->fc + header, total - header);
        data.resize(n);
        // The second resize cuts the buffer to the number of bytes that were really read.
        data.resize(size_t(w97::ReadAt(r->stream, p->fc + header, data.data(), int32_t(n))));
        return data;
    }
    OBJ_Object *pool = nullptr, *object = nullptr, *meta = nullptr;
    char name[16];
    // The storage is named after the position, padded to nine digits: 12345 gives "_000012345".
    std::snprintf(name, sizeof name, "_%9.9ld", long(p->fc));
    if (FLR_OpenOleStorageInStorageFile(r->stream, "ObjectPool", FLR_READ, &pool) == 0 && pool &&
        FLR_OpenOleStorageInStorageFile(pool, name, FLR_READ, &object) == 0 && object &&
        FLR_OpenOleStreamInStorage(object, "\x03META", FLR_READ, &meta) == 0 && meta) {
        const uint32_t n = w97::Within(meta, 0, 0x7FFFFFFF);
        if (n >= 8) {
            data.resize(n);
            data.resize(size_t(w97::ReadAt(meta, 0, data.data(), int32_t(n))));
            if (data.size() >= 8) {
                // The stream starts with eight bytes that take the place of the header's fields
                // from offset 6, among them the kind and the size read by Picture. They are then
                // removed, so that the data starts with the metafile itself.
                std::memcpy(pic + 6, data.data(), 8);
                data.erase(data.begin(), data.begin() + 8);
            } else {
                data.clear();
            }
        }
    }
    // All three start as null, so however far the chain of opens came, what was opened is closed,
    // the innermost first.
    if (meta) FLR_Close(meta);
    if (object) FLR_Close(object);
    if (pool) FLR_Close(pool);
    return data;
}

void Picture(WrdReader* r) {
    const WrdPicture* p = r->doc->Picture(r->picture);
    if (!p) return;
    uint8_t pic[kPicLength];
    std::vector<uint8_t> data = PictureData(r, p, pic);
    if (data.empty()) return;
    const uint16_t mm = U16(pic + 6);
    // For a form field the data isn't an image but the field's own description, so a formfield
    // group takes the place of the picture.
    if (r->formField) {
        const uint16_t flags = data.size() >= 2 ? U16(data.data()) : 0;
        Open(r);
        Wrd_WriteWord(r, Id("*"));
        Wrd_WriteWord(r, Id("formfield"));
        Open(r);
        Wrd_WriteValue(r, Id("fftype"), flags & 3);
        if ((flags & 3) == 1 && data.size() >= 10) {
            Wrd_WriteValue(r, Id("ffhps"), U16(data.data() + 4));
            if (!(flags & 0x60)) Wrd_WriteValue(r, Id("ffres"), 1);
            // A counted string starts after ten bytes and the default result follows it: a string
            // length of 3 puts the result at offset 13. The test below skips it when the data ends
            // sooner.
            const size_t at = 10 + U16(data.data() + 8);
            if (at < data.size()) Wrd_WriteValue(r, Id("ffdefres"), data[at]);
        }
        Close(r);
        Close(r);
        Wrd_Flush(r);
        return;
    }
    Open(r);
    // Kind 98 is a linked picture, written as a field whose instruction names the file. It opens
    // two groups where the other kinds open one, which is why it closes twice below.
    if (mm == 98) {
        Wrd_WriteWord(r, Id("field"));
        Open(r);
        Wrd_WriteWord(r, Id("fldinst"));
        Wrd_WriteText(r, "INCLUDEPICTURE ", 0);
    } else {
        Wrd_WriteWord(r, Id("pict"));
    }
    Wrd_WriteValue(r, Id("picw"), U16(pic + 8));
    Wrd_WriteValue(r, Id("pich"), U16(pic + 10));
    Wrd_WriteValue(r, Id("picwgoal"), U16(pic + 28));
    Wrd_WriteValue(r, Id("pichgoal"), U16(pic + 30));
    // The stored scale is in tenths of a percent and is rounded to whole percents: 1000 gives 100,
    // and 755 gives 76.
    Wrd_WriteValue(r, Id("picscalex"), (U16(pic + 32) + 5) / 10);
    Wrd_WriteValue(r, Id("picscaley"), (U16(pic + 34) + 5) / 10);
    // Crops are signed: 0xFFF6 must come out as -10, not as 65526.
    Wrd_WriteValue(r, Id("piccropl"), int16_t(U16(pic + 36)));
    Wrd_WriteValue(r, Id("piccropt"), int16_t(U16(pic + 38)));
    Wrd_WriteValue(r, Id("piccropr"), int16_t(U16(pic + 40)));
    Wrd_WriteValue(r, Id("piccropb"), int16_t(U16(pic + 42)));
    static const uint8_t kMacComment[60] = {
        0x14, 0x00, 0x00, 0x00, 0x26, 0x06, 0x0F, 0x00, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x00, 0x14, 0x00, 0x00, 0x00,
        'W',  'o',  'r',  'd',  0x0E, 0x00, 'M',  'i',  'c',  'r',  'o',  's',  'o',  'f',  't',  ' ',  'W',  'o',  'r',  'd',
        0x0E, 0x00, 0x00, 0x00, 0x26, 0x06, 0x0F, 0x00, 0x12, 0x00, 'W',  'o',  'r',  'd',  0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00};
    const int32_t n = int32_t(data.size());
    if (mm >= 1 && mm <= 8) {
        Wrd_WriteValue(r, Id("wmetafile"), mm);
        if (pic[44] & 0x20) Wrd_WriteWord(r, Id("picbmp"));
        Wrd_WriteValue(r, Id("picbpp"), pic[45]);
        // The marker is looked for behind the 18-byte metafile header. Its 60 bytes end at 78,
        // where a 4-byte offset and a 4-byte length follow, hence the least size of 86.
        if (n >= 86 && std::memcmp(data.data() + 18, kMacComment, 60) == 0) {
            // The embedded picture's place, cut to the data.
            const uint32_t at = std::min<uint32_t>(U32(data.data() + 78), uint32_t(n));
            // The offset has already been cut to n, so the subtraction can't wrap. With 1000
            // bytes, an offset of 900 and a length of 200, 100 bytes are written.
            const uint32_t length = std::min<uint32_t>(U32(data.data() + 82), uint32_t(n) - at);
            Wrd_WriteWord(r, Id("macpict"));
            Wrd_WriteBinary(r, data.data() + at, int32_t(length));
        } else {
            Wrd_WriteBinary(r, data.data(), n);
        }
        Close(r);
    } else if (mm == 98 || mm == 94) {
        Wrd_WriteValue(r, Id("picbpp"), pic[45]);
        // The first byte is the length of the name after it, cut to what is there: a count of 20
        // in 15 bytes of data gives 14. The data isn't empty at this point, so reading that byte
        // is valid.
        const int32_t length = std::min<int32_t>(data[0], n - 1);
        Wrd_WriteCopy(r, reinterpret_cast<const char*>(data.data() + 1), length);
        Close(r);
        if (mm == 98) Close(r);
    } else if (mm == 99) {
        Wrd_WriteValue(r, Id("wbitmap"), U16(pic + 14));
        Wrd_WriteValue(r, Id("wbmbitspixel"), pic[23]);
        Wrd_WriteValue(r, Id("wbmplanes"), pic[22]);
        Wrd_WriteValue(r, Id("wbmwidthbytes"), U16(pic + 20));
        Wrd_WriteBinary(r, data.data(), n);
        Close(r);
    } else {
        // For any other kind the group keeps its measurements and carries no data.
        Close(r);
    }
    // The binary run points into the data freed below.
    Wrd_Flush(r);
}

// Writes the drawn object anchored at cp. Behind a 10-byte head its data is a chain of records,
// each with a type in byte 0 and its full length at offset 2, and the fields read depend on the
// type.
void Drawn(WrdReader* r, uint32_t cp) {
    const bool main = cp < MainLength(r);
    const std::vector<WrdDrawn>& table = main ? r->doc->drawn : r->doc->headerDrawn;
    const WrdDrawn* o = nullptr;
    for (const WrdDrawn& d : table)
        if (d.cp == cp) o = &d;
    if (!o || o->data.size() < 11) return;
    const uint8_t* d = o->data.data();
    const int32_t size = int32_t(o->data.size());
    Open(r);
    Wrd_WriteWord(r, Id("do"));
    // The stored choices count from 1. A zero wraps to the largest unsigned number, which lies
    // past the end of the list.
    Wrd_Pick(r, uint32_t(d[4]) - 1, {Id("dobxpage"), Id("dobxcolumn"), Id("dobxmargin")});
    Wrd_Pick(r, uint32_t(d[5]) - 1, {Id("dobypage"), Id("dobypara"), Id("dobymargin")});
    Wrd_WriteValue(r, Id("dodhgt"), U16(d + 6));
    for (int32_t at = 10; size - at >= 5;) {
        const uint8_t* p = d + at;
        const int32_t length = U16(p + 2);
        // A zero length would keep the loop on the same record forever, and a longer one than the
        // remaining data would read past it. Either ends the object, and the group is still
        // closed.
        if (length == 0 || length > size - at) break;
        // Both readers take offsets from the record's start and give 0 for a field that isn't
        // wholly inside it, so a short record yields zeros. In a record of 41 bytes w(40) is 0,
        // because its second byte would be at 41.
        auto w = [&](int32_t k) -> int32_t { return k + 1 < length ? int16_t(U16(p + k)) : 0; };
        auto b = [&](int32_t k) -> int32_t { return k < length ? p[k] : 0; };
        auto position = [&] {
            Wrd_WriteValue(r, Id("dpx"), w(4));
            Wrd_WriteValue(r, Id("dpy"), w(6));
            Wrd_WriteValue(r, Id("dpxsize"), w(8));
            Wrd_WriteValue(r, Id("dpysize"), w(10));
        };
        // The line properties take eight bytes from k: three colour bytes and a spare, the width,
        // the style. That is why shapes with the line at 12 have their fill at 20.
        auto line = [&](int32_t k) {
            Wrd_WriteValue(r, Id("dplinecor"), b(k));
            Wrd_WriteValue(r, Id("dplinecog"), b(k + 1));
            Wrd_WriteValue(r, Id("dplinecob"), b(k + 2));
            Wrd_WriteValue(r, Id("dplinew"), w(k + 4));
            Wrd_Pick(r, uint32_t(w(k + 6)), {Id("dplinesolid"), Id("dplinedash"), Id("dplinedot"), Id("dplinedado"),
                                         Id("dplinedadodo"), Id("dplinehollow")});
        };
        auto fill = [&](int32_t k) {
            Wrd_WriteValue(r, Id("dpfillfgcr"), b(k));
            Wrd_WriteValue(r, Id("dpfillfgcg"), b(k + 1));
            Wrd_WriteValue(r, Id("dpfillfgcb"), b(k + 2));
            Wrd_WriteValue(r, Id("dpfillbgcr"), b(k + 4));
            Wrd_WriteValue(r, Id("dpfillbgcg"), b(k + 5));
            Wrd_WriteValue(r, Id("dpfillbgcb"), b(k + 6));
            Wrd_WriteValue(r, Id("dpfillpat"), w(k + 8));
        };
        switch (p[0]) {
        case 0: Wrd_WriteWord(r, Id("dpgroup")); position(); break;
        case 1:
            Wrd_WriteWord(r, Id("dpline"));
            position();
            line(20);
            // A line keeps its two end points at 12 and 16, ahead of its line properties, so those
            // start at 20 here and not at 12.
            for (int32_t k : {12, 16}) {
                Wrd_WriteValue(r, Id("dpptx"), w(k));
                Wrd_WriteValue(r, Id("dppty"), w(k + 2));
            }
            break;
        case 2:
        case 3:
            Wrd_WriteWord(r, p[0] == 2 ? Id("dptxbx") : Id("dprect"));
            position();
            line(12);
            fill(20);
            if (b(36) & 1) Wrd_WriteWord(r, Id("dproundr"));
            if (p[0] == 2) {
                Wrd_WriteValue(r, Id("dptxbxmar"), w(38));
                const std::vector<uint32_t>& boxes = main ? r->doc->boxes : r->doc->headerBoxes;
                // Main text and headers have separate box tables and counters. The text isn't
                // found by position: the nth text box written takes the nth entry, so the drawn
                // objects must be visited in order.
                int32_t& next = main ? r->box : r->headerBox;
                const uint32_t* l = r->doc->lengths;
                const uint32_t base = main ? l[0] + l[1] + l[2] + l[3] + l[4] + l[5] : l[0] + l[1] + l[2] + l[3] + l[4] + l[5] + l[6];
                if (size_t(next) + 1 < boxes.size()) {
                    const uint32_t a = base + boxes[size_t(next)], e = base + boxes[size_t(next) + 1];
                    // Moved on before the story is written, so a box nested in this text takes the
                    // following entry. next refers to the reader's own counter.
                    ++next;
                    Open(r);
                    Wrd_WriteWord(r, Id("dptxbxtext"));
                    Wrd_WriteWord(r, Id("pard"));
                    Wrd_WriteWord(r, Id("plain"));
                    if (e > a) WriteStory(r, a, e);
                    Close(r);
                }
            }
            break;
        case 4:
            Wrd_WriteWord(r, Id("dparc"));
            position();
            line(12);
            fill(20);
            if (b(36)) Wrd_WriteWord(r, Id("dparcflipx"));
            if (b(37)) Wrd_WriteWord(r, Id("dparcflipy"));
            break;
        case 5: Wrd_WriteWord(r, Id("dpellipse")); position(); line(12); fill(20); break;
        case 6: {
            Wrd_WriteWord(r, b(40) & 1 ? Id("dppolygon") : Id("dppolyline"));
            position();
            line(12);
            fill(20);
            // The low bit says whether the shape is closed and the rest is the number of points;
            // the mask undoes the sign extension of w. A stored 9 means a polygon of 4 points, at
            // 42, 46, 50 and 54.
            const int32_t count = (w(40) & 0xFFFF) >> 1;
            Wrd_WriteValue(r, Id("dppolycount"), count);
            for (int32_t k = 0; k < count && 42 + 4 * k + 3 < length; ++k) {
                Wrd_WriteValue(r, Id("dpptx"), w(42 + 4 * k));
                Wrd_WriteValue(r, Id("dppty"), w(44 + 4 * k));
            }
            break;
        }
        case 7: Wrd_WriteWord(r, Id("dpcallout")); position(); break;
        // An unknown type writes nothing, but its length still leads to the next record.
        default: break;
        }
        at += length;
    }
    Close(r);
}

// Writes one character whose meaning depends on the mode of its run or piece. Field marks come
// first because their groups stay open across many characters; the rest is wrapped in exactly one
// group, closed at the end.
void SpecialCharacter(WrdReader* r, uint8_t c, uint32_t cp, const WrdSprmList* piece) {
    const bool special = SpecialMode(r->run) || SpecialMode(piece);
    if (c == 0x13) {
        // A field under way always stands for two open groups: the field itself and either its
        // instruction or its result. The separator swaps the inner group for another and the end
        // mark closes both. CloseFields relies on this pairing.
        ++r->fields;
        Open(r);
        if (r->paragraph) Wrd_ApplyList(r, r->paragraph, 0);
        Wrd_WriteWord(r, Id("field"));
        Open(r);
        Wrd_WriteWord(r, Id("fldinst"));
        return;
    }
    // A separator or end whose begin was not written is left out: the groups stay balanced.
    if ((c == 0x14 || c == 0x15) && r->fields == 0) return;
    if (c == 0x14) {
        Close(r);
        Open(r);
        Wrd_WriteWord(r, Id("fldrslt"));
        Wrd_WriteWord(r, Id("flddirty"));
        return;
    }
    if (c == 0x15) {
        --r->fields;
        Close(r);
        Close(r);
        return;
    }
    if (c == 0x5C) {
        if (!special) Wrd_WriteText(r, "\\", 1);
        return;
    }
    // The flag is up only while the properties of a paragraph, page or section mark are applied,
    // and is taken down before anything else is written.
    r->noNumber = c == 0x0D || c == 0x0C;
    const bool grouped = Properties(r, piece);
    r->noNumber = false;
    // Properties opens a group only when it has something to write. Opening one here otherwise
    // lets the single Close at the end fit both cases.
    if (!grouped) Open(r);
    // c is a parameter that is gone when the tokens are sent, so it has to be copied into the
    // arena.
    auto text = [&] { Wrd_WriteCopy(r, reinterpret_cast<const char*>(&c), 1); };
    if (special) {
        switch (c) {
        case 0x01: Picture(r); break;
        case 0x02:
            if (r->inNote) Wrd_WriteWord(r, Id("chftn"));
            else if (AtReference(r->doc->footnotes, cp)) {
                Wrd_WriteWord(r, Id("chftn"));
                Note(r, &r->doc->footnotes, false);
            } else if (AtReference(r->doc->endnotes, cp)) {
                Wrd_WriteWord(r, Id("chftn"));
                Note(r, &r->doc->endnotes, true);
            }
            break;
        case 0x05: Annotation(r, cp); break;
        case 0x08: Drawn(r, cp); break;
        case 0x0A: Wrd_WriteWord(r, Id("chdpa")); break;
        case 0x0C: Wrd_WriteWord(r, Id("sectnum")); break;
        case 0x0D: Wrd_WriteWord(r, Id("par")); break;
        case 0x1D: Wrd_WriteWord(r, Id("chdate")); break;
        case 0x26: Wrd_WriteWord(r, Id("chtime")); break;
        case 0x27: Wrd_WriteWord(r, Id("chdpl")); break;
        case 0x28:
            if (r->hasSymbol) {
                Open(r);
                Wrd_WriteValue(r, Id("f"), r->symbolFont);
                // Copied because a later run can change symbolChar before the batch is sent.
                Wrd_WriteCopy(r, reinterpret_cast<const char*>(&r->symbolChar), 1);
                Close(r);
            }
            break;
        case 0x96: Wrd_WriteValue(r, Id("enspace"), 110); break;
        case 0x97: Wrd_WriteValue(r, Id("emspace"), 109); break;
        default: text(); break;
        }
    } else {
        switch (c) {
        case 0x00: Wrd_WriteWord(r, Id("chpgn")); break;
        case 0x01: Picture(r); break;
        case 0x03: Wrd_WriteWord(r, Id("chftnsep")); break;
        case 0x04: Wrd_WriteWord(r, Id("chftnsepc")); break;
        case 0x07: Wrd_TableMark(r); break;
        case 0x09: Wrd_WriteWord(r, Id("tab")); break;
        case 0x0B: Wrd_WriteWord(r, Id("line")); break;
        case 0x0C:
            // The same character ends a page or a section, and only its position tells which: with
            // sectionEnd 500, the one at 499 is written as sect and one at 300 as page.
            Wrd_WriteWord(r, cp + 1 == r->sectionEnd ? Id("sect") : Id("page"));
            if (cp + 1 == r->sectionEnd && r->numbers.restart) {
                Wrd_ResetCounters(r);
                r->numbers.restart = false;
            }
            break;
        case 0x0D: Wrd_WriteWord(r, Id("par")); break;
        case 0x0E: Wrd_WriteWord(r, Id("column")); break;
        case 0x1E: Wrd_WriteWord(r, 805); break;
        case 0x1F: Wrd_WriteWord(r, 807); break;
        case 0xA0: Wrd_WriteWord(r, 806); break;
        default: text(); break;
        }
    }
    // The end of a paragraph or of a table cell prepares the numbering for the next one. In
    // special mode 0x07 doesn't count as such an end, whereas 0x0D does in both modes.
    if (c == 0x0D || (c == 0x07 && !special)) {
        r->numbers.written = false;
        ++r->numbers.since;
    }
    Close(r);
}

// Cuts the range into stretches that share one character run and one text chunk and hold no
// special character, and writes each as one text token. Special characters go singly to
// SpecialCharacter.
void WriteRange(WrdReader* r, uint32_t from, uint32_t to) {
    WrdDocument* d = r->doc;
    for (uint32_t cp = from; cp < to;) {
        const WrdRun* run = RunAt(d->characters, cp);
        // A position outside the known runs is taken to the end of the range without run
        // properties.
        const uint32_t runEnd = run ? std::min(run->limit, to) : to;
        r->run = run ? &run->list : nullptr;
        const WrdTextChunk* chunk = d->ChunkAt(cp);
        if (!chunk) break;
        const WrdSprmList* piece = chunk->piece >= 0 ? &d->pieces[size_t(chunk->piece)].list : nullptr;
        r->piece = piece;
        // The last byte of a chunk isn't part of its text: a chunk at 200 with 51 bytes covers
        // positions 200 to 249. One byte is one position.
        const uint32_t chunkEnd = std::min<uint32_t>(runEnd, chunk->cp + uint32_t(chunk->bytes.size()) - 1);
        const char* bytes = chunk->bytes.data() + (cp - chunk->cp);
        r->cp = cp;
        if (IsSpecial(uint8_t(bytes[0]))) {
            SpecialCharacter(r, uint8_t(bytes[0]), cp, piece);
            ++cp;
            continue;
        }
        // Starting at cp + 1 means at least one character is written, so the loop moves forward.
        uint32_t end = cp + 1;
        while (end < chunkEnd && !IsSpecial(uint8_t(bytes[end - cp]))) ++end;
        const bool grouped = Properties(r, piece);
        // The token points straight into the chunk, whose bytes must therefore stay in place until
        // the batch has been sent.
        Wrd_WriteText(r, bytes, int32_t(end - cp));
        // A note can also hang on ordinary text instead of a special mark. The text then serves as
        // the mark, and the note follows it inside the same property group.
        if (AtReference(d->footnotes, cp)) {
            Open(r);
            Note(r, &d->footnotes, false);
            Close(r);
        } else if (AtReference(d->endnotes, cp)) {
            Open(r);
            Note(r, &d->endnotes, true);
            Close(r);
        }
        if (grouped) Close(r);
        cp = end;
    }
}

void Headers(WrdReader* r) {
    const std::vector<uint32_t>& h = r->doc->headers;
    int32_t entries[6];
    for (int32_t k = 0; k < 6; ++k) {
        entries[k] = -1;
        // Entries are handed out in bit order to the flags that are set. Flags 0x0A with the
        // counter at 2 give entry 2 to bit 1 and entry 3 to bit 3. An entry is used up here even
        // if its text is not written below.
        if (r->headerFlags & (1 << k)) entries[k] = r->header++;
    }
    const uint32_t base = r->doc->lengths[0] + r->doc->lengths[1];
    auto length = [&](int32_t e) -> uint32_t {
        // An entry's length comes from the one after it, so a missing entry, the last one and one
        // that doesn't ascend all count as empty.
        return e >= 0 && size_t(e) + 1 < h.size() && h[size_t(e) + 1] > h[size_t(e)] ? h[size_t(e) + 1] - h[size_t(e)] : 0;
    };
    auto group = [&](int32_t word, int32_t e) {
        Open(r);
        Wrd_WriteWord(r, word);
        const uint32_t n = length(e);
        // The last character is left out: entries at 10 and 30 write 19 characters. With one
        // character or none, the group stays empty.
        if (n > 1) WriteStory(r, base + h[size_t(e)], base + h[size_t(e)] + n - 1);
        Close(r);
    };
    const bool facing = r->flags & 1;
    // With facing pages both groups are written as soon as either entry exists, the absent one
    // empty. Without them only the second entry is used.
    if (entries[0] >= 0 || entries[1] >= 0) {
        if (facing) group(Id("headerl"), entries[0]), group(Id("headerr"), entries[1]);
        else group(Id("header"), entries[1]);
    }
    if (entries[2] >= 0 || entries[3] >= 0) {
        if (facing) group(Id("footerl"), entries[2]), group(Id("footerr"), entries[3]);
        else group(Id("footer"), entries[3]);
    }
    // First-page texts are written only from three characters up, whether or not pages face each
    // other.
    if (entries[4] >= 0 && length(entries[4]) >= 3) group(Id("headerf"), entries[4]);
    if (entries[5] >= 0 && length(entries[5]) >= 3) group(Id("footerf"), entries[5]);
}

// One paragraph, after the section's start when none is under way.
void Step(WrdReader* r) {
    WrdDocument* d = r->doc;
    if (r->ended) return;
    if (size_t(r->section) >= d->sections.size()) {
        r->ended = true;
        return;
    }
    const WrdSection& s = d->sections[size_t(r->section)];
    // Bit 0x08 says that this section's start has been written. It is set once the headers are
    // done and cleared when the section ends.
    if (!(r->state & 0x08)) {
        if (r->firstStep) Wrd_ResetCounters(r), r->firstStep = false;
        Wrd_WriteWord(r, Id("sectd"));
        r->sectionEnd = s.next;
        // Cleared first so that what is tested below comes from the lists applied here and not
        // from the section before.
        r->headerFlags = 0;
        Wrd_ApplyList(r, &s.list, 0);
        // The last section also takes the modifiers of the pieces that end exactly where it ends.
        if (size_t(r->section) + 1 == d->sections.size())
            for (const WrdPiece& p : d->pieces)
                if (p.limit == r->sectionEnd) Wrd_ApplyList(r, &p.list, 0);
        if (r->headerFlags) Headers(r);
        r->state = 0x08;
    }
    const std::vector<WrdRun>& paras = d->paragraphs;
    const uint32_t limit = std::min(r->sectionEnd, MainLength(r));
    while (size_t(r->paragraphRun) < paras.size() && paras[size_t(r->paragraphRun)].limit <= s.cp) ++r->paragraphRun;
    // A paragraph may reach over a section's end, so it is cut to the section and paragraphRun
    // stays on it. With sections [0,100) and [100,200), the paragraph [90,120) is written as 90 to
    // 99 and then, in the next section, as 100 to 119.
    if (size_t(r->paragraphRun) < paras.size() && paras[size_t(r->paragraphRun)].first < limit) {
        const WrdRun& p = paras[size_t(r->paragraphRun)];
        r->style = p.style;
        r->paragraph = &p.list;
        r->state &= uint8_t(~0x07);
        r->outlineLevel = 0;
        const WrdRun* next = size_t(r->paragraphRun) + 1 < paras.size() ? &paras[size_t(r->paragraphRun) + 1] : nullptr;
        // The following paragraph is passed along only when it lies in the same section, so a
        // table isn't looked at across the boundary.
        Wrd_Tables(r, &p.list, next && next->first < limit ? &next->list : nullptr);
        if (p.list.Has(25)) r->state |= 0x01;
        WriteRange(r, std::max(s.cp, p.first), std::min(limit, p.limit));
        // Another paragraph remains in this section, so the step ends here with the section still
        // under way.
        if (next && next->first < limit) {
            ++r->paragraphRun;
            return;
        }
    }
    ++r->section;
    r->state &= uint8_t(~0x08);
    if (size_t(r->section) >= d->sections.size()) r->ended = true;
}

// A field begun and never ended is closed with the document.
void CloseFields(WrdReader* r) {
    // Two ends for each field, matching the two groups its begin mark opened. This must come
    // before the document's final group end.
    for (; r->fields > 0; --r->fields) Close(r), Close(r);
}

// Also takes a half-built reader from Create. Tokens can point into the document and the arena, so
// they must have been sent before this runs.
void Destroy(WrdReader* r) {
    if (!r) return;
    WrdDoc_Free(r->doc);
    if (r->stream) FLR_Close(r->stream);
    delete[] r->tokens;
    delete r->arena;
    delete r;
}

WrdReader* Create(OBJ_Object* stream, void* source) {
    WrdReader* r = new (std::nothrow) WrdReader{};
    if (!r) return nullptr;
    r->source = source;
    // The reader takes its own reference, which Destroy gives back. The caller can thus close its
    // stream while a paused reader goes on reading. It is taken before any step that can fail,
    // since the failure path releases it too.
    OBJ_AddReferenceTrace(stream, __FILE__, __LINE__);
    r->stream = stream;
    r->doc = WrdDoc_Open(stream);
    r->tokens = new (std::nothrow) EtxToken[kTokens];
    r->arena = new (std::nothrow) std::vector<char>();
    if (!r->doc || !r->tokens || !r->arena) {
        Destroy(r);
        return nullptr;
    }
    r->arena->reserve(kArena);
    uint8_t at[4] = {}, facing = 0;
    // The four bytes at 336 give the position of the byte whose low bit says that pages face each
    // other. If either read fails, the flag stays unset.
    if (w97::ReadAt(stream, 336, at, 4) == 4 && w97::ReadAt(stream, U32(at), &facing, 1) == 1) r->flags = facing & 1;
    Wrd_ResetCounters(r);
    std::memset(r->numbers.formats, 255, sizeof r->numbers.formats);
    r->firstStep = true;
    // A document without a section table is one section.
    if (r->doc->sections.empty()) r->doc->sections.push_back({0, MainLength(r), {}});
    return r;
}

}  // namespace

void Wrd_WriteWord(WrdReader* r, int32_t id) {
    EtxToken& t = Next(r);
    t.id = id;
    t.number = kNoValue;
    // Called after the token is filled in, as t must not be touched once further tokens may have
    // been written. Words with a value don't pass through here.
    Wrd_Frames(r, id);
}

void Wrd_WriteValue(WrdReader* r, int32_t id, int32_t value) {
    EtxToken& t = Next(r);
    t.id = id;
    // A token's number has 16 bits, so 40000 is stored as -25536.
    t.number = int16_t(value);
}

// Keeps the pointer, not the characters: the text must outlive the batch. For anything
// shorter-lived there is Wrd_WriteCopy. A length of 0 means a null-terminated string.
void Wrd_WriteText(WrdReader* r, const char* text, int32_t length) {
    if (length == 0 && text) length = int32_t(std::strlen(text));
    if (!text || length < 1) return;
    EtxToken& t = Next(r);
    t.id = ETX_TOKEN_TEXT;
    t.text = text;
    t.length = length;
    t.number = -1;
}

void Wrd_WriteCopy(WrdReader* r, const char* text, int32_t length) {
    if (!text || length < 1 || length > kArena) return;
    if (r->arena->size() + size_t(length) > kArena) AppendAll(r);
    // Done before the copy and not left to Next, which would send the batch and clear the arena
    // after the text had gone in, leaving the new token pointing at discarded bytes.
    if (r->count == kTokens) AppendAll(r);
    const size_t at = r->arena->size();
    r->arena->insert(r->arena->end(), text, text + length);
    Wrd_WriteText(r, r->arena->data() + at, length);
}

void Wrd_WriteTextWithTabs(WrdReader* r, const char* text, int32_t length) {
    int32_t from = 0;
    // Running one step past the end writes the last piece as well. "a", tab, "bc" gives text, tab,
    // text; neighbouring tabs leave an empty piece, which Wrd_WriteCopy ignores.
    for (int32_t i = 0; i <= length; ++i)
        if (i == length || text[i] == 9) {
            Wrd_WriteCopy(r, text + from, i - from);
            if (i < length) Wrd_WriteWord(r, ETX_TOKEN_TAB);
            from = i + 1;
        }
}

// The data isn't copied, so the caller has to call Wrd_Flush before it frees the buffer, as
// Picture does.
void Wrd_WriteBinary(WrdReader* r, const void* data, int32_t length) {
    if (length < 1) return;
    EtxToken& t = Next(r);
    t.id = ETX_TOKEN_BIN;
    t.text = data;
    t.length = length;
    t.number = -1;
}

void Wrd_Flush(WrdReader* r) { AppendAll(r); }

}  // namespace txt::wrd

using namespace txt::wrd;

// Continues a paused document. Passing no token array frees the reader instead. Otherwise it
// returns 0 with a batch, or -1 when nothing is left to give.
int32_t WrdSrc_NextBatch(void* reader, const EtxToken** tokens, int16_t* count) {
    auto* r = static_cast<WrdReader*>(reader);
    if (!r) return -1;
    if (!tokens) {
        Destroy(r);
        return 0;
    }
    // The tokens of the last call are finished with by now, so the array and the arena are reused.
    r->count = 0;
    r->arena->clear();
    while (!r->ended && r->count < kDelayTokens) Step(r);
    // finished makes sure that the closing groups are written once; a call after that finds no
    // tokens and returns -1.
    if (r->ended && !r->finished) {
        CloseFields(r);
        Wrd_WriteWord(r, ETX_TOKEN_GROUP_END);
        r->finished = true;
    }
    *tokens = r->tokens;
    *count = int16_t(r->count);
    return r->count > 0 ? 0 : -1;
}

// Frees the same reader as WrdSrc_NextBatch does without a token array, so after either of them
// the pointer must not be used again.
void WrdSrc_Close(void* reader) { Destroy(static_cast<WrdReader*>(reader)); }

// Writes the prologue and then paragraph after paragraph. When a batch is full it either goes on
// or, if the source offers a delay object, leaves the rest to WrdSrc_NextBatch.
extern "C" VX_EXPORT int32_t iTXT_WrdSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* stream) {
    if (!source) return -1;
    ETX_SrcSetDelayActive(source);
    bool own = false;
    if (!stream) {
        char full[FLR_FULLNAME_SIZE] = {};
        if (!(stream = txt::OpenStorageStream(spec, "WordDocument", full))) return -1;
        own = true;
    }
    WrdReader* r = Create(stream, source);
    if (!r) {
        if (own) FLR_Close(stream);
        return -1;
    }
    Prologue(r);
    ETX_SrcResetDelayActive(source);
    Step(r);
    while (!r->ended) {
        if (r->count >= kDelayTokens) {
            ETX_SrcSetDelayActive(source);
            ETX_SrcAppendTokens(source, r->tokens, r->count);
            r->count = 0;
            r->arena->clear();
            if (void* delay = ETX_SrcQueryDelay(source)) {
                // The reader now belongs to the delay object, so it isn't destroyed here. The
                // stream opened above can be closed because the reader holds its own reference.
                ETX_SrcCreateDelayObjB(reinterpret_cast<void*>(&WrdSrc_NextBatch), reinterpret_cast<void*>(&WrdSrc_Close),
                                       r, source, delay);
                if (own) FLR_Close(stream);
                return 0;
            }
            ETX_SrcResetDelayActive(source);
        }
        Step(r);
    }
    CloseFields(r);
    Wrd_WriteWord(r, ETX_TOKEN_GROUP_END);
    r->finished = true;
    ETX_SrcSetDelayActive(source);
    // The last tokens still point into the document and the arena, so they have to go out before
    // Destroy frees both.
    Wrd_Flush(r);
    Destroy(r);
    if (own) FLR_Close(stream);
    return 0;
}
