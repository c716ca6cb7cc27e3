// The plotter command scanner of the HP-GL module, open to the tests and the fuzz target:
// a plot file carries no signature, so it is judged by how many commands parse.
#pragma once

#include <cstdint>

#include "../server/recog.h"

namespace recog {

class HpglScanner {
public:
    static constexpr int32_t kWindow = 4096;

    explicit HpglScanner(StreamSource& source) : source(&source) {}
    // 242, 243, 266 or 0.
    uint32_t Run();

    int32_t hpglCount = 0;
    int32_t hpgl2Count = 0;
    int32_t endFlag = 0;
    int32_t pclxlFlag = 0;
    int32_t valid = 0;
    int32_t commandStart = 0;
    int32_t readPosition = 0;
    int32_t goodCount = 0;
    int32_t badCount = 0;
    int32_t refillCount = 0;
    uint8_t labelTerminator = 0x03;
    StreamSource* source;
    uint8_t window[kWindow];

private:
    // The byte at a window position; 0 outside the valid bytes.
    uint8_t At(int64_t at) const { return at >= 0 && at < valid ? window[at] : 0; }
    uint8_t Here() const { return At(readPosition); }
    void Refill();
    void Advance(int32_t k);
    void AdvanceStart(int32_t k);
    void SkipData(uint64_t count);
    void SkipStart(bool afterBad);

    int32_t Command();
    int32_t Escape();
    int32_t JobLanguage();
    int32_t Numeric();
    int32_t StringOrNumeric();
    int32_t Comment();
    int32_t Picture();
    int32_t EncodedPolyline();
    int32_t Terminator();
    int32_t Label();
    int32_t Message();
    int32_t Symbol();
};

// The module test on a stream source standing at its start.
uint32_t HpglFormat(StreamSource& source);

} // namespace recog
