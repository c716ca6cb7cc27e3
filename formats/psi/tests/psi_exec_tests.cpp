// The execution loop: procedures from files, marks, errors latched by stopped or handed to
// errordict, budgets that resume.
#include "exec.h"
#include "ops.h"
#include "psi_fixture.h"

namespace {
enum { kAdd = 1, kTypecheck, kStopped, kStop, kCount, kHandler };
int g_handlerRuns = 0;

int opAdd(int) {
    PsObject *a, *b;
    if (PS_GetTypedOperand(0x1, &b, 0) || PS_GetTypedOperand(0x1, &a, 1)) return 1;
    PsObject r;
    PS_MakeInteger(&r, a->v.i + b->v.i);
    PS_Pop(2);
    return PS_Push(&r);
}
int opTypecheck(int) {
    PS_SetError(PSE_TYPECHECK);
    return 1;
}
int opCount(int) {
    PsObject n;
    PS_MakeInteger(&n, PS_StackCount(&g_ps->ostack));
    return PS_Push(&n);
}
// errordict's typecheck entry: records the call, then stops like the standard handler.
int opHandler(int resumed) {
    ++g_handlerRuns;
    return PS_StopHandler(resumed);
}

class PsiExecTest : public PsiTest {
protected:
    void SetUp() override {
        PsiTest::SetUp();
        PS_RegisterOperator(kAdd, "add", opAdd);
        PS_RegisterOperator(kTypecheck, "failtype", opTypecheck);
        PS_RegisterOperator(kStopped, "stopped", PS_StoppedHandler);
        PS_RegisterOperator(kStop, "stop", PS_StopHandler);
        PS_RegisterOperator(kCount, "count", opCount);
        PS_RegisterOperator(kHandler, "@typecheckhandler", opHandler);
        PS_RegisterOperator(7, "nohandler", nullptr);
        PsObject ed, key, h;
        PS_MakeDict(&ed, 4);
        PS_MakeName(&key, "typecheck");
        PS_MakeOperator(&h, kHandler);
        PS_DictPut(PS_DictOf(&ed), &key, &h);
        PS_MakeName(&key, "errordict");
        PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &ed);
        g_handlerRuns = 0;
    }
    // Runs program text as an executable file to completion.
    int run(const std::string& text, int32_t budget = 0) {
        program = text;
        PsStream* s = PS_OpenStringStream(program.data(), int32_t(program.size()));
        PsObject f;
        PS_MakeFile(&f, s);
        f.attr = PS_AEXEC;
        PS_StackPush(&g_ps->psExec->stack, &f);
        PS_ExecStackLimit(g_ps->psExec, budget);
        return PS_RunLoop(g_ps->psExec);
    }
    PsObject top(int n = 0) { return *PS_StackAt(&g_ps->ostack, n); }
    std::string program;
};
}  // namespace

TEST_F(PsiExecTest, ProcedureFromAFileBuildsOnceAndRunsLater) {
    run("{ 1 2 add }");
    ASSERT_EQ(PS_StackCount(&ctx->ostack), 1);
    PsObject proc = top();
    EXPECT_EQ(proc.type, PS_TARRAY);
    EXPECT_EQ(proc.attr & PS_AEXEC, PS_AEXEC);
    EXPECT_EQ(proc.length, 3);
    PS_Pop(1);
    PS_RunObject(&proc);
    ASSERT_EQ(PS_StackCount(&ctx->ostack), 1);
    EXPECT_EQ(top().v.i, 3);
}

TEST_F(PsiExecTest, BracketsInsideAProcedureBuildANewArrayEachRun) {
    run("{ [ 1 2 ] }");
    PsObject proc = top();
    PS_Pop(1);
    PS_RunObject(&proc);
    PS_RunObject(&proc);
    ASSERT_EQ(PS_StackCount(&ctx->ostack), 2);
    EXPECT_EQ(top(0).type, PS_TARRAY);
    EXPECT_EQ(top(0).length, 2);
    const PsObject a = top(0), b = top(1);
    EXPECT_NE(PS_Ptr(&a), PS_Ptr(&b));
}

TEST_F(PsiExecTest, TypecheckInsideStoppedIsLatchedAndTheRestRuns) {
    run("{ failtype 2 } stopped");
    ASSERT_EQ(PS_StackCount(&ctx->ostack), 2);
    EXPECT_EQ(top(0).type, PS_TBOOL);
    EXPECT_EQ(top(0).v.i, 1);
    EXPECT_EQ(top(1).v.i, 2);
    EXPECT_EQ(ctx->latched, 0);
    EXPECT_EQ(ctx->latchOn, 0);
    EXPECT_EQ(RecordingStream::text(), "");
}

TEST_F(PsiExecTest, TypecheckOutsideStoppedRunsErrordictAndStops) {
    run("1 failtype 5 6 7", 1000);
    EXPECT_EQ(g_handlerRuns, 1);
    EXPECT_EQ(RecordingStream::text(), "Fatal error: stop\n");
    // The offending operator reached the operand stack; the rest never ran.
    ASSERT_EQ(PS_StackCount(&ctx->ostack), 2);
    EXPECT_EQ(top(0).type, PS_TOPER);
    EXPECT_EQ(top(0).v.i, kTypecheck);
    EXPECT_EQ(PS_StackCount(&ctx->psExec->stack), 0);
}

TEST_F(PsiExecTest, ABudgetOf500ResumesWhereItStopped) {
    std::string text;
    for (int i = 0; i < 800; ++i) text += "1 ";
    EXPECT_EQ(run(text, 500), 0);
    const int32_t first = PS_StackCount(&ctx->ostack);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 800);
    int rounds = 1;
    while (PS_RunLoop(ctx->psExec) == 0 && rounds < 100) ++rounds;
    EXPECT_EQ(rounds, 3);  // 1,601 steps: a token read and a push per number, and the end
    EXPECT_EQ(PS_StackCount(&ctx->ostack), 800);
}

TEST_F(PsiExecTest, MarkErrorsAndUndefinedNames) {
    struct { const char* text; int error; } cases[] = {
        {"<< /a 1 /b >>", PSE_RANGECHECK}, {"1 ]", PSE_UNMATCHEDMARK}, {"1 >>", PSE_UNMATCHEDMARK},
        {"nohandler", PSE_UNDEFINED},     {"nosuch", PSE_UNDEFINED},   {"(abc", 0},
    };
    for (auto& c : cases) {
        ctx->error = 0;
        PS_Pop(PS_StackCount(&ctx->ostack));
        run(c.text);
        EXPECT_EQ(ctx->error, c.error) << c.text;
    }
    ctx->error = 0;
    PS_Pop(PS_StackCount(&ctx->ostack));
    run("<< /a 1 /b 2 >>");
    const PsObject d = top();
    ASSERT_EQ(d.type, PS_TDICT);
    EXPECT_EQ(PS_DictLength(PS_DictOf(&d)), 2);
}

TEST_F(PsiExecTest, HostileNestingEndsWithinTheLimits) {
    // Deep brackets fill the operand stack, deep braces too: stackoverflow, not memory.
    const int32_t saved = ctx->ostack.maxCells;
    ctx->ostack.maxCells = 10000;
    run(std::string(20000, '['));
    EXPECT_EQ(ctx->error, PSE_STACKOVERFLOW);
    ctx->error = 0;
    PS_Pop(PS_StackCount(&ctx->ostack));
    run(std::string(20000, '{'));
    EXPECT_EQ(ctx->error, PSE_STACKOVERFLOW);
    ctx->ostack.maxCells = saved;
}

TEST_F(PsiExecTest, DeadlinePassedEndsTheRunWithTimeout) {
    ctx->deadlineMs = PS_ClockMs() - 1;
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "1 ";
    run(text);
    EXPECT_EQ(ctx->error, PSE_TIMEOUT);
    EXPECT_LT(PS_StackCount(&ctx->ostack), 5000);
}

// Each type's mask bit; 0x1000 takes procedures and stream data, not literal arrays; the
// getters of two and three operands test the upper operand first, and the first failure wins.
TEST_F(PsiExecTest, TypedOperandsCheckTheirMasksUpperOperandFirst) {
    PsObject cells[14];
    PS_MakeInteger(&cells[0], 1);
    PS_MakeReal(&cells[1], 1.5);
    PS_MakeBoolean(&cells[2], 1);
    PS_MakeString(&cells[3], "s", 1);
    PS_MakeName(&cells[4], "n");
    PS_MakeDict(&cells[5], 1);
    PS_MakeSave(&cells[6], 0);
    PS_MakeArray(&cells[7], 0, 1);
    PS_MakeFile(&cells[8], nullptr);
    PS_MakeGState(&cells[9], nullptr);
    PS_MakeNull(&cells[10]);
    PS_MakeMark(&cells[11], 0);
    PS_MakeArray(&cells[12], PS_AEXEC, 1);
    PS_MakeStreamData(&cells[13], "d", 1);
    const uint32_t bits[14] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1080, 0x1000};
    for (int i = 0; i < 14; ++i) {
        for (uint32_t mask = 1; mask <= 0x1000; mask <<= 1) {
            PS_Pop(PS_StackCount(&g_ps->ostack));
            PS_Push(&cells[i]);
            g_ps->error = 0;
            PsObject* o = nullptr;
            const int r = PS_GetTypedOperand(mask, &o, 0);
            EXPECT_EQ(r == 0, (bits[i] & mask) != 0) << "type " << int(cells[i].type) << " mask " << mask;
            EXPECT_EQ(g_ps->error, r ? PSE_TYPECHECK : 0);
        }
    }
    PsObject op;
    PS_MakeOperator(&op, 1);
    EXPECT_EQ(PS_CheckType(0xFFFF, &op), 1);  // operators have no bit

    PS_Pop(PS_StackCount(&g_ps->ostack));
    PS_Push(&cells[3]);  // a: string, deeper
    PS_Push(&cells[0]);  // b: integer, top
    PsObject *a = nullptr, *b = nullptr, *c = nullptr;
    g_ps->error = 0;
    EXPECT_EQ(PS_GetTypedOperands2(0x8, 0x1, &a, &b, 1), 0);
    EXPECT_EQ(a->type, PS_TSTRING);
    EXPECT_EQ(b->type, PS_TINT);
    // Both wrong: the top one is reported by its check first, and a is not fetched.
    a = nullptr;
    EXPECT_EQ(PS_GetTypedOperands2(0x1, 0x8, &a, &b, 1), 1);
    EXPECT_EQ(g_ps->error, PSE_TYPECHECK);
    EXPECT_EQ(a, nullptr);
    // Three operands on a stack of two: the top two pass, the deepest underflows.
    g_ps->error = 0;
    EXPECT_EQ(PS_GetTypedOperands3(0x1, 0x8, 0x1, &a, &b, &c, 2), 1);
    EXPECT_EQ(g_ps->error, PSE_STACKUNDERFLOW);
    EXPECT_EQ(c->type, PS_TINT);
    EXPECT_EQ(b->type, PS_TSTRING);
    g_ps->error = 0;
    EXPECT_EQ(PS_GetTypedOperands3(0x1, 0x1, 0x1, &a, &b, &c, 2), 1);
    EXPECT_EQ(g_ps->error, PSE_TYPECHECK);
    PS_Pop(PS_StackCount(&g_ps->ostack));
}

// Rolls turn the top run the roll operator's way, modulo its length, in one pass; cells are
// copied from a depth towards the top.
TEST_F(PsiExecTest, ExecStackRollsAndCellCopies) {
    PsStack* s = &g_ps->psExec->stack;
    auto fill = [&](int32_t n) {
        PS_ExecStackDrop(s, PS_StackCount(s));
        for (int32_t i = 1; i <= n; ++i) {
            PsObject o;
            PS_MakeInteger(&o, i);
            ASSERT_EQ(PS_StackPush(s, &o), 0);
        }
    };
    auto text = [&](int32_t n) {
        std::string t;
        for (int32_t i = n - 1; i >= 0; --i) t += std::to_string(PS_StackAt(s, i)->v.i) + " ";
        return t;
    };
    struct Case { int32_t n, j; const char* after; } cases[] = {
        {3, 1, "1 2 5 3 4 "}, {3, -1, "1 2 4 5 3 "}, {5, 7, "4 5 1 2 3 "}, {5, -5, "1 2 3 4 5 "}, {1, 3, "1 2 3 4 5 "},
        {6, 1, "1 2 3 4 5 "},  // more than the stack holds: nothing
    };
    for (const Case& c : cases) {
        fill(5);
        PS_ExecStackRoll(s, c.n, c.j);
        EXPECT_EQ(text(5), c.after) << c.n << " " << c.j;
    }
    PsObject out[3];
    EXPECT_EQ(PS_CopyCells(s, 2, 3, out), 3);
    EXPECT_EQ(out[0].v.i, 3);
    EXPECT_EQ(out[2].v.i, 5);
    EXPECT_EQ(PS_CopyCells(s, 1, 3, out), 2);
    fill(9000);
    PS_ExecStackRoll(s, 9000, 8999);
    EXPECT_EQ(PS_StackAt(s, 0)->v.i, 1);  // as 9000 -1 roll: the bottom cell comes to the top
    EXPECT_EQ(PS_StackAt(s, 8999)->v.i, 2);
    PS_ExecStackDrop(s, PS_StackCount(s));
}
