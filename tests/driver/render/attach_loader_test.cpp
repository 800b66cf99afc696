// The attach loader: the default input paper asked of TRAXQELU, the default OEMDEV built with it, and what
// is left when the library or the description file is missing.
#include "oemdev_builder.h"
#include "render_fixture.h"
#include "render_state.h"

DRIVER_EXPORT HRESULT WINAPI DllGetClassObject(const CLSID& rclsid, REFIID riid, void** ppv);

using namespace rendertest;

namespace {

int32_t PaperId(const char* keyword) {
  for (const PaperSizeItem* row = RenderDeviceDescription()->PaperSizeList; row && row->szKeyword[0]; ++row)
    if (std::strcmp(row->szKeyword, keyword) == 0) return row->nValue;
  return -2;
}

void LoadFrom(const std::filesystem::path& dir) {
  auto folder = U16(dir) + u"/";
  LoadRenderPluginVdfFrom(W(folder));
}

TEST(AttachLoader, DefaultPaperComesFromTheUserInterfaceLibraryOrTheSection) {
  tn47test::TempDir dir;
  std::filesystem::copy_file(tn47test::DriverDir() / "TRAXQELD.VDF", dir.path() / "TRAXQELD.VDF");
  LoadFrom(dir.path());  // no TRAXQELU beside it: the section's default paper (A4)
  ASSERT_NE(RenderDeviceDescription(), nullptr);
  EXPECT_EQ(RenderDefaultInPaperId(), PaperId("A4"));
  UnloadRenderPlugin();

  std::filesystem::copy_file(tn47test::DriverDir().parent_path() / "test-fixtures" / "render" / "TRAXQELU.DLL",
                             dir.path() / "TRAXQELU.DLL");
  LoadFrom(dir.path());
  EXPECT_EQ(RenderDefaultInPaperId(), PaperId("A3"));
  EXPECT_EQ(DefaultOEMDEV().nPaperSize, PaperId("A3"));
  UnloadRenderPlugin();
}

TEST(AttachLoader, WithoutADescriptionFileTheBuiltInDescriptionServes) {
  tn47test::TempDir dir;
  LoadFrom(dir.path());
  EXPECT_NE(RenderDeviceDescription(), nullptr);
  EXPECT_EQ(RenderDefaultInPaperId(), -1);
  UnloadRenderPlugin();
  EXPECT_EQ(RenderDeviceDescription(), nullptr);
}

// An attach that could not build the device description (memory ran out) leaves a library that creates no
// plug-in: every device context path reads the description. With one, the same factory creates it.
TEST(AttachLoader, WithoutADescriptionNoPluginIsCreated) {
  UnloadRenderPlugin();
  ASSERT_EQ(RenderDeviceDescription(), nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  void* object = &factory;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, &object), E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);

  tn47test::TempDir dir;
  LoadFrom(dir.path());
  ASSERT_NE(RenderDeviceDescription(), nullptr);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemPS2, &object), S_OK);
  ASSERT_NE(object, nullptr);
  static_cast<IPrintOemPS2*>(object)->Release();
  factory->Release();
  UnloadRenderPlugin();
}

}  // namespace
