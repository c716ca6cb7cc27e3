// Raster images and OLE frames. The extended-record list lands with the image converter;
// until then there is none to free.
#include "../driver/acd_driver.h"

extern "C" void acd_FreeXrecordData(void) {}
