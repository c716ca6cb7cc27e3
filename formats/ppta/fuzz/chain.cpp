// The page resource over bytes as a presentation's streams: open, every slide's page, unload.
// The layout library is not bound here, so this target spends its runs on the reader and the
// adapter; chain_layout.cpp lays the RTF out as well.
#include "chain_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pptafuzz::RunChain(data, size);
    return 0;
}
