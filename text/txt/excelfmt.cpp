// Excel number formats: the per-workbook table of format texts from FORMAT records and the
// built-in set, compiled on first use into sections of one-byte codes, and the rendering of a
// cell's value or text through them, as tokens or as plain text.
#include "excel.h"
#include "wrd97ids.h"

#include "os/text.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// Turns Excel format texts into chains of sections, each a short program of one-byte codes, and
// writes numbers, dates, fractions and cell texts by running them. Format records and built-in
// texts land in a table that grows on demand; an entry is compiled when it is first looked up, and
// Imply then gives its sections their default conditions. XLS_FmtNumber takes the first section
// whose condition holds and passes it to one renderer, while the text functions use the entry's
// text section. Output goes through Out, as tokens or into a character buffer. Day and month names
// are shared by all tables and loaded again after a table is created.
constexpr uint16_t kGrow = 128;
// Marks a section without a colour. Bracket limits parsed colour numbers to 0xFFFE, so none can be
// mistaken for it.
constexpr uint16_t kNoColour = 0xFFFF;
// Stands in for the word General inside a format. The part after the semicolon is a text section,
// so such a format handles text as well.
const char kGeneral[] = "#.######;@";

// Index to text; empty where the index has none.
const char* const kStandard[50] = {
    "#.######;@", "0", "0.00", "#,##0", "#,##0.00", "($#,##0_);($#,##0)", "($#,##0_);[Red]($#,##0)",
    "($#,##0.00_);($#,##0.00)", "($#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/?\?",
    nullptr, "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yyyy h:mm",
    nullptr, nullptr, nullptr, nullptr, "m/d/yyyy h:mm", "h:mm AM/PM", "h:mm", "h:mm:ss AM/PM", nullptr, "0.00%", "0%",
    "# ?/?", "# ?\?/?\?", nullptr, "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)",
    "#,##0.00_);[Red](#,##0.00)", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)", "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", "mm:ss", "h:mm:ss", "mm:ss.0", "##0.0E+0", "0"};

// Gives the built-in text for an index, or null where there is none. A pocket table overrides some
// indexes and shares the rest: index 3 is "#,##0.00" there and "#,##0" elsewhere.
const char* Builtin(uint16_t index, bool pocket) {
    if (index >= 50) return nullptr;
    if (pocket) {
        switch (index) {
        case 1: case 49: return "0.00";
        case 3: return "#,##0.00";
        case 5: return "#,##0";
        case 7: return "#.######;@";
        case 37: return "0.00E+00";
        case 39: return "0";
        case 40: return "h:mm:ss";
        case 41: return "mm:ss";
        default: break;
        }
    }
    return kStandard[index];
}

// The date and time names, loaded from the language file on the first rendering after a table
// is made.
struct Names {
    // XLS_FmtTableCreate clears this and the next XLS_FmtNumber call loads the names again.
    bool loaded;
    // The sizes include the terminator, so a short name has up to three bytes and a long one up to
    // nine. Longer strings are cut when loaded.
    char shortDays[7][4], days[7][10], shortMonths[12][4], months[12][10], designators[4][3];  // am pm AM PM
};
Names gNames{};

// ---- Compiling ----

struct Compiler {
    // The section being filled. Its code block holds 256 bytes and every writer below checks that
    // limit.
    ExcelFormatSection* s;
    int32_t at = 0;     // bytes of code written
    int32_t run = -1;   // the open literal run's header
    bool fraction = false;  // after the point
    // True when the item just compiled was a digit placeholder. A comma means grouping or scaling
    // only in that position.
    bool placeholder = false;
    // Once an hour has been seen, every later m in the section means minutes.
    bool hour = false;
    bool afterSlash = false;

    void Close() { run = -1; }
    // Ends the open literal run, so that the next literal byte starts a new header. Once the block
    // is full, further codes are dropped.
    void Code(uint8_t c) {
        Close();
        if (at < 256) s->code[at++] = c;
    }
    // Writes both bytes or neither. A lone '*' or '_' would make every walker of the codes skip
    // one byte too many.
    void Code2(uint8_t a, uint8_t b) {
        Close();
        if (at + 2 <= 256) s->code[at++] = a, s->code[at++] = b;
    }
    void Literal(uint8_t c) {
        // A literal run is a header of 0x80 plus its length, followed by the bytes, so "ab"
        // becomes 0x82, 'a', 'b'. The header is raised in place for each byte added.
        if (run >= 0 && s->code[run] < 0xFF && at < 256) {
            ++s->code[run];
            s->code[at++] = c;
            return;
        }
        // A full run (127 bytes) starts another; nothing is written past the code block.
        if (at + 2 > 256) return;
        run = at;
        s->code[at++] = 0x81;
        s->code[at++] = c;
    }
    void Placeholder(uint8_t c) {
        Code(c);
        // The counts drive the layout in RenderSection: "#,##0.00" has four integer digits and two
        // decimals. The decimal count is also the precision to which the value is rounded.
        if (fraction) ++s->fracDigits;
        else ++s->intDigits;
        if (afterSlash && s->denominatorDigits < 255) ++s->denominatorDigits;
        placeholder = true;
    }
};

bool Has(const uint8_t* text, int32_t length, int32_t from, const char* what) {
    const int32_t n = int32_t(std::strlen(what));
    for (int32_t i = from; i + n <= length; ++i)
        if (std::memcmp(text + i, what, size_t(n)) == 0) return true;
    return false;
}

// The bounds test comes first, so a word that would run past the end of the text is no match and
// no byte beyond it is read.
bool StartsNoCase(const uint8_t* text, int32_t length, int32_t at, const char* word) {
    const int32_t n = int32_t(std::strlen(word));
    if (at + n > length) return false;
    for (int32_t i = 0; i < n; ++i)
        if (std::tolower(text[at + i]) != std::tolower(uint8_t(word[i]))) return false;
    return true;
}

// Counts how often c repeats from this position, up to the given limit. The text is lowered before
// comparing, so c must be passed in lower case.
int32_t Run(const uint8_t* text, int32_t length, int32_t at, uint8_t c, int32_t most) {
    int32_t n = 0;
    while (at + n < length && n < most && std::tolower(text[at + n]) == c) ++n;
    return n;
}

// Walks the codes: f(position, code) for every code that is not literal bytes or the byte
// after `*` and `_`.
template <class F> void EachCode(const ExcelFormatSection* s, F f) {
    for (int32_t i = 0; i < s->codeLength;) {
        const uint8_t c = s->code[i];
        // Skipping a run by its length keeps literal bytes such as 'A' or '0' from being taken for
        // codes.
        if (c > 0x80) {
            i += 1 + (c - 0x80);
        } else if (c == '*' || c == '_') {
            i += 2;
        } else {
            f(i, c);
            ++i;
        }
    }
}

// Goes through EachCode, so an 'A' inside quoted text does not turn the section into a twelve-hour
// clock.
bool HasAmPm(const ExcelFormatSection* s) {
    bool any = false;
    EachCode(s, [&](int32_t, uint8_t c) { any |= c == 'A' || c == 'P' || c == 'a' || c == 'p'; });
    return any;
}

// A bracket at text[i] == '['; returns the index after what it consumed.
int32_t Bracket(Compiler& k, const uint8_t* text, int32_t length, int32_t i) {
    ExcelFormatSection* s = k.s;
    int32_t close = i + 1;
    while (close < length && text[close] != ']') ++close;
    const int32_t inner = close - i - 1;
    const bool closed = close < length;
    // Elapsed time is one or two equal letters in brackets. "[h]" gives code 15 and "[hh]" gives
    // 16; minutes start at 19 and seconds at 23.
    if (closed && inner >= 1 && inner <= 2) {
        const uint8_t c = uint8_t(std::tolower(text[i + 1]));
        if ((c == 'h' || c == 'm' || c == 's') && (inner == 1 || std::tolower(text[i + 2]) == c)) {
            const uint8_t base = c == 'h' ? 15 : c == 'm' ? 19 : 23;
            k.Code(uint8_t(base + (inner == 2)));
            s->isDate = 1;
            if (c == 'h') k.hour = true;
            return close + 1;
        }
    }
    static const char* const kColours[8] = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "White", "Yellow"};
    if (closed) {
        // The length must match as well as the letters, so a longer word that merely begins with a
        // colour name is not accepted.
        for (int32_t c = 0; c < 8; ++c)
            if (inner == int32_t(std::strlen(kColours[c])) && StartsNoCase(text, length, i + 1, kColours[c])) {
                s->colour = uint16_t(c);
                return close + 1;
            }
        if (inner > 5 && StartsNoCase(text, length, i + 1, "Color")) {
            int32_t n = 0;
            // Reads the digits after "Color", so "[Color12]" gives 12. The bound on n stops the
            // loop long before the multiplication could overflow.
            for (int32_t j = i + 6; j < close && std::isdigit(text[j]) && n < 100000; ++j) n = n * 10 + (text[j] - '0');
            s->colour = uint16_t(std::min(n, 0xFFFE));
            return close + 1;
        }
        // Two-character operators come before the single ones. Otherwise "[>=5]" would match ">"
        // and the number would be read from "=5". These codes are even; Imply uses the odd ones
        // for default conditions.
        static const struct { const char* op; uint8_t code; } kOps[6] = {{">=", 8}, {"<=", 10}, {"<>", 12}, {">", 4}, {"<", 2}, {"=", 6}};
        for (const auto& op : kOps) {
            const int32_t n = int32_t(std::strlen(op.op));
            if (inner > n && std::memcmp(text + i + 1, op.op, size_t(n)) == 0) {
                // The number is copied so that strtod finds a terminator, because the format text
                // has none of its own.
                char number[64] = {};
                const int32_t m = std::min<int32_t>(inner - n, 63);
                std::memcpy(number, text + i + 1 + n, size_t(m));
                s->condition = op.code;
                s->threshold = std::strtod(number, nullptr);
                if (!std::isfinite(s->threshold)) s->threshold = 0;
                return close + 1;
            }
        }
    }
    // A currency bracket is kept as the literal "[$", the symbol and "]", and the part from '-' on
    // is dropped: "[$EUR-407]" becomes "[$EUR]". RenderSection recognises this form and writes the
    // symbol alone.
    if (i + 1 < length && text[i + 1] == '$') {
        k.Literal('[');
        k.Literal('$');
        int32_t j = i + 2;
        for (; j < length && text[j] != '-' && text[j] != ']'; ++j) k.Literal(text[j]);
        k.Literal(']');
        while (j < length && text[j] != ']') ++j;
        return j < length ? j + 1 : j;
    }
    // An unknown bracket gives up one byte as text, and its contents are then compiled like any
    // other characters.
    k.Literal('[');
    return i + 1;
}

// One section from text[from]; the rest after a ';' becomes the next.
void Derive(ExcelFormatSection* s);

// Compiles up to the next ';' and calls itself for what follows. The caller owns the returned
// chain and releases it with XLS_FmtFreeSections. If memory runs out the chain ends at that point,
// and a null result means that not even the first section could be made.
ExcelFormatSection* CompileSection(const uint8_t* text, int32_t length, int32_t from, int32_t depth) {
    auto* s = static_cast<ExcelFormatSection*>(RMM_Calloc(1, sizeof(ExcelFormatSection)));
    if (!s) return nullptr;
    s->colour = kNoColour;
    Compiler k{s};
    bool general = false;
    int32_t i = from;
    int32_t rest = -1;  // where the next section starts
    while (i < length) {
        const uint8_t c = text[i];
        // The flag is taken and cleared for each item, so the comma case sees just its direct
        // predecessor.
        const bool wasPlaceholder = k.placeholder;
        k.placeholder = false;
        if (c == ';') {
            // A semicolon at the very end of the text opens no further section.
            if (i + 1 < length) rest = i + 1;
            break;
        }
        switch (c) {
        case '0': case '#':
            k.Placeholder(c);
            ++i;
            continue;
        case '?':
            k.Placeholder(c);
            if (Has(text, length, i, "?/?")) s->isFraction = 1;
            ++i;
            continue;
        case '.':
            // In a date the point is plain text. This is how "mm:ss.0" keeps its point and leaves
            // the 0 as a code for tenths of a second.
            if (!s->isDate) {
                k.Code('.');
                k.fraction = true;
            } else {
                k.Literal('.');
            }
            ++i;
            continue;
        case ',':
            if (wasPlaceholder) {
                const uint8_t next = i + 1 < length ? text[i + 1] : 0;
                // Commas after the last digit scale the value, and the whole run is counted at its
                // first comma. "0,," gives 2, so 5000000 is shown as 5. The count is nonzero from
                // then on, so the second comma does not count the run again.
                if (next != '0' && next != '#' && s->scaleCommas == 0) {
                    int32_t n = 0;
                    while (i + n < length && text[i + n] == ',') ++n;
                    s->scaleCommas = uint8_t(std::min(n, 255));
                }
                if (next == '0' || next == '#' || next == '?') {
                    // A grouping comma stays in the codes as a literal in front of its
                    // placeholder. Derive finds grouping by that pair of bytes.
                    k.Literal(',');
                } else {
                    k.placeholder = true;
                }
                ++i;
                continue;
            }
            k.Literal(',');
            ++i;
            continue;
        case '%':
            k.Literal('%');
            // The sign itself is printed as text. The flag makes the renderer multiply by 100
            // once, however many percent signs there are.
            s->isPercent = 1;
            ++i;
            continue;
        case '"': {
            uint8_t quoted[256];
            int32_t j = i + 1, taken = 0;
            // Zero bytes inside the quotes are left out, and text beyond the buffer's 256 bytes is
            // dropped. A missing closing quote takes everything to the end of the format.
            for (; j < length && text[j] != '"'; ++j)
                if (text[j] != 0 && taken < int32_t(sizeof quoted)) quoted[taken++] = text[j];
            // The euro sign as a 16-bit unit becomes its one code-page byte.
            if (taken == 2 && quoted[0] == 0xAC && quoted[1] == 0x20) quoted[0] = 0x80, taken = 1;
            for (int32_t q = 0; q < taken; ++q) k.Literal(quoted[q]);
            i = j < length ? j + 1 : j;
            continue;
        }
        case '\\':
            // The byte after a backslash loses any special meaning. A backslash that ends the text
            // stands for itself.
            k.Literal(i + 1 < length ? text[i + 1] : '\\');
            i += i + 1 < length ? 2 : 1;
            continue;
        case '_': case '*':
            if (i + 1 < length) {
                k.Code2(c, text[i + 1]);
                i += 2;
            } else {
                k.Literal(c);
                ++i;
            }
            continue;
        case 'E': case 'e':
            k.Literal(c);
            // Only "E+" sets the exponent flag, and a section with the flag is written by Fallback
            // whatever else it contains.
            if (i + 1 < length && text[i + 1] == '+') {
                k.Code('e');
                s->hasExponent = 1;
                i += 2;
            } else {
                ++i;
            }
            continue;
        case '@':
            k.Code('@');
            // Condition 1 marks a text section: Holds refuses it for every number, and Imply picks
            // the first one as the entry's text section. A comparison already given in brackets is
            // kept.
            if (s->condition == 0) s->condition = 1;
            ++i;
            continue;
        case '[':
            i = Bracket(k, text, length, i);
            continue;
        case '/':
            k.Literal('/');
            k.afterSlash = true;
            ++i;
            continue;
        default: break;
        }
        if (StartsNoCase(text, length, i, "General")) {
            // The rest gives way to the built-in text of index 0, in this same section.
            general = true;
            // Codes written before the word stay, and everything after it in the old text is
            // dropped. Scanning restarts at 0 in a text that does not contain the word, so this
            // cannot repeat without end.
            text = reinterpret_cast<const uint8_t*>(kGeneral);
            length = int32_t(sizeof kGeneral - 1);
            i = 0;
            continue;
        }
        const uint8_t lower = uint8_t(std::tolower(c));
        // Both halves of "AM/PM" compile to the code 'A' with a literal slash between them.
        // RenderDate stops at the first, so the second is not printed.
        if ((c == 'A' || c == 'P') && i + 1 < length && text[i + 1] == 'M') {
            k.Code('A');
            i += 2;
            continue;
        }
        if ((c == 'a' || c == 'p') && i + 1 < length && text[i + 1] == 'm') {
            k.Code('a');
            i += 2;
            continue;
        }
        if (c == 'A' || c == 'P') {
            k.Code('P');
            ++i;
            continue;
        }
        if (c == 'a' || c == 'p') {
            k.Code('p');
            ++i;
            continue;
        }
        if (lower == 'y') {
            int32_t n = Run(text, length, i, 'y', 4);
            i += n;
            // A full year is a pair of 10 codes and a two-digit year a single one. "yyyy" gives
            // 10, 10 and "yy" gives 10; a lone y gives 9.
            for (; n >= 2; n -= 2) k.Code(10);
            if (n == 1) k.Code(9);
            s->isDate = 1;
            continue;
        }
        if (lower == 'd') {
            const int32_t n = Run(text, length, i, 'd', 4);
            // Indexed by the number of letters: one or two give the day number, three the short
            // name (8) and four the full name (7).
            static constexpr uint8_t kDay[5] = {0, 5, 6, 8, 7};
            k.Code(kDay[n]);
            i += n;
            s->isDate = 1;
            continue;
        }
        if (lower == 'm') {
            // The letter m is a minute after an hour, or when an s stands two or three places on.
            // The two distances cover "m:s" and "mm:ss", where no hour has been seen.
            const bool minute = k.hour || (i + 2 < length && std::tolower(text[i + 2]) == 's') ||
                                (i + 3 < length && std::tolower(text[i + 3]) == 's');
            if (minute) {
                const int32_t n = Run(text, length, i, 'm', 2);
                k.Code(n == 1 ? 17 : 18);
                i += n;
            } else {
                const int32_t n = Run(text, length, i, 'm', 5);
                // One to four letters give the number, the padded number, the short name and the
                // full name. Five letters give code 1 followed by 3, which RenderDate reads as the
                // first letter of the name.
                static constexpr uint8_t kMonth[5] = {3, 4, 2, 1, 1};
                k.Code(kMonth[n - 1]);
                if (n == 5) k.Code(3);
                i += n;
            }
            s->isDate = 1;
            continue;
        }
        if (lower == 'h') {
            const int32_t n = Run(text, length, i, 'h', 2);
            k.Code(n == 1 ? 13 : 14);
            k.hour = true;
            i += n;
            s->isDate = 1;
            continue;
        }
        if (lower == 's') {
            const int32_t n = Run(text, length, i, 's', 2);
            k.Code(n == 1 ? 21 : 22);
            i += n;
            s->isDate = 1;
            continue;
        }
        k.Literal(c);
        ++i;
    }
    s->codeLength = int16_t(k.at);
    // A designator usually follows the hour, so this waits until the whole section is compiled.
    // Codes 13 and 14 then become 11 and 12, and "h:mm AM/PM" starts with 11.
    if ((s->hasAmPm = HasAmPm(s)))
        for (int32_t j = 0; j < s->codeLength;) {
            const uint8_t c = s->code[j];
            if (c > 0x80) j += 1 + (c - 0x80);
            else if (c == '*' || c == '_') j += 2;
            else {
                if (c == 13 || c == 14) s->code[j] = uint8_t(c - 2);
                ++j;
            }
        }
    // Runs after the hour codes are final, because its hour flag looks for code 13.
    Derive(s);
    // A format of hundreds of sections is no format: the chain stops at 64.
    if (rest >= 0 && depth < 64) {
        // If General was met, text and length already refer to the substitute, and rest is an
        // index into that same text.
        s->next = CompileSection(text, length, rest, depth + 1);
        // The section that General brings along takes over the colour, so "[Red]General" colours
        // texts as well as numbers.
        if (general && s->next) s->next->colour = s->colour;
    }
    return s;
}

// Fills in the conditions that a format leaves open. The odd codes compare with the threshold,
// which is 0 from the zeroed allocation. A format with a single numeric section keeps condition 0
// and accepts every number.
void Imply(ExcelFormatEntry* e) {
    ExcelFormatSection* a = e->sections;
    if (!a) return;
    if (a->condition == 0) {
        ExcelFormatSection* b = a->next;
        if (b && b->condition == 0) {
            ExcelFormatSection* c = b->next;
            if (!c || c->condition != 0) {
                // With two numeric sections the first takes zero and above and the second the
                // negative values.
                a->condition = 9, b->condition = 3;
            } else {
                // Three sections are for positive, negative and zero, and an open fourth is for
                // text. In "0;(0);-" the value -4 fails the first test and meets the second.
                a->condition = 5, b->condition = 3, c->condition = 7;
                if (c->next && c->next->condition == 0) c->next->condition = 1;
            }
        }
    } else {
        // When the first section has a condition, the first open one stays open and catches the
        // remaining numbers. An open section right after it becomes the text section.
        ExcelFormatSection* s = a->next;
        while (s && s->condition != 0) s = s->next;
        if (s && s->next && s->next->condition == 0) s->next->condition = 1;
    }
    for (ExcelFormatSection* s = e->sections; s; s = s->next)
        if (s->condition == 1) {
            e->textSection = s;
            break;
        }
}

// Makes the index usable, growing the table in steps of 128, and returns false when it cannot.
// Growth moves the entries, so a pointer to an entry taken earlier must not be used after this
// call.
bool Room(ExcelFormatTable* t, uint32_t index) {
    if (index > 0xFFFE) return false;
    while (index >= t->capacity) {
        const uint32_t capacity = uint32_t(t->capacity) + kGrow;
        // The capacity is kept in 16 bits. It can reach 65408, the last multiple of 128 that fits,
        // and higher indexes are refused.
        if (capacity > 0xFFFF) return false;
        auto* grown = static_cast<ExcelFormatEntry*>(RMM_Calloc(capacity, sizeof(ExcelFormatEntry)));
        if (!grown) return false;
        // The byte copy moves the texts and sections to the new block along with their pointers.
        // For that reason only the old array is freed, not what its entries own.
        std::memcpy(grown, t->entries, sizeof(ExcelFormatEntry) * t->capacity);
        RMM_Free(t->entries);
        t->entries = grown;
        t->capacity = uint16_t(capacity);
    }
    if (index + 1 > t->count) t->count = uint16_t(index + 1);
    return true;
}

void Store(ExcelFormatTable* t, uint32_t index, const uint8_t* text, int32_t length) {
    if (!Room(t, index)) return;
    ExcelFormatEntry* e = &t->entries[index];
    // Clearing also drops the compiled sections and the compiled flag, so the next lookup compiles
    // the new text. An empty text leaves the entry without one, and the built-in format for its
    // index applies.
    XLS_FmtEntryClear(e);
    if (length <= 0) return;
    e->text = static_cast<uint8_t*>(RMM_Calloc(size_t(length), 1));
    if (!e->text) return;
    std::memcpy(e->text, text, size_t(length));
    e->length = uint16_t(length);
}

// ---- Rendering ----

// The target: tokens with their texts in the scratch, or a text pointer.
struct Out {
    // If set, output goes to tokens and the text pointer is not used.
    ExcelTokenBuffer* tokens;
    ExcelScratch* scratch;
    char** text;
    // One past the last byte that may be written. Null means that the caller has ensured enough
    // room.
    char* end;
    // Counts what was offered, including characters that did not fit the text buffer.
    uint32_t written = 0;

    void Chars(const char* p, int32_t n) {
        if (n <= 0) return;
        written += uint32_t(n);
        if (!tokens) {
            if (!text || !*text) return;
            // Text beyond the end is cut without a failure, and the pointer advances by what was
            // actually copied.
            const int32_t room = end ? int32_t(std::min<ptrdiff_t>(n, end - *text)) : n;
            if (room <= 0) return;
            std::memcpy(*text, p, size_t(room));
            *text += room;
            return;
        }
        if (!scratch) return;
        // Queued tokens point into the scratch, so they are flushed before its space is used
        // again. A single piece larger than the whole scratch is cut to its size.
        if (scratch->used + uint32_t(n) > kScratch) {
            XLS_TokFlush(tokens);
            scratch->used = 0;
            if (uint32_t(n) > kScratch) n = int32_t(kScratch);
        }
        char* at = scratch->bytes + scratch->used;
        std::memcpy(at, p, size_t(n));
        scratch->used += uint32_t(n);
        // Characters written one after another join the last run.
        if (tokens->count > 0) {
            // Joining works when the last token ends exactly where the new bytes were placed. Any
            // other token in between forces a new text token.
            EtxToken& last = tokens->tokens[tokens->count - 1];
            if (last.id == ETX_TOKEN_TEXT && static_cast<const char*>(last.text) + last.length == at) {
                last.length += n;
                return;
            }
        }
        XLS_TokAppend(tokens, ETX_TOKEN_TEXT, at, n, 0);
    }
    void Char(char c) { Chars(&c, 1); }
    void Str(const char* s) { Chars(s, int32_t(std::strlen(s))); }
    // Literal bytes of the compiled codes: they live as long as the table.
    void Literal(const uint8_t* p, int32_t n) {
        if (!tokens) return Chars(reinterpret_cast<const char*>(p), n);
        if (n <= 0) return;
        // A number's literal after its digits joins their run in the scratch (a date is one
        // run, not five), when that needs no flush: the reader gathers both alike. A carriage
        // return opening a token starts a paragraph, so it keeps a token of its own.
        if (scratch && tokens->count > 0 && p[0] != 13 && scratch->used + uint32_t(n) <= kScratch) {
            const EtxToken& last = tokens->tokens[tokens->count - 1];
            const char* from = static_cast<const char*>(last.text);
            if (last.id == ETX_TOKEN_TEXT && from >= scratch->bytes && from + last.length == scratch->bytes + scratch->used)
                return Chars(reinterpret_cast<const char*>(p), n);
        }
        written += uint32_t(n);
        XLS_TokAppend(tokens, ETX_TOKEN_TEXT, p, n, 0);
    }
    void Word(int32_t id) {
        if (tokens) XLS_TokAppend(tokens, id, nullptr, 0, -1);
    }
    void Value(int32_t id, int16_t v) {
        if (tokens) XLS_TokAppendValue(tokens, id, v);
    }
    // The token form is the RTF word for a nonbreaking hyphen, which keeps the sign on the same
    // line as its number.
    void Minus() {
        if (tokens) {
            ++written;
            Word(Id("_"));
        } else {
            Char('-');
        }
    }
    // The character whose width should be left blank travels as the word's value: "_)" gives 41.
    // Plain text gets a single space.
    void Blank(uint8_t c) {
        if (tokens) {
            ++written;
            Value(Id("enspace"), int16_t(c));
        } else {
            Char(' ');
        }
    }
};

// The fixed form of v ≥ 0 with d decimals as std::to_chars gives it (rounded from the exact
// binary value, halves to even), for values whose scaled form is below 2^52: the product's
// rounding error comes back exactly from a fused multiply-add, so a half is told apart from
// its neighbours. -1 when v is outside that range or the text passes room.
int32_t FixedDigits(double v, int32_t d, char* out, int32_t room) {
    // Powers of ten up to 10^22 are exact in a double, so the table carries no error of its own
    // and a larger d is refused.
    static const auto kPow = [] {
        std::array<double, 23> t{};
        double p = 1;
        for (double& x : t) x = p, p *= 10;
        return t;
    }();
    if (!(v >= 0) || d < 0 || d >= int32_t(kPow.size())) return -1;
    const double p = kPow[size_t(d)], scaled = v * p;
    if (!(scaled < 4503599627370496.0)) return -1;
    // The fused operation gives the exact product less the rounded one. For 2.675 with two
    // decimals the product rounds to 267.5 but the error is negative, so the true value lies below
    // the half and the result is 2.67.
    const double error = std::fma(v, p, -scaled), whole = std::floor(scaled), part = scaled - whole;
    uint64_t n = uint64_t(whole);
    if (part > 0.5 || (part == 0.5 && (error > 0 || (error == 0 && (n & 1))))) ++n;
    // The digits from the right, two at a time (every number cell passes here).
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // Large enough for every case: n has at most 16 digits, and padding to d + 1 places needs at
    // most 23.
    char digits[24];
    char* q = digits + sizeof digits;
    for (; n >= 100; n /= 100) q -= 2, std::memcpy(q, kPairs + 2 * (n % 100), 2);
    if (n >= 10) q -= 2, std::memcpy(q, kPairs + 2 * n, 2);
    else *--q = char('0' + n);
    // Zeros are added in front until one digit stands before the point. For 0.05 with two decimals
    // the digits "5" become "005" and then "0.05".
    int32_t length = int32_t(digits + sizeof digits - q);
    while (length <= d) *--q = '0', ++length;
    if (length + (d > 0 ? 1 : 0) > room) return -1;
    const int32_t integer = length - d;
    std::memcpy(out, q, size_t(integer));
    char* at = out + integer;
    if (d > 0) {
        *at++ = '.';
        std::memcpy(at, q + integer, size_t(d));
        at += d;
    }
    return int32_t(at - out);
}

// |value| with d decimals: the digits, the point, the decimals (d 0: the integer and a point).
int32_t Digits(double value, int32_t d, char* out, int32_t size) {
    // The sign is dropped here and callers write it themselves. NaN and infinity are shown as 0.
    double v = std::fabs(value);
    if (!std::isfinite(v)) v = 0;
    if (d == 0) {
        // Without decimals a half is rounded up before formatting, so 2.5 gives "3." and not the
        // even neighbour.
        v = std::floor(v + 0.5);
    } else {
        d = std::min(d, 30);
        int32_t i = 1;
        // Counts the digits before the point, at least one; 1234 gives 4.
        for (double p = 10; p <= v && i < 400; p *= 10) ++i;
        // The nudge of each magnitude, made once by the same call (every number cell passes here).
        static const auto kNudge = [] {
            std::array<double, 14> t{};
            for (int32_t k = 1; k < 14; ++k) t[size_t(k)] = std::pow(10.0, k - 16);
            return t;
        }();
        // Lifts a value that is a hair below a decimal half because of its binary form. For 1.005
        // with two decimals 10^-15 is added, which gives "1.01" instead of "1.00". With many
        // decimals or large values the nudge could itself become visible, so it is left out.
        if (v != 0 && i < 14 && d < 15 - i) v += kNudge[size_t(i)];
    }
    // The text printf's fixed form gives, written without its formatting machinery (every
    // number cell passes here); a text that does not fit is cut as printf cuts it.
    if (size > 1) {
        // Two bytes are held back, one for the point that follows a text without decimals and one
        // for the terminator.
        if (const int32_t n = FixedDigits(v, d, out, size - 2); n >= 0) {
            char* at = out + n;
            if (d == 0) *at++ = '.';
            *at = 0;
            return int32_t(at - out);
        }
        // Serves values outside the fast path's range, such as those whose scaled form reaches
        // 2^52.
        const auto [end, error] = std::to_chars(out, out + size - 2, v, std::chars_format::fixed, d);
        if (error == std::errc()) {
            char* at = end;
            if (d == 0) *at++ = '.';
            *at = 0;
            return int32_t(at - out);
        }
    }
    if (d == 0) std::snprintf(out, size_t(size), "%.0f.", v);
    else std::snprintf(out, size_t(size), "%.*f", d, v);
    return int32_t(std::strlen(out));
}

// The even codes come from brackets and the odd ones from Imply, and each pair is tested alike.
// Code 1 falls to the default, so a text section takes no number.
bool Holds(const ExcelFormatSection* s, double v) {
    switch (s->condition) {
    case 0: return true;
    case 2: case 3: return v < s->threshold;
    case 4: case 5: return v > s->threshold;
    case 6: case 7: return v == s->threshold;
    case 8: case 9: return v >= s->threshold;
    case 10: case 11: return v <= s->threshold;
    case 12: case 13: return v != s->threshold;
    default: return false;
    }
}

// Writes a number with five decimals when no section applies or when the format has an exponent.
// The text is limited to width characters.
void Fallback(Out& o, double value, int32_t width) {
    char buffer[400];
    if (!std::isfinite(value)) value = 0;
    std::snprintf(buffer, sizeof buffer, "%s", value < 0 ? "-" : "");
    Digits(value, 5, buffer + std::strlen(buffer), int32_t(sizeof buffer - 2));
    int32_t n = int32_t(std::strlen(buffer));
    if (width < 0) width = 0;
    if (n > width) {
        // Decimals may be cut off but integer digits may not. At width 5, 123.456 becomes "123.4",
        // not rounded again; at width 4, -1234.5 becomes "####".
        const int32_t integer = int32_t(std::strchr(buffer, '.') - buffer);
        if (integer > width) {
            for (int32_t k = 0; k < width && k < int32_t(sizeof buffer); ++k) buffer[k] = '#';
        }
        n = std::min<int32_t>(width, int32_t(sizeof buffer));
    }
    o.Chars(buffer, n);
}

void Integer(Out& o, long long n) {
    char b[32];
    // The digits of "%lld", without a format string to read for every date part.
    const auto r = std::to_chars(b, b + sizeof b, n);
    o.Chars(b, int32_t(r.ptr - b));
}

// The best fraction p/q of x in [0, 1) with q at most limit.
void BestFraction(double x, long long limit, long long* p, long long* q) {
    // Continued-fraction convergents with their semiconvergents, the standard best rational
    // approximation within a bound.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    // r is what remains to be expanded. Each step takes its whole part as the next term and goes
    // on with the reciprocal of the rest.
    double r = x;
    long long bestP = 0, bestQ = 1;
    double bestErr = std::fabs(x);
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(r);
        // A huge term means that x has already been matched, and stopping here also keeps the
        // integer products from overflowing.
        if (a > 1e12) break;
        const long long ai = (long long)a;
        const long long p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        // The next convergent would pass the limit, so the best fraction lies between the last
        // two. For 0.3 with limit 9 the exact 3/10 is out of reach and the result is 2/7.
        if (q2 > limit) {
            // The largest semiconvergent within the bound.
            const long long k = q1 ? (limit - q0) / q1 : 0;
            if (k > 0) {
                const long long ps = k * p1 + p0, qs = k * q1 + q0;
                if (std::fabs(x - double(ps) / double(qs)) < bestErr) bestP = ps, bestQ = qs;
            }
            // On a tie the last full convergent wins, as its denominator is not larger than that
            // of the semiconvergent.
            if (q1 > 0 && std::fabs(x - double(p1) / double(q1)) <= std::fabs(x - double(bestP) / double(bestQ)))
                bestP = p1, bestQ = q1;
            break;
        }
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (q1 > 0) {
            const double e = std::fabs(x - double(p1) / double(q1));
            if (e <= bestErr) bestErr = e, bestP = p1, bestQ = q1;
        }
        const double f = r - a;
        // The expansion has ended. Going on would divide by zero or by mere rounding noise.
        if (f < 1e-12) break;
        r = 1 / f;
    }
    *p = bestP, *q = bestQ;
}

// The fraction's shape from the codes: placeholders standing before and after the "/" run,
// a fixed denominator written in it, and whether a whole-part placeholder comes first.
struct FractionShape {
    int32_t numerator = 0, denominator = 0;
    // The denominator written in the format, such as 8 in "# ?/8"; 0 when placeholders stand there
    // instead.
    long long fixed = 0;
    bool whole = false;
};

bool ShapeOf(const ExcelFormatSection* s, FractionShape* f) {
    int32_t slash = -1;
    for (int32_t i = 0; i < s->codeLength;) {
        const uint8_t c = s->code[i];
        if (c > 0x80) {
            // The slash is a literal, so it is found as a run that begins with it. Digits written
            // after it belong to the same run, except 0, which compiles to a placeholder.
            if (s->code[i + 1] == '/' && slash < 0) slash = i;
            i += 1 + (c - 0x80);
        } else {
            i += (c == '*' || c == '_') ? 2 : 1;
        }
    }
    if (slash < 0) return false;
    const auto isPlaceholder = [](uint8_t c) { return c == '0' || c == '#' || c == '?'; };
    int32_t k = slash - 1;
    while (k >= 0 && isPlaceholder(s->code[k])) ++f->numerator, --k;
    // A slash without placeholders directly before it, as in a date, is not a fraction.
    if (f->numerator == 0) return false;
    for (int32_t j = 0; j <= k; ++j)
        if (isPlaceholder(s->code[j])) f->whole = true;
    const int32_t n = s->code[slash] - 0x80;
    // Reading begins at the first code after the slash's run. "?/10" has the run "/1" followed by
    // a 0 code, and the loop below joins them into 10.
    int32_t after = slash + 1 + n;
    long long fixed = 0;
    for (int32_t j = 1; j < n && std::isdigit(s->code[slash + 1 + j]) && fixed < 100000; ++j)
        fixed = fixed * 10 + (s->code[slash + 1 + j] - '0');
    if (fixed == 1)
        // "/1" and the zeros after it: tenths or hundredths.
        while (after < s->codeLength && s->code[after] == '0' && fixed < 100) fixed *= 10, ++after;
    f->fixed = fixed;
    while (after < s->codeLength && isPlaceholder(s->code[after])) ++f->denominator, ++after;
    return f->fixed > 0 || f->denominator > 0;
}

void Spaces(Out& o, int32_t n) {
    for (int32_t k = 0; k < n && k < 64; ++k) o.Char(' ');
}

// With left set the blanks go in front and the number is aligned to the right. A number wider than
// the field is written in full.
void Padded(Out& o, long long n, int32_t width, bool left) {
    char b[32];
    const int32_t len = int32_t(std::to_chars(b, b + sizeof b, n).ptr - b);
    if (left) Spaces(o, width - len);
    o.Chars(b, len);
    if (!left) Spaces(o, width - len);
}

// A fraction laid out as its placeholders stand: the whole part, then the numerator padded to
// its width, "/", the denominator; a value with no fraction keeps the fraction's width blank.
void Fraction(Out& o, const ExcelFormatSection* s, double value, int32_t selector) {
    FractionShape shape;
    shape.numerator = s->fractionNumerator, shape.denominator = s->fractionDenominator;
    shape.fixed = s->fractionFixed, shape.whole = s->fractionWhole != 0;
    // The largest denominator allowed. Selectors 12 and 13 set it directly; otherwise one
    // placeholder allows 9, two allow 99 and more allow 999.
    long long limit = selector == 12 ? 9 : selector == 13 ? 99 : 999;
    if (selector != 12 && selector != 13 && shape.denominator > 0)
        limit = shape.denominator == 1 ? 9 : shape.denominator == 2 ? 99 : 999;
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) value = 0;
    const double a = std::fabs(value);
    long long whole = (long long)std::floor(a);
    long long p = 0, q = 1;
    if (a * double(std::max<long long>(shape.fixed, limit)) >= 9e15) {
        // Too large for a fraction to show: the whole part alone.
        q = std::max<long long>(shape.fixed, 1);
    } else if (shape.fixed > 0) {
        q = shape.fixed;
        // Rounds to the nearest part of the fixed denominator and does not reduce the result: 2.3
        // in eighths gives 18 parts, written as "2 2/8".
        long long n = (long long)std::floor(a * double(q) + 0.5);
        whole = n / q;
        p = n % q;
    } else {
        BestFraction(a - double(whole), limit, &p, &q);
        // The nearest fraction can be a whole one. With limit 9, 4.999 gives 1/1 for its remainder
        // and is shown as 5.
        if (p == q) p = 0, ++whole;
    }
    // Without a placeholder for the whole part everything goes into the numerator, so 2.5 under
    // "?/?" is 5/2. Comparing with a quotient avoids overflow in the product.
    if (!shape.whole && whole < 9000000000000000LL / q) p += whole * q, whole = 0;
    // The sign depends on what will be shown, so a small negative value that rounds to nothing has
    // none.
    if (value < 0 && (whole != 0 || p != 0)) o.Char('-');
    const int32_t width = shape.numerator + 1 + (shape.fixed > 0 ? 0 : shape.denominator);
    if (whole != 0 || p == 0) Integer(o, whole);
    if (p == 0) {
        // Keeps whole numbers in line with fractions in a column: under "# ?/?" a 3 is followed by
        // four blanks, for the space, the numerator, the slash and the denominator.
        if (shape.whole) Spaces(o, 1 + width);
        return;
    }
    if (shape.whole) o.Char(' ');
    // The numerator is padded in front and the denominator behind, so the slashes line up from row
    // to row.
    Padded(o, p, shape.numerator, true);
    o.Char('/');
    if (shape.fixed > 0) Integer(o, q);
    else Padded(o, q, shape.denominator, false);
}

// ---- Dates ----

struct DateRecord {
    // The month counts from 0, the year from 1900 and the weekday from Sunday as 0. The month and
    // weekday index the name tables directly.
    int32_t seconds, minutes, hours, day, month, year, weekday, yearDay;
    long long totalSeconds;  // from serial 0, for elapsed time
};

void CivilFromDays(long long z, int32_t* y, int32_t* m, int32_t* d) {
    // Days from 1970-01-01 to the proleptic Gregorian calendar.
    z += 719468;
    // One era is 400 years or 146097 days. The adjustment for negative z makes the division round
    // down, so days before the epoch land in the right era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March, which puts the leap day at the end of the year. Values 10 and 11
    // are January and February and belong to the next calendar year.
    const long long mp = (5 * doy + 2) / 153;
    *d = int32_t(doy - (153 * mp + 2) / 5 + 1);
    *m = int32_t(mp < 10 ? mp + 3 : mp - 9);
    *y = int32_t(yoe + era * 400 + (*m <= 2));
}

bool FillDate(DateRecord* r, double serial, bool today) {
    std::memset(r, 0, sizeof *r);
    if (today) {
        const std::time_t now = std::time(nullptr);
        // Replaces the cell's value by the current day. 25569 is the serial of 1970-01-01, and the
        // result is a whole day in UTC with no time of day.
        serial = std::floor(double(now) / 86400.0) + 25569;
    }
    // The first test also refuses NaN. When this returns false the record holds zeros and must not
    // be rendered.
    if (!(serial >= 0) || serial > 2958465.0) return false;  // past 9999-12-31
    // Rounds to the nearest second before the split, so a time within half a second of midnight
    // moves to the next day with all its parts consistent.
    long long total = (long long)std::floor(serial * 86400.0 + 0.5);
    r->totalSeconds = total;
    long long days = total / 86400;
    const long long secs = total % 86400;
    r->hours = int32_t(secs / 3600), r->minutes = int32_t(secs / 60 % 60), r->seconds = int32_t(secs % 60);
    int32_t y = 1900, m = 1, d = 0;
    // Excel counts a 29 February 1900 that the calendar does not have. Serials below 60 therefore
    // need a different offset from those above it: 59 is 28 February and 61 is 1 March.
    if (days == 60) {
        m = 2, d = 29;
    } else if (days < 60) {
        if (days == 0) y = 1900, m = 1, d = 0;  // the serial 0: 0 January 1900
        else CivilFromDays(days - 1 - 25567, &y, &m, &d);
    } else {
        CivilFromDays(days - 25569, &y, &m, &d);
    }
    r->day = d, r->month = m - 1, r->year = y - 1900;
    r->weekday = int32_t(((days % 7) + 6) % 7);  // serial 1 is a Sunday
    static constexpr int32_t kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // 1900 is treated as a leap year here as well, to agree with serial 60.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 || y == 1900;
    r->yearDay = kBefore[m - 1] + d - 1 + (leap && m > 2);
    return true;
}

void Two(Out& o, long long n, bool pad) {
    if (pad && n < 10 && n >= 0) o.Char('0');
    Integer(o, n);
}

void RenderDate(Out& o, const ExcelFormatSection* s, double value, uint16_t index, int32_t todayFlag) {
    DateRecord r;
    // A value outside the date range writes nothing at all.
    if (!FillDate(&r, value, todayFlag != 0)) return;
    const bool ampm = s->hasAmPm;
    // Built-in index 46 counts hours as elapsed time although its text has no brackets. A value of
    // 1.5 is shown as 36:00:00 there and as 12:00:00 with the same text at another index.
    const bool elapsedHours = s->elapsedHourCodes || (s->hourCode && index == 46), elapsedMinutes = s->elapsedMinuteCodes;
    const bool pm = r.hours >= 12;
    for (int32_t i = 0; i < s->codeLength;) {
        const uint8_t c = s->code[i];
        if (c > 0x80) {
            const int32_t n = std::min<int32_t>(c - 0x80, s->codeLength - i - 1);
            o.Literal(s->code + i + 1, n);
            i += 1 + (c - 0x80);
            continue;
        }
        // Fill characters have no effect in a date. The code and its character are both skipped.
        if (c == '*') {
            i += 2;
            continue;
        }
        if (c == '_') {
            if (i + 1 < s->codeLength) o.Blank(s->code[i + 1]);
            i += 2;
            continue;
        }
        // Some results need two codes, so the next one is looked at here. A case that uses it
        // advances i once itself, on top of the step at the end of the loop.
        const uint8_t next = i + 1 < s->codeLength ? s->code[i + 1] : 0;
        switch (c) {
        case 1:
            if (next == 3) {
                o.Chars(gNames.months[r.month], 1);
                ++i;
            } else {
                o.Str(gNames.months[r.month]);
            }
            break;
        case 2: o.Str(gNames.shortMonths[r.month]); break;
        case 3: case 4: Two(o, r.month + 1, c == 4); break;
        case 5: case 6: Two(o, r.day, c == 6); break;
        case 7: o.Str(gNames.days[r.weekday]); break;
        case 8: o.Str(gNames.shortDays[r.weekday]); break;
        case 9: Integer(o, r.year + 1900); break;
        case 10:
            if (next == 10) {
                Integer(o, r.year + 1900);
                ++i;
            } else {
                Two(o, (r.year + 1900) % 100, true);
            }
            break;
        case 11: case 12: case 13: case 14: case 15: case 16: {
            long long h = r.hours;
            if (ampm) {
                // On the twelve-hour clock hour 0 is written as 12 and hour 13 as 1.
                if (h == 0) h = 12;
                else if (h > 12) h -= 12;
            } else if ((c == 13 && index == 46) || c == 15 || c == 16) {
                h = r.totalSeconds / 3600;
            }
            Two(o, h, c == 12 || c == 14 || c == 16);
            break;
        }
        case 17: case 18: case 19: case 20: {
            // Bracketed minutes count the whole time: 0.0625 of a day is 5400 seconds, so
            // "[mm]:ss" gives 90:00.
            const long long m = (c == 19 || c == 20) ? r.totalSeconds / 60 : elapsedHours ? r.totalSeconds / 60 % 60 : r.minutes;
            Two(o, m, c == 18 || c == 20);
            break;
        }
        case 21: case 22: case 23: case 24: {
            const long long sec = (c == 23 || c == 24) ? r.totalSeconds : (elapsedHours || elapsedMinutes) ? r.totalSeconds % 60 : r.seconds;
            Two(o, sec, c == 22 || c == 24);
            break;
        }
        // Ends the section at the designator, because the codes that follow still hold the "/PM"
        // half.
        case 'A': case 'P': o.Str(gNames.designators[pm ? 3 : 2]); return;
        case 'a': case 'p': o.Str(gNames.designators[pm ? 1 : 0]); return;
        case '0':
            // Tenths after seconds ("mm:ss.0"): the fraction of the second.
            {
                const double f = value * 86400.0;
                Integer(o, (long long)std::floor((f - std::floor(f)) * 10 + 0.5) % 10);
            }
            break;
        default: break;
        }
        ++i;
    }
}

// ---- Numbers ----

bool CodesHave(const ExcelFormatSection* s, const char* bytes) {
    const int32_t n = int32_t(std::strlen(bytes));
    for (int32_t i = 0; i + n <= s->codeLength; ++i)
        if (std::memcmp(s->code + i, bytes, size_t(n)) == 0) return true;
    return false;
}

void Derive(ExcelFormatSection* s) {
    // The compiled start of the accounting formats: a blank as wide as '(', a dollar sign as a run
    // of one byte, and a fill with spaces.
    static const uint8_t kAccount[6] = {'_', '(', 0x81, '$', '*', ' '};
    s->accounting = s->codeLength >= 6 && std::memcmp(s->code, kAccount, 6) == 0;
    bool hasHash = false;
    EachCode(s, [&](int32_t, uint8_t c) {
        hasHash |= c == '#';
        s->elapsedHourCodes |= c == 15 || c == 16;
        s->hourCode |= c == 13;
        s->elapsedMinuteCodes |= c == 19 || c == 20;
    });
    // In this mode the integer part is written whole and padded with zeros. With a '#' in the
    // section, each placeholder instead takes the digit at its own position.
    s->zeroMode = !hasHash && (s->isPercent || std::memcmp(s->code, "0", 1) >= 0 || CodesHave(s, "0.0"));
    s->groupingCodes = CodesHave(s, ",#");
    // Notes a slash followed by one of the listed digits. The test for a zero byte is needed
    // because strchr also matches the terminator of its list.
    for (int32_t i = 0; i + 1 < s->codeLength; ++i)
        if (s->code[i] == '/' && s->code[i + 1] && std::strchr("12468", s->code[i + 1])) s->fixedSlash = 1;
    // A fraction without a shape of its own is written as one digit over one.
    FractionShape f;
    // ShapeOf may have filled in part of the shape before failing, so the fields are set afresh.
    if (!ShapeOf(s, &f)) f.numerator = f.denominator = 1, f.whole = true;
    s->fractionNumerator = f.numerator, s->fractionDenominator = f.denominator;
    s->fractionFixed = f.fixed, s->fractionWhole = f.whole;
}

void RenderSection(Out& o, const ExcelFormatSection* s, double value, ExcelTokenBuffer* tokens) {
    // Scaling and percent come before the digits are made, so rounding applies to the number as
    // shown. 1234567 under "0.0,," becomes 1.234567 and prints as 1.2.
    for (int32_t k = 0; k < s->scaleCommas; ++k) value /= 1000;
    const bool accounting = s->accounting, zeroMode = s->zeroMode;
    if (s->isPercent) value *= 100;
    char digits[400];
    const int32_t L = Digits(value, s->fracDigits, digits, int32_t(sizeof digits));
    // A value that rounds to zero shows no sign.
    const bool negative = value < 0 && s->condition == 0 && std::strpbrk(digits, "123456789");
    const char* point = std::strchr(digits, '.');
    const int32_t I = point ? int32_t(point - digits) : L;
    int32_t position = 0, W = I;
    bool fewDigits = false, grouping = false, fixed = false;
    int32_t F = 0, G = 0;
    if (!zeroMode) {
        // The number of integer digits beyond the integer placeholders. With "#,##0" the value 12
        // gives -2, so the first two placeholders have no digit and the comma is dropped; 12345
        // gives 1, so the first '#' writes two digits.
        const int32_t E = L - s->intDigits - s->fracDigits - 1;
        position = E;
        fewDigits = E < 0;
        // Needed when the first '#' has to write more than three digits. For 1234567 under
        // "#,##0", F is 1 and G is 1, so it writes "1,234". The format's own comma and the
        // remaining placeholders add ",567".
        if (E + 1 > 3 && s->groupingCodes) {
            grouping = true;
            G = (I - 1) / 3 - 1;
            F = E - 3 * G + 1;
            if (F < 1) F = 1;
        }
        fixed = s->fixedSlash;
    }
    int32_t significant = L;
    // Finds the end of the decimals a '#' may show. For 2.5 under "#.######" the digits are
    // "2.500000" and the end is 3. The bound keeps the zeros of the integer part.
    if (!zeroMode)
        while (significant > I + 1 && digits[significant - 1] == '0') --significant;
    bool signDone = false, firstInteger = true, pendingPoint = false, afterPoint = false;
    auto sign = [&] {
        // Only a section without a condition prints the sign. One chosen for negative values shows
        // them in its own way, for example in parentheses.
        if (!signDone && negative) o.Minus();
        signDone = true;
    };
    auto at = [&](int32_t p) -> const char* { return p >= 0 && p < L ? digits + p : nullptr; };
    // The point waits until a decimal is really written, so 3 under "#.######" prints as "3"
    // without a trailing point.
    auto flushPoint = [&] {
        if (pendingPoint) o.Char('.');
        pendingPoint = false;
    };
    for (int32_t i = 0; i < s->codeLength;) {
        const uint8_t c = s->code[i];
        if (c > 0x80) {
            const int32_t n = std::min<int32_t>(c - 0x80, s->codeLength - i - 1);
            const uint8_t* run = s->code + i + 1;
            i += 1 + (c - 0x80);
            if (n <= 0) continue;
            if (run[0] == ',') {
                // A grouping comma is left out when the number does not reach the placeholder in
                // front of it.
                if (!fewDigits) o.Literal(run, n);
                continue;
            }
            if (fixed && (run[n - 1] == '1' || run[n - 1] == '2' || run[n - 1] == '4' || run[n - 1] == '6' || run[n - 1] == '8')) {
                // The denominator is known by its last digit: a final 6 stands for sixteenths, and
                // a 1 takes its zeros from the codes that follow. In quarters 2.25 gives nine
                // parts, written as "2 1/4".
                long long D = run[n - 1] - '0';
                if (D == 1) {
                    int32_t zeros = 0;
                    while (i + zeros < s->codeLength && s->code[i + zeros] == '0' && zeros < 2) ++zeros;
                    if (zeros == 0) continue;
                    D = zeros == 1 ? 10 : 100;
                    i += zeros;
                } else if (D == 6) {
                    D = 16;
                }
                const double a = std::fabs(value);
                long long nn = (long long)std::floor(std::min(a, 1e15) * double(D) + 0.5);
                const long long w = nn / D;
                nn %= D;
                if (w == 0 && nn == 0) {
                    o.Char('0');
                    continue;
                }
                if (w != 0) {
                    Integer(o, w);
                    o.Char(' ');
                }
                if (nn != 0) {
                    Integer(o, nn);
                    o.Char('/');
                    Integer(o, D);
                }
                continue;
            }
            // Takes the currency symbol out of the "[$" and "]" that Bracket kept around it. What
            // follows the bracket in the same run is ordinary text.
            if (n >= 2 && run[0] == '[' && run[1] == '$') {
                int32_t k = 2;
                for (; k < n && run[k] != ']'; ++k) o.Chars(reinterpret_cast<const char*>(run + k), 1);
                if (k + 1 < n) o.Literal(run + k + 1, n - k - 1);
                continue;
            }
            // The same bracket one byte later, which happens when a space in front of it joined
            // the literal run.
            if (n >= 3 && run[1] == '[' && run[2] == '$') {
                if (run[0] == ' ') o.Char(' ');
                int32_t k = 3;
                for (; k < n && run[k] != ']'; ++k) o.Chars(reinterpret_cast<const char*>(run + k), 1);
                if (k + 1 < n) o.Literal(run + k + 1, n - k - 1);
                continue;
            }
            o.Literal(run, n);
            continue;
        }
        if (c == '_') {
            if (i + 1 < s->codeLength) o.Blank(s->code[i + 1]);
            i += 2;
            continue;
        }
        if (c == '*') {
            // A fill cannot be spelled out in tokens, so a right-aligned tab near the cell's right
            // edge separates the symbol from the number. A cell width of 50 puts the tab at 928.
            if (accounting && tokens && i + 1 < s->codeLength && s->code[i + 1] == ' ' && tokens->cellWidth != 0) {
                o.Word(Id("ql"));
                o.Word(Id("quoreltabd"));
                o.Word(Id("tqr"));
                o.Value(Id("tx"), int16_t(std::clamp(int32_t(tokens->cellWidth) * 20 - 72, -32768, 32767)));
                o.Word(Id("tab"));
            }
            i += 2;
            continue;
        }
        ++i;
        if (c == '.') {
            pendingPoint = true;
            afterPoint = true;
            // Moves past the point in the digit text. Zero mode restarts from the integer length,
            // because placeholders there may outnumber the digits.
            position = (zeroMode ? W : position) + 1;
            continue;
        }
        if (c == '?' && value == 0 && !fixed) {
            // A zero shows no `?` digits but keeps their width.
            o.Blank('0');
            ++position;
            continue;
        }
        if (c == '0' || c == '#' || c == '?') {
            if (!afterPoint) {
                if (fixed && c != '?') continue;
                sign();
                if (zeroMode) {
                    if (c == '0' && firstInteger) {
                        // The integer part, padded with zeros to the placeholders standing
                        // together here.
                        int32_t run = 1;
                        while (i < s->codeLength && s->code[i] == '0') ++run, ++i;
                        for (int32_t k = W; k < run; ++k) o.Char('0');
                        o.Chars(digits, W);
                        // The integer part is complete, so any later integer placeholder finds no
                        // digit left.
                        position = W;
                    } else if (const char* p = at(position); p && position < I) {
                        o.Chars(p, 1);
                        ++position;
                    } else if (c == '?') {
                        o.Char(' ');
                    }
                    firstInteger = false;
                    continue;
                }
                if (c == '#' && firstInteger && position >= 0) {
                    if (grouping) {
                        // Writes the first group of one to three digits, then G full groups with
                        // their commas. Clearing the flag keeps this from happening twice.
                        o.Chars(digits, F);
                        for (int32_t g = 0; g < G; ++g) {
                            o.Char(',');
                            o.Chars(digits + F + 3 * g, 3);
                        }
                        grouping = false;
                    } else {
                        // The first '#' takes all digits that have no placeholder of their own;
                        // the others take one each.
                        o.Chars(digits, std::min(position + 1, L));
                    }
                } else if (c == '0' && firstInteger && position > 0) {
                    // A leading 0 with more digits than placeholders: the whole integer part.
                    o.Chars(digits, std::min(position + 1, I));
                } else if (const char* p = at(position)) {
                    o.Chars(p, 1);
                } else if (c == '0') {
                    // No digit at this position, so the placeholder decides: 0 prints a zero, '?'
                    // a space and '#' nothing. The value 5 under "#000" gives "005".
                    o.Char('0');
                } else if (c == '?') {
                    o.Char(' ');
                }
                firstInteger = false;
                ++position;
                continue;
            }
            if (c == '0') {
                // A 0 after the point prints even when no digit is left, so it brings the point
                // with it.
                flushPoint();
                if (const char* p = at(position)) o.Chars(p, 1);
                else o.Char('0');
            } else if (c == '#') {
                // Trailing zeros are beyond this limit. Neither they nor a point on their account
                // are written.
                if (position < significant) {
                    flushPoint();
                    if (const char* p = at(position)) o.Chars(p, 1);
                }
            } else {
                flushPoint();
                if (position < significant) {
                    if (const char* p = at(position)) o.Chars(p, 1);
                } else {
                    // Keeps the width of a dropped decimal, so that the points of a column stay
                    // aligned.
                    o.Char(' ');
                }
            }
            ++position;
            continue;
        }
    }
}

void LoadIfNeeded() {
    if (!gNames.loaded) XLS_FmtLoadNames();
}

ExcelFormatEntry* EntryOf(ExcelFormatTable* t, uint16_t* index) {
    if (!t) return nullptr;
    // Indexes from 233 up are lowered by 183, so 233 reads entry 50, the first that
    // XLS_FmtAddPocket fills. The caller's variable changes too, and the renderers receive the
    // lowered index.
    if (*index >= 233) *index = uint16_t(*index - 183);
    // A compiled entry needs no room made and no compiling again.
    if (*index < t->count && (t->entries[*index].flags & 1)) return &t->entries[*index];
    if (!Room(t, *index)) return nullptr;
    // The pointer is taken after Room, which may have moved the entries.
    ExcelFormatEntry* e = &t->entries[*index];
    XLS_FmtCompileEntry(t, e, *index);
    return e;
}

void OpenColour(Out& o, const ExcelFormatSection* s) {
    // CloseColour makes the same test, so each group opened here is closed again. The group keeps
    // the colour from reaching the text that follows.
    if (!o.tokens || !s || s->colour == kNoColour) return;
    XLS_TokAppend(o.tokens, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
    o.Value(Id("cf"), int16_t(s->colour));
}

void CloseColour(Out& o, const ExcelFormatSection* s) {
    if (!o.tokens || !s || s->colour == kNoColour) return;
    XLS_TokAppend(o.tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
}

// The cell's text through the text section: `put` writes the text itself.
// put(true) writes it through `@`, put(false) with no text section.
template <class Put> void ThroughTextSection(ExcelFormatTable* t, uint16_t index, ExcelTokenBuffer* tokens, bool plainColour, Put put) {
    ExcelFormatEntry* e = EntryOf(t, &index);
    const ExcelFormatSection* s = e ? e->textSection : nullptr;
    // No scratch is needed here: literals are passed to the tokens straight from the compiled
    // codes, and the cell's text is written by the callback.
    Out o{tokens, nullptr, nullptr, nullptr};
    if (!s) {
        const ExcelFormatSection* first = e ? e->sections : nullptr;
        // Without a text section the first section's colour can still apply. Only XLS_FmtText asks
        // for this.
        const bool colour = plainColour && first && first->colour != kNoColour && tokens;
        if (colour) o.Value(Id("cf"), int16_t(first->colour));
        put(false);
        return;
    }
    OpenColour(o, s);
    for (int32_t i = 0; i < s->codeLength;) {
        const uint8_t c = s->code[i];
        if (c > 0x80) {
            const int32_t n = std::min<int32_t>(c - 0x80, s->codeLength - i - 1);
            o.Literal(s->code + i + 1, n);
            i += 1 + (c - 0x80);
        } else if (c == '@') {
            // The text is written once for every '@' in the section.
            put(true);
            ++i;
        } else if (c == '_') {
            if (i + 1 < s->codeLength) o.Blank(s->code[i + 1]);
            i += 2;
        } else if (c == '*') {
            i += 2;
        } else {
            ++i;
        }
    }
    CloseColour(o, s);
}

template <class Piece> void RichPieces(int32_t length, int32_t runCount, const uint16_t* runs, ExcelFontTable* fonts,
                                       ExcelTokenBuffer* tokens, Piece piece) {
    int32_t from = 0;
    for (int32_t k = 0; k < runCount; ++k) {
        // Runs are pairs of start and font. Holding the start between the last position and the
        // length means that unordered or oversized starts cannot move backwards or read past the
        // text.
        const int32_t start = std::clamp<int32_t>(runs[2 * k], from, length);
        if (start > from) piece(from, start - from);
        // The font changes after the piece before it has been written. It is selected even when
        // that piece is empty, so a run at position 0 works.
        XLS_FontSelect(fonts, runs[2 * k + 1], tokens);
        from = start;
    }
    if (length > from) piece(from, length - from);
}

}  // namespace

ExcelFormatTable* XLS_FmtTableCreate(int32_t pocket) {
    auto* t = static_cast<ExcelFormatTable*>(RMM_Calloc(1, sizeof(ExcelFormatTable)));
    if (!t) return nullptr;
    t->entries = static_cast<ExcelFormatEntry*>(RMM_Calloc(kGrow, sizeof(ExcelFormatEntry)));
    if (!t->entries) {
        RMM_Free(t);
        return nullptr;
    }
    t->capacity = kGrow;
    t->pocket = pocket != 0;
    t->count = pocket ? 50 : 0;
    gNames.loaded = false;
    // Entry 0 gets a text of its own with nine decimals, so its lookups do not reach the shorter
    // built-in one.
    XLS_FmtSetText(t, 0, "#.#########;@");
    if (pocket) t->count = 50;
    return t;
}

void XLS_FmtTableFree(ExcelFormatTable* t) {
    if (!t) return;
    // Goes through the full capacity. Entries that were not used are zeroed, and clearing them
    // does nothing.
    for (uint32_t i = 0; i < t->capacity; ++i) XLS_FmtEntryClear(&t->entries[i]);
    RMM_Free(t->entries);
    RMM_Free(t);
}

void XLS_FmtSetText(ExcelFormatTable* t, uint16_t index, const char* text) {
    if (!t || !text) return;
    Store(t, index, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
}

// Releases what an entry owns and leaves it ready to be filled again. Only the compiled bit is
// cleared; the other flags keep their values.
void XLS_FmtEntryClear(ExcelFormatEntry* e) {
    if (!e) return;
    XLS_FmtFreeSections(e->sections);
    RMM_Free(e->text);
    e->flags &= ~1u;
    e->text = nullptr;
    e->length = 0;
    e->sections = nullptr;
    e->textSection = nullptr;
}

void XLS_FmtFreeSections(ExcelFormatSection* s) {
    while (s) {
        // The link is read before its section is freed.
        ExcelFormatSection* next = s->next;
        RMM_Free(s);
        s = next;
    }
}

void XLS_FmtAddBiff5(ExcelFormatTable* t, OBJ_Object* h, uint16_t recordLength) {
    uint8_t head[3];
    if (!t || recordLength < 3 || !ReadExact(h, head, 3)) {
        // A record that is too short or unwanted is stepped over, so that reading goes on at the
        // next one.
        Skip(h, recordLength);
        return;
    }
    // The stated length is limited to what the record still holds. It comes from one byte, so the
    // buffer of 256 is large enough.
    const int32_t n = std::min<int32_t>(head[2], recordLength - 3);
    uint8_t text[256];
    if (!ReadExact(h, text, n)) return;
    Skip(h, recordLength - 3 - n);
    if (n > 0) Store(t, U16(head), text, n);
    else Room(t, U16(head));
}

void XLS_FmtAddBiff8(ExcelFormatTable* t, OBJ_Object* h, uint16_t recordLength) {
    uint8_t head[5];
    if (!t || recordLength < 5 || !ReadExact(h, head, 5)) {
        Skip(h, recordLength);
        return;
    }
    const bool wide = head[4] != 0;
    // The count is in characters and doubles for 16-bit text. The limit keeps the read inside the
    // record when the count is too large.
    const int32_t bytes = std::min<int32_t>(int32_t(U16(head + 2)) * (wide ? 2 : 1), recordLength - 5);
    auto* text = static_cast<uint8_t*>(RMM_Calloc(size_t(bytes) + 1, 1));
    if (!text) {
        Skip(h, recordLength - 5);
        return;
    }
    if (!ReadExact(h, text, bytes)) {
        RMM_Free(text);
        return;
    }
    Skip(h, recordLength - 5 - bytes);
    int32_t n = bytes;
    if (wide) {
        // Narrowed in place: a unit up to 0xFF becomes its byte; others keep both bytes.
        n = 0;
        // Writing cannot overtake reading, since each pair gives at most two bytes. The euro sign
        // 0x20AC stays as AC 20, which the quote case of CompileSection turns into one byte.
        for (int32_t k = 0; k + 1 < bytes; k += 2) {
            text[n++] = text[k];
            if (text[k + 1] != 0) text[n++] = text[k + 1];
        }
    }
    while (n > 0 && text[n - 1] == 0) --n;
    if (n > 0) Store(t, U16(head), text, n);
    else Room(t, U16(head));
    RMM_Free(text);
}

void XLS_FmtAddPocket(ExcelFormatTable* t, OBJ_Object* h, uint8_t charCount) {
    uint8_t wide[512];
    if (!t || !ReadExact(h, wide, 2 * charCount)) return;
    uint8_t text[256];
    // Keeps the low byte of each 16-bit unit. The count is one byte, so both buffers hold the
    // longest text.
    for (int32_t k = 0; k < charCount; ++k) text[k] = wide[2 * k];
    // Pocket formats have no number of their own and take the next free index, starting at 50. It
    // is read before Store, which raises the count.
    const uint16_t index = t->count;
    if (charCount > 0) Store(t, index, text, charCount);
    else Room(t, index);
    if (t->count <= index) t->count = uint16_t(index + 1);
}

int32_t XLS_FmtBuiltin(uint16_t index, const char** text, bool pocket) {
    // Null where the index has no text, and the length returned is then 0.
    const char* s = Builtin(index, pocket);
    if (text) *text = s;
    return s ? int32_t(std::strlen(s)) : 0;
}

ExcelFormatSection* XLS_FmtCompile(const uint8_t* text, int32_t length, uint16_t) {
    if (!text || length <= 0) return nullptr;
    static const char kGeneralPad[] = "#.######_);@";
    // This form is handled before compiling, because the General substitution would drop the "_)"
    // after the word.
    if (length == 9 && std::memcmp(text, "General_)", 9) == 0) {
        text = reinterpret_cast<const uint8_t*>(kGeneralPad);
        length = int32_t(sizeof kGeneralPad - 1);
    }
    return CompileSection(text, length, 0, 0);
}

void XLS_FmtCompileEntry(ExcelFormatTable* t, ExcelFormatEntry* e, uint16_t index) {
    if (!e || (e->flags & 1)) return;
    // Set before compiling, so an entry with no usable format is not tried again on every cell.
    e->flags |= 1;
    if (e->text) {
        e->sections = XLS_FmtCompile(e->text, e->length, index);
    } else if (index == 14) {
        char pattern[81] = {};
        if (os::text::GetLocaleInfoA(os::text::LOCALE_USER_DEFAULT, os::text::LOCALE_SSHORTDATE, pattern, sizeof pattern) > 0) {
            for (char& c : pattern) c = char(std::tolower(uint8_t(c)));
            e->sections = XLS_FmtCompile(reinterpret_cast<const uint8_t*>(pattern), int32_t(std::strlen(pattern)), index);
        }
    } else if (const char* b = Builtin(index, t && t->pocket)) {
        e->sections = XLS_FmtCompile(reinterpret_cast<const uint8_t*>(b), int32_t(std::strlen(b)), index);
    }
    // Also runs when nothing was compiled, in which case it returns at once.
    Imply(e);
}

void XLS_FmtLoadNames() {
    static constexpr MSGID kShortDays[7] = {0x3FC, 0x3EF, 0x400, 0x402, 0x3FE, 0x3E4, 0x3F8};
    static constexpr MSGID kDays[7] = {0x3FD, 0x3F0, 0x401, 0x403, 0x3FF, 0x3E5, 0x3F9};
    static constexpr MSGID kShortMonths[12] = {0x3E6, 0x3E2, 0x3EC, 0x3DC, 0x3F1, 0x3EA, 0x3E8, 0x3DE, 0x3FA, 0x3F4, 0x3F2, 0x3E0};
    static constexpr MSGID kMonths[12] = {0x3E7, 0x3E3, 0x3ED, 0x3DD, 0x3EE, 0x3EB, 0x3E9, 0x3DF, 0x3FB, 0x3F5, 0x3F3, 0x3E1};
    static constexpr MSGID kDesignators[4] = {0x3DA, 0x3F6, 0x3DB, 0x3F7};
    auto load = [](MSGID id, char* slot, int32_t size) {
        slot[0] = 0;
        // A string that cannot be loaded becomes empty. The last byte is cleared in any case, so
        // the renderers can rely on a terminator.
        if (!MSG_LoadStringEx(0, id, slot, size)) slot[0] = 0;
        slot[size - 1] = 0;
    };
    for (int i = 0; i < 7; ++i) load(kShortDays[i], gNames.shortDays[i], 4), load(kDays[i], gNames.days[i], 10);
    for (int i = 0; i < 12; ++i) load(kShortMonths[i], gNames.shortMonths[i], 4), load(kMonths[i], gNames.months[i], 10);
    for (int i = 0; i < 4; ++i) load(kDesignators[i], gNames.designators[i], 3);
    gNames.loaded = true;
}

uint16_t XLS_FmtNumber(ExcelFormatTable* t, uint16_t formatIndex, double value, int32_t width, ExcelScratch* scratch,
                       ExcelTokenBuffer* tokens, int32_t todayFlag, int32_t fractionSelector, char** textPointer,
                       char* textEnd) {
    // Names are loaded before any section runs, as a date may need them.
    LoadIfNeeded();
    Out o{tokens, scratch, tokens ? nullptr : textPointer, textEnd};
    ExcelFormatEntry* e = EntryOf(t, &formatIndex);
    const ExcelFormatSection* s = e ? e->sections : nullptr;
    // Done before a section is chosen, so NaN and infinity are treated as 0 and use the section
    // for zero.
    if (!std::isfinite(value)) value = 0;
    while (s && !Holds(s, value)) s = s->next;
    if (!s) {
        Fallback(o, value, width);
        return uint16_t(std::min<uint32_t>(o.written, 0xFFFF));
    }
    OpenColour(o, s);
    // The order matters where several flags are set: an exponent comes before a fraction and a
    // fraction before a date. The last branch handles all other numbers.
    if (s->hasExponent) Fallback(o, value, width);
    else if (s->isFraction || (!s->isDate && s->fractionFixed > 0)) Fraction(o, s, value, fractionSelector);
    else if (s->isDate) RenderDate(o, s, value, formatIndex, todayFlag);
    else RenderSection(o, s, value, tokens);
    CloseColour(o, s);
    return uint16_t(std::min<uint32_t>(o.written + 8, 0xFFFF));
}

double XLS_RkToDouble(uint32_t rk) {
    double v;
    if (rk & 2) {
        // Bit 1 marks a signed integer in the upper 30 bits, and the shift keeps its sign. Bit 0
        // means hundredths: 49383 is 12345 with both bits set and reads as 123.45.
        v = double(int32_t(rk) >> 2);
    } else {
        // Otherwise the word is the upper part of a double with its low bits zero. The two flag
        // bits are masked out first; 0x3FF00000 reads as 1.
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

void XLS_StoreDouble(double* dest, uint32_t low, uint32_t high) {
    // The high word goes into the upper half whatever the machine's byte order. Copying the bytes
    // avoids reading one type through a pointer to another.
    const uint64_t bits = (uint64_t(high) << 32) | low;
    std::memcpy(dest, &bits, 8);
}

double XLS_ReadNumber(int32_t isRk, uint32_t low, uint32_t high) {
    if (isRk == 1) return XLS_RkToDouble(low);
    double v;
    XLS_StoreDouble(&v, low, high);
    return v;
}

uint16_t XLS_FmtCellNumber(ExcelFormatTable* t, uint16_t formatIndex, uint32_t rkWord, uint32_t valueLow, uint32_t valueHigh,
                           int32_t width, ExcelScratch* scratch, ExcelTokenBuffer* tokens, int32_t isRk, int32_t todayFlag,
                           int32_t fractionSelector, double* outValue) {
    const double v = isRk == 1 ? XLS_RkToDouble(rkWord) : XLS_ReadNumber(0, valueLow, valueHigh);
    // Callers can get the decoded number itself as well as its formatted form.
    if (outValue) *outValue = v;
    return XLS_FmtNumber(t, formatIndex, v, width, scratch, tokens, todayFlag, fractionSelector, nullptr);
}

int32_t XLS_FmtNumberToText(ExcelFormatTable* t, uint16_t formatIndex, double value, int32_t size, char* dest) {
    // The result counts the terminator, so 0 is returned only when there was nowhere to write.
    if (!dest || size <= 0) return 0;
    char* p = dest;
    // One byte is kept back for the terminator. The same limit is passed as the width, so Fallback
    // shortens a long number or writes '#' before the buffer's end would cut it.
    XLS_FmtNumber(t, formatIndex, value, size - 1, nullptr, nullptr, 0, 0, &p, dest + size - 1);
    *p = 0;
    return int32_t(p - dest) + 1;
}

void XLS_FmtText(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, ExcelTokenBuffer* tokens) {
    ThroughTextSection(t, formatIndex, tokens, true, [&](bool atSign) {
        // Line breaks are handled only where the text goes through '@'. Without a text section it
        // is appended as it is.
        if (atSign) XLS_TokAppendTextBreaks(text, length, tokens);
        else if (length > 0) XLS_TokAppendText(tokens, text, length);
    });
}

void XLS_FmtWideText(ExcelFormatTable* t, uint16_t formatIndex, const uint16_t* text, int32_t length, ExcelTokenBuffer* tokens) {
    // The callback ignores its argument, so wide text is written the same way with and without a
    // text section.
    ThroughTextSection(t, formatIndex, tokens, false, [&](bool) { XLS_TokAppendUnicodeText(text, length, tokens); });
}

void XLS_FmtRichTextBiff5(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, int32_t runCount,
                          const uint8_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens) {
    ThroughTextSection(t, formatIndex, tokens, false, [&](bool) {
        int32_t from = 0;
        for (int32_t k = 0; k < runCount; ++k) {
            // The older runs are pairs of single bytes, so they do not fit RichPieces. The same
            // limits on the start apply here.
            const int32_t start = std::clamp<int32_t>(runs[2 * k], from, length);
            if (start > from) XLS_TokAppendTextBreaks(text + from, start - from, tokens);
            XLS_FontSelect(fonts, runs[2 * k + 1], tokens);
            from = start;
        }
        if (length > from) XLS_TokAppendTextBreaks(text + from, length - from, tokens);
    });
}

void XLS_FmtRichText(ExcelFormatTable* t, uint16_t formatIndex, const char* text, int32_t length, int32_t runCount,
                     const uint16_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens) {
    ThroughTextSection(t, formatIndex, tokens, false, [&](bool) {
        // Positions count bytes of the text, and each piece is offset from its beginning. Fonts
        // change between pieces, inside the literals of the text section.
        RichPieces(length, runCount, runs, fonts, tokens,
                   [&](int32_t from, int32_t n) { XLS_TokAppendTextBreaks(text + from, n, tokens); });
    });
}

void XLS_FmtRichWideText(ExcelFormatTable* t, uint16_t formatIndex, const uint16_t* text, int32_t length, int32_t runCount,
                         const uint16_t* runs, ExcelFontTable* fonts, ExcelTokenBuffer* tokens) {
    ThroughTextSection(t, formatIndex, tokens, false, [&](bool) {
        // Same split for 16-bit text: run positions and lengths count units, not bytes.
        RichPieces(length, runCount, runs, fonts, tokens,
                   [&](int32_t from, int32_t n) { XLS_TokAppendUnicodeText(text + from, n, tokens); });
    });
}
