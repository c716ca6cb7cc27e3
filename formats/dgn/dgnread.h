// The read entry's probes of a design file.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The file's leading bytes: 0 when its first three elements are not the design file header,
// digitizer set-up and level symbology; 2 for a 2D design, 3 for a 3D one.
int32_t dgn_IsDesignFile(const uint8_t* head, size_t size);
