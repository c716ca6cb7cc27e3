// Stands in for the view control's file: event exports that keep what they were given.
// Plain C data only, so that the file really unloads when it is freed.
#include <cstdint>
#include <cstring>

extern "C" {

struct ProbeEvent {
    char name[40];
    intptr_t args[6];
    int32_t count;
};
__attribute__((visibility("default"))) ProbeEvent g_events[16];
__attribute__((visibility("default"))) int32_t g_eventCount = 0;

static int32_t Keep(const char* name, int32_t n, const intptr_t* args) {
    if (g_eventCount < 16) {
        ProbeEvent& e = g_events[g_eventCount++];
        strncpy(e.name, name, sizeof e.name - 1);
        memcpy(e.args, args, n * sizeof(intptr_t));
        e.count = n;
    }
    return n;
}

__attribute__((visibility("default"))) int32_t iVIEWCTRL_FireChangePage(intptr_t a, intptr_t b) {
    intptr_t v[] = {a, b};
    return Keep("ChangePage", 2, v);
}
__attribute__((visibility("default"))) int32_t iVIEWCTRL_FireSelectVectorObject(intptr_t a, intptr_t b, intptr_t c) {
    intptr_t v[] = {a, b, c};
    return Keep("SelectVectorObject", 3, v);
}
__attribute__((visibility("default"))) int32_t iVIEWCTRL_FireClickVectorObject(intptr_t a, intptr_t b, intptr_t c) {
    intptr_t v[] = {a, b, c};
    return Keep("ClickVectorObject", 3, v);
}
__attribute__((visibility("default"))) int32_t iVIEWCTRL_FireHotspotHighlighted(intptr_t a, intptr_t b, intptr_t c,
                                                                               intptr_t d, intptr_t e, intptr_t f) {
    intptr_t v[] = {a, b, c, d, e, f};
    return Keep("HotspotHighlighted", 6, v);
}
// No iVIEWCTRL_FireUserZoom: zoom events are dropped.
}
