// A layer of 200,000 elements (lines, 20-point polylines, polygons and texts, in groups of
// one level) written as the engine's own vector file, beside one write of a buffer of the
// same size into the same folder (each after a sync); then that file read back into a new
// layer, beside one read of as many bytes (both from the page cache); prints ours / peer. Then
// an enhanced metafile of 100,000 drawing records written by libEMF, read into a layer beside
// emf2svg-conv converting the same file; prints ours / emf2svg-conv. Last, a native document of
// 20 vector layers, made here and saved by the document model, opened with every layer read,
// beside `cp` of the same file (printed, no target). Between them the same elements as one
// and as a 50-page DS2 document, written and read back, beside the vector file's times.
#include "vx/doc.h"
#include "vx/obj.h"
#include "vx/sdf.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCount = 200000, kGroup = 100;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process's processor time: on a machine shared with other work the wall clock also
// counts the time others had the processor.
double Cpu() {
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

EEL_POINT* Points(int n, int seed) {
    auto* p = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), VX_HERE));
    for (int i = 0; i < n; ++i) p[i] = {seed * 4096 + i * 977, (seed % 311) * 4096 + (i % 5) * 1013};
    return p;
}

EEL_OBJECT* Element(int i) {
    EEL_OBJECT* e = nullptr;
    switch (i % 4) {
    case 0:
        e = EEL_AllocObject(EEL_TYPE_LINE);
        e->u.line.start = {i * 16, i * 8};
        e->u.line.end = {i * 16 + 40960, i * 8 + 4096};
        break;
    case 1:
        e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        e->u.polyline.points = Points(20, i);
        e->u.polyline.pointCount = 20;
        break;
    case 2:
        e = EEL_AllocObject(EEL_TYPE_POLYGON);
        e->u.polygon.points = Points(12, i);
        e->u.polygon.pointCount = 12;
        break;
    default: {
        e = EEL_AllocObject(EEL_TYPE_TEXT);
        e->u.text.anchor = {i * 16, i * 8};
        e->u.text.text = static_cast<char*>(RMM_AllocName(16, 1, VX_HERE));
        snprintf(e->u.text.text, 16, "note %d", i);
        snprintf(e->u.text.parms.fontName, sizeof e->u.text.parms.fontName, "Courier");
        e->u.text.parms.height = {1, 0, 0.125};
        break;
    }
    }
    return e;
}

// A digest of a tree's elements, field for field with what their blocks point to and their
// rectangles: the same before and after a change of the reader shows the same elements.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    long count = 0;
    void bytes(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
    template <class T> void v(const T& x) { bytes(&x, sizeof x); }
    void meas(const EEL_MEAS& m) { v(m.unit), v(m.value); }
    void mer(const EEL_MER& m) { v(m.x1), v(m.y1), v(m.x2), v(m.y2); }
    void pts(const EEL_POINT* p, size_t n) {
        for (size_t i = 0; p && i < n; ++i) v(p[i].x), v(p[i].y);
    }
    void line(const EEL_LineParms& l) { meas(l.width), v(l.colour), v(l.lineStyle), v(l.lineFlags); }
    void area(const EEL_AreaParms& a) { meas(a.width), v(a.lineColour), v(a.fillColour), v(a.lineStyle), v(a.areaFlags); }
    void text(const EEL_TextParms& t) {
        v(t.colour), v(t.faceFlags), bytes(t.fontName, strnlen(t.fontName, sizeof t.fontName));
        meas(t.height), meas(t.width), v(t.angle), v(t.textFlags), v(t.open1), v(t.open2), v(t.colour2);
        v(t.charAngle), v(t.slant), v(t.charset), meas(t.extra1), meas(t.extra2), meas(t.outlineWidth);
        v(t.penNumber), v(t.open3), v(t.dashScale), v(t.charAttributes), v(t.open4);
    }
    void tree(EEL_OBJECT* e) {
        for (; e; e = e->next) {
            ++count;
            v(e->type), v(e->flags), v(e->attribute);
            EEL_MER m{};
            v(EEL_GetObjectMer(e, &m, nullptr)), mer(m);
            auto& u = e->u;
            switch (EGF_GetObjectClass(e)) {
            case EEL_CLASS_GROUP:
                mer(u.group.mer), v(u.group.groupFlags);
                if (u.group.name) bytes(u.group.name, strlen(u.group.name));
                tree(u.group.first);
                break;
            case EEL_CLASS_LINE:
                pts(&u.line.start, 1), pts(&u.line.end, 1), line(u.line.line), v(u.line.penNumber);
                v(u.line.dashScale), v(u.line.rendererWord), v(u.line.open1), pts(u.line.extraPoints, u.line.extraPointCount);
                break;
            case EEL_CLASS_POLYLINE: {
                const EEL_POLYLINE& p = u.polyline;
                mer(p.mer), v(p.pointCount), pts(p.points, p.pointCount), pts(p.extraPoints, p.extraPointCount);
                pts(p.endWings, 2), pts(p.startWings, 2), v(p.open1), line(p.line), v(p.penNumber), v(p.dashScale);
                meas(p.headSize), v(p.polylineFlags), v(p.open2), v(p.rendererWord), v(p.open3), v(p.open4);
                break;
            }
            case EEL_CLASS_POLYGON: {
                const EEL_POLYGON& p = u.polygon;
                mer(p.mer), v(p.pointCount), pts(p.points, p.pointCount), v(p.open1), area(p.area), v(p.fillRule);
                v(p.curveFlags), v(p.hatchStyle), v(p.open2), v(p.rop), v(p.penNumber), v(p.dashScale), v(p.open3);
                v(p.extraPointMode), v(p.partCount), v(p.partSizes != nullptr), v(p.partMers != nullptr);
                for (uint32_t i = 0; p.partSizes && i < p.partCount; ++i) v(p.partSizes[i]);
                for (uint32_t i = 0; p.partMers && i < p.partCount; ++i) mer(p.partMers[i]);
                pts(p.extraPoints, p.extraPointCount), v(p.rendererWord), v(p.open5), v(p.open6), v(p.clipMode);
                break;
            }
            case EEL_CLASS_TEXT:
                pts(&u.text.anchor, 1), mer(u.text.mer), v(u.text.open1), text(u.text.parms);
                if (u.text.text) bytes(u.text.text, strlen(u.text.text) + 1);
                break;
            default: v(EGF_GetObjectClass(e)); break;
            }
        }
    }
};

// Elements from..to - 1 in groups of kGroup under root.
void Fill(EEL_OBJECT* root, int from, int to) {
    EEL_OBJECT* group = nullptr;
    for (int i = from; i < to; ++i) {
        if (i % kGroup == 0 || !group) {
            group = EEL_AllocObject(EEL_TYPE_GROUP);
            EEL_AppendObject(root, group);
        }
        EEL_OBJECT* e = Element(i);
        EEL_AppendObject(group, e);
        EEL_CalcObjectMer(nullptr, e);
    }
    EEL_CalcObjectMer(nullptr, root);
}

// The metafile read into a fresh layer through the read hub; seconds, or -1.
double ReadMetafile(const std::string& path) {
    FLR_FileSpec spec{};
    const size_t slash = path.find_last_of('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* layer = storage ? DOC_CreateLayer("emf", storage, DOC_LOADED, 0, 8, 0) : nullptr;
    OBJ_Object* h = nullptr;
    if (storage) FLR_Open(storage, 1, &h);
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (!layer || !h || !EEL_CreateEdtDesc(layer, 0, VX_HERE)) return -1;
    const double t0 = Now();
    const int32_t r = EFL_ReadFile(layer, h, &spec, FMT_WMF, nullptr);
    const double t = Now() - t0;
    // Every record drew an element (the frame and the end's clip group besides).
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    int32_t elements = 0;
    for (EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next) ++elements;
    if (elements < 100000) {
        std::fprintf(stderr, "efl_bench: %d elements read\n", int(elements));
        return -1;
    }
    FLR_Close(h);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    return r == 0 ? t : -1;
}

int MetafileBench(const std::string& dir, int runs) {
    const std::string writer = VX_LIBEMF_SCENE;
    if (writer.empty() || std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) {
        std::printf("efl_bench: metafile read skipped (libemf-dev or emf2svg missing)\n");
        return 0;
    }
    const std::string emf = dir + "/efl_bench_" + std::to_string(getpid()) + ".emf", svg = emf + ".svg";
    if (std::system(("'" + writer + "' bench '" + emf + "' 100000").c_str()) != 0) return 1;
    double best = 1e9, bestPeer = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double t = ReadMetafile(emf);
        if (t < 0) {
            std::fprintf(stderr, "efl_bench: the metafile was not read\n");
            return 1;
        }
        best = std::min(best, t);
        const double t0 = Now();
        if (std::system(("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1").c_str()) != 0) return 1;
        bestPeer = std::min(bestPeer, Now() - t0);
    }
    unlink(emf.c_str());
    unlink(svg.c_str());
    std::printf("efl_bench: EMF of 100000 drawing records: ours %.3f s, emf2svg-conv %.3f s; ours / emf2svg-conv %.2f\n",
                best, bestPeer, best / bestPeer);
    return 0;
}

// A native document of `layers` vector layers of `count` elements each, saved by the document
// model and opened again with every layer read, beside `cp` of the same file.
int NativeBench(const std::string& dir, int runs, int layers, int count) {
    // The save checks its format against the format list.
    HEL_OpenHeaderLib();
    if (FMT_BuildFormatList() != 0) return 1;
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) return 1;
    OBJ_Object* after = nullptr;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) after = c;
    for (int n = 0; n < layers; ++n) {
        const std::string name = "layer " + std::to_string(n + 1);
        OBJ_Object* l = DOC_CreateLayer(name.c_str(), nullptr, DOC_LOADED, 0, 8, 0);
        if (!l || !EEL_CreateEdtDesc(l, 0, VX_HERE) || OBJ_InsertObjectTrace(page, after, l, VX_HERE) != 0) return 1;
        after = l;
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
        EEL_OBJECT* group = nullptr;
        for (int i = 0; i < count; ++i) {
            if (i % kGroup == 0) {
                group = EEL_AllocObject(EEL_TYPE_GROUP);
                EEL_AppendObject(d->root, group);
            }
            EEL_OBJECT* e = Element(i + n);
            EEL_AppendObject(group, e);
            EEL_CalcObjectMer(nullptr, e);
        }
        EEL_CalcObjectMer(nullptr, d->root);
    }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "efl_bench_%d.smf", int(getpid()));
    const std::string file = dir + "/" + spec.name, copy = file + ".cp";
    OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
    ISL_SetProperty(page, DOC_PROP_TARGET, VXLPARAM(target));   // the property takes the reference
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, FMT_MPAGE_SMF_V30);
    const int32_t saved = DOC_SaveDocument(page, 2, 0);
    OBJ_DestroyObjectTrace(page, VX_HERE);
    if (saved != 0) {
        std::fprintf(stderr, "efl_bench: native save status %d\n", int(saved));
        return 1;
    }
    std::vector<double> times, peerTimes, pairs;
    int read = 0;
    for (int run = 0; run < runs; ++run) {
        const double t0 = Now();
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* doc = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (!doc) {
            std::fprintf(stderr, "efl_bench: the native document did not open\n");
            return 1;
        }
        // The document itself or its pages hold the layers.
        std::vector<OBJ_Object*> stack{doc};
        read = 0;
        while (!stack.empty()) {
            OBJ_Object* o = stack.back();
            stack.pop_back();
            for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
                if (OBJ_GetFirstChildTrace(c, VX_HERE)) stack.push_back(c);
                else if (ISL_GetProperty(c, DOC_PROP_LAYER_KIND) == 8 && DOC_LoadLayerData(c) == 0) ++read;
            }
        }
        times.push_back(Now() - t0);
        OBJ_DestroyObjectTrace(doc, VX_HERE);
        if (read != layers) {
            std::fprintf(stderr, "efl_bench: %d of %d vector layers read\n", read, layers);
            return 1;
        }
        unlink(copy.c_str());
        const double t1 = Now();
        if (std::system(("cp '" + file + "' '" + copy + "'").c_str()) != 0) return 1;
        peerTimes.push_back(Now() - t1);
        pairs.push_back(times.back() / peerTimes.back());
    }
    struct stat st {};
    stat(file.c_str(), &st);
    unlink(copy.c_str());
    unlink(file.c_str());
    std::printf("efl_bench: native document of %d layers of %d elements, %ld bytes: open with every layer read "
                "%.3f s, cp %.3f s (medians of %d); median of the pairs' ratios ours / cp %.2f\n",
                layers, count, long(st.st_size), Median(times), Median(peerTimes), runs, Median(pairs));
    return 0;
}

} // namespace

// The same number of elements spread over a 50-page document exported as one DS2 file, and
// every page's layer read back; seconds of the fastest runs, or negative on failure.
constexpr int kPages = 50;

// The processor seconds of the fastest runs of the whole-file write and of the export.
double g_wholeCpu = 1e9, g_exportCpu = 1e9;

// The vector file of the layer written as a whole file: opened, written and closed, as an
// export writes its file; seconds of the fastest run.
double WholeVxWrite(OBJ_Object* layer, const std::string& dir, int runs) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "efl_bench_%d_whole.vx", int(getpid()));
    const std::string path = dir + "/" + spec.name;
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        unlink(path.c_str());
        sync();
        const double t0 = Now(), c0 = Cpu();
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return -1;
        const int32_t status = EFL_WriteVXFile(layer, h, nullptr);
        FLR_Close(h);
        // Made durable as the export makes its file, so the two write the same way.
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) return -1;
        close(fd);
        best = std::min(best, Now() - t0);
        g_wholeCpu = std::min(g_wholeCpu, Cpu() - c0);
        if (status & 0xFFF) return -1;
    }
    unlink(path.c_str());
    return best;
}

std::pair<double, double> Ds2DocumentBench(const std::string& dir, int runs) {
    OBJ_Object* doc = DOC_CreateNewDocument("bench");
    if (!doc) return {-1, -1};
    ISL_SetProperty(doc, DOC_PROP_SAVE_NAME, VXLPARAM("bench"));
    auto* t = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
    for (STYLE_List*& l : t->lists) l = STYLE_Create();
    ISL_SetProperty(doc, DOC_PROP_STYLES, VXLPARAM(t));
    OBJ_Object* after = nullptr;
    for (int p = 0; p < kPages; ++p) {
        OBJ_Object* page = DOC_CreateNewPage();
        if (!page || OBJ_InsertObjectTrace(doc, after, page, VX_HERE) != 0) return {-1, -1};
        after = page;
        const std::string name = "page" + std::to_string(p + 1);
        ISL_SetProperty(page, DOC_PROP_SAVE_NAME, VXLPARAM(name.c_str()));
        OBJ_Object* l = DOC_CreateLayer(name.c_str(), nullptr, DOC_LOADED, int16_t(p), 8, 0);
        if (!l || OBJ_InsertObjectTrace(page, nullptr, l, VX_HERE) != 0 || !EEL_CreateEdtDesc(l, 0, VX_HERE)) return {-1, -1};
        ISL_SetProperty(l, DOC_PROP_DATA_PRESENT, 1);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
        Fill(d->root, p * (kCount / kPages), (p + 1) * (kCount / kPages));
    }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "efl_bench_%d_doc.ds2", int(getpid()));
    const std::string path = dir + "/" + spec.name;
    ISL_SetProperty(doc, DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    double write = 1e9, read = 1e9;
    for (int run = 0; run < runs; ++run) {
        unlink(path.c_str());
        sync();
        double t0 = Now(), c0 = Cpu();
        const int32_t r = EFL_ExportSDF(doc);
        write = std::min(write, Now() - t0);
        g_exportCpu = std::min(g_exportCpu, Cpu() - c0);
        if (r != 0) {
            std::fprintf(stderr, "efl_bench: DS2 export status %d\n", int(r));
            return {-1, -1};
        }
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return {-1, -1};
        OBJ_Object* probe = DOC_CreateNewPage();
        std::vector<OBJ_Object*> back;
        t0 = Now();
        for (int p = 0; p < kPages; ++p) {
            ISL_SetProperty(probe, DOC_PROP_PAGE_INDEX, p);
            uint16_t count = 0;
            uint32_t *offsets = nullptr, *lengths = nullptr;
            int32_t rs = EFL_QueryDS2LayerInfo(h, probe, &count, &offsets, &lengths);
            OBJ_Object* l = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
            if (rs == 0 && count == 1 && l && EEL_CreateEdtDesc(l, 0, VX_HERE)) {
                int32_t high = 0;
                FLR_Seek(h, int32_t(offsets[0]), &high, FLR_SEEK_SET);
                rs = EFL_ReadDS2File(l, h, nullptr);
            } else {
                rs = -1;
            }
            back.push_back(l);
            RMM_Free(offsets);
            RMM_Free(lengths);
            if (rs < 0) {
                std::fprintf(stderr, "efl_bench: DS2 page %d read status %d\n", p, int(rs));
                return {-1, -1};
            }
        }
        read = std::min(read, Now() - t0);
        FLR_Close(h);
        OBJ_DestroyObjectTrace(probe, VX_HERE);
        for (OBJ_Object* l : back) OBJ_DestroyObjectTrace(l, VX_HERE);
    }
    unlink(path.c_str());
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    return {write, read};
}

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    OBJ_Object* layer = DOC_CreateLayer("bench", nullptr, DOC_LOADED, 0, 8, 0);
    if (!layer || !EEL_CreateEdtDesc(layer, 0, VX_HERE)) {
        std::fprintf(stderr, "efl_bench: no layer\n");
        return 1;
    }
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    Fill(d->root, 0, kCount);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "efl_bench_%d.vx", int(getpid()));
    const std::string ours = dir + "/" + spec.name, peer = ours + ".one";
    double best = 1e9, bestPeer = 1e9, cpu = 1e9, cpuPeer = 1e9;
    std::vector<double> times, peerTimes, pairs;   // each run's, for the medians
    long size = 0;
    const int runs = getenv("EFL_BENCH_RUNS") ? atoi(getenv("EFL_BENCH_RUNS")) : 5;
    for (int run = 0; run < runs; ++run) {
        // Both write a new file after a sync, so neither pays for the other's pages.
        unlink(ours.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return 1;
        sync();
        double t0 = Now(), c0 = Cpu();
        int32_t status = EFL_WriteVXFile(layer, h, nullptr);
        times.push_back(Now() - t0);
        best = std::min(best, times.back());
        cpu = std::min(cpu, Cpu() - c0);
        FLR_Close(h);
        if (status & 0xFFF) {
            std::fprintf(stderr, "efl_bench: write status %d\n", int(status));
            return 1;
        }
        FILE* f = fopen(ours.c_str(), "rb");
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
        std::vector<char> buffer(size_t(size), 'v');
        unlink(peer.c_str());
        sync();
        t0 = Now(), c0 = Cpu();
        int fd = open(peer.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || write(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size())) return 1;
        peerTimes.push_back(Now() - t0);
        bestPeer = std::min(bestPeer, peerTimes.back());
        cpuPeer = std::min(cpuPeer, Cpu() - c0);
        close(fd);
        pairs.push_back(times.back() / peerTimes.back());
    }
    unlink(peer.c_str());
    std::printf("efl_bench: %d elements, %ld bytes: ours %.3f s (processor %.3f s), one write %.3f s (processor "
                "%.3f s), fastest of %d; ours / one write %.2f, processor time %.2f\n",
                kCount, size, best, cpu, bestPeer, cpuPeer, runs, best / bestPeer, cpu / std::max(cpuPeer, 1e-6));
    // The sides take turns, so the median of the pairs' ratios is the figure a burst of load
    // on the machine moves least.
    std::printf("efl_bench: medians of %d runs taking turns: ours %.3f s, one write %.3f s; median of the pairs' "
                "ratios ours / one write %.2f\n",
                runs, Median(times), Median(peerTimes), Median(pairs));
    // EFL_BENCH_WRITE_ONLY: the writes alone (to profile them).
    if (getenv("EFL_BENCH_WRITE_ONLY")) {
        // EFL_BENCH_KEEP: the file stays, to compare writers byte for byte.
        if (!getenv("EFL_BENCH_KEEP")) unlink(ours.c_str());
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return 0;
    }
    // The same file read back into a new layer, beside one read of its bytes.
    double read = 1e9, readPeer = 1e9, rcpu = 1e9, rcpuPeer = 1e9;
    std::vector<char> buffer(static_cast<size_t>(size), 0);
    // EFL_BENCH_READS: that many read-backs, then nothing more (to profile them).
    const int reads = getenv("EFL_BENCH_READS") ? atoi(getenv("EFL_BENCH_READS")) : runs;
    for (int run = 0; run < reads; ++run) {
        OBJ_Object* back = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
        if (!back || !EEL_CreateEdtDesc(back, 0, VX_HERE)) return 1;
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return 1;
        double t0 = Now(), c0 = Cpu();
        const int32_t status = EFL_ReadVXFile(back, h);
        read = std::min(read, Now() - t0);
        rcpu = std::min(rcpu, Cpu() - c0);
        FLR_Close(h);
        // EFL_BENCH_DIGEST: the digest of the layer read back, once.
        if (getenv("EFL_BENCH_DIGEST") && run == 0) {
            Digest g;
            g.tree(EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(back, DOC_PROP_EDIT_DATA)))->root);
            MPL_Rect extent{};
            if (const auto* x = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(back, DOC_PROP_EXTENT))) extent = *x;
            g.v(extent.x1), g.v(extent.y1), g.v(extent.x2), g.v(extent.y2);
            std::printf("efl_bench: read back %ld elements, digest %016llx\n", g.count, (unsigned long long)g.h);
        }
        OBJ_DestroyObjectTrace(back, VX_HERE);
        if (status < 0) {
            std::fprintf(stderr, "efl_bench: read status %d\n", int(status));
            return 1;
        }
        t0 = Now(), c0 = Cpu();
        int fd = open(ours.c_str(), O_RDONLY);
        if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size())) return 1;
        close(fd);
        readPeer = std::min(readPeer, Now() - t0);
        rcpuPeer = std::min(rcpuPeer, Cpu() - c0);
    }
    unlink(ours.c_str());
    std::printf("efl_bench: read back: ours %.3f s (processor %.3f s), one read %.3f s (processor %.3f s); "
                "ours / one read %.2f, processor time %.2f\n",
                read, rcpu, readPeer, rcpuPeer, read / readPeer, rcpu / std::max(rcpuPeer, 1e-6));
    if (getenv("EFL_BENCH_READS")) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        return 0;
    }
    // The same layer as a one-page DS2 document and read back, beside the VX write and read.
    snprintf(spec.name, sizeof spec.name, "efl_bench_%d.ds2", int(getpid()));
    const std::string ds2 = dir + "/" + spec.name;
    double dw = 1e9, dr = 1e9;
    for (int run = 0; run < runs; ++run) {
        unlink(ds2.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return 1;
        sync();
        void* options[4] = {};
        double t0 = Now();
        const int32_t ws = EFL_WriteDS2File(layer, h, options);
        dw = std::min(dw, Now() - t0);
        FLR_Close(h);
        if (ws & 0xFFF) {
            std::fprintf(stderr, "efl_bench: DS2 write status %d\n", int(ws));
            return 1;
        }
        OBJ_Object* back = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
        if (!back || !EEL_CreateEdtDesc(back, 0, VX_HERE)) return 1;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return 1;
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        t0 = Now();
        int32_t rs = EFL_QueryDS2LayerInfo(h, nullptr, &count, &offsets, &lengths);
        if (rs == 0 && count == 1) {
            int32_t high = 0;
            FLR_Seek(h, int32_t(offsets[0]), &high, FLR_SEEK_SET);
            rs = EFL_ReadDS2File(back, h, nullptr);
        }
        dr = std::min(dr, Now() - t0);
        RMM_Free(offsets);
        RMM_Free(lengths);
        FLR_Close(h);
        OBJ_DestroyObjectTrace(back, VX_HERE);
        if (rs < 0 || count != 1) {
            std::fprintf(stderr, "efl_bench: DS2 read status %d\n", int(rs));
            return 1;
        }
    }
    unlink(ds2.c_str());
    std::printf("efl_bench: DS2 one-page document of the same layer: write %.3f s, read %.3f s; "
                "DS2 / VX write %.2f, read %.2f\n",
                dw, dr, dw / best, dr / read);
    const double whole = WholeVxWrite(layer, dir, std::min(runs, 3));
    OBJ_DestroyObjectTrace(layer, VX_HERE);
    const auto [xw, xr] = Ds2DocumentBench(dir, std::min(runs, 3));
    if (xw < 0 || whole < 0) return 1;
    std::printf("efl_bench: DS2 export of the same elements over %d pages: write %.3f s, every page read %.3f s; "
                "DS2 / VX write %.2f, read %.2f; the export against the VX file written whole and synced as "
                "the export is (%.3f s) %.2f (target 1.5), processor time %.2f\n",
                kPages, xw, xr, xw / best, xr / read, whole, xw / whole, g_exportCpu / std::max(g_wholeCpu, 1e-6));
    if (const int r = MetafileBench(dir, runs); r != 0) return r;
    // EFL_BENCH_NATIVE_SCALE: the share of the full 20 x 200,000 elements to use (the full
    // document is ~170 MB compressed on disk and takes ~1.2 GB of memory at its peak).
    const double scale = getenv("EFL_BENCH_NATIVE_SCALE") ? atof(getenv("EFL_BENCH_NATIVE_SCALE")) : 1.0;
    const int perLayer = std::max(kGroup, int(kCount * std::min(1.0, std::max(scale, 0.0))) / kGroup * kGroup);
    return NativeBench(dir, std::min(runs, 3), 20, perLayer);
}
