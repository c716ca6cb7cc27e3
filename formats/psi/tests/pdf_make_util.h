// Small PDF files written by the tests and fuzz targets: objects numbered from 1 in the order
// given, a classic cross-reference table, the catalog as object 1.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace psi_pdf {

inline std::string makePdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < objects.size(); ++i) {
        at.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t a : at) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", a);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A fuzz input cut at its first count - 1 NUL bytes into count parts; the last part keeps the
// NULs after it. Copied a part at a time: byte by byte it cost an eighth of a run.
inline void splitAtNuls(const uint8_t* data, size_t size, std::string* parts, size_t count) {
    const char* at = reinterpret_cast<const char*>(data);
    const char* end = at + size;
    for (size_t k = 0; k < count; ++k) {
        const void* nul = k + 1 < count ? std::memchr(at, 0, size_t(end - at)) : nullptr;
        const char* stop = nul ? static_cast<const char*>(nul) : end;
        parts[k].assign(at, size_t(stop - at));
        if (!nul) {
            for (size_t j = k + 1; j < count; ++j) parts[j].clear();
            return;
        }
        at = stop + 1;
    }
}

}  // namespace psi_pdf
