// File names: joining, splitting, validity, folder comparison, unique names, lists and
// enumeration.
#include "flr_testutil.h"

#include <cstring>
#include <set>

#include "os/folders.h"
#include "os/text.h"

using namespace flrtest;

namespace {

std::vector<std::string> Block(const char* b) {
    std::vector<std::string> out;
    for (const char* p = b; p && *p; p += strlen(p) + 1) out.emplace_back(p);
    return out;
}

} // namespace

TEST(FlrNames, JoinAndSplit) {
    struct {
        const char* folder;
        const char* name;
        const char* full;
    } joins[] = {
        {"C:\\data\\", "a.tif", "C:\\data\\a.tif"},
        {"C:\\data", "a.tif", "C:\\data\\a.tif"},
        {"/srv/data", "a.tif", "/srv/data/a.tif"},
        {"/srv/data/", "a.tif", "/srv/data/a.tif"},
        {"", "a.tif", "a.tif"},
        {"/", "a.tif", "/a.tif"},
    };
    for (auto& j : joins) {
        char full[600];
        EXPECT_EQ(FLR_FullFileName(full, j.folder, j.name), 0);
        EXPECT_STREQ(full, j.full);
    }
    char full[600] = "junk";
    EXPECT_EQ(FLR_FullFileName(full, "/x", ""), FLR_ERR_NONAME);
    EXPECT_STREQ(full, "");

    // Callers give FLR_FULLNAME_SIZE bytes: 511 characters fit, 512 do not (and nothing is
    // cut, which would name another file).
    const std::string f255 = "/" + std::string(254, 'f'), n255(255, 'n');
    struct Limit {
        std::string folder, name;
        int32_t rc;
    } limits[] = {
        {f255, n255, 0},                         // 255 + separator + 255
        {f255 + "/", n255, 0},                   // the folder's own separator
        {f255 + "g", n255, -1},                  // 512 characters
        {f255 + "g/", n255, -1},
        {"", std::string(511, 'n'), 0},
        {"", std::string(512, 'n'), -1},
        {std::string(300, 'f'), std::string(210, 'n'), 0},   // a long folder is not cut either
    };
    for (const Limit& l : limits) {
        char out[FLR_FULLNAME_SIZE + 8];
        memset(out, 'z', sizeof out);
        EXPECT_EQ(FLR_FullFileName(out, l.folder.c_str(), l.name.c_str()), l.rc) << l.folder.size();
        for (size_t i = FLR_FULLNAME_SIZE; i < sizeof out; ++i) ASSERT_EQ(out[i], 'z');
        if (l.rc == 0) {
            std::string want = l.folder;
            if (!want.empty() && want.back() != '/') want += '/';
            EXPECT_EQ(std::string(out), want + l.name);
        } else {
            EXPECT_STREQ(out, "");
        }
    }

    struct {
        const char* full;
        const char* folder;
        const char* name;
    } splits[] = {
        {"a.tif", "", "a.tif"},
        {"", "", ""},
        {"C:\\data\\a.tif", "C:\\data", "a.tif"},
        {"/srv/data/a.tif", "/srv/data", "a.tif"},
        {"/a.tif", "/", "a.tif"},
    };
    for (auto& s : splits) {
        char folder[FLR_FOLDER_SIZE] = "?", name[FLR_NAME_SIZE] = "?";
        EXPECT_EQ(FLR_SplitPath(s.full, folder, name), 0);
        EXPECT_STREQ(folder, s.folder) << s.full;
        EXPECT_STREQ(name, s.name) << s.full;
        // Joining the parts gives the name back.
        if (s.name[0]) {
            FLR_FullFileName(full, folder, name);
            EXPECT_STREQ(full, s.full);
        }
    }
    EXPECT_EQ(FLR_SplitPath(nullptr, nullptr, nullptr), -1);
}

TEST(FlrNames, Validity) {
    std::string longName(257, 'n');
    struct {
        std::string name;
        int32_t valid;
    } cases[] = {
        {"C:\\x\\a.tif", 1},
        {"/srv/x/a.tif", 1},
        {"\\\\server\\share\\a.tif", 1},
        {"a?.tif", 0},
        {"C:\\x\\\\a.tif", 0},
        {"C:\\x\\", 0},
        {"/x//a.tif", 0},
        {"a|b", 0},
        {"a<b", 0},
        {"a\"b", 0},
        {"ab:c", 0},
        {"", 0},
        {"/x/" + longName, 0},
        {"/x/" + longName.substr(1), 1},
    };
    for (auto& c : cases) EXPECT_EQ(FLR_CheckValidFilename(c.name.c_str(), 0, 0), c.valid) << c.name;
    // The folder check asks the disk.
    EXPECT_EQ(FLR_CheckValidFilename((ScratchDir() + "/a.tif").c_str(), 1, 0), 1);
    EXPECT_EQ(FLR_CheckValidFilename((ScratchDir() + "/nope/a.tif").c_str(), 1, 0), 0);
    EXPECT_EQ(FLR_CheckValidFileInfo(nullptr, 0, 0), -1);
    FLR_FileSpec s = Spec("ok.tif");
    EXPECT_EQ(FLR_CheckValidFileInfo(&s, 1, 0), 1);
    EXPECT_EQ(FLR_IsDir(ScratchDir().c_str()), 1);
    EXPECT_EQ(FLR_IsDir((ScratchDir() + "/nope").c_str()), 0);
}

TEST(FlrNames, PathCompare) {
    EXPECT_EQ(FLR_PathCmp("C:\\Data\\", "c:\\data", 0, 0), 1);
    EXPECT_EQ(FLR_PathCmp("C:\\A\\", "C:\\AB", 0, 0), 0);
    EXPECT_EQ(FLR_PathCmp("/srv/x", "/srv/x/", 0, 0), 1);
    EXPECT_EQ(FLR_PathCmp("/srv/x/", "/srv/x/", 0, 0), 1);
    EXPECT_EQ(FLR_PathCmp("/srv/x", "/srv/y", 0, 0), 0);
    EXPECT_EQ(FLR_PathCmp("/", "", 0, 0), 0);

    FLR_FileSpec a = Spec("a.tif", "/srv/Data"), b = Spec("a.tif", "/srv/data/"),
                 c = Spec("A.tif", "/srv/data");
    OBJ_Object* sa = FLR_CreateFileStorage(&a, 0, 0);
    OBJ_Object* sb = FLR_CreateFileStorage(&b, 0, 0);
    OBJ_Object* sc = FLR_CreateFileStorage(&c, 0, 0);
    OBJ_Object* mem = FLR_CreateMemoryStorage();
    EXPECT_EQ(FLR_CompareStorage(sa, sb), 1);
    EXPECT_EQ(FLR_CompareStorage(sa, sc), 0);
    EXPECT_EQ(FLR_CompareStorage(sa, mem), 0);
    EXPECT_EQ(FLR_CompareStorage(mem, mem), 1);
    char buf[600];
    EXPECT_STREQ(FLR_GetBaseFilename(sa, buf), "a.tif");
    EXPECT_STREQ(FLR_GetPath(sa, buf), "/srv/Data");
    EXPECT_EQ(FLR_GetFullFilename(mem, buf), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(FLR_SetPath(sa, "/elsewhere"), 0);
    EXPECT_STREQ(FLR_GetFullFilename(sa, buf), "/elsewhere/a.tif");
    EXPECT_EQ(FLR_SetPath(mem, "/x"), -1);
    for (OBJ_Object* o : {sa, sb, sc, mem}) FLR_Close(o);
}

TEST(FlrNames, UniqueNames) {
    FLR_FileSpec s = Spec("");
    std::set<std::string> seen;
    for (const char* ext : {"tif", ".tif", (const char*)nullptr}) {
        ASSERT_EQ(FLR_GetUniqueFname(&s, ext), 0);
        std::string n = s.name;
        EXPECT_EQ(n.size(), ext ? 12u : 8u) << n;
        EXPECT_EQ(n.find(".."), std::string::npos);
        if (ext) {
            EXPECT_EQ(n.substr(8), ".tif");
        }
        EXPECT_TRUE(seen.insert(n).second);
        // The name is taken at once, by this user only.
        struct stat st;
        ASSERT_EQ(stat(Path(n).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    FLR_FileSpec missing = Spec("", ScratchDir() + "/no/such");
    EXPECT_EQ(FLR_GetUniqueFname(&missing, "tmp"), -1);

    OBJ_Object* stg = FLR_CreateFileStorage(&s, 0, 0);
    OBJ_Object* u = FLR_GetUniqueStorage(stg, "cal");
    ASSERT_NE(u, nullptr);
    char buf[600];
    EXPECT_STREQ(FLR_GetPath(u, buf), ScratchDir().c_str());
    EXPECT_EQ(FLR_CompareStorage(stg, u), 0);
    OBJ_Object* mem = FLR_CreateMemoryStorage();
    EXPECT_EQ(FLR_GetUniqueStorage(mem, "cal"), nullptr);
    for (OBJ_Object* o : {stg, u, mem}) FLR_Close(o);
}

TEST(FlrNames, ListsOfFoldersMasksAndFiles) {
    char* masks = FLR_CombinePathsAndExts("a;;b", "tif  cal");
    EXPECT_EQ(Block(masks), (std::vector<std::string>{"a/*.tif", "a/*.cal", "b/*.tif", "b/*.cal"}));
    RMM_Free(masks);
    masks = FLR_CombinePathsAndExts("", "tif");
    EXPECT_EQ(Block(masks), (std::vector<std::string>{"*.tif"}));
    RMM_Free(masks);
    EXPECT_EQ(FLR_CombinePathsAndExts("a", "  "), nullptr);
    char* joined = FLR_CombinePathsAndMasks("C:\\x;/y", "*.tif a?.cal");
    EXPECT_STREQ(joined, "C:\\x\\*.tif C:\\x\\a?.cal /y/*.tif /y/a?.cal");
    RMM_Free(joined);

    char* files = FLR_ParseFileList(" \"my file.tif\";x.tif  y.cal;\"un;closed");
    EXPECT_EQ(Block(files), (std::vector<std::string>{"my file.tif", "x.tif", "y.cal", "un;closed"}));
    RMM_Free(files);
    EXPECT_EQ(FLR_ParseFileList(" ; ;"), nullptr);
    char first[FLR_FOLDER_SIZE];
    EXPECT_STREQ(FLR_GetFirstPath(first, "/a/b;/c"), "/a/b");
}

TEST(FlrNames, Enumeration) {
    std::string dir = ScratchDir() + "/enum";
    mkdir(dir.c_str(), 0700);
    for (const char* n : {"one.tif", "TWO.TIF", "three.cal", "noext"}) WriteBytes(dir + "/" + n, n);
    mkdir((dir + "/sub.tif").c_str(), 0700);
    std::string m1 = dir + "/*.tif", m2 = dir + "/*.*";
    std::string list = m1 + '\0' + m2 + '\0' + '\0';
    struct Seen {
        std::vector<std::string> names;
        int stopAt;
    } seen{{}, -1};
    auto cb = [](FLR_FileSpec* spec, FLR_StatusRecord* find, VXLPARAM user) -> int32_t {
        auto* s = reinterpret_cast<Seen*>(user);
        s->names.push_back(std::string(spec->name) + (find->attributes & 0x10 ? "/" : "") + ":" +
                           std::to_string(find->size > 100 ? 0 : find->size));
        EXPECT_EQ(spec->vRefNum, 0);
        return int(s->names.size()) == s->stopAt ? 77 : 0;
    };
    EXPECT_EQ(FLR_EnumFileList(list.c_str(), cb, 0, VXLPARAM(&seen)), 0);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"TWO.TIF:7", "one.tif:7", "sub.tif/:0",
                                                    "TWO.TIF:7", "noext:5", "one.tif:7",
                                                    "sub.tif/:0", "three.cal:9"}));
    seen = {{}, 2};
    EXPECT_EQ(FLR_EnumFileList(list.c_str(), cb, 0, VXLPARAM(&seen)), 77);
    EXPECT_EQ(seen.names.size(), 2u);
}

// Names in the Windows form, as met inside files, reach the file whatever their case.
TEST(FlrNames, WindowsFormNames) {
    std::string root = ScratchDir() + "/drive";
    mkdir(root.c_str(), 0700);
    mkdir((root + "/Maps").c_str(), 0700);
    WriteBytes(root + "/Maps/Road.tif", "road");
    os::folders::SetDrive('Q', root);
    FLR_FileSpec s{};
    strcpy(s.folder, "Q:\\MAPS");
    strcpy(s.name, "ROAD.TIF");
    EXPECT_EQ(FLR_FileExists(&s), 1);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&s, FLR_READ, &h), 0);
    EXPECT_EQ(Drain(h), "road");
    FLR_Close(h);
    strcpy(s.name, "new.tif");
    ASSERT_EQ(FLR_WriteFile(&s, "n", 1), 0);
    EXPECT_EQ(ReadBytes(root + "/Maps/new.tif"), "n");
    std::string masks = std::string("Q:\\maps\\*.TIF") + '\0' + '\0';
    int found = 0;
    FLR_EnumFileList(masks.c_str(), [](FLR_FileSpec*, FLR_StatusRecord*, VXLPARAM u) -> int32_t {
        ++*reinterpret_cast<int*>(u);
        return 0;
    }, 0, VXLPARAM(&found));
    EXPECT_EQ(found, 2);
    os::folders::SetDrive('Q', "");
}

// With a double-byte system code page a trail byte is never a separator.
TEST(FlrNames, DoubleByteNames) {
    uint32_t acp = os::text::GetACP();
    ASSERT_TRUE(os::text::SetACP(932));
    const char* full = "dir\\\x95\x5c.tif"; // the second byte of the character is '\'
    char folder[FLR_FOLDER_SIZE], name[FLR_NAME_SIZE];
    FLR_SplitPath(full, folder, name);
    EXPECT_STREQ(folder, "dir");
    EXPECT_STREQ(name, "\x95\x5c.tif");
    EXPECT_EQ(FLR_CheckValidFilename("x\\\x95\x5c", 0, 0), 1);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenMemory("\x95\x5c" "a\x95", FLR_READ, 4, &h), 0);
    FLR_CharRecord c{};
    EXPECT_EQ(FLR_GetChar(h, &c), 0);
    EXPECT_EQ(c.length, 2);
    EXPECT_EQ(FLR_GetChar(h, &c), 0);
    EXPECT_EQ(c.length, 1);
    EXPECT_EQ(FLR_GetChar(h, &c), FLR_ERR_CHAREOF); // a lead byte without its trail
    FLR_Close(h);
    os::text::SetACP(acp);
}

TEST(FlrNames, StorageListFromNames) {
    const char* names[] = {"/srv/a.tif", "C:\\x\\b.cal", nullptr};
    OBJ_Object* list = FLR_FnameListToStorageList(names);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 2);
    char buf[600];
    EXPECT_STREQ(FLR_GetFullFilename(OBJ_ListGetObjectTrace(list, 0, VX_HERE), buf), "/srv/a.tif");
    EXPECT_STREQ(FLR_GetBaseFilename(OBJ_ListGetObjectTrace(list, 1, VX_HERE), buf), "b.cal");
    EXPECT_STREQ(FLR_GetPath(OBJ_ListGetObjectTrace(list, 1, VX_HERE), buf), "C:\\x");
    OBJ_DestroyListAndObjectsTrace(list, VX_HERE);
}
