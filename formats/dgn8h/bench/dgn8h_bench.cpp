// Our enumeration of a model beside zlib's own inflate of the same parts (not a test).
//
//   dgn8h_bench [lines [texts]]   (default 200,000 lines and 20,000 texts)
//
// Makes a 2D model of that many lines and texts in 64 KB parts, written by our own
// structured-storage writer into a temporary folder, then times in this process "Page: 0" with
// a counting callback (the range pass and the delivery: each element decoded, handed over and
// freed) against inflate() of the same part bytes from memory twice over, as our enumeration
// inflates every part twice. Prints both times, ours / zlib and the resident peak above rest,
// for the model and for one a tenth of its size (the peak is the buffers', not the model's).
// Each side's time is its fastest of five rounds, the two taking turns.
#include "dgn8h_internal.h"

#include "os/storage.h"
#include "os/text.h"
#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string Element(uint8_t type, const std::string& range, const std::string& data) {
    std::string h(36, '\0');
    h[4] = char(type);
    const uint32_t attr = uint32_t(32 + range.size() + data.size()) / 2;
    memcpy(&h[8], &attr, 4);
    memcpy(&h[12], &attr, 4);
    return h + range + data;
}

std::string Range(int64_t x, int64_t y, int64_t dx, int64_t dy) {
    const int64_t v[9] = {0, 0, 0, x, y, INT64_MIN, dx, dy, INT64_MIN};
    return std::string(reinterpret_cast<const char*>(v), 72);
}

// The model's "Dgn^G" parts, each a 16-byte header and a zlib stream of at most 64 KB.
std::vector<std::string> Parts(uint32_t lines, uint32_t texts) {
    std::vector<std::string> parts;
    std::string plain;
    auto flush = [&]() {
        if (plain.empty()) return;
        std::string z(compressBound(uLong(plain.size())), '\0');
        uLongf n = uLongf(z.size());
        compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), 6);
        z.resize(n);
        parts.push_back(Le32(uint32_t(plain.size())) + std::string(12, '\0') + z);
        plain.clear();
    };
    const uint32_t every = texts ? lines / texts : 0;
    for (uint32_t i = 0, t = 0; i < lines || t < texts; ++i) {
        std::string e;
        if (i < lines) {
            const double p[4] = {double(i % 1000), double(i / 1000), double(i % 1000 + 7), double(i / 1000 + 3)};
            e = Element(3, Range(i % 1000, i / 1000, 7, 3), std::string(reinterpret_cast<const char*>(p), 32));
        }
        if (t < texts && (i >= lines || (every && i % every == 0))) {
            std::string d(66, '\0');
            const std::string text = "Label " + std::to_string(t++);
            const uint16_t length = uint16_t(text.size());
            memcpy(&d[6], &length, 2);
            const double origin[2] = {double(i % 1000), double(i / 1000)};
            memcpy(&d[48], origin, 16);
            d += text + '\0';
            if (d.size() % 2) d += '\0';
            e += Element(17, Range(i % 1000, i / 1000, 20, 2), d);
        }
        if (plain.size() + e.size() > 65536) flush();
        plain += e;
    }
    flush();
    return parts;
}

bool Write(const std::string& file, const std::vector<std::string>& parts) {
    using namespace os::ole;
    os::com::Ptr<IStorage> root, models, model, g;
    const auto mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (StgCreateDocfile(os::text::Utf8ToUtf16(file).c_str(), mode, 0, root.put()) != os::com::S_OK ||
        root->CreateStorage(u"Dgn-Md", mode, 0, 0, models.put()) != os::com::S_OK ||
        models->CreateStorage(u"#000000", mode, 0, 0, model.put()) != os::com::S_OK ||
        model->CreateStorage(u"Dgn^G", mode, 0, 0, g.put()) != os::com::S_OK)
        return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        os::com::Ptr<IStream> s;
        const std::u16string name = os::text::Utf8ToUtf16("$" + std::to_string(i + 1));
        uint32_t put = 0;
        if (g->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()) !=
                os::com::S_OK ||
            s->Write(parts[i].data(), uint32_t(parts[i].size()), &put) != os::com::S_OK)
            return false;
    }
    return root->Commit(0) == os::com::S_OK;
}

int64_t StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(strlen(key)));
    return -1;
}

struct Count {
    uint64_t elements = 0;
};

int32_t Counting(HReaderRecord* r) {
    auto* c = static_cast<Count*>(r->userData);
    if (r->kind == HREADER_KIND_ELEMENT) {
        auto* e = reinterpret_cast<HReaderElementRecord*>(r);
        ++c->elements;
        auto* links = static_cast<DGN8H_Linkage*>(e->linkages);
        dgn8h::dgn8h_Release(static_cast<DGN8H_ElementHeader*>(e->header), 0, &e->data);
        dgn8h::dgn8h_ReleaseLinkages(&links);
    } else if (r->kind == HREADER_KIND_MODEL_TABLE) {
        // kept by the reader until it is closed; freed below
    } else if (r->kind != HREADER_KIND_PROGRESS_TOTAL && r->kind != HREADER_KIND_MODEL_RANGE) {
        dgn8h::FreeTable(r->kind, static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(r)->pointer));
    }
    return 1;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// zlib alone: every part inflated twice into one 16 KB buffer.
double Zlib(const std::vector<std::string>& parts, uint64_t* bytes) {
    std::vector<uint8_t> out(16384);
    const auto t0 = std::chrono::steady_clock::now();
    *bytes = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& p : parts) {
            z_stream z{};
            inflateInit(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data() + 16));
            z.avail_in = uInt(p.size() - 16);
            int rc;
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                rc = inflate(&z, Z_SYNC_FLUSH);
                *bytes += out.size() - z.avail_out;
            } while (rc == Z_OK);
            inflateEnd(&z);
        }
    }
    return Seconds(t0);
}

struct Run {
    double ours = 0, zlib = 0;
    int64_t peakKb = 0;
    uint64_t elements = 0;
};

bool Measure(const std::string& dir, uint32_t lines, uint32_t texts, Run* run) {
    const std::vector<std::string> parts = Parts(lines, texts);
    const std::string file = dir + "/bench.dgn";
    if (!Write(file, parts)) return false;
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "bench.dgn");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    HReaderOpenBlock open{};
    open.file = storage;
    if (!storage || DGN8H_OpenReader(&open) != 0) return false;
    Count count;
    HReaderEnumBlock b{};
    b.handle = open.handle;
    b.file = storage;
    b.userData = &count;
    b.callback = &Counting;
    // The model table and the file-level data first, as the adapter asks for them.
    snprintf(b.selector, sizeof b.selector, "FileLevelData");
    DGN8H_EnumerateData(&b);
    snprintf(b.selector, sizeof b.selector, "Page: 0");
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t rest = StatusKb("VmRSS:");
    int32_t rc = 0;
    uint64_t bytes = 0;
    run->ours = run->zlib = 1e9;
    // The fastest of five rounds of each side, taking turns.
    for (int round = 0; round < 5; ++round) {
        count.elements = 0;
        const auto t0 = std::chrono::steady_clock::now();
        rc |= DGN8H_EnumerateData(&b);
        run->ours = std::min(run->ours, Seconds(t0));
        if (round == 0) run->peakKb = StatusKb("VmHWM:") - rest;
        run->zlib = std::min(run->zlib, Zlib(parts, &bytes));
    }
    run->elements = count.elements;
    dgn8h::Reader* r = static_cast<dgn8h::Reader*>(open.handle);
    DGN8H_ModelTable* table = r->table;
    DGN8H_CloseReader(&open.handle);
    dgn8h::FreeModelTable(table);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    std::filesystem::remove(file);
    return rc == 0;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t lines = argc > 1 ? uint32_t(strtoul(argv[1], nullptr, 10)) : 200000;
    const uint32_t texts = argc > 2 ? uint32_t(strtoul(argv[2], nullptr, 10)) : 20000;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const std::string dir = vxtest::MakeProcessTempDir("dgn8hbench");
    if (dir.empty()) return 1;
    Run small, full;
    if (!Measure(dir, lines / 10, texts / 10, &small) || !Measure(dir, lines, texts, &full)) {
        fprintf(stderr, "dgn8h_bench: the model could not be written or read\n");
        return 1;
    }
    printf("model: %u lines, %u texts, %llu elements delivered\n", lines, texts, (unsigned long long)full.elements);
    printf("ours (\"Page: 0\", range pass and delivery): %.3f s\n", full.ours);
    printf("zlib inflate of the same parts, twice:     %.3f s\n", full.zlib);
    printf("ours / zlib: %.2f\n", full.ours / full.zlib);
    printf("resident peak above rest: %lld kB (a tenth of the model: %lld kB)\n", (long long)full.peakKb,
           (long long)small.peakKb);
    return 0;
}
