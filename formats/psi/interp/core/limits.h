// Bounds that keep a hostile program or file from exhausting memory or the C stack.
// Variables rather than constants so that tests can lower them.
#pragma once
#include <cstdint>

namespace psi_limits {
inline int32_t operandStackCells = 100000;   // stackoverflow past it
inline int32_t dictStackCells = 1000;        // dictstackoverflow past it
inline int32_t execStackCells = 10000;       // execstackoverflow past it, per execution stack
inline int64_t vmBudgetBytes = 256LL << 20;  // VMerror past it, per context
inline int32_t recursionDepth = 64;          // limitcheck past it (comparison, printing)
inline int64_t stringBytes = 64LL << 20;     // limitcheck past it: one scanned string or data block
}  // namespace psi_limits
