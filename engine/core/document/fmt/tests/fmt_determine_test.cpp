// Format determination through the recognition library's stubs, header refinement and the
// hand-off of unknown files to their registered program.
#include "fmttest.h"

#include <chrono>
#include <thread>
#include <sys/stat.h>

#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"

using fmttest::FmtTest;

namespace {

// Builds input for the recogniser stub: the tag names the answer to give and the rest is a pattern
// of period 23, so a sample taken a few bytes off does not compare equal. The tag for "0304" fills
// bytes 0 to 10. The size must leave room for it; if resize cuts off the semicolon, find gives
// npos, the start wraps to 0 and the tag is overwritten.
std::string Tagged(const std::string& id, size_t size, char fill = '.') {
    std::string data = "RECOG:" + id + ";";
    data.resize(size, fill);
    for (size_t i = data.find(';') + 1; i < size; ++i) data[i] = char('a' + i % 23);
    return data;
}

// The caller owns the storage and ends it with FLR_Close; nullptr means it could not be created or
// opened.
OBJ_Object* MemoryStorage(const std::string& data) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (!storage || FLR_Open(storage, FLR_WRITE, &h) != 0) return nullptr;
    FLR_Write(h, data.data(), int32_t(data.size()));
    FLR_Close(h);
    return storage;
}

FLR_FileSpec Spec(const std::string& folder, const std::string& name) {
    FLR_FileSpec s{};
    snprintf(s.folder, sizeof s.folder, "%s", folder.c_str());
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    return s;
}

// Header reading stand-ins: the header of any file is format 0x0316 unless told otherwise.
struct Headers {
    // Static because the reader below has no context argument. SetUp does not restore
    // positionAtRead.
    static inline int32_t reads = 0, answer = 0x0316, readResult = 0;
    static inline int64_t positionAtRead = -1;
};

// Notes the position before its own read of 8 bytes moves it, so tests can check that the caller
// sought the start and later put the position back. The format is stored only on success.
int32_t ReadTestHeader(OBJ_Object* header, OBJ_Object* handle, uint8_t*, uint16_t*) {
    ++Headers::reads;
    int32_t high = 0;
    Headers::positionAtRead = FLR_Seek(handle, 0, &high, FLR_SEEK_CUR);
    uint8_t b[8];
    FLR_Read(handle, b, sizeof b);
    if (Headers::readResult == 0) HEL_Data(header)->format = Headers::answer;
    return Headers::readResult;
}

} // namespace

class FmtDetermineTest : public FmtTest {
protected:
    void SetUp() override {
        FmtTest::SetUp();
        Headers::reads = 0;
        Headers::answer = 0x0316;
        Headers::readResult = 0;
        // A reader for the TIFF family that reads like one: a few bytes at the position.
        ASSERT_EQ(hel_AddFormat(0x0300, 1476, 8, 8, ReadTestHeader, nullptr, nullptr, nullptr), 0);
        MSG_SetLastError(0);
    }
    void TearDown() override {
        HEL_CloseHeaderLib();
        FmtTest::TearDown();
    }
    std::string File(const std::string& name, const std::string& data) const {
        fmttest::WriteText(files_ + "/" + name, data);
        return files_ + "/" + name;
    }
};

// AddRecogniser is not called here, so nothing reads the 0304 tag. Only the call by file name is
// checked for message 2274.
TEST_F(FmtDetermineTest, WithoutRecogniserEverythingIsUnknown) {
    OBJ_Object* storage = MemoryStorage(Tagged("0304", 300));
    EXPECT_EQ(FMT_DetermineFormatFromMemory(storage), FMT_UNKNOWN);
    FLR_Close(storage);
    File("x.tif", Tagged("0304", 300));
    FLR_FileSpec spec = Spec(files_, "x.tif");
    EXPECT_EQ(FMT_DetermineFormat(&spec, 3), FMT_UNKNOWN);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 2274);
    EXPECT_EQ(Headers::reads, 0);
}

TEST_F(FmtDetermineTest, BufferRecognitionHandsAtMostASampleFromThePosition) {
    AddRecogniser();
    // A small memory storage, whole.
    OBJ_Object* small = MemoryStorage(Tagged("0304", 100));
    EXPECT_EQ(FMT_DetermineFormatFromMemory(small), 0x0304u);
    ASSERT_NE(Probe<int32_t>("g_recogLastLength"), nullptr);
    EXPECT_EQ(*Probe<int32_t>("g_recogLastLength"), 100);
    EXPECT_EQ(*Probe<int32_t>("g_recogLastMode"), 3);
    FLR_Close(small);

    // A large one: 4096 bytes from the handle's position, which is kept.
    std::string data = Tagged("1404", 10000);
    // The replacement is exactly 11 bytes long, so the size and the pattern after it stay put. The
    // data then has one tag at 0 and another at 5000.
    data.replace(5000, 11, "RECOG:0004;");
    OBJ_Object* big = MemoryStorage(data);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(big, FLR_READ, &h), 0);
    // At 0 and 5000 a full 4096 bytes fit; from 8000 only 10000 - 8000 = 2000 remain. The sample
    // at 5000 starts with a compression-only tag and the one at 8000 with plain pattern.
    struct Case {
        int32_t at;
        uint32_t id;
        int32_t length;
    } cases[] = {{0, 0x1404, 4096}, {5000, 0x10101, 4096}, {8000, 0x10101, 2000}};
    for (const Case& c : cases) {
        int32_t high = 0;
        FLR_Seek(h, c.at, &high, FLR_SEEK_SET);
        EXPECT_EQ(FMT_DetermineFormatFromFileHandle(h, 0), c.id) << c.at;
        EXPECT_EQ(*Probe<int32_t>("g_recogLastLength"), c.length) << c.at;
        EXPECT_EQ(*Probe<int32_t>("g_recogLastMode"), 0);
        // The first and last 16 bytes together pin down offset and length: for position 0 the tail
        // is bytes 4080 to 4095.
        EXPECT_EQ(memcmp(Probe<uint8_t>("g_recogLastData"), data.data() + c.at, 16), 0) << c.at;
        EXPECT_EQ(memcmp(Probe<uint8_t>("g_recogLastTail"), data.data() + c.at + c.length - 16, 16), 0) << c.at;
        high = 0;
        EXPECT_EQ(FLR_Seek(h, 0, &high, FLR_SEEK_CUR), c.at);
    }
    EXPECT_EQ(Headers::reads, 0);   // compression only: no header is read
    FLR_Close(h);
    FLR_Close(big);
    EXPECT_EQ(*Probe<int32_t>("g_recogFileCalls"), 0);
}

// Each answer is tried through an open handle and then by file name, and both must give the same
// id. Answer 0300 has no compression part, so the reader is asked and its 0x0316 is returned; if
// the reader fails, the result is 0x10101 and not 0x0300.
TEST_F(FmtDetermineTest, RasterAnswersAreRefinedOrRefused) {
    AddRecogniser();
    struct Case {
        const char* answer;
        int32_t readResult;
        uint32_t expected;
        int32_t reads;
    } cases[] = {
        {"0304", 0, 0x0304, 0},        // complete: no header read
        {"0300", 0, 0x0316, 1},        // header only: the header's own format
        {"0300", -2404, 0x10101, 1},   // header unreadable
        {"0004", 0, 0x10101, 0},       // compression only
        {"1050000", 0, 0x01050000, 0}, // not raster
    };
    for (const Case& c : cases) {
        Headers::reads = 0;
        Headers::readResult = c.readResult;
        Headers::positionAtRead = -1;
        OBJ_Object* storage = MemoryStorage(Tagged(c.answer, 600));
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_Open(storage, FLR_READ, &h), 0);
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        EXPECT_EQ(FMT_DetermineFormatFromFileHandle(h, 3), c.expected) << c.answer;
        EXPECT_EQ(Headers::reads, c.reads) << c.answer;
        if (c.reads) {
            EXPECT_EQ(Headers::positionAtRead, 0);
            high = 0;
            // The reader left the handle 8 bytes on, so position 0 shows that the caller put it
            // back. After a failed read the position is not checked.
            if (c.readResult == 0) {
                EXPECT_EQ(FLR_Seek(h, 0, &high, FLR_SEEK_CUR), 0);
            }
        }
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        // FMT_DetermineEditFile gives the recogniser's answer unrefined: 0300 stays 0x0300 where
        // the call above gave 0x0316, and 0004 stays 4 instead of becoming 0x10101.
        EXPECT_EQ(FMT_DetermineEditFile(h, 3), FMT_FormatId(strtoul(c.answer, nullptr, 16)) ) << c.answer;
        FLR_Close(h);
        FLR_Close(storage);

        // The same by file name: recognised by name, the header read from the file.
        Headers::reads = 0;
        std::string path = File("f.dat", Tagged(c.answer, 600));
        FLR_FileSpec spec = Spec(files_, "f.dat");
        EXPECT_EQ(FMT_DetermineFormat(&spec, 3), c.expected) << c.answer;
        EXPECT_EQ(Headers::reads, c.reads) << c.answer;
        EXPECT_STREQ(Probe<char>("g_recogLastName"), path.c_str());
    }
    // Only the header part is wanted here: 0304 gives 0x0300, while 10B0000 is mapped to 0x2B00,
    // which no masking of its bits would yield. A compression-only answer and one that is not
    // hexadecimal both end as 0x0100.
    struct RasterCase {
        const char* answer;
        uint32_t header;
    } raster[] = {{"0304", 0x0300}, {"1400", 0x1400}, {"10B0000", 0x2B00}, {"0004", 0x0100}, {"zz", 0x0100}};
    for (const RasterCase& c : raster) {
        OBJ_Object* storage = MemoryStorage(Tagged(c.answer, 64));
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_Open(storage, FLR_READ, &h), 0);
        EXPECT_EQ(FMT_DetermineRasterFormat(h), c.header) << c.answer;
        EXPECT_EQ(*Probe<int32_t>("g_recogLastMode"), 0);
        FLR_Close(h);
        FLR_Close(storage);
    }
    EXPECT_EQ(FMT_DetermineFormatFromFileHandle(nullptr, 3), FMT_UNKNOWN);
    EXPECT_EQ(FMT_DetermineRasterFormat(nullptr), FMT_NO_HEADER);
    EXPECT_EQ(FMT_DetermineFormatFromMemory(nullptr), FMT_UNKNOWN);
}

// A null spec or an empty folder leaves the last error at 0, while a missing file sets 1217, so
// the check for 0 has to come before the missing file is tried.
TEST_F(FmtDetermineTest, FilesThatCannotBeExamined) {
    AddRecogniser();
    FLR_FileSpec noFolder = Spec("", "x.tif");
    EXPECT_EQ(FMT_DetermineFormat(&noFolder, 3), FMT_NOT_EXAMINED);
    EXPECT_EQ(FMT_DetermineFormat(nullptr, 3), FMT_NOT_EXAMINED);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 0);
    FLR_FileSpec missing = Spec(files_, "missing.tif");
    EXPECT_EQ(FMT_DetermineFormat(&missing, 3), FMT_NOT_EXAMINED);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1217);
    // A file storage is not a memory storage.
    FLR_FileSpec spec = Spec(files_, "f.dat");
    File("f.dat", Tagged("0304", 64));
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    EXPECT_EQ(FMT_DetermineFormatFromMemory(storage), FMT_UNKNOWN);
    FLR_Close(storage);
}

// The name holds a space and a semicolon, at which a shell would split it. The script writes its
// argument count and then each argument on its own line, so "1" followed by the full path shows
// that the name arrived whole.
TEST_F(FmtDetermineTest, UnknownFilesGoToTheirProgramWithTheNameAsOneArgument) {
    AddRecogniser();
    std::string out = files_ + "/argv.txt";
    std::string script = root_ + "/viewer.sh";
    // The output is written under a .tmp name and then moved, so once argv.txt exists it is
    // complete and the wait below cannot read half of it.
    fmttest::WriteText(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out + ".tmp\"\nmv \"" + out +
                                   ".tmp\" \"" + out + "\"\n");
    chmod(script.c_str(), 0755);
    fmttest::WriteText(root_ + "/windows/win.ini", "[Extensions]\r\nxyz=" + script + " ^.xyz\r\n");
    const std::string name = "a b;c.xyz";
    std::string full = File(name, "nothing to see here");
    FLR_FileSpec spec = Spec(files_, name);

    // Setting off: message 2274 and nothing started.
    EXPECT_EQ(FMT_DetermineFormat(&spec, 3), FMT_UNKNOWN);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 2274);
    EXPECT_TRUE(os::journal::Of("spawn").empty());

    // Without this the 2274 from the first call would still be set and the check for 0 below would
    // fail.
    MSG_SetLastError(0);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    sys->launchExternalViewers = 1;
    EXPECT_EQ(FMT_DetermineFormat(&spec, 3), FMT_UNKNOWN);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 0);
    EXPECT_EQ(os::journal::Of("spawn").size(), 1u);
    // The output may appear after the call has returned, so allow up to 500 times 10 ms, about 5
    // seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fmttest::ReadText(out), "1\n" + full + "\n");

    // No entry for the extension, or no extension: no program, message 2274.
    for (const char* other : {"plain.abc", "noext", "trailing."}) {
        MSG_SetLastError(0);
        File(other, "nothing");
        FLR_FileSpec s = Spec(files_, other);
        EXPECT_EQ(FMT_DetermineFormat(&s, 3), FMT_UNKNOWN) << other;
        EXPECT_EQ(MSG_GetLastError(0, nullptr), 2274) << other;
    }
    EXPECT_EQ(os::journal::Of("spawn").size(), 1u);
    sys->launchExternalViewers = 0;
}
