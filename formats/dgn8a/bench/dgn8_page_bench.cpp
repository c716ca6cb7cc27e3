// Page 0 of a design of 200,000 lines and 20,000 texts (the scene script's, packed by the
// storage reader's generator) loaded into an edit layer through the page resource, beside the
// same elements written as a V7 design by `ogr2ogr -f DGN` and read by GDAL through the OGR C
// API (nothing reads V8 designs; this is the nearest peer). Each runs in a child of its own in
// this one run; prints both times, ours / GDAL and both peak memories.
// The curve row: 10,000 order-4 B-spline curves of 40 poles and 200 bicubic surfaces of 8 x 8
// poles and 7 rule lines emitted as polylines into an edit layer, beside scipy's BSpline
// evaluating the same curves and surfaces at the same parameters, vectorised, in one process.
// The dimension row: a model of 20,000 dimensions of every tool loaded as a page, beside the
// same model with each dimension replaced by the lines, line strings and texts drawn for it
// (listed from our own output and written by the generator): the cost of composing them, as
// nothing else reads V8 dimensions.
// The raster row: an embedded 10,000 x 14,000 bilevel raster loaded as a paste by
// dgn8_load_page, a whole process, beside `tiffcp -c none` copying the same bitmap from a TIFF,
// in 21 turns after one not counted: the median and range of the turns' ratios, in processor
// and in wall time, and each side's median; the paste's pixels are then compared with the
// picture. The design's rows are stored deflated, as every part of a design is, so
// `tiffcp -c none` also copies the same bitmap from two deflated TIFFs (`tiffcp -c zip`), where
// that peer inflates what we inflate.
// dgn8_page_bench [lines [texts [dimensions]]].
#include "../../../engine/core/testsupport/child_run.h"
#include "dgn8_bench_page.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <malloc.h>
#include <ogr_api.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace {

using Run = vxtest::CountedRun;

double ours(const std::string& path, long* count) {
    const dgn8bench::Page p = dgn8bench::NewPage(path);
    const auto start = std::chrono::steady_clock::now();
    void* c = nullptr;
    OBJ_Object* data = dgn8bench::LoadPage0(p, &c);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long n = 0;
    if (EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr)
        for (EEL_OBJECT* e = d->root ? d->root->u.group.first : nullptr; e; e = e->next) ++n;
    *count = n;
    return data ? t : -1;
}

// Loads page 0 of `path` mapped at scale one and lists every line, polyline, polygon and text
// drawn, groups opened, in design units for the scene script's "drawn"; the elements listed.
long ListDrawn(const std::string& path, const std::string& listing) {
    const dgn8bench::Page p = dgn8bench::NewPage(path);
    auto* info = static_cast<EFL_ImportInfo*>(RMM_Calloc(1, sizeof(EFL_ImportInfo)));
    info->xScale = info->yScale = 1;
    ISL_SetProperty(p.page, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(info));
    RMM_Free(info);
    void* c = nullptr;
    long n = 0;
    if (OBJ_Object* data = dgn8bench::LoadPage0(p, &c))
        if (EEL_EDTDESC* d = EEL_GetEdtDesc(data)) {
            FILE* out = fopen(listing.c_str(), "w");
            auto x = [](int32_t v) { return v / 4096.0; };
            auto y = [](int32_t v) { return v / -4096.0; };
            std::function<void(EEL_OBJECT*)> walk = [&](EEL_OBJECT* g) {
                for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
                    if (e->type == EEL_TYPE_GROUP) {
                        walk(e);
                        continue;
                    }
                    const EEL_POINT* pts = nullptr;
                    uint32_t count = 0;
                    if (e->type == EEL_TYPE_LINE) {
                        const EEL_LINE& l = e->u.line;
                        fprintf(out, "L %.17g %.17g %.17g %.17g\n", x(l.start.x), y(l.start.y), x(l.end.x), y(l.end.y));
                    } else if (e->type == EEL_TYPE_POLYLINE) {
                        pts = e->u.polyline.points, count = e->u.polyline.pointCount;
                    } else if (e->type == EEL_TYPE_POLYGON) {
                        pts = e->u.polygon.points, count = e->u.polygon.pointCount;
                    } else if (e->type == EEL_TYPE_TEXT && e->u.text.text) {
                        const EEL_TEXT& t = e->u.text;
                        fprintf(out, "T %.17g %.17g %.17g %.17g %.17g %s\n", t.parms.height.value, t.parms.width.value,
                                t.parms.angle / 10.0, x(t.anchor.x), y(t.anchor.y), t.text);
                    } else {
                        continue;
                    }
                    if (pts && count >= 2) {
                        fprintf(out, "P");
                        for (uint32_t i = 0; i < count; ++i) fprintf(out, " %.17g %.17g", x(pts[i].x), y(pts[i].y));
                        fprintf(out, "\n");
                    }
                    ++n;
                }
            };
            if (out && d->root) walk(d->root);
            if (out) fclose(out);
        }
    if (c) dgn8a::DynaCallback(1, c, 0);
    OBJ_DestroyObjectTrace(p.storage, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(p.page, __FILE__, __LINE__);
    return n;
}

double gdal(const std::string& path, long* count) {
    const auto start = std::chrono::steady_clock::now();
    OGRRegisterAll();
    OGRDataSourceH ds = OGROpen(path.c_str(), 0, nullptr);
    if (!ds) return -1;
    long n = 0;
    double sum = 0;
    for (int i = 0; i < OGR_DS_GetLayerCount(ds); ++i) {
        OGRLayerH l = OGR_DS_GetLayer(ds, i);
        OGR_L_ResetReading(l);
        while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
            if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
                for (int k = 0; k < OGR_G_GetPointCount(g); ++k) sum += OGR_G_GetX(g, k) + OGR_G_GetY(g, k);
            if (const char* style = OGR_F_GetStyleString(f)) sum += double(style[0]);
            ++n;
            OGR_F_Destroy(f);
        }
    }
    OGR_DS_Destroy(ds);
    *count = n + (sum == 0.5 ? 1 : 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One read in a child (its time, count and peak memory).
Run Child(const std::string& path, bool mine) {
    return vxtest::RunCountedInChild([&](long* count) { return mine ? ours(path, count) : gdal(path, count); });
}

}  // namespace

constexpr int kCurves = 10000, kCurvePoles = 40, kSurfaces = 200, kSide = 8;

double Pole(int i, int j, int d) { return 1000.0 * std::sin(0.37 * i + 0.11 * j + 1.3 * d) + 37.0 * j; }

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Dbls(const std::vector<double>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 8); }
void* Block(const std::string& fixed, size_t at = 0, const std::string& owned = {}) {
    auto* d = static_cast<uint8_t*>(RMM_Calloc(1, std::max(fixed.size(), at + sizeof(void*))));
    memcpy(d, fixed.data(), fixed.size());
    if (!owned.empty()) {
        void* b = RMM_Calloc(1, owned.size());
        memcpy(b, owned.data(), owned.size());
        memcpy(d + at, &b, sizeof b);
    }
    return d;
}

// Feeds one element to the reader as the enumeration does.
void Feed(dgn8a::DGN8AReader& r, int type, void* data) {
    DGN8H_ElementHeader h{};
    h.type = uint8_t(type);
    HReaderElementRecord e{};
    e.head = {&r, HREADER_KIND_ELEMENT, uint32_t(4 * sizeof(void*))};
    e.header = &h;
    e.data = data;
    dgn8a::Convert(&r, e, 1);
    dgn8a::CountCollectors(&r);
    dgn8a::ReleaseRecordData(&h, 1, &e.data);
}

void* PolesOf(int first, int n, int j) {
    std::vector<double> p;
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < 3; ++d) p.push_back(Pole(first + i, j, d));
    return Block(Le32(uint32_t(n)) + Le32(0), 8, Dbls(p));
}

// Ours: every curve and surface through the collectors into an edit layer; seconds, points and
// a digest of the points (a change of speed must leave it as it was).
double CurveRow(long* points, uint64_t* digest) {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    OBJ_Object* data = EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (!data || !map) return -1;
    MPL_SetElemMap(1200, 1200, 0, 0, map);
    auto* r = new dgn8a::DGN8AReader();
    r->desc = EEL_GetEdtDesc(data);
    r->target = r->desc->root;
    r->map = map;
    // The allocator's free pages go back first, so the points' memory is touched for the first
    // time inside the timing in every round, as scipy's arrays are in its fresh process.
    malloc_trim(0);
    // The records are made first, as scipy's side has its poles in memory before its clock starts.
    std::vector<std::pair<int, void*>> records;
    for (int c = 0; c < kCurves; ++c) {
        records.emplace_back(27, Block(Le32(1) + Le32(kCurvePoles) + Le32(0) + std::string("\x02\0\0\0", 4)));
        records.emplace_back(21, PolesOf(c, kCurvePoles, 0));
    }
    for (int s = 0; s < kSurfaces; ++s) {
        std::string head = Le32(kSide) + Le32(kSide) + Le32(0) + std::string("\x02\0\x07\0", 4) + Le32(kSide) + Le32(0) +
                           std::string("\x02\0\x07\0", 4) + std::string(12, '\0');
        records.emplace_back(24, Block(head));
        for (int j = 0; j < kSide; ++j) records.emplace_back(21, PolesOf(s, kSide, j));
    }
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [type, data] : records) Feed(*r, type, data);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long n = 0;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const EEL_POINT& p) { h = (h ^ uint32_t(p.x) ^ (uint64_t(uint32_t(p.y)) << 32)) * 1099511628211ull; };
    for (EEL_OBJECT* e = r->target->u.group.first; e; e = e->next) {
        if (e->type == EEL_TYPE_POLYLINE) {
            n += long(e->u.polyline.pointCount);
            for (uint32_t i = 0; i < e->u.polyline.pointCount; ++i) mix(e->u.polyline.points[i]);
        } else {
            n += 2;
            if (e->type == EEL_TYPE_LINE) mix(e->u.line.start), mix(e->u.line.end);
        }
    }
    *points = n;
    *digest = h;
    delete r;
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    return t;
}

// scipy: the same poles, knots and parameters; the script prints its own evaluation time.
double ScipyRow(const std::string& dir, long* points) {
    const std::string poles = dir + "/poles.bin", script = dir + "/curves.py", out = dir + "/scipy.txt";
    std::vector<double> all;
    for (int c = 0; c < kCurves; ++c)
        for (int i = 0; i < kCurvePoles; ++i)
            for (int d = 0; d < 3; ++d) all.push_back(Pole(c + i, 0, d));
    for (int s = 0; s < kSurfaces; ++s)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                for (int d = 0; d < 3; ++d) all.push_back(Pole(s + i, j, d));
    std::ofstream(poles, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * 8));
    std::ofstream(script) << R"(import sys, time
import numpy as np
from scipy.interpolate import BSpline
C, N, S, K = (int(v) for v in sys.argv[2:6])
raw = np.fromfile(sys.argv[1])
curves = raw[:C * N * 3].reshape(C, N, 3)
surf = raw[C * N * 3:].reshape(S, K, K, 3)
def knots(n, k=4):
    m = n + k
    return np.array([0.0 if i < k else 1.0 if i >= m - k else (i - k + 1) / (m - 2 * k + 1) for i in range(m)])
def params(f):
    return np.array([i / (f - 1) for i in range(f - 1)] + [0.99999999])
start = time.perf_counter()
pc = np.trunc(BSpline(knots(N), curves.transpose(1, 0, 2).reshape(N, -1), 3)(params(10 * N)))
tu = params(61)
# Rows first (over u), then across the rows (over v), every surface at once.
su = BSpline(knots(K), surf.transpose(2, 0, 1, 3).reshape(K, -1), 3)(tu)
su = su.reshape(61, S, K, 3).transpose(2, 0, 1, 3).reshape(K, -1)
grid = np.trunc(BSpline(knots(K), su, 3)(tu))
elapsed = time.perf_counter() - start
print(elapsed, pc.size // 3 + grid.size // 3)
)";
    const std::string cmd = "/usr/bin/python3 " + script + " " + poles + " " + std::to_string(kCurves) + " " +
                            std::to_string(kCurvePoles) + " " + std::to_string(kSurfaces) + " " + std::to_string(kSide) +
                            " > " + out;
    if (system(cmd.c_str()) != 0) return -1;
    double t = -1;
    std::ifstream(out) >> t >> *points;
    return t;
}

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int texts = argc > 2 ? std::max(0, atoi(argv[2])) : 20000;
    const int dimensions = argc > 3 ? std::max(1, atoi(argv[3])) : 20000;
    char tmpl[] = "/tmp/dgn8-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string json = dir + "/page.json", v8 = dir + "/page.dgn", source = dir + "/page.geojson", v7 = dir + "/v7.dgn";
    const std::string make = "/usr/bin/python3 " DGN8A_SCENE " big " + json + " " + std::to_string(lines) + " " +
                             std::to_string(texts) + " " + source + " && /usr/bin/python3 " DGN8H_FIXTURE " make " + json + " " + v8 +
                             " && ogr2ogr -f DGN " + v7 + " " + source + " -sql 'SELECT *, s AS OGR_STYLE FROM page' >/dev/null 2>&1";
    const int made = system(make.c_str());
    if (!std::filesystem::exists(v8) || !std::filesystem::exists(v7)) {
        fprintf(stderr, "dgn8_page_bench: the designs could not be written (%d)\n", made);
        std::filesystem::remove_all(dir);
        return 1;
    }
    SEL_SetINIFilename((dir + "/settings.ini").c_str());
    MSG_InitStringSubsystem();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    Run us, peer;
    // Best of three, taking turns.
    for (int round = 0; round < 3; ++round) {
        const Run a = Child(v8, true), b = Child(v7, false);
        if (us.seconds < 0 || (a.seconds >= 0 && a.seconds < us.seconds)) us = a;
        if (peer.seconds < 0 || (b.seconds >= 0 && b.seconds < peer.seconds)) peer = b;
    }
    printf("lines %d, texts %d (V8 design %.1f MB, V7 design %.1f MB)\n", lines, texts,
           std::filesystem::file_size(v8) / 1048576.0, std::filesystem::file_size(v7) / 1048576.0);
    printf("ours (page 0 through the resource into an edit layer) %.3f s, %ld elements\n", us.seconds, us.count);
    printf("GDAL (the V7 design, every feature with its geometry and style, OGR C API) %.3f s, %ld features\n",
           peer.seconds, peer.count);
    printf("ours / GDAL %.4f (target 1.5)\n", us.seconds / peer.seconds);
    printf("peak memory: ours %.1f MB, GDAL %.1f MB\n", us.peakMb, peer.peakMb);
    long ourPoints = 0, scipyPoints = 0;
    uint64_t digest = 0;
    double curves = -1, scipy = -1;
    for (int round = 0; round < 3; ++round) {
        long n = 0, m = 0;
        const double a = CurveRow(&n, &digest), b = ScipyRow(dir, &m);
        if (a >= 0 && (curves < 0 || a < curves)) curves = a, ourPoints = n;
        if (b >= 0 && (scipy < 0 || b < scipy)) scipy = b, scipyPoints = m;
    }
    printf("curves: ours (%d curves, %d surfaces as polylines) %.3f s, %ld points; scipy BSpline %.3f s, %ld points\n",
           kCurves, kSurfaces, curves, ourPoints, scipy, scipyPoints);
    printf("curves: points digest %016llx\n", static_cast<unsigned long long>(digest));
    printf("curves: ours / scipy %.4f (target 1.0)\n", curves / scipy);

    // Dimensions: the model, then what its page drew written back as plain elements.
    if (auto* file = static_cast<CFG_FileSettings*>(const_cast<void*>(static_cast<const void*>(CFG_GetDefaults(CFG_FILE, 0)))))
        file->enableDgnDimensions = 1;
    const std::string dimJson = dir + "/dims.json", dims = dir + "/dims.dgn", listing = dir + "/drawn.txt",
                      drawnJson = dir + "/drawn.json", drawn = dir + "/drawn.dgn";
    const std::string makeDims = "/usr/bin/python3 " DGN8A_SCENE " bigdims " + dimJson + " " + std::to_string(dimensions) +
                                 " && /usr/bin/python3 " DGN8H_FIXTURE " make " + dimJson + " " + dims;
    long listed = -1;
    if (system(makeDims.c_str()) == 0 && (listed = ListDrawn(dims, listing)) > 0) {
        const std::string makeDrawn = "/usr/bin/python3 " DGN8A_SCENE " drawn " + listing + " " + drawnJson +
                                      " && /usr/bin/python3 " DGN8H_FIXTURE " make " + drawnJson + " " + drawn;
        if (system(makeDrawn.c_str()) != 0) listed = -1;
    }
    if (listed > 0) {
        Run composed, plain;
        for (int round = 0; round < 3; ++round) {
            const Run a = Child(dims, true), b = Child(drawn, true);
            if (composed.seconds < 0 || (a.seconds >= 0 && a.seconds < composed.seconds)) composed = a;
            if (plain.seconds < 0 || (b.seconds >= 0 && b.seconds < plain.seconds)) plain = b;
        }
        printf("dimensions: %d dimensions (%.1f MB) drawing %ld elements; the drawn model %.1f MB\n", dimensions,
               std::filesystem::file_size(dims) / 1048576.0, listed, std::filesystem::file_size(drawn) / 1048576.0);
        printf("dimensions: ours composing %.3f s, %ld groups; the drawn elements %.3f s, %ld elements\n", composed.seconds,
               composed.count, plain.seconds, plain.count);
        printf("dimensions: composed / drawn %.4f (target 1.5); peak memory %.1f MB / %.1f MB\n",
               composed.seconds / plain.seconds, composed.peakMb, plain.peakMb);
    } else {
        fprintf(stderr, "dgn8_page_bench: the dimension designs could not be written\n");
    }

    // The raster: one picture written by numpy as P4, packed into a design and, by PIL, into an
    // uncompressed TIFF of one strip; tiffcp deflates it twice, in one strip (one zlib stream, as
    // the design's part is) and in its own strips of 6 rows (whose copy is byte for byte the
    // uncompressed TIFF's copy). Each side a whole process, in turns, each turn's run of ours
    // paired with the peers' runs beside it.
    const std::string pbm = dir + "/raster.pbm", rasterJson = dir + "/raster.json", raster = dir + "/raster.dgn",
                      tiff = dir + "/raster.tif", copy = dir + "/copy.tif";
    struct Peer {
        const char* what;
        std::string input;
        vxtest::PairedRuns run;
    } peers[] = {{"an uncompressed TIFF", tiff, {}},
                 {"a deflated TIFF of one strip", dir + "/raster-zip1.tif", {}},
                 {"a deflated TIFF of 6-row strips", dir + "/raster-zip.tif", {}}};
    const std::string makeRaster =
        "/usr/bin/python3 -c \"import sys, numpy as np\n"
        "from PIL import Image\n"
        "w, h = 10000, 14000\n"
        "y, x = np.arange(h)[:, None], np.arange(w)[None, :]\n"
        "bits = ((x // 7 + y // 11) % 5 == 0) | (np.abs(x - y * w // h) < 3)\n"
        "packed = np.packbits(bits, axis=1)\n"
        "open(sys.argv[1], 'wb').write(b'P4\\n%d %d\\n' % (w, h) + packed.tobytes())\n"
        "Image.frombytes('1', (w, h), packed.tobytes()).save(sys.argv[2])\" " +
        pbm + " " + tiff + " && /usr/bin/python3 " DGN8A_SCENE " bigraster " + rasterJson + " " + pbm +
        " && /usr/bin/python3 " DGN8H_FIXTURE " make " + rasterJson + " " + raster + " && tiffcp -c zip -r 14000 " + tiff +
        " " + peers[1].input + " && tiffcp -c zip " + tiff + " " + peers[2].input;
    if (system(makeRaster.c_str()) == 0) {
        bool mineOk = true;
        // All inputs were just written, so all are in the page cache from the first round; the
        // first round, of both sides, is not counted (the programs' own files come into the cache).
        for (int round = 0; round < 22; ++round) {
            const vxtest::ChildRun mine = vxtest::RunChild({DGN8_LOAD_PAGE, raster});
            mineOk = mineOk && mine.seconds >= 0;
            for (Peer& peer : peers) {
                std::filesystem::remove(copy);
                const vxtest::ChildRun theirs = vxtest::RunChild({"tiffcp", "-c", "none", peer.input, copy});
                if (round > 0) peer.run.Take(mine, theirs);
            }
        }
        printf("raster: 10000 x 14000 bilevel (design %.2f MB; TIFFs %.2f, %.2f and %.2f MB)\n",
               std::filesystem::file_size(raster) / 1048576.0, std::filesystem::file_size(tiff) / 1048576.0,
               std::filesystem::file_size(peers[1].input) / 1048576.0, std::filesystem::file_size(peers[2].input) / 1048576.0);
        bool ok = mineOk;
        using vxtest::PairedRuns;
        const auto range = [](const std::vector<double>& v) {
            return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
        };
        // (No peak memories: a child forked from this process counts the bench's own pages.)
        if (mineOk && peers[0].run.ok && !peers[0].run.cpuRatios.empty())
            printf("raster: ours (a process loading it as a paste) median %.4f s, processor %.4f s\n",
                   PairedRuns::Median(peers[0].run.ours), PairedRuns::Median(peers[0].run.oursCpu));
        for (const Peer& peer : peers) {
            const PairedRuns& r = peer.run;
            const bool good = mineOk && r.ok && !r.cpuRatios.empty();
            ok = ok && good;
            if (good) {
                const auto [cpuLow, cpuHigh] = range(r.cpuRatios);
                const auto [low, high] = range(r.ratios);
                printf("raster: tiffcp -c none from %s median %.4f s, processor %.4f s; ours / tiffcp in processor time "
                       "%.4f (%.4f-%.4f)%s, wall %.4f (%.4f-%.4f), %zu turns\n",
                       peer.what, PairedRuns::Median(r.peer), PairedRuns::Median(r.peerCpu), PairedRuns::Median(r.cpuRatios),
                       cpuLow, cpuHigh, &peer == peers ? " (target 1.0)" : "", PairedRuns::Median(r.ratios), low, high,
                       r.cpuRatios.size());
            } else {
                printf("raster: a run failed (ours %s, tiffcp from %s)\n", mineOk ? "ran" : "failed", peer.what);
            }
        }
        if (ok) {
            // The paste's rows written out once more, after the timing, against numpy's picture.
            const std::string out = dir + "/pasted.pbm";
            const bool same = vxtest::RunChild({DGN8_LOAD_PAGE, raster, out, "10000", "14000"}).seconds >= 0 &&
                              system(("cmp -s '" + out + "' '" + pbm + "'").c_str()) == 0;
            printf("raster: the pasted pixels %s the source picture\n", same ? "equal" : "DIFFER FROM");
        }
    } else {
        fprintf(stderr, "dgn8_page_bench: the raster design could not be written\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
