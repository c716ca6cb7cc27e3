// The host's command line is outside text: arguments separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back().push_back(char(data[i]));
    }
    vxhost::Options o;
    std::string error;
    if (vxhost::ParseOptions(args, &o, &error) && (o.width < 1 || o.height < 1 || o.width > 32768 || o.height > 32768))
        __builtin_trap();
    return 0;
}
