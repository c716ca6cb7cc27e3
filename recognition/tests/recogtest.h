// Shared helpers of the recognition tests: a private folder, files, commands of the peer
// tools, and the built plug-in's entries.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recogtest {

// Gives the tests a private folder, whole-file reading and writing, shell commands and the
// plug-in, which is loaded at run time instead of being linked. A failed folder creation by
// mkdtemp, an unreadable file or a command that cannot start yields an empty string, and a library
// that does not load leaves null entries. Callers therefore have to look at the result, above all
// at Plugin::Ok before calling an entry.
inline std::string TempDir() {
    const char* base = getenv("VX_TEST_TMP");
    // A variable that is set but empty counts as unset.
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string templ = root + "/recog-XXXXXX";
    // mkdtemp replaces the six X in place, which is why the template is a writable string.
    return mkdtemp(templ.data()) ? templ : std::string();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is closed and flushed before the function returns and a
    // tool started next sees all the bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a command line of the peer tools; its standard output.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // pclose waits for the command and gives a wait status, not the bare exit code. When popen
        // fails, status keeps the caller's value.
        int rc = pclose(p);
        if (status) *status = rc;
    }
    return out;
}

inline bool HaveTool(const char* name) {
    // The redirection belongs to "command -v" alone, so its path is hidden and only the echo
    // reaches the output.
    return Shell(std::string("command -v ") + name + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

// A bilevel page as PBM, striped so the codecs have something to code.
inline void WritePage(const std::string& path, int width, int height) {
    std::string data = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    // Rows are padded to whole bytes: 300 pixels take (300 + 7) / 8 = 38 bytes.
    int row = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x) data += char((x + y) % 3 ? 0x00 : 0xF0);
    WriteFile(path, data);
}

// The five entries of the built plug-in.
struct Plugin {
    void* handle = nullptr;
    int32_t (*create)() noexcept = nullptr;
    int32_t (*destroy)() noexcept = nullptr;
    int32_t (*file)(const char*, int32_t*, int32_t*, int32_t*, int32_t) noexcept = nullptr;
    int32_t (*buffer)(const uint8_t*, int32_t, int32_t*, int32_t*, int32_t*, int32_t) noexcept = nullptr;
    int32_t (*description)(uint32_t, char*, int32_t) noexcept = nullptr;

    Plugin() {
        // RTLD_NOW resolves every symbol here, so a library with an unresolved function fails to
        // load instead of failing in a later call.
        handle = dlopen(VX_ENGINE_DIR "/VX_recog.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        create = reinterpret_cast<decltype(create)>(dlsym(handle, "iRECOG_CreateResource"));
        destroy = reinterpret_cast<decltype(destroy)>(dlsym(handle, "iRECOG_DestroyResource"));
        file = reinterpret_cast<decltype(file)>(dlsym(handle, "iRECOG_File"));
        buffer = reinterpret_cast<decltype(buffer)>(dlsym(handle, "iRECOG_Buffer"));
        description = reinterpret_cast<decltype(description)>(dlsym(handle, "iRECOG_Description"));
    }
    // False if the library or any one of the five entries was not found.
    bool Ok() const { return create && destroy && file && buffer && description; }

    struct Answer {
        int32_t status, id, wrapper, password;
    };
    Answer File(const std::string& name, int32_t flags = 3) const {
        Answer a{0, 0, 0, 0};
        a.status = file(name.c_str(), &a.id, &a.wrapper, &a.password, flags);
        return a;
    }
    Answer Buffer(const std::string& bytes, int32_t flags = 3) const {
        Answer a{0, 0, 0, 0};
        // The size goes along with the pointer, so zero bytes inside the data do not cut it short.
        a.status = buffer(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &a.id, &a.wrapper, &a.password, flags);
        return a;
    }
};

inline Plugin& ThePlugin() {
    // Loaded at the first call and then shared by all tests of the program; the handle is not
    // closed.
    static Plugin p;
    return p;
}

} // namespace recogtest
