// The page resource over bytes as a presentation's streams: open, every slide's page, unload.
// The RTF is laid out only when the formatted-text plug-in is found beside the engine;
// chain_layout.cpp carries that library's code in the program, so its layout always runs.
#include "chain_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pptafuzz::RunChain(data, size);
    return 0;
}
