// What every raster header reader and writer of the mark library keeps to: bounded reads
// of the storage, the result codes with their log entries, the raw-header writer and the
// guard that lets a reader silence its boxes for the rest of one read only.
#pragma once

#include <cstdint>
#include <cstring>

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace vx::mark::hdr {

enum Code : int32_t {
    kWriteFailed = -2403,   // fewer bytes written than asked (log 34055)
    kNotHandled = -2404,    // not a header this reader handles
    kNoMemory = -2405,
    kOutOfRange = -2406,    // a header value out of range
    kRefused = -2407,       // the writer was stopped (a refused prompt)
    kRegistration = -2410,  // hel_AddFormat failed (log 34052)
    kShort = -2413,         // the file is shorter than the header, or a read failed
};

enum Message : int32_t {
    kMsgInitError = 34052,
    kMsgWriteFailed = 34055,
};

// A log entry naming the source module and line.
void Log(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine = -1);
// A warning box (OK and Cancel); the answer as the core's boxes give it (4: Cancel).
int32_t Warn(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine = -1);
int32_t ShowError(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module, int line, int32_t routine = -1);

// Storage positions, 64-bit.
int64_t Tell(OBJ_Object* f);
bool SeekTo(OBJ_Object* f, int64_t at);
// The storage's size, the position left unchanged; -1 when unknown.
int64_t FileSize(OBJ_Object* f);
// Exactly n bytes or false.
bool ReadExact(OBJ_Object* f, void* to, uint32_t n);
// All n bytes written, or kWriteFailed after logging 34055 (unless quiet).
int32_t WriteAll(OBJ_Object* f, const void* p, uint32_t n, const char* module, int line, bool quiet = false);

// Clears the show bit of the message mode on request and puts the caller's whole mode
// back when the read ends, so one refused header does not silence the process.
class ShowBitGuard {
public:
    ShowBitGuard() : mode_(MSG_GetCurMode()) {}
    ~ShowBitGuard() { MSG_ChangeMode(mode_); }
    void Clear() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW); }
    ShowBitGuard(const ShowBitGuard&) = delete;
    ShowBitGuard& operator=(const ShowBitGuard&) = delete;

private:
    int32_t mode_;
};

// The header's raw buffer resized to n bytes (contents kept, new bytes zero); false when
// out of memory, the old buffer then left as it was.
bool GrowRaw(Header* h, uint32_t n);
// One strip: offset, count and the image size in both pairs and the strip layout.
bool OneStrip(Header* h, uint32_t lines, uint32_t width, uint32_t offset, uint32_t count);
// Offset and count tables of n entries, zeroed, replacing the old ones.
bool NewTables(Header* h, uint32_t n);
// A colour map of the given bits (1: black and white; 8 grey: the grey ramp; 24: none).
bool SetColours(Header* h, int32_t bits, bool grey);

} // namespace vx::mark::hdr

VX_BEGIN_DECLS
// Shared routines several formats register.
int32_t helpbit_WriteRawHeader(Header* header, OBJ_Object* file);
int32_t helwpg_WriteHeader(Header* header, OBJ_Object* file);
int32_t helpdf_ReadHeader(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size);
VX_END_DECLS
