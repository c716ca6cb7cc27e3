// The stand-in scanner driver: the file's bytes in fixed buffers, a failure on request and a
// hook run from inside a read.
#include "os/scanner.h"

#include "os/never_destroyed.h"
#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

namespace os::scanner {
namespace {

struct ScannerState {
    Setup setup;
    std::vector<uint8_t> data;
    size_t at = 0;
    Counters counters;
    bool loaded = false;
};
os::BuiltAtLoad<ScannerState> g_scannerStore{};
ScannerState& g_scanner = g_scannerStore.value();

} // namespace

bool Load(const Setup& setup) {
    // Clearing first means that a failed load leaves nothing loaded and all counters at zero.
    Reset();
    if (setup.bufferSize <= 0) return false;
    std::ifstream f(setup.file, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    g_scanner.data.assign(bytes.begin(), bytes.end());
    g_scanner.setup = setup;
    g_scanner.loaded = true;
    return true;
}

void Reset() { g_scanner = ScannerState{}; }

bool Loaded() { return g_scanner.loaded; }

void Rewind() { g_scanner.at = 0; }

// Lends a view into the loaded bytes, valid until the next Load or Reset. Returns 0 with data, 1
// at the end or when nothing can be given, and -2 for the requested failure.
int32_t Read(uint8_t** data, int32_t* length) {
    ScannerState& s = g_scanner;
    // Counted before any check, so refused calls count too. Numbers start at 0: failAfter 2 lets
    // two calls through and fails the third.
    const int32_t n = s.counters.reads++;
    if (data) *data = nullptr;
    if (length) *length = 0;
    if (!s.loaded || !data || !length) return 1;
    if (s.setup.hook && s.setup.hookAt >= 0 && n >= s.setup.hookAt) s.setup.hook(n);
    if (s.setup.failAfter >= 0 && n >= s.setup.failAfter) return -2;
    if (s.at >= s.data.size()) return 1;
    size_t take = std::min(s.data.size() - s.at, size_t(s.setup.bufferSize));
    if (s.setup.framed) {
        // A frame that does not fit what is left ends the data.
        if (s.data.size() - s.at < 4) return 1;
        // The length is little-endian: 05 01 00 00 announces 261 bytes, handed out in one piece
        // whatever bufferSize says.
        const uint32_t n = uint32_t(s.data[s.at]) | uint32_t(s.data[s.at + 1]) << 8 |
                           uint32_t(s.data[s.at + 2]) << 16 | uint32_t(s.data[s.at + 3]) << 24;
        // Four bytes are known to be left here, so the subtraction cannot wrap.
        if (n > s.data.size() - s.at - 4 || n > uint32_t(INT32_MAX)) return 1;
        s.at += 4;
        take = n;
    }
    *data = s.data.data() + s.at;
    *length = int32_t(take);
    // Moves past the payload; a framed read has already passed its length field.
    s.at += take;
    s.counters.bytes += int64_t(take);
    return 0;
}

void Start() { ++g_scanner.counters.starts; }
void Close() { ++g_scanner.counters.closes; }

uintptr_t ReadWord() { return reinterpret_cast<uintptr_t>(&Read); }
uintptr_t StartWord() { return reinterpret_cast<uintptr_t>(&Start); }
uintptr_t CloseWord() { return reinterpret_cast<uintptr_t>(&Close); }

Counters Count() { return g_scanner.counters; }

} // namespace os::scanner
