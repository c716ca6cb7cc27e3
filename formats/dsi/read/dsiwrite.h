// The DSI writer: a page's elements as a record stream with IEEE reals.
#pragma once

#include "dsiformat.h"
#include "vx/eel.h"
#include "vx/obj.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t iDSI_WriteDWGFile(OBJ_Object* page, OBJ_Object* handle,
                                                                            void** mapping);

constexpr int32_t kDsiWriteShort = 1;
constexpr int32_t kDsiWriteApproximated = 0x4000;

struct DsiWriter;
// The header record: the count of records after it.
int32_t dsi_WriteHeader(DsiWriter& w, int32_t count, const EEL_MER& extent);
// One element's records (written, or only counted when the writer counts): the result bits.
// A written element's result other than 0 logs 33973 with its class; without a hard error
// the element's flag bits 10 and 11 are cleared.
int32_t dsi_WriteElement(DsiWriter& w, EEL_OBJECT* e);
// A float as the four bytes of a 32-bit MBF real (the writer itself writes IEEE).
void dsi_RealToMbf(float v, uint8_t out[4]);
