// A stand-in scanner driver: it feeds the bytes of a file of scanner data (G4, raw lines,
// CTX or VRLE runs) through the driver's three words, read, start and close, in buffers of a
// set size. Tests tell it to fail after a number of buffers and to run a hook from inside a
// read, as a real driver's callbacks run while the scan pumps lines. No hardware is used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/export.h"

OS_API_BEGIN
namespace os::scanner {

// The driver words' signatures: read gives 0 with a buffer, -2 on a scanner failure and 1
// at the end of the data.
using ReadProc = int32_t (*)(uint8_t** data, int32_t* length);
using NotifyProc = void (*)();

struct Setup {
    std::string file;            // the scanner data
    int32_t bufferSize = 4096;   // bytes a read hands out (the last may be shorter)
    bool framed = false;         // the file holds buffers as a 32-bit little-endian length
                                 // and its bytes, each handed out whole
    int32_t failAfter = -1;      // reads that succeed before -2 (-1: never fails)
    int32_t hookAt = -1;         // the read (from 0) that runs the hook first
    std::function<void(int32_t read)> hook;
};

// Loads the data; false when the file cannot be read or the buffer size is not positive.
bool Load(const Setup& setup);
// Forgets the data and the counters.
void Reset();
// Whether data were loaded (a driver offers its scanner only then).
bool Loaded();
// The data from their first byte again, as a feeder takes its pages anew; counters stay.
void Rewind();

int32_t Read(uint8_t** data, int32_t* length);
void Start();
void Close();

// The three driver words as pointer-width values.
uintptr_t ReadWord();
uintptr_t StartWord();
uintptr_t CloseWord();

struct Counters {
    int32_t reads = 0, starts = 0, closes = 0;
    int64_t bytes = 0;
};
Counters Count();

} // namespace os::scanner
OS_API_END
