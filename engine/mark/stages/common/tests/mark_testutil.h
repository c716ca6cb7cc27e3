// Pipelines for the mark library's tests: a source of fixed message groups, a sink that
// keeps what reaches it, the engine folder with the plug-in, and the peers' shell.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/icl.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"
#include "temp_dir.h"

namespace marktest {

using Bytes = std::string;
using Group = std::vector<Bytes>; // the messages of one data call (three for planes)

struct Source {
    std::vector<Group> groups;
    int32_t form = TRL_MSB;
    size_t next = 0;
};

inline int32_t SourceProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Source*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->groups.size()) return ICL_END;
    Group& g = s->groups[s->next++];
    ICL_StartOutList(p);
    for (Bytes& b : g) {
        Msg* out = ICL_GetNextOutMsg(p);
        out->owns = 0;
        out->data = reinterpret_cast<uint8_t*>(b.data());
        out->length = uint32_t(b.size());
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

struct Sink {
    std::vector<Group> got;
    int ends = 0, closes = 0;
    size_t per = 0; // messages to keep of each call (0: as many as the form has)
    int32_t answer = 0;
};

inline int32_t SinkProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Sink*>(context);
    if (m == ICL_MSG_END) ++s->ends;
    if (m == ICL_MSG_CLOSE) ++s->closes;
    if (m != ICL_MSG_DATA) return 0;
    Trans* self = ICL_GetCurTrans(p);
    size_t per = s->per ? s->per : (self->outputForm == TRL_PLANES ? 3 : 1);
    Group g;
    ICL_StartInList(p);
    while (g.size() < per) {
        Msg* in = ICL_GetNextInMsg(p);
        if (!in) break;
        g.emplace_back(in->data ? reinterpret_cast<char*>(in->data) : "", in->data ? in->length : 0);
    }
    s->got.push_back(g);
    return s->answer;
}

// Runs source -> stages -> sink; the pump's result. `add` adds the stages.
template <class Add>
int32_t RunPipe(Source& src, Sink& sink, Add add, int32_t sinkForm = TRL_MSB) {
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return -99;
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, src.form);
    if (r == 0) r = add(p);
    // The sink keeps as many messages as the form before it has.
    Trans* before = ICL_GetCurTrans(p);
    if (r == 0) r = ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, before ? before->outputForm : sinkForm);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    return r;
}

inline std::vector<Bytes> Flat(const Sink& s) {
    std::vector<Bytes> out;
    for (const Group& g : s.got)
        for (const Bytes& b : g) out.push_back(b);
    return out;
}

inline Bytes B(std::initializer_list<int> v) {
    Bytes s;
    for (int x : v) s.push_back(char(uint8_t(x)));
    return s;
}

inline Bytes Tbl(std::vector<int32_t> v) {
    Bytes s(v.size() * 4, '\0');
    memcpy(s.data(), v.data(), s.size());
    return s;
}

inline std::vector<int32_t> Entries(const Bytes& b) {
    std::vector<int32_t> v(b.size() / 4);
    if (!v.empty()) memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// A folder of the tests, inside one of the process that goes when the process ends.
inline std::string TempDir(const std::string& name) {
    static const std::string root = vxtest::MakeProcessTempDir("mark-");
    std::string d = (root.empty() ? vxtest::TempRoot() : root) + "/" + name;
    std::filesystem::create_directories(d);
    return d;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The next header token of a PNM file's bytes from i: comments and white space passed over.
inline std::string PnmToken(const Bytes& b, size_t& i) {
    std::string t;
    while (i < b.size()) {
        if (b[i] == '#') {
            while (i < b.size() && b[i] != '\n') ++i;
        } else if (isspace(uint8_t(b[i]))) {
            if (!t.empty()) break;
            ++i;
        } else {
            t += b[i++];
        }
    }
    return t;
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), std::streamsize(data.size()));
}

// Runs a command; its standard output; the exit status in *status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int s = pclose(f);
    if (status) *status = WEXITSTATUS(s);
    return out;
}

inline bool Have(const char* tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Binds the stubs to the plug-in of the build's engine folder.
struct EngineWithMark {
    EngineWithMark() {
        os::folders::SetEngine(VX_ENGINE_DIR);
        vx::imh::ResetFileNames();
        vx::imh::ClearTable();
        vx::imh::ResetStubModules();
    }
};

} // namespace marktest
