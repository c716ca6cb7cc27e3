// An interpreter with every operator registered so far, an errordict whose entries record
// the first error and end the run, and program text run to its end.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "exec.h"
#include "ops.h"
#include "psi_fixture.h"

namespace psi_ops {
// Runs the given lines, each printing a separator line first, in one Ghostscript process with
// the given options and output redirection; each line's output, split at the separators.
inline std::vector<std::string> ghostscriptRuns(const std::vector<std::string>& lines, const std::string& options,
                                                const std::string& redirect) {
    const char* d = std::getenv("VX_TEST_TMP");
    const std::string dir = d && *d ? d : "/tmp";
    ::mkdir(dir.c_str(), 0777);  // the first test of a run may come before the folder exists
    const std::string path = dir + "/psi_gs_" + std::to_string(getpid()) + ".ps";
    {
        std::ofstream f(path);
        for (const std::string& l : lines) f << l << "\n";
        f << "(@@@\\n) print flush\n";
    }
    std::vector<std::string> out;
    FILE* gs = ::popen(("gs -q " + options + " -dNODISPLAY -dBATCH -dNOPAUSE " + path + " " + redirect).c_str(), "r");
    if (!gs) return out;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, gs)) > 0) all.append(buf, n);
    ::pclose(gs);
    std::remove(path.c_str());
    for (size_t at = all.find("@@@\n"), next; at != std::string::npos; at = next) {
        next = all.find("@@@\n", at + 4);
        if (next == std::string::npos) break;
        out.push_back(all.substr(at + 4, next - at - 4));
    }
    return out;
}

inline std::string& firstError() {
    static std::string e;
    return e;
}
// errordict's entries: { /name @record }. The first error is kept; the job's run ends.
inline int opRecord(int) {
    PsObject* n;
    if (PS_GetOperand(&n, 0) == 0 && n->type == PS_TNAME && firstError().empty())
        firstError() = n->v.text;
    PsStack* s = &g_ps->psExec->stack;
    PS_ExecStackDrop(s, PS_StackCount(s));
    return 0;
}
constexpr int32_t kRecordSlot = 690;

inline void installErrordict() {
    PS_RegisterOperator(kRecordSlot, "@record", opRecord);
    PsObject ed, key;
    PS_MakeDict(&ed, 40);
    for (int code = 1; code <= 30; ++code) {
        PsObject proc, name, rec;
        PS_MakeArray(&proc, PS_AEXEC, 2);
        PS_MakeName(&name, PS_ErrorName(code));
        PS_MakeOperator(&rec, kRecordSlot);
        PS_ArrayOf(&proc)[0] = name;
        PS_ArrayOf(&proc)[1] = rec;
        PS_DictPut(PS_DictOf(&ed), &name, &proc);
    }
    PS_MakeName(&key, "errordict");
    PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &ed);
}
}  // namespace psi_ops

class PsiOpsTest : public PsiTest {
protected:
    void SetUp() override {
        PsiTest::SetUp();
        ASSERT_EQ(PS_InitSystemDict(), 0);
        psi_ops::installErrordict();
    }
    // A fresh context, for runs that must not share VM.
    void restart() {
        PS_EndContext(ctx);
        ctx = PS_NewContext();
        ASSERT_NE(ctx, nullptr);
        PS_SetStdFile(2, RecordingStream::make());
        PS_SetStdFile(1, RecordingStream::make());
        ASSERT_EQ(PS_InitSystemDict(), 0);
        psi_ops::installErrordict();
    }
    // Runs the text as the job's file; "" or the first error's name. The deadline is wall-clock
    // time: by default only a guard against a hang, far past a program's own time on a loaded
    // machine (the sanitizer's million procedure calls of an image take seconds).
    std::string exec(const std::string& text, int64_t deadlineMs = 60000) {
        programs.push_back(text);
        const std::string& p = programs.back();
        psi_ops::firstError().clear();
        PsObject f;
        PS_MakeFile(&f, PS_OpenStringStream(p.data(), int32_t(p.size())));
        f.attr = PS_AEXEC;
        PS_StackPush(&g_ps->psExec->stack, &f);
        PS_ExecStackLimit(g_ps->psExec, 100000);
        g_ps->deadlineMs = PS_ClockMs() + deadlineMs;
        while (PS_RunLoop(g_ps->psExec) == 0) {
        }
        if (psi_ops::firstError().empty() && g_ps->error) psi_ops::firstError() = PS_ErrorName(g_ps->error);
        g_ps->error = 0;
        return psi_ops::firstError();
    }
    // What the program printed, then its stack bottom first with ==, or its error.
    std::string run(const std::string& text) {
        RecordingStream::text().clear();
        const std::string err = exec(text);
        std::string out = RecordingStream::text();
        if (!err.empty()) return out + "ERR /" + err + "\n";
        const int32_t n = PS_StackCount(&g_ps->ostack);
        RecordingStream::text().clear();
        for (int32_t i = n - 1; i >= 0; --i) PS_PrintObject(PS_StackAt(&g_ps->ostack, i));
        if (g_ps->error) {
            g_ps->error = 0;
            return out + RecordingStream::text() + "ERR /limitcheck\n";
        }
        return out + RecordingStream::text();
    }
    void clearStacks() {
        PS_Pop(PS_StackCount(&g_ps->ostack));
        PsStack* e = &g_ps->psExec->stack;
        PS_ExecStackDrop(e, PS_StackCount(e));
        g_ps->psExec->deferred = 0;
        const int32_t d = PS_StackCount(&g_ps->dstack);
        if (d > 3) PS_ExecStackDrop(&g_ps->dstack, d - 3);
        g_ps->dictNesting = 0;
    }
    std::deque<std::string> programs;
};
