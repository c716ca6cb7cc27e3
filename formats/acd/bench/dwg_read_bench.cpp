// The R12 DWG import against the DXF import of its twin, on one drawing of 200,000 entities
// (lines, circles, arcs, texts, inserts of a ten-line block) that ezdxf writes as R12 DXF and
// dwgmake.py as AC1009. Each import runs in a child of its own: prints both times, ours ÷
// the DXF import, and both peak memories. dwg_read_bench [entities] (200,000 by default).
// Then the tables row: an R2000 drawing of 20,000 layers, 2,000 line types, 5,000 blocks and
// 2,000 text and dimension styles read to the end of its second pass (entities skipped),
// against GDAL's CAD driver opening the same file through the OGR C API in process.
// Then the R2000 row: an R2000 drawing of the same number of entities (lines, circles, arcs,
// 20-vertex light-weight polylines, texts, inserts of a ten-line block) imported whole, against
// GDAL's CAD driver reading every feature with its geometry and LibreDWG's WebAssembly build
// in Node.js around dwg_read_data and convert (the peer folder in VX_LIBREDWG_PEER, as the
// tests install it). Then the container row: the R2004 form of that drawing (dwgmake.py's
// container writer), every page decompressed and every section opened, against zlib; and the
// R2004 row: that drawing imported whole against LibreDWG's dwg_read_data and convert.
#include "dxf_bench_drawing.h"
#include "driver/acd_entries.h"
#include "driver/acd_driver.h"
#include "dwg/dwg13prs_drawing.h"
#include "dwg/dwg2004_container.h"
#include "dwg/dwgparse.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if VX_HAVE_GDAL
#include <gdal.h>
#endif

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Run {
    double seconds = -1;
    double peakMb = 0;
};

// One timed call in a child: its time through a pipe, its peak memory from the wait.
Run Child(const std::function<double()>& timed) {
    fflush(stdout);   // the child's exit must not print what the parent printed before
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fd[0]);
        const double t = timed();
        if (write(fd[1], &t, sizeof t) != sizeof t) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    Run run;
    if (read(fd[0], &run.seconds, sizeof run.seconds) != sizeof run.seconds) run.seconds = -1;
    close(fd[0]);
    int status = 0;
    rusage u{};
    wait4(child, &status, 0, &u);
    run.peakMb = u.ru_maxrss / 1024.0;
    return run;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One import in a child: the DXF import, the R12 DWG entry or (r2000) the R2000 one, or
// (r2004) the R2004 one.
Run Import(const std::string& path, bool dwg, bool r2000 = false, bool r2004 = false) {
    return Child([&] {
        OBJ_Object* page = nullptr;
        OBJ_Object* layer = dxfbench::NewLayer(&page);
        FLR_FileSpec spec{};
        const std::filesystem::path p(path);
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        OBJ_Object* file = nullptr;
        double t = -1;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) == 0) {
            const auto start = std::chrono::steady_clock::now();
            const int32_t r = r2004 ? iACD_ReadDWG2004File(layer, &spec, file)
                              : r2000 ? iACD_ReadDWG15File(layer, &spec, file)
                              : dwg  ? iACD_ReadDWGFile(layer, &spec, file)
                                     : iACD_ReadDXFFile(layer, &spec, file);
            t = Seconds(start);
            if (r != 0) fprintf(stderr, "dwg_read_bench: %s gave %d\n", path.c_str(), r), t = -1;
            FLR_Close(file);
        }
        return t;
    });
}

// Ours: the R2000 read to the end of the table passes into the driver.
double OurTables(const std::string& path) {
    FLR_FileSpec spec{};
    const std::filesystem::path p(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0) return -1;
    AcdDriverState& s = acd::State();
    const auto start = std::chrono::steady_clock::now();
    acd_ResetDriverState(&s);
    s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
    s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
    const int32_t r = dwg13_ReadToTables(1, file);
    const int32_t layers = s.layerSlotCount - 1;
    dwg13_EndDrawing(1);
    acd_ReleaseDrawing();
    const double t = Seconds(start);
    FLR_Close(file);
    if (r != 0) fprintf(stderr, "dwg_read_bench: tables gave %d (%d layers)\n", r, layers);
    return r == 0 ? t : -1;
}

// GDAL's CAD driver opening the file (header, classes, object map and tables).
double GdalTables(const std::string& path) {
#if VX_HAVE_GDAL
    GDALAllRegister();
    const char* const drivers[] = {"CAD", nullptr};
    const auto start = std::chrono::steady_clock::now();
    GDALDatasetH d = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    const int layers = d ? GDALDatasetGetLayerCount(d) : -1;
    if (d) GDALClose(d);
    const double t = Seconds(start);
    if (!d) fprintf(stderr, "dwg_read_bench: GDAL's CAD driver refused the tables drawing\n");
    return d && layers >= 0 ? t : -1;
#else
    (void)path;
    return -1;
#endif
}

// GDAL's CAD driver reading every feature and its geometry.
double GdalFeatures(const std::string& path) {
#if VX_HAVE_GDAL
    GDALAllRegister();
    const char* const drivers[] = {"CAD", nullptr};
    const auto start = std::chrono::steady_clock::now();
    GDALDatasetH d = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (!d) {
        fprintf(stderr, "dwg_read_bench: GDAL's CAD driver refused the R2000 drawing\n");
        return -1;
    }
    long features = 0;
    for (int i = 0; i < GDALDatasetGetLayerCount(d); ++i) {
        OGRLayerH l = GDALDatasetGetLayer(d, i);
        OGR_L_ResetReading(l);
        while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
            if (OGR_F_GetGeometryRef(f)) ++features;
            OGR_F_Destroy(f);
        }
    }
    GDALClose(d);
    const double t = Seconds(start);
    fprintf(stderr, "dwg_read_bench: GDAL read %ld features\n", features);
    return t;
#else
    (void)path;
    return -1;
#endif
}

// The R2004 container row: every page of every section decompressed (the container opened,
// each section opened and read whole), the fastest of five; against zlib's uncompress of the
// same pages' bytes compressed at level 6, the fastest of five. Prints both and ours / zlib.
void ContainerRow(const std::string& path) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    OBJ_Object* file = nullptr;
    if (bytes.empty() || FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &file) != 0) {
        fprintf(stderr, "dwg_read_bench: the R2004 drawing could not be read\n");
        return;
    }
    std::vector<std::vector<uint8_t>> pages;   // each page's decompressed bytes
    double ours = 1e30;
    size_t pageCount = 0;
    for (int run = 0; run < 5; ++run) {
        Dwg2004Container c{};
        cBuffer_Attach(&c, file);
        const auto start = std::chrono::steady_clock::now();
        int32_t r = cBuffer_OpenContainer(&c);
        std::vector<uint8_t> section;
        size_t n = 0;
        for (uint32_t i = 0; r == 0 && i < c.sectionCount; ++i) {
            const std::string name = c.sections[i].name;
            if ((r = cBuffer_OpenSection(&c, name.c_str())) != 0) break;
            section.resize(c.streamLength);
            r = cBuffer_ReadBytes(&c, section.data(), uint32_t(section.size()));
            n += c.sections[i].pageCount;
            cBuffer_CloseSection(&c, name.c_str());
            if (run == 0)
                for (size_t at = 0; at < section.size(); at += DWG2004_PAGE_SIZE)
                    pages.emplace_back(section.begin() + long(at),
                                       section.begin() + long(std::min(section.size(), at + DWG2004_PAGE_SIZE)));
        }
        const double t = Seconds(start);
        cBuffer_Reset(&c);
        if (r != 0) {
            fprintf(stderr, "dwg_read_bench: the R2004 container gave %d\n", r);
            FLR_Close(file);
            return;
        }
        ours = std::min(ours, t);
        pageCount = n;
    }
    FLR_Close(file);
    std::vector<std::vector<uint8_t>> packed;
    size_t payload = 0;
    for (const auto& p : pages) {
        uLongf n = compressBound(uLong(p.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, p.data(), uLong(p.size()), 6);
        z.resize(n);
        packed.push_back(std::move(z));
        payload += p.size();
    }
    std::vector<uint8_t> out(DWG2004_PAGE_SIZE);
    double zlib = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& z : packed) {
            uLongf n = uLongf(out.size());
            uncompress(out.data(), &n, z.data(), uLong(z.size()));
        }
        zlib = std::min(zlib, Seconds(start));
    }
    printf("DWG AC1018 container (%zu pages, %.1f MB decompressed, file %.1f MB): ours %.4f s, zlib uncompress (level 6) "
           "%.4f s, ours / zlib %.4f\n",
           pageCount, payload / 1048576.0, bytes.size() / 1048576.0, ours, zlib, ours / zlib);
}

// LibreDWG's WebAssembly build timed inside Node.js; -1 without the peer.
double LibreDwg(const std::string& path) {
    const char* folder = getenv("VX_LIBREDWG_PEER");
    if (!folder || !*folder) return -1;
    const std::string cmd = "cd '" + std::string(folder) + "' && /usr/bin/node libredwg_peer.mjs time '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    long entities = 0;
    if (fscanf(p, "%lf %ld", &t, &entities) != 2) t = -1;
    pclose(p);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(5, atoi(argv[1])) : 200000;
    char tmpl[] = "/tmp/dwg-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl, dxf = dir + "/drawing.dxf", dwg = dir + "/drawing.dwg";
    const std::string make = "/usr/bin/python3 " VX_DWGMAKE " ";
    if (system((make + "bench " + dxf + " " + std::to_string(n) + " 2>/dev/null").c_str()) != 0 ||
        system((make + "dxf2dwg AC1009 " + dxf + " " + dwg + " 2>/dev/null").c_str()) != 0) {
        fprintf(stderr, "dwg_read_bench: the drawing could not be written\n");
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    dwg_JoinReaders();
    const Run ours = Import(dwg, true), twin = Import(dxf, false);
    printf("entities %d\n", n);
    printf("DWG AC1009: ours %.3f s, DXF import of the twin %.3f s, ours / DXF %.4f\n", ours.seconds, twin.seconds,
           ours.seconds / twin.seconds);
    printf("peak memory: DWG import %.1f MB, DXF import %.1f MB (DWG file %.1f MB, DXF file %.1f MB)\n", ours.peakMb,
           twin.peakMb, std::filesystem::file_size(dwg) / 1048576.0, std::filesystem::file_size(dxf) / 1048576.0);
    const std::string bigDxf = dir + "/tables.dxf", bigDwg = dir + "/tables.dwg";
    if (system((make + "bigtables " + bigDxf + " 2>/dev/null").c_str()) != 0 ||
        system((make + "dxf2dwg AC1015 " + bigDxf + " " + bigDwg + " objects 2>/dev/null").c_str()) != 0) {
        fprintf(stderr, "dwg_read_bench: the tables drawing could not be written\n");
    } else {
        const Run tables = Child([&] { return OurTables(bigDwg); });
        const Run gdal = Child([&] { return GdalTables(bigDwg); });
        printf("DWG AC1015 tables (20,000 layers, 2,000 line types, 5,000 blocks, 2,000 + 2,000 styles): ours %.3f s, "
               "GDAL's CAD driver %.3f s, ours / GDAL %.4f\n",
               tables.seconds, gdal.seconds, gdal.seconds > 0 ? tables.seconds / gdal.seconds : -1.0);
        printf("peak memory: ours %.1f MB, GDAL %.1f MB\n", tables.peakMb, gdal.peakMb);
    }
    const std::string dxf2000 = dir + "/drawing2000.dxf", dwg2000 = dir + "/drawing2000.dwg";
    if (system((make + "bench2000 " + dxf2000 + " " + std::to_string(n) + " 2>/dev/null").c_str()) != 0 ||
        system((make + "dxf2dwg AC1015 " + dxf2000 + " " + dwg2000 + " objects entities 2>/dev/null").c_str()) != 0) {
        fprintf(stderr, "dwg_read_bench: the R2000 drawing could not be written\n");
    } else {
        const Run whole = Import(dwg2000, true, true);
        const Run gdal = Child([&] { return GdalFeatures(dwg2000); });
        const double libre = LibreDwg(dwg2000);
        printf("DWG AC1015 entities %d: ours %.3f s, GDAL's CAD driver %.3f s, LibreDWG (WebAssembly) %.3f s, "
               "ours / GDAL %.4f, ours / LibreDWG %.4f\n",
               n, whole.seconds, gdal.seconds, libre, gdal.seconds > 0 ? whole.seconds / gdal.seconds : -1.0,
               libre > 0 ? whole.seconds / libre : -1.0);
        printf("peak memory: ours %.1f MB (DWG file %.1f MB)\n", whole.peakMb, std::filesystem::file_size(dwg2000) / 1048576.0);
        const std::string dwg2004 = dir + "/drawing2004.dwg";
        if (system((make + "dxf2dwg AC1018 " + dxf2000 + " " + dwg2004 + " objects entities 2>/dev/null").c_str()) != 0)
            fprintf(stderr, "dwg_read_bench: the R2004 drawing could not be written\n");
        else {
            ContainerRow(dwg2004);
            const Run r2004 = Import(dwg2004, true, false, true);
            const double libre2004 = LibreDwg(dwg2004);
            printf("DWG AC1018 entities %d: ours %.3f s, LibreDWG (WebAssembly) %.3f s, ours / LibreDWG %.4f\n", n,
                   r2004.seconds, libre2004, libre2004 > 0 && r2004.seconds > 0 ? r2004.seconds / libre2004 : -1.0);
            printf("peak memory: ours %.1f MB (DWG file %.1f MB)\n", r2004.peakMb,
                   std::filesystem::file_size(dwg2004) / 1048576.0);
        }
    }
    // GDAL's CAD driver opens only complete R2000 files: Debian's own, each read 20 times.
    const std::string debian = "/usr/share/z88/b16step5.dwg";
    if (std::filesystem::exists(debian)) {
        auto repeat = [&](double (*one)(const std::string&)) {
            return Child([&] {
                double t = 0;
                for (int i = 0; i < 20; ++i) {
                    const double s = one(debian);
                    if (s < 0) return -1.0;
                    t += s;
                }
                return t;
            });
        };
        const Run tables = repeat(OurTables), gdal = repeat(GdalTables);
        printf("DWG AC1015 tables of %s, 20 reads: ours %.4f s, GDAL's CAD driver %.4f s, ours / GDAL %.4f\n",
               debian.c_str(), tables.seconds, gdal.seconds, gdal.seconds > 0 ? tables.seconds / gdal.seconds : -1.0);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
