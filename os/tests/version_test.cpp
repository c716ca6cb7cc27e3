// Version notes: what our own libraries carry (checked against readelf), what other and
// damaged files give (no version, never a read past the end), and the version block calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/version.h"

namespace {

namespace ov = os::version;

// The whole file in one read (a library of the sanitizer build is tens of megabytes).
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    std::vector<uint8_t> out(size_t(f.tellg()));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()))) return {};
    return out;
}

// The description bytes of the VXVER note as readelf prints them, or "" when it has none.
std::string ReadelfNote(const std::string& path) {
    std::string cmd = "readelf -n '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char line[512];
    bool ours = false;
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        if (l.find("VXVER") != std::string::npos) ours = true;
        else if (ours && l.find("description data:") != std::string::npos) {
            out = l.substr(l.find(':') + 1);
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            while (!out.empty() && out.front() == ' ') out.erase(out.begin());
            ours = false;
        }
    }
    pclose(p);
    return out;
}

std::string Hex(const uint16_t parts[4]) {
    std::string s;
    char b[8];
    for (int k = 0; k < 4; ++k) {
        snprintf(b, sizeof b, "%02x %02x ", parts[k] & 0xFF, parts[k] >> 8);
        s += b;
    }
    s.pop_back();
    return s;
}

const std::string kOurs = VX_ENGINE_DIR "/VX_OS.so";

TEST(Version, OurLibraryCarriesTheNoteReadelfShows) {
    std::vector<uint8_t> b = Bytes(kOurs);
    ASSERT_FALSE(b.empty());
    uint16_t parts[4] = {};
    ASSERT_TRUE(ov::ReadVersionNote(b.data(), b.size(), parts));
    std::string peer = ReadelfNote(kOurs);
    ASSERT_FALSE(peer.empty()) << "readelf shows no VXVER note";
    EXPECT_EQ(Hex(parts), peer);

    uint32_t handle = 7;
    uint32_t size = ov::GetFileVersionInfoSizeA(kOurs.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(ov::GetFileVersionInfoA(kOurs.c_str(), 0, size, block.data()));
    void* fixed = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(ov::VerQueryValueA(block.data(), "\\", &fixed, &length));
    ASSERT_EQ(length, sizeof(ov::FixedFileInfo));
    const auto* f = static_cast<const ov::FixedFileInfo*>(fixed);
    EXPECT_EQ(f->signature, 0xFEEF04BDu);
    EXPECT_EQ(f->fileVersionMS, uint32_t(parts[0]) << 16 | parts[1]);
    EXPECT_EQ(f->fileVersionLS, uint32_t(parts[2]) << 16 | parts[3]);
    EXPECT_FALSE(ov::VerQueryValueA(block.data(), "\\StringFileInfo", &fixed, &length));
    EXPECT_FALSE(ov::GetFileVersionInfoA(kOurs.c_str(), 0, size - 1, block.data()));
}

TEST(Version, OtherFilesHaveNone) {
    uint32_t handle = 0;
    for (const char* path : {"/bin/ls", "/etc/hostname", "/nonexistent/file", VX_ENGINE_DIR})
        EXPECT_EQ(ov::GetFileVersionInfoSizeA(path, &handle), 0u) << path;
}

TEST(Version, DamagedImagesGiveNoVersionAndStayInBounds) {
    std::vector<uint8_t> b = Bytes(kOurs);
    ASSERT_FALSE(b.empty());
    uint16_t parts[4];
    // Cut anywhere before the section headers (which come last): no version.
    for (size_t n = 0; n < b.size(); n += b.size() / 61 + 1) {
        std::vector<uint8_t> cut(b.begin(), b.begin() + std::ptrdiff_t(n));   // exact size: ASan sees overreads
        EXPECT_FALSE(ov::ReadVersionNote(cut.data(), cut.size(), parts)) << n;
    }
    // Flipped bits in the headers and the section table read in bounds; each round's flips are
    // undone after it, so the image is not copied for every round.
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        std::pair<size_t, uint8_t> flips[4];
        for (auto& [at, bit] : flips) {
            at = round % 2 ? rng() % 64 : b.size() - 1 - rng() % 4096;
            bit = uint8_t(1u << (rng() % 8));
            b[at] ^= bit;
        }
        (void)ov::ReadVersionNote(b.data(), b.size(), parts);
        for (const auto& [at, bit] : flips) b[at] ^= bit;
    }
}

} // namespace
