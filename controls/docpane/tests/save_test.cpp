// Saving and exporting, checked by libtiff's, qpdf's and poppler's tools, and a save killed
// part way that leaves the old file or the new one.
#include "docpane_fixture.h"

#include <signal.h>

#include <regex>

#include "vx/obj.h"

namespace dptest {
namespace {

using Save = DocpaneTest;

TEST_F(Save, SaveWritesATiffTheToolsFindEqualToTheSource) {
    // An id of zero stands for the open document in the calls below. With nothing open, the same
    // id gives -352, as a later test shows.
    const std::string src = Tiff("src", 1), out = Path("new.tif");
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(src).get()), S_OK);
    Ptr<IDocSave> save = As<IDocSave>(doc);
    ASSERT_EQ(save->save(0, VARIANT_TRUE, 0, B(out).get(), nullptr), S_OK);
    // With -D tiffinfo also reads and decompresses the image data, so a file with sound tags but
    // broken strips fails here.
    EXPECT_EQ(RunProgram({"tiffinfo", "-D", out}), 0);
    // tiffcmp compares tags and decoded pixels, not bytes, so the two files may be laid out
    // differently and still pass.
    EXPECT_EQ(RunProgram({"tiffcmp", src, out}), 0);
    Bstr target;
    EXPECT_EQ(save->get_filename(0, target.put()), S_OK);
    EXPECT_NE(target.Utf8().find("new.tif"), std::string::npos) << "save takes the new name: " << target.Utf8();
}

TEST_F(Save, ExportWritesAOnePagePdfAndKeepsTheDocumentsName) {
    const std::string src = Tiff("pdfsrc", 1), out = Path("page.pdf");
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(src).get()), S_OK);
    Ptr<IDocSave> save = As<IDocSave>(doc);
    Bstr before;
    save->get_filename(0, before.put());
    ASSERT_EQ(save->Export(0, VARIANT_FALSE, API_FF_PDFG4M, B(out).get(), B("title").get()), S_OK);
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}), 0);
    const std::string info = Path("info.txt"), images = Path("images.txt");
    EXPECT_EQ(RunProgram({"pdfinfo", out}, info), 0);
    // The newline after the 1 matters: without it, a count of 10 or 12 pages would match as well.
    EXPECT_TRUE(std::regex_search(ReadFile(info), std::regex("Pages:\\s+1\n"))) << ReadFile(info);
    EXPECT_EQ(RunProgram({"pdfimages", "-list", out}, images), 0);
    // pdfimages lists the encoding of each image, and ccitt is its word for fax compression, so a
    // page stored in another encoding fails.
    EXPECT_NE(ReadFile(images).find("ccitt"), std::string::npos) << ReadFile(images);
    Bstr after;
    save->get_filename(0, after.put());
    EXPECT_EQ(after.Utf8(), before.Utf8());
}

TEST_F(Save, SavesRefuseNamesTheyWouldHaveCutAndAnIdOfZeroWithoutDocument) {
    Ptr<IQuorelDoc> doc = Make();
    Ptr<IDocSave> save = As<IDocSave>(doc);
    EXPECT_EQ(save->save(0, VARIANT_FALSE, 0, B(Path("x.tif")).get(), nullptr), -352);
    EXPECT_EQ(save->Export(0, VARIANT_FALSE, 0, B(Path("x.tif")).get(), nullptr), -352);
    // From here a document is open, so the refusals below come from the names and no longer from
    // the missing document.
    ASSERT_EQ(doc->OpenFile(B(Tiff("long", 1)).get()), S_OK);
    EXPECT_EQ(save->Export(0, VARIANT_FALSE, 0, B(Path(std::string(1000, 'n'))).get(), nullptr), -100);
    // The file name is a short one here, so -4 can only be the answer to the title; a path that is
    // too long gives -100.
    EXPECT_EQ(save->Export(0, VARIANT_FALSE, 0, B(Path("ok.tif")).get(), B(std::string(1000, 't')).get()), -4);
    EXPECT_EQ(save->save(0, VARIANT_FALSE, 0, B(Path(std::string(32000, 'n'))).get(), nullptr), -100);
}

TEST_F(Save, ASaveKilledPartWayLeavesTheOldFileOrTheNew) {
    const std::string src = Tiff("big", 3), target = Path("target.tif");
    const std::string old = ReadFile(src);
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(src).get()), S_OK);
    // The new content: the same document saved to another name first.
    const std::string fresh = Path("fresh.tif");
    {
        Ptr<IQuorelDoc> copy = Make();
        ASSERT_EQ(copy->OpenFile(B(src).get()), S_OK);
        // A second control makes the reference, so the one under test has not exported before the
        // first round. The byte comparison below relies on two exports of one source giving the
        // same bytes.
        ASSERT_EQ(As<IDocSave>(copy)->Export(0, VARIANT_FALSE, API_MPAGE_TIFF, B(fresh).get(), nullptr), S_OK);
    }
    const std::string expected = ReadFile(fresh);
    // The child spins 0, 1000, 2000 and 3000 turns in the four rounds, which moves the kill to
    // different points of the export.
    for (int round = 0; round < 4; ++round) {
        { std::ofstream(target, std::ios::binary) << old; }
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            // The child reports through the pipe just before it starts, so the parent cannot kill
            // it before it runs at all.
            close(ready[0]);
            (void)!write(ready[1], "s", 1);
            // The empty asm statement keeps the optimizer from dropping the loop.
            for (int k = 0; k < round * 1000; ++k) asm volatile("" ::: "memory");
            HRESULT hr = As<IDocSave>(doc)->Export(0, VARIANT_FALSE, API_MPAGE_TIFF, B(target).get(), nullptr);
            // _exit skips the exit handlers and stream buffers copied from the parent, which must
            // run only there.
            _exit(hr == S_OK ? 0 : 1);
        }
        // With its own write end closed, the parent's read returns 0 instead of blocking if the
        // child dies before it writes.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. If it has already
        // finished, the signal changes nothing and the new content is expected.
        kill(child, SIGKILL);
        int status = 0;
        // The target is read only after the child is reaped, when it can no longer write.
        waitpid(child, &status, 0);
        const std::string now = ReadFile(target);
        EXPECT_TRUE(now == old || now == expected) << "round " << round << ": " << now.size() << " bytes";
    }
}

} // namespace
} // namespace dptest
