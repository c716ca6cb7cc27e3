// Engine format ids: the map from recognition format numbers, availability, and the
// fall-back tests that run when no module recognised the data.
#pragma once

#include <cstdint>

struct CFG_G4Header;

namespace recog {

constexpr uint32_t kUnknownId = 0x10101;
constexpr uint32_t kNeedsKernel = 0x40000000;
constexpr int32_t kRefusedProtected = -513;
constexpr uint32_t kFaxAsStored = 0x2A04, kFaxReversed = 0x2A03, kWirelessBitmap = 0x440B;
constexpr uint32_t kTiffLsbMark = 0x300, kTiffMsbMark = 0x1400;

uint32_t MapRecognitionNumber(uint32_t number, const int32_t* password, int32_t flags, const char* fileName);
uint32_t MapEngineFormatId(uint32_t id);
uint32_t CheckFormatAvailable(uint32_t id, int32_t flags, int32_t password);
uint32_t FileFallback(const char* fileName);
uint32_t BufferFallback(const uint8_t* data, int32_t size);
uint32_t RecognizeGzipContent(const char* fileName);
uint32_t TestGenericFax(const char* fileName);
uint32_t TestWirelessBitmap(const char* fileName, const uint8_t* data, int32_t size);

// One generic G4 description of the file settings, by name rather than by position.
struct G4Description {
    int32_t headerSize;
    int32_t resolution;
    int32_t firstWidth;
    int32_t lineCount;
    int32_t lastWidth;
};
G4Description DescribeG4(const CFG_G4Header& header);

// The decoder the fax test asks; the core's own when it has one. Tests put their own.
using G4Decoder = int32_t (*)(const uint8_t* data, int32_t length, int32_t kind, int32_t width, int32_t lines);
void SetG4Decoder(G4Decoder decoder);

} // namespace recog
