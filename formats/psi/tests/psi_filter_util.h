// Filters driven from C: a string source, a whole read, a recording target; the shell peers.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "filters.h"

namespace psi_filters {
// A writable stream that keeps what is written into its own string.
struct Sink {
    static std::string& text() {
        static std::string t;
        return t;
    }
    static int putc(PsStream*, int b) {
        text().push_back(char(b));
        return 1;
    }
    static PsStream* make() {
        text().clear();
        PsStream* s = PS_NewStream(sizeof(PsStream), 2);
        s->flags = 2;
        s->putc = putc;
        s->flush = [](PsStream*) {};
        return s;
    }
};
inline std::string readAll(PsStream* s, size_t cap = 64u << 20) {
    std::string out;
    unsigned char buf[4096];
    for (;;) {
        const int32_t n = s->read(s, buf, int32_t(sizeof buf));
        if (n <= 0) break;
        out.append(reinterpret_cast<char*>(buf), size_t(n));
        if (out.size() > cap) break;
    }
    return out;
}
// Decodes data through the filter the factory opens over a string stream of it.
inline std::string decode(const std::string& data, const std::function<PsStream*(PsStream*)>& open) {
    PsStream* in = PS_OpenStringStream(data.data(), int32_t(data.size()));
    PsStream* f = open(in);
    PS_ReleaseStream(in);
    if (!f) return "<none>";
    std::string out = readAll(f);
    PS_ReleaseStream(f);
    return out;
}
// Encodes data through the filter the factory opens over a recording target.
inline std::string encode(const std::string& data, const std::function<PsStream*(PsStream*)>& open) {
    PsStream* out = Sink::make();
    PsStream* f = open(out);
    PS_ReleaseStream(out);
    if (!f) return "<none>";
    for (unsigned char b : data) f->putc(f, b);
    PS_ReleaseStream(f);  // close finishes the encoder
    return Sink::text();
}
// A new folder of the test's own (under VX_TEST_TMP, made when missing), or "" when none
// could be made: never a shared folder, which the test removes at its end.
inline std::string tempDir() {
    const char* d = std::getenv("VX_TEST_TMP");
    const std::string base = d && *d ? d : "/tmp";
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string t = base + "/psi_filters_XXXXXX";
    if (!mkdtemp(t.data())) return "";
    return t;
}
// Removes a folder tempDir made.
inline void removeTempDir(const std::string& dir) {
    if (dir.find("/psi_filters_") == std::string::npos) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}
inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
inline int sh(const std::string& cmd) { return std::system(cmd.c_str()); }
inline std::string randomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 r(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(r() % uint32_t(alphabet));
    return s;
}
// Text with repeats, as real data has: LZW and run lengths find something to do.
inline std::string textLike(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    static const char* words[] = {"filter ", "stream ", "\x00\x00\x00\x00", "abcabcabc", "\xff\xff\xfe", "z", "~>",
                                  "%%EOF", "\n"};
    std::string s;
    while (s.size() < n) {
        if (r() % 4 == 0) s.push_back(char(r()));
        else s += words[r() % 9];
    }
    s.resize(n);
    return s;
}
}  // namespace psi_filters
