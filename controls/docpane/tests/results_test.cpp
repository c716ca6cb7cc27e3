// Results and arguments: error information of the save interface, the properties
// interface's plain answers, the arrays and variants the members take, and the checks of a
// download's local file.
#include "docpane_fixture.h"

#include <sys/stat.h>

#include "vx/impl.h"
#include "vx/obj.h"

namespace dptest {
namespace {

using Results = DocpaneTest;

// Takes the expected text from the engine itself, so the tests compare texts without fixing their
// wording or language.
std::string ErrorText(int32_t code) {
    char text[1024] = {};
    IMPL_GetErrorMessage(code, int32_t(sizeof text), text);
    return text;
}

std::string TakeErrorInfo() {
    Ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return "<none>";
    Bstr d;
    info->GetDescription(d.put());
    return d.Utf8();
}

TEST_F(Results, HeaderRotationsOfTheTwoInterfacesAnswerTheirOwnWays) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("rot", 1)).get()), S_OK);
    int32_t layer = 0;
    ASSERT_EQ(doc->get_layerID(0, 1, &layer), S_OK);
    Ptr<IDocSave> save = As<IDocSave>(doc);
    Ptr<IDocProperties> props = As<IDocProperties>(doc);

    // Drops whatever an earlier call left, so the text read next can only come from the put below.
    TakeErrorInfo();
    // The save interface refuses this rotation with -1 and leaves error information with the text
    // of that code.
    EXPECT_EQ(save->put_HeaderRotation(layer, VN_ROTATION_90_CW), -1);
    EXPECT_EQ(TakeErrorInfo(), ErrorText(-1));
    EXPECT_EQ(save->put_HeaderRotation(layer, VN_ROTATION_180), S_OK);
    int32_t angle = -1;
    EXPECT_EQ(doc->get_HeaderRotation(layer, &angle), S_OK) << "the default interface's is the save one";
    EXPECT_EQ(angle, VN_ROTATION_180);

    // The properties interface answers an angle it does not take with S_FALSE, which is a success
    // code: a caller testing only for failure will not notice the refusal.
    EXPECT_EQ(props->put_HeaderRotation(layer, 5), S_FALSE);
    EXPECT_EQ(props->put_HeaderRotation(layer, VN_ROTATION_180), S_OK);
    EXPECT_EQ(props->get_HeaderRotation(layer, &angle), S_OK);
    EXPECT_EQ(angle, VN_ROTATION_180);
    int32_t page = 0;
    doc->get_FirstPageID(&page);
    // A page is no raster layer, so both interfaces answer -45. The save interface is asked last,
    // just before its error text is checked.
    EXPECT_EQ(props->get_HeaderRotation(page, &angle), -45);
    EXPECT_EQ(save->get_HeaderRotation(page, &angle), -45);
    EXPECT_EQ(TakeErrorInfo(), ErrorText(-45));
}

TEST_F(Results, LayerInfoNeedsEighteenVariantsAndFillsThemInTheirTypes) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("info", 1)).get()), S_OK);
    int32_t layer = 0, page = 0;
    doc->get_layerID(0, 1, &layer);
    doc->get_FirstPageID(&page);
    Ptr<IDocProperties> props = As<IDocProperties>(doc);
    // The raster's header is read when the page is first shown.
    ASSERT_EQ(IMPL_LoadDocObjectIntoMemory(uint32_t(page)), 0);
    // The element type must be VT_VARIANT and the array must be long enough: 17 variants are one
    // too few, and 20 integers fail on their type although there are enough of them.
    const struct {
        VARTYPE vt;
        uint32_t count;
        HRESULT hr;
    } cases[] = {{VT_VARIANT, 17, S_FALSE}, {VT_BSTR, 18, S_FALSE}, {VT_I4, 20, S_FALSE}, {VT_VARIANT, 18, S_OK}};
    for (const auto& c : cases) {
        Variant v = Variant::OwnArray(SafeArrayCreateVector(c.vt, 0, c.count), c.vt);
        EXPECT_EQ(props->GetLayerInfo(layer, &v), c.hr) << c.vt << " " << c.count;
        if (c.hr != S_OK) continue;
        std::span<Variant> e;
        // The span looks into the array itself, so it shows what GetLayerInfo wrote without a
        // copy.
        ASSERT_TRUE(v.parray->As(&e));
        EXPECT_EQ(e[3].vt, VT_I4);
        // The fixture's first page is 200 by 150 pixels at 200 dpi; elements 3, 4 and 5 return
        // these numbers.
        EXPECT_EQ(e[3].lVal, 200) << "width";
        EXPECT_EQ(e[4].lVal, 150) << "length";
        EXPECT_EQ(e[5].lVal, 200) << "resolution";
        EXPECT_EQ(e[15].vt, VT_BSTR);
    }
    Variant typed = Variant::OwnArray(SafeArrayCreateVector(VT_VARIANT, 0, 18), VT_VARIANT);
    std::span<Variant> e;
    typed.parray->As(&e);
    // An element that already has a type keeps it and the value is converted: the width 200
    // arrives as 200.0. In the loop above the elements were empty and took VT_I4.
    e[3] = Variant::R8(0);
    EXPECT_EQ(props->GetLayerInfo(layer, &typed), S_OK);
    EXPECT_EQ(e[3].vt, VT_R8) << "the caller's type stays";
    EXPECT_EQ(e[3].dblVal, 200.0);
    // Neither a page id nor 0 names a raster layer, even when the array itself is acceptable.
    EXPECT_EQ(props->GetLayerInfo(page, &typed), -45);
    EXPECT_EQ(props->GetLayerInfo(0, &typed), -45);
}

// Loads the same TIFF from a byte array, first with unsuitable variants, then directly, then late
// bound.
TEST_F(Results, MemoryDocumentsComeOnlyAsByteArrays) {
    const std::string bytes = ReadFile(Tiff("mem", 2));
    Ptr<IQuorelDoc> doc = Make();
    auto array = [&](VARTYPE vt, size_t n) {
        SafeArray* a = SafeArrayCreateVector(vt, 0, uint32_t(n));
        // Only a byte array receives the file's content; for another element type n counts
        // elements, not bytes, and the type alone decides the test.
        if (vt == VT_UI1) memcpy(a->data, bytes.data(), n);
        return Variant::OwnArray(a, vt);
    };
    // An array of the wrong element type, a string, a number and an empty variant. All are refused
    // with S_FALSE and no document is opened, so the good array below still finds the control
    // free.
    Variant wrong[] = {array(VT_I4, 4), Variant::Str("bytes"), Variant::I4(7), Variant()};
    for (Variant& v : wrong) {
        int32_t id = -1;
        EXPECT_EQ(doc->LoadMemoryDocument(&v, &id), S_FALSE) << v.vt;
    }
    int32_t id = 0;

    Variant good = array(VT_UI1, bytes.size());
    ASSERT_EQ(doc->LoadMemoryDocument(&good, &id), S_OK);
    int32_t root = 0;
    doc->get_RootID(&root);
    // The id handed back is the root of the document now open.
    EXPECT_EQ(root, id);
    int16_t pages = 0;
    EXPECT_EQ(doc->get_NumberOfPages(&pages), S_OK);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(doc->LoadMemoryDocument(&good, &id), -350) << "an open document is not replaced";
    // Late bound, the variant comes by reference.
    ASSERT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    Variant result;
    DispParams params;
    Variant args[1] = {Variant::Ref(VT_VARIANT, &good)};
    params.rgvarg = args;
    params.cArgs = 1;
    EXPECT_EQ(doc->Invoke(IQuorelDoc_Id::LoadMemoryDocument, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                          nullptr),
              S_OK);
    doc->get_RootID(&root);
    EXPECT_NE(root, 0);
    EXPECT_EQ(result.vt, VT_I4);
    // Late bound, the member's out id becomes the call's result.
    EXPECT_EQ(result.lVal, root);
}

// The engine's download entry, played by the test: it writes the local file it is given, or
// (g_swap) puts a link to another file in its place, or fails with g_result.
std::string g_given, g_remote, g_elsewhere;
// These three steer FakeDownload and count its calls. They outlive a single step, so each step
// that changes one sets it back.
bool g_swap = false;
int32_t g_result = 0;
int g_calls = 0;
// Only the local path and the remote name are kept, as these show what the control made of the
// caller's name.
int32_t FakeDownload(const char* local, const char*, const char*, const char*, int32_t, int32_t, const char* remote) {
    ++g_calls;
    g_given = local;
    g_remote = remote;
    if (g_swap) {
        // symlink fails if the path exists, so anything already there is removed first.
        unlink(local);
        EXPECT_EQ(symlink(g_elsewhere.c_str(), local), 0);
    } else {
        std::ofstream(local, std::ios::binary) << "data";
    }
    // The result is returned after the file was written, so a failing transfer leaves a file on
    // disk that the control has to remove.
    return g_result;
}

// Uses lstat, which looks at a link itself: a link counts as existing even if its target is gone.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST_F(Results, ADownloadLandsOnlyInTheDownloadFolderUnderItsBaseName) {
    Ptr<IQuorelDoc> doc = Make();
    // The user's own download folder, in the user's temporary folder.
    const std::string folder = os::folders::UserTemp() + "/downloads";
    iDOCPANE_EngineForTests()->InternetFileDownload = FakeDownload;
    g_calls = 0, g_swap = false, g_result = 0;

    ASSERT_EQ(doc->FileDownload(VN_INTERNET_PROTOCOL_HTTP, B("host").get(), nullptr, nullptr, 0, B("x").get()), S_OK);
    Bstr local;
    doc->get_InternetLocalFilename(local.put());
    EXPECT_EQ(local.Utf8(), folder + "/x");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The download folder is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The server's path goes to the engine as given; the local file takes its base name only.
    // A file of that name already there (an earlier download) is replaced, not written through.
    ASSERT_EQ(doc->FileDownload(VN_INTERNET_PROTOCOL_HTTP, B("host").get(), nullptr, nullptr, 0, B("../../x").get()),
              S_OK);
    EXPECT_EQ(g_remote, "../../x");
    EXPECT_EQ(g_given, folder + "/x");
    // The backslash separates folders as well: "..\w" gives the base name "w", so nothing appears
    // one folder up.
    ASSERT_EQ(doc->FileDownload(VN_INTERNET_PROTOCOL_HTTP, B("host").get(), nullptr, nullptr, 0, B("..\\w").get()),
              S_OK);
    EXPECT_EQ(g_given, folder + "/w");
    EXPECT_FALSE(Exists(folder + "/../w"));
    // A link planted where the file goes is replaced, and what it named stays untouched.
    g_elsewhere = Path("elsewhere");
    std::ofstream(g_elsewhere) << "mine";
    // The file from the earlier downloads must go first, or the link could not be made under its
    // name.
    unlink((folder + "/x").c_str());
    ASSERT_EQ(symlink(g_elsewhere.c_str(), (folder + "/x").c_str()), 0);
    ASSERT_EQ(doc->InternetFileDownload(B("host").get(), nullptr, nullptr, 0, B("dir/x").get()), S_OK);
    EXPECT_EQ(ReadFile(g_elsewhere), "mine");
    // Had the control written through the link, this text would be in the elsewhere file, which
    // still reads "mine".
    EXPECT_EQ(ReadFile(folder + "/x"), "data");

    // An engine that left a link in the file's place: nothing is kept, the link is removed.
    g_swap = true;
    // The engine reports success here, so -100 comes from the control's own check of what lies at
    // the local path after the transfer.
    EXPECT_EQ(doc->FileDownload(VN_INTERNET_PROTOCOL_FTP, B("host").get(), nullptr, nullptr, 0, B("y").get()), -100);
    doc->get_InternetLocalFilename(local.put());
    EXPECT_TRUE(local.IsNull());
    EXPECT_FALSE(Exists(folder + "/y"));
    EXPECT_EQ(ReadFile(g_elsewhere), "mine");
    g_swap = false;

    // A failed transfer leaves no name and no file behind.
    g_result = -5;
    // The engine's code is passed on unchanged.
    EXPECT_EQ(doc->FileDownload(VN_INTERNET_PROTOCOL_FTP, B("host").get(), nullptr, nullptr, 0, B("z").get()), -5);
    doc->get_InternetLocalFilename(local.put());
    EXPECT_TRUE(local.IsNull()) << "a download that failed leaves no name";
    EXPECT_FALSE(Exists(folder + "/z"));
    g_result = 0;

    const int before = g_calls;
    // Protocol 2 and a server name of 200 characters give -4. A remote name without a usable base
    // name gives -100: "..", "a/..", "a/" with nothing after the slash, and one of 200 characters.
    const struct {
        int32_t protocol;
        std::string server, remote;
        HRESULT hr;
    } refused[] = {{2, "host", "x", -4},
                   {0, "host", "..", -100},
                   {0, "host", "a/..", -100},
                   {0, "host", "a/", -100},
                   {0, "host", std::string(200, 'r'), -100},
                   {0, std::string(200, 's'), "x", -4}};
    for (const auto& c : refused)
        EXPECT_EQ(doc->FileDownload(c.protocol, B(c.server).get(), nullptr, nullptr, 0, B(c.remote).get()), c.hr)
            << c.remote;
    EXPECT_EQ(g_calls, before) << "refused before the engine is asked";
}

TEST_F(Results, PenTablesListAsCountThenPens) {
    Ptr<IQuorelDoc> doc = Make();
    // Lambdas without captures convert to the engine's plain function pointers, so each case can
    // set its own answer in place.
    iDOCPANE_EngineForTests()->EnumerateDocumentPens = [](int32_t* count, int32_t* pens, uint32_t) -> int32_t {
        *count = 3;
        pens[0] = 1, pens[1] = 4, pens[2] = 7;
        return 0;
    };
    Bstr text;
    EXPECT_EQ(doc->get_EnumerateDocumentPens(5, text.put()), S_OK);
    // The count comes first, then the pens, all separated by a comma and a space.
    EXPECT_EQ(text.Utf8(), "3, 1, 4, 7");
    iDOCPANE_EngineForTests()->EnumerateDocumentPens = [](int32_t* count, int32_t*, uint32_t) -> int32_t {
        *count = 100000;
        return 0;
    };
    EXPECT_EQ(doc->get_EnumerateDocumentPens(5, text.put()), S_OK) << "a count beyond the array is held to it";
    iDOCPANE_EngineForTests()->EnumerateDocumentPens = [](int32_t*, int32_t*, uint32_t) -> int32_t { return -57; };
    // An engine failure is passed on as it is and gives no text, even though the calls before had
    // filled it.
    EXPECT_EQ(doc->get_EnumerateDocumentPens(5, text.put()), -57);
    EXPECT_TRUE(text.IsNull());
    iDOCPANE_EngineForTests()->UnloadPenMappingTable = [](uint32_t, int32_t) -> int32_t { return -1; };
    // This member does not pass the engine's code on: -1 from the engine becomes -8.
    EXPECT_EQ(doc->UnloadPenMappingTable(9, VARIANT_TRUE), -8);
}

TEST_F(Results, FileTypesAndErrorTexts) {
    Ptr<IQuorelDoc> doc = Make();
    int32_t format = -1;
    EXPECT_EQ(doc->get_FileType(B(Tiff("type", 1)).get(), &format), S_OK);
    EXPECT_EQ(format, API_FF_TIFFL) << "the engine's number for a TIFF in Intel order";
    Bstr ext, text;
    EXPECT_EQ(doc->get_FormatExtension(API_FF_PDFG4M, ext.put()), S_OK);
    EXPECT_FALSE(ext.IsNull());
    EXPECT_EQ(doc->get_ErrorMessage(-45, text.put()), S_OK);
    EXPECT_EQ(text.Utf8(), ErrorText(-45));
    // A positive code gets the text of -1.
    EXPECT_EQ(doc->get_ErrorMessage(1, text.put()), S_OK);
    EXPECT_EQ(text.Utf8(), ErrorText(-1));
}

// The engine's attribute and file name entries, played by the test: a page and a layer lie
// in files of their own, and loads record what they load.
std::vector<std::string> g_attr;
// Load adds one before it hands an id out, so from 900 the first document is 901.
uint32_t g_nextDocument = 900;
int32_t NameOf(OBJ_Object* object, char* buffer, int32_t size) {
    // The name is built from the object's type number, so a page and a layer seem to lie in two
    // different files although both belong to one new document.
    snprintf(buffer, size_t(size), "/files/%d.tif", OBJ_GetTypeTrace(object, __FILE__, __LINE__));
    return 0;
}
int32_t Load(int16_t, const char* name, uint32_t* id) {
    g_attr.push_back(std::string("load ") + name);
    *id = ++g_nextDocument;
    return 0;
}
int32_t Unload(uint32_t id) {
    g_attr.push_back("unload " + std::to_string(id));
    return 0;
}
// Answers an empty attribute: length 0 and a terminated buffer. Only the id it reads from matters
// to the test.
int32_t Read(uint32_t id, const char*, int16_t, uint16_t* length, char* buffer) {
    g_attr.push_back("read " + std::to_string(id));
    *length = 0;
    buffer[0] = 0;
    return 0;
}

// The control keeps one attribute document loaded and uses it again while the requested objects
// lie in the same file. The order of loads, reads and unloads recorded in g_attr shows when it is
// replaced.
TEST_F(Results, TheAttributeDocumentServesOnlyObjectsOfItsOwnFile) {
    Ptr<IQuorelDoc> doc = Make();
    DOCPANE_Engine* e = iDOCPANE_EngineForTests();
    e->GetFilename = NameOf;
    e->LoadDocument = Load;
    e->UnloadDocument = Unload;
    e->GetUserAttribute = Read;
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t page = 0, layer = 0;
    doc->get_RootID(&page);
    doc->get_layerID(0, 1, &layer);
    // Whatever the new document and the id lookups recorded is dropped, so the list starts with
    // the first attribute read.
    g_attr.clear();
    g_nextDocument = 900;
    Bstr value;
    EXPECT_EQ(doc->get_UserAttribute(page, B("a").get(), value.put()), S_OK);
    EXPECT_EQ(doc->get_UserAttribute(page, B("b").get(), value.put()), S_OK);
    EXPECT_EQ(doc->get_UserAttribute(layer, B("c").get(), value.put()), S_OK);
    const std::string pageFile = "/files/68.tif", layerFile = "/files/69.tif";
    // Two reads from the page share document 901. The layer lies in another file, so 901 is
    // unloaded before 902 is loaded, and the two are never held together.
    const std::vector<std::string> expected = {"load " + pageFile, "read 901", "read 901", "unload 901",
                                               "load " + layerFile, "read 902"};
    EXPECT_EQ(g_attr, expected);
    EXPECT_EQ(doc->get_UserAttribute(0, B(std::string(100, 'k')).get(), value.put()), -4) << "an id beyond its field";
    g_attr.clear();
    EXPECT_EQ(doc->CloseDocument(VARIANT_FALSE), S_OK);
    // The attribute document still loaded goes with the control's document on close.
    EXPECT_EQ(g_attr, std::vector<std::string>{"unload 902"});
}

// Uses the engine's real attribute entries, unlike the test before it.
TEST_F(Results, UserAttributesGoToTheEngineWholeOrNotAtAll) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t page = 0;
    doc->get_FirstPageID(&page);
    Bstr value;
    ASSERT_EQ(doc->put_UserAttribute(page, B("note").get(), B("hello").get()), S_OK);
    EXPECT_EQ(doc->get_UserAttribute(page, B("note").get(), value.put()), S_OK);
    EXPECT_EQ(value.Utf8(), "hello");
    // The engine's length field is 16 bits: a longer text would arrive cut or negative.
    EXPECT_EQ(doc->put_UserAttribute(page, B("note").get(), B(std::string(40000, 'v')).get()), -4);
    EXPECT_EQ(doc->get_UserAttribute(page, B("note").get(), value.put()), S_OK);
    EXPECT_EQ(value.Utf8(), "hello");
    // A missing attribute gives S_FALSE and a null string, which keeps it apart from one stored
    // with an empty text.
    EXPECT_EQ(doc->get_UserAttribute(page, B("missing").get(), value.put()), S_FALSE);
    EXPECT_TRUE(value.IsNull());
}

TEST_F(Results, TheReadOnlyModificationsFlagReadsAsABoolean) {
    Ptr<IQuorelDoc> doc = Make();
    // Any value but 0 reads back as 1. Even VARIANT_TRUE, which is -1, does not come back as
    // itself, so a caller should compare with 0 and not with VARIANT_TRUE.
    const struct {
        VARIANT_BOOL put;
        VARIANT_BOOL read;
    } cases[] = {{VARIANT_TRUE, 1}, {0, 0}, {7, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(doc->put_ReadOnlyModsFlag(c.put), S_OK) << c.put;
        // A value that no case expects, so a get that writes nothing is noticed.
        VARIANT_BOOL got = -2;
        EXPECT_EQ(doc->get_ReadOnlyModsFlag(&got), S_OK);
        EXPECT_EQ(got, c.read) << c.put;
    }
    doc->put_ReadOnlyModsFlag(0);
    // Without a document the dirty state is clean and the root 0, both answered.
    int32_t state = 0, root = -1;
    EXPECT_EQ(doc->get_DocumentDirtyStatus(&state), S_OK);
    EXPECT_EQ(state, VN_STATE_CLEAN);
    EXPECT_EQ(doc->get__RootID(&root), S_OK);
    EXPECT_EQ(root, 0);
}

TEST_F(Results, ThumbnailsAreOneTo320PixelsASide) {
    Ptr<IQuorelDoc> doc = Make();
    // Static, because a lambda without captures can use it and still convert to a function
    // pointer. It is set to 0 apart from its definition, since a repeated run of the test would
    // find the old count.
    static int calls = 0;
    calls = 0;
    iDOCPANE_EngineForTests()->CreatePreviewFile = [](uint32_t, int16_t, int16_t, int32_t, int32_t, int16_t,
                                                      const char*) -> int32_t { return ++calls, 0; };
    // The limits hold for each side by itself: 0, -5 and 321 are refused even with the other side
    // at 10, while 1 and 320 are still accepted in either place.
    const struct {
        int16_t x, y;
        HRESULT hr;
    } cases[] = {{0, 10, -4}, {10, 321, -4}, {-5, 10, -4}, {1, 320, S_OK}, {320, 1, S_OK}};
    for (const auto& c : cases)
        EXPECT_EQ(doc->CreateThumbnailFile(5, c.x, c.y, VARIANT_TRUE, API_FF_PNG, B(Path("t.png")).get()), c.hr)
            << c.x << "x" << c.y;
    // Of the five requests only the two accepted ones reached the engine, so the size is checked
    // before the engine is called.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace dptest
