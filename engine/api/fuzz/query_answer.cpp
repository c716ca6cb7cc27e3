// Query answers from outside bytes: a client window whose section holds the bytes answers a
// name query and a cross-reference query; the answers stay within the caller's buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/shm.h"
#include "os/window.h"
#include "vx/api_notify.h"
#include "vx/flr.h"
#include "temp_dir.h"

namespace {

namespace win = os::window;

const uint8_t* g_data = nullptr;
size_t g_size = 0;

std::string SectionOf(win::HWND w) {
    char name[48];
    snprintf(name, sizeof name, "VexilorClient:%#lX", (unsigned long)w);
    return name;
}

intptr_t ClientProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::RegisterWindowMessage("VN_API:Query")) {
        os::shm::Section s;
        if (os::shm::Open(SectionOf(w), &s)) {
            memset(s.data, 0, s.size);
            memcpy(s.data, g_data, std::min(g_size, s.size));
            os::shm::Close(&s);
        }
        return 0x11;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static win::HWND client = 0;
    static size_t capacity = 0;
    static os::shm::Section section;
    if (!client) {
        const std::string dir = vxtest::MakeProcessTempDir("vx-query-answer-");
        if (dir.empty()) return 0;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        win::RegisterClass("VxFuzzClient", ClientProc);
        client = win::CreateWindow("VxFuzzClient", "client", 0, 0, win::Rect{0, 0, 1, 1});
        API_RegisterSpecialAdvise(102, 0, client, 0, 0, 1);
        API_RegisterSpecialAdvise(103, 0, client, 0, 0, 1);
    }
    // The section is exactly as large as the answer (at least the query's block), so an
    // answer without its NUL ends at the mapping's end.
    const size_t want = std::max<size_t>(size, 400);
    if (want != capacity) {
        os::shm::Close(&section);
        os::shm::Remove(SectionOf(client));
        if (!os::shm::Create(SectionOf(client), want, &section)) return 0;
        capacity = want;
    }
    g_data = data, g_size = size;
    std::vector<char> result(516 + 8, 'Z');
    API_QueryResolveName(1, nullptr, "name", result.data(), 516);
    if (memchr(result.data(), 0, 516) == nullptr || result[516] != 'Z') __builtin_trap();
    FLR_FileSpec answer{};
    API_QueryResolveXREF(0, nullptr, nullptr, "ref", &answer);
    if (!memchr(answer.name, 0, sizeof answer.name) || !memchr(answer.folder, 0, sizeof answer.folder)) __builtin_trap();
    return 0;
}
