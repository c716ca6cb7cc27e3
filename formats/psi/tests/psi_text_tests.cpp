// Object text, wildcards, matrix arithmetic, the transform operands and the document
// comments of PostScript files.
#include <fstream>

#include "psi_ops_util.h"
#include "psi_scan_util.h"

TEST(PsiWild, PatternsMatchTheWholeText) {
    // ? takes exactly one character and * any run, even an empty one, so "ac" fits a*c but not
    // a?c. A backslash makes the next character plain, and both ends must meet: "xTimes" does not
    // fit Times*.
    const struct {
        const char* text;
        const char* pattern;
        int match;
    } cases[] = {{"abc", "a*c", 1}, {"ac", "a*c", 1}, {"abc", "a?c", 1}, {"ac", "a?c", 0},
                 {"abc", "*", 1},   {"", "*", 1},     {"abc", "abc", 1}, {"abcd", "abc", 0},
                 {"a*c", "a\\*c", 1}, {"abc", "a\\*c", 0}, {"Times-Roman", "Times*", 1},
                 {"xTimes", "Times*", 0}, {"ab", "a??", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PS_WildMatch(c.text, int32_t(std::strlen(c.text)), c.pattern, int32_t(std::strlen(c.pattern))),
                  c.match)
            << c.text << " " << c.pattern;
}

TEST_F(PsiTest, MatrixArithmetic) {
    const PsMatrix id = {{1, 0, 0, 1, 0, 0}};
    PsMatrix r;
    // Quarter turns are exact.
    PS_RotateMatrix(&id, &r, 90);
    // Compared without tolerance: a cosine of 90 degrees computed in floating point is a tiny
    // number rather than 0, so quarter turns cannot come from the plain formula.
    EXPECT_EQ(std::vector<float>(r.m, r.m + 6), (std::vector<float>{0, 1, -1, 0, 0, 0}));
    PS_RotateMatrix(&id, &r, -270);
    EXPECT_EQ(std::vector<float>(r.m, r.m + 6), (std::vector<float>{0, 1, -1, 0, 0, 0}));
    PS_RotateMatrix(&id, &r, 180);
    EXPECT_EQ(std::vector<float>(r.m, r.m + 6), (std::vector<float>{-1, 0, 0, -1, 0, 0}));
    PS_RotateMatrix(&id, &r, 30);
    EXPECT_NEAR(r.m[0], 0.8660254, 1e-6);
    EXPECT_NEAR(r.m[1], 0.5, 1e-6);
    // Inversion: full and diagonal forms, singular matrices refused.
    const PsMatrix m = {{2, 1, 1, 1, 3, 4}};
    // The determinant is 2*1 - 1*1 = 1, so an inverse exists, and the product with it has to be
    // the identity.
    ASSERT_EQ(PS_InvertMatrix(&m, &r), 0);
    PsMatrix back;
    PS_ConcatMatrix(&m, &r, &back);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back.m[i], id.m[i], 1e-6) << i;
    const PsMatrix diag = {{2, 0, 0, 4, 6, 8}};
    ASSERT_EQ(PS_InvertMatrix(&diag, &r), 0);
    // Each scale becomes its reciprocal and each offset is divided and negated, -6/2 and -8/4;
    // these are exact in binary, hence the plain comparison.
    EXPECT_EQ(std::vector<float>(r.m, r.m + 6), (std::vector<float>{0.5f, 0, 0, 0.25f, -3, -2}));
    // 1*4 - 2*2 is 0 in the full form; flat has a zero x scale in the diagonal form. The error is
    // cleared in between, so the second refusal must set it again.
    const PsMatrix singular = {{1, 2, 2, 4, 0, 0}}, flat = {{0, 0, 0, 1, 0, 0}};
    EXPECT_EQ(PS_InvertMatrix(&singular, &r), 1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINEDRESULT);
    ctx->error = 0;
    EXPECT_EQ(PS_InvertMatrix(&flat, &r), 1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINEDRESULT);
    float x, y;
    // x is 2*1 + 1*2 + 3 and y is 1*1 + 1*2 + 4. A last argument of 1 leaves out the translation,
    // which gives the 4 below.
    PS_Transform(&m, &x, 1, 2, &y, 0);
    EXPECT_EQ(x, 2 + 2 + 3);
    EXPECT_EQ(y, 1 + 2 + 4);
    PS_Transform(&m, &x, 1, 2, &y, 1);
    EXPECT_EQ(x, 4);
    ASSERT_EQ(PS_InverseTransform(&m, &x, 7, 7, &y, 0), 0);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 2, 1e-6);
    const float a[2] = {0, 0}, b[2] = {3, 4};
    EXPECT_EQ(PS_Distance(a, b), 5);
}

TEST_F(PsiOpsTest, TransformOperandsTakeAnOptionalMatrix) {
    // A matrix operand is used and popped; without one the current matrix (identity here).
    PS_PushToken("1");
    PS_PushToken("2");
    run("[2 0 0 2 5 5]");
    ASSERT_EQ(PS_TransformOperands(0, 0), 0);
    // 2*1 + 5 and 2*2 + 5: the matrix is gone from the stack and the results are reals, shown with
    // a point, though the operands were integers.
    EXPECT_EQ(run(""), "7.\n9.\n");
    clearStacks();
    run("3 4");
    ASSERT_EQ(PS_TransformOperands(1, 1), 0);
    EXPECT_EQ(ctx->error, 0);
    EXPECT_EQ(run(""), "3.\n4.\n");
    clearStacks();
    run("3 4 [0 0 0 0 0 0]");
    // The first argument asks for the inverse transform, so a matrix of zeros is refused.
    EXPECT_EQ(PS_TransformOperands(1, 0), 1);
    EXPECT_EQ(ctx->error, PSE_UNDEFINEDRESULT);
    ctx->error = 0;
    clearStacks();
    run("(a) 4");
    EXPECT_EQ(PS_TransformOperands(0, 0), 1);
    EXPECT_EQ(ctx->error, PSE_TYPECHECK);
    ctx->error = 0;
    // Matrix arrays into and out of cells.
    clearStacks();
    PsObject arr;
    PS_MakeArray(&arr, 0, 6);
    PsMatrix m = {{1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(PS_MatrixToArray(&m, &arr), 0);
    PsMatrix back;
    EXPECT_EQ(PS_ArrayToMatrix(&arr, &back), 0);
    EXPECT_EQ(back.m[5], 6);
    PS_MakeArray(&arr, 0, 5);
    EXPECT_EQ(PS_MatrixToArray(&m, &arr), 1);
    EXPECT_EQ(ctx->error, PSE_RANGECHECK);
}

namespace {
std::string writeFile(const std::string& leaf, const std::string& text) {
    const std::string path = psitest::tmpPath(leaf);
    // The unnamed stream is closed at the end of the statement, so the file is complete when the
    // path is returned. Binary mode keeps the bare \r line ends of some cases.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
}  // namespace

TEST_F(PsiTest, BoundingBoxComments) {
    float box[4];
    // The first usable comment counts, unless (atend) defers to the later ones, where the last
    // wins: 50, not 30. A side of 40000 and a right edge left of the left one are refused, and 1e3
    // is not taken as a number, so the search goes on to the next comment.
    const struct {
        const char* text;
        int valid;
        float urx;
    } cases[] = {
        {"%!PS\n%%BoundingBox: 0 0 612 792\n%%BoundingBox: 0 0 10 10\n", 1, 612},
        {"%!PS\r%%BoundingBox: (atend)\r%%BoundingBox: 1 2 30 40\r%%BoundingBox: 1 2 50 60\r", 1, 50},
        {"%!PS\n%%BoundingBox: 0 0 40000 100\n", 0, 0},
        {"%!PS\n%%BoundingBox: 10 10 5 20\n", 0, 0},
        {"%!PS\n%%BoundingBox:\t-5\t-5.5 100 100\n", 1, 100},
        {"%!PS\n%%BoundingBox: 0 0 1e3 100\n%%BoundingBox: 0 0 20 20\n", 1, 20},
        {"%!PS\nno comments\n", 0, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = writeFile("bbox" + std::to_string(i++) + ".ps", c.text);
        EXPECT_EQ(PS_ReadBoundingBox(path.c_str(), box), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(box[2], c.urx) << c.text;
        }
        std::remove(path.c_str());
    }
    EXPECT_EQ(PS_ReadBoundingBox(psitest::tmpPath("missing.ps").c_str(), box), 0);
}

TEST_F(PsiTest, PaperSizeComments) {
    float size[3];
    // Paper names are matched without regard to case. tabloid does not settle the size; the media
    // line after it does, with width and height as its second and third fields. A width of 0 or
    // missing fields give no size.
    const struct {
        const char* text;
        int found;
        float w, h;
    } cases[] = {
        {"%%DocumentPaperSizes: a4\n", 1, 595.275f, 841.889f},
        {"%%DocumentPaperSizes: A10\n", 1, 73.7f, 104.881f},
        {"%%DocumentPaperSizes: Letter\n", 1, 612, 792},
        {"%%DocumentPaperSizes: legal\n", 1, 612, 1008},
        {"%%DocumentPaperSizes: tabloid\n%%DocumentMedia: Plain 500 700 80 white ()\n", 1, 500, 700},
        {"%%DocumentMedia: Plain 0 700 80 white ()\n", 0, 0, 0},
        {"%%DocumentMedia: x\n", 0, 0, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = writeFile("paper" + std::to_string(i++) + ".ps", c.text);
        EXPECT_EQ(PS_ReadPaperSize(path.c_str(), size), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(size[0], c.w) << c.text;
            EXPECT_EQ(size[1], c.h) << c.text;
            EXPECT_EQ(size[2], 1.0f);
        }
        std::remove(path.c_str());
    }
}

TEST_F(PsiOpsTest, PageDeviceHooksGetThePageCountAndReason) {
    g_ps->pageCount = 4;
    // EndPage gets the page count with the reason on top: 2 eq tests the reason, exch 4 eq the
    // count. Both hold for reason 2, while reason 0 gives false. BeginPage keeps its count as
    // seen.
    run("/pd << /BeginPage { /seen exch def } /EndPage { 2 eq exch 4 eq and } >> def");
    PsObject pd;
    ASSERT_EQ(PS_LoadStr("pd", &pd), 0);
    EXPECT_EQ(PS_CallBeginPage(&pd), 0);
    EXPECT_EQ(run("seen"), "4\n");
    clearStacks();
    EXPECT_EQ(PS_CallEndPage(&pd, 2), 1);
    EXPECT_EQ(PS_CallEndPage(&pd, 0), 0);
    EXPECT_EQ(PS_StackCount(&g_ps->ostack), 0);
    run("/pd << /EndPage { pop pop 5 } >> def");
    ASSERT_EQ(PS_LoadStr("pd", &pd), 0);
    // A hook that leaves 5 instead of a boolean counts as false, with a type error.
    EXPECT_EQ(PS_CallEndPage(&pd, 2), 0);
    EXPECT_EQ(ctx->error, PSE_TYPECHECK);
    ctx->error = 0;
    clearStacks();
    PsObject empty;
    PS_MakeDict(&empty, 1);
    // Without an EndPage hook the answer for reason 2 is 1.
    EXPECT_EQ(PS_CallEndPage(&empty, 2), 1);
    PsTime t;
    PS_GetTime(&t);
    EXPECT_GT(t.seconds, 1600000000);
    EXPECT_LT(t.milliseconds, 1000);
}
