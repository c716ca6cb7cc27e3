// The picture reader (frame type 3) that collects the bytes of a \pict group, hexadecimal or
// \bin, and ends by adding a picture object to its container; and the embedded-object reader
// (frame type 14) that reads an \object group's class and \result and ends by adding an
// embedded object.
#pragma once

#include "etxsrc.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kFramePicture = 3;
inline constexpr int32_t kFrameObject = 14;
// Picture bytes beyond this stop the append: a hostile file cannot grow one without bound.
inline constexpr uint32_t kMaxPictureBytes = 256u << 20;

struct EtxPictureFrame {
    int32_t halfPending;  // 1: the last text ended after a byte's first digit
    int32_t depth;
    int32_t pendingDigit;
    uint8_t* data;
    uint32_t length, capacity;
    EtxObject* container;  // one reference
    EtxObject* properties; // the list \picprop's shape goes into; NULL until then
    int32_t full;          // the allowance was reached: later bytes are dropped
};

struct EtxObjectFrame {
    EtxObject* container;  // one reference
    EtxObject* result;     // one reference; NULL until \result
    int32_t depth;
    int32_t objectClass;
    int32_t takeClass;     // the next text is the class name
};

// Openers over the container (one more reference); NULL when memory fails.
EtxReaderFrame* EtxOpenPicture(EtxObject* container);
EtxReaderFrame* EtxOpenObject(EtxObject* container);

FrameRoutine EtxPictureFrameRoutine(int32_t type);
FrameCleanup EtxPictureFrameCleanup(int32_t type);

// Appends bytes to the frame's data: 0, or -2 when the block cannot grow (memory, or the
// allowance); what the frame had stays.
int32_t EtxPictureAppend(EtxPictureFrame* frame, const uint8_t* bytes, uint32_t count);
// Hexadecimal text into bytes, pairing across calls through the frame's pending digit; 0 or -2.
int32_t EtxPictureAppendHex(EtxPictureFrame* frame, const char* text, int32_t length);

}  // namespace etx
