// The Word 97 story reader: one story (a range of character positions) read a run at a time,
// each run of the same piece, character, paragraph and section properties written as
// tokens, and Word's special characters turned into words.
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt::w97 {
namespace {

using ids::Id;

enum : int32_t {
    kSectd = 615, kPar = 457, kSect = 614, kPageWord = 453, kColumn = 182,
    kLine = 377, kTab = 742, kChpgn = 145, kChdpa = 140, kChtime = 147, kSectnum = 616, kChdate = 139,
    kChdpl = 141, kSbknone = 608, kSbkcol = 606, kSbkpage = 610, kSbkeven = 607, kSbkodd = 609,
    kNonBreakingHyphen = 805, kNonBreakingSpace = 806, kOptionalHyphen = 807, kBackslash = 812,
};

constexpr int32_t kInitialBuffer = 256;
constexpr int32_t kRunBytes = 1050;
// A step reads at most this many positions: a hostile run cannot ask for the whole file at once.
constexpr uint32_t kStepLimit = 32768;
// Bytes that end a run of ordinary text, without and with the special-character flag.
// Asked of every character.
[[gnu::always_inline]] inline bool Special(uint8_t c, bool special) {
    switch (c) {
    case 0: case 13: case 10: case 31: case 30: case 160: case 12: case 14: case 9: case 19: case 20: case 21:
    case 7: case 11:
        return true;
    default: break;
    }
    if (!special) return false;
    return (c >= 1 && c <= 8) || c == 15 || c == 16 || (c >= 22 && c <= 29) || c == 33 || (c >= 35 && c <= 41) ||
           c == 45 || c == 92;
}

Story* Current(Reader* r) { return reinterpret_cast<Story*>(CurrentContext(r)); }

bool Hidden(const Reader* r) { return W97_FieldHidesText(r) != 0; }

// Plain text in the paragraph style's character properties, then the run's and the piece's.
void CharacterProperties(Reader* r, Story* s) {
    W97_CharacterReset(r, &s->chars);
    W97_ApplyGroup(r, &s->chars, 2);
    W97_ApplyGroup(r, &s->piece, 2);
}

void ParagraphProperties(Reader* r, Story* s) {
    W97_ApplyGroup(r, &s->para, 1);
    W97_ApplyGroup(r, &s->piece, 1);
}

// The section's page values, kept for the header stories.
void SectionPageSetup(Reader* r, const Grpprl* section) {
    for (uint16_t code : {0xB01F, 0xB020, 0xB021, 0xB022, 0x9024}) W97_FindModifier(r, section, 4, code);
}

void Refresh(Reader* r, Story* s) {
    const uint32_t cp = s->cp;
    if (cp >= s->paraEnd) {
        uint32_t end = 0;
        const bool kept = s->peeked && s->peekCp == cp;
        s->peeked = false;
        const int32_t found = kept ? s->peekStatus : ParagraphRunAt(r, cp, &end, &s->peek);
        if (kept) end = s->peekEnd;
        if (found == 0 && end > cp) {
            const Grpprl& g = s->peek;
            s->paraEnd = end;
            s->para = g;
            int32_t inTable = kept ? s->peekInTable : -1, rowEnd = -1, same = -1;
            // The walk for the table bytes also tells the list number's search whether to look.
            if (inTable < 0) GroupBytePair(r, &g, 0x2416, 0x2417, &inTable, &rowEnd, 0x260A, &s->paraListLevel);
            else if (inTable == 1) GroupBytePair(r, &g, 0x2417, 0x2417, &rowEnd, &same, 0x260A, &s->paraListLevel);
            else s->paraListLevel = HasModifier(g.bytes, g.length, 0x260A);
            s->para.inTable = inTable == 1;
            s->para.rowEnd = s->para.inTable && rowEnd == 1;
            if (s->para.inTable) {
                if (s->inTable == 0) s->inTable = 1;
                // The table's last paragraph is the one no table paragraph follows.
                uint32_t nextEnd = 0;
                s->peekStatus = ParagraphRunAt(r, end, &nextEnd, &s->peek);
                s->peeked = true, s->peekCp = end, s->peekEnd = nextEnd, s->peekInTable = -1;
                bool more = false;
                if (s->peekStatus == 0 && nextEnd > end) {
                    s->peekInTable = GroupByte(r, &s->peek, 0x2416) == 1;
                    more = s->peekInTable == 1;
                }
                s->tableState = more ? 0 : 3;
            } else {
                s->inTable = s->tableState = 0;
            }
            r->inTable = s->inTable != 0;
        }
    }
    if (cp >= s->pieceEnd) {
        uint32_t end = 0;
        if (PieceAt(r->pieces, cp, &end, &s->piece, &s->pieceSpecial, s->paraEnd) == 0) s->pieceEnd = end;
    }
    if (cp >= s->charEnd) {
        uint32_t end = 0;
        // A run found always ends past its position, so it is read in place; a run not
        // found leaves the group as it was.
        if (CharRunAt(r, cp, &end, &s->chars, &s->charSpecial) == 0) {
            s->charEnd = end;
            s->charsBorder = HasModifier(s->chars.bytes, s->chars.length, 0x6865);
            s->charsSymbol = HasModifier(s->chars.bytes, s->chars.length, 0x6A09);
        }
    }
    // A run's toggles and character properties start from its paragraph's style.
    s->chars.style = s->para.style;
    if (s->main) r->lastMainCp = int32_t(cp);
    if (cp >= s->sectionEnd) {
        uint32_t end = 0;
        const int32_t i = SectionAt(r->sections, cp, &end, &s->section);
        s->sectionOutline = HasModifier(s->section.bytes, s->section.length, 0xD202);
        if (i >= 0 && end > cp) {
            s->sectionEnd = end, s->sectionIndex = i;
            SectionPageSetup(r, &s->section);
            W97_ApplyGroup(r, &s->section, 4);
            W97_ApplyGroup(r, &s->piece, 4);
            ParagraphProperties(r, s);
        }
    }
}

// The next paragraph's number is still to be written.
void ParagraphDone(Reader* r, Story* s) {
    if (r->lists) r->lists->written = false;
    s->listTried = false;
}

void SectionBreak(Reader* r, Story* s) {
    W97_ParagraphReset(r, &s->para);
    PendingListText(r, false);
    ParagraphProperties(r, s);
    CharacterProperties(r, s);
    ParagraphDone(r, s);
    GroupStart(r);
    Word(r, kSect);
    GroupEnd(r);
    ++r->sectionCounter;
    Word(r, kSectd);
    uint8_t kind[4] = {};
    static const int32_t kBreaks[] = {kSbknone, kSbkcol, kSbkpage, kSbkeven, kSbkodd};
    if (FindModifierInSection(r->sections, s->sectionIndex + 1, 0x3009, kind, sizeof kind) == 0 && kind[1] < 5)
        Word(r, kBreaks[kind[1]]);
    else
        Word(r, kSbkpage);
    if (s->main) W97_PushSectionStories(r, r->sectionCounter);
}

// A field's begin, separator or end, when the field is one the reader follows.
void FieldMark(Reader* r, Story* s, int32_t kind, uint32_t cp) {
    if (!W97_FieldCharacter(r, s, cp, kind)) return;
    switch (kind) {
    case 0: {
        s->inField = true;
        GroupStart(r);
        Word(r, Id("field"));
        const uint8_t flags = r->fieldFlags;
        if (flags & 4) Value(r, Id("flddirty"), 1);
        if (flags & 8) Value(r, Id("fldedit"), 1);
        GroupStart(r);
        Word(r, ETX_TOKEN_SYMBOL_STAR);
        Word(r, Id("fldinst"));
        break;
    }
    case 1:
        GroupEnd(r);
        GroupStart(r);
        Word(r, Id("fldrslt"));
        break;
    default:
        GroupEnd(r);
        GroupEnd(r);
        if (r->fieldDepth > 0) {
            r->fieldTypes[std::min(r->fieldDepth, kFieldNesting)] = 0;
            --r->fieldDepth;
        }
        s->inField = r->fieldDepth > 0;
        break;
    }
}

// A note's reference mark: the next note is written when this is its reference.
void NoteReference(Reader* r, Story* s, uint32_t cp) {
    auto mark = [&](bool footnote, bool write) {
        GroupStart(r);
        CharacterProperties(r, s);
        Word(r, Id("chftn"));
        if (write) footnote ? W97_WriteFootnote(r) : W97_WriteEndnote(r);
        GroupEnd(r);
    };
    if (W97_AtNextReference(r->footnotes, cp)) mark(true, true);
    else if (W97_InNoteSubdocument(r->footnotes, cp)) mark(true, false);
    else if (W97_AtNextReference(r->endnotes, cp)) mark(false, true);
    else if (W97_InNoteSubdocument(r->endnotes, cp)) mark(false, false);
}

// A picture character: its form field, then the picture or embedded object, in a group.
void PictureCharacter(Reader* r, Story* s) {
    GroupStart(r);
    r->formData = false;
    r->ole = 0;
    W97_ApplyGroup(r, &s->chars, 2);
    W97_ApplyGroup(r, &s->piece, 2);
    if (r->formData) W97_FormField(r, r->pictureLocation);
    if (r->ole) W97_OleObject(r, r->pictureLocation);
    else W97_Picture(r, r->pictureLocation);
    GroupEnd(r);
    r->formData = false;
    r->ole = 0;
}

// A drawn object's character: the shape anchored at this position.
void DrawnCharacter(Reader* r, Story* s, uint32_t cp) {
    if (!r->drawing) return;
    r->drawnCp = int32_t(cp);
    GroupStart(r);
    W97_ApplyGroup(r, &s->chars, 2);
    W97_ApplyGroup(r, &s->piece, 2);
    // A list's pending paragraph text belongs to the story, not to the shape's text.
    bool pending = false;
    const Grpprl* group = nullptr;
    if (r->lists) pending = r->lists->pending, group = r->lists->pendingGroup, r->lists->pending = false, r->lists->pendingGroup = nullptr;
    W97_DrawnObject(r);
    if (r->lists) r->lists->pending = pending, r->lists->pendingGroup = group;
    GroupEnd(r);
}

void SpecialCharacter(Reader* r, Story* s, uint8_t c, uint32_t cp, bool special) {
    switch (c) {
    case 0:
        if (special) CharacterProperties(r, s), Word(r, kChpgn);
        break;
    case 1:
        if (special) PictureCharacter(r, s);
        break;
    case 2:
        if (special) NoteReference(r, s, cp);
        break;
    case 8:
        if (special) DrawnCharacter(r, s, cp);
        break;
    case 9:
        GroupStart(r);
        CharacterProperties(r, s);
        Word(r, kTab);
        GroupEnd(r);
        break;
    case 10:
        if (special) Word(r, kChdpa);
        break;
    case 11: Word(r, special ? kChtime : kLine); break;
    case 12:
        if (special) Word(r, kSectnum);
        else if (s->sectionEnd > 0 && cp + 1 == s->sectionEnd) SectionBreak(r, s);
        else W97_ParagraphReset(r, &s->para), ParagraphProperties(r, s), Word(r, kPageWord);
        break;
    case 7: W97_CellMark(r, s); break;
    case 13:
        W97_ParagraphReset(r, &s->para);
        PendingListText(r, s->sectionOutline);
        ParagraphProperties(r, s);
        CharacterProperties(r, s);
        r->frame = false;
        Word(r, kPar);
        ParagraphDone(r, s);
        break;
    case 14:
        if (!special) {
            Word(r, kSectd);
            W97_ApplyGroup(r, &s->section, 4);
            W97_ApplyGroup(r, &s->piece, 4);
            W97_ParagraphReset(r, &s->para);
            CharacterProperties(r, s);
            W97_ApplyGroup(r, &s->para, 5);
            W97_ApplyGroup(r, &s->piece, 5);
            ParagraphProperties(r, s);
            Word(r, kColumn);
        }
        break;
    case 19: FieldMark(r, s, 0, cp); break;
    case 20: FieldMark(r, s, 1, cp); break;
    case 21: FieldMark(r, s, 2, cp); break;
    case 29:
        if (special) Word(r, kChdate);
        break;
    case 30: Word(r, special ? kChdpa : kNonBreakingHyphen); break;
    case 31: Word(r, kOptionalHyphen); break;
    case 38:
        if (special) Word(r, kChtime);
        break;
    case 39:
        if (special) Word(r, kChdpl);
        break;
    case 45: Word(r, kNonBreakingHyphen); break;
    case 92: Word(r, kBackslash); break;
    case 160: Word(r, kNonBreakingSpace); break;
    default: break;
    }
}

// Ordinary text from byte i on, in 8-bit or 16-bit units; the units used.
int32_t OrdinaryRun(Reader* r, Story* s, const uint8_t* b, int32_t i, int32_t units, bool wide, bool special, uint32_t cp) {
    int32_t j = i;
    if (wide) {
        while (j < units && !(b[2 * j + 1] == 0 && Special(b[2 * j], special))) ++j;
    } else {
        while (j < units && j - i < kRunBytes && !Special(b[j], special)) ++j;
    }
    const bool hidden = Hidden(r);
    // A note whose reference is a custom mark follows the mark's text.
    const bool footnote = W97_AtNextReference(r->footnotes, cp), endnote = !footnote && W97_AtNextReference(r->endnotes, cp);
    if (!hidden || footnote || endnote) {
        GroupStart(r);
        CharacterProperties(r, s);
        if (s->charsBorder) W97_FindModifier(r, &s->chars, 2, 0x6865);
        if (!hidden && (!s->charsSymbol || W97_FindModifier(r, &s->chars, 2, 0x6A09) == 0)) {
            if (wide) W97_EmitWideText(r, b + 2 * i, j - i, true);
            else Text(r, b + i, j - i);
        }
        if (footnote) W97_WriteFootnote(r);
        if (endnote) W97_WriteEndnote(r);
        GroupEnd(r);
    }
    return j - i;
}

int32_t RunStep(Reader* r) {
    Story* s = Current(r);
    if (!s || s->nextCp >= s->limit) return -1;
    s->cp = s->nextCp;
    Refresh(r, s);
    if (s->pieceEnd <= s->cp) return -1;   // no piece holds it: nothing more can be read
    uint32_t end = s->pieceEnd;
    for (uint32_t e : {s->charEnd, s->paraEnd, s->sectionEnd})
        if (e > s->cp) end = std::min(end, e);
    end = std::min({end, s->cp + kStepLimit, s->limit});
    const bool wideHint = PieceIsWide(r->pieces, s->cp);
    const int32_t need = int32_t((end - s->cp) * (wideHint ? 2 : 1));
    if (need > s->size) {
        auto* grown = static_cast<uint8_t*>(RMM_ReAlloc(s->buffer, size_t(need) * 2, 1));
        if (!grown) return -1;
        s->buffer = grown;
        s->size = need * 2;
    }
    bool wide = false;
    const int32_t got = ReadText(r->pieces, s->cp, end, s->buffer, &wide, &s->text, s->limit);
    const int32_t units = wide ? got / 2 : got;
    s->nextCp = units > 0 ? s->cp + uint32_t(units) : end;
    const bool special = (s->pieceSpecial >= 0 ? s->pieceSpecial : s->charSpecial) == 1;
    s->special = special;
    const uint8_t* b = s->buffer;
    r->story = s;
    for (int32_t i = 0; i < units;) {
        const uint8_t c = wide ? (b[2 * i + 1] == 0 ? b[2 * i] : 0xFF) : b[i];
        const bool isSpecial = (!wide || b[2 * i + 1] == 0) && Special(c, special);
        // The paragraph's number comes before its first run or mark.
        if (!s->listTried && (!isSpecial || (c != 12 && c != 8 && c != 1))) {
            s->listTried = true;
            if (!wide && !(r->lists && r->lists->written)) {
                W97_CharacterReset(r, &s->chars);
                W97_ApplyGroup(r, &s->chars, 2);
                W97_ApplyGroup(r, &s->piece, 2);
            }
            ListNumber(r, s);
        }
        if (!isSpecial) {
            i += OrdinaryRun(r, s, b, i, units, wide, special, s->cp + uint32_t(i));
            continue;
        }
        // A carriage return and line feed in a field is one line break.
        if (c == 13 && s->inField && !special && i + 1 < units && (wide ? b[2 * i + 2] == 10 && b[2 * i + 3] == 0 : b[i + 1] == 10)) {
            if (!Hidden(r)) Word(r, kLine);
            i += 2;
            continue;
        }
        if (!Hidden(r) || c == 19 || c == 20 || c == 21) SpecialCharacter(r, s, c, s->cp + uint32_t(i), special);
        // A note or text box read in place ran steps of its own.
        r->story = s;
        ++i;
    }
    r->story = nullptr;
    return 0;
}

void StoryPop(Reader* r) {
    Story* s = Current(r);
    if (!s) return;
    RMM_Free(s->buffer);
    RMM_Free(s->text.bytes);
    RMM_Free(s);
}

}  // namespace

int32_t PushStory(Reader* r, uint32_t start, uint32_t limit) {
    auto* s = static_cast<Story*>(RMM_Calloc(1, sizeof(Story)));
    if (!s) return -1;
    s->buffer = static_cast<uint8_t*>(RMM_Alloc(kInitialBuffer, 1));
    if (!s->buffer) {
        RMM_Free(s);
        return -1;
    }
    s->size = kInitialBuffer;
    s->cp = s->nextCp = start;
    s->limit = limit;
    s->pieceSpecial = s->charSpecial = -1;
    s->main = start == 0;
    if (Push(r, &RunStep, &StoryPop, reinterpret_cast<intptr_t>(s)) != 0) {
        RMM_Free(s->buffer);
        RMM_Free(s);
        return -1;
    }
    if (s->main) {
        // The first section opens before anything of the text.
        Grpprl g{};
        uint32_t end = 0;
        ParagraphRunAt(r, 0, &end, &g);
        Word(r, kSectd);
        W97_ParagraphReset(r, &g);
        W97_PushSectionStories(r, 0);
    }
    return 0;
}

void ReadInPlace(Reader* r, int32_t depth) {
    Flush(r);
    Story* outer = r->story;
    // The groups around the story are already in the tokens: it is read whole, appended as
    // it comes, with no pause inside it.
    while (r->depth > depth) {
        const int32_t result = r->states[r->depth - 1].step(r);
        Flush(r);
        if (result != 0) Pop(r);
    }
    r->story = outer;
}

}  // namespace txt::w97
