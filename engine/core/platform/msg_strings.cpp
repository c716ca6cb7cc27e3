// Message strings: the built-in table, string families loaded from language files, and
// the texts set at run time.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bounded_copy.h"
#include "platform/packed_texts.h"
#include "os/path.h"
#include "os/text.h"
#include "platform/msg_language_file.h"
#include "platform/msg_internal.h"
#include "vx/flr.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_cp.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace {

// The id alone tells where a text lives: 0 to 3999 in a family's table, 0x8000 to 0x8754 in the
// built-in table, and 0xF000 to 0xF063 (100 slots) among the run-time texts. Other ids have no
// text.
constexpr MSGID kBuiltinFirst = 0x8000;
constexpr MSGID kBuiltinLast = 0x8754;
constexpr MSGID kBuiltinEnd = 0xEFFF;
constexpr MSGID kRuntimeFirst = 0xF000;
constexpr int kRuntimeSlots = 100;
constexpr int kFamilyTexts = 4000;
constexpr MSGID kOsString = 34326;
const char kMissing[] = "[string not available]";
constexpr int32_t kSystemCharset = 0;   // the system font's: the Western set

enum : uint16_t {
    kRecIdentifier = 0xFFFF,
    kRecLocalName = 0xFFFE,
    kRecEnglishName = 0xFFFD,
    kRecCharset = 0xFFF9,
    kRecHelpFile = 0xFFF8,
    kRecNumber = 0xFFF6,
    kRecDescription = 0xFF00,   // records from here up describe the language
};

// Only the text reaches the array; the id is dropped, so an entry's position in the included table
// is what ties it to its id. MSGNONE fills the place of an id without a text to keep the later
// ones in step.
#define MSGTEXT(id, text) text,
#define MSGNONE(id) nullptr,
constexpr const char* kBuiltinTexts[] = {
#include "platform/msg_table.inc"
};
#undef MSGTEXT
#undef MSGNONE
constexpr auto kBuiltin = VX_PACK_TEXTS(kBuiltinTexts);
// Catches a missing or extra line in the table: ids 0x8000 to 0x8754 need exactly 1,877 entries.
static_assert(kBuiltin.size() == kBuiltinLast - kBuiltinFirst + 1);

// Families live in a counted array that may move when it grows, so a Family pointer must not be
// kept across MSG_AddStringFamily. The index is the lasting handle.
struct Family {
    char folder[256];
    char pattern[256];
    char** table;   // kFamilyTexts texts, NULL until a language is loaded
};
constexpr int32_t kFamilyItem = (int32_t)sizeof(Family);

struct StringState {
    Family* families = nullptr;   // counted array
    char** runtime = nullptr;     // kRuntimeSlots texts
    MSG_LanguageRecord language{};
} g_str;

int32_t FamilyCount() { return LST_Count(g_str.families); }
Family* FamilyAt(int32_t f) { return f >= 0 && f < FamilyCount() ? &g_str.families[f] : nullptr; }

// Cuts the text to fit and ends it at the first NUL or at the last byte of the field. size must be
// at least 1, or size - 1 wraps round.
void CopyField(char* field, size_t size, const char* text, size_t length) {
    vx::CopyBounded(field, size, std::string_view(text, std::min(length, size - 1)));
    field[strnlen(field, size - 1)] = 0;
}

void CopyCString(char* field, size_t size, const char* text) {
    CopyField(field, size, text ? text : "", text ? strlen(text) : 0);
}

// The copy belongs to the caller and is released with RMM_Free. The source needs no NUL, which
// suits record texts.
char* NewText(const char* text, size_t length) {
    char* copy = static_cast<char*>(RMM_Alloc(length + 1, 1));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// Takes the pointer by reference and clears it, so a second call on the same table does nothing.
void FreeTable(char**& table, int slots) {
    if (!table) return;
    for (int i = 0; i < slots; ++i) RMM_Free(table[i]);
    RMM_Free(table);
    table = nullptr;
}

// Empties the slots but keeps the array, unlike FreeTable, so texts can be set again without a new
// allocation.
void ClearRuntimeTexts() {
    if (!g_str.runtime) return;
    for (int i = 0; i < kRuntimeSlots; ++i) {
        RMM_Free(g_str.runtime[i]);
        g_str.runtime[i] = nullptr;
    }
}

void FreeFamilyTables() {
    for (int32_t f = 0; f < FamilyCount(); ++f) FreeTable(g_str.families[f].table, kFamilyTexts);
}

// An empty englishName is how MSG_AddStringFamily tells that no language is loaded.
void ClearLanguageFields() {
    MSG_LanguageRecord& l = g_str.language;
    l.fileName[0] = l.identifier[0] = l.localName[0] = l.englishName[0] = 0;
    l.primaryLanguage = l.subLanguage = 0;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    // Equal only when both texts end together: "abc" and "abcd" leave the loop at the NUL of the
    // first and differ here.
    return *a == *b;
}

void SetLanguageIds(MSG_LanguageRecord& l) {
    static const struct {
        const char* name;
        int32_t primary, sub;
    } kNames[] = {
        {"English (US)", 9, 1},  {"French (Eur.)", 12, 1}, {"French (Can.)", 12, 3},
        {"Korean", 18, 1},       {"Italian", 16, 1},       {"Hebrew", 13, 1},
        {"Japanese", 17, 1},     {"German", 7, 1},         {"Spanish (Lat.)", 10, 3},
    };
    // A name outside the table keeps 0 and 1. Case does not matter: "french (can.)" gives 12 and
    // 3.
    l.primaryLanguage = 0;
    l.subLanguage = 1;
    for (const auto& n : kNames)
        if (EqualNoCase(l.englishName, n.name)) {
            l.primaryLanguage = n.primary;
            l.subLanguage = n.sub;
        }
}

// Puts a description record into the language record; false for a text record.
bool Describe(MSG_LanguageRecord& l, const vx::langfile::Record& r) {
    switch (r.id) {
    case kRecIdentifier: CopyField(l.identifier, sizeof l.identifier, r.text, r.length); break;
    case kRecLocalName: CopyField(l.localName, sizeof l.localName, r.text, r.length); break;
    case kRecEnglishName:
        // The name must be stored first, because SetLanguageIds reads it from the record.
        CopyField(l.englishName, sizeof l.englishName, r.text, r.length);
        SetLanguageIds(l);
        break;
    case kRecCharset:
        // The length is checked because an empty record leaves the bytes of an earlier one in the
        // reader's buffer.
        if (r.length >= 1) l.charset = (uint8_t)r.text[0];
        break;
    case kRecHelpFile: CopyField(l.helpFile, sizeof l.helpFile, r.text, r.length); break;
    case kRecNumber:
        // Little-endian: bytes 2C 01 give 300. A single byte is taken as the whole number.
        if (r.length >= 2) l.languageNumber = (uint8_t)r.text[0] | (uint8_t)r.text[1] << 8;
        else if (r.length == 1) l.languageNumber = (uint8_t)r.text[0];
        break;
    default: break;
    }
    // Ids from 0xFF00 up without a case above still count as description, so an unknown one is
    // skipped and does not end the reading.
    return r.id >= kRecDescription;
}

// Whether the system can show texts of a language's character set.
bool CanShow(const MSG_LanguageRecord& l) {
    if (SEL_OS_GetPlatform() >= 4) return true;   // every character set has a font here
    return strstr(l.englishName, "English") != nullptr || l.charset == kSystemCharset;
}

// Each file describes itself: nothing of the previous language may stay behind.
void ClearDescription(MSG_LanguageRecord& l) {
    l.identifier[0] = l.localName[0] = l.englishName[0] = l.helpFile[0] = 0;
    l.charset = l.primaryLanguage = l.languageNumber = 0;
    l.subLanguage = 1;
}

// Fills a copy and stores it only when the file proves to be a language file, so a failure leaves
// l untouched.
bool ReadDescription(FLR_FileSpec* spec, MSG_LanguageRecord& l) {
    MSG_LanguageRecord read = l;
    ClearDescription(read);
    CopyCString(read.fileName, sizeof read.fileName, spec->name);
    // Describe answers false at the first text record, which stops the reader early. Description
    // records placed after a text are therefore not seen here, though LoadInto does see them.
    auto result = vx::langfile::ReadFile(spec, [&read](const vx::langfile::Record& r) { return Describe(read, r); });
    // Only language files are languages: a file of another kind that matches the pattern is passed over.
    if (result == vx::langfile::Result::NotOpened || result == vx::langfile::Result::NotTagged) return false;
    l = read;
    return true;
}

struct Enumeration {
    MSG_LanguageProc proc;
    VXLPARAM user;
};

int32_t EnumerateFile(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    const Enumeration* e = reinterpret_cast<const Enumeration*>(user);
    // A file that is passed over answers 0, the same as a callback that wants the next one.
    if (!ReadDescription(spec, g_str.language) || !CanShow(g_str.language)) return 0;
    // The callback gets a copy, so nothing it writes there reaches the shared record.
    MSG_LanguageRecord copy = g_str.language;
    return e->proc(&copy, e->user);
}

// Uses g_str.language as the working record while files are read and puts the loaded language back
// at the end. During the callback the MSG_QueryCurrentLanguage functions therefore describe the
// file being listed.
int32_t Enumerate(int32_t family, MSG_LanguageProc proc, VXLPARAM user) {
    Family* fam = FamilyAt(family);
    if (!fam || !proc) return 0;
    // Folder "lang" and pattern "*.x" give the mask "lang\*.x"; the NUL pushed below and the one
    // from c_str then close the list.
    std::string masks = fam->folder[0] ? std::string(fam->folder) + "\\" + fam->pattern : std::string(fam->pattern);
    masks.push_back('\0');   // the list ends with an empty mask
    MSG_LanguageRecord saved = g_str.language;
    Enumeration e{proc, user};
    int32_t result = FLR_EnumFileList(masks.c_str(), EnumerateFile, 0, reinterpret_cast<VXLPARAM>(&e));
    g_str.language = saved;
    return result;
}

// Carries the search into PickLanguage and the found file name back out. name is only borrowed and
// is not used when kind is MSG_LANG_NUMBER.
struct Wanted {
    const char* name;
    int32_t number;
    int32_t kind;
    std::string file;
};

int32_t PickLanguage(const MSG_LanguageRecord* l, VXLPARAM user) {
    Wanted* w = reinterpret_cast<Wanted*>(user);
    bool hit = false;
    switch (w->kind) {
    case MSG_LANG_IDENTIFIER: hit = EqualNoCase(l->identifier, w->name); break;
    case MSG_LANG_LOCALNAME: hit = EqualNoCase(l->localName, w->name); break;
    case MSG_LANG_ENGLISHNAME: hit = EqualNoCase(l->englishName, w->name); break;
    default: hit = l->languageNumber == w->number; break;
    }
    if (!hit) return 0;
    // The name is copied, because the record passed in lasts only for this call.
    w->file = l->fileName;
    return 1;
}

// Finds the file that describes the wanted language, reads its texts into a new table, and then
// swaps that table in for the family's old one. When no file matches, the old table and the
// language record stay as they were.
bool LoadInto(int32_t family, Wanted& wanted) {
    // PickLanguage compares name without a NULL test, so a search by name must have one.
    if (wanted.kind != MSG_LANG_NUMBER && !wanted.name) return false;
    wanted.file.clear();
    Enumerate(family, PickLanguage, reinterpret_cast<VXLPARAM>(&wanted));
    if (wanted.file.empty()) return false;
    char** table = static_cast<char**>(RMM_Calloc(kFamilyTexts, sizeof(char*)));
    if (table) {
        std::string path = os::path::Join(SEL_GetSystemPath(), wanted.file);
        MSG_LanguageRecord read = g_str.language;
        // Starts from an empty description, so a field the new file lacks does not keep the
        // previous language's value.
        ClearDescription(read);
        CopyCString(read.fileName, sizeof read.fileName, wanted.file.c_str());
        auto result = vx::langfile::ReadPath(path, [&](const vx::langfile::Record& r) {
            if (r.id < kFamilyTexts) {
                // When an id occurs twice the later text wins, and if its copy cannot be allocated
                // the earlier one stays. A record of length 0 gives an empty text, not a missing
                // one.
                if (char* text = NewText(r.text, r.length)) {
                    RMM_Free(table[r.id]);
                    table[r.id] = text;
                }
            } else {
                Describe(read, r);
            }
            // Answers true for every record, since the texts follow the description and the whole
            // file is needed.
            return true;
        });
        if (result != vx::langfile::Result::NotOpened) g_str.language = read;
    }
    API_NotifyLanguageChanged(&g_str.language);
    Family* fam = FamilyAt(family);
    FreeTable(fam->table, kFamilyTexts);
    fam->table = table;
    return table != nullptr;
}

// The old texts go before the search, so a failed load leaves the families without texts. Only
// family 0 decides the result; a later family that has no file for the language is left empty.
int32_t LoadAll(Wanted& wanted) {
    FreeFamilyTables();
    ClearRuntimeTexts();
    for (int32_t f = 0; f < FamilyCount(); ++f)
        if (!LoadInto(f, wanted) && f == 0) return 0;
    return FamilyCount() > 0 ? 1 : 0;
}

// family matters only for ids below 0x8000. The pointer still belongs to the table and goes stale
// when that text is replaced or freed, so callers here copy from it at once.
const char* Lookup(int32_t family, MSGID id) {
    // Id 0x8000 is entry 0. Ids from 0x8755 to 0xEFFF end here with NULL and do not fall through
    // to the family.
    if (id >= kBuiltinFirst && id <= kBuiltinEnd) return id <= kBuiltinLast ? kBuiltin[id - kBuiltinFirst] : nullptr;
    if (id >= kRuntimeFirst) return g_str.runtime && id - kRuntimeFirst < kRuntimeSlots ? g_str.runtime[id - kRuntimeFirst] : nullptr;
    Family* fam = FamilyAt(family);
    const char* text = fam && fam->table && id < kFamilyTexts ? fam->table[id] : nullptr;
    return text;
}

} // namespace

namespace vx::msg {
const char* BuiltinText(MSGID id) {
    return id >= kBuiltinFirst && id <= kBuiltinLast ? kBuiltin[id - kBuiltinFirst] : nullptr;
}
} // namespace vx::msg

void MSG_InitStringSubsystem(void) {
    // The tables must go first: they are reached through the family array that is deleted next.
    FreeFamilyTables();
    void* families = g_str.families;
    LST_DeleteItems(&families, kFamilyItem, 0, FamilyCount());
    g_str.families = nullptr;
    ClearLanguageFields();
    FreeTable(g_str.runtime, kRuntimeSlots);
    // If this allocation fails the pointer stays NULL, which Lookup and MSG_ReplaceString both
    // allow for.
    g_str.runtime = static_cast<char**>(RMM_Calloc(kRuntimeSlots, sizeof(char*)));
}

void MSG_TermStringSubsystem(void) {
    FreeFamilyTables();
    void* families = g_str.families;
    LST_DeleteItems(&families, kFamilyItem, 0, FamilyCount());
    g_str.families = nullptr;
    FreeTable(g_str.runtime, kRuntimeSlots);
    ClearLanguageFields();
}

// Appends the family and gives its index, or -1 when the array cannot grow. Existing indexes do
// not change.
int32_t MSG_AddStringFamily(int32_t, const char* folder, const char* pattern) {
    void* families = g_str.families;
    int32_t f = FamilyCount();
    if (LST_InsertItems(&families, kFamilyItem, f, 1) != 0) return -1;
    // Stored back at once, since the insertion may have moved the array.
    g_str.families = static_cast<Family*>(families);
    Family& fam = g_str.families[f];
    CopyCString(fam.folder, sizeof fam.folder, folder);
    CopyCString(fam.pattern, sizeof fam.pattern, pattern);
    fam.table = nullptr;
    // With a language already loaded, the new family is given the same one, found by its number.
    // If it has no such file the family is still added, without texts.
    if (g_str.language.englishName[0]) {
        Wanted wanted{nullptr, g_str.language.languageNumber, MSG_LANG_NUMBER, {}};
        LoadInto(f, wanted);
    }
    return f;
}

int32_t MSG_RemoveStringFamily(int32_t family) {
    Family* fam = FamilyAt(family);
    if (!fam) return -1;
    // The entry is blanked and not deleted, so the indexes of the families after it stay valid.
    fam->folder[0] = fam->pattern[0] = 0;
    if (!fam->table) return -1;
    FreeTable(fam->table, kFamilyTexts);
    return 0;
}

int32_t MSG_LoadLanguage(const char* name, int32_t kind) {
    // A text cannot be compared as a number, so that kind is searched as an identifier instead.
    Wanted wanted{name, 0, kind == MSG_LANG_NUMBER ? MSG_LANG_IDENTIFIER : kind, {}};
    return LoadAll(wanted);
}

int32_t MSG_LoadLanguageInt(int32_t number, int32_t) {
    Wanted wanted{nullptr, number, MSG_LANG_NUMBER, {}};
    return LoadAll(wanted);
}

// The families and the language record stay, so a later load can fill the same families again.
void MSG_UnloadLanguage(void) {
    FreeFamilyTables();
    FreeTable(g_str.runtime, kRuntimeSlots);
}

char* MSG_LoadStringEx(int32_t family, MSGID id, char* buffer, int32_t size) {
    if (!buffer) return buffer;
    // A size of 1 has room only for the NUL; with 0 or less the buffer is not touched.
    if (size <= 1) {
        if (size == 1) buffer[0] = 0;
        return buffer;
    }
    const char* text = Lookup(family, id);
    if (!text) text = kMissing;
    // Long texts are cut to fit: with size 5, "abcdef" becomes "abcd" and a NUL.
    size_t n = strnlen(text, (size_t)size - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}

uint16_t* MSG_LoadStringW(int32_t family, MSGID id, uint16_t* buffer, int32_t size) {
    if (!buffer || size < 2) return buffer;
    char text[1024];
    MSG_LoadStringEx(family, id, text, sizeof text);
    std::u16string wide = os::text::ToUtf16(SEL_QueryUICodepage(), text);
    // size counts bytes, not characters: 10 bytes hold 4 units and the NUL. With 2 or 3 bytes n is
    // 0 and only the NUL is written.
    size_t n = std::min(wide.size(), (size_t)size / 2 - 1);
    memcpy(buffer, wide.data(), n * sizeof(uint16_t));
    buffer[n] = 0;
    return buffer;
}

void* MSG_LoadStringUIEx(int32_t family, MSGID id, void* buffer, int32_t size) {
    // From platform 4 up the buffer receives UTF-16, below that single bytes. size is in bytes
    // either way.
    if (SEL_OS_GetPlatform() >= 4) return MSG_LoadStringW(family, id, static_cast<uint16_t*>(buffer), size);
    return MSG_LoadStringEx(family, id, static_cast<char*>(buffer), size);
}

// Stores a copy in the first free slot of family 0 and gives its id: with only ids 0 to 2 in use,
// the answer is 3. The text is lost when a language is loaded or unloaded, so the id must not be
// kept beyond that.
MSGID MSG_AddString(const char* text) {
    Family* fam = FamilyAt(0);
    if (!fam || !fam->table || !text) return MSG_NO_SLOT;
    for (int i = 0; i < kFamilyTexts; ++i)
        if (!fam->table[i]) {
            fam->table[i] = NewText(text, strlen(text));
            return fam->table[i] ? (MSGID)i : (MSGID)MSG_NO_SLOT;
        }
    return MSG_NO_SLOT;
}

MSGID MSG_ReplaceString(MSGID id, const char* text) {
    char** slot = nullptr;
    if (id >= kRuntimeFirst && id < kRuntimeFirst + kRuntimeSlots) {
        // The run-time table comes back after MSG_UnloadLanguage has freed it.
        if (!g_str.runtime) g_str.runtime = static_cast<char**>(RMM_Calloc(kRuntimeSlots, sizeof(char*)));
        if (g_str.runtime) slot = &g_str.runtime[id - kRuntimeFirst];
    } else if (id < kFamilyTexts) {
        Family* fam = FamilyAt(0);
        if (fam && fam->table) slot = &fam->table[id];
    } else {
        return 0;
    }
    if (!slot) return 0;
    // The copy is made before the old text is freed, so a failed allocation keeps the old text,
    // and text may even point into it. A NULL text empties the slot.
    char* copy = text ? NewText(text, strlen(text)) : nullptr;
    if (text && !copy) return 0;
    RMM_Free(*slot);
    *slot = copy;
    return id;
}

// The pointer leads into the shared record, so its contents change with the next language load or
// enumeration. An index without a case gives the local name.
const char* MSG_QueryCurrentLanguageStr(int32_t index) {
    const MSG_LanguageRecord& l = g_str.language;
    switch (index) {
    case 0: return l.identifier;
    case 2: return l.englishName;
    case 10: return l.helpFile;
    case 11: return l.fileName;
    default: return l.localName;
    }
}

int32_t MSG_QueryCurrentLanguageInt(int32_t index) {
    const MSG_LanguageRecord& l = g_str.language;
    switch (index) {
    case 12: return l.charset;
    case 15: return l.subLanguage;
    case 16: return l.languageNumber;
    default: return l.primaryLanguage;
    }
}

int32_t MSG_EnumerateLanguages(int32_t, int32_t family, MSG_LanguageProc proc, VXLPARAM user) {
    return Enumerate(family, proc, user);
}

namespace {
struct Listing {
    char* buffer;
    size_t size;
    size_t used = 0;
    int32_t count = 0;
    int32_t kind;
};

int32_t ListLanguage(const MSG_LanguageRecord* l, VXLPARAM user) {
    Listing* list = reinterpret_cast<Listing*>(user);
    const char* name = list->kind == MSG_LANG_IDENTIFIER    ? l->identifier
                       : list->kind == MSG_LANG_ENGLISHNAME ? l->englishName
                                                            : l->localName;
    size_t n = strlen(name);
    // Room is needed for the name, its NUL and the NUL that closes the list. With size 10 and 4
    // bytes used, a name of 4 letters just fits (4 + 4 + 2), leaving byte 9 for the end.
    if (list->used + n + 2 > list->size) return 1;
    memcpy(list->buffer + list->used, name, n + 1);
    list->used += n + 1;
    ++list->count;
    return 0;
}
} // namespace

// Fills the buffer with NUL-terminated names one after another, closed by an empty one. Names that
// no longer fit are left out whole, and count tells how many were stored.
char* MSG_GetLanguageList(int32_t* count, char* buffer, int32_t size, int32_t kind) {
    if (count) *count = 0;
    if (!buffer || size < 1) return buffer;
    Listing list{buffer, (size_t)size, 0, 0, kind};
    Enumerate(0, ListLanguage, reinterpret_cast<VXLPARAM>(&list));
    // In bounds even for a full list, because ListLanguage keeps used at size - 1 or less.
    buffer[list.used] = 0;
    if (count) *count = list.count;
    return buffer;
}

// The id lies in the built-in range, so this works before any family or language exists.
char* MSG_LoadCompileOSString(char* buffer, int32_t size) { return MSG_LoadStringEx(0, kOsString, buffer, size); }
