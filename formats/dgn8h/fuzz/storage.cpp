// Bytes as the stored streams of a design file, cut at each "PART": the model table, the
// file-level part and the model's two parts, inflated by the reader (damaged zlib data
// included) and enumerated through every selector.
#include "fuzz_dgn8h.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kPaths[] = {"Dgn^Ix/Dgn~Mix", "Dgn^Nm/$1", "Dgn-Md/#000000/Dgn^G/$1",
                                         "Dgn-Md/#000000/Dgn^C/$1", "Dgn^Nm/$2", "Dgn-Md/#000000/Dgn^G/$2"};
    dgn8fuzz::Streams streams;
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (const char* path : kPaths) {
        const size_t cut = in.find("PART", from);
        streams.emplace_back(path, in.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
        if (cut == std::string::npos) break;
        from = cut + 4;
    }
    if (!dgn8fuzz::Write(streams)) return 0;
    dgn8fuzz::EnumerateAll();
    return 0;
}
