// A fresh interpreter context per test, and the checks that it leaves nothing behind.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FFs.h"
#include "limits.h"
#include "ps.h"
#include "scan.h"
#include "vx/rmm.h"

// Runs each test in its own interpreter context, with standard files 1 and 2 both writing into one
// shared string, then checks that ending the context leaves no live objects or extra memory
// blocks.
struct RecordingStream {
    // A writable stream that keeps what is written, for the standard files.
    static std::string& text() {
        static std::string t;
        return t;
    }
    static int putc(PsStream*, int b) {
        text().push_back(char(b));
        return 1;
    }
    static void flush(PsStream*) {}
    static PsStream* make() {
        PsStream* s = PS_NewStream(sizeof(PsStream), 2);
        s->flags = 2;
        s->putc = putc;
        s->flush = flush;
        return s;
    }
};

class PsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t all, peak, r1, r2;
        // Counted before the context exists, so blocks the context itself takes must also be gone
        // by the end.
        RMM_GetRMMStatistics(&blocksBefore, &all, &peak, &r1, &r2);
        ctx = PS_NewContext();
        ASSERT_NE(ctx, nullptr);
        // make() does not empty the shared text, so the previous test's output is dropped here.
        RecordingStream::text().clear();
        PS_SetStdFile(2, RecordingStream::make());
        PS_SetStdFile(1, RecordingStream::make());
    }
    void TearDown() override {
        // Must come before both checks, which count what survives the context.
        PS_EndContext(ctx);
        EXPECT_EQ(PS_LiveObjectCount(), 0);
        int32_t blocks, all, peak, r1, r2;
        RMM_GetRMMStatistics(&blocks, &all, &peak, &r1, &r2);
        EXPECT_EQ(blocks, blocksBefore) << "blocks not freed at the end of the job";
    }
    PsContext* ctx = nullptr;
    int32_t blocksBefore = 0;
};
