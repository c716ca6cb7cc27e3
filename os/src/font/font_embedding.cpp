// The font embedding service of the platform as the virtual module "t2embed.dll": a font
// handed over through a read callback is taken into memory and registered for this process
// only; deleting it takes the registration back. Nothing is written to disk.
#include "font_embedding.h"
#include "font_internal.h"

#include "os/module.h"

#include <vector>

namespace os::font {

namespace {

constexpr uint32_t kMaxEmbedded = 64u << 20;
constexpr uint32_t kChunk = 65536;
constexpr int32_t kEmbedFailed = 0x0A;   // the service's "could not read the stream"

using ReadProc = uint32_t (*)(void* stream, void* buffer, uint32_t size);

// (out font, flags, out privilege status, privileges, out status, read callback, stream,
// family names, another name, load information) → 0, or an error number.
int32_t TTLoadEmbeddedFont(Handle* font, uint32_t, uint32_t* privilegeStatus, uint32_t, uint32_t* status,
                           ReadProc read, void* stream, const void*, const void*, const void*) {
    if (font) *font = 0;
    if (status) *status = 0;
    if (privilegeStatus) *privilegeStatus = 0;
    if (!font || !read) return kEmbedFailed;
    std::vector<uint8_t> bytes;
    for (;;) {
        size_t at = bytes.size();
        if (at >= kMaxEmbedded) return kEmbedFailed;
        bytes.resize(at + kChunk);
        uint32_t n = read(stream, bytes.data() + at, kChunk);
        if (n > kChunk) return kEmbedFailed;
        bytes.resize(at + n);
        if (n < kChunk) break;
    }
    uint32_t count = 0;
    Handle h = bytes.empty() ? 0 : AddFontMemResourceEx(bytes.data(), uint32_t(bytes.size()), nullptr, &count);
    if (!h) return kEmbedFailed;
    *font = h;
    return 0;
}

int32_t TTDeleteEmbeddedFont(Handle font, uint32_t, uint32_t* status) {
    if (status) *status = 0;
    return RemoveFontMemResourceEx(font) ? 0 : kEmbedFailed;
}

} // namespace

namespace internal {
void SeedEmbeddingModule() {
    os::module::SetSystemEntry("t2embed.dll", "TTLoadEmbeddedFont", reinterpret_cast<void*>(&TTLoadEmbeddedFont));
    os::module::SetSystemEntry("t2embed.dll", "TTDeleteEmbeddedFont", reinterpret_cast<void*>(&TTDeleteEmbeddedFont));
    os::module::SetSystemModule("t2embed.dll", true);
}
} // namespace internal

} // namespace os::font
