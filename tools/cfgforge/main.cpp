// cfgforge: compiles the text source of a UI configuration into the compiled file the
// engine reads, or writes a report of a compiled file.
//   cfgforge -s<source> -c<compiled>     compile (exit 0, 1 on a source error, 2 on misuse)
//   cfgforge -r<report> -c<compiled>     write the compiled file back as source text
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cfgsource.h"
#include "os/safefile.h"

namespace {

bool ReadAll(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return !in.bad();
}

// Written beside the target, synced and renamed over it: a reader never sees half a file,
// and a crash leaves the old one and no temporary behind.
bool WriteAtomically(const std::string& path, const void* data, size_t size) {
    return os::safefile::WriteWhole(path, std::string(static_cast<const char*>(data), size));
}

int Usage() {
    fprintf(stderr, "usage: cfgforge -s<source> -c<compiled>\n       cfgforge -r<report> -c<compiled>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string source, compiled, report;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string* target = a.rfind("-s", 0) == 0 ? &source : a.rfind("-c", 0) == 0 ? &compiled
                              : a.rfind("-r", 0) == 0 ? &report : nullptr;
        if (!target) return Usage();
        *target = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
    }
    if (compiled.empty() || source.empty() == report.empty()) return Usage();
    if (!report.empty()) {
        std::string bytes, text, error;
        if (!ReadAll(compiled, &bytes)) {
            fprintf(stderr, "%s: cannot be read\n", compiled.c_str());
            return 1;
        }
        if (!cfgforge::Decompile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &text, &error)) {
            fprintf(stderr, "%s: %s\n", compiled.c_str(), error.c_str());
            return 1;
        }
        if (!WriteAtomically(report, text.data(), text.size())) {
            fprintf(stderr, "%s: cannot be written\n", report.c_str());
            return 1;
        }
        return 0;
    }
    std::string text;
    if (!ReadAll(source, &text)) {
        fprintf(stderr, "%s: cannot be read\n", source.c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    cfgforge::Diagnostic error;
    if (!cfgforge::Compile(text, source, &out, &error)) {
        fprintf(stderr, "%s:%d: %s\n", source.c_str(), error.line, error.message.c_str());
        return 1;
    }
    if (!WriteAtomically(compiled, out.data(), out.size())) {
        fprintf(stderr, "%s: cannot be written\n", compiled.c_str());
        return 1;
    }
    return 0;
}
