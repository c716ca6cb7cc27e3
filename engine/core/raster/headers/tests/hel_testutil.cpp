/*
 * Makes the fixtures the TIFF tests compare against and reads headers back. Base writes a
 * patterned PNM and has an outside tool turn it into a TIFF, while BuildTiff lays out directories
 * byte by byte for shapes such tools would not write. Dump turns tiffdump's text into
 * per-directory tag maps, which serve as the independent answer to what Read gets from the
 * library. OpenLib must have run before a header object is allocated, so Read calls it first.
 */
#include "hel_testutil.h"

#include <sstream>

#include "vx/cfg.h"

namespace heltest {

std::vector<Tags> Dump(const std::string& file) {
    // The output name is fixed, so each call overwrites the last dump. A failed tiffdump gives an
    // empty list, which callers must check before they index it.
    std::string out = Path("dump.txt");
    std::vector<Tags> dirs;
    if (Run({"tiffdump", "-m", "10000000", file}, out) != 0) return dirs;
    std::istringstream in(rastertest::ReadBytes(out));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Directory ", 0) == 0) { dirs.emplace_back(); continue; }
        if (dirs.empty()) continue;
        // A line such as "ImageWidth (256) SHORT (3) 1<300>" gives tag 256 from the first " (" and
        // the value 300 from between the angle brackets. Lines lacking either part are skipped.
        size_t p = line.find(" (");
        size_t lt = line.find('<'), gt = line.rfind('>');
        if (p == std::string::npos || lt == std::string::npos || gt == std::string::npos) continue;
        int tag = atoi(line.c_str() + p + 2);
        std::vector<double> v;
        std::istringstream vs(line.substr(lt + 1, gt - lt - 1));
        std::string tok;
        while (vs >> tok) v.push_back(atof(tok.c_str()));
        dirs.back()[tag] = v;
    }
    return dirs;
}

std::string Base(const std::string& kind, int w, int h) {
    std::string pnm = Path(kind + std::to_string(w) + "x" + std::to_string(h) + ".pnm");
    std::string tif = pnm + ".tif";
    // The name carries kind and size, so a fixture already made is reused.
    if (access(tif.c_str(), R_OK) == 0) return tif;
    std::string data;
    if (kind == "bw") {
        data = "P4 " + std::to_string(w) + " " + std::to_string(h) + "\n";
        int rb = (w + 7) / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < rb; ++x) data.push_back(char(((y / 8 + x) & 1) ? 0xF0 : 0x0F));
    } else if (kind == "grey") {
        data = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data.push_back(char((x + y) & 0xFF));
    } else {
        data = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                data.push_back(char((x / 10 * 50) & 0xFF));
                data.push_back(char((y / 10 * 80) & 0xFF));
                data.push_back(char(30));
            }
    }
    rastertest::WriteBytes(pnm, data);
    if (kind == "pal")
        Run({"convert", pnm, "-type", "palette", "-depth", "8", "-compress", "none", "-density",
             "300", "-units", "PixelsPerInch", tif});
    else
        Run({"ppm2tiff", "-R", "300", "-c", "none", pnm, tif});
    return tif;
}

void OpenLib() {
    static bool done = false;
    if (done) return;
    done = true;
    rastertest::LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    HEL_OpenHeaderLib();
}

Read::Read(const std::string& file) {
    OpenLib();
    obj = HEL_AllocateHeader();
    rastertest::File f(file, FLR_READ);
    // A file that will not open gives -99; obj is still allocated, so h() has an object to ask.
    result = f.h ? HEL_ReadHeader(obj, f.h) : -99;
}

std::vector<uint8_t> L(std::initializer_list<uint32_t> v) {
    std::vector<uint8_t> b;
    for (uint32_t x : v) for (int i = 0; i < 4; ++i) b.push_back(uint8_t(x >> (8 * i)));
    return b;
}
std::vector<uint8_t> S(std::initializer_list<uint32_t> v) {
    std::vector<uint8_t> b;
    for (uint32_t x : v) { b.push_back(uint8_t(x)); b.push_back(uint8_t(x >> 8)); }
    return b;
}
std::vector<uint8_t> R(uint32_t n, uint32_t d) { return L({n, d}); }

std::string BuildTiff(const std::vector<std::vector<Ent>>& dirs, uint32_t pad, bool cycle) {
    std::string f = "II*";
    f.push_back(0);
    f += std::string(4, '\0');
    f += std::string(pad, '\0');
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i)); };
    // prevNext is where the next directory's offset must be written: first byte 4 of the file
    // header, then the link field ending each directory. With no pad, a four-entry directory
    // starts at 8, takes 2 + 48 + 4 bytes and has its link at 58.
    size_t prevNext = 4, firstDir = 0;
    for (const auto& d : dirs) {
        if (f.size() & 1) f.push_back(0);
        size_t at = f.size();
        if (!firstDir) firstDir = at;
        put32(prevNext, uint32_t(at));
        size_t n = d.size();
        f += std::string(2 + n * 12 + 4, '\0');
        f[at] = char(n);
        f[at + 1] = char(n >> 8);
        for (size_t i = 0; i < n; ++i) {
            size_t e = at + 2 + i * 12;
            const Ent& x = d[i];
            f[e] = char(x.tag); f[e + 1] = char(x.tag >> 8);
            f[e + 2] = char(x.type); f[e + 3] = char(x.type >> 8);
            put32(e + 4, x.count);
            // Placement follows the bytes supplied, not count, so a test can pair a huge count
            // with a four-byte value.
            if (x.data.size() <= 4) {
                for (size_t k = 0; k < x.data.size(); ++k) f[e + 8 + k] = char(x.data[k]);
            } else {
                if (f.size() & 1) f.push_back(0);
                put32(e + 8, uint32_t(f.size()));
                f.append(x.data.begin(), x.data.end());
            }
        }
        prevNext = at + 2 + n * 12;
    }
    // The last link, otherwise left 0 to end the chain, points back to the first directory.
    if (cycle) put32(prevNext, uint32_t(firstDir));
    f += std::string(256, '\x55');   // image data stand-in
    return f;
}

} // namespace heltest
