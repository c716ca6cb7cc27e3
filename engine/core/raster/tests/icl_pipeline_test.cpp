// The pipeline contract, shown with probe stages that record what reaches them.
#include "raster_testutil.h"

#include <functional>
#include <memory>

#include "vx/rmm.h"
#include "vx/sel_os.h"

namespace {

// The probe is both the script and the record of one stage: the tests fill in the upper fields
// before the pump runs and ProbeProc counts into the last line of fields. A probe's address is
// handed to the pipeline as its context, so it must not move or die before the pipeline is closed.
// The counters start at 0, so a stage that was never reached reads as 0.
struct Probe {
    int kind = ICL_KIND_FILTER;
    int lines = 3;         // source: data messages it sends
    int failAt = 0;        // filter or sink: the data message that answers failCode
    int failCode = 0;
    int startAnswer = 0;   // source: what it answers to the start message when not 0
    int sent = 0, data = 0, starts = 0, ends = 0, closes = 0;
};

// One procedure plays source, filter and sink, told apart by kind. A return inside the switch
// keeps the message from the stages below, while a break lets a source or filter pass it on.
int32_t ProbeProc(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Probe*>(context);
    switch (m) {
    case ICL_MSG_START:
        ++s->starts;
        // Answering here leaves the message unsent, so the stages below never count a start.
        if (s->startAnswer) return s->startAnswer;
        break;
    case ICL_MSG_DATA:
        if (s->kind == ICL_KIND_SOURCE) {
            // With the default of 3 lines, data calls one to three each send a message and the
            // fourth answers ICL_END.
            if (s->sent >= s->lines) return ICL_END;
            ++s->sent;
            ICL_StartOutList(p);
            // The message is written in place in the source's own output list; the ICL_SendMsg at
            // the bottom is what delivers it.
            Msg* out = ICL_GetNextOutMsg(p);
            out->length = 1;
            out->data[0] = uint8_t(s->sent);
        } else {
            ++s->data;
            // The comparison is >=, so a probe that were called again after its failing message
            // would give the same answer again. failAt 0 turns this off.
            if (s->failAt && s->data >= s->failAt) return s->failCode;
        }
        break;
    case ICL_MSG_END: ++s->ends; break;
    case ICL_MSG_CLOSE: ++s->closes; break;
    }
    // A source or filter answers whatever came back from below, which is how a sink's failCode
    // travels up to the pump.
    return s->kind == ICL_KIND_SINK ? 0 : ICL_SendMsg(p, m);
}

// Owns a pipeline and its probes. The destructor body runs before the members are destroyed, so
// the probes still exist when the close message reaches them.
struct Built {
    PipeLine* p = ICL_OpenPipeLine();
    std::vector<std::unique_ptr<Probe>> probes;
    ~Built() { ICL_ClosePipeLine(p); }
    Probe* Add(int kind, int failAt = 0, int failCode = 0, int32_t* result = nullptr) {
        // Each probe has its own allocation because the pipeline keeps the raw pointer, which must
        // stay valid when the vector grows.
        probes.push_back(std::make_unique<Probe>());
        Probe* s = probes.back().get();
        s->kind = kind;
        s->failAt = failAt;
        s->failCode = failCode;
        int32_t r = ICL_AddTransToPipe(p, ProbeProc, s, 16, kind, TRL_MSB);
        if (result) *result = r;
        // The probe is kept and returned even if the pipeline refused the node, so indexes into
        // probes count refused stages too.
        return s;
    }
};

struct Case {
    const char* name;
    int mode;
    // Builds the pipeline; answers the expected pump result.
    std::function<int32_t(Built&)> build;
    // Runs after the pump but before the pipeline is closed, so close counts cannot be checked
    // here.
    std::function<void(Built&)> check;
    const char* logged; // message text expected in the log, or NULL
    int unlinked = -1;  // a probe whose node was refused
    bool closed = true; // only a source head passes the close on
};

TEST(Pipeline, ContractTable) {
    const std::vector<Case> cases = {
        {"a fourth output is refused and the other three still run", 0,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE);
             Trans* src = ICL_GetCurTrans(b.p);
             for (int i = 0; i < 4; ++i) {
                 // A new stage hangs below the current one and becomes current itself. Without
                 // going back to the source, the second sink would be added below the first
                 // instead of beside it.
                 ICL_SetCurTrans(b.p, src);
                 int32_t r = 0;
                 b.Add(ICL_KIND_SINK, 0, 0, &r);
                 EXPECT_EQ(r, i < 3 ? 0 : -1) << i;
             }
             EXPECT_EQ(src->outputCount, 3);
             return 0;
         },
         [](Built& b) {
             for (int i = 1; i <= 3; ++i) {
                 EXPECT_EQ(b.probes[i]->data, 3) << i;
                 EXPECT_EQ(b.probes[i]->ends, 1) << i;
             }
             // Probe 4 belongs to the refused fourth sink: it exists in the vector but has no
             // node.
             EXPECT_EQ(b.probes[4]->data, 0);
         },
         "Attempt to build pipeline with too many branches.", 4},
        {"an ended branch fails the pump in strict mode", 0,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE);
             Trans* src = ICL_GetCurTrans(b.p);
             b.Add(ICL_KIND_SINK, 2, ICL_BRANCH_DONE);
             ICL_SetCurTrans(b.p, src);
             b.Add(ICL_KIND_SINK);
             // In strict mode even this answer from one branch becomes the result of the whole
             // run.
             return ICL_BRANCH_DONE;
         },
         [](Built& b) {
             // Outputs are served in the order they were added. Message 1 reaches both sinks;
             // message 2 reaches the first sink, whose answer stops the run before the second sink
             // gets it.
             EXPECT_EQ(b.probes[1]->data, 2);
             EXPECT_EQ(b.probes[2]->data, 1); // the run stopped at the failing message
         },
         "Pipeline failed during execution."},
        {"an ended branch closes alone in tolerant mode", ICL_MODE_TOLERANT,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE);
             Trans* src = ICL_GetCurTrans(b.p);
             b.Add(ICL_KIND_SINK, 2, ICL_BRANCH_DONE);
             ICL_SetCurTrans(b.p, src);
             b.Add(ICL_KIND_SINK);
             return 0;
         },
         [](Built& b) {
             EXPECT_EQ(b.probes[1]->data, 2);
             EXPECT_EQ(b.probes[1]->ends, 1);
             // The second sink gets all three messages, while the finished one stays at two and
             // still receives a single end message.
             EXPECT_EQ(b.probes[2]->data, 3);
             EXPECT_EQ(b.probes[2]->ends, 1);
         },
         nullptr},
        {"a failure stops the run and is returned", 0,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE);
             // The filter fails on its first data message, before passing it on, so the sink below
             // counts no data.
             b.Add(ICL_KIND_FILTER, 1, -7);
             b.Add(ICL_KIND_SINK);
             return -7;
         },
         [](Built& b) { EXPECT_EQ(b.probes[2]->data, 0); }, "Pipeline failed during execution."},
        {"a filter head is not pumped", 0,
         [](Built& b) {
             b.Add(ICL_KIND_FILTER);
             b.Add(ICL_KIND_SINK);
             return -1;
         },
         [](Built& b) { EXPECT_EQ(b.probes[0]->starts, 0); }, "Pipeline failed during execution.",
         -1, false},
        {"a head that ends at the start message", 0,
         [](Built& b) {
             // The same answer that ends a run normally at a data message counts as a failure at
             // the start message: the pump returns it and logs.
             b.Add(ICL_KIND_SOURCE)->startAnswer = ICL_END;
             b.Add(ICL_KIND_SINK);
             return ICL_END;
         },
         [](Built& b) { EXPECT_EQ(b.probes[1]->starts, 0); }, "Pipeline failed during execution."},
        {"a source that ends normally gets the end message once", 0,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE);
             b.Add(ICL_KIND_FILTER);
             b.Add(ICL_KIND_SINK);
             return 0;
         },
         [](Built& b) {
             for (auto& s : b.probes) {
                 EXPECT_EQ(s->starts, 1);
                 EXPECT_EQ(s->ends, 1);
             }
             EXPECT_EQ(b.probes[2]->data, 3);
         },
         nullptr},
        {"a sink that is finished ends the run normally", 0,
         [](Built& b) {
             b.Add(ICL_KIND_SOURCE)->lines = 100;
             b.Add(ICL_KIND_SINK, 2, ICL_END);
             return 0;
         },
         [](Built& b) {
             // The source counts before it sends, so the third message is included although the
             // sink finished at the second; the other 97 are never made.
             EXPECT_EQ(b.probes[0]->sent, 3); // the next message finds nothing live
             EXPECT_EQ(b.probes[1]->ends, 1);
             // Nothing is live below the source: every message but the close answers 3.
             ICL_SetCurTrans(b.p, b.p->head);
             for (int m = 1; m <= 4; ++m) EXPECT_EQ(ICL_SendMsg(b.p, m), m == 4 ? 0 : 3) << m;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rastertest::LogCapture log;
        // Outlives the pipeline, so that the close counts can be read after Built is gone.
        std::vector<std::unique_ptr<Probe>> keep;
        {
            Built b;
            // Set while the pipeline is still empty, so the tolerant case also shows that stages
            // added later follow the mode.
            ICL_SetMode(b.p, c.mode);
            int32_t expected = c.build(b);
            EXPECT_EQ(ICL_PoolCopy(b.p), expected);
            c.check(b);
            // Moving the vector moves ownership only. The probes stay at their addresses, so the
            // contexts held by the pipeline remain valid for the close.
            keep = std::move(b.probes);
        } // closed here: the close reaches every node, ended branches included
        // The condition groups as (refused or not closed) ? 0 : 1. In the first case unlinked is
        // 4, so probes 0 to 3 expect one close and probe 4 expects none.
        for (size_t i = 0; i < keep.size(); ++i) EXPECT_EQ(keep[i]->closes, int(i) == c.unlinked || !c.closed ? 0 : 1) << i;
        // The log is judged apart from the pump result: the first case returns 0 and still logs
        // its refused branch.
        if (c.logged)
            EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        else
            EXPECT_FALSE(log.Has("Pipeline failed")) << log.Text();
    }
}

TEST(Pipeline, TreesBranchesAndModes) {
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr); // the first stage sees no form
    // A pipeline without stages cannot be pumped.
    EXPECT_EQ(ICL_PoolCopy(p), -1);
    // These live on the stack and must outlast the ICL_ClosePipeLine below, which still sends them
    // a message.
    Probe src, a, b;
    src.kind = ICL_KIND_SOURCE;
    a.kind = b.kind = ICL_KIND_SINK;
    ASSERT_EQ(ICL_AddTransNamed(p, ProbeProc, &src, 8, ICL_KIND_SOURCE, TRL_MSB, VX_HERE), 0);
    Trans* s = ICL_GetCurTrans(p);
    ASSERT_EQ(ICL_AddTransToPipe(p, ProbeProc, &a, 0, ICL_KIND_SINK, TRL_MSB), 0);
    EXPECT_EQ(ICL_SetCurTrans(p, s), s);
    ASSERT_EQ(ICL_AddTransToPipe(p, ProbeProc, &b, 0, ICL_KIND_SINK, TRL_MSB), 0);
    EXPECT_EQ(s->outputs[0]->context, &a);
    EXPECT_EQ(s->outputs[1]->context, &b);
    EXPECT_EQ(ICL_SetMode(p, ICL_MODE_TOLERANT), ICL_MODE_TOLERANT);
    // Setting the mode on the pipeline reaches stages that were already linked.
    EXPECT_EQ(s->outputs[1]->mode, ICL_MODE_TOLERANT);
    EXPECT_EQ(ICL_SetMode(nullptr, 1), 0);
    // The pump is timed under its own name with timer bit 1024.
    rastertest::LogCapture log;
    SEL_TIME_Init(ICL_TIMER_POOLCOPY);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    // Switches the timer off again, so that later tests do not log times.
    SEL_TIME_Init(0);
    EXPECT_TRUE(log.Has("ICL_PoolCopy")) << log.Text();
    EXPECT_EQ(a.data, 3);
    EXPECT_EQ(b.data, 3);
    // The consumer sees the producer's list; a list grows on demand and keeps its messages.
    ICL_SetCurTrans(p, s);
    ICL_StartOutList(p);
    Msg* m1 = ICL_GetNextOutMsg(p);
    Msg* m2 = ICL_GetNextOutMsg(p);
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m1->next, m2);
    EXPECT_EQ(m2->capacity, 8);
    ICL_StartOutList(p);
    // Starting the list again rewinds it and hands out the same first message, so contents from
    // the round before are overwritten.
    EXPECT_EQ(ICL_GetNextOutMsg(p), m1);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(src.closes + a.closes + b.closes, 3);
    ICL_ClosePipeLine(nullptr);
}

TEST(Pipeline, SetCurTransAndSetLengthAreTwoFunctions) {
    // The types differ, so the addresses are compared as plain pointers. Both functions answer the
    // value they were given, and a linker that folds identical functions could give them one
    // address.
    EXPECT_NE(reinterpret_cast<void*>(&ICL_SetCurTrans), reinterpret_cast<void*>(&RSL_SetLength));
    OBJ_Object* o = RSL_AllocRast(10, 20, 10, 1);
    auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE));
    EXPECT_EQ(RSL_SetLength(r, 77), 77);
    EXPECT_EQ(RSL_GetLength(r), 77);
    OBJ_DestroyObjectTrace(o, VX_HERE);
}

} // namespace
