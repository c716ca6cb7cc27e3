// Font names: the row of every font, its weight and italic style, its aliases, and the
// name section of the font database.
#include "fnt_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "vx/rmm.h"
#include "vx/tfl.h"

namespace vx::fnt {

namespace {

struct WeightWordRow {
    int32_t weight;
    const char* word;
};

// The first word of a weight is the one written.
constexpr WeightWordRow kWeights[] = {
    {0, "DONTCARE"},   {100, "THIN"},      {200, "EXTRALIGHT"}, {200, "ULTRALIGHT"},
    {300, "LIGHT"},    {400, "NORMAL"},    {400, "REGULAR"},    {500, "MEDIUM"},
    {600, "SEMIBOLD"}, {600, "DEMIBOLD"},  {700, "BOLD"},       {800, "EXTRABOLD"},
    {800, "ULTRABOLD"}, {900, "BLACK"},    {900, "HEAVY"},
};

constexpr int32_t kTagName = 56, kTagWeight = 57, kTagItalic = 58, kTagRow = 51,
                  kTagAlias = 81, kTagEnd = 14;

int32_t WordWeight(const char* word, size_t n) {
    for (const auto& w : kWeights)
        if (strlen(w.word) == n && memcmp(w.word, word, n) == 0) return w.weight;
    return -1;
}

bool Grow(FontNameTable* t, int32_t row) {
    if (row < t->capacity) return true;
    int32_t cap = row + 32;
    if (cap > 32767) cap = 32767;
    if (row >= cap) return false;
    auto* e = static_cast<FontNameEntry*>(RMM_CallocName(size_t(cap), sizeof(FontNameEntry), VX_HERE));
    if (!e) return false;
    if (t->entries) {
        memcpy(e, t->entries, sizeof(FontNameEntry) * size_t(t->capacity));
        RMM_Free(t->entries);
    }
    t->entries = e;
    t->capacity = int16_t(cap);
    return true;
}

bool Matches(const FontNameEntry& e, uint32_t key, const char* name, int32_t weight,
             int32_t italic, bool styled) {
    if (e.hash != key || strcasecmp(e.name, name) != 0) return false;
    return !styled || (e.weight == weight && (e.italic ? 1 : 0) == italic);
}

bool RowMatches(const FontNameEntry& e, uint32_t key, const char* name, int32_t weight,
                int32_t italic, bool styled) {
    if (Matches(e, key, name, weight, italic, styled)) return true;
    for (const FontNameEntry* a = e.aliases; a; a = a->aliases)
        if (Matches(*a, key, name, weight, italic, styled)) return true;
    return false;
}

void Store(FontNameEntry& e, const char* text) {
    int32_t weight, italic;
    ParseStyledName(text, e.name, &weight, &italic);
    e.weight = weight;
    e.italic = italic;
    e.hash = FontNameHash(e.name);
}

} // namespace

const char* WeightWord(int32_t weight) {
    for (const auto& w : kWeights)
        if (w.weight == weight) return w.word;
    return nullptr;
}

void ParseStyledName(const char* text, char* name, int32_t* weight, int32_t* italic) {
    char t[FNT_MAX_NAME + 1];
    CopyName(t, sizeof t, text);
    *weight = 0;
    *italic = 0;
    char* open = strchr(t, '(');
    if (!open) {
        CopyName(name, FNT_NAME_SIZE, t);
        *weight = 400;
        return;
    }
    for (char* p = open; *p; ++p) *p = char(toupper(uint8_t(*p)));
    if (strstr(open, "ITALIC")) *italic = 1;
    const char* w = open + 1;
    while (*w == ' ') ++w;
    if (strncmp(w, "ITALIC", 6) == 0) {
        w += 6;
        if (*w == ')' || !*w) w = nullptr;
        else
            while (*w == ' ') ++w;
    }
    size_t n = 0;
    if (w)
        while (w[n] && w[n] != ' ' && w[n] != ')') ++n;
    *weight = n ? WordWeight(w, n) : 400;
    char* end = open;
    while (end > t && end[-1] == ' ') --end;
    *end = 0;
    CopyName(name, FNT_NAME_SIZE, t);
}

void WriteStyledName(const char* name, int32_t weight, int32_t italic, char* out) {
    int n = snprintf(out, 100, "%s", name);
    if ((weight == 0 || weight == 400) && !italic) return;
    const char* word = weight != 0 && weight != 400 ? WeightWord(weight) : nullptr;
    snprintf(out + n, size_t(100 - n), " (%s%s%s)", word ? word : "",
             weight != 0 && weight != 400 && italic ? " " : "", italic ? "Italic" : "");
}

FontNameTable* NameTblCreate(OBJ_Object* file, int32_t rows, FontPool* pool) {
    auto* t = static_cast<FontNameTable*>(RMM_CallocName(1, sizeof(FontNameTable), VX_HERE));
    if (!t) return nullptr;
    t->pool = pool;
    t->file = file;
    if (rows > 0) {
        if (!Grow(t, rows - 1)) {
            NameTblDestroy(t);
            return nullptr;
        }
        t->count = int16_t(rows);
    }
    if (file && NameTblLoad(t, file) != 0) {
        NameTblDestroy(t);
        return nullptr;
    }
    return t;
}

void NameTblDestroy(FontNameTable* t) {
    if (!t) return;
    NoteFontChange();
    for (int32_t i = 0; i < t->capacity; ++i) {
        FontNameEntry* a = t->entries[i].aliases;
        while (a) {
            FontNameEntry* next = a->aliases;
            RMM_Free(a);
            a = next;
        }
    }
    if (t->entries) RMM_Free(t->entries);
    RMM_Free(t);
}

int32_t FindName(FontNameTable* t, const char* text) {
    if (!t || !text) return -1;
    char work[FNT_MAX_NAME + 1];
    CopyName(work, sizeof work, text);
    if (char* lt = strchr(work, '<')) {
        // Only the scripts of the Western sets stand in the table under the plain name.
        if (!strstr(lt + 1, "Western") && !strstr(lt + 1, "OEM")) return -1;
        if (lt > work) lt[-1] = 0;
        else *lt = 0;
    } else if (const char* dot = strchr(work, '.'); dot && strncasecmp(dot + 1, "SHX", 3) == 0) {
        for (char* p = work; *p; ++p) *p = char(toupper(uint8_t(*p)));
        for (char* p = strstr(work, ".SHX"); p; p = strstr(p + 4, ".SHX")) p[3] = 'P';
    }
    char name[FNT_NAME_SIZE];
    int32_t weight, italic;
    ParseStyledName(work, name, &weight, &italic);
    italic = italic ? 1 : 0;
    uint32_t key = FontNameHash(name);
    int32_t start = t->lastHit >= 0 && t->lastHit < t->count ? t->lastHit : 0;
    for (int pass = 0; pass < 2; ++pass) {
        bool styled = pass == 0;
        for (int32_t i = start; i < t->count; ++i)
            if (RowMatches(t->entries[i], key, name, weight, italic, styled)) return t->lastHit = int16_t(i);
        for (int32_t i = start - 1; i >= 0; --i)
            if (RowMatches(t->entries[i], key, name, weight, italic, styled)) return t->lastHit = int16_t(i);
    }
    return -1;
}

int32_t AddName(FontNameTable* t, const char* name, int32_t* row) {
    NoteFontChange();
    if (!t || !row || *row < -1) return -1;
    int32_t r = *row == -1 ? t->count : *row;
    if (!Grow(t, r)) return -1;
    if (r >= t->count) t->count = int16_t(r + 1);
    Store(t->entries[r], name);
    *row = r;
    if (t->pool && t->pool->match) MatchTblDefine(t->pool->match, r, nullptr);
    return 0;
}

int32_t AddAlias(FontNameTable* t, int32_t row, const char* alias) {
    NoteFontChange();
    if (!t || !alias || row < 0 || row >= t->count) return -1;
    FontNameEntry& e = t->entries[row];
    for (const FontNameEntry* a = e.aliases; a; a = a->aliases)
        if (a->name[0] && strncmp(a->name, alias, strlen(a->name)) == 0) return 0;
    FontNameEntry parsed{};
    Store(parsed, alias);
    // A nameless alias finds nothing and could not be saved.
    if (!parsed.name[0]) return 0;
    auto* node = static_cast<FontNameEntry*>(RMM_CallocName(1, sizeof(FontNameEntry), VX_HERE));
    if (!node) return -1;
    *node = parsed;
    node->aliases = e.aliases;
    e.aliases = node;
    return 0;
}

int32_t NameOfRow(const FontNameTable* t, int32_t row, char* out) {
    if (!t || !out || row < 0 || row >= t->count || !t->entries[row].name[0]) return -1;
    const FontNameEntry& e = t->entries[row];
    WriteStyledName(e.name, e.weight, e.italic, out);
    return 0;
}

void DropLastName(FontNameTable* t) {
    NoteFontChange();
    if (t && t->count > 0) t->count--;
}

int32_t NameTblSave(const FontNameTable* t, OBJ_Object* file) {
    if (!t || !file) return -1;
    const FontNameEntry* prev = nullptr;
    for (int32_t i = 0; i < t->count; ++i) {
        const FontNameEntry& e = t->entries[i];
        if (!e.name[0]) continue;
        if (!prev || strcmp(prev->name, e.name) != 0)
            if (TFL_WriteTag(file, kTagName, TFL_TEXT, int32_t(strlen(e.name)), e.name)) return -1;
        if (!prev || prev->weight != e.weight) {
            int16_t w = int16_t(e.weight);
            if (TFL_WriteTag(file, kTagWeight, TFL_SHORT, 2, &w)) return -1;
        }
        if (!prev || (prev->italic ? 1 : 0) != (e.italic ? 1 : 0)) {
            uint8_t it = e.italic ? 1 : 0;
            if (TFL_WriteTag(file, kTagItalic, TFL_BYTE, 1, &it)) return -1;
        }
        int16_t row = int16_t(i);
        if (TFL_WriteTag(file, kTagRow, TFL_SHORT, 2, &row)) return -1;
        for (const FontNameEntry* a = e.aliases; a; a = a->aliases) {
            char styled[100];
            WriteStyledName(a->name, a->weight, a->italic, styled);
            if (TFL_WriteTag(file, kTagAlias, TFL_TEXT, int32_t(strlen(styled)), styled)) return -1;
        }
        prev = &e;
    }
    return TFL_WriteTag(file, kTagEnd, TFL_NONE, 0, nullptr) == 0 ? 0 : -1;
}

int32_t NameTblLoad(FontNameTable* t, OBJ_Object* file) {
    NoteFontChange();
    if (!t || !file) return -1;
    char buffer[256];
    char name[82] = {};
    int16_t weight = 400;
    uint8_t italic = 0;
    int32_t last = -1;
    for (;;) {
        int32_t tag = 0, type = 0, length = 0;
        int32_t rc = TFL_ReadTag(file, &tag, &type, &length, buffer, sizeof buffer);
        if (rc != 0 && rc != TFL_ERR_BUFFER) break;
        if (tag == kTagEnd) break;
        switch (tag) {
        case kTagName:
            if (type == TFL_TEXT) snprintf(name, sizeof name, "%.*s", int(sizeof name) - 1, buffer);
            break;
        case kTagWeight:
            if (type == TFL_SHORT) memcpy(&weight, buffer, 2);
            break;
        case kTagItalic:
            if (type == TFL_BYTE) italic = uint8_t(buffer[0]);
            break;
        case kTagRow: {
            if (type != TFL_SHORT) break;
            int16_t row;
            memcpy(&row, buffer, 2);
            if (row < 0 || !Grow(t, row)) break;
            if (row >= t->count) t->count = int16_t(row + 1);
            FontNameEntry& e = t->entries[row];
            snprintf(e.name, sizeof e.name, "%.*s", FNT_MAX_NAME, name);
            e.weight = weight;
            e.italic = italic ? 1 : 0;
            e.hash = FontNameHash(e.name);
            last = row;
            break;
        }
        case kTagAlias:
            if (type == TFL_TEXT && last >= 0) AddAlias(t, last, buffer);
            break;
        default:
            break;
        }
    }
    return 0;
}

} // namespace vx::fnt
