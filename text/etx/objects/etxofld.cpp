// Fields and footnotes as the readers make them; a field's instruction is classified and
// evaluated once, when the field is made.
#include "etxofld.h"
#include "etxopict.h"
#include "etxlayp.h"
#include "etxoctbl.h"
#include "etxodate.h"
#include "etxofntt.h"
#include "etxofont.h"
#include "etxoinfo.h"
#include "etxolist.h"
#include "etxospc.h"
#include "etxostr.h"
#include "etxotext.h"
#include "etxrdest.h"
#include "rtfctlwd.h"

#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "vx/services.h"
#include "vx/fmt.h"

namespace etx {

namespace {

// Gives the property a word sets, while Tok gives the word's own token. Where several words share
// a property, its value is the token of the word given, which is how Symbol tests for rtlch. Both
// need a name the parser's table knows.
int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }
int32_t Tok(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId; }
bool Given(uint16_t v) { return v != kPropUnset && v != kPropNotGiven; }

// The picture module by default; tests put their own in.
const EtxFieldPictureServices kDefaultPictureOps{etxopict_LinkForField, etxopict_SetFieldMode};
// Shared by all fields. A routine in it may be null, so each is tested before it is called.
EtxFieldPictureServices gPictureOps = kDefaultPictureOps;

// The result hangs below the field alone: its links all lead back to the field.
void Attach(EtxObject* field, EtxObject* result) {
    // A field may have no result at all, so null is accepted here and in Detach.
    if (!result) return;
    result->parent = result->next = result->prev = field;
}
void Detach(EtxObject* result) {
    if (result) result->parent = result->next = result->prev = nullptr;
}

// The result is often the very object held as the stored result, with a reference for each role,
// so both are released. The links are cleared first, because the result may outlive the field
// through another reference.
int32_t FieldRelease(EtxObject* o) {
    EtxField* f = FieldOf(o);
    etxobj_Release(f->instruction);
    etxobj_Release(f->storedResult);
    Detach(f->result);
    etxobj_Release(f->result);
    f->instruction = f->storedResult = f->result = nullptr;
    return 0;
}

EtxObject* FieldCopy(const EtxObject* o) {
    const auto* from = static_cast<const EtxField*>(Body(o));
    EtxObject* c = etxobj_Create(kField, int32_t(sizeof(EtxField)));
    if (!c) return nullptr;
    EtxField* f = FieldOf(c);
    *f = *from;
    // The instruction and the stored result are shared, and the calls only add the references that
    // the copied pointers need. The result has to be a copy of its own, since its parent link can
    // lead to only one field.
    etxobj_Clone(f->instruction);
    etxobj_Clone(f->storedResult);
    f->result = from->result ? etxobj_Copy(from->result) : nullptr;
    Attach(c, f->result);
    return c;
}

// Serves as both first and last child, because the result is the field's single child.
EtxObject* FieldFirst(EtxObject* o) { return FieldOf(o)->result; }

// Children go into the result. A field without one, such as SET or ADVANCE, cannot take any and
// returns -1.
int32_t FieldAppend(EtxObject* o, EtxObject* child) {
    EtxField* f = FieldOf(o);
    return f->result ? etxobj_AppendChild(f->result, child) : -1;
}
int32_t FieldPrepend(EtxObject* o, EtxObject* child) {
    EtxField* f = FieldOf(o);
    return f->result ? etxobj_PrependChild(f->result, child) : -1;
}
void FieldReset(EtxObject* o) {
    if (EtxObject* r = FieldOf(o)->result) etxobj_ResetLayout(r);
}
// Asks as a measuring call without layout state, so an ADVANCE to a vertical position has an empty
// box here.
const EtxBox* FieldBox(EtxObject* o) { return EtxFieldExtent(o, nullptr, 1, nullptr, nullptr); }

// ---- classification ----

bool Prefix(const char* s, int32_t n, const char* prefix) {
    const int32_t m = int32_t(std::strlen(prefix));
    if (m > n) return false;
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t a = uint8_t(s[i]), b = uint8_t(prefix[i]);
        // Case is folded for letters only. Setting bit 0x20 on every character would also make '@'
        // equal to a backquote. The text need not be terminated, as n bounds it.
        const bool letter = (a | 0x20) >= 'a' && (a | 0x20) <= 'z';
        if (letter ? (a | 0x20) != (b | 0x20) : a != b) return false;
    }
    return true;
}

// Matching stops at the end of the prefix, with no test for a word end, so a longer entry must
// stand before a shorter one that begins it. "PAGEREF LASTPAGE" behind "PAGE" would be taken for
// the current page number.
struct PrefixCode {
    const char* prefix;
    uint32_t code;
};
// In this order: the first that matches decides.
constexpr PrefixCode kPrefixes[] = {
    {"TIME \\@ \"", kFieldDate},
    {"DATE \\@ \"", kFieldDate},
    {"CREATEDATE", kFieldCreateDate},
    {"SAVEDATE", kFieldSaveDate},
    {"QUORELWPFTIME", kFieldDigitDate},
    {"QUORELWPF6TIME", kFieldCodePairDate},
    {"PAGEREF LASTPAGE", kFieldLastPage},
    {"PAGEREF _Toc", kFieldPageRefToc},
    {"PAGE", kFieldPage},
    {"SEITE", kFieldPage},
    {"SYMBOL", kFieldSymbol},
    {"INCLUDEPICTURE", kFieldIncludePicture},
    {"SET", kFieldSet},
    {"PRINTDATE \\@ \"", kFieldStored},
    {"NUMPAGES", kFieldNumPages},
    {"FILENAME", kFieldFileName},
    {"DOCPROPERTY", kFieldStored},
    {"FORMCHECKBOX", kFieldCheckBox},
    {"FORMDROPDOWN", kFieldDropDown},
    {"FORMTEXT", kFieldFormText},
    {"EMBED Equation", kFieldEquation},
    {"EMBED Excel", kFieldSpreadsheet},
    {"ADVANCE", kFieldAdvance},
};

// DOCPROPERTY: the property name, after an optional picture switch and its quoted picture,
// decides; curly quotes around the picture become straight.
uint32_t DocProperty(char* s, int32_t n, int32_t at) {
    // The quotes are replaced in the caller's buffer, which is why classification takes text it
    // may write to. The search below then has one kind of quote to look for.
    for (int32_t i = at; i < n; ++i)
        if (uint8_t(s[i]) == 147 || uint8_t(s[i]) == 148) s[i] = '"';
    int32_t i = at;
    auto skipSpaces = [&] {
        while (i < n && s[i] == ' ') ++i;
    };
    skipSpaces();
    // For \@ "d.M.yy" "CreateTime" this steps over the switch, the quoted picture and the spaces,
    // which leaves the name's opening quote.
    if (i + 1 < n && s[i] == '\\' && s[i + 1] == '@') {
        i += 2;
        skipSpaces();
        if (i < n && s[i] == '"') {
            ++i;
            while (i < n && s[i] != '"') ++i;
            // When the closing quote is missing, i is already at n. The remaining length is then
            // 0, no name matches, and the field counts as stored.
            if (i < n) ++i;
        }
        skipSpaces();
    }
    if (i < n && s[i] == '"') ++i;
    return Prefix(s + i, n - i, "CreateTime") ? kFieldCreateDate : kFieldStored;
}

// ---- evaluation ----

struct Evaluation {
    EtxObject* field;
    EtxField* f;
    EtxReaderState* st;
    EtxObject* font;  // the current font description
    std::string text;
    // Offset in text where the part after the field word begins. The text is a private copy, so
    // changes made while classifying do not reach the instruction.
    int32_t argument;
};

const char* Arg(const Evaluation& e) { return e.text.c_str() + e.argument; }

// Looks at the first child only and returns a borrowed pointer; callers must not release it.
EtxObject* FirstRunFont(EtxObject* list, EtxObject* fallback) {
    EtxObject* first = list ? etxobj_FirstChild(list) : nullptr;
    TextRun* r = TextRunOf(first);
    return r && r->font ? r->font : fallback;
}

// The first object of a kind among a list's objects and the lists and lines inside it; a
// nested field's or date field's own result belongs to that field and is not looked into.
EtxObject* FindKind(EtxObject* list, int32_t kind, int32_t depth = 0) {
    // The file decides how deep lists nest, so the recursion is bounded. The loop also stops on
    // coming back to the list, because the last sibling's link may lead there.
    if (!list || depth > 64) return nullptr;
    for (EtxObject* c = etxobj_FirstChild(list); c && c != list; c = c->next) {
        if (c->kind == kind) return c;
        if (c->kind == kGroup || c->kind == kLine)
            if (EtxObject* found = FindKind(c, kind, depth + 1)) return found;
    }
    return nullptr;
}

// No result for a private field; a dirty or edited field with a nested field shows that
// field's result; else what the file stored.
EtxObject* StoredResult(const Evaluation& e) {
    // The bits are those EtxFieldCreate sets: 1 for fldpriv, 2 for flddirty, 8 for fldedit. The
    // lock bit, 4, plays no part here.
    if (e.f->flags & 1u) return nullptr;
    if (e.f->flags & (2u | 8u)) {
        if (EtxObject* nested = FindKind(e.f->instruction, kField))
            if (EtxObject* r = FieldOf(nested)->result) return etxobj_Copy(r);
    }
    // Shares the stored list by adding a reference. The nested result above is copied instead,
    // because it already hangs below its own field.
    return etxobj_Clone(e.f->storedResult);
}

bool InHeaderOrFlagged(const EtxReaderState* st) { return st && st->top && (st->top->flags & 1u); }

EtxObject* Special(const Evaluation& e, const char* word) {
    // A token is made up as if the reader had met the control word itself, so the page number
    // becomes the same kind of object as one written directly. Without any font there is no
    // result, not even the stored one.
    EtxToken t{Tok(word), nullptr, 0, -1, 0};
    EtxObject* font = FirstRunFont(e.f->instruction, e.font);
    if (!font) return nullptr;
    return EtxSpecialCharCreate(&t, font, e.st ? EtxStateDocInfo(e.st) : nullptr);
}

// The picture of CREATEDATE and SAVEDATE: between the first two quotes after the first at sign.
std::string InfoPicture(const char* arg) {
    // With no at sign the default picture applies; an at sign without a quote gives an empty
    // picture. A missing closing quote takes the rest, and \@ "dd.MM.yy" gives dd.MM.yy.
    const char* at = std::strchr(arg, '@');
    if (!at) return "MM/dd/yyyy h:mm AM/PM";
    const char* q1 = std::strchr(at, '"');
    const char* q2 = q1 ? std::strchr(q1 + 1, '"') : nullptr;
    if (!q1) return std::string();
    return q2 ? std::string(q1 + 1, q2) : std::string(q1 + 1);
}

EtxObject* InfoDate(const Evaluation& e, int32_t itemKind) {
    // The date is worked out afresh only when the flag is set and the document information has the
    // item. Otherwise the text stored in the file is shown.
    if (!InHeaderOrFlagged(e.st)) return StoredResult(e);
    EtxObject* info = e.st->top->slots[38];
    const EtxDateTime* d = EtxDateTimeOf(EtxDocInfoGetItem(info, itemKind));
    if (!d) return StoredResult(e);
    std::tm tm{};
    // The C library counts years from 1900 and months from 0, so March 2004 becomes 104 and 2. The
    // -1 below leaves it to mktime to find out whether daylight saving time applied.
    tm.tm_year = int32_t(d->year) - 1900;
    tm.tm_mon = int32_t(d->month) - 1;
    tm.tm_mday = d->day;
    tm.tm_hour = d->hour;
    tm.tm_min = d->minute;
    tm.tm_sec = d->second;
    tm.tm_isdst = -1;
    const int64_t seconds = int64_t(std::mktime(&tm));
    const std::string picture = InfoPicture(Arg(e));
    // The font comes from the first run of the stored result, so the new date looks like the text
    // it replaces.
    return EtxDateFieldCreate(&seconds, kDatePicture, picture.c_str(), int32_t(picture.size()),
                              FirstRunFont(e.f->storedResult, e.font));
}

EtxObject* DateResult(const Evaluation& e, uint32_t code) {
    if (!e.font) return StoredResult(e);
    std::string format = Arg(e);
    uint16_t style = code == kFieldDate ? kDatePicture : code == kFieldDigitDate ? kDateDigitCodes : kDateCodePairs;
    // The prefix of these fields ends with the opening quote, so the argument begins inside the
    // picture and is cut at the closing one: d.M.yy" \* X leaves d.M.yy. The other two styles take
    // the whole argument as their format.
    if (code == kFieldDate) format = format.substr(0, format.find('"'));
    // The reader state's creation time goes before the clock, which is asked only when there is no
    // state.
    const int64_t t = e.st ? e.st->creationTime : int64_t(std::time(nullptr));
    return EtxDateFieldCreate(&t, style, format.c_str(), int32_t(format.size()), e.font);
}

// A number at s (decimal, or hexadecimal after 0x); p is moved past it.
int32_t Number(const char*& p) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 0);
    // No digits gives -1. Callers treat every negative value as missing, so a number written as
    // negative counts as absent too.
    if (end == p) return -1;
    p = end;
    // A long may be wider than 32 bits, so the value is limited before it is narrowed.
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// For SYMBOL 183 \f "Symbol" \s 10 the code is 183, the face Symbol and the size 200 twips. A font
// is made for these and a run of one character is set in it. Without a usable code or font, the
// stored result is shown.
EtxObject* Symbol(const Evaluation& e) {
    static const int32_t rtlch = Tok("rtlch");
    static const int32_t direction = Prop("rtlch");
    std::string arg = Arg(e);
    const char* p = arg.c_str();
    const int32_t code = Number(p);
    if (code < 0) return StoredResult(e);
    // Only the low byte is kept, so 0xF0B7 and 183 give the same character.
    const char ch = char(code & 0xFF);
    int32_t charset = -1, size = -1;
    std::string face;
    bool hasFace = false;
    // Each position is tried, so switches may come in any order, and a later one replaces an
    // earlier one of its kind.
    for (size_t i = 0; i < arg.size(); ++i) {
        // The number starts one character after the word; the length test keeps that position
        // inside the argument.
        if (arg.compare(i, 7, "quorelc") == 0 && i + 8 < arg.size()) {
            const char* q = arg.c_str() + i + 8;
            charset = Number(q);
        } else if (arg.compare(i, 2, "\\s") == 0) {
            const char* q = arg.c_str() + i + 2;
            const int32_t points = Number(q);
            // No larger than the largest \fs size.
            if (points >= 0) size = std::min(points, 16383) * 20;
        } else if (arg.compare(i, 2, "\\f") == 0) {
            size_t q = arg.find('"', i + 2);
            if (q == std::string::npos) continue;
            // A face without a closing quote runs to the end of the argument.
            const size_t close = arg.find('"', q + 1);
            face = arg.substr(q + 1, close == std::string::npos ? std::string::npos : close - q - 1);
            hasFace = true;
        }
    }
    EtxObject* font = e.font;
    EtxObject* made = nullptr;
    // A new font is needed only for a face or a size. A charset alone leaves the current font in
    // use, as does a missing reader state.
    if ((hasFace || size >= 0) && e.st) {
        EtxCharFormat format{};
        // Starting from the character format in force carries over whatever the switches do not
        // name.
        EtxCopyCharFormat(e.st, &format, 0);
        EtxObject* table = EtxGetSlot(e.st, 4);
        if (size >= 0) format.sizeTwips = size;
        if (charset >= 0) format.charset = charset & 0xFF;
        if (hasFace) {
            // A face missing from the document's font table is added, so that the format can refer
            // to it by number. If that fails, the number stays negative and the format keeps its
            // old font number with the new face name.
            int32_t number = table ? etxofntt_FindByFace(table, face.c_str()) : -1;
            if (number < 0 && table) {
                EtxFontRecord r{};
                r.number = kPropUnset;
                r.charset = uint8_t(charset >= 0 ? charset : format.charset);
                std::strncpy(r.face, face.c_str(), kFaceMax);
                const uint32_t n = etxofntt_AddFont(table, &r);
                number = n == 0xFFFFFFFFu ? -1 : int32_t(n);
            }
            if (number >= 0) format.fontNumber = number;
            // The face field is cut at its size and terminated.
            std::strncpy(format.faceName, face.c_str(), sizeof format.faceName - 1);
            format.faceName[sizeof format.faceName - 1] = 0;
        }
        // On a bidirectional system, right-to-left text whose font is not of family 96 is put in
        // Miriam as font 254. This comes after the switches and so overrides the face they asked
        // for.
        if (EtxSystemIsBidi() && EtxGetProperty(e.st, direction) == rtlch && table &&
            etxofntt_Family(table, format.fontNumber) != 96) {
            std::strncpy(format.faceName, "Miriam", sizeof format.faceName - 1);
            format.fontNumber = 254;
        }
        made = etxofont_Create(&format, table, ColourTableOf(EtxGetSlot(e.st, 3)));
        // If the font cannot be made, the run falls back to the current one, which is borrowed.
        if (made) font = made;
    }
    EtxObject* run = font ? EtxTextRunCreate(&ch, 1, font, 0) : nullptr;
    // Released only after the run has been created from it. The borrowed current font is not
    // touched, as made is null in that case.
    etxobj_Release(made);
    return run ? run : StoredResult(e);
}

// The first word of the argument: an opening quote skipped, ending at a space, a quote or the
// end; a doubled backslash is one.
std::string PictureFileName(const char* arg) {
    while (*arg == ' ') ++arg;
    if (*arg == '"') ++arg;
    std::string name;
    for (const char* p = arg; *p && *p != ' ' && *p != '"'; ++p) {
        // Field text writes a path as C:\\pics\\a.bmp, which becomes C:\pics\a.bmp. Looking one
        // character ahead stays within the text, because the terminator follows the last one.
        if (p[0] == '\\' && p[1] == '\\') ++p;
        name += *p;
    }
    return name;
}

EtxObject* IncludePicture(const Evaluation& e) {
    const std::string name = PictureFileName(Arg(e));
    // The length is limited before the name is copied into the fixed buffer, whose zero fill
    // supplies the terminator.
    if (name.empty() || name.size() >= 260) return StoredResult(e);
    char resolved[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
    std::memcpy(resolved, name.data(), name.size());
    const FLR_FileSpec* document = e.st ? static_cast<const FLR_FileSpec*>(e.st->loadHeader) : nullptr;
    // The buffer goes in with the name as written and is used afterwards as the path that was
    // found.
    if (CFG_LocateXRef(FMT_RTF, document, resolved) != 0) return StoredResult(e);
    // The document names the file: only a regular file is opened, never a device or a pipe.
    struct stat info {};
    if (stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) return StoredResult(e);
    char folder[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {}, file[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
    if (FLR_SplitPath(resolved, folder, file) != 0) return StoredResult(e);
    if (!gPictureOps.linkPicture) return StoredResult(e);
    // The last object of the stored result is handed to the link routine only if it is a picture;
    // otherwise the routine gets null.
    EtxObject* last = e.f->storedResult ? etxobj_LastChild(e.f->storedResult) : nullptr;
    EtxObject* picture = gPictureOps.linkPicture(last && last->kind == kPicture ? last : nullptr, folder, file, e.st);
    return picture ? picture : StoredResult(e);
}

EtxObject* FileName(const Evaluation& e) {
    const auto* document = e.st ? static_cast<const FLR_FileSpec*>(e.st->loadHeader) : nullptr;
    EtxObject* font = FirstRunFont(e.f->storedResult, e.font);
    if (!InHeaderOrFlagged(e.st) || !document || !font) return StoredResult(e);
    // The name is a fixed array that may be filled to its end, so the count is bounded by its
    // size.
    const size_t n = strnlen(document->name, sizeof document->name);
    EtxObject* list = etxgroup_Create();
    EtxObject* run = list && n ? EtxTextRunCreate(document->name, int32_t(n), font, 0) : nullptr;
    // An empty name makes no run and ends here too, with the stored result. On success the list
    // has taken over the run, so only the list is returned.
    if (!run || etxobj_AppendChild(list, run) != 0) {
        etxobj_Release(run);
        etxobj_Release(list);
        return StoredResult(e);
    }
    return list;
}

EtxObject* FormField(const Evaluation& e) {
    EtxObject* form = FindKind(e.f->instruction, kFormField);
    // The instruction's reference passes to the field.
    if (!form) return nullptr;
    // The form field is moved out of the instruction, not copied, so a second evaluation would no
    // longer find it.
    etxobj_Unlink(form);
    return form;
}

EtxObject* Embedded(const Evaluation& e, int32_t mode) {
    EtxObject* r = StoredResult(e);
    if (gPictureOps.setMode && r)
        for (EtxObject* o = etxobj_WalkNextRaw(r); o && o != r; o = etxobj_WalkNextRaw(o)) {
            // The raw walk can run on past the end of the result. Climbing the parents shows
            // whether the object still lies below it, and the first one that does not ends the
            // loop.
            EtxObject* up = o;
            while (up && up != r) up = up->parent;
            if (!up) break;
            if (o->kind == kPicture) gPictureOps.setMode(o, mode);
        }
    return r;
}

// The instruction's words, split at spaces and backslashes.
std::vector<std::string> AdvanceWords(const EtxField* f) {
    EtxObject* joined = EtxListJoinText(f->instruction);
    const char* text = EtxStringText(joined);
    std::vector<std::string> words;
    std::string w;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ' ' || *c == '\\') {
            if (!w.empty()) words.push_back(w), w.clear();
        } else {
            w += *c;
        }
    }
    if (!w.empty()) words.push_back(w);
    etxobj_Release(joined);
    return words;
}

// Joins the instruction's text, classifies it and lets the code choose how the result is made.
// Every branch hands over a reference, which the field keeps. The flags, instruction and stored
// result must be in place before the call.
void Evaluate(EtxObject* field, EtxReaderState* st) {
    EtxField* f = FieldOf(field);
    Evaluation e{field, f, st, st ? EtxGetSlot(st, 6) : nullptr, std::string(), 0};
    // An empty or missing instruction keeps this code and so shows the stored result.
    f->code = kFieldStored;
    if (f->instruction) {
        EtxObject* joined = EtxListJoinText(f->instruction);
        if (const char* t = EtxStringText(joined)) e.text.assign(t, size_t(std::max(0, EtxStringLength(joined))));
        etxobj_Release(joined);
    }
    if (!e.text.empty()) f->code = EtxFieldClassify(e.text.data(), int32_t(e.text.size()), &e.argument);
    EtxObject* result = nullptr;
    switch (f->code) {
    case kFieldDate: case kFieldDigitDate: case kFieldCodePairDate: result = DateResult(e, f->code); break;
    case kFieldCreateDate: result = InfoDate(e, 8); break;
    case kFieldSaveDate: result = InfoDate(e, 33); break;
    case kFieldPage: result = Special(e, "chpgn"); break;
    case kFieldLastPage: result = Special(e, "quorellastpage"); break;
    // Unlike the last-page reference above, this one needs the state's flag and otherwise keeps
    // the number stored in the file.
    case kFieldNumPages: result = InHeaderOrFlagged(st) ? Special(e, "quorellastpage") : StoredResult(e); break;
    case kFieldSymbol: result = Symbol(e); break;
    case kFieldIncludePicture: result = IncludePicture(e); break;
    case kFieldFileName: result = FileName(e); break;
    case kFieldCheckBox: case kFieldDropDown: result = FormField(e); break;
    case kFieldEquation: result = Embedded(e, 2); break;
    case kFieldSpreadsheet: result = Embedded(e, 1); break;
    // These have no visible result. ADVANCE takes effect through EtxFieldExtent instead.
    case kFieldSet: case kFieldAdvance: break;
    default: result = StoredResult(e); break;
    }
    f->result = result;
    Attach(field, result);
}

}  // namespace

void FillFieldRoutines(KindRoutines* t) {
    t[kField].release = FieldRelease;
    t[kField].copy = FieldCopy;
    t[kField].firstChild = FieldFirst;
    t[kField].lastChild = FieldFirst;
    t[kField].appendChild = FieldAppend;
    t[kField].prependChild = FieldPrepend;
    t[kField].resetLayout = FieldReset;
    t[kField].getBox = FieldBox;
    // Form and date fields occur as results of fields, so their routines are entered along with
    // the field's own.
    FillFormFieldRoutines(t);
    FillDateFieldRoutines(t);
}

uint32_t EtxFieldClassify(char* s, int32_t n, int32_t* argument) {
    int32_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    for (const PrefixCode& p : kPrefixes) {
        if (!Prefix(s + i, n - i, p.prefix)) continue;
        // The argument starts after the prefix and any spaces. For two spaces and then TIME \@
        // "HH:mm", i is 2 and the prefix 9 long, so the argument is at 11, on the first H.
        int32_t at = i + int32_t(std::strlen(p.prefix));
        while (at < n && s[at] == ' ') ++at;
        if (argument) *argument = at;
        // The entry is recognised by its text, because its code in the table is shared with
        // PRINTDATE.
        return std::strcmp(p.prefix, "DOCPROPERTY") == 0 ? DocProperty(s, n, at) : p.code;
    }
    // Without a match, the whole instruction after its leading spaces is the argument.
    if (argument) *argument = i;
    return kFieldStored;
}

EtxObject* EtxFieldCreate(EtxObject* instruction, EtxObject* storedResult, EtxReaderState* st) {
    EtxObject* o = etxobj_Create(kField, int32_t(sizeof(EtxField)));
    if (!o) return nullptr;
    EtxField* f = FieldOf(o);
    // The order is the layout of the flags: word i sets bit i. StoredResult tests these bits by
    // value, so the words cannot be rearranged on their own.
    static const int32_t words[4] = {Prop("fldpriv"), Prop("flddirty"), Prop("fldlock"), Prop("fldedit")};
    for (int i = 0; i < 4; ++i)
        if (st && Given(EtxGetProperty(st, words[i]))) f->flags |= 1u << i;
    // The field adds its own references; the caller keeps those it passed in.
    f->instruction = etxobj_Clone(instruction);
    f->storedResult = etxobj_Clone(storedResult);
    Evaluate(o, st);
    return o;
}

int32_t EtxFieldAdvanceDirection(EtxObject* field) {
    EtxField* f = FieldOf(field);
    if (!f || f->code != kFieldAdvance || !f->instruction) return 0;
    const std::vector<std::string> words = AdvanceWords(f);
    // The prefix test ignores case, and the length of 7 makes it a whole-word match, so ADVANCED
    // is refused.
    if (words.size() < 2 || !Prefix(words[0].c_str(), int32_t(words[0].size()), "ADVANCE") || words[0].size() != 7)
        return 0;
    // Only the first letter of the second word counts, in either case. Words are never empty, so
    // it is there to read.
    switch (words[1][0] | 0x20) {
    case 'u': return 4;
    case 'd': return 1;
    case 'l': return 2;
    case 'r': return 3;
    case 'x': return 5;
    case 'y': return 6;
    default: return 0;
    }
}

const EtxBox* EtxFieldExtent(EtxObject* field, EtxObject* anchor, int32_t measuring, const EtxLayoutState* st,
                             const EtxLayoutContext* ctx) {
    EtxField* f = FieldOf(field);
    if (!f) return nullptr;
    // The box belongs to the field and is rebuilt on each call, so a returned pointer shows the
    // latest measurement and not an earlier one.
    f->extent = EtxBox{};
    if (f->code != kFieldAdvance || !f->instruction) return &f->extent;
    const int32_t direction = EtxFieldAdvanceDirection(field);
    // The distance is the word after the direction's word.
    const std::vector<std::string> words = AdvanceWords(f);
    int64_t points = words.size() >= 3 ? std::strtoll(words[2].c_str(), nullptr, 10) : 0;
    // A missing or negative distance moves nothing.
    if (points < 0) points = 0;
    // Distances saturate instead of overflowing, at what a layout's sums of heights can hold.
    const int32_t twips = int32_t(std::min<int64_t>(points, kAdvanceMaxPoints) * 20);
    // Moving up by 12 points adds 240 twips below the line, and moving down adds them above it.
    // Left, right and x leave the box empty.
    if (direction == 4) {
        f->extent.descent = twips;
    } else if (direction == 1) {
        f->extent.ascent = twips;
    } else if (direction == 6 && !measuring && st && ctx && (ctx->mode & 3) != 1) {
        (void)anchor;  // the anchor paragraph's first-line metric: 0 without a paragraph anchor
        // The ascent is what remains from the line's top to the wanted position: 2000 twips with
        // the line at 1500 gives 500, and with the line at 2400 gives -400. The 64-bit sum cannot
        // overflow before it is clamped.
        f->extent.ascent = int32_t(std::clamp<int64_t>(int64_t(0) - st->lineTop + twips, INT32_MIN, INT32_MAX));
    }
    return &f->extent;
}

// Affects fields made afterwards. Existing ones keep their results, since a field is evaluated
// only at creation.
void SetEtxFieldPictureServices(const EtxFieldPictureServices& given, EtxFieldPictureServices* previous) {
    vx::MergeServices(gPictureOps, given, kDefaultPictureOps, previous);
}

}  // namespace etx
