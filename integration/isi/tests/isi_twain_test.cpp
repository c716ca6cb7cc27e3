// TWAIN acquisition over SANE: the source manager of os/twain with SANE's test devices as
// sources and our driver's hook doing the native transfer. Pixel types are restricted by
// mask, the image written as a BMP equals scanimage's frame, the states step down to 1 from
// anywhere, and a manager without sources ends in its error box.
#include "isi_test_support.h"

#include <fcntl.h>

#include "os/gmem.h"
#include "os/module.h"
#include "os/twain.h"

namespace {

using namespace isitest;
namespace win = os::window;
namespace tw = os::twain;

// The entry is looked up by name on each call, so no pointer is kept from one session's engine to
// the next. A result of -1 means the entry was not found and cannot be mistaken for a state, since
// the tests expect 1 to 5.
int32_t State() {
    auto f = reinterpret_cast<int32_t (*)()>(os::module::GetProcAddress(os::module::GetModuleHandle("VX2_isi"), "ISI_TwainState"));
    return f ? f() : -1;
}

// Asks the library to move to `state` and returns the state it reports; the callers compare the
// two to know that the move succeeded.
int32_t Step(os::Handle window, int32_t state) {
    auto f = reinterpret_cast<int32_t (*)(VXHANDLE, int32_t)>(
        os::module::GetProcAddress(os::module::GetModuleHandle("VX2_isi"), "ISI_TwainStep"));
    return f ? f(window, state) : -1;
}

// Gathers the pixel type settings journalled since the last Clear, in order. A test that initiates
// more than once has to clear the journal in between, or earlier settings are counted again.
std::vector<std::string> PixelTypeSets() {
    std::vector<std::string> out;
    for (const auto& e : os::journal::Of("twain"))
        if (e.text.rfind("set ICAP_PIXELTYPE", 0) == 0) out.push_back(e.text);
    return out;
}

class Twain : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveSane() || !HaveConvert() || !Have("/usr/bin/bmptopnm")) GTEST_SKIP() << "SANE, ImageMagick or netpbm missing";
        // The variable marks the child process started by TwainWithoutSources, whose SANE
        // configuration lists no backend, so "test:0" could not be chosen there.
        if (getenv("VX_ISI_SANE_DIR")) GTEST_SKIP() << "run without sources";
        session_ = std::make_unique<Session>(std::vector<std::string>{"sane.isd"});
        ASSERT_TRUE(session_->Started());
        // The driver's scan window is open: its hook serves the wait.
        ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:0"), 0);
        ASSERT_EQ(ISI_ShowScanUI(99), 0);
        window_ = win::CreateWindowEx(0, "STATIC", "owner", win::WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        // Drops what the setup itself journalled, so that each test counts only its own entries
        // and message boxes.
        os::journal::Clear();
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, where no session was made. Otherwise the order
        // matters: TWAIN is terminated while its owner window and the engine still exist, and the
        // session, which stops the engine, goes last.
        if (session_) {
            TWAIN_Terminate(window_);
            tw::Reset();
            if (window_) win::DestroyWindow(window_);
            session_.reset();
        }
    }
    std::unique_ptr<Session> session_;
    os::Handle window_ = 0;
};

TEST_F(Twain, MaskZeroEnablesWithoutNegotiation) {
    ASSERT_EQ(TWAIN_Initiate(window_, 0), 0);
    EXPECT_EQ(State(), 5);
    EXPECT_TRUE(PixelTypeSets().empty());
    EXPECT_TRUE(os::journal::Of("messagebox").empty());
}

TEST_F(Twain, PixelTypesAreRestrictedToTheMask) {
    // The test device offers black and white, grey and colour.
    for (uint16_t kind : {tw::TWON_ENUMERATION, tw::TWON_ARRAY}) {
        SCOPED_TRACE(kind);
        tw::SetPixelTypeContainer(kind);
        os::journal::Clear();
        // Mask 2 has only bit 1 set, so of the device's types just pixel type 1 is left: one item
        // in the container and {1} as the allowed list.
        ASSERT_EQ(TWAIN_Initiate(window_, 2), 0);
        ASSERT_EQ(PixelTypeSets().size(), 1u);
        EXPECT_EQ(PixelTypeSets()[0], "set ICAP_PIXELTYPE container=" + std::to_string(kind) + " items=1");
        EXPECT_EQ(tw::AllowedPixelTypes(), std::vector<uint16_t>{1});
        // Back to state 1, so that the next container kind is negotiated from the start.
        TWAIN_Terminate(window_);
        EXPECT_EQ(State(), 1);
    }
    // One value: allowed as it is, or the negotiation fails with its box.
    tw::SetPixelTypeContainer(tw::TWON_ONEVALUE);
    // The loop's last round left a setting in the journal, which would make the check for none
    // fail.
    os::journal::Clear();
    EXPECT_EQ(TWAIN_Initiate(window_, 2), 0);
    EXPECT_TRUE(PixelTypeSets().empty());
    TWAIN_Terminate(window_);
    // The single value passed mask 2, so it is type 1; mask 4 admits only type 2 and nothing is
    // left to agree on. The failed start must step down to state 1 by itself, as no
    // TWAIN_Terminate follows before the state is checked.
    EXPECT_EQ(TWAIN_Initiate(window_, 4), -1);
    ASSERT_EQ(os::journal::Of("messagebox").size(), 1u);
    EXPECT_NE(os::journal::Of("messagebox")[0].text.find("caption=\"TWAIN Error\" text=\"Error during Pixel Type negotiation\""),
              std::string::npos);
    EXPECT_EQ(State(), 1);
}

TEST_F(Twain, NativeTransferWritesTheFrameAsABmp) {
    ASSERT_EQ(TWAIN_Initiate(window_, 2), 0);
    // The handle belongs to the caller: it is locked for the writing, then unlocked and freed
    // below.
    const VXHANDLE dib = VXHANDLE(TWAIN_AcquireNative(window_));
    std::string journal;
    for (const auto& e : os::journal::Of("twain")) journal += e.text + "\n";
    ASSERT_NE(dib, 0u) << journal;
    const std::string bmp = session_->Dir().Path("frame.bmp");
    const int fd = open(bmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    void* bits = os::gmem::GlobalLock(dib);
    EXPECT_EQ(TWAIN_WriteDibToFile(bits, fd), 1);
    close(fd);
    os::gmem::GlobalUnlock(dib);
    os::gmem::GlobalFree(dib);
    const std::string bytes = ReadAll(bmp);
    ASSERT_GT(bytes.size(), 14u);
    // Bytes 10 and 11 are the low half of the offset to the pixels: 14 for the file header, 40 for
    // the info header and 256 colours of 4 bytes give 1078.
    EXPECT_EQ(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8, 1078) << "an 8-bit grey table";
    const std::string pnm = session_->Dir().Path("frame.pgm");
    ASSERT_EQ(Exec({"bmptopnm", bmp}, {}, pnm), 0);
    // No test picture is named, so scanimage takes it from the same configuration folder that the
    // driver's SANE reads.
    const std::string ref = ScanImage(session_->Dir(), "twain", {"--mode", "Gray", "--depth", "8", "--resolution", "100"});
    EXPECT_EQ(Differing(session_->Dir(), pnm, ref), 0);
    // A second wait without a transfer ends empty once the queue is dry.
    EXPECT_EQ(TWAIN_AcquireNative(window_), 0);
}

// The user's choice in the manager's list becomes the default source the next start opens.
TEST_F(Twain, SelectedSourceIsOpenedNext) {
    // The answer is queued before the call that shows the dialog. Index 1 is the second entry,
    // test:1, so the check below cannot be met by the first source.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("TwainSelect").SelectIndex(100, 1).Click(os::dialog::IDOK));
    EXPECT_EQ(TWAIN_SelectImageSource(window_), 1);
    EXPECT_EQ(State(), 1) << "the manager is closed and unloaded again";
    ASSERT_EQ(TWAIN_Initiate(window_, 0), 0);
    bool opened = false;
    for (const auto& e : os::journal::Of("twain")) opened |= e.text == "open source test:1";
    EXPECT_TRUE(opened);
    TWAIN_Terminate(window_);
    // Cancelled, the choice stays and the call reports no success.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("TwainSelect").Click(os::dialog::IDCANCEL));
    EXPECT_EQ(TWAIN_SelectImageSource(window_), 0);
}

TEST_F(Twain, TerminateFromEveryStateEndsInOne) {
    for (int32_t state = 1; state <= 5; ++state) {
        SCOPED_TRACE(state);
        // Each round starts from state 1, where the previous TWAIN_Terminate left it, and climbs
        // to `state`; round 1 therefore terminates with nothing opened.
        ASSERT_EQ(Step(window_, state), state);
        TWAIN_Terminate(window_);
        EXPECT_EQ(State(), 1);
    }
    EXPECT_EQ(TWAIN_IsAvailable(), 0);
    EXPECT_EQ(TWAIN_EasyVersion(), 103);
}

TEST_F(Twain, WithoutTheManagerTheLoadFails) {
    os::module::SetSystemModule("TWAIN_32.DLL", false);
    EXPECT_EQ(TWAIN_Initiate(0, 0), -1);
    // Restored before the first ASSERT, which would otherwise leave the test early with the
    // manager still missing for the tests after it.
    os::module::SetSystemModule("TWAIN_32.DLL", true);
    const auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Unable to load Source Manager (TWAIN.DLL)"), std::string::npos);
    EXPECT_EQ(State(), 1);
}

// A DIB written as it stands: its colour table and offset from the header, and bad ones
// refused before anything is written.
TEST(TwainDib, HeaderRulesDecideWhatIsWritten) {
    // The header fields to write, then what is expected: `written` is the function's result and
    // `offset` the position of the pixels, 14 + 40 + 4 bytes per colour. Two colours give 62,
    // sixteen give 118, and a 24-bit image without a table gives 54.
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t used, compression, sizeImage, extraBytes;
        int32_t written;
        uint32_t offset;
    };
    const Case cases[] = {
        {"8 bits, colours from the bit count", 8, 0, 0, 0, 0, 1, 1078},
        {"1 bit, two colours", 1, 0, 0, 0, 0, 1, 62},
        {"24 bits, no table", 24, 0, 0, 0, 0, 1, 54},
        {"8 bits, 16 colours used", 8, 16, 0, 0, 0, 1, 118},
        {"bit count 7", 7, 0, 0, 0, 0, 0, 0},
        {"300 colours", 8, 300, 0, 0, 0, 0, 0},
        {"run-length without size", 8, 0, 1, 0, 0, 0, 0},
        {"bits beyond the block", 24, 0, 0, 0xFFFFFFF0, 0, 0, 0},
    };
    const std::string dir = vxtest::MakeTempDir("isi-dib-");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = 5, h = 3;
        // A count of used colours wins over the bit count and is capped at 256 for the allocation
        // only; the header below still says 300.
        const uint32_t table = c.used ? std::min<uint32_t>(c.used, 256) : c.bits <= 8 ? 1u << c.bits : 0;
        // Rows are padded to four bytes: 5 pixels take 4 bytes at 1 bit, 8 at 8 bits and 16 at 24
        // bits.
        const uint32_t stride = (c.bits * w + 31) / 32 * 4;
        // Header fields that are not set below, such as the resolution, keep the 0x55 filler.
        std::vector<uint8_t> block(40 + 4 * table + stride * h + c.extraBytes, 0x55);
        // DIB fields are little-endian, so the bytes are placed one by one, lowest first.
        auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) block[at + i] = uint8_t(v >> (8 * i)); };
        put32(0, 40);
        put32(4, w);
        put32(8, h);
        block[12] = 1, block[13] = 0;
        block[14] = uint8_t(c.bits), block[15] = 0;
        put32(16, c.compression);
        put32(20, c.sizeImage);
        put32(32, c.used);
        // The writer takes only a gmem block, as the loose pointer at the end shows, so the bytes
        // are moved into one.
        const VXHANDLE g = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, block.data(), block.size());
        const std::string out = dir + "/dib.bmp";
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        void* p = os::gmem::GlobalLock(g);
        EXPECT_EQ(TWAIN_WriteDibToFile(p, fd), c.written);
        close(fd);
        os::gmem::GlobalUnlock(g);
        os::gmem::GlobalFree(g);
        const std::string bytes = ReadAll(out);
        // Opening the file truncated it, so any byte found here was written before the header was
        // refused.
        if (!c.written) {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        ASSERT_EQ(bytes.size(), 14 + 40 + 4 * table + stride * h);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(uint32_t(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8), c.offset);
        // Two bytes of the size field are enough, as the largest file here is the 8-bit one: 14 +
        // 40 + 1024 + 24 = 1102 bytes.
        EXPECT_EQ(uint32_t(uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8), bytes.size());
    }
    // A pointer that is no gmem block is not read.
    uint8_t loose[64] = {40};
    const int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(TWAIN_WriteDibToFile(loose, null), 0);
    close(null);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// No SANE device: the default source cannot open. Run as a child with an empty backend list
// (SANE reads its configuration once per process).
TEST(TwainWithoutSources, DefaultSourceFailsWithItsBox) {
    if (!HaveSane()) GTEST_SKIP() << "SANE missing";
    // The variable chooses the branch and also gives SaneDir its folder. Without it this is the
    // parent, which only starts the child and checks its output; with it the test itself runs
    // below.
    if (!getenv("VX_ISI_SANE_DIR")) {
        const std::string empty = vxtest::MakeTempDir("isi-nosane-");
        WriteAll(empty + "/dll.conf", "\n");
        char self[4096] = {};
        // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string out = empty + "/out.txt";
        const int status = Exec({self, "--gtest_filter=TwainWithoutSources.*"},
                                {{"VX_ISI_SANE_DIR", empty}, {"GTEST_TOTAL_SHARDS", ""}, {"GTEST_SHARD_INDEX", ""}}, out, out);
        EXPECT_EQ(status, 0) << ReadAll(out);
        // The exit status is 0 for a skipped test too, so the line with one passed test is what
        // proves that the child really ran it.
        EXPECT_NE(ReadAll(out).find("[  PASSED  ] 1 test"), std::string::npos) << ReadAll(out);
        std::error_code ec;
        std::filesystem::remove_all(empty, ec);
        return;
    }
    Session s({"sane.isd"});
    ASSERT_TRUE(s.Started());
    EXPECT_EQ(Param(ISI_PARAM_SCANNERS), "");
    const os::Handle owner = win::CreateWindowEx(0, "STATIC", "owner", win::WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    os::journal::Clear();
    EXPECT_EQ(TWAIN_Initiate(owner, 0), -1);
    const auto boxes = os::journal::Of("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("caption=\"TWAIN Error\" text=\"Unable to open default Data Source\""), std::string::npos)
        << boxes[0].text;
    // The manager had been loaded and opened before the source failed, so the state shows that
    // both steps were undone.
    EXPECT_EQ(State(), 1);
    // With nothing to choose from, the selection reports no success.
    EXPECT_EQ(TWAIN_SelectImageSource(owner), 0);
    win::DestroyWindow(owner);
}

} // namespace
