// The native document file: a three-page G4 document with edit layers saved compressed,
// checked by gzip, a walker of the file's layout written in python3 and libtiff's tools,
// and read back to the same tree; the 7.4 headers; and the one save discipline under a
// killed process, a failing writer and a target that cannot be written.
#include "save_fixture.h"

#include "os/dialog.h"
#include "testsupport/kill_points.h"

namespace {

using namespace savetest;

// Splits at line feeds. A closing line feed adds no empty entry, so "a\nok\n" gives "a" and "ok",
// and back() is the last line with text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(SaveTest, CompressedNativeSaveWalksCleanAndReadsBackTheSameTree) {
    REQUIRE_PEER("/usr/bin/gzip");
    REQUIRE_PEER("/usr/bin/tiffinfo");
    REQUIRE_PEER("/usr/bin/python3");
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pages.size(), 3u);
    // Taken before the save, in page order and then layer order. The reload walks the layers in
    // the same order with one running index, f.
    std::vector<uint32_t> flags;
    for (const Page& p : pages)
        for (OBJ_Object* l : p.layers) flags.push_back(uint32_t(get(l, 27)));
    Target(doc, "book.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 7, 1, 0), 0) << "a save leaves the document clean";
    EXPECT_TRUE(Temporaries().empty());

    const std::string file = Out("book.smf");
    int status = -1;
    Peer({"gzip", "-t", file}, &status);
    EXPECT_EQ(status, 0);
    // Checks the first seven decompressed bytes as hex. The first five are those the linked-target
    // test expects as well; the last two tell this form from the "X!" one.
    EXPECT_EQ(Peer({"sh", "-c", "gzip -dc '" + file + "' | head -c 7 | xxd -p"}), "7c3e2424277830\n");
    const std::string plain = Out("book.plain");
    ASSERT_EQ(rastertest::Run({"sh", "-c", "gzip -dc '" + file + "' > '" + plain + "'"}), 0);
    std::string walk = Peer({"/usr/bin/python3", VX_TEST_SOURCE_DIR "/native_walk.py", plain}, &status);
    // Asserted rather than expected, since the counts below mean nothing if the walker gave up on
    // the file.
    ASSERT_EQ(status, 0) << walk;
    std::vector<std::string> lines = Lines(walk);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ok");
    int entities = 0, rasters = 0, edits = 0;
    std::string bytes = ReadBytes(plain);
    // "entity" lines are only counted. A "body" line carries kind, start and length, which are
    // used to cut the body out of the plain bytes; other lines are passed over.
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "entity") ++entities;
        if (word != "body") continue;
        int kind = 0;
        size_t start = 0, length = 0;
        in >> kind >> start >> length;
        // Guards the cuts below: a range past the end would come back shortened from substr, or
        // make it throw when the start lies outside.
        ASSERT_LE(start + length, bytes.size());
        if (kind == 2) {
            ++edits;
            EXPECT_EQ(bytes.substr(start, 6), "VXHUB:");
            continue;
        }
        // Kind 2, an edit body, was handled above, so what is left must be a raster body of kind
        // 1.
        ASSERT_EQ(kind, 1);
        // Each raster body must stand alone as a TIFF, so it goes into a file of its own,
        // cut0.tif, cut1.tif and so on, for tiffinfo to read.
        std::string cut = Out("cut" + std::to_string(rasters) + ".tif");
        WriteBytes(cut, bytes.substr(start, length));
        std::string info = Peer({"tiffinfo", cut}, &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
        // The running count doubles as the page index: raster bodies are expected in page order,
        // one to a page.
        EXPECT_NE(info.find("Image Width: " + std::to_string(pages[size_t(rasters)].width)), std::string::npos);
        ++rasters;
    }
    EXPECT_EQ(rasters, 3);
    EXPECT_EQ(edits, 2);
    // That is 1 + 3 + 10 = 14. The five layers are the three raster and two edit layers whose
    // bodies were counted above.
    EXPECT_EQ(entities, 1 + 3 + 2 * 5) << "the document, its pages, and each layer's entity and body";

    VXSTATUS st = -99;
    // The status starts at a value that no check accepts, so a reload that left it unset would
    // fail the next assertion.
    OBJ_Object* again = Reload("book.smf", &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(vx::doc::typeOf(again), OBJ_TYPE_DOCUMENT);
    std::vector<OBJ_Object*> read = children(again);
    ASSERT_EQ(read.size(), 3u);
    size_t f = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(getp<char>(read[i], 100), getp<char>(pages[i].page, 100));
        const double* scale = reinterpret_cast<const double*>(ISL_GetViewProperty(nullptr, read[i], DOC_VIEW_SCALE));
        ASSERT_NE(scale, nullptr);
        if (i < 2) {
            EXPECT_DOUBLE_EQ(*scale, 0.5);
        }
        std::vector<OBJ_Object*> layers = children(read[i]);
        ASSERT_EQ(layers.size(), pages[i].layers.size());
        // f is not reset between pages, as flags holds the layers of all pages in one row.
        for (size_t k = 0; k < layers.size(); ++k, ++f) {
            EXPECT_STREQ(getp<char>(layers[k], 100), getp<char>(pages[i].layers[k], 100));
            EXPECT_EQ(get(layers[k], 106), get(pages[i].layers[k], 106));
            // Flag 0x4 is expected on each reloaded layer whatever it was before the save; the
            // other bits must come back unchanged.
            EXPECT_EQ(uint32_t(get(layers[k], 27)), flags[f] | 0x4);
            EXPECT_EQ(get(layers[k], 121), 0) << "no layer body is read by the load";
        }
        // Property 121 was 0 until now, so this call has to fetch the raster body from the file.
        // The rows it yields are then compared with those the page was made from.
        ASSERT_EQ(ELS_Func(layers[0], ELS_LOAD_FULL_RASTER, 0, 0), 0);
        EXPECT_TRUE(CleanRows(StoreRows(getp<OBJ_Object>(layers[0], 121), pages[i].width, pages[i].length),
                              pages[i].width) == pages[i].rows);
    }

    // The general open reads the file through the same reader; a file cut short opens as
    // nothing.
    OBJ_Object* s = Storage("book.smf");
    // The storage is released straight after the open, and the checks that follow use the document
    // without it.
    OBJ_Object* opened = DOC_CreateDocumentObj(nullptr, nullptr, s, 0);
    destroy(s);
    ASSERT_NE(opened, nullptr);
    held_.push_back(opened);
    EXPECT_EQ(vx::doc::typeOf(opened), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(opened, 133), get(again, 133));
    read = children(opened);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(getp<char>(read[i], 100), getp<char>(pages[i].page, 100));
        EXPECT_EQ(children(read[i]).size(), pages[i].layers.size());
    }
    // Cuts the decompressed bytes, not the gzip file, so it is the native reader that meets the
    // early end and not the decompression.
    WriteBytes(Out("cut.smf"), bytes.substr(0, bytes.size() / 3));
    s = Storage("cut.smf");
    EXPECT_EQ(DOC_CreateDocumentObj(nullptr, nullptr, s, 0), nullptr);
    // A placeholder the open was to fill stays where it was.
    OBJ_Object* placeholder = DOC_CreateUnknown("Later", s, DOC_ON_FILE);
    ASSERT_NE(placeholder, nullptr);
    // The placeholder is hung into a live document first, so that the failed open has a parent
    // from which it could wrongly detach it.
    ASSERT_EQ(insert(opened, opened, placeholder), 0);
    EXPECT_EQ(DOC_CreateDocumentObj(placeholder, nullptr, s, 0), nullptr);
    EXPECT_EQ(vx::doc::parentOf(placeholder), opened);
    destroy(s);
}

// Both saves use format 0x11B0000, whose file is not compressed, so the bytes can be searched
// without a trip through gzip.
TEST_F(SaveTest, ScaleIsWrittenAsOneOverTwoAndFlagsInFileOrder) {
    REQUIRE_PEER("/usr/bin/python3");
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "scale.smf", 0x11B0000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    std::string bytes = ReadBytes(Out("scale.smf"));
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(5, 2), "X!");
    // Tag 12 with no data, then two 32-bit tags 10: 1 and 2.
    const std::string half("\x0c\x00\x0a\x03\x01\x00\x00\x00\x0a\x03\x02\x00\x00\x00", 14);
    size_t at = bytes.find(half), count = 0;
    for (; at != std::string::npos; at = bytes.find(half, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << "pages 1 and 2 carry scale 0.5";

    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // Turned on only after the first save, so the same document shows both headers: the seventh
    // byte goes from "!" to a space.
    file->smf20Compatibility = 1;
    Target(doc, "compat.smf", 0x11B0000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_EQ(ReadBytes(Out("compat.smf")).substr(5, 2), "X ");
}

// IDs are compared in their low 16 bits only. A colour outside the table gives 255, and 255, like
// -3 and 16, turns back into 0x08100000; the table itself covers 0 to 15.
TEST(SdfColours, IdsKeepTheTableAndUnknownColoursBecomeNone) {
    EXPECT_EQ(SDF_RGBToColourID(0x0000FF) & 0xFFFF, 1u);
    EXPECT_EQ(SDF_RGBToColourID(0xC0C0C0) & 0xFFFF, 7u);
    EXPECT_EQ(SDF_RGBToColourID(0x08000000) & 0xFFFF, 254u);
    EXPECT_EQ(SDF_RGBToColourID(0x123456) & 0xFFFF, 255u);
    EXPECT_EQ(SDF_ColourIDToRGB(255), 0x08100000u);
    EXPECT_EQ(SDF_ColourIDToRGB(-3), 0x08100000u);
    EXPECT_EQ(SDF_ColourIDToRGB(16), 0x08100000u);
    // The round trip also shows that no two of the sixteen IDs share a colour: if they did, one of
    // them would come back as the other.
    for (int16_t id = 0; id < 16; ++id) EXPECT_EQ(SDF_RGBToColourID(SDF_ColourIDToRGB(id)) & 0xFFFF, uint32_t(id));
    for (uint32_t flag : {0x1u, 0x10u, 0x40u, 0x20u, 0x2u, 0x8u, 0x100u, 0x200u})
        EXPECT_EQ(vx::doc::flagsFromFile(vx::doc::flagsToFile(flag, true), true), flag);
    // Flag 0x10 sits at 0x2 in the file. The loop above would pass even if flags were stored
    // unchanged; this line shows that bits do move.
    EXPECT_EQ(vx::doc::flagsToFile(0x10, true), 0x2);
    EXPECT_EQ(vx::doc::flagsToFile(0x4, true), 0) << "flag 0x4 is not stored";
}

// Three kinds, three outcomes: 0x1084 gets no descriptor, 0x1081 gets one that neither opens nor
// exists although d.bin is there, and STG_KIND_FILE works on the same spec.
TEST_F(SaveTest, DescriptorsOpenOnlyFiles) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "d.bin");
    WriteBytes(Out("d.bin"), "abc");
    EXPECT_EQ(STG_CreateDescriptor(0x1084, sizeof spec, &spec), nullptr);
    STG_Descriptor* other = STG_CreateDescriptor(0x1081, sizeof spec, &spec);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(STG_Open(other, FLR_READ), nullptr);
    EXPECT_EQ(STG_Exists(other), 0);
    STG_FreeDescriptor(other);
    STG_Descriptor* d = STG_CreateDescriptor(STG_KIND_FILE, sizeof spec, &spec);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(STG_Exists(d), 1);
    OBJ_Object* h = STG_Open(d, FLR_READ);
    ASSERT_NE(h, nullptr);
    FLR_Close(h);
    // A plain file is left as it is.
    int32_t compressed = -1;
    // compressed starts at -1, so the 0 checked next must have been written by the call. The name
    // must stay too, since a plain file needs no unpacked copy.
    EXPECT_EQ(SDF_PrepareFileToLoad(&spec, &compressed), 0);
    EXPECT_EQ(compressed, 0);
    EXPECT_STREQ(spec.name, "d.bin");
    STG_FreeDescriptor(d);
}

// SDF_PrepareDasForSave gives the number of layers left to write: 2 at first, 0 once both are
// marked deleted. With nothing to write, the save fails before it makes a file.
TEST_F(SaveTest, NothingToSaveWhenEveryLayerIsDeleted) {
    OBJ_Object* page = pageWithLayers(2);
    held_.push_back(page);
    EXPECT_EQ(SDF_PrepareDasForSave(page), 2);
    for (OBJ_Object* l : children(page)) DOC_Set(l, DOC_SET_DELETED, 0, 0);
    EXPECT_EQ(SDF_PrepareDasForSave(page), 0);
    Target(page, "empty.smf", kNative);
    EXPECT_EQ(SDF_WriteSmurf(page, 2), -1);
    EXPECT_FALSE(std::filesystem::exists(Out("empty.smf")));
}

// The old target stays byte for byte whatever happens to the save.
class SaveDisciplineTest : public SaveTest {
protected:
    // Keeps the text in old_ as well as in the file, so call it before ExpectOld, which compares
    // against that copy.
    void Old(const std::string& name) {
        old_ = "the old file, kept whole\n";
        WriteBytes(Out(name), old_);
    }
    // Writes old_ to a file named "expected" and lets cmp judge. That file stays in the folder, so
    // a test that lists the folder has to reckon with it.
    void ExpectOld(const std::string& name) {
        int status = -1;
        WriteBytes(Out("expected"), old_);
        Peer({"cmp", Out("expected"), Out(name)}, &status);
        EXPECT_EQ(status, 0) << name << " changed";
    }
    std::string old_;
};

TEST_F(SaveDisciplineTest, KilledNativeSaveLeavesTheOldTarget) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Old("kill.smf");
    Target(doc, "kill.smf", 0x11B0000);
    const std::string signal = Out("writing");
    KillDuring(
        [&] {
            // The variable names the signal file. The second lambda waits for that file, so the
            // kill is timed by the writer's progress and not by a delay.
            setenv("VX_HUB_BLOCK", signal.c_str(), 1);
            DOC_SaveDocument(doc, 2, 0);
        },
        [&] { return std::filesystem::exists(signal); });
    ExpectOld("kill.smf");
}

// A compressed native save killed at eight points (while writing the plain copy, while
// compressing it, around each rename) leaves the old target or the new one, and whatever
// temporaries it left are gone after the next save: the folder is as the saves found it.
TEST_F(SaveDisciplineTest, NativeSavesKilledAtEightPointsLeaveNoTemporaryAfterTheNextSave) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Old("eight.smf");
    Target(doc, "eight.smf", kNative);
    auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.insert(e.path().filename());
        return out;
    };
    // Taken with the old target already in place, so any name beyond this set is something a save
    // left behind.
    const std::set<std::string> before = names();
    auto save = [&] { DOC_SaveDocument(doc, 2, 0); };
    std::vector<vxtest::FileCall> calls;
    // Point 0 lets the save run to its end while its file calls are recorded. The eight kill
    // points are then chosen from that record.
    ASSERT_TRUE(vxtest::RunTraced(save, 0, &calls));
    // Serves as the reference for all later saves, so the test relies on a save of the same
    // document giving the same bytes each time.
    const std::string saved = ReadBytes(Out("eight.smf"));
    ASSERT_NE(saved, old_) << "the save did not run to its end";
    EXPECT_EQ(names(), before);
    const std::vector<size_t> points = vxtest::EightPoints(calls);
    ASSERT_EQ(points.size(), 8u);
    size_t leftovers = 0;
    for (size_t point : points) {
        SCOPED_TRACE(point);
        // Puts the old content back before each kill; otherwise the target would still hold the
        // result of the previous full save and the check could not tell the two outcomes apart.
        WriteBytes(Out("eight.smf"), old_);
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(save, point, nullptr, &killed));
        EXPECT_TRUE(killed);
        const std::string now = ReadBytes(Out("eight.smf"));
        EXPECT_TRUE(now == old_ || now == saved) << "neither the old file nor the new one";
        leftovers += names().size() - before.size();
        // A second save, this time undisturbed. It must finish with the reference content and also
        // remove what the killed one left.
        ASSERT_TRUE(vxtest::RunTraced(save, 0));
        EXPECT_EQ(ReadBytes(Out("eight.smf")), saved);
        EXPECT_EQ(names(), before) << "what the killed save left stays";
    }
    // If no kill had left a temporary, the folder checks in the loop would have passed without
    // showing any clean-up.
    EXPECT_GT(leftovers, 0u) << "no kill left a temporary to remove";
}

// A link put at a save's temporary while the save runs (by the same user, to a file outside
// the folder) is replaced by the new content, never written through.
TEST_F(SaveDisciplineTest, ALinkPlantedAtTheTemporaryLeavesTheLinkedFileAlone) {
    std::filesystem::create_directories(dir_ + "/outside");
    const std::string victim = Out("outside/victim.txt");
    WriteBytes(victim, "precious");
    Old("planted.smf");
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "planted.smf");
    vx::doc::SaveTarget out;
    // begin already creates the temporary as a regular file beside the target. The order is begin,
    // open, write, close, commit, and the link is put in between the first two.
    ASSERT_EQ(out.begin(spec), 0);
    const std::string temp = Out(out.temp().name);
    ASSERT_TRUE(std::filesystem::is_regular_file(temp));
    // rfind with position 0 is a starts-with test: the name is a dot, the target's name, ".~", the
    // process id and a dot, with an ending that is not checked.
    EXPECT_EQ(std::string(out.temp().name).rfind(".planted.smf.~" + std::to_string(getpid()) + ".", 0), 0u);
    std::filesystem::remove(temp);
    std::filesystem::create_symlink(victim, temp);
    OBJ_Object* h = out.open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FLR_Write(h, "the new file", 12), 12);
    EXPECT_EQ(FLR_Close(h), 0);
    // Checked once before the commit and once after it, so both the write and the rename are shown
    // to leave the linked file alone.
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(out.commit(), 0);
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(ReadBytes(Out("planted.smf")), "the new file");
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(SaveDisciplineTest, KilledTiffAndDcxSavesLeaveTheOldTargets) {
    for (int32_t format : {0x1080000, 0x1090000}) {
        SCOPED_TRACE(format);
        held_.clear();
        std::vector<Page> pages;
        OBJ_Object* doc = Document(pages);
        ASSERT_NE(doc, nullptr);
        // Takes the second layer off the first two pages, so that of the five layers one remains
        // on each of the three pages. The removed layer is detached first and then destroyed.
        for (int i = 0; i < 2; ++i) destroy(OBJ_RemoveObjectTrace(pages[size_t(i)].layers[1], VX_HERE));
        std::string name = format == 0x1080000 ? "kill.tif" : "kill.dcx";
        Old(name);
        Target(doc, name, format);
        KillAtFileSize([&] { DOC_SaveDocument(doc, 2, 0); }, 1024);
        ExpectOld(name);
        // A killed save cannot clear up after itself, so its temporaries are removed by hand
        // before the next format.
        for (auto& n : Temporaries()) std::filesystem::remove(Out(n));
    }
}

TEST_F(SaveDisciplineTest, WriterFailingHalfwayKeepsTargetStateAndStorages) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Old("fail.smf");
    Target(doc, "fail.smf", kNative);
    // The two storages are remembered by address. After the failed save the document and the layer
    // must still hold these same objects, not equal copies.
    OBJ_Object* target = getp<OBJ_Object>(doc, 136);
    OBJ_Object* layerSource = getp<OBJ_Object>(pages[0].layers[0], 135);
    setenv("VX_HUB_FAIL", "1", 1);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), -1);
    // Unset right after the failing call, so that the writer failure does not reach anything that
    // saves later in this process.
    unsetenv("VX_HUB_FAIL");
    ExpectOld("fail.smf");
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0) << "still modified";
    EXPECT_EQ(getp<OBJ_Object>(doc, 136), target);
    EXPECT_EQ(getp<OBJ_Object>(pages[0].layers[0], 135), layerSource);
}

TEST_F(SaveDisciplineTest, TargetThatCannotBeWrittenGives4027AndChangesNothing) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Old("locked.smf");
    Target(doc, "locked.smf", kNative);
    OBJ_Object* target = getp<OBJ_Object>(doc, 136);
    // Another process holds the file open and denies writers, which also stops root.
    const std::string ready = Out("held");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must not return from here, or it would carry on with the test as a second copy. It
    // keeps the handle open and sleeps until the parent kills it.
    if (pid == 0) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "locked.smf");
        OBJ_Object* h = nullptr;
        // The ready file is written only once the open has succeeded, so the parent does not start
        // its save before the file is held.
        if (FLR_OpenFile(&spec, FLR_READ, &h) == 0) WriteBytes(ready, "1");
        for (;;) pause();
    }
    // Waits at most 2000 times 5 ms, about 10 seconds, for the child.
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(ready));
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), DOC_SAVE_NOT_WRITABLE);
    // The child is killed and reaped before the comparison, so the file is no longer held when it
    // is checked.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ExpectOld("locked.smf");
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0);
    EXPECT_EQ(getp<OBJ_Object>(doc, 136), target);
}

TEST_F(SaveDisciplineTest, LinkedTargetIsReplacedWhereItPointsAndKeepsItsPermissions) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    std::filesystem::create_directories(dir_ + "/real");
    Old("real/book.smf");
    // A save that puts a new file in the place of the old one would give it default permissions,
    // so 0640 has to be carried over on purpose.
    ASSERT_EQ(chmod(Out("real/book.smf").c_str(), 0640), 0);
    std::filesystem::create_symlink(Out("real/book.smf"), Out("link.smf"));
    Target(doc, "link.smf", 0x11B0000);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Out("link.smf")));
    EXPECT_EQ(ReadBytes(Out("real/book.smf")).substr(0, 7), std::string("\x7c\x3e\x24\x24\x27X!", 7));
    struct stat st{};
    ASSERT_EQ(stat(Out("real/book.smf").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, including set-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Temporaries().empty());
    // The folder of the real file is looked at separately, because a save through a link could
    // leave its temporary there instead of beside the link.
    for (auto& e : std::filesystem::directory_iterator(dir_ + "/real"))
        EXPECT_EQ(e.path().filename(), "book.smf") << "no temporary beside the real file";
}

TEST_F(SaveDisciplineTest, DeclinedOverwriteStopsTheSaveAndKeepsEverything) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Old("asked.smf");
    Target(doc, "asked.smf", kNative);
    OBJ_Object* target = getp<OBJ_Object>(doc, 136);
    // With setting 118 on and a last argument of 1, the save asks before it overwrites; the other
    // tests pass 0 and are not asked.
    ASSERT_EQ(CFG_UIsetConfigure(118, 1), 0);
    ASSERT_EQ(CFG_UIconfigured(118), 1);
    int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(MSG_MODE_SHOW | MSG_MODE_LOG);
    os::dialog::ClearAnswers();
    // The answer has to be queued before the save, which asks while it runs. Cancel gives
    // DOC_SAVE_DECLINED, and the document stays modified with the same target.
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 1), DOC_SAVE_DECLINED);
    ExpectOld("asked.smf");
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0);
    EXPECT_EQ(getp<OBJ_Object>(doc, 136), target);
    // OK goes on with the save.
    os::dialog::QueueAnswer(os::dialog::IDOK);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 1), 0);
    MSG_ChangeMode(mode);
    EXPECT_NE(ReadBytes(Out("asked.smf")), old_);
}

TEST_F(SaveTest, ExportsWithoutTheirPeersWriteNothingAndSayNo) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    // Counts files instead of expecting none, since the temporary folder may already hold .OLE
    // files from elsewhere. Only a change in the count would matter.
    auto oleFiles = [] {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(FLR_GetTempPath()))
            n += e.path().extension() == ".OLE";
        return n;
    };
    size_t before = oleFiles();
    // Starts non-empty, so the check below shows that the failed export cleared the name.
    char name[FLR_FULLNAME_SIZE] = "x";
    EXPECT_EQ(SDF_OleWriteFile(0, name), -1) << "no document window shows the document";
    EXPECT_STREQ(name, "");
    EXPECT_EQ(oleFiles(), before) << "a failed export leaves no file";
    Target(doc, "vector.pdf", 0x32060000);
    EXPECT_EQ(SDF_WritePDFVector(doc), -1) << "no PDF library";
    EXPECT_FALSE(std::filesystem::exists(Out("vector.pdf")));
    // PostScript comes from the same library, a 3D model from the solid-model library.
    for (auto [name, format] : {std::pair<const char*, int32_t>{"page.ps", 0x32070000}, {"model.s3d", 0x48C0000}}) {
        SCOPED_TRACE(name);
        // The old content lets the test tell a refused save from one that emptied or replaced the
        // target.
        WriteBytes(Out(name), "old");
        Target(doc, name, format);
        // Without its library the format is not offered, and nothing claims to be written.
        EXPECT_LT(DOC_SaveDocument(doc, 2, 0), 0);
        EXPECT_EQ(ReadBytes(Out(name)), "old");
    }
    EXPECT_EQ(SDF_WritePostScript(doc, 0), -1);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(SaveTest, PostScriptFromThePdfLibraryReplacesTheTargetOnlyWhenComplete) {
    REQUIRE_PEER("/usr/bin/gs");
    Link(VX_FMT_PLUGIN_DIR "/pdf_library/VX_pdfexh.so", "VX_pdfexh.so");
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    WriteBytes(Out("page.ps"), "old");
    Target(doc, "page.ps", 0x32070000);
    // A library that does not initialise is never called: its default answer is no file.
    setenv("VX_PDF_NO_INIT", "1", 1);
    EXPECT_EQ(SDF_WritePostScript(doc, 0), -1);
    unsetenv("VX_PDF_NO_INIT");
    EXPECT_EQ(ReadBytes(Out("page.ps")), "old");
    // The previous call met a library that refused to initialise. The reset makes the next call
    // begin anew, so that VX_PDF_FAIL tests a failure in the writing and not the earlier refusal.
    vx::imh::ResetStubModules();
    setenv("VX_PDF_FAIL", "1", 1);
    EXPECT_EQ(SDF_WritePostScript(doc, 0), -1);
    unsetenv("VX_PDF_FAIL");
    EXPECT_EQ(ReadBytes(Out("page.ps")), "old");
    EXPECT_TRUE(Temporaries().empty());
    // The same document and target as in the two failed calls; with both variables gone the old
    // text is finally replaced.
    ASSERT_EQ(SDF_WritePostScript(doc, 0), 0);
    EXPECT_TRUE(Temporaries().empty());
    int status = -1;
    // The nullpage device makes gs interpret the whole file without producing pages, so a status
    // of 0 means that the PostScript runs to its end.
    std::string out = Peer({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", Out("page.ps")}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(ReadBytes(Out("page.ps")).substr(0, 4), "%!PS");
}

class NoCompressionTest : public SaveTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, because that is where the fixture prepares what the test
        // will find.
        withCompression_ = false;
        SaveTest::SetUp();
    }
};

TEST_F(NoCompressionTest, CompressedSaveWithoutTheLibraryGivesMinusOne) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "none.smf", kNative);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(Out("none.smf")));
    EXPECT_TRUE(Temporaries().empty());
    Target(doc, "vector.pdf", 0x32060000);
    // Without the PDF library its format is not offered, and nothing claims to be written.
    EXPECT_LT(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(Out("vector.pdf")));
}

} // namespace
