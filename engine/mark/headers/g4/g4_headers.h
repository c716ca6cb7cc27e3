// The Group 4 document families and the directory-led engineering formats: EDMICS C4,
// FileNet, banded, generic Group 4, Formtek, HIRF, Intergraph, IG4 and NIF.
#pragma once

#include <cstring>

#include "hel_contract.h"

namespace vx::mark::hdr {

// Little-endian IEEE doubles, as the engineering headers store them.
inline double LeDouble(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    double d;
    memcpy(&d, &v, 8);
    return d;
}
inline void PutLeDouble(uint8_t* b, double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
}

// More tiles than this are refused: a table of 4-byte entries then fills the C4 buffer.
constexpr uint32_t kMaxTiles = 16000;

// One band of a banded file as its reader leaves it in the header's extra data: the
// records lie back to back, each linked to the next (the last to none).
struct BandRecord {
    uint16_t byteCount;
    uint16_t type;
    uint16_t lines;
    BandRecord* next;
};

// The world extent (x1, y1, x2, y2) the HIRF reader keeps in the format area.
void HirfExtent(const Header* h, double extent[4]);
void SetHirfExtent(Header* h, const double extent[4]);

// The largest configured generic Group 4 header size, which the registration sizes the
// format from (and the reader keeps as its buffer); -1 for an empty list, -2 without settings.
int32_t GenericG4Largest();
// Drops the matcher's hold.
void ResetGenericG4ForTest();

// The families' template headers (g4_defaults.cpp).
extern const HEL_DefaultHeader kC4Default;
extern const HEL_DefaultHeader kFileNetDefault;
extern const HEL_DefaultHeader kBandedDefault;
extern const HEL_DefaultHeader kGenericG4Default;
extern const HEL_DefaultHeader kFormtekDefault;
extern const HEL_DefaultHeader kHirfDefault;
extern const HEL_DefaultHeader kIntergraphDefault;
extern const HEL_DefaultHeader kIg4Default;
extern const HEL_DefaultHeader kNifDefault;

} // namespace vx::mark::hdr

VX_BEGIN_DECLS

int32_t helc4_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helc4_WriteHeader(Header* header, OBJ_Object* file);
int32_t helfnt_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helfnt_WriteHeader(Header* header, OBJ_Object* file);
int32_t helband_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helband_WriteHeader(Header* header, OBJ_Object* file);
int32_t helftk_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helftk_WriteHeader(Header* header, OBJ_Object* file);
int32_t helhirf_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helhirf_WriteHeader(Header* header, OBJ_Object* file);
int32_t heligf_ReadOneHeader(Header* header, OBJ_Object* file, uint8_t* buffer, uint16_t* size, int64_t position);
int32_t heligf_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t heligf_WriteHeader(Header* header, OBJ_Object* file);
int32_t heligf_QueryPages(OBJ_Object* file, int32_t* kind, int32_t index);
int32_t helig4_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
// Recognition's test of the configured descriptions: 10752 on a match (held for the reader), else 256.
int32_t helgeng4_Match(OBJ_Object* file);
int32_t helgeng4_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
int32_t helnif_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
// The directory entry of a tag in a NIF header's kept bytes, or none; its single value.
const uint8_t* helnif_FindTag(Header* header, uint32_t tag);
int32_t helnif_GetTagValue(Header* header, uint32_t tag, uint32_t* holder);

VX_END_DECLS
