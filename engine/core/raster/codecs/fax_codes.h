// The fax run codes and mode codes, as (run, bit length, code) rows, and the lookups built
// from them; shared by the decoder and the encoders.
#pragma once

#include <cstdint>

namespace vx::fax {

struct Code {
    int32_t run;
    uint8_t bits;
    uint16_t code;
};

// Terminating codes 0..63 indexed by run; make-up codes 64..1728 by run / 64 - 1;
// the make-up codes 1792..2560 shared by both colours by (run - 1792) / 64.
extern const Code* const kWhiteTerm; // 64 rows each
extern const Code* const kBlackTerm;
extern const Code* const kWhiteMakeup; // 27 rows each
extern const Code* const kBlackMakeup;
extern const Code* const kExtMakeup; // 13 rows
extern const Code kEol;

// 13-bit lookup entry of a one-dimensional run code.
enum : int16_t { kRunInvalid = -1, kRunEol = -2 };
struct RunEntry {
    int16_t run;   // run length, kRunInvalid or kRunEol
    uint8_t bits;  // code length
    uint8_t makeup; // 1: more codes of the same colour follow
};
extern const RunEntry* const kWhiteLookup; // 8192 entries
extern const RunEntry* const kBlackLookup;

// 8-bit lookup of the two-dimensional mode codes.
enum : uint8_t { kModePass, kModeHorizontal, kModeV0, kModeVR1, kModeVR2, kModeVR3, kModeVL1,
                 kModeVL2, kModeVL3, kModeEscape };
struct ModeEntry {
    uint8_t mode;
    uint8_t bits;
};
extern const ModeEntry* const kModeLookup; // 256 entries

} // namespace vx::fax
