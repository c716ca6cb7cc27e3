// Hostile programs and data end with their error codes, within the limits, in bounded memory.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "exec.h"
#include "psi_child.h"
#include "psi_fixture.h"

namespace {
long vmHwmKb() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int runText(const std::string& text) {
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    PsObject f;
    PS_MakeFile(&f, s);
    f.attr = PS_AEXEC;
    PS_StackPush(&g_ps->psExec->stack, &f);
    PS_ExecStackLimit(g_ps->psExec, 0);
    return PS_RunLoop(g_ps->psExec);
}
}  // namespace

TEST_F(PsiTest, HostileInputEndsWithItsErrorInBoundedMemory) {
    struct Case {
        const char* what;
        std::string text;
        int error;
    };
    const std::string big = "(" + std::string(100 << 20, 'x');
    const Case cases[] = {
        {"10 million [", std::string(10000000, '['), PSE_STACKOVERFLOW},
        {"1 million nested {", std::string(1000000, '{'), PSE_STACKOVERFLOW},
        {"unterminated 100 MB string", big, PSE_LIMITCHECK},
        // A binary object sequence whose array points past its block.
        {"sequence past its end", std::string("\x80\x01\x00\x0c\x09\x00\x00\x05\x00\x00\x00\x00", 12), PSE_SYNTAXERROR},
        {"sequence claiming 4 GB", std::string("\x80\x00\x00\x01\xff\xff\xff\xf0\x01\x00\x00\x00", 12), PSE_SYNTAXERROR},
    };
    for (const Case& c : cases) {
        // Each case runs in a child, whose peak starts at its size when forked: its growth is
        // the case's own, whatever earlier tests of the program left resident or reached.
        struct Outcome {
            int error;
            int32_t depth;
            long startKb, peakKb;
        } out{};
        ASSERT_TRUE(psi_child::run(
            [&] {
                Outcome o{};
                o.startKb = vmHwmKb();
                ctx->error = 0;
                PS_Pop(PS_StackCount(&ctx->ostack));
                runText(c.text);
                o.error = ctx->error;
                o.depth = PS_StackCount(&ctx->ostack);
                o.peakKb = vmHwmKb();
                return o;
            },
            &out))
            << c.what << ": the child ended so";
        EXPECT_EQ(out.error, c.error) << c.what;
        EXPECT_LE(out.depth, psi_limits::operandStackCells) << c.what;
        const long grownKb = out.peakKb - out.startKb;
        std::printf("%s: error %d, peak %ld kB over %ld kB at the start\n", c.what, out.error, grownKb, out.startKb);
        // The text is resident before the run. A scanned string grows by doubling up to its
        // limit, and the sanitizer's quarantine keeps the smaller copies resident: twice the
        // limit, and the interpreter's own memory within a third.
        EXPECT_GT(out.startKb, 0) << c.what;
        EXPECT_LT(grownKb, 3 * psi_limits::stringBytes / 1024) << c.what;
    }
}
