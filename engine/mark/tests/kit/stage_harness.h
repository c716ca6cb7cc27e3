// The mark library's stage harness: a PBM page into run-table lines, through stages, and
// back into a PBM; a generator of run tables; and the kit's scripts.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mark_testutil.h"
#include "vx/trl.h"

namespace markkit {

using marktest::Bytes;

struct Page {
    int32_t width = 0, lines = 0;
    std::vector<uint8_t> bits; // packed MSB-first rows, (width + 7) / 8 bytes each
    size_t Stride() const { return size_t(width + 7) / 8; }
    bool Black(int32_t x, int32_t y) const { return bits[size_t(y) * Stride() + size_t(x) / 8] >> (7 - x % 8) & 1; }
};

// Reads a raw PBM (P4); an empty page on anything else.
inline Page ReadPbm(const std::string& path) {
    Page p;
    Bytes b = marktest::ReadFile(path);
    size_t i = 0;
    auto token = [&]() { return marktest::PnmToken(b, i); };
    if (token() != "P4") return {};
    p.width = std::stoi(token());
    p.lines = std::stoi(token());
    ++i;
    const size_t need = p.Stride() * size_t(p.lines);
    if (b.size() < i + need) return {};
    p.bits.assign(b.begin() + long(i), b.begin() + long(i + need));
    return p;
}

inline void WritePbm(const std::string& path, const Page& p) {
    Bytes out = "P4\n" + std::to_string(p.width) + " " + std::to_string(p.lines) + "\n";
    out.append(reinterpret_cast<const char*>(p.bits.data()), p.bits.size());
    marktest::WriteFile(path, out);
}

// The page as run-table lines (MSB -> TBL).
inline std::vector<Bytes> ToTables(const Page& p) {
    std::vector<Bytes> t;
    std::vector<int32_t> e(size_t(p.width) + 8);
    for (int32_t y = 0; y < p.lines; ++y) {
        int32_t n = TRL_MSB_to_TBL(p.bits.data() + size_t(y) * p.Stride(), e.data(), p.width);
        if (n & 1) e[size_t(n++)] = p.width + 1;
        for (int k = 0; k < TRL_TBL_TERMINATORS; ++k) e[size_t(n++)] = p.width + 1;
        t.push_back(Bytes(reinterpret_cast<char*>(e.data()), size_t(n) * 4));
    }
    return t;
}

// Run-table lines back into a page (TBL -> MSB).
inline Page FromTables(const std::vector<Bytes>& t, int32_t width) {
    Page p;
    p.width = width;
    p.lines = int32_t(t.size());
    p.bits.assign(p.Stride() * t.size(), 0);
    for (size_t y = 0; y < t.size(); ++y) {
        std::vector<int32_t> e = marktest::Entries(t[y]);
        e.resize(e.size() + 4, width + 1);
        TRL_TBL_to_MSB(e.data(), p.bits.data() + y * p.Stride(), width);
    }
    return p;
}

// Runs the lines through the stages that `add` opens; the lines that come out (the sink's
// copies; a sink node only collects when something is behind the stages).
template <class Add>
int32_t RunTables(const std::vector<Bytes>& lines, Add add, std::vector<Bytes>* out) {
    marktest::Source src;
    src.form = TRL_TBL;
    for (const Bytes& l : lines) src.groups.push_back({l});
    marktest::Sink sink;
    int32_t r = marktest::RunPipe(src, sink, add, TRL_TBL);
    if (out) out->clear();
    if (out)
        for (auto& g : sink.got)
            if (!g.empty()) out->push_back(g[0]);
    return r;
}

// A random valid run-table line of `width` pixels with about `runs` black runs.
inline Bytes RandomLine(std::mt19937& rng, int32_t width, int32_t runs) {
    std::vector<int32_t> e;
    int32_t x = 1;
    for (int32_t k = 0; k < runs && x <= width; ++k) {
        x += int32_t(rng() % uint32_t(std::max(width / std::max(runs, 1), 2)));
        if (x > width) break;
        const int32_t end = std::min<int32_t>(x + 1 + int32_t(rng() % 12), width + 1);
        e.push_back(x);
        e.push_back(end);
        x = end + 1;
    }
    for (int i = 0; i < 4; ++i) e.push_back(width + 1);
    return marktest::Tbl(e);
}

// The kit's folder, its Python and the scripts.
inline std::string KitDir() { return VX_KIT_DIR; }
inline std::string Python() { return "/usr/bin/python3 " + KitDir() + "/fixtures.py "; }

} // namespace markkit

namespace markkit {

// Runs the lines into a sink stage that `add` opens (nothing collects behind it).
template <class Add>
int32_t RunIntoSink(const std::vector<Bytes>& lines, Add add) {
    marktest::Source src;
    src.form = TRL_TBL;
    for (const Bytes& l : lines) src.groups.push_back({l});
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -99;
    int32_t r = ICL_AddTransToPipe(p, marktest::SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_TBL);
    if (r == 0) r = add(p);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r;
}

} // namespace markkit
