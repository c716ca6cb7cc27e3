// The line-style handler: style numbers of the file's table and the standard codes mapped to
// the dash records the line styles made for the page.
#include "dgn8a.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace dgn8a {

// Keeps two parallel arrays, ids_ and numbers_, in which slots 0 to 7 hold the standard codes and
// later slots one entry per table record. Table names are matched against the dash records styles_
// has made, so the styles must be prepared before the table is loaded, or those ids stay 0.
// Lookups fail until the setup has succeeded.
int32_t LineStyleHandler::SetupLineStyles(EEL_EDTDESC* desc) {
    if (styles_.PrepareLineStyles(desc) == 0) ready_ = 1;
    if (ids_.size() < 8) {
        ids_.resize(8, 0);
        numbers_.resize(8, 0);
    }
    for (int i = 0; i < 8; ++i) {
        ids_[size_t(i)] = styles_.Standard(i);
        numbers_[size_t(i)] = i;
    }
    return 0;
}

int32_t LineStyleHandler::LoadLineStyleTable(DGN8H_Table* table) {
    if (namesLoaded_) return -1;
    const uint32_t K = table ? table->count : 0;
    const auto* recs = table ? static_cast<const uint8_t*>(table->entries) : nullptr;
    // The count is capped by what the block can hold at 192 bytes a record: a count of 10 over 400
    // bytes loads 2.
    const uint64_t held = recs ? RMM_Size(recs) / 192 : 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(K, held));
    ids_.resize(8 + size_t(n), 0);
    numbers_.resize(8 + size_t(n), 0);
    for (uint32_t j = 0; j < n; ++j) {
        const uint8_t* rec = recs + 192 * size_t(j);
        char name[64] = {};
        for (int c = 0; c < 63; ++c) {
            const uint16_t w = uint16_t(rec[64 + 2 * c] | rec[65 + 2 * c] << 8);
            if (64 + 2 * c + 1 >= 192 || w == 0) break;
            name[c] = char(w & 0xFF);
        }
        const CFG_DashRecord* d = styles_.FirstMade() && name[0] ? EGF_GetDashRecordByName(const_cast<CFG_DashRecord*>(styles_.FirstMade()), name) : nullptr;
        // A style without a match, or matched to id 255, keeps its number with id 0, so its lookup
        // still succeeds.
        ids_[8 + size_t(j)] = d && d->id != 255 ? d->id : 0;
        uint32_t number;
        memcpy(&number, rec + 60, 4);
        numbers_[8 + size_t(j)] = int32_t(number);
    }
    if (table) {
        Free(table->entries);
        Free(table);
    }
    namesLoaded_ = 1;
    return 0;
}

int32_t LineStyleHandler::GetDashId(int32_t* id, int32_t number) const {
    *id = 0;
    if (!ready_ || ids_.size() < 8) return -1;
    if (number >= 0 && number <= 7) {
        *id = ids_[size_t(number)];
        return 0;
    }
    // The first of duplicate numbers wins; 0 to 7 were already answered by the standard codes.
    for (size_t i = 8; i < ids_.size(); ++i)
        if (numbers_[i] == number) {
            *id = ids_[i];
            return 0;
        }
    return -1;
}

}  // namespace dgn8a
