// The library's own parts: call blocks, the transports, the client registry and the
// callbacks the advise window may call (by token, never by an address from the wire).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "os/gmem.h"
#include "os/shm.h"
#include "vnapi.h"

namespace vn {

constexpr int32_t kNoServer = -14, kBadArgument = -4, kNoMemory = -2;
constexpr uint32_t kHeader = 60;

// A zero-filled command block of shareable memory; `p` is NULL when allocation failed.
struct Block {
    uint8_t* p = nullptr;
    uint32_t size = 0;
    os::gmem::HGLOBAL handle = 0;
    explicit Block(uint32_t bytes);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void Put16(uint32_t at, uint32_t v) { if (at + 2 <= size) p[at] = uint8_t(v), p[at + 1] = uint8_t(v >> 8); }
    void Put32(uint32_t at, uint32_t v) {
        if (at + 4 <= size)
            for (int i = 0; i < 4; ++i) p[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    }
    void PutF64(uint32_t at, double v) { if (at + 8 <= size) memcpy(p + at, &v, 8); }
    // A text from `at`, cut to the block.
    void PutText(uint32_t at, const char* text);
    // A text in a field of `width` bytes from `at`: cut to width - 1 and terminated.
    void PutTextField(uint32_t at, const char* text, uint32_t width);
    // The text of the `width`-byte field at `at` into `capacity` bytes: cut within the field,
    // the block and the capacity, always terminated.
    static void FieldText(const Block& b, uint32_t at, uint32_t width, char* out, size_t capacity);
    uint16_t U16(uint32_t at) const { return at + 2 <= size ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
    uint32_t U32(uint32_t at) const {
        return at + 4 <= size ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24 : 0;
    }
    double F64(uint32_t at) const;
    // The stored double as it is, a subnormal included.
    double RawF64(uint32_t at) const {
        double v = 0.0;
        if (at + 8 <= size) memcpy(&v, p + at, 8);
        return v;
    }
    // The text at `at` into the caller's `capacity` bytes (NUL included): cut within the
    // block and the capacity, always terminated.
    void CopyText(uint32_t at, char* out, int32_t capacity) const;
};

// Copies the `width`-byte entries (2 or 4) the block holds from `at` into `out`: at most
// `count`, `capacity` and what the block holds. The number copied.
int32_t CopyEntries(const Block& b, uint32_t at, uint32_t width, int32_t count, int32_t capacity, void* out);

void FillBlockHeader(uint8_t* block, const char* name, uint32_t size);
// The stored double with a subnormal raised to the smallest normal of its sign.
void FixSubnormal(uint8_t* eight);
double ReadBlockDouble(const uint8_t* source);
size_t StringListLength(const char* const* list);
// The NULL-ended list's strings one after another from `at`, each with its NUL, cut to the
// block; the offset after the last.
uint32_t CopyStringList(const char* const* list, Block& b, uint32_t at);
// Bytes up to and including the first double NUL within 65,535 bytes; 0 when none.
size_t DoubleNulListLength(const char* list);

// Sends the block by the transport in force; the transport's answer.
int32_t CallServer(const char* name, Block& b);
// The same for a block that holds an account or password: the shared section (and a second
// one) is cleared after the call.
int32_t CallServerSecret(const char* name, Block& b);
// Clears the block after its header.
inline void ForgetBlock(Block& b) {
    if (b.p && b.size > kHeader) memset(b.p + kHeader, 0, b.size - kHeader);
}
// Sends `b` with the text at `at` and `tailLen` bytes of `tail` right after its NUL (the
// block sized for both); the tail's offset in `*tailAt`.
int32_t SendTextThenBytes(const char* name, uint32_t at, const char* text, const void* tail, size_t tailLen,
                          Block& b, uint32_t* tailAt = nullptr);
int16_t TransportMechanism();
// A transport of the fuzz targets' own in place of both (NULL: the real ones).
using Transport = int32_t (*)(Block& b);
void SetTransport(Transport t);
uint32_t ServerTransportWindow();

// The current client: its id (the advise window's shared handle) and 64 KB section.
uint32_t CurrentClientId();
os::shm::Section* CurrentSection();
// Lets go of the client's kept second section, when it has one (its end).
void DropSecondSection(uint32_t client);
// Whether a shared window is one of this process's advise windows (never a server).
bool IsAdviseWindow(uint32_t window);
// The client's held engine interface and lock flag (its window bytes).
struct ClientLock;

// Callbacks by token: the token sent at +64 for (code, callback), made on first use; 0 when
// the table is full.
uint32_t TokenFor(uint16_t code, VN_ADVISEPROC callback);
// The token a callback already has for a code; 0 when none.
uint32_t FindToken(uint16_t code, VN_ADVISEPROC callback);
void DropToken(uint32_t token);
// The callback registered under `token` for `code`; NULL for any other pair.
VN_ADVISEPROC CallbackOf(uint32_t token, uint16_t code);

// The callback for a notification or query block copied out of a section. `answer` (522
// bytes) receives a query's text. A notification: 1 when a callback ran; a query: its answer
// code; 0 for a block that is refused.
constexpr size_t kAnswerSize = 522;
int32_t DispatchAdviseBlock(const uint8_t* block, size_t size, char* answer);

} // namespace vn
