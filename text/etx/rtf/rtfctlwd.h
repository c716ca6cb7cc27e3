// The control-word table: lookups by name and by token id.
#pragma once

#include "vx/etx_token.h"

#include <cstdint>

namespace etx {

// The record of a name (not terminated, no backslash); record 816 for every name the
// table does not hold. Never NULL.
const EtxControlWord* rtfparse_TokenLookupInfoByName(const char* name, int32_t length);
// Record id for 0 <= id < 820, else NULL.
const EtxControlWord* rtfparse_TokenLookupInfoById(int32_t id);
// The record of a terminated name, for code that asks for the same words over and over
// (every section, every note's page): a name's record is kept by where its text lives and
// used again only while the text there is still that name.
const EtxControlWord* rtfparse_WordRecord(const char* name);

// The token and the property of a control word by its name (-1 when the table has no
// property for it).
inline int32_t EtxWordToken(const char* name) {
    return rtfparse_TokenLookupInfoByName(name, int32_t(__builtin_strlen(name)))->tokenId;
}
inline int32_t EtxWordProperty(const char* name) {
    return rtfparse_TokenLookupInfoByName(name, int32_t(__builtin_strlen(name)))->propertyId;
}

}  // namespace etx
