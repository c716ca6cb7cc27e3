// The measurement readout's rows for the element under construction: directions, offsets in
// whole and fractional units, areas, perimeters, the circle's arc, the skip flag and the
// rule that a row is written only when it changes.
#include <cmath>

#include "draw_fixture.h"

namespace edttest {
namespace {

// Drives the readout with hand-set state and reads back its numbered rows. A typical test selects
// a tool, writes points into the element or the point buffer, sets the pointer through At, calls
// Readout and checks a row. Coordinates are fixed point with 4096 to the unit, so 40960 reads as
// 10, and y grows downwards, so a negative y is up. What a row number means depends on the tool:
// row 5 is a line's length but a box's perimeter.
class ReadoutRows : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here.
        if (IsSkipped() || HasFatalFailure()) return;
        OpenMeasurementWindow();
    }
    void At(int32_t x, int32_t y) {
        area_->currentPoint[0] = x, area_->currentPoint[1] = y;
        area_->snapMarker[0] = 0;
    }
    EEL_POINT* Buffer() { return reinterpret_cast<EEL_POINT*>(area_->points); }
    // Sets up a half-drawn figure: the fixed points fill the buffer first and the moving one lies
    // just past them, outside pointCount. With two fixed points pointCount is 2 and Buffer()[2] is
    // the pointer's place.
    void Polygon(uint32_t kind, std::initializer_list<EEL_POINT> fixed, EEL_POINT moving) {
        area_->element.type = kind;
        uint32_t n = 0;
        for (const EEL_POINT& p : fixed) Buffer()[n++] = p;
        Buffer()[n] = moving;
        if (kind == 8) area_->element.u.polyline.points = Buffer(), area_->element.u.polyline.pointCount = n;
        else area_->element.u.polygon.points = Buffer(), area_->element.u.polygon.pointCount = n;
        area_->gesture = 1;
        At(moving.x, moving.y);
        Readout();
    }
};

TEST_F(ReadoutRows, LineDirectionsAndFractionalOffset) {
    Select(EDT_TOOL_LINE);
    area_->gesture = 1;
    area_->element.u.line.start = {0, 0};
    const struct {
        int32_t x, y;
        double angle;
    } cases[] = {{-40960, 0, 180}, {40960, 0, 0}, {0, -40960, 90}, {0, 40960, -90}, {40960, -40960, 45}};
    for (const auto& c : cases) {
        At(c.x, c.y);
        Readout();
        // The factor built on pi as 3.1415926534 gives 90.0000000054 for straight up.
        EXPECT_NEAR(Value(6), c.angle, 1e-7) << c.x << "," << c.y;
        if (c.y == 0) EXPECT_EQ(Value(6), c.angle);
        EXPECT_EQ(Unit(6), 16);
        EXPECT_EQ(Row(6).present, 1);
    }
    At(4095, 0);
    Readout();
    EXPECT_DOUBLE_EQ(Pair(3).x, 0.999755859375);
    EXPECT_DOUBLE_EQ(Value(5), 0.999755859375);
    // Not under way: the element's rows read 0 and are shown inactive.
    area_->gesture = 0;
    Readout();
    EXPECT_EQ(Value(6), 0.0);
    EXPECT_EQ(Row(6).present, 0);
    EXPECT_EQ(Row(2).present, 1);
}

TEST_F(ReadoutRows, RowsAreWrittenOnlyWhenTheyChangeAndTheSkipFlagHoldsThemOnce) {
    Select(EDT_TOOL_LINE);
    area_->gesture = 1;
    At(8192, 0);
    Readout();
    for (auto& r : area_->measurementRows) r.changed = 0;
    Readout();
    for (int i = 0; i < 25; i++) EXPECT_EQ(Row(i).changed, 0) << i;
    // The pointer is now at 16384 / 4096 = 4, but the readout under the flag still shows the 2
    // from 8192 and resets the flag; the next one catches up without another move.
    area_->measureTool[vx::edt::kMeasureSkipWord] = 1;
    At(16384, 0);
    Readout();
    EXPECT_EQ(Value(5), 2.0) << "restored rows shown once";
    EXPECT_EQ(area_->measureTool[vx::edt::kMeasureSkipWord], 0);
    Readout();
    EXPECT_EQ(Value(5), 4.0);
    EXPECT_EQ(Row(5).changed, 1);
}

TEST_F(ReadoutRows, PolygonWholeUnitsAreaAndTurn) {
    Select(1242);
    ASSERT_EQ(EGF_GetObjectClass(&area_->element), EEL_CLASS_POLYGON);
    Polygon(9, {{0, 0}}, {4095, 0});
    EXPECT_EQ(Pair(3).x, 0.0) << "whole units";
    EXPECT_EQ(Value(9), 0.0);
    EXPECT_EQ(Value(7), 0.0);
    // A right triangle with legs of 10: the area is 10 * 10 / 2, and the perimeter includes the
    // edge back to the first point. The first edge runs at 0 degrees and the second at -135, left
    // and down, so the turn is -135.
    Polygon(9, {{0, 0}, {40960, 0}}, {0, 40960});
    EXPECT_DOUBLE_EQ(Value(9), 50.0);
    EXPECT_EQ(Unit(9), 32);
    EXPECT_DOUBLE_EQ(Value(5), std::sqrt(200.0));
    EXPECT_DOUBLE_EQ(Value(8), 10 + std::sqrt(200.0) + 10);
    EXPECT_NEAR(Value(7), -135.0, 1e-7) << "not normalised";
    int16_t n = 0;
    memcpy(&n, Row(4).value, 2);
    EXPECT_EQ(n, 2);
}

TEST_F(ReadoutRows, BoxPerimeterDoesNotDependOnTheDrag) {
    Select(EDT_TOOL_BOX);
    area_->element.type = 3;
    area_->gesture = 1;
    // 10 by 5 units gives 2 * (10 + 5) = 30 round. Swapping the corners below makes the width 0 -
    // 10 = -10, and that sign must not reach the perimeter.
    Buffer()[0] = {0, 0}, Buffer()[1] = {40960, 20480};
    Readout();
    const double forward = Value(5);
    EXPECT_DOUBLE_EQ(forward, 30.0);
    EXPECT_DOUBLE_EQ(Value(6), 50.0);
    Buffer()[0] = {40960, 20480}, Buffer()[1] = {0, 0};
    Readout();
    EXPECT_DOUBLE_EQ(Value(5), forward);
    EXPECT_DOUBLE_EQ(Pair(3).x, -10.0) << "the size keeps the drag's sign";
}

TEST_F(ReadoutRows, EllipseAndCircleMeasures) {
    EEL_OBJECT* e = EEL_AllocObject(14);
    e->u.ellipse.centre = {0, 0};
    e->u.ellipse.corner = {40960, 40960};
    e->u.ellipse.startAngle = 0;
    // Angles are in millionths of a degree: 90 degrees at radius 10 is 10 * pi / 2 = 15.708.
    e->u.ellipse.endAngle = 90000000;
    EXPECT_NEAR(meas_EllipsePerimeter(e), 15.7079632670, 1e-9) << "an arc of a circle: r times the sweep";
    e->u.ellipse.endAngle = 360000000;
    EXPECT_NEAR(meas_EllipsePerimeter(e), 62.831853068, 1e-9);
    EXPECT_NEAR(meas_EllipseArea(e), 100 * 3.1415926534, 1e-9);
    e->u.ellipse.corner = {40960, 20480};
    e->u.ellipse.endAngle = 90000000;
    EXPECT_EQ(meas_EllipseArea(e), 0.0);
    const double quarter = meas_EllipsePerimeter(e);
    // Radii 10 and 5: the chord of this quarter is sqrt(125) = 11.18, and the arc itself is about
    // 12.11.
    EXPECT_GT(quarter, 11.0);
    EXPECT_LT(quarter, 12.5);
    EEL_DestroyObject(e);
}

TEST_F(ReadoutRows, NoToolReportsThePointerFromTheGridOrigin) {
    EDT_DeselectTool(gui_, edit_);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    vx::edt::FillMeasurementRows(c);
    view_->more[EDT_DSP_GRID_ORIGIN_X] = 100;
    view_->more[EDT_DSP_GRID_ORIGIN_Y] = 50;
    MPL_Point page{100, 50}, o{};
    MPL_PT_PAGEtoWORK(&page, &o, map_);
    // The grid origin is set in page coordinates, so it goes through the map before it can be
    // taken from these 30 and 40 units.
    At(4096 * 30, 4096 * 40);
    Readout();
    EXPECT_DOUBLE_EQ(Pair(2).x, 30.0 - o.x);
    EXPECT_DOUBLE_EQ(Pair(2).y, 40.0 - o.y);
    EXPECT_EQ(Row(2).present, 1);
}

TEST_F(ReadoutRows, ArcRowsFromItsThreePointsAndUnchangedWhenCollinear) {
    Select(EDT_TOOL_ARC);
    area_->gesture = 1;
    // A quarter circle of radius 10 about the origin, counter-clockwise from +x.
    Buffer()[0] = {40960, 0}, Buffer()[1] = {0, -40960}, Buffer()[2] = {28963, -28963};
    At(0, -40960);
    Readout();
    EXPECT_NEAR(Value(4), 10.0, 1e-3);
    EXPECT_NEAR(Value(5), 20.0, 2e-3);
    EXPECT_NEAR(Value(6), 10.0 * 3.1415926534 / 2, 1e-2);
    EXPECT_NEAR(Value(9), 90.0, 1e-2);
    EXPECT_DOUBLE_EQ(Pair(3).x, -10.0) << "the pointer less the first point";
    // Copied whole, so the comparison below covers the rows' flags as well as their values.
    std::vector<EDT_MeasurementRow> before(area_->measurementRows + 3, area_->measurementRows + 10);
    const double pointerX = Pair(2).x;
    Buffer()[2] = {20480, -20480};  // on the chord: no arc
    At(4096, 4096);
    Readout();
    EXPECT_EQ(memcmp(before.data(), area_->measurementRows + 3, before.size() * sizeof before[0]), 0);
    EXPECT_NE(Pair(2).x, pointerX) << "the pointer row still follows";
}

TEST_F(ReadoutRows, TextToolChangesNothing) {
    Select(EDT_TOOL_TEXT);
    std::vector<EDT_MeasurementRow> before(area_->measurementRows, area_->measurementRows + 25);
    At(12345, 678);
    Readout();
    EXPECT_EQ(memcmp(before.data(), area_->measurementRows, sizeof area_->measurementRows), 0);
}

} // namespace
} // namespace edttest
