// Tokens of a formatted-text source and the records of the control-word table that every
// producer of tokens shares with the formatted-text library (VX2_etx). Token ids are
// indexes of that table and fixed: readers of other libraries compile them in.
//
// Ownership: a token's text or data points into its producer's buffer, which must outlive
// the append call that hands the token over; table records are the library's, read-only.
#pragma once

#include "vx/types.h"

VX_BEGIN_DECLS

enum {
    ETX_TOKEN_BIN = 65,          // binary data: text and length
    ETX_TOKEN_PAR = 457,
    ETX_TOKEN_TAB = 742,
    ETX_TOKEN_UNUSED = 803,      // the all-zero record
    ETX_TOKEN_SYMBOL_BAR = 804,  // \| \_ \~ \- \: \* are 804 to 809 in that order
    ETX_TOKEN_SYMBOL_STAR = 809,
    ETX_TOKEN_CHAR = 813,        // one character, its code in number
    ETX_TOKEN_GROUP_START = 814,
    ETX_TOKEN_GROUP_END = 815,
    ETX_TOKEN_UNKNOWN = 816,     // also the name lookup's answer for every unknown name
    ETX_TOKEN_UNKNOWN_DEST = 817,
    ETX_TOKEN_TEXT = 818,        // a run of bytes: text and length
    ETX_TOKEN_UNICODE = 819,     // a run of 16-bit characters: text and length in characters
    ETX_TOKEN_COUNT = 820,
    ETX_NAMED_WORDS = 803,       // records 0 to 802 carry names
};

// Kinds of a control-word record.
enum {
    ETX_CW_SYMBOL = 1,
    ETX_CW_COMMAND = 2,
    ETX_CW_FLAG = 3,
    ETX_CW_VALUE = 4,
    ETX_CW_DESTINATION = 5,
    ETX_CW_VALUED_DESTINATION = 6,
    ETX_CW_SPECIAL = 7,
};

// One token. The pointer is a full pointer here, so the record is 24 bytes, not 16; fields
// a token does not use are not read for it.
typedef struct EtxToken {
    int32_t id;
    const void* text;
    int32_t length;
    int16_t number;  // a control word's parameter (low 16 bits, -1 for none), a character code
    int16_t spare;
} EtxToken;

typedef struct EtxControlWord {
    int32_t kind;
    int32_t tokenId;
    char name[28];
    int16_t defaultParam;
    int32_t propertyId;
} EtxControlWord;

VX_END_DECLS
