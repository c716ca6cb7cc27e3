// The expansion entry of the engine folder's "implode.so": the PKWARE Data Compression
// Library's `explode` with its read and write callbacks and the caller's work buffer.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Fills `buffer` with up to *size input bytes; answers how many (0: no more input).
typedef unsigned (*ExplodeRead)(char* buffer, unsigned* size, void* param);
// Takes the *size expanded bytes in `buffer`.
typedef void (*ExplodeWrite)(char* buffer, unsigned* size, void* param);

enum {
    EXPLODE_OK = 0,
    EXPLODE_INVALID_DICTSIZE = 1,
    EXPLODE_INVALID_MODE = 2,
    EXPLODE_BAD_DATA = 3,
    EXPLODE_ABORT = 4,
    EXPLODE_WORK_SIZE = 12596
};

typedef unsigned (*ExplodeEntry)(ExplodeRead read, ExplodeWrite write, char* work, void* param);
unsigned explode(ExplodeRead read, ExplodeWrite write, char* work, void* param);

#ifdef __cplusplus
}
#endif
