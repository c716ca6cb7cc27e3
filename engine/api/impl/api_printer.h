// The print functions the library's own handlers call and does not export.
#pragma once

#include <cstdint>

int32_t IMPL_RefreshPrintOptions(void);
// The trays as "id,name" pairs, ", " between them.
int32_t IMPL_GetPrinterTrayIDNames(char* pBuffer, int32_t bufferSize);
