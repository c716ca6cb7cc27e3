// Dimension-style overrides (the record and its calls are declared for the readers too).
#pragma once

#include "driver/acd_reader.h"
