// iconforge: compiles text pictures into icon files (one 16-colour image each) for a
// module's icon resources. A picture is rows of equal length, 1 to 256 of them and 1 to 256
// characters each (the usual icon is 32 by 32): a hex digit is a colour of the standard
// 16-colour palette, '.' lets the surface show through; '#' lines are comments. Usage:
// iconforge <out.inc> [<id>:]<picture.txt>...; a picture without an id of its own gets its
// place in the list (1, 2, ...). A malformed picture stops it with its file and line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kMostSide = 256;

// The standard 16-colour palette, as 0xRRGGBB.
constexpr uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "iconforge: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Rows top-down: colour index 0-15, or -1 for transparent.
std::vector<std::vector<int>> ReadPicture(const char* path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot read");
    std::vector<std::vector<int>> rows;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        const std::string where = std::string(path) + ":" + std::to_string(++n);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.empty() || int(line.size()) > kMostSide) Fail(where, "a row has 1 to 256 characters");
        if (!rows.empty() && line.size() != rows[0].size()) Fail(where, "every row is as long as the first");
        std::vector<int> row;
        for (char c : line) {
            if (c == '.') row.push_back(-1);
            else if (c >= '0' && c <= '9') row.push_back(c - '0');
            else if (c >= 'A' && c <= 'F') row.push_back(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') row.push_back(c - 'a' + 10);
            else Fail(where, std::string("not a colour: ") + c);
        }
        rows.push_back(row);
    }
    if (rows.empty() || int(rows.size()) > kMostSide) Fail(path, "a picture has 1 to 256 rows");
    return rows;
}

// An icon file of one 4-bit image: directory, bitmap header, palette, colour rows and the
// AND mask, both bottom-up, each row padded to 32 bits.
std::vector<uint8_t> IconFile(const std::vector<std::vector<int>>& rows) {
    const uint32_t w = uint32_t(rows[0].size()), h = uint32_t(rows.size());
    const uint32_t colourRow = (w * 4 + 31) / 32 * 4, maskRow = (w + 31) / 32 * 4;
    const uint32_t colourBytes = colourRow * h, maskBytes = maskRow * h;
    const uint32_t imageBytes = 40 + 16 * 4 + colourBytes + maskBytes;
    std::vector<uint8_t> b;
    Put16(b, 0), Put16(b, 1), Put16(b, 1);
    b.push_back(uint8_t(w)), b.push_back(uint8_t(h)), b.push_back(16), b.push_back(0);   // 256 is 0
    Put16(b, 1), Put16(b, 4), Put32(b, imageBytes), Put32(b, 22);
    Put32(b, 40), Put32(b, w), Put32(b, 2 * h), Put16(b, 1), Put16(b, 4);
    Put32(b, 0), Put32(b, colourBytes + maskBytes), Put32(b, 0), Put32(b, 0), Put32(b, 16), Put32(b, 0);
    for (uint32_t c : kPalette) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8)), b.push_back(uint8_t(c >> 16)), b.push_back(0);
    auto at = [&](uint32_t x, uint32_t y) { return x < w ? rows[y][x] : -1; };
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < colourRow * 2; x += 2) {
            const int a = at(x, y), c = at(x + 1, y);
            b.push_back(uint8_t((a < 0 ? 0 : a) << 4 | (c < 0 ? 0 : c)));
        }
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < maskRow * 8; x += 8) {
            uint8_t m = 0;
            for (uint32_t i = 0; i < 8; ++i)
                if (at(x + i, y) < 0) m |= uint8_t(0x80 >> i);
            b.push_back(m);
        }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconforge <out.inc> [<id>:]<picture.txt>...\n");
        return 2;
    }
    std::ostringstream out;
    out << "// iconforge: made from the text pictures; edit those, not this.\n";
    for (int a = 2; a < argc; ++a) {
        // "<id>:<picture.txt>" gives the picture its own id.
        std::string path = argv[a];
        unsigned long id = unsigned(a - 1);
        const size_t colon = path.find(':');
        if (colon != std::string::npos && colon > 0 && path.find_first_not_of("0123456789") == colon) {
            id = std::strtoul(path.substr(0, colon).c_str(), nullptr, 10);
            if (id == 0 || id > 0xFFFF) Fail(path, "an id is 1 to 65535");
            path = path.substr(colon + 1);
        }
        const std::vector<uint8_t> b = IconFile(ReadPicture(path.c_str()));
        out << "{" << id << ", {";
        for (size_t i = 0; i < b.size(); ++i) out << (i % 24 == 0 ? "\n  " : "") << unsigned(b[i]) << ",";
        out << "}},\n";
    }
    // Written beside the target, synced and renamed over it: a killed build never leaves half a table.
    const std::string target = argv[1], temp = target + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) Fail(target, "cannot write");
    const std::string s = out.str();
    const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), target.c_str()) != 0) Fail(target, "cannot write");
    return 0;
}
