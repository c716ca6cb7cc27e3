// The compound-file reader over arbitrary bytes: the tables, the directory tree and every
// stream read to its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/cfb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::cfb::Storage st;
    if (st.OpenMemory(data, size) != os::cfb::kOk) return 0;
    uint8_t id[16];
    st.ClassId(id);
    st.Find(std::string(1, '\x01') + "CompObj");
    std::vector<uint8_t> buf(4096);
    for (int32_t i = 0; i < st.EntryCount(); ++i) {
        st.Children(i);
        os::cfb::Stream s;
        if (s.Open(st, i) != os::cfb::kOk) continue;
        // Streams are bounded by the file, so reading each to its end is bounded too.
        while (s.Read(buf.data(), buf.size()) > 0) {
        }
        s.Seek(-1, 2);
        s.Read(buf.data(), 7);
    }
    return 0;
}
