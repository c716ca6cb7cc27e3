// The library's side of the connection manager against one that fills every buffer to its
// last byte without a terminator: each text the library takes is cut inside its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odma_module.h"
#include "os/module.h"
#include "os/odma.h"

namespace {

namespace dm = os::odma;

// The buffer sizes the library passes are the interface's; this manager trusts them.
int32_t Fill(char* buffer, size_t size) {
    memset(buffer, 'A', size);
    return dm::kSuccess;
}
int32_t Select(uint32_t, char* id, uint32_t*) { return Fill(id, dm::kIdBytes); }
int32_t Open(uint32_t, uint32_t, const char*, char* file) { return Fill(file, dm::kIdBytes); }
int32_t Save(uint32_t, const char*, char* id) { return Fill(id, dm::kIdBytes); }
int32_t New(uint32_t, char* id, uint32_t, const char*, const char*) { return Fill(id, dm::kIdBytes); }
int32_t SaveAs(uint32_t, const char*, char* id, const char*, void*, void*) { return Fill(id, dm::kIdBytes); }
int32_t Info(uint32_t, const char*, uint16_t, char* data, uint16_t length) { return Fill(data, length); }

const os::module::OrdinalEntry kFilling[] = {
    {dm::kOrdSelectDoc, reinterpret_cast<void*>(&Select)}, {dm::kOrdOpenDoc, reinterpret_cast<void*>(&Open)},
    {dm::kOrdSaveDoc, reinterpret_cast<void*>(&Save)},     {dm::kOrdNewDoc, reinterpret_cast<void*>(&New)},
    {dm::kOrdSaveAs, reinterpret_cast<void*>(&SaveAs)},    {dm::kOrdGetDocInfo, reinterpret_cast<void*>(&Info)},
    {0, nullptr},
};

TEST(OdmaManagerTexts, EveryTextIsCutInsideItsBuffer) {
    // The stand-in's own table is put back afterwards.
    const os::Handle real = os::module::LoadLibrary("/ODMA32.DLL");
    ASSERT_NE(real, 0u);
    void* kept = os::module::GetProcAddress(real, os::module::kOrdinalTable);
    ASSERT_NE(kept, nullptr);
    os::module::FreeLibrary(real);
    os::module::SetSystemEntry("ODMA32.DLL", os::module::kOrdinalTable, const_cast<os::module::OrdinalEntry*>(kFilling));
    vx::odma::State() = vx::odma::OdmaState{};
    ASSERT_TRUE(vx::odma::BindManager());
    vx::odma::State().handle = 1;
    std::string id, file, newId;
    EXPECT_EQ(vx::odma::SelectDoc(&id), 0);
    EXPECT_EQ(id, std::string(dm::kIdBytes - 1, 'A'));
    EXPECT_EQ(vx::odma::OpenDoc(vx::odma::kForEditing, "::ODMA\\VXDMS\\1", &file), 0);
    EXPECT_EQ(file.size(), dm::kIdBytes - 1);
    EXPECT_EQ(vx::odma::SaveDoc("::ODMA\\VXDMS\\1", &newId), 0);
    EXPECT_EQ(newId.size(), dm::kIdBytes - 1);
    EXPECT_EQ(vx::odma::NewDoc("Tiff", &newId), 0);
    EXPECT_EQ(newId.size(), dm::kIdBytes - 1);
    EXPECT_EQ(vx::odma::SaveAs("::ODMA\\VXDMS\\1", "Tiff", &newId), 0);
    EXPECT_EQ(newId.size(), dm::kIdBytes - 1);
    EXPECT_EQ(vx::odma::DocumentName("::ODMA\\VXDMS\\1"), std::string(dm::kNameBytes - 1, 'A'));
    // An id the library would have to cut is never handed on.
    EXPECT_EQ(vx::odma::OpenDoc(vx::odma::kForEditing, std::string(dm::kIdBytes, '1'), &file), vx::odma::kFailed);
    if (vx::odma::State().manager.module) os::module::FreeLibrary(vx::odma::State().manager.module);
    vx::odma::State() = vx::odma::OdmaState{};
    os::module::SetSystemEntry("ODMA32.DLL", os::module::kOrdinalTable, kept);
}

} // namespace
