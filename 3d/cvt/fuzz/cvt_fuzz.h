// Byte scripts of slot calls played against a medium 3D interface: each step is a slot number
// (a byte, taken modulo 128) whose driver reads the slot's counts, arrays, strides and knots
// from the bytes that follow. A slot without a driver is a step that does nothing, so adding a
// driver never changes what an existing seed does with the others. A driver is one function
// registered with CVT_FUZZ_DRIVER in a file of drivers/; the harness and the tests share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../en3d/fuzz/fuzz_script.h"
#include "vx/en3d.h"

namespace cvtfuzz {

// One play: the interface, the script and the structural elements it made (slots 9 and 42
// pick among them).
struct Play {
    E3D_Medium* t;
    ::Script s;
    std::vector<E3D_Object*> made;
    E3D_Object* faceSet = nullptr;   // the face set slot 63 made last, which a later call may continue

    // `count` points of three doubles.
    std::vector<double> Points(size_t count) { return s.Reals(3 * count); }
    // NULL or a matrix as four row pointers into `rows`, which must hold 16 doubles.
    E3D_Rows Rows(std::vector<double>& rows, const double* (&ptrs)[4]);
    E3D_Object* Pick() { return made.empty() ? nullptr : made[s.Byte() % made.size()]; }
};

using Driver = void (*)(Play&);
int Register(int slot, Driver d);

// Plays the script to its end (at most `steps` steps) against an open interface.
void PlayScript(E3D_Medium* t, const uint8_t* data, size_t size, int steps = 512);

// The compressed document of a script played against an interface writing into a memory
// storage, then closed (empty when the document failed).
std::string PlayDocument(const uint8_t* data, size_t size);

// True when `text` is one <WORLD> element whose tags all close in order.
bool WellFormed(const std::string& text);

}  // namespace cvtfuzz

#define CVT_FUZZ_DRIVER(slot, fn) \
    [[maybe_unused]] static const int cvt_fuzz_driver_##slot = cvtfuzz::Register(slot, fn)
