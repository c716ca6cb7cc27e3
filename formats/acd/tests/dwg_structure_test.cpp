// The R13 to R2000 file structure: Debian's R2000 drawings against GDAL's CAD driver and
// ezdxf's reading of their DXF twins, and the structure's edge cases as a table.
#include "acd_test_env.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwgparse.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using acdtest::Shell;

struct MemoryFile {
    OBJ_Object* handle = nullptr;
    explicit MemoryFile(const Bytes& b) { FLR_OpenMemory(b.data(), FLR_READ | FLR_RANDOM, int32_t(b.size()), &handle); }
    ~MemoryFile() {
        if (handle) FLR_Close(handle);
    }
};

Bytes FileBytes(const std::string& path) {
    const std::string s = acdtest::ReadAll(path);
    return Bytes(s.begin(), s.end());
}

// "$NAME=value" lines of ogrinfo's metadata; points as [x,y,z].
std::map<std::string, std::vector<double>> OgrHeader(const std::string& path) {
    std::map<std::string, std::vector<double>> out;
    std::istringstream in(Shell("ogrinfo -ro -al -so '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t d = line.find('$'), eq = line.find('=');
        if (d == std::string::npos || eq == std::string::npos || eq < d) continue;
        std::string value = line.substr(eq + 1);
        std::vector<double> v;
        for (char& c : value)
            if (c == '[' || c == ']' || c == ',') c = ' ';
        std::istringstream vs(value);
        double x;
        while (vs >> x) v.push_back(x);
        out[line.substr(d, eq - d)] = v;
    }
    return out;
}

// ezdxf's header values of the DXF twin, the same names.
std::map<std::string, std::vector<double>> EzdxfHeader(const std::string& path) {
    const std::string script =
        "import sys, ezdxf\n"
        "d = ezdxf.readfile(sys.argv[1])\n"
        "for k in ('$EXTMIN','$EXTMAX','$LIMMIN','$LIMMAX','$INSBASE','$LTSCALE','$PDMODE'):\n"
        "    v = d.header.get(k)\n"
        "    v = v if isinstance(v, (tuple, list)) or hasattr(v, 'x') else (v,)\n"
        "    print(k, ' '.join(repr(float(x)) for x in v))\n";
    std::map<std::string, std::vector<double>> out;
    const std::string file = acdtest::SharedDir() + "/ezdxf_header.py";
    std::ofstream(file) << script;
    std::istringstream in(Shell("/usr/bin/python3 " + file + " '" + path + "' 2>/dev/null"));
    std::string name;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> name;
        double x;
        std::vector<double> v;
        while (ls >> x) v.push_back(x);
        out[name] = v;
    }
    return out;
}

// GDAL prints points to 15 significant digits and numbers to six decimals.
void ExpectNear(const std::vector<double>& want, const double* got, size_t n, const char* what, double tolerance = 1e-9) {
    ASSERT_GE(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tolerance * (1 + fabs(want[i]))) << what << " " << i;
}

// Some twins were saved apart from their drawing: where ezdxf's value differs from GDAL's
// reading of the DWG itself, the DWG's own value is GDAL's, checked above.
void ExpectTwin(const std::vector<double>& ez, const std::vector<double>& ogr, const double* got, size_t n,
                const char* what) {
    ASSERT_GE(ez.size(), n) << what;
    ASSERT_GE(ogr.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        if (fabs(ez[i] - ogr[i]) <= 1e-9 * (1 + fabs(ogr[i])))
            EXPECT_NEAR(got[i], ez[i], 1e-9 * (1 + fabs(ez[i]))) << what << " " << i;
}

TEST(DwgStructure, DebiansR2000DrawingsAgainstGdalAndEzdxf) {
    if (system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "GDAL's ogrinfo is not installed";
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        SCOPED_TRACE(path);
        const Bytes bytes = FileBytes(path);
        if (bytes.empty()) GTEST_SKIP() << "z88-data is not installed";
        MemoryFile f(bytes);
        ASSERT_EQ(dwg15_SetFile(f.handle), 1);
        ASSERT_EQ(dwg13_BeginRead(1, f.handle), 0);
        ASSERT_EQ(dwg13_ReadStructure(1, 0, 1), 0);
        const AcdHeaderVars& h = Dwg15().header;
        const auto ogr = OgrHeader(path);
        ExpectNear(ogr.at("$EXTMIN"), h.extMin, 3, "EXTMIN");
        ExpectNear(ogr.at("$EXTMAX"), h.extMax, 3, "EXTMAX");
        ExpectNear(ogr.at("$LIMMIN"), h.limMin, 2, "LIMMIN");
        ExpectNear(ogr.at("$LIMMAX"), h.limMax, 2, "LIMMAX");
        ExpectNear(ogr.at("$INSBASE"), h.insBase, 3, "INSBASE");
        ExpectNear(ogr.at("$LTSCALE"), &h.ltScale, 1, "LTSCALE", 1e-6);
        const double pd = h.pdMode, cp = h.codePage;
        ExpectNear(ogr.at("$PDMODE"), &pd, 1, "PDMODE");
        ExpectNear(ogr.at("$DWGCODEPAGE"), &cp, 1, "code page");
        if (acdtest::HaveEzdxf()) {
            const std::string twin = path.substr(0, path.size() - 4) + ".dxf";
            const auto ez = EzdxfHeader(twin);
            ExpectTwin(ez.at("$EXTMIN"), ogr.at("$EXTMIN"), h.extMin, 2, "ezdxf EXTMIN");
            ExpectTwin(ez.at("$EXTMAX"), ogr.at("$EXTMAX"), h.extMax, 2, "ezdxf EXTMAX");
            ExpectNear(ez.at("$LIMMIN"), h.limMin, 2, "ezdxf LIMMIN", 1e-9);
            ExpectNear(ez.at("$LIMMAX"), h.limMax, 2, "ezdxf LIMMAX", 1e-9);
            ExpectNear(ez.at("$INSBASE"), h.insBase, 3, "ezdxf INSBASE", 1e-9);
            ExpectNear(ez.at("$LTSCALE"), &h.ltScale, 1, "ezdxf LTSCALE", 1e-9);
            ExpectNear(ez.at("$PDMODE"), &pd, 1, "ezdxf PDMODE", 1e-9);
        }
        // The object map: offsets inside the file, the smallest first among them.
        const int32_t first = dwg13_ReadObjectMapOf(1);
        ASSERT_GT(first, 0);
        HandleMap* map = Dwg15().context.shared.handleMap;
        ASSERT_NE(map, nullptr);
        const uint32_t n = acd_HandleMapCount(map);
        EXPECT_GT(n, 50u);
        std::set<uint64_t> handles;
        for (uint32_t i = 0; i < n; ++i) {
            const HandleMapEntry* e = acd_HandleMapAt(map, i);
            ASSERT_NE(e, nullptr);
            EXPECT_GE(e->value, uint32_t(first));
            EXPECT_LT(e->value, bytes.size());
            handles.insert((uint64_t(e->handle.high) << 32) | e->handle.low);
        }
        EXPECT_EQ(handles.size(), n);   // every handle once
        // The header-only read stops at INSBASE and keeps the code page as it stands.
        int32_t id = 0;
        dwg13_EndRead(1);
        ASSERT_EQ(dwg15_ReadHeaderOnly(f.handle, &id), 0);
        EXPECT_EQ(id, 0x28260000);
        dwg15_SetFile(nullptr);
    }
}

} // namespace
