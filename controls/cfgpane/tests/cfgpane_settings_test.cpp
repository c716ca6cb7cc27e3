// The settings-file interfaces over the engine: COLD formatting in any locale, the hotspot
// prompt flag, mask tables and their events, and what a settings write keeps of the file.
#include "cfgpane_fixture.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace cfgtest;

// A locale whose decimal separator is a comma, made in `dir` when the system has none.
bool GermanNumbers(const std::string& dir) {
    if (setlocale(LC_ALL, "de_DE.UTF-8")) return true;
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST_F(ConfigurationTest, ColdOffsetsAreWrittenWithThreeDecimalsInAnyLocale) {
    Ptr<IINIColdFormatting> cold = As<IINIColdFormatting>(IID_IINIColdFormatting);
    ASSERT_TRUE(cold);
    for (bool german : {false, true}) {
        if (german && !GermanNumbers(dir_)) GTEST_SKIP() << "no locale with a decimal comma";
        if (german) ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
        ASSERT_EQ(cold->put_LeftOffset(german ? 2.71828 : 1.23456), S_OK);
        double v = 0;
        ASSERT_EQ(cold->get_LeftOffset(&v), S_OK);
        EXPECT_DOUBLE_EQ(v, german ? 2.718 : 1.235);
        ASSERT_EQ(control_->put_TopOffset(0.5), S_OK);
        ASSERT_EQ(control_->get_TopOffset(&v), S_OK);
        EXPECT_DOUBLE_EQ(v, 0.5);
    }
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    auto* c = static_cast<CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, 0));
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->leftOffset, 2.718);
}

TEST_F(ConfigurationTest, ColdValuesAreCheckedAndConverted) {
    int32_t v = 0;
    EXPECT_EQ(control_->put_ColdOrientation(vx::cfgpane::VN_ORIENT_BEST_FIT), -4);
    ASSERT_EQ(control_->put_ColdOrientation(vx::cfgpane::VN_ORIENT_PORTRAIT), S_OK);
    auto* c = static_cast<CFG_ColdSettings*>(CFG_GetDefaults(CFG_COLD, 0));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->orientation, 1) << "the engine's portrait";
    ASSERT_EQ(control_->get_ColdOrientation(&v), S_OK);
    EXPECT_EQ(v, vx::cfgpane::VN_ORIENT_PORTRAIT);
    EXPECT_EQ(control_->put_Units(vx::cfgpane::VN_UNITS_CM), -4);
    ASSERT_EQ(control_->put_Units(vx::cfgpane::VN_UNITS_MM), S_OK);
    ASSERT_EQ(control_->get_Units(&v), S_OK);
    EXPECT_EQ(v, vx::cfgpane::VN_UNITS_MM);
    EXPECT_EQ(control_->put_CharactersPerInch(-1), -4);
    ASSERT_EQ(control_->put_LinesPerInch(6), S_OK);
    int16_t lines = 0;
    ASSERT_EQ(control_->get_LinesPerInch(&lines), S_OK);
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(control_->put_OverlayType(3), -4);
    // A name longer than the numbers' field comes back whole.
    std::string longName = dir_ + "/overlays/a-rather-long-overlay-name.txt";
    Bstr name{std::string_view(longName)};
    ASSERT_EQ(control_->put_OverlayFilename(name.get()), S_OK);
    Bstr back;
    ASSERT_EQ(control_->get_OverlayFilename(back.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(back.get()), longName);
    EXPECT_EQ(control_->put_OverlayFilename(nullptr), -4);
}

TEST_F(ConfigurationTest, HotspotPromptFlagTakesShortsAndReferencedVariants) {
    Ptr<IINIConfiguration> ini = As<IINIConfiguration>(IID_IINIConfiguration);
    ASSERT_TRUE(ini);
    Variant v = Variant::I4(0x10001); // spare bytes set, the 16-bit value 1
    v.vt = VT_I2;
    ASSERT_EQ(ini->SetIniValue(2, VARIANT_FALSE, v), S_OK);
    Variant out;
    ASSERT_EQ(ini->GetIniValue(2, &out), S_OK);
    EXPECT_EQ(out.vt, VT_I2);
    EXPECT_EQ(out.iVal, 1);
    Variant zero = Variant::I4(0x70000);
    zero.vt = VT_I2;
    ASSERT_EQ(ini->SetIniValue(2, VARIANT_FALSE, zero), S_OK);
    ASSERT_EQ(ini->GetIniValue(2, &out), S_OK);
    EXPECT_EQ(out.iVal, 0) << "only the 16-bit value counts";
    Variant inner = Variant::I4(5);
    ASSERT_EQ(ini->SetIniValue(2, VARIANT_FALSE, Variant::Ref(VT_VARIANT, &inner)), S_OK);
    ASSERT_EQ(ini->GetIniValue(2, &out), S_OK);
    EXPECT_EQ(out.iVal, 1);
    Variant before = out;
    EXPECT_EQ(ini->SetIniValue(2, VARIANT_FALSE, Variant::I4(0)), -4);
    EXPECT_EQ(ini->SetIniValue(3, VARIANT_FALSE, Variant::I2(0)), -4);
    EXPECT_EQ(ini->GetIniValue(1, &out), -4);
    EXPECT_EQ(out.iVal, before.iVal);
}

// Mask table files: tables chained by the position of the next one.
void Put32(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(uint32_t(v) >> (8 * i));
}
std::string MaskFile(const std::vector<std::string>& labels) {
    std::string file("|$$'J\0\0\0", 8);
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string body(148, '\0');
        Put32(body, 0, 148);
        body[4] = char(10 * i);
        body[6] = char(250);
        Put32(body, 40, 2);
        body[144] = 1, body[145] = 2, body[146] = 3;
        std::string h(72, '\0');
        memcpy(&h[0], labels[i].data(), labels[i].size());
        Put32(h, 44, 1);
        Put32(h, 48, i + 1 < labels.size() ? int32_t(file.size() + h.size() + body.size()) : 0);
        Put32(h, 60, int32_t(body.size()));
        h[64] = 1;
        file += h + body;
    }
    return file;
}

// Records the events, and what the member had done when each came.
class MaskSink final : public Object, public IDispatch {
public:
    explicit MaskSink(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT GetTypeInfoCount(uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR* const*, uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, const IID&, LCID, uint16_t, DispParams* p, Variant*, ExcepInfo*, uint32_t*) override {
        if (id == 1 && p && p->cArgs == 1) ids.push_back(p->rgvarg[0].lVal);
        return S_OK;
    }
    std::vector<int32_t> ids;

private:
    void* Lookup(const IID& iid) override { return iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
};

TEST_F(ConfigurationTest, MaskTablesReportEachIdBeforeTheMemberReturns) {
    std::string path = dir_ + "/three.msk";
    {
        std::ofstream f(path, std::ios::binary);
        f << MaskFile({"View", "Print", "Raster"});
    }
    Ptr<os::activex::IConnectionPointContainer> cpc = control_.As<os::activex::IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_TRUE(cpc);
    Ptr<os::activex::IConnectionPoint> cp;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_IQuorelConfigurationEvents, cp.put()), S_OK);
    Ptr<IDispatch> sinkRef;
    ASSERT_EQ(CreateObject<MaskSink>(nullptr, IID_IDispatch, sinkRef.put_void()), S_OK);
    auto* sink = static_cast<MaskSink*>(sinkRef.get());
    uint32_t cookie = 0;
    ASSERT_EQ(cp->Advise(sinkRef.get(), &cookie), S_OK);

    Ptr<IMaskTable> masks = As<IMaskTable>(IID_IMaskTable);
    Bstr name{std::string_view(path)};
    ASSERT_EQ(masks->LoadMaskTableFile(name.get()), S_OK);
    ASSERT_EQ(sink->ids.size(), 3u);
    std::vector<int32_t> loaded = sink->ids;
    Bstr label;
    ASSERT_EQ(masks->get_MaskTableLabel(loaded[1], label.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(label.get()), "Print");

    sink->ids.clear();
    int16_t count = 0;
    ASSERT_EQ(control_->get_AvailableMaskTables(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sink->ids, loaded);

    int32_t table = 0;
    EXPECT_EQ(masks->put_DefaultMaskTable(4, loaded[0]), -56);
    EXPECT_EQ(masks->put_DefaultMaskTable(vx::cfgpane::VN_MASKTABLE_TYPE_PRINT, 999999), -55);
    ASSERT_EQ(masks->put_DefaultMaskTable(vx::cfgpane::VN_MASKTABLE_TYPE_PRINT, loaded[2]), S_OK);
    ASSERT_EQ(masks->get_DefaultMaskTable(vx::cfgpane::VN_MASKTABLE_TYPE_PRINT, &table), S_OK);
    EXPECT_EQ(table, loaded[2]);
    for (int32_t id : loaded) EXPECT_EQ(control_->UnloadMaskTable(id), S_OK);
    EXPECT_EQ(masks->UnloadMaskTable(loaded[0]), -55);
    cp->Unadvise(cookie);
}

TEST_F(ConfigurationTest, ASettingsWriteKeepsLinesItCannotReadAndIsAtomic) {
    const std::string kept = "[WATERMARK]\nthis line is not a key\n;; a note\n[Other]\n\x01odd=\xff\n";
    {
        std::ofstream f(SettingsFile(), std::ios::binary);
        f << kept;
    }
    Ptr<IINIConfiguration> ini = As<IINIConfiguration>(IID_IINIConfiguration);
    Bstr font{std::string_view("Arial")}, text{std::string_view("first banner")};
    ASSERT_EQ(ini->SetBannerPrintOptions(vx::cfgpane::VN_POSN_TOP_CENTER, 12, vx::cfgpane::VN_UNITS_POINTS,
                                         font.get(), text.get(), VARIANT_TRUE),
              S_OK);
    std::string after = ReadSettings();
    for (const char* line : {"this line is not a key", ";; a note", "\x01odd=\xff", "[Other]"})
        EXPECT_NE(after.find(line), std::string::npos) << line;
    EXPECT_NE(after.find("first banner"), std::string::npos);

    // A writer killed at any moment leaves one whole version or the other.
    const std::string oldFile = after;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Bstr second{std::string_view("second banner")};
        for (int i = 0;; ++i) {
            ini->SetBannerPrintOptions(vx::cfgpane::VN_POSN_TOP_CENTER, 12, vx::cfgpane::VN_UNITS_POINTS, font.get(),
                                       i % 2 ? text.get() : second.get(), VARIANT_TRUE);
            if (i == 3 && write(ready[1], "x", 1) != 1) _exit(1);
        }
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    std::string left = ReadSettings();
    std::string newFile = oldFile;
    newFile.replace(newFile.find("first banner"), 12, "second banner");
    EXPECT_TRUE(left == oldFile || left == newFile) << left;
}

} // namespace
