// CMaps of composite PDF fonts: parsed ToUnicode and code CMaps, the codes they map and the
// decoding of byte strings into native or code-page bytes.
#pragma once
#include <cstdint>

enum : int32_t {
    PS_CMAP_NATIVE = 0x1, PS_CMAP_UNICODE = 0x2, PS_CMAP_TWO_BYTE = 0x4, PS_CMAP_HAS_TWO_BYTE = 0x8,
    PS_CMAP_ONE_BYTE = 0x10, PS_CMAP_LEAD = 0x20, PS_CMAP_SWAP = 0x40, PS_CMAP_MIXED = 0x100,
    PS_CMAP_PASS_UNMAPPED = 0x800, PS_CMAP_PRIVATE_USE = 0x1000
};
enum { PS_CMAP_RANGES = 4, PS_CMAP_SCRATCH = 1024 };

struct PsCMapCodeSpace {
    int16_t oneByteCount, twoByteCount;
    uint8_t oneByte[PS_CMAP_RANGES][2];
    uint16_t twoByte[PS_CMAP_RANGES][2];
};
struct PsCMapTable {
    int32_t kind;   // 0 direct, 1 (code, value) pairs, 2 (low, high, first) triples
    int32_t count;  // entries (values for kind 0)
    uint16_t* entries;
};
struct PsCMapLeadTable {
    uint16_t count;
    uint16_t defaultSelector;
    const uint16_t (*pairs)[2];  // (two-byte lead code, table selector)
};
struct PsCMap {
    int32_t number;
    int32_t flags;
    int32_t codePage;
    PsCMapCodeSpace* codeSpace;
    const PsCMapLeadTable* leadTable;
    PsCMap* parent;
    PsCMapTable* tables[4];
};

PsCMap* PS_ParseCMap(const char* text, int unicode, int32_t codePage, int* privateUse);
void PS_FreeCMap(PsCMap* cmap);
// The value the CMap's tables (or its parents') give a code; false when none maps it.
bool PS_CMapFind(const PsCMap* cmap, uint32_t code, uint32_t* value);
int32_t PS_CMapMapCode(const PsCMap* cmap, uint32_t code, uint8_t* out, int32_t room, uint32_t tableMask);
// Decodes length bytes into out (room bytes); codePageOut and faceName (81 bytes) may be null.
int32_t PS_CMapDecode(PsCMap* cmap, const uint8_t* bytes, int32_t length, uint8_t* out, int32_t room,
                      uint32_t* codePageOut, char* faceName);
// The built-in CMaps (cmaps_builtin.inc, beside this file) by number; null when none has it.
PsCMap* PS_FindBuiltinCMap(int32_t number);
int32_t PS_CMapLookup(int32_t number, const uint8_t* bytes, int32_t length, uint8_t* out, int32_t room);
uint32_t PS_ParseHex(const char* text);
