// Test helpers of the display-text tests: description-file bytes in a temporary file, opened; a recorder of
// the host's driver services.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "vdf_file.h"
#include "vdf_writer.h"

namespace textstest {

struct VdfCloser {
  void operator()(VdfFile* f) const { CloseVdfFile(f); }
};
using VdfPtr = std::unique_ptr<VdfFile, VdfCloser>;

// The document written to a temporary file and opened with the reader.
class OpenedDoc {
 public:
  explicit OpenedDoc(const vdf::Document& doc) {
    path_ = dir_.path() / "TRAXQELD.VDF";
    std::vector<uint8_t> bytes = doc.Build();
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::u16string p = path_.u16string();
    file_.reset(OpenVdfFile(reinterpret_cast<LPCWSTR>(p.c_str())));
  }
  VdfFile* get() const { return file_.get(); }

 private:
  tn47test::TempDir dir_;
  std::filesystem::path path_;
  VdfPtr file_;
};

inline std::u16string W(const WCHAR* s) { return std::u16string(s); }

// A dialog template with a caption and static controls 1001..1007.
inline std::vector<uint8_t> DialogTemplate(DWORD controlStyle = 0) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
  };
  auto putText = [&](const char16_t* s) {
    for (; *s; ++s) put16(*s);
    put16(0);
  };
  auto align = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  const int controls = 7;
  put32(WS_POPUP | WS_CAPTION);
  put32(0);
  put16(controls);
  put16(0), put16(0), put16(200), put16(100);
  put16(0);  // menu
  put16(0);  // class
  putText(u"Old caption");
  for (int i = 0; i < controls; ++i) {
    align();
    put32(WS_CHILD | WS_VISIBLE | controlStyle);
    put32(0);
    put16(0), put16(static_cast<uint16_t>(i * 10)), put16(100), put16(8);
    put16(static_cast<uint16_t>(1001 + i));
    put16(0xFFFF), put16(0x0082);  // STATIC
    putText(u"old");
    put16(0);
  }
  return b;
}

// The host's driver-services object: records every DrvUpdateUISetting with the item's state at the call.
class RecordingDriverUI : public IPrintOemDriverUI {
 public:
  struct Call {
    void* uiObject;
    OPTITEM* item;
    DWORD flags;
    LONG sel;
    DWORD previous;
    DWORD mode;
  };
  std::vector<Call> calls;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, LPCSTR, PVOID, DWORD, PDWORD, PDWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, LPCSTR, LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD prev, DWORD mode) override {
    auto* item = static_cast<OPTITEM*>(pOptItem);
    calls.push_back({pci, item, item->Flags, item->Sel, prev, mode});
    return S_OK;
  }
};

}  // namespace textstest
