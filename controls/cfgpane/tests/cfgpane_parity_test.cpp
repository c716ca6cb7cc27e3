// The default interface against the feature interfaces it forwards to: each pair of calls
// makes the same engine calls (recorded behind seams) and gives the same answer and values.
#include "cfgpane_fixture.h"

#include <functional>
#include <vector>

namespace {

using namespace cfgtest;

// The seam lambdas capture nothing, so what they record has to live in a global. It outlasts a
// pair, which is why the loop at the end of the parity test clears it before running either half.
std::vector<std::string> g_log;

// Returning nothing lets a seam write "return Log(...), 0": the comma operator records the call
// first and then yields the engine code as the lambda's result.
void Log(std::string s) { g_log.push_back(std::move(s)); }
// Integers go through double as well, so 5 becomes "5.000000" whatever its width. The fixed six
// decimals also keep joined numbers apart: -1 and 5 give "-1.0000005.000000". A difference smaller
// than the sixth decimal does not show in the log.
std::string N(double v) { return std::to_string(v); }

// Replaces engine entries with lambdas that write their name and arguments to the log. The getters
// also fill their out values, so a wrong argument can surface in the text a pair compares as well
// as in the log. Pairs whose members reach none of these entries are compared by answer and text
// alone.
void RecordEverything(EngineEntries& e) {
    e.setStampString = [](int32_t o, int16_t p, const char* t) { return Log("setStampString " + N(o) + N(p) + t), 0; };
    // The text carries the place that was asked for: place 4 gives "stamp4". The buffer size
    // bounds the write and stays out of the log.
    e.getStampString = [](int32_t o, int16_t p, int16_t n, char* b) {
        snprintf(b, size_t(n), "stamp%d", p);
        return Log("getStampString " + N(o) + N(p)), 0;
    };
    e.setStampFont = [](int32_t o, int16_t t, const char* f, double s, int32_t u, int32_t c) {
        return Log("setStampFont " + N(o) + N(t) + f + N(s) + N(u) + N(c)), 0;
    };
    // The font is the same at every call, so a member that reads it before writing part of it back
    // starts from equal values in both halves of a pair.
    e.getStampFont = [](int32_t o, int16_t t, int16_t n, char* f, double* s, int32_t* u, int32_t* c) {
        snprintf(f, size_t(n), "Font");
        *s = 2, *u = 5, *c = 7;
        return Log("getStampFont " + N(o) + N(t)), 0;
    };
    e.setStampParameter = [](int32_t o, int16_t s, int16_t p, int32_t v) {
        return Log("setStampParameter " + N(o) + N(s) + N(p) + N(v)), 0;
    };
    // The value handed back is the parameter number itself, so a getter that asks for a different
    // parameter also receives a different value.
    e.getStampParameter = [](int32_t o, int16_t s, int16_t p, int32_t* v) {
        *v = p;
        return Log("getStampParameter " + N(o) + N(s) + N(p)), 0;
    };
    // Answers a failure code where the other entries answer 0, so a pair that gets here compares
    // how a refusal is passed on and not just success.
    e.setCommandString = [](int32_t c, int32_t p, const char* t, int32_t r) {
        return Log("setCommandString " + N(c) + N(p) + t + N(r)), -6;
    };
}

// One row of the comparison. Each half returns the HRESULT to compare and may write the values it
// read into the string; a row without values leaves it empty on both sides, and two empty strings
// compare equal.
struct Pair {
    const char* name;
    std::function<HRESULT(IQuorelConfiguration*, std::string*)> byDefault;
    // The lambdas stored here ignore the object they are given and call through the interface
    // pointers captured in the test, so that the call is made on the feature interface.
    std::function<HRESULT(Configuration*, std::string*)> byFeature;
};

// Null gets a text of its own, so a half that returns a null string does not pass for one that
// returns an empty string.
std::string S(BSTR b) { return b ? BstrToUtf8(b) : "(null)"; }

// Both halves run on the same control, one after the other, so the second starts from whatever the
// first left behind. A row therefore has to give the same result when run twice, for example by
// putting a value before reading it back. A new row that counts up or toggles would fail although
// both interfaces behave alike.
TEST_F(ConfigurationTest, DefaultMembersMatchTheirFeatureInterfaces) {
    // The seams have to be in place before the first pair runs, otherwise its calls would reach
    // the engine entries without leaving a trace in the log.
    RecordEverything(Engine());
    // Goes down to the implementing class once, so that the conversions below can pick its
    // interface bases without a query. These are plain pointers that take no reference: they are
    // valid as long as control_ holds the object.
    auto* self = static_cast<Configuration*>(control_.get());
    IINIColdFormatting* cold = self;
    IINIConfiguration* ini = self;
    IINIFilePreferences* files = self;
    IMaskTable* masks = self;
    IINIStampPreferences* stamps = self;
    IINIVectorPens* pens = self;
    ILanguages* langs = self;
    // Generic, so int16_t, int32_t, double and VARIANT_BOOL each reach a fitting to_string: a true
    // VARIANT_BOOL prints as "-1".
    auto num = [](auto v) { return std::to_string(v); };
    // Many rows fold several calls into one result. Values and secondary answers are joined in the
    // text, while some rows add HRESULTs: "EmbeddedPenSetting put" tries 3 and 16, both refused
    // with -4, so the default half answers -8. Out variables start at marks such as 5, -1 or -3,
    // so a getter that leaves its argument alone shows up too. Both halves of a row need the same
    // arguments and start values, since a difference there would look like a difference between
    // the interfaces.
    const Pair pairs[] = {
        {"CharactersPerInch",
         [&](auto* c, auto* o) { c->put_CharactersPerInch(12); int16_t v = 0; HRESULT h = c->get_CharactersPerInch(&v); *o = num(v); return h; },
         [&](auto*, auto* o) { cold->put_CharactersPerInch(12); int16_t v = 0; HRESULT h = cold->get_CharactersPerInch(&v); *o = num(v); return h; }},
        {"ColdOrientation",
         [&](auto* c, auto* o) { HRESULT h = c->put_ColdOrientation(1); int32_t v = 0; c->get_ColdOrientation(&v); *o = num(v); return h; },
         [&](auto*, auto* o) { HRESULT h = cold->put_ColdOrientation(1); int32_t v = 0; cold->get_ColdOrientation(&v); *o = num(v); return h; }},
        {"LeftOffset",
         [&](auto* c, auto* o) { c->put_LeftOffset(0.25); double v = 0; HRESULT h = c->get_LeftOffset(&v); *o = num(v); return h; },
         [&](auto*, auto* o) { cold->put_LeftOffset(0.25); double v = 0; HRESULT h = cold->get_LeftOffset(&v); *o = num(v); return h; }},
        {"OverlayType",
         [&](auto* c, auto* o) { HRESULT h = c->put_OverlayType(2); int32_t v = 0; c->get_OverlayType(&v); *o = num(v); return h; },
         [&](auto*, auto* o) { HRESULT h = cold->put_OverlayType(2); int32_t v = 0; cold->get_OverlayType(&v); *o = num(v); return h; }},
        {"VectorLoadRasterMapping",
         [&](auto* c, auto* o) { c->put_VectorLoadRasterMapping(-1); VARIANT_BOOL v = 0; HRESULT h = c->get_VectorLoadRasterMapping(&v); *o = num(v); return h; },
         [&](auto*, auto* o) { files->put_VectorLoadRasterMapping(-1); VARIANT_BOOL v = 0; HRESULT h = files->get_VectorLoadRasterMapping(&v); *o = num(v); return h; }},
        {"DefaultMaskTable",
         [&](auto* c, auto* o) { int32_t v = 5; HRESULT h = c->get_DefaultMaskTable(9, &v); *o = num(v) + num(c->put_DefaultMaskTable(9, 1)); return h; },
         [&](auto*, auto* o) { int32_t v = 5; HRESULT h = masks->get_DefaultMaskTable(9, &v); *o = num(v) + num(masks->put_DefaultMaskTable(9, 1)); return h; }},
        {"MaskTables",
         [&](auto* c, auto* o) { int16_t n = -1; HRESULT h = c->get_AvailableMaskTables(&n); Bstr l; *o = num(n) + num(c->get_MaskTableLabel(77, l.put())) + num(c->UnloadMaskTable(77)) + num(c->LoadMaskTableFile(nullptr)); return h; },
         [&](auto*, auto* o) { int16_t n = -1; HRESULT h = masks->get_AvailableMaskTables(&n); Bstr l; *o = num(n) + num(masks->get_MaskTableLabel(77, l.put())) + num(masks->UnloadMaskTable(77)) + num(masks->LoadMaskTableFile(nullptr)); return h; }},
        {"StampString",
         [&](auto* c, auto* o) { Bstr v; HRESULT h = c->get_StampString(5, v.put()); *o = S(v.get()) + num(c->put_StampString(6, Bstr("t").get())); return h; },
         [&](auto*, auto* o) { Bstr v; HRESULT h = stamps->get_StampString(5, v.put()); *o = S(v.get()) + num(stamps->put_StampString(6, Bstr("t").get())); return h; }},
        {"StampVisibility",
         [&](auto* c, auto* o) { VARIANT_BOOL a = 0, b = 0; c->get_StampVisibilityInPrint(&a); c->get_StampVisibilityInWindow(&b); *o = num(a) + num(b); c->put_StampVisibilityInPrint(-1); return c->put_StampVisibilityInWindow(0); },
         [&](auto*, auto* o) { VARIANT_BOOL a = 0, b = 0; stamps->get_StampVisibilityInPrint(&a); stamps->get_StampVisibilityInWindow(&b); *o = num(a) + num(b); stamps->put_StampVisibilityInPrint(-1); return stamps->put_StampVisibilityInWindow(0); }},
        {"SetStampFont (slot 106)",
         [&](auto* c, auto*) { return c->SetStampFont(Bstr("F").get(), 3, 5, 9); },
         [&](auto*, auto*) { return stamps->SetStampFont(Bstr("F").get(), 3, 5, 9); }},
        {"VectorPenColor",
         [&](auto* c, auto* o) { c->put_VectorPenColor(3, 0x112233); int32_t v = 0; HRESULT h = c->get_VectorPenColor(3, &v); *o = num(v); return h; },
         [&](auto*, auto* o) { pens->put_VectorPenColor(3, 0x112233); int32_t v = 0; HRESULT h = pens->get_VectorPenColor(3, &v); *o = num(v); return h; }},
        {"VectorPenWidth and pattern",
         [&](auto* c, auto* o) { c->put_VectorPenWidth(3, 5, 2.0); c->SetVectorPenPattern(3, 1, 2.0, -1, -1, -1); double v = 0; HRESULT h = c->get_VectorPenWidth(3, 1, &v); *o = num(v); return h; },
         [&](auto*, auto* o) { pens->put_VectorPenWidth(3, 5, 2.0); pens->SetVectorPenPattern(3, 1, 2.0, -1, -1, -1); double v = 0; HRESULT h = pens->get_VectorPenWidth(3, 1, &v); *o = num(v); return h; }},
        {"SetVectorPen (slot 107)",
         [&](auto* c, auto*) { return c->SetVectorPen(3, 1, 1.0, 7, 0, 0, 0, 0, 0) + c->SetVectorPen(300, 1, 1, 1, 0, 0, 0, 0, 0); },
         [&](auto*, auto*) { return pens->SetVectorPen(3, 1, 1.0, 7, 0, 0, 0, 0, 0) + pens->SetVectorPen(300, 1, 1, 1, 0, 0, 0, 0, 0); }},
        {"EmbeddedPenSetting put",
         [&](auto* c, auto*) { return c->put_EmbeddedPenSetting(3) + c->put_EmbeddedPenSetting(16); },
         [&](auto*, auto*) { return pens->put_EmbeddedPenSetting(3) + pens->put_EmbeddedPenSetting(16); }},
        {"LoadPenSettings",
         [&](auto* c, auto*) { return c->LoadPenSettings(Bstr("").get()); },
         [&](auto*, auto*) { return pens->LoadPenSettings(Bstr("").get()); }},
        {"CommandMenuLabel",
         [&](auto* c, auto*) { return c->put_CommandMenuLabel(1, nullptr, 77, Bstr("L").get()); },
         [&](auto*, auto*) { return langs->put_CommandMenuLabel(1, nullptr, 77, Bstr("L").get()); }},
        {"Languages",
         [&](auto* c, auto* o) { Bstr a, b, s; c->GetAvailableLanguages(a.put()); c->get_CurrentLanguage(b.put()); HRESULT h = c->get_LanguageString(0, 31999, s.put()); *o = S(a.get()) + S(b.get()) + num(c->put_CurrentLanguage(Bstr("none").get())) + num(c->UnregisterLanguageTable(55)); return h; },
         [&](auto*, auto* o) { Bstr a, b, s; langs->GetAvailableLanguages(a.put()); langs->get_CurrentLanguage(b.put()); HRESULT h = langs->get_LanguageString(0, 31999, s.put()); *o = S(a.get()) + S(b.get()) + num(langs->put_CurrentLanguage(Bstr("none").get())) + num(langs->UnregisterLanguageTable(55)); return h; }},
        {"RegisterLanguageTable",
         [&](auto* c, auto* o) { int32_t id = -3; HRESULT h = c->RegisterLanguageTable(Bstr("/nowhere/at/all").get(), Bstr("*.msg").get(), &id); *o = num(id); return h; },
         [&](auto*, auto* o) { int32_t id = -3; HRESULT h = langs->RegisterLanguageTable(Bstr("/nowhere/at/all").get(), Bstr("*.msg").get(), &id); *o = num(id); return h; }},
        {"MinOutputTextWidth and banner",
         [&](auto* c, auto*) { return c->put_MinOutputTextWidth(9, 1.0) + c->SetBannerPrintOptions(9, 1, 7, Bstr("A").get(), Bstr("B").get(), 0); },
         [&](auto*, auto*) { return ini->put_MinOutputTextWidth(9, 1.0) + ini->SetBannerPrintOptions(9, 1, 7, Bstr("A").get(), Bstr("B").get(), 0); }},
        {"SaveEmbeddedFonts and ini values",
         [&](auto* c, auto* o) { Variant v; HRESULT h = c->GetIniValue(2, &v); *o = num(v.iVal) + num(c->SetIniValue(5, 0, Variant::I2(1))) + num(c->SaveEmbeddedFonts(-1, 0)); return h; },
         [&](auto*, auto* o) { Variant v; HRESULT h = ini->GetIniValue(2, &v); *o = num(v.iVal) + num(ini->SetIniValue(5, 0, Variant::I2(1))) + num(ini->SaveEmbeddedFonts(-1, 0)); return h; }},
    };
    for (const Pair& p : pairs) {
        std::string a, b;
        g_log.clear();
        HRESULT ha = p.byDefault(control_.get(), &a);
        // Copied before the log is cleared for the second half; after that, the global holds the
        // feature interface's calls and this copy the default interface's.
        std::vector<std::string> logA = g_log;
        g_log.clear();
        HRESULT hb = p.byFeature(self, &b);
        // The row's name goes into the message because every row fails at these same lines.
        EXPECT_EQ(ha, hb) << p.name;
        EXPECT_EQ(a, b) << p.name;
        // Comparing whole vectors covers the number and order of the engine calls as well as their
        // arguments. Two empty logs are equal, so a row that reaches no seam passes here.
        EXPECT_EQ(logA, g_log) << p.name;
    }
}

// The parity row covers the put alone; here both getters are checked against a known number
// instead of against each other, which would not notice two getters that are wrong in the same
// way.
TEST_F(ConfigurationTest, BothEmbeddedPenGetsReadTheStoredFlags) {
    Ptr<IINIVectorPens> pens = As<IINIVectorPens>(IID_IINIVectorPens);
    ASSERT_EQ(pens->put_EmbeddedPenSetting(240), S_OK);
    // Both start at 0, so the 240 expected below can come only from the getters.
    int32_t a = 0, b = 0;
    ASSERT_EQ(pens->get_EmbeddedPenSetting(&a), S_OK);
    ASSERT_EQ(control_->get_EmbeddedPenSetting(&b), S_OK);
    EXPECT_EQ(a, 240);
    EXPECT_EQ(b, 240);
    // A null out pointer is answered with E_POINTER through either interface.
    EXPECT_EQ(pens->get_EmbeddedPenSetting(nullptr), E_POINTER);
    EXPECT_EQ(control_->get_EmbeddedPenSetting(nullptr), E_POINTER);
}

} // namespace
