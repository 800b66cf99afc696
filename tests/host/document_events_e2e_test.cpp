// The UI plug-in's document events as the host sends them on a job of the real rendering plug-in: the event
// filter, the device-context check, the start of the document and the hand-over of a form file at a page.
#include <gtest/gtest.h>
#include <platform/store_control.h>
#include <platform/win32.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "driver_tables.h"
#include "host_fixture.h"
#include "job_events.h"
#include "ps_job_writer.h"
#include "ui_host.h"
#include "user_auth_store.h"

namespace {

namespace fs = std::filesystem;
using hosttest::U16;

class DocumentEventsTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::string error;
    // The company name of the driver folder, for the per-user key this process reads.
    ASSERT_TRUE(tables_.Load(U16(tn47test::DriverDir()), &error)) << error;
    ASSERT_TRUE(ui_.Load(U16(tn47test::DriverDir()))) << ui_.error();
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(WSTR("TN47 Printer"), &printer_, &access));
    LoadPlugin();
    ASSERT_TRUE(SUCCEEDED(ui_.Default(printer_, u"TN47 Printer", &settings_)));
    events_ = std::make_unique<tn47host::JobEvents>(ui_, printer_, u"TN47 Printer");
    ASSERT_TRUE(events_->ok());
  }
  void TearDown() override {
    events_.reset();
    if (device_) host_.DisablePDEV(*device_);
    device_.reset();
    if (printer_) ClosePrinter(printer_);
    platform::SetOsVersion(10, 0, 19045);
    PlatformSetModuleMissing(WSTR("TRAXQELU.DLL"), FALSE);
    HostTest::TearDown();
  }
  // The job's device (with the settings' OEMDEV as changed by edit) and its DC.
  tn47host::HostDevice& Device() {
    device_ = host_.EnablePDEV(u"TN47 Printer", settings_.Oemdev());
    EXPECT_NE(device_, nullptr);
    EXPECT_NE(events_->MakeJobDc(host_, *device_), nullptr);
    return *device_;
  }
  std::vector<BYTE> Value(LPCWSTR name) {
    WCHAR path[kPrinterUserKeyChars] = {};
    EXPECT_TRUE(BuildPrinterUserKeyPath(printer_, path));
    HKEY key = nullptr;
    std::vector<BYTE> data(8192);
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    if (OpenUserRegistryKey(path, FALSE, &key) != ERROR_SUCCESS ||
        RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      size = 0;
    if (key) RegCloseKey(key);
    data.resize(size);
    return data;
  }
  void SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
    WCHAR path[kPrinterUserKeyChars] = {};
    ASSERT_TRUE(BuildPrinterUserKeyPath(printer_, path));
    HKEY key = nullptr;
    ASSERT_EQ(OpenUserRegistryKey(path, TRUE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  uint64_t CaptureHandle(tn47host::HostDevice& d) { return *reinterpret_cast<const uint64_t*>(&Pdev(d)[792]); }

  tn47host::DriverTables tables_;
  tn47host::UiHost ui_;
  HANDLE printer_ = nullptr;
  tn47host::UiDevmode settings_;
  std::unique_ptr<tn47host::JobEvents> events_;
  std::unique_ptr<tn47host::HostDevice> device_;
};

TEST_F(DocumentEventsTest, QueryFilterListsItsFourEventsWhenTheyFit) {
  struct Case {
    UINT slots;
    UINT returned;
  } cases[] = {{4, 4}, {15, 4}, {3, 0}};
  for (const Case& c : cases) {
    std::vector<BYTE> block(16 + 4 * c.slots, 0);
    auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(block.data());
    filter->cbSize = static_cast<UINT>(block.size());
    filter->cElementsAllocated = c.slots;
    int result = 0;
    EXPECT_EQ(events_->Send(nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, static_cast<ULONG>(block.size()), filter,
                            &result),
              S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(filter->cElementsReturned, c.returned) << c.slots;
    if (c.returned == 4) {
      const DWORD expected[] = {1, 13, 6, 3};
      EXPECT_EQ(std::memcmp(filter->aDocEventCall, expected, sizeof(expected)), 0);
    }
  }
  // The host sends only those afterwards.
  events_->QueryFilter();
  EXPECT_TRUE(events_->Wants(DOCUMENTEVENT_STARTPAGE));
  EXPECT_FALSE(events_->Wants(DOCUMENTEVENT_ENDPAGE));
}

TEST_F(DocumentEventsTest, StartDocPostWithoutAJobIdFails) {
  tn47host::HostDevice& d = Device();
  DWORD zero = 0;
  struct Case {
    ULONG size;
    PVOID in;
  } cases[] = {{4, &zero}, {0, nullptr}, {2, &zero}};
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(events_->Send(events_->dc(), DOCUMENTEVENT_STARTDOCPOST, c.size, c.in, 0, nullptr, &result), E_FAIL);
    EXPECT_EQ(result, -1);
  }
  EXPECT_TRUE(Value(WSTR("UserAuthSet")).empty());
  (void)d;
}

// Only on Windows 2000 does the check refuse a DC to a job that needs nothing of the plug-in at its start.
TEST_F(DocumentEventsTest, CreateDcPreRefusesOnlyOnWindows2000AJobWithoutStartWork) {
  struct Case {
    DWORD major, minor;
    uint8_t createForm;
    int result;
    HRESULT hr;
  } cases[] = {{5, 0, 0, 0, E_NOTIMPL}, {10, 0, 0, 1, S_OK}, {5, 1, 0, 1, S_OK}, {5, 0, 1, 1, S_OK}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SetOsVersion(c.major, c.minor, 2195));
    tn47host::UiDevmode dm = settings_;
    dm.Oemdev()->bCreateForm = c.createForm;
    dm.Oemdev()->dwChecksum = CalcOEMDEVChecksum(dm.Oemdev());
    DOCEVENT_CREATEDCPRE in{nullptr, const_cast<PWSTR>(WSTR("TN47 Printer")), dm.Public(), FALSE};
    int result = -5;
    EXPECT_EQ(events_->Send(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof(in), &in, 0, nullptr, &result), c.hr);
    EXPECT_EQ(result, c.result) << c.major << "." << c.minor << " form " << int(c.createForm);
  }
  // Windows 2000 stored the job's option selections.
  EXPECT_EQ(Value(WSTR("OptionIdList")).size(), 260u);
}

// A signature that only a part reaching past the DEVMODE could start at is no part: nothing is read past it.
TEST_F(DocumentEventsTest, CreateDcPreReadsOnlyWholePartsInsideTheDevmode) {
  ASSERT_TRUE(platform::SetOsVersion(5, 0, 2195));
  const WORD extra = 200;
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmSpecVersion = 0x401;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = extra;
  BYTE* tail = bytes.data() + sizeof(DEVMODEW) + extra - 12;
  const uint32_t size = 7520, version = 1;
  std::memcpy(tail, &size, 4);
  std::memcpy(tail + 4, "SPLX", 4);
  std::memcpy(tail + 8, &version, 4);
  DOCEVENT_CREATEDCPRE in{nullptr, nullptr, dm, FALSE};
  int result = -5;
  events_->Send(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof(in), &in, 0, nullptr, &result);
  EXPECT_EQ(result, 1);
}

// Without the user-interface library beside the plug-in the job start only asks its escapes and stores the
// option selections; nothing of an earlier job's answers stands for it.
TEST_F(DocumentEventsTest, WithoutTheUiLibraryOnlyTheOptionSelectionsAreStored) {
  const DWORD one = 1;
  SetValue(WSTR("UserAuthSet"), REG_DWORD, &one, 4);
  PlatformSetModuleMissing(WSTR("TRAXQELU.DLL"));
  tn47host::HostDevice& d = Device();
  int result = 0;
  tn47host::PsJobHooks hooks;
  hooks.atStartDoc = [&](tn47host::HostDevice& device) {
    EXPECT_EQ(events_->Send(events_->dc(), DOCUMENTEVENT_STARTDOCPOST, 4, &device.jobId, 0, nullptr, &result), S_OK);
  };
  tn47host::PsDocument doc;
  std::string error;
  ASSERT_TRUE(tn47host::ParsePsDocument("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n",
                                        &doc, &error));
  ASSERT_TRUE(tn47host::WritePsJob(host_, d, doc, u"doc", &error, hooks)) << error;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Value(WSTR("OptionIdList")).size(), 260u);
  EXPECT_TRUE(Value(WSTR("UserAuth")).empty());
  EXPECT_TRUE(Value(WSTR("EncryptionKeyChk")).empty());
  EXPECT_EQ(Value(WSTR("UserAuthSet")), std::vector<BYTE>(4, 0));
  EXPECT_NE(tn47test::ReadText(host_.SpoolFile(d)).find("%%Page: 1 1"), std::string::npos);
}

// At the first page of a capture job the registered form file goes to the rendering plug-in, positioned after
// its header; a file deleted since the job start is not made again.
TEST_F(DocumentEventsTest, StartPageHandsOverTheRegisteredFormFile) {
  settings_.Oemdev()->bCreateForm = 1;
  struct Case {
    bool fileThere;
    bool handedOver;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    const fs::path path = tmp() / "FORM1.OVL";
    fs::remove(path);
    if (c.fileThere) {
      std::string header(224, '\0');
      std::memcpy(&header[0], "QLV2", 4);
      std::ofstream(path, std::ios::binary) << header;
    }
    const std::u16string wpath = path.u16string();
    SetValue(WSTR("Form1"), REG_SZ, wpath.data(), static_cast<DWORD>(wpath.size() * 2));
    const DWORD one = 1;
    SetValue(WSTR("FormCount"), REG_DWORD, &one, 4);
    SetValue(WSTR("FormLastAccessed"), REG_DWORD, &one, 4);
    tn47host::HostDevice& d = Device();
    ASSERT_EQ(CaptureHandle(d), ~uint64_t{0});
    int result = 0;
    EXPECT_EQ(events_->Send(events_->dc(), DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(CaptureHandle(d) != ~uint64_t{0}, c.handedOver);
    EXPECT_EQ(fs::exists(path), c.fileThere);
    if (c.handedOver) {
      HANDLE handed = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(CaptureHandle(d)));
      EXPECT_EQ(SetFilePointer(handed, 0, nullptr, FILE_CURRENT), 224u);
    }
    host_.DisablePDEV(*device_);
    device_.reset();
  }
}

}  // namespace
