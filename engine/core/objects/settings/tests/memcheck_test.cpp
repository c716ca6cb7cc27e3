// Memory checks against the low-memory thresholds, display titles and the name sort.
#include <cstring>

#include "testsupport/cfgtest.h"
#include "os/dialog.h"
#include "os/sysinfo.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/tfl.h"
#include "vx/rmm.h"

using namespace cfgtest;

namespace {

// Drives the low-memory checks with a faked machine state, then covers display titles, the name
// sort and the reading of ids from files. The memory tests seed settings text, set the free memory
// through Machine and compare the result: 0 lets the operation go on, -1 refuses it. The faked
// status, the allocation limit, the queued dialog answers and UI switch 51 outlive a single call,
// so a teardown or a test's last lines put them back. The id tests write small files into the
// fixture's folder and pass them to COM_GetID.
class MemCheck : public Settings {
  protected:
    void Machine(uint64_t freeKB) {
        os::sysinfo::MemoryStatus m;
        m.totalPhys = 1ull << 30;
        // The shift turns KB into bytes: 2000 KB becomes 2,048,000.
        m.availPhys = freeKB << 10;
        os::sysinfo::SetMemoryStatus(&m);
    }
    void TearDown() override {
        os::sysinfo::SetMemoryStatus(nullptr);
        // AllocationLimitNeedsAtLeastOneMegabyte leaves its 64 MB limit set and relies on this
        // line to lift it.
        RMM_SetAllocLimit(0, 0);
        Settings::TearDown();
    }
};

TEST_F(MemCheck, ThresholdsDecide) {
    struct Case {
        const char* ini;
        uint64_t freeKB;
        int32_t neededKB;
        int32_t expect;
    };
    // With a stop of 100 and 1950 KB needed the bar is 2050 KB, so 2000 free is refused and 2100
    // passes. In the third row 10 KB free passes although 500 are needed: a stop of 0 is not
    // raised by the need.
    const Case kCases[] = {
        {"", 100000, 0, 0},
        {"", 1000, 0, -1}, // below the 1800 KB stop
        {"[System]\nLow Memory Stop Thr=0\nLow Memory Warning Thr=0\n", 10, 500, 0},
        {"[System]\nLow Memory Stop Thr=100\n", 2000, 1950, -1}, // stop = 100 + needed
        {"[System]\nLow Memory Stop Thr=100\n", 2100, 1950,
         0}, // only the warning box (answers Yes)
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ini);
        // Close the settings of the previous case first, so that its thresholds do not carry over
        // to the next ini text.
        CFG_CloseLib();
        Seed(c.ini);
        Machine(c.freeKB);
        EXPECT_EQ(COM_MemoryCheckKB(2000, 2001, c.neededKB), c.expect) << c.freeKB;
    }
}

// The warning box asks Yes or No; No refuses the operation.
TEST_F(MemCheck, WarningAnsweredNoRefuses) {
    // 3000 KB free lies above the stop of 100 and below the warning of 5000, so the answer to the
    // box decides.
    Seed("[System]\nLow Memory Stop Thr=100\nLow Memory Warning Thr=5000\n");
    Machine(3000);
    os::dialog::ClearAnswers();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    EXPECT_EQ(COM_MemoryCheckKB(2000, 2001, 0), -1);
    os::dialog::QueueAnswer(os::dialog::IDYES);
    EXPECT_EQ(COM_MemoryCheckKB(2000, 2001, 0), 0);
    EXPECT_EQ(COM_MemoryCheckKB(2000, 0, 0), 0); // no warning asked for
    os::dialog::ClearAnswers();
}

TEST_F(MemCheck, AllocationLimitNeedsAtLeastOneMegabyte) {
    // 1 << 20 KB is 1 GB, as much as the machine's total, so a refusal below comes from the
    // allocation limit.
    Machine(1u << 20);
    RMM_SetAllocLimit(1, 0);
    // Under a 1 MB limit less than 1024 KB remain free once anything is held.
    EXPECT_EQ(COM_MemoryCheckKB(2000, 0, 0), RMM_AvailVirtual() / 1024 >= 1024 ? 0 : -1);
    RMM_SetAllocLimit(64, 0);
    EXPECT_EQ(COM_MemoryCheckBytes(2000, 0, 100), 0);
    // 200 << 20 bytes is 200 MB, more than the 64 MB limit allows though the machine reports 1 GB
    // free.
    EXPECT_EQ(COM_MemoryCheckBytes(2000, 0, 200 << 20), -1);
}

TEST(MakeId, TitlesFromFileNames) {
    const int32_t saved = CFG_GetUIOverride(51);
    // Room for 80 characters and the terminator.
    char title[81];
    std::string longName(120, 'a');
    struct Case {
        uint32_t layerLabels;   // UI switch 51
        std::string name;
        std::string expect;
    };
    // A long name is cut in its stem so that the extension survives: 75 + 4 characters plain, 72 +
    // 7 with the label, 79 either way. The name without an extension keeps its folders.
    const Case kCases[] = {
        {0, "/maps/plan.tif", "plan.tif"},
        {1, "/maps/plan.tif", "plan  (tif)"},
        {0, "C:\\maps\\road", "C:\\maps\\road"},
        {1, "C:\\maps\\road.cal", "road  (cal)"},
        {0, longName, std::string(80, 'a')},
        {0, longName + ".tif", std::string(75, 'a') + ".tif"},
        {1, longName + ".tif", std::string(72, 'a') + "  (tif)"},
        {0, "x." + std::string(200, 'e'), "x." + std::string(78, 'e')},   // kept to 80 characters
    };
    for (const Case& c : kCases) {
        ASSERT_EQ(CFG_UIsetConfigure(51, c.layerLabels), 0);
        COM_MakeID(c.name.c_str(), title);
        EXPECT_EQ(std::string(title), c.expect) << c.name;
    }
    CFG_UIsetConfigure(51, static_cast<uint32_t>(saved));
}

TEST(LinSort, RelinksInNameOrder) {
    COM_LinRecord r[5]{};
    // The repeated name checks that equal keys both stay in the chain.
    const char* names[5] = {"delta", "alpha", "echo", "bravo", "alpha"};
    for (int i = 0; i < 5; ++i)
        strcpy(r[i].name, names[i]);
    COM_LinRecord* first = nullptr;
    COM_LinSort(r, 5, &first);
    std::vector<std::string> order;
    const COM_LinRecord* prev = nullptr;
    for (const COM_LinRecord* p = first; p; p = p->next) {
        // Starting from null, this also requires the first record to have no predecessor.
        EXPECT_EQ(p->prev, prev);
        prev = p;
        order.push_back(p->name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "alpha", "bravo", "delta", "echo"}));
}

} // namespace

namespace {

class DocumentId : public Settings {
  protected:
    FLR_FileSpec Spec(const std::string& name, const std::string& bytes) {
        WriteAll(dir_ + "/" + name, bytes);
        FLR_FileSpec s{};
        strcpy(s.name, name.c_str());
        strcpy(s.folder, dir_.c_str());
        return s;
    }
    // The tagged-file header of a type letter.
    static std::string Header(char letter, int version) {
        // The cast appends the version as one raw byte, not as digits.
        return std::string("\x7C\x3E\x24\x24\x27", 5) + letter + static_cast<char>(version);
    }
};

TEST_F(DocumentId, ByFileType) {
    uint8_t tag[64];
    TFL_MemCursor cur{tag};
    int32_t room = sizeof tag;
    ASSERT_EQ(TFL_WriteMemTag(&cur, &room, 1, TFL_TEXT, 5, "doc42"), 0);
    // The write lowers room by the bytes it used, so the difference is the tag's length.
    std::string firstTag(reinterpret_cast<char*>(tag), sizeof tag - room);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t expect;
        const char* id;
    };
    // A file whose header cannot be read gives -1; one that is read but yields no id gives -2801.
    const Case kCases[] = {
        {"lang.lng", Header('Q', 1) + firstTag, 0, "doc42"},
        {"short.lng", std::string("\x7C\x3E\x24", 3), -1, nullptr},
        {"notag.lng", Header('Q', 1), -2801, nullptr},
        {"fixed.e", Header('e', 1) + std::string("ID-0001\0", 8), 0, "ID-0001"},
        {"full.e", Header('e', 1) + "ABCDEFGH", 0, "ABCDEFG"},   // fills the buffer: still terminated
        {"zero.e", Header('e', 1) + std::string(8, '\0'), -2801, nullptr},
        {"cut.e", Header('e', 1) + "ID", -2801, nullptr},
        {"set.s", Header('S', 1) + firstTag, -2801, nullptr},
        {"doc.x", Header('x', 2) + firstTag, -2801, nullptr},   // a native version without an id
        {"doc.smf", Header('x', 0x30) + firstTag, 0, "doc42"},  // the native document's title
        {"late.smf", Header('X', 0x21) + std::string(4, '\0') + firstTag, -2801, nullptr},  // two tags 0 before it
        {"plain.txt", "just text here", -2801, nullptr},
    };
    for (const Case& c : kCases) {
        FLR_FileSpec s = Spec(c.name, c.bytes);
        char id[9];
        // The filler proves that the terminator found below was written by the call, on failure as
        // well.
        memset(id, 'z', sizeof id);
        EXPECT_EQ(COM_GetID(&s, id, 8), c.expect) << c.name;
        EXPECT_EQ(id[8], 'z') << c.name;   // nothing past the given size
        EXPECT_NE(memchr(id, 0, 8), nullptr) << c.name;
        if (c.id) {
            EXPECT_STREQ(id, c.id) << c.name;
        }
    }
    FLR_FileSpec missing{};
    strcpy(missing.name, "none.lng");
    strcpy(missing.folder, dir_.c_str());
    char id[8];
    EXPECT_EQ(COM_GetID(&missing, id, sizeof id), -1);
}

} // namespace
