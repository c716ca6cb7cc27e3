// The RTF text scanner: raw RTF handed over in pieces of any size becomes tokens of the
// control-word table, appended to a text source in batches of 2048.
#pragma once

#include "vx/etx_token.h"

#include <cstdint>

namespace etx {

struct ScannerHooks {
    int32_t (*append)(void* source, const EtxToken* tokens, int32_t count);
    const EtxControlWord* (*lookup)(const char* name, int32_t length);
};
// The core's stubs ETX_SrcAppendTokens and ETX_TokenLookupInfoByName.
ScannerHooks DefaultScannerHooks();

struct RtfScanner;

inline constexpr int32_t kScannerBatch = 2048;
inline constexpr int32_t kCarryBytes = 52;
inline constexpr int32_t kLongestWord = 51;  // letters; a longer name is unknown

RtfScanner* rtfparse_ScannerCreate(void* source);
RtfScanner* rtfparse_ScannerCreate(void* source, const ScannerHooks& hooks);
// Scans length bytes (not terminated) and hands every finished token to the source before
// it returns; an unfinished control sequence at the end waits for the next piece. 0.
int32_t rtfparse_ScannerAppend(RtfScanner* scanner, const char* text, int32_t length);
void rtfparse_ScannerFlush(RtfScanner* scanner);
// Pending tokens and carried bytes are dropped. NULL is allowed.
void rtfparse_ScannerDestroy(RtfScanner* scanner);

}  // namespace etx
