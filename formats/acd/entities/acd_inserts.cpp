// Inserts and block attributes. A pending insert's elements land with the INSERT converter;
// until then there is nothing to flush.
#include "../driver/acd_driver.h"

extern "C" int32_t acd_FlushPendingInsert(EedList*) { return 0; }
