// The file, memory and S6 sources and the disk, buffer and S6 sinks.
#include "stage_testutil.h"

using rastertest::Chunks;
using rastertest::ChunksProc;
using rastertest::Collected;

namespace {

// The lengths of the collected messages in order, so a test can check where a stage cut its data
// as well as which bytes came through.
std::vector<size_t> Sizes(const Collected& c) {
    std::vector<size_t> v;
    for (auto& m : c.messages) v.push_back(m.size());
    return v;
}

TEST(Io, FileSourceLimits) {
    std::string bytes(10000, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13);
    std::string path = rastertest::Path("source.bin");
    rastertest::WriteBytes(path, bytes);
    struct Case {
        int32_t limit;
        std::vector<size_t> sizes;
    };
    // The 10000 bytes come in blocks of up to 4096. A limit of 5000 ends the second block after
    // 904 bytes; 0 and -3 both mean no limit, which leaves 10000 - 8192 = 1808 for the last block.
    // With 8192 the limit falls on a block end, and no empty third message may follow.
    for (const Case& c : std::vector<Case>{{5000, {4096, 904}}, {0, {4096, 4096, 1808}}, {-3, {4096, 4096, 1808}},
                                           {8192, {4096, 4096}}}) {
        SCOPED_TRACE(c.limit);
        rastertest::File f(path, FLR_READ);
        PipeLine* p = ICL_OpenPipeLine();
        Collected col;
        ASSERT_EQ(TRL_OpenReadDisk(p, f.h, c.limit) | rastertest::AddCollect(p, &col), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
        EXPECT_EQ(Sizes(col), c.sizes);
        EXPECT_EQ(col.ends, 1);
        std::string all;
        for (auto& m : col.messages) all += m;
        // Comparing with a prefix is enough because the sizes checked above already fix the total,
        // 5000 bytes in the first case.
        EXPECT_EQ(all, bytes.substr(0, all.size()));
    }
    PipeLine* p = ICL_OpenPipeLine();
    // A refused open must leave the pipe as it was: after a null handle and a null buffer of
    // length 5 there is still no current stage.
    EXPECT_EQ(TRL_OpenReadDisk(p, nullptr, 0), -1);
    EXPECT_EQ(TRL_OpenReadBuff(p, 5, nullptr), -1);
    EXPECT_EQ(ICL_GetCurTrans(p), nullptr);
    ICL_ClosePipeLine(p);
}

TEST(Io, DiskSinkGathersSmallMessages) {
    Chunks src;
    std::string expected;
    for (int i = 0; i < 10; ++i) src.parts.push_back(std::string(100, char('a' + i)));
    // The large message stands between small ones, so a sink that wrote it ahead of bytes it still
    // held back would break the order.
    src.parts.push_back(std::string(1000, 'K'));
    for (int i = 0; i < 200; ++i) src.parts.push_back(std::string(77, char('0' + i % 10)));
    for (auto& s : src.parts) expected += s;
    std::string path = rastertest::Path("sink.bin");
    {
        // The pipe is closed while f still exists, since the sink was given f.h, and f goes out of
        // scope before the file is read back.
        rastertest::File f(path, FLR_WRITE);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) | TRL_OpenWriteDisk(p, f.h), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p);
    }
    EXPECT_TRUE(rastertest::ReadBytes(path) == expected);

    // A write that the file refuses: logged, and the branch ends.
    rastertest::LogCapture log;
    rastertest::File ro(path, FLR_READ);
    Chunks one{{std::string(600, 'x')}};
    PipeLine* p = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(p, ChunksProc, &one, 0, ICL_KIND_SOURCE, TRL_MSB) | TRL_OpenWriteDisk(p, ro.h), 0);
    // Opening the sink on a read-only file succeeds; the failure first shows in the result of the
    // copy.
    EXPECT_EQ(ICL_PoolCopy(p), ICL_BRANCH_DONE);
    ICL_ClosePipeLine(p);
    EXPECT_TRUE(log.Has("Disk write failure.")) << log.Text();
}

TEST(Io, BufferSinkAndMemorySource) {
    struct Case {
        const char* name;
        std::string in;
        int32_t capacity;
        std::string out;
        int32_t dataError;
    };
    for (const Case& c : std::vector<Case>{{"fits", "hello", 16, "hello", 0},
                                           {"a full buffer keeps what fits and marks the loss", "hello world!", 5,
                                            "hello", 1},
                                           {"empty", "", 4, "", 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(size_t(c.capacity), '.');
        Msg caller{};
        // A length that no case expects, so the empty case proves that the sink sets it to 0
        // itself.
        caller.length = 12345;
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(c.in.size()), c.in.data()) |
                      TRL_OpenWriteBuff(p, c.capacity, buffer.data(), &caller),
                  0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        // Lost data does not fail the copy: 12 bytes into a buffer of 5 still return 0, and
        // dataError tells of the loss. It is read before the close because it lives in the pipe.
        EXPECT_EQ(p->dataError, c.dataError);
        ICL_ClosePipeLine(p);
        EXPECT_EQ(caller.length, c.out.size());
        EXPECT_EQ(std::string(buffer.data(), caller.length), c.out);
    }
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenWriteBuff(p, 4, nullptr, nullptr), -1);
    ICL_ClosePipeLine(p);
}

TEST(Io, S6RoundTrip) {
    std::string bytes;
    // 31 is odd, so any 256 consecutive steps give every byte value once.
    for (int i = 0; i < 9999; ++i) bytes.push_back(char(i * 31 + 7));
    std::string path = rastertest::Path("data.s6");
    {
        rastertest::File f(path, FLR_WRITE);
        PipeLine* p = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenReadBuff(p, int32_t(bytes.size()), bytes.data()) | TRL_OpenWriteS6(p, f.h), 0);
        EXPECT_EQ(ICL_PoolCopy(p), 0);
        ICL_ClosePipeLine(p); // the close ends the S6 text
    }
    std::string text = rastertest::ReadBytes(path);
    EXPECT_NE(text.find("0000000000*"), std::string::npos);
    rastertest::File f(path, FLR_READ);
    PipeLine* p = ICL_OpenPipeLine();
    Collected col;
    ASSERT_EQ(TRL_OpenReadS6(p, f.h) | rastertest::AddCollect(p, &col), 0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    std::string all;
    for (auto& m : col.messages) all += m;
    // The first decoded message must be a full block of 4096 bytes, the size the file source
    // delivers too.
    EXPECT_EQ(Sizes(col).front(), 4096u);
    EXPECT_TRUE(all == bytes) << all.size();
}

} // namespace
