// API file format ids and the engine's format ids: the first row that matches decides, both ways.
#include <iterator>

#include "vx/api.h"

#include "impl/api_tables.h"

namespace {

const vx::api::FormatRow kFormats[] = {
#define VN_FORMAT_ROW(api, name, engine) {api, name, engine},
#include "impl/api_formats.inc"
#undef VN_FORMAT_ROW
};
static_assert(std::size(kFormats) == 345);

} // namespace

const vx::api::FormatRow* API_FormatRowsForTests(size_t* count) {
    if (count) *count = std::size(kFormats);
    return kFormats;
}

int32_t API_FFConvertFromAPI(int32_t apiId) {
    if (apiId <= 0) return -1;
    for (const vx::api::FormatRow& r : kFormats)
        if (r.api == apiId) return int32_t(r.engine);
    return -1;
}

int32_t API_FFConvertToAPI(int32_t engineId) {
    for (const vx::api::FormatRow& r : kFormats)
        if (r.engine == uint32_t(engineId)) return r.api;
    return -1;
}
