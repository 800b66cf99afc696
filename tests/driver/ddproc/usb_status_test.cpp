// The USB status path: the RAW job's bytes, the answer file and the option and tray rows read from it.
#include "usb_status.h"

#include <gtest/gtest.h>
#include <platform/store_control.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Feeds hand-written answer files to the USB status reader and checks the rows, option values and
// tray values that come out. An answer goes through WriteAnswer to a host file,
// ReadPrinterStatusFile turns it into a UsbPrinterStatus of key and value rows, and the option and
// tray calls look their results up there. The caller owns that status and gives it back with
// DDProc_DeletePrinterStatus_USB after its last use. The last test takes the longer way round,
// where the export sends a job through a printer and a second thread plays the port monitor that
// answers it.
class UsbStatus : public tn47test::FreshStoreTest {
 protected:
  // Writes an answer file and returns its 8-bit platform path.
  std::string WriteAnswer(const std::string& text, const char* name = "answer.ini") {
    std::string path = "C:\\WINDOWS\\Temp\\" + std::string(name);
    std::u16string wide(path.begin(), path.end());
    fs::path host = PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()));
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
    return path;
  }
};

// Trays 3 and 4, a duplex unit and a memory card; tray 2 missing from the answer.
constexpr char kAnswer[] =
    "[PrinterStatus]\r\n"
    "TYPE=MFP\r\nRAMSIZE=192\r\nMEMCARDSIZE=512\r\nHDD=DISABLE\r\nDUPLEXUNIT=ENABLE\r\n"
    "INTRAY3=ENABLE\r\nINTRAY4=ENABLE\r\nPUNCHKIT=QZ-737(3H)\r\n"
    "TRAY3PAPERSIZE=A4\r\nTRAY3PAPERDIRECTION=LEF\r\nTRAY3PAPERTYPE=PAPER\r\nTRAY3PAPERCOLOR=ON\r\n"
    "TRAY4PAPERSIZE=LETTER\r\nTRAY4PAPERDIRECTION=SEF\r\nTRAY4PAPERTYPE=THICK2\r\nTRAY4PAPERSECONDSIDE=ON\r\n"
    "TRAY5PAPERSIZE=WIDEA3\r\nTRAY5PAPERTYPE=PAPER\r\nTRAY5PAPERSECONDSIDE=ON\r\n";

TEST_F(UsbStatus, JobBytes) {
  // The path is just text to the builder, so no such file has to exist. It goes between the quotes
  // unchanged, with single backslashes.
  EXPECT_EQ(BuildUsbStatusJob("C:\\WINDOWS\\Temp\\dat1.tmp\\dat2.tmp"),
            "\x1B%-12345X@PJL \r\n@PJL INFO VQOPTSTATUS\r\n@PJL COMMENT = \"C:\\WINDOWS\\Temp\\dat1.tmp\\dat2.tmp\"\r\n"
            "\x1B%-12345X");
}

TEST_F(UsbStatus, AnswerFileIntoOptionAndTrayRows) {
  UsbPrinterStatus* status = ReadPrinterStatusFile(WriteAnswer(kAnswer).c_str());
  ASSERT_NE(status, nullptr);
  // One row per KEY=value line and none for the section header: 8 machine and unit keys, 4 for
  // tray 3, 4 for tray 4 and 3 for tray 5.
  EXPECT_EQ(status->nCount, 19u);
  EXPECT_STREQ(status->pRows[0].szKey, "TYPE");
  EXPECT_STREQ(status->pRows[0].szValue, "MFP");

  // The lower-case opduplex shows that option names match in either case. OpInTray2 and OpStacker
  // have no line in the answer and come back as disabled, while an unknown option gives an empty
  // value.
  const std::pair<const char*, const char*> options[] = {
      {"OpMachine", "OpMachine1"},   {"OpBody", "OpBodyMFP"},
      {"OpMemory", "192MB"},         {"OpMemoryCard1", "EnaOpMemoryCard1CNG"},
      {"OpHDD", "DisOpHDD"},         {"opduplex", "EnaOpDuplex"},
      {"OpInTray2", "DisOpInTray2"}, {"OpInTray3", "EnaOpInTray3"},
      {"OpInTray4", "EnaOpInTray4"}, {"OpPunchKit", "OpPunchKit2"},
      {"OpStacker", "DisOpStacker"}, {"OpUnknown", ""},
  };
  std::vector<OptionRequestRow> rows(std::size(options));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::strcpy(rows[i].szOption, options[i].first);
    // A value left over from before must be overwritten, even by the empty result of OpUnknown.
    std::strcpy(rows[i].szValue, "stale");
  }
  ASSERT_TRUE(DDProc_OptionRequest_USB(nullptr, status, static_cast<int32_t>(rows.size()), rows.data()));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i].szValue, options[i].second) << options[i].first;

  // Paper type and its flags fold into one media keyword: PAPER with PAPERCOLOR=ON becomes Color,
  // THICK2 with PAPERSECONDSIDE=ON becomes Thick2_2nd. LEF reads as portrait and SEF as landscape;
  // tray 5 has no direction line, so its orientation stays empty.
  struct TrayCase {
    const char* tray;
    const char* size;
    const char* orient;
    const char* media;
  } trays[] = {
      {"InTray3", "A4", "MediaTypeList_Portrait", "Color"},
      {"InTray4", "8half11", "MediaTypeList_Landscape", "Thick2_2nd"},
      {"InTrayLCT", "A3W", "", "PlainPaper2nd"},  // reads the TRAY5 keys
      {"InTray2", "", "", ""},                    // no keys of its own: empty keywords, still valid
  };
  std::vector<InputTrayStatusRow> t(std::size(trays));
  for (size_t i = 0; i < t.size(); ++i) std::strcpy(t[i].szTray, trays[i].tray);
  ASSERT_TRUE(DDProc_InputTrayStatus_USB(nullptr, status, static_cast<int32_t>(t.size()), t.data()));
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_STREQ(t[i].szPaperSize, trays[i].size) << trays[i].tray;
    EXPECT_STREQ(t[i].szOrientation, trays[i].orient) << trays[i].tray;
    EXPECT_STREQ(t[i].szMediaType, trays[i].media) << trays[i].tray;
    // These three columns hold the same keywords for the four trays, even for tray 3, whose colour
    // flag shows in the media type instead.
    EXPECT_STREQ(t[i].szWeight, "NoSettingW");
    EXPECT_STREQ(t[i].szColor, "ColorNoSet");
    EXPECT_STREQ(t[i].szPrePunched, "Punch_OFF");
    EXPECT_EQ(t[i].bValid, 1);
  }
  InputTrayStatusRow unknown{};
  std::strcpy(unknown.szTray, "InTray9");
  // An unknown tray name does not fail the call; it is reported in its own row through bValid and
  // the unknown-size keyword.
  ASSERT_TRUE(DDProc_InputTrayStatus_USB(nullptr, status, 1, &unknown));
  EXPECT_STREQ(unknown.szPaperSize, "MediaTypeList_Size_Unknown");
  EXPECT_EQ(unknown.bValid, 0);
  DDProc_DeletePrinterStatus_USB(status);
}

TEST_F(UsbStatus, MemoryCardAndMemoryValues) {
  struct Case {
    const char* line;
    const char* option;
    const char* value;
  } cases[] = {
      {"MEMCARDSIZE=512", "OpMemoryCard1", "EnaOpMemoryCard1CNG"},
      {"MEMCARDSIZE=2048", "OpMemoryCard1", "EnaOpMemoryCard1COK"},
      {"MEMCARDSIZE=66048", "OpMemoryCard1", "EnaOpMemoryCard1CNG"},  // kept to its low 16 bits: 512
      {"TYPE=PRINTER", "OpMemoryCard1", "DisOpMemoryCard1"},
      {"RAMSIZE=192", "OpMemory", "192MB"},
      {"RAMSIZE=100", "OpMemory", ""},
      {"INTRAY=RV-841", "OpInTrayUnit", "OpInTrayUnit2"},
  };
  for (const auto& c : cases) {
    // These answers end their lines with a bare LF, where kAnswer uses CR LF; both forms are read.
    // Each pass overwrites the same answer.ini.
    UsbPrinterStatus* s = ReadPrinterStatusFile(WriteAnswer(std::string("[PrinterStatus]\n") + c.line + "\n").c_str());
    ASSERT_NE(s, nullptr) << c.line;
    EXPECT_EQ(MapUsbOptionValue(s, c.option), c.value) << c.line;
    DDProc_DeletePrinterStatus_USB(s);
  }
}

TEST_F(UsbStatus, LongKeyListsAreReadWhole) {
  std::string text = "[PrinterStatus]\n";
  // The text comes to 956 characters with its header, and checking the last row shows that the
  // list was not cut short on the way.
  for (int i = 0; i < 60; ++i) text += "KEYNUMBER" + std::to_string(i) + "=V" + std::to_string(i) + "\n";
  UsbPrinterStatus* s = ReadPrinterStatusFile(WriteAnswer(text).c_str());
  ASSERT_NE(s, nullptr);
  // Fatal on a mismatch, because the lines below index row 59.
  ASSERT_EQ(s->nCount, 60u);
  EXPECT_STREQ(s->pRows[59].szKey, "KEYNUMBER59");
  EXPECT_STREQ(s->pRows[59].szValue, "V59");
  DDProc_DeletePrinterStatus_USB(s);
}

TEST_F(UsbStatus, AnswersThatAreRefused) {
  EXPECT_EQ(ReadPrinterStatusFile("C:\\WINDOWS\\Temp\\missing.ini"), nullptr);
  fs::create_directories(PlatformHostPath(WSTR("C:\\WINDOWS\\Temp\\folder.ini")));
  EXPECT_EQ(ReadPrinterStatusFile("C:\\WINDOWS\\Temp\\folder.ini"), nullptr);
  // A single value of 70000 characters takes the file past 64 KiB, and it is refused whole rather
  // than cut.
  std::string huge = "[PrinterStatus]\nA=" + std::string(70000, 'x') + "\n";
  EXPECT_EQ(ReadPrinterStatusFile(WriteAnswer(huge, "huge.ini").c_str()), nullptr);
  EXPECT_FALSE(DDProc_OptionRequest_USB(nullptr, nullptr, 0, nullptr));
  // A status without rows is still a status: zero requested rows succeed with a null row pointer,
  // whereas a null status fails.
  UsbPrinterStatus empty{};
  EXPECT_TRUE(DDProc_OptionRequest_USB(nullptr, &empty, 0, nullptr));
  EXPECT_FALSE(DDProc_IsSupportModel_USB(nullptr, nullptr));
  EXPECT_TRUE(DDProc_IsSupportModel_USB(nullptr, &empty));
}

// The whole export: the job reaches the printer's spool file, a stand-in port monitor writes the answer
// to the file the job names, and the status comes back.
TEST_F(UsbStatus, StatusJobRoundTrip) {
  ASSERT_TRUE(PlatformStoreAddPort(WSTR("USB001"), nullptr, WSTR("USBPRINT\\TN47-2#1")));
  ASSERT_TRUE(PlatformStoreAddPrinter(WSTR("TN47 USB"), WSTR("TN47-2 PS"), WSTR("USB001")));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(WSTR("TN47 USB"), &printer, nullptr));

  std::atomic<bool> done{false};
  std::string seenJob, answerPath;
  // The monitor needs its own thread because the export below does not return until it has an
  // answer or gives up.
  std::thread monitor([&] {
    while (!done) {
      for (DWORD id = 1; id < 4; ++id) {
        std::string spool = PlatformSpoolFilePath(id);
        if (spool.empty() || !fs::exists(spool)) continue;
        std::ifstream in(spool, std::ios::binary);
        std::string job((std::istreambuf_iterator<char>(in)), {});
        size_t at = job.find("COMMENT = \"");
        // The job begins with the same escape sequence it ends with, so the ending alone could
        // match a job that has barely started. Finding the COMMENT text as well means the path has
        // been written.
        if (at == std::string::npos || !job.ends_with("\x1B%-12345X")) continue;
        size_t end = job.find('"', at + 11);
        if (end == std::string::npos) continue;
        seenJob = job;
        // COMMENT = " is 11 characters long, so the path starts at at + 11 and runs up to the
        // closing quote.
        answerPath = job.substr(at + 11, end - at - 11);
        std::u16string wide(answerPath.begin(), answerPath.end());
        // Written beside and renamed into place, so the driver never reads a half-written answer.
        const std::string target = PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()));
        std::ofstream(target + ".part", std::ios::binary) << kAnswer;
        fs::rename(target + ".part", target);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  UsbPrinterStatus* status = DDProc_GetPrinterStatus_USB(printer);
  // Ends the monitor's loop if it never found a job, so that the join cannot hang.
  done = true;
  // The join comes before the fatal check, since returning with a joinable thread would terminate
  // the program. It also makes seenJob and answerPath ready to read here.
  monitor.join();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(seenJob, BuildUsbStatusJob(answerPath.c_str()));
  EXPECT_EQ(answerPath.rfind("C:\\WINDOWS\\Temp\\dat", 0), 0u);
  EXPECT_EQ(std::count(answerPath.begin(), answerPath.end(), '\\'), 4);  // inside a folder of its own
  OptionRequestRow duplex{"OpDuplex", ""};
  EXPECT_TRUE(DDProc_OptionRequest_USB(printer, status, 1, &duplex));
  EXPECT_STREQ(duplex.szValue, "EnaOpDuplex");
  DDProc_DeletePrinterStatus_USB(status);
  std::u16string wide(answerPath.begin(), answerPath.end());
  EXPECT_FALSE(fs::exists(PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()))));  // removed after reading
  EXPECT_FALSE(fs::exists(fs::path(PlatformHostPath(reinterpret_cast<LPCWSTR>(wide.c_str()))).parent_path()));
  ClosePrinter(printer);
}

}  // namespace
