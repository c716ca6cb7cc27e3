// The commands of one block each, the property entries and the obsolete entries, generated
// from the command table's client column.
#include "client.h"

extern "C" {
#include "client_rows.inc"
} // extern "C"
