// The dispatchers step by step, with scripted converters in the converter record.
#include "driver/acd_converters.h"
#include "driver/acd_driver.h"
#include "os/sysinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends hand-made entity headers through acd_ConvertEntity and checks which converter ran, in what
// order and in what driver state. Note logs one line per call in g_calls: the converter's label,
// the entity kind, then "pending" and "nopair" where they apply. The fixture puts the scripted
// converters into the converter record, Send drives one entity through it, and Calls returns the
// log and empties it. Driver state and converter record are shared by the whole process, so SetUp
// has to fill them before the first Send and TearDown puts them back.
std::vector<std::string> g_calls;

int32_t Note(const char* what, AcdEntityHeader* h, int32_t* pair) {
    const AcdDriverState& s = acd::State();
    // The flag is read while the converter runs, so the log tells whether a waiting insert was
    // flushed before this call or was still waiting during it.
    g_calls.push_back(std::string(what) + " " + std::to_string(h->kind) + (s.insertPending ? " pending" : "") +
                      (pair ? "" : " nopair"));
    // The 5 marks a pair that a converter has written. The colour test uses it to tell a kept pair
    // (5) from one the dispatcher reset (256).
    if (pair) pair[0] = pair[1] = 5;
    return 0;
}

#define CONVERTER(id, text)                                                                      \
    int32_t Cv_##id(AcdEntityHeader* h, AcdEntityBody*, int32_t* pair, int32_t) { return Note(text, h, pair); }
CONVERTER(line, "line")
CONVERTER(point, "point")
CONVERTER(arc, "arc")
CONVERTER(vertex, "vertex")
CONVERTER(shape, "shape")
CONVERTER(text, "text")
CONVERTER(acis, "acis")
CONVERTER(seqend, "seqend")
CONVERTER(lw, "lwpolyline")
int32_t Cv_insert(AcdEntityHeader* h, AcdEntityBody*, int32_t* pair, int32_t) {
    // Set before Note runs, so an insert's own log line already carries "pending".
    acd::State().insertPending = 1;
    acd::State().pendingElements = 1;
    return Note("insert", h, pair);
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        acd_ResetDriverState(&acd::State());
        acd::State().fileInfo = &file_;
        acd::State().headerVars = &header_;
        header_.tileMode = 1;
        AcdConverter* c = acd::Converters();
        c[ACD_CV_LINE] = Cv_line, c[ACD_CV_POINT] = Cv_point, c[ACD_CV_ARC] = Cv_arc;
        c[ACD_CV_VERTEX] = Cv_vertex, c[ACD_CV_SHAPE] = Cv_shape, c[ACD_CV_TEXT] = Cv_text;
        c[ACD_CV_INSERT] = Cv_insert, c[ACD_CV_ACIS] = Cv_acis, c[ACD_CV_SEQEND] = Cv_seqend;
        c[ACD_CV_LWPOLYLINE] = Cv_lw;
        g_calls.clear();
    }
    void TearDown() override {
        acd::ResetConverters();
        acd_ResetDriverState(&acd::State());
        // The colour test changes the reported system version; without this the change would carry
        // over into later tests.
        os::sysinfo::SetVersion(os::sysinfo::Version{});
    }
    int32_t Send(uint16_t version, uint16_t kind, uint16_t invisible = 0, uint8_t paper = 0) {
        file_.versionCode = version;
        AcdEntityHeader h{};
        h.kind = kind;
        h.invisible = invisible;
        h.paperSpace = paper;
        h.extrusion[2] = 1;
        // The body can be null because the scripted converters ignore it.
        return acd_ConvertEntity(&h, nullptr);
    }
    std::string Calls() {
        std::string all;
        for (const auto& c : g_calls) all += c + "\n";
        g_calls.clear();
        return all;
    }
    AcdFileInfo file_{};
    AcdHeaderVars header_{};
};

TEST_F(Dispatch, PendingInsertsWaitForTheirAttributesInEachNumbering) {
    struct Row {
        // kept is a kind that must leave the insert waiting, flushing one that must end the wait.
        // kept is sent only when keptName is set, so the 27 in the last row is never used.
        uint16_t version, insert, kept, flushing;
        const char* keptName;
        const char* flushName;
    } rows[] = {
        {4, 14, 2, 1, "point", "line"},    // R12: POINT is ATTRIB's number in the R13 numbering
        {5, 7, 17, 19, "arc", "line"},     // R13: ARC is SEQEND's number in the R12 numbering
        {7, 7, 27, 17, nullptr, "arc"},   // R2000: only 2 and 6 keep it, so an ARC flushes
    };
    for (const Row& r : rows) {
        // Each row has to start without the previous row's insert state. The two pointers are set
        // again after the reset, as SetUp does.
        acd_ResetDriverState(&acd::State());
        acd::State().fileInfo = &file_;
        acd::State().headerVars = &header_;
        EXPECT_EQ(Send(r.version, r.insert), 0);
        if (r.keptName) {
            EXPECT_EQ(Send(r.version, r.kept), 0);
            EXPECT_EQ(acd::State().insertPending, 1) << r.version;
        }
        EXPECT_EQ(Send(r.version, r.flushing), 0);
        EXPECT_EQ(acd::State().insertPending, 0) << r.version;
        std::string want = "insert " + std::to_string(r.insert) + " pending nopair\n";
        if (r.keptName) want += std::string(r.keptName) + " " + std::to_string(r.kept) + " pending\n";
        want += std::string(r.flushName) + " " + std::to_string(r.flushing) + "\n";
        EXPECT_EQ(Calls(), want) << r.version;
    }
}

TEST_F(Dispatch, InvisibleVerticesPassAndInvisibleLinesDrop) {
    Send(5, 10, 1);  // R13 vertex
    Send(5, 19, 1);  // R13 line
    Send(4, 20, 1);  // R12 vertex
    Send(4, 1, 1);   // R12 line
    Send(4, 1, 2);   // only 1 counts as invisible before R2000
    Send(7, 10, 3);  // R2000: any nonzero value, vertices kept
    Send(7, 19, 2);
    // Seven entities give four lines: the three vertices, and the R12 line whose invisible value
    // is 2. Vertices are logged with "nopair" because their converter gets a null pair.
    EXPECT_EQ(Calls(), "vertex 10 nopair\nvertex 20 nopair\nline 1\nvertex 10 nopair\n");
}

TEST_F(Dispatch, ColourPairsResetByTheKindsTable) {
    AcdDriverState& s = acd::State();
    // The converter leaves 5 in the pair, so finding 256 afterwards shows that the reset comes
    // after the conversion.
    Send(4, 1);
    EXPECT_EQ(s.colourPair[0], 256);  // LINE resets
    Send(4, 4);
    EXPECT_EQ(s.colourPair[0], 5);    // SHAPE keeps what its converter set
    Send(5, 37);
    EXPECT_EQ(s.colourPair[0], 256);  // REGION converted and reset
    // A value that neither the converter (5) nor the reset (256) would leave, so finding it again
    // proves that both were skipped.
    s.colourPair[0] = 9;
    os::sysinfo::SetVersion(os::sysinfo::Version{4, 10, false, 2222});
    Send(5, 38);                      // 3DSOLID on Windows 98: skipped, no reset
    EXPECT_EQ(s.colourPair[0], 9);
    EXPECT_EQ(Calls(), "line 1\nshape 4\nacis 37\n");
}

TEST_F(Dispatch, ReadModesNestingAndLightWeightPolylines) {
    AcdDriverState& s = acd::State();
    s.readMode = 2;
    Send(5, 19);
    Send(5, 1);    // kind 7 and the ACIS kinds pass; 1 does not
    Send(5, 37);
    s.readMode = 1;
    Send(5, 37);
    s.readMode = 0;
    s.nested = 1;
    Send(5, 19, 0, 1);  // paper space in a nested read
    Send(5, 19, 0, 0);
    s.nested = 0;
    Send(5, 0xFFFE);  // the light-weight polyline, then its SEQEND
    Send(7, 77);
    Send(7, 0xFFFE);  // not a class code in the R2000 numbering
    // Of the three entities sent in read modes 2 and 1, one reaches a converter. Each light-weight
    // polyline gives two lines, and its SEQEND call gets the polyline's own kind, 65534 or 77, not
    // a SEQEND number.
    EXPECT_EQ(Calls(), "acis 37\nline 19\nlwpolyline 65534\nseqend 65534\nlwpolyline 77\nseqend 77\n");
}

TEST_F(Dispatch, ProgressAdvancesByThePercentsGained) {
    AcdDriverState& s = acd::State();
    // Starting above every percentage makes the first call count as a fall, so 10 adds no steps.
    s.lastPercent = 101;
    const struct {
        uint16_t percent;
        // Running total after the call. A fall adds nothing but becomes the new base: after 5,
        // going to 20 adds 15. The 101 is ignored and leaves 20 as the base, so 100 adds 80 and
        // gives 95.
        int32_t steps;
    } rows[] = {{10, 0}, {5, 0}, {20, 15}, {20, 15}, {101, 15}, {100, 95}};
    for (const auto& r : rows) {
        acd_SetProgress(r.percent);
        EXPECT_EQ(s.progressSteps, r.steps) << r.percent;
    }
    // A nested read must not move the bar: 50 percent over a base of 0 would otherwise add 50
    // steps.
    s.nested = 1;
    s.lastPercent = 0;
    acd_SetProgress(50);
    EXPECT_EQ(s.progressSteps, 95);
}

TEST(DispatchTables, KindsMapToTheirConverters) {
    bool reset = false;
    EXPECT_EQ(acd::ConverterOf(4, 17, &reset), ACD_CV_SEQEND);
    EXPECT_TRUE(reset);
    // Kind 17 was SEQEND for version 4 just above; the same number means another entity once the
    // version changes.
    EXPECT_EQ(acd::ConverterOf(5, 17, &reset), ACD_CV_ARC);
    EXPECT_EQ(acd::ConverterOf(6, 0xFFFD, &reset), ACD_CV_HATCH);
    EXPECT_EQ(acd::ConverterOf(8, 0xFFFD, &reset), ACD_CV_NONE);
    EXPECT_EQ(acd::ConverterOf(8, 78, &reset), ACD_CV_HATCH);
    EXPECT_TRUE(reset);
    EXPECT_EQ(acd::ConverterOf(8, 0xFFF0, &reset), ACD_CV_TABLE);
    EXPECT_EQ(acd::ConverterOf(7, 28, &reset), ACD_CV_FACE3D);
    // reset was true after the HATCH lookup, so false here shows that the lookups write the flag
    // and do not merely set it.
    EXPECT_FALSE(reset);
    EXPECT_EQ(acd::ConverterOf(4, 5, &reset), ACD_CV_NONE);
}

} // namespace
