// The font library's inside: the pool and its tables, shared by the library, the reader
// services and the outline records. One font row is one index into all three tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/obj.h"
#include "vx/cfg_rec.h"

namespace vx::later { struct Fonts; }

namespace vx::fnt {

// Truncation toward zero into 32 bits that saturates: hostile sizes and resolutions stay
// defined.
inline int32_t Truncate(double v) {
    if (v > -2147483648.0 && v < 2147483647.0) return int32_t(v);   // the usual case, one test
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// A name copied into a buffer of `size` bytes, cut to fit and ended (as snprintf's "%s"
// would, without its cost on every font object made).
inline void CopyName(char* to, size_t size, const char* from) {
    if (!size) return;
    const size_t n = from ? strnlen(from, size - 1) : 0;
    if (n) memmove(to, from, n);
    to[n] = 0;
}


// How often what font objects are made and measured from has changed: a row's metrics or
// widths, the names, the match and remap tables, the readers' fonts, the pool itself. What a
// call keeps for the next (a prepared measurement, a font object made from a spec) is taken
// again only while the count stands where it stood when that was kept.
uint64_t FontChanges();
void NoteFontChange();
// Notes a change on entry and again on the way out: for operations that change the tables on
// several paths, and call out to readers while they do.
struct FontChangeScope {
    FontChangeScope() { NoteFontChange(); }
    ~FontChangeScope() { NoteFontChange(); }
    FontChangeScope(const FontChangeScope&) = delete;
    FontChangeScope& operator=(const FontChangeScope&) = delete;
};

// ---- reader services --------------------------------------------------------------------

uint32_t FontNameHash(const char* name);

enum { kRemapName = FNT_REMAP_NAME, kMatchInfo = 9 };

using ::RemapRecord;
using ::RemapTbl;

enum : uint32_t { kMatchDefined = 1, kMatchUsed = 2 };

struct MatchEntry {
    uint32_t flags;
    void* record;     // the reader's FontRecord, or none until resolved
    RemapRecord remap;
    uint8_t info[kMatchInfo];
};

struct FontMatchTable {
    int16_t count, capacity;
    MatchEntry* entries;
    FontPool* pool;
};

struct FontNameTable;

FontMatchTable* MatchTblCreate(OBJ_Object* reader, int32_t size, FontPool* pool);
void MatchTblDestroy(FontMatchTable* table);
int32_t MatchTblDefine(FontMatchTable* table, int32_t row, const uint8_t* info);
int32_t MatchTblQueryInfo(const FontMatchTable* table, int32_t row, uint8_t* out);
void* MatchTblResolve(FontMatchTable* table, void* remapTable, const char* name, uint8_t charset,
                      int32_t row, RemapRecord* out);
void MatchTblForget(FontMatchTable* table);
void MatchTblMarkUsed(FontMatchTable* table, int32_t row);
int32_t MatchTblSave(const FontMatchTable* table, OBJ_Object* file);
int32_t MatchTblLoad(FontMatchTable* table, OBJ_Object* file);
void MatchTblReport(const FontMatchTable* table, const FontNameTable* names);

uint16_t FoldToCapitals(uint16_t code, const FontSpec* spec);

struct FontBitSet {
    int16_t size;      // bits
    uint8_t* bytes;
};
FontBitSet* FontBitSetCreate(int32_t size);
void FontBitSetFree(FontBitSet* set);
int32_t FontBitSetSet(FontBitSet* set, int32_t index);
int32_t FontBitSetTest(const FontBitSet* set, int32_t index);

// ---- names ------------------------------------------------------------------------------

struct FontNameEntry {
    char name[FNT_NAME_SIZE];
    int32_t weight;
    int32_t italic;
    uint32_t hash;
    FontNameEntry* aliases;   // first alias (rows) or next alias (alias nodes)
};

struct FontNameTable {
    OBJ_Object* file;
    int16_t count, capacity, lastHit;
    FontNameEntry* entries;
    FontPool* pool;
};

// A styled name taken apart: "Arial (BOLD Italic)" gives Arial, 700, 1.
void ParseStyledName(const char* text, char* name, int32_t* weight, int32_t* italic);
// Writes name plus its style suffix into out (at least 100 bytes).
void WriteStyledName(const char* name, int32_t weight, int32_t italic, char* out);
const char* WeightWord(int32_t weight);

FontNameTable* NameTblCreate(OBJ_Object* file, int32_t rows, FontPool* pool);
void NameTblDestroy(FontNameTable* table);
int32_t FindName(FontNameTable* table, const char* name);
int32_t AddName(FontNameTable* table, const char* name, int32_t* row);
int32_t AddAlias(FontNameTable* table, int32_t row, const char* alias);
int32_t NameOfRow(const FontNameTable* table, int32_t row, char* out);
void DropLastName(FontNameTable* table);
int32_t NameTblSave(const FontNameTable* table, OBJ_Object* file);
int32_t NameTblLoad(FontNameTable* table, OBJ_Object* file);

// ---- information table ------------------------------------------------------------------

enum : uint32_t { kRowChanged = 1, kRowDefined = 2, kRowLoaded = 4 };

struct FontInfoRow {
    uint32_t flags;
    int32_t offset;           // of the row record in the database file, -1 when none
    FontData data;
    SizeRecord* sizes;
    int32_t* gdiWidths;
    // The italic face's widths at regular and at bold weight, measured as gdiWidths when an
    // italic font of the row is first made: the slanted upright face is narrower.
    int32_t* gdiItalicWidths[2];
    uint32_t descFlags;
    uint8_t* encoding;
    uint8_t* embedded;
    uint32_t embeddedLength;
};

struct FontInfoTable {
    FLR_FileSpec file;
    int32_t infoOffset, indexOffset;
    int16_t count, capacity;
    int16_t pixelsPerInch;
    FontInfoRow* rows;
    FontPool* pool;
};

// Receives a reader's description of one font, tag by tag; length is the data's bytes.
using MetricsProc = int32_t (*)(void* context, int32_t tag, const void* data, int32_t length);

FontInfoTable* InfoTblCreate(const FLR_FileSpec* file, FontPool* pool);
void InfoTblDestroy(FontInfoTable* table);
int32_t InfoTblGrow(FontInfoTable* table, int32_t row);
void FreeRowContents(FontInfoRow* row);
int32_t InfoTblReadIndex(FontInfoTable* table, OBJ_Object* file);
int32_t EnsureRowLoaded(FontInfoTable* table, int32_t row);
const SizeRecord* SizeForHeight(const SizeRecord* sizes, int32_t count, double height);
int32_t ScaledSizeRecord(FontInfoTable* table, int32_t row, double height, int16_t* out);
int32_t AdjustSpec(FontInfoTable* table, int32_t row, FontSpec* spec, int32_t remapped, void* record);
int32_t StoreDescription(FontPool* pool, const FontDescription* d);
int32_t DescribeRow(FontPool* pool, const char* faceName, FontDescription* out);
// Writes one row record; the row's offset becomes where it starts.
int32_t WriteRowRecord(FontInfoTable* table, int32_t row, OBJ_Object* file);

// A metrics stream aimed at one row: Begin, feed tags to MetricsHandler, End.
struct MetricsBuild;
MetricsBuild* MetricsBegin(FontPool* pool, int32_t row, bool fromDatabase);
int32_t MetricsHandler(void* context, int32_t tag, const void* data, int32_t length);
// True when tag 11 ended the stream and the row took it.
bool MetricsEnd(MetricsBuild* build);

// A reader's enumerate-metrics, as BuildInfoRow runs it.
using EnumMetricsFn = int32_t (*)(void* record, MetricsProc proc, void* context);
int32_t BuildInfoRow(FontPool* pool, void* record, EnumMetricsFn enumerate, int32_t row);

// Width groups of a size.
WidthGroup* NewGroup(int32_t kind, uint16_t first, uint16_t last);
void FreeGroups(WidthGroup* g);
// Puts the range into the size, the new range first; gives the group that holds it.
WidthGroup* PutGroup(SizeRecord* size, int32_t kind, uint16_t first, uint16_t last);
int16_t GroupWidth(const WidthGroup* g, uint32_t code);

// ---- the pool ---------------------------------------------------------------------------

enum : uint32_t { kPoolLoaded = 1, kPoolTracksUse = 2 };

struct FontResourceSet;

} // namespace vx::fnt

// The pool of the public interface.
struct FontPool {
    uint32_t flags;
    FLR_FileSpec file;
    int32_t infoOffset, nameOffset, matchOffset;
    vx::fnt::FontInfoTable* info;
    vx::fnt::FontMatchTable* match;
    vx::fnt::FontNameTable* names;
    vx::fnt::FontResourceSet* resources;
    void* usageRemap;
};

namespace vx::fnt {

void PoolLoad(FontPool* pool);
FontInfoTable* PoolInfo(FontPool* pool);
FontNameTable* PoolNames(FontPool* pool);
FontMatchTable* PoolMatch(FontPool* pool);
// The library's pool, made on first use; NULL when it cannot be made.
FontPool* EnsurePool();

// Font resources: no reader answers yet.
FontResourceSet* ResourceSetCreate(FontPool* pool, const char* searchPath);
void ResourceSetDestroy(FontResourceSet* set);
void* FindFont(FontResourceSet* set, const char* name, uint8_t charset);
void* SubstituteFont(FontResourceSet* set, char* name, uint8_t charset, void* remapTable,
                     RemapRecord* out, int32_t row);

// The library's pool when there is one; never makes it.
FontPool* CurrentPool();

// The library's state: its pool, the UI Unicode face and the fonts of the dialogs.
struct EditFontSlot {
    VXHANDLE font;
    uint32_t charset;
};
struct FontLibrary {
    FontPool* pool;
    char uiUnicodeFace[FNT_NAME_SIZE];
    VXHANDLE dialogFont, scriptDialogFont;
    uint32_t scriptCharset;
    EditFontSlot edit[2];
};
FontLibrary& Library();

// ---- remap tables -----------------------------------------------------------------------

// Where the automatic remaps stand between two calls; the caller clears it first.
struct AutoRemapState {
    int32_t position;            // in the key table
    int32_t bold, italic, narrow;
    int32_t proposals;
    char last[kRemapName];
};
// 0 with out filled and name holding the target, -1 when nothing is left.
int32_t AutoRemapNext(char* name, uint8_t charset, RemapRecord* out, AutoRemapState* state);
void AdjustPsName(char* name, bool bold, bool italic);
int32_t RemapTblMark(const RemapTbl* table);
int32_t RemapTblCapacity(const RemapTbl* table);
RemapTbl* RemapTblMake(FontPool* pool);
void BindRemapHooks(vx::later::Fonts* record);
// Whether the settings' remap tables are this library's tables.
bool RemapHooksBound();

int32_t DefineEmbedded(FontPool* pool, FontDescription* description);

// ---- kinds and character sets -----------------------------------------------------------

const char* KindName(int32_t kind);       // the description file's name, NULL outside 0..11
int32_t KindFromDescriptionName(const char* name);   // 255 when none
const char* CharsetName(int32_t charset);  // NULL for a set without a name
int32_t CharsetFromPrefix(const char* text);   // the first name the text begins with, -1
const char* PitchName(int32_t pitch);
const char* FamilyName(int32_t family);
int32_t PitchValue(const char* name);
int32_t FamilyValue(const char* name);
// A set of 256 and above read from the database.
int32_t MapStoredCharset(int32_t value);

// The script table of the system fonts.
const char* ScriptNameOfCharset(int32_t charset);   // NULL for a set without a script
// 1 with the set of the first script name found in the name, else 0.
int32_t CharsetFromFontName(uint8_t* charset, const char* name, bool capitals);
void MarkScriptAvailable(int32_t charset);
using ScriptProc = int32_t (*)(int32_t charset, const char* script, void* context);
int32_t EnumAvailableScripts(ScriptProc proc, void* context);
void BindScriptHooks(vx::later::Fonts* record);

} // namespace vx::fnt
