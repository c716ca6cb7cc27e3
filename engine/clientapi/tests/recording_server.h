// A recording server for the library's tests: a frame window of another process (this test
// program started again) that records each block it is called with and answers from a
// script, one line per call:
//   <result> [fill=<hex byte>] [@<offset>=<hex>]... [notify=<hex block>] [query=<hex block>] | die
// fill= lays one byte over the whole block after its header.
// A notification or query block is delivered to the calling client after the answer; the
// query's answer code and text are recorded as "Q <code> <text>".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vntest {

struct RecordingServer {
    std::string folder;  // the record and script files
    pid_t pid = 0;
    uint32_t frame = 0;
    bool Start(const std::string& dir);
    void Stop();
    void Script(const std::vector<std::string>& lines) const;
    std::vector<std::string> Records() const;
};

std::string Hex(const uint8_t* p, size_t n);
std::vector<uint8_t> Unhex(const std::string& hex);

} // namespace vntest
