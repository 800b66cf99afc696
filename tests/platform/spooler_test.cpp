// The spooler over the system store: rights, printer data, printer records, DEVMODEs, jobs, forms, drivers,
// print processors and port data.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/store_control.h"
#include "platform/win32.h"
#include "test_support.h"

namespace {

// SetUp records these three, and the tests compare what the spooler answers against them.
constexpr const char16_t* kPrinter = u"TN47 Office";
constexpr const char16_t* kDriver = u"TN47-2 PS";
constexpr const char16_t* kPort = u"IP_192.168.1.20";

// Gives each test a fresh store holding one port, one printer and a second user, bob. TearDown
// switches the thread back to the process user before the base class runs, because some tests end
// while still impersonating bob, and a failed ASSERT can leave any of them in that state.
class SpoolerTest : public tn47test::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(PlatformStoreAddPort(kPort, u"192.168.1.20", u"USBPRINT\\TN47-2#1"));
    ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, kDriver, kPort));
    ASSERT_TRUE(PlatformStoreAddUser(u"bob", nullptr, FALSE));
  }
  void TearDown() override {
    PlatformStoreSetThreadUser(nullptr);
    FreshStoreTest::TearDown();
  }
  // An access of 0 passes no defaults at all, which opens the printer with the use right only. The
  // check is an EXPECT because the function returns a value, so a failed open is reported and the
  // test goes on with the null handle. The caller closes what it gets.
  static HANDLE Open(DWORD access, const char16_t* name = kPrinter) {
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name, &h, access ? &d : nullptr)) << GetLastError();
    return h;
  }
  // Returns the error code instead of checking it, so that tests can also expect a refusal. The
  // address taken is that of the function's own copy of v.
  static DWORD SetData(HANDLE h, const char16_t* name, DWORD v) {
    return SetPrinterDataW(h, name, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  }
  // Reads a DWORD and expects success. If the read fails, the failure is recorded and v is
  // returned, which starts at 0.
  static DWORD GetDword(HANDLE h, const char16_t* name) {
    DWORD v = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, name, &type, reinterpret_cast<BYTE*>(&v), 4, &needed), ERROR_SUCCESS);
    return v;
  }
  // A Get-style call into a buffer of the size it asks for; checks the size query on the way.
  template <class F>
  static std::vector<BYTE> Fetch(F&& call) {
    // Without a buffer the call must fail and name the size it needs. The odd last-error value
    // beforehand proves that the error code comes from this call.
    DWORD needed = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The buffer has 16 bytes more than asked for, all filled with 0xCC. A write by the refused
    // call would change the pattern, and a write past the end by the successful one would change
    // the byte at buf[needed].
    std::vector<BYTE> buf(needed + 16, 0xCC);
    if (needed > 1) {  // one byte short: refused, nothing written
      DWORD again = 0;
      EXPECT_FALSE(call(buf.data(), needed - 1, &again));
      EXPECT_EQ(again, needed);
      EXPECT_EQ(buf, std::vector<BYTE>(needed + 16, 0xCC));
    }
    EXPECT_TRUE(call(buf.data(), needed, &needed)) << GetLastError();
    EXPECT_EQ(buf[needed], 0xCC);
    // The records hold pointers into this same buffer. Shrinking a vector doesn't move its storage
    // and neither does returning it, so those pointers stay good for as long as the caller keeps
    // the result. They would not follow a copy of the vector.
    buf.resize(needed);
    return buf;
  }
  // Fetches one level of the printer record, with all of Fetch's size checks. The caller casts the
  // start of the buffer to the structure of that level.
  static std::vector<BYTE> Printer(HANDLE h, DWORD level) {
    return Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterW(h, level, b, cb, n); });
  }
  // Tells whether a pointer from a record leads into the record's own buffer. The end is
  // exclusive, so a pointer just past the last byte doesn't count.
  static bool Inside(const std::vector<BYTE>& buf, const void* p) {
    auto b = static_cast<const BYTE*>(p);
    return b >= buf.data() && b < buf.data() + buf.size();
  }
  // Builds a DEVMODE with private driver bytes behind the public part. The bytes count up from
  // 0xA0, so an extra of 8 gives A0 to A7, and a test can see whether they came through whole.
  // Only orientation and copies are marked in dmFields, and the total length is dmSize +
  // dmDriverExtra.
  static std::vector<BYTE> Devmode(short orientation, WORD extra) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = extra;
    dm->dmFields = DM_ORIENTATION | DM_COPIES;
    dm->dmOrientation = orientation;
    dm->dmCopies = 1;
    for (WORD i = 0; i < extra; ++i) bytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(0xA0 + i);
    return bytes;
  }
};

// Printer data calls return their error directly and report a short buffer as ERROR_MORE_DATA, so
// Fetch, which expects a false result and ERROR_INSUFFICIENT_BUFFER, doesn't fit. The test goes
// through both size questions by hand: no buffer at all, then one that is a single byte short.
TEST_F(SpoolerTest, ShortBufferOnPrinterDataAnswersTheExactSizeAndWritesNothing) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  const char16_t text[] = u"TN47-2 C500";  // 24 bytes with the terminator
  ASSERT_EQ(SetPrinterDataW(h, u"Model", REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(text)), sizeof text),
            ERROR_SUCCESS);
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"Model", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, sizeof text);
  std::vector<BYTE> buf(sizeof text, 0xCC);
  needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"Model", &type, buf.data(), sizeof text - 1, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, sizeof text);
  EXPECT_EQ(buf, std::vector<BYTE>(sizeof text, 0xCC));
  // The value was written as "Model" and is asked for as "model": names are found whatever their
  // case.
  EXPECT_EQ(GetPrinterDataW(h, u"model", &type, buf.data(), sizeof text, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::memcmp(buf.data(), text, sizeof text), 0);
  EXPECT_EQ(GetPrinterDataW(h, u"Missing", &type, buf.data(), sizeof text, &needed), ERROR_FILE_NOT_FOUND);

  // The Ex forms with the default key reach the same value; another key is another place.
  EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"Model", &type, buf.data(), sizeof text, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataExW(h, u"Other", u"Model", &type, buf.data(), sizeof text, &needed), ERROR_FILE_NOT_FOUND);
  // Writes a DWORD under the same name but another key. The default key must still answer the text
  // with its REG_SZ type, which shows that key and name together identify a value.
  DWORD v = 9;
  ASSERT_EQ(SetPrinterDataExW(h, u"Other", u"Model", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"Model", &type, buf.data(), sizeof text, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(DeletePrinterDataW(h, u"Model"), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterDataW(h, u"Model"), ERROR_FILE_NOT_FOUND);
  ClosePrinter(h);
}

// A printer's values are found by key and name (case ignored) among any number of them, with data of any size,
// read once and again, and after this process changed them: a printer whose values are few enough to be known
// all at once and one with more; values whose data is read with their names and values whose data is not; the
// same name under two keys.
TEST_F(SpoolerTest, PrinterDataIsFoundAmongAnyNumberOfValues) {
  // The counts sit on both sides of a limit at 128. Both keys are filled, so the printers of the
  // three rounds hold 2, 256 and 258 values in all.
  struct Case {
    const char* what;
    int values;  // under each of the two keys
  };
  const Case cases[] = {
      {"one", 1},
      {"as many as are known at once", 128},
      {"one more than that", 129},
  };
  // The data sizes cover empty data, a plain DWORD, the bytes around 2048 and a value far larger.
  // dataOf takes them in turn, so neighbouring values differ in size and a value that is rewritten
  // in the next round changes its size too.
  const size_t sizes[] = {0, 4, 2047, 2048, 2049, 20000};
  const char16_t* const keys[] = {u"PrinterDriverData", u"Other\\Sub"};
  // Every third name starts with an accented capital, such as number 0 and number 3; the others
  // read Value1, Value2, Value4 and so on. This puts a letter outside ASCII into the case-blind
  // search.
  auto nameOf = [](int i) {
    const std::string text = std::to_string(i);
    return (i % 3 == 0 ? u"\u00c9tat" : u"Value") + std::u16string(text.begin(), text.end());
  };
  // Turns a name into one that differs in case at every letter: Value1 is asked for as vALUE1, and
  // the accented capital becomes its small form. The key names go through it as well.
  auto askedAs = [](std::u16string n) {
    for (auto& ch : n) {
      if (ch >= u'a' && ch <= u'z')
        ch = static_cast<char16_t>(ch - 32);
      else if (ch >= u'A' && ch <= u'Z')
        ch = static_cast<char16_t>(ch + 32);
      else if (ch == u'\u00c9')
        ch = u'\u00e9';
    }
    return n;
  };
  // Computes a value's bytes from its key, number and round, so the expected data needn't be
  // stored. With key 1 and number 1, round 0 picks size index 2 (2047 bytes) and round 1 picks
  // index 3 (2048 bytes), with each byte one higher.
  auto dataOf = [&](int key, int i, int round) {
    std::vector<BYTE> d(sizes[static_cast<size_t>(i + key + round) % std::size(sizes)]);
    for (size_t b = 0; b < d.size(); ++b) d[b] = static_cast<BYTE>(b * 5 + static_cast<size_t>(i) + key + round);
    return d;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round makes this printer anew and deletes it at the end, so no values of a smaller
    // round are left when the next one counts up.
    ASSERT_TRUE(PlatformStoreAddPrinter(u"Many Values", kDriver, kPort));
    HANDLE h = Open(PRINTER_ALL_ACCESS, u"Many Values");
    // All the values of a round are written inside one batch, and EndBatch(TRUE) must come before
    // expectAll does its first read.
    ASSERT_TRUE(PlatformStoreBeginBatch());
    for (int key = 0; key < 2; ++key)
      for (int i = 0; i < c.values; ++i) {
        std::vector<BYTE> d = dataOf(key, i, 0);
        ASSERT_EQ(
            SetPrinterDataExW(h, keys[key], nameOf(i).c_str(), REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
            ERROR_SUCCESS);
      }
    ASSERT_TRUE(PlatformStoreEndBatch(TRUE));
    // Remembers for each value which round wrote it last. The index is key * values + number, so
    // with 128 values the first value of the second key sits at 128.
    std::vector<int> round(static_cast<size_t>(2 * c.values), 0);  // -1: not there
    // Compares all values with what round says should be there. It goes over them twice, so an
    // answer given again is checked as well as the first one, and it asks with the case changed
    // each time.
    auto expectAll = [&](const char* when) {
      SCOPED_TRACE(when);
      for (int read = 0; read < 2; ++read) {
        for (int key = 0; key < 2; ++key) {
          const std::u16string keyName = askedAs(keys[key]);
          for (int i = 0; i < c.values; ++i) {
            const int r = round[static_cast<size_t>(key * c.values + i)];
            const std::u16string name = askedAs(nameOf(i));
            DWORD type = 0, needed = 0;
            // Asks for the size first, with no buffer. A value with empty data succeeds right
            // here, since there is nothing to copy, while others answer ERROR_MORE_DATA. A deleted
            // value must not be found.
            const DWORD sized = GetPrinterDataExW(h, keyName.c_str(), name.c_str(), &type, nullptr, 0, &needed);
            if (r < 0) {
              EXPECT_EQ(sized, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << key << " " << i;
              continue;
            }
            const std::vector<BYTE> want = dataOf(key, i, r);
            EXPECT_EQ(sized, want.empty() ? ERROR_SUCCESS : ERROR_MORE_DATA) << key << " " << i;
            ASSERT_EQ(needed, want.size()) << key << " " << i;
            // The buffer is one byte larger than needed, so even an empty value is read into real
            // memory. Trimming to the size reported then makes the comparison exact.
            std::vector<BYTE> d(needed + 1, 0xCC);
            ASSERT_EQ(GetPrinterDataExW(h, keyName.c_str(), name.c_str(), &type, d.data(), needed + 1, &needed),
                      ERROR_SUCCESS);
            d.resize(needed);
            EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
            EXPECT_EQ(d, want) << key << " " << i;
          }
        }
        // These names are close to present ones: two are what the stored names start with, one of
        // them in small letters. A search that matched only the beginning would find them. In the
        // same way "Other" is just the parent of the key that holds values.
        DWORD needed = 0;
        for (const char16_t* absent : {u"Absent", u"Value", u"\u00e9tat"})
          EXPECT_EQ(GetPrinterDataExW(h, keys[0], absent, nullptr, nullptr, 0, &needed),
                    static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(GetPrinterDataExW(h, u"Other", nameOf(1).c_str(), nullptr, nullptr, 0, &needed),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      }
    };
    expectAll("as written");
    // Removes a value of the first key only. The one with the same name under the second key has
    // its own entry in round and must still be found.
    ASSERT_EQ(DeletePrinterDataExW(h, keys[0], nameOf(0).c_str()), ERROR_SUCCESS);
    round[0] = -1;
    expectAll("one gone");
    // Rewrites every fifth value of the second key, starting at number 1. With 128 values that
    // makes 26 of them, and with a single value the loop doesn't run at all.
    for (int i = 1; i < c.values; i += 5) {
      std::vector<BYTE> d = dataOf(1, i, 1);
      ASSERT_EQ(SetPrinterDataExW(h, keys[1], nameOf(i).c_str(), REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
                ERROR_SUCCESS);
      round[static_cast<size_t>(c.values + i)] = 1;
    }
    expectAll("data changed");
    // Number 0 of the first key was empty when first written (size index 0). Made again in round 2
    // it has 2047 bytes, so both an old answer and the remembered absence would show.
    std::vector<BYTE> d = dataOf(0, 0, 2);
    ASSERT_EQ(SetPrinterDataExW(h, keys[0], nameOf(0).c_str(), REG_BINARY, d.data(), static_cast<DWORD>(d.size())),
              ERROR_SUCCESS);
    round[0] = 2;
    expectAll("made again");
    // Deleting the printer doesn't close the handle, so it is closed separately. The name must be
    // free again before the next round adds it.
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
}

// The administrator's handle is opened before the thread becomes bob and is kept to the end. It
// shows that bob's refused writes changed nothing and that his later, permitted write arrived.
TEST_F(SpoolerTest, UserWithoutAdministerRightCannotChangePrinterData) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  ASSERT_EQ(SetData(admin, u"HF_ImageMode", 1), ERROR_SUCCESS);

  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterW(kPrinter, &h, &all));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE use = Open(0);  // no defaults: PRINTER_ACCESS_USE
  EXPECT_EQ(SetData(use, u"HF_ImageMode", 2), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(DeletePrinterDataW(use, u"HF_ImageMode"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetDword(use, u"HF_ImageMode"), 1u);  // unchanged, and readable with the use right
  SetLastError(0xdeadbeef);
  // Level 8 with no data would clear the printer's DEVMODE, so this is a real change and needs the
  // administer right too.
  EXPECT_FALSE(SetPrinterW(use, 8, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(use);

  // The right granted: bob may administer.
  ASSERT_TRUE(PlatformStoreSetPrinterRights(kPrinter, u"bob", PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE));
  HANDLE bobAdmin = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(SetData(bobAdmin, u"HF_ImageMode", 2), ERROR_SUCCESS);
  ClosePrinter(bobAdmin);
  // Without Everyone's use right, bob (now without rights of his own) can't open it at all.
  ASSERT_TRUE(PlatformStoreSetPrinterRights(kPrinter, u"bob", 0));
  ASSERT_TRUE(PlatformStoreSetPrinterRights(kPrinter, u"Everyone", 0));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterW(kPrinter, &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Everyone's right is gone by now, but admin was opened before that and still reads. The value
  // is 2, written by bob while he held the administer right.
  PlatformStoreSetThreadUser(nullptr);
  EXPECT_EQ(GetDword(admin, u"HF_ImageMode"), 2u);
  ClosePrinter(admin);
}

// The failure switch lets the next writes work, fails the given number with its error (writing and deleting
// nothing), then lets writes work again; a reset clears it.
TEST_F(SpoolerTest, PrinterDataWritesFailWhenTheSwitchSaysSo) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  ASSERT_EQ(SetData(h, u"A", 1), ERROR_SUCCESS);
  // The arguments are the error, how many writes still succeed and how many then fail. With 1 and
  // 2 the write of 2 goes through, the write of 3 and the delete fail, and the write of 4 works
  // again. A delete counts as a write.
  PlatformStoreFailPrinterDataWrites(ERROR_DISK_FULL, 1, 2);
  EXPECT_EQ(SetData(h, u"A", 2), ERROR_SUCCESS);
  EXPECT_EQ(SetData(h, u"A", 3), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(DeletePrinterDataW(h, u"A"), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(GetDword(h, u"A"), 2u);  // reads work throughout
  EXPECT_EQ(SetData(h, u"A", 4), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(h, u"A"), 4u);
  PlatformStoreFailPrinterDataWrites(ERROR_DISK_FULL, 0, 5);
  // The switch was just set to fail the next five writes at once. After the reset the delete must
  // succeed, which shows two things: the switch is cleared, and the value itself is still in the
  // store.
  ClosePrinter(h);
  PlatformStoreReset();
  h = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(DeletePrinterDataW(h, u"A"), ERROR_SUCCESS);
  ClosePrinter(h);
}

// A printer opens by its name in any case and with a server name in front. An unknown name is an
// error of its own, and a handle that was closed isn't accepted a second time.
TEST_F(SpoolerTest, OpenByNameVariants) {
  HANDLE h = nullptr;
  for (const char16_t* name : {u"tn47 office", u"\\\\TN47\\TN47 Office"}) {
    EXPECT_TRUE(OpenPrinterW(name, &h, nullptr));
    EXPECT_TRUE(ClosePrinter(h));
  }
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  ASSERT_TRUE(OpenPrinterA("TN47 Office", &h, nullptr));
  // The narrow form goes through the same size checks. The description joins the printer's name,
  // its driver and a last part with commas; that last part is empty for this printer, hence the
  // comma at the end.
  auto info = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterA(h, 1, b, cb, n); });
  auto* p1 = reinterpret_cast<PRINTER_INFO_1A*>(info.data());
  EXPECT_STREQ(p1->pName, "TN47 Office");
  EXPECT_STREQ(p1->pDescription, "TN47 Office,TN47-2 PS,");
  EXPECT_TRUE(ClosePrinter(h));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Stores a DEVMODE first, so the levels that carry one have something to show, and then reads the
// same printer at each level in turn. The buffer of level 2 is kept because it is edited and
// written back at the end.
TEST_F(SpoolerTest, PrinterRecordsAtEveryLevel) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  auto dm = Devmode(DMORIENT_LANDSCAPE, 8);
  PRINTER_INFO_8W pi8{reinterpret_cast<DEVMODEW*>(dm.data())};
  ASSERT_TRUE(SetPrinterW(h, 8, reinterpret_cast<BYTE*>(&pi8), 0));

  auto b1 = Printer(h, 1);
  auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(b1.data());
  EXPECT_TRUE(Inside(b1, p1->pName));
  EXPECT_EQ(std::u16string(p1->pName), kPrinter);

  auto b2 = Printer(h, 2);
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(b2.data());
  EXPECT_EQ(p2->pServerName, nullptr);
  EXPECT_EQ(std::u16string(p2->pPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(p2->pPortName), kPort);
  EXPECT_EQ(std::u16string(p2->pDriverName), kDriver);
  EXPECT_EQ(std::u16string(p2->pDatatype), u"RAW");
  EXPECT_EQ(std::u16string(p2->pPrintProcessor), u"winprint");
  // The DEVMODE must be packed into the answer's own buffer. The comparison covers its whole
  // length, so the 8 private driver bytes behind the public part have to survive too.
  ASSERT_TRUE(Inside(b2, p2->pDevMode));
  EXPECT_EQ(std::memcmp(p2->pDevMode, dm.data(), dm.size()), 0);
  EXPECT_EQ(p2->cJobs, 0u);

  auto b4 = Printer(h, 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_4W*>(b4.data())->pPrinterName), kPrinter);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_4W*>(b4.data())->Attributes & PRINTER_ATTRIBUTE_LOCAL,
            static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));
  auto b5 = Printer(h, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_5W*>(b5.data())->pPortName), kPort);

  // Publishing gives the printer an object GUID, where the record had no such text to pass in. In
  // text form it is 38 characters long: 36 for the GUID and two braces.
  PRINTER_INFO_7W pi7{nullptr, DSPRINT_PUBLISH};
  ASSERT_TRUE(SetPrinterW(h, 7, reinterpret_cast<BYTE*>(&pi7), 0));
  auto b7 = Printer(h, 7);
  auto* p7 = reinterpret_cast<PRINTER_INFO_7W*>(b7.data());
  EXPECT_EQ(p7->dwAction, static_cast<DWORD>(DSPRINT_PUBLISH));
  ASSERT_NE(p7->pszObjectGUID, nullptr);
  EXPECT_EQ(std::u16string(p7->pszObjectGUID).size(), 38u);

  auto b8 = Printer(h, 8);
  EXPECT_EQ(std::memcmp(reinterpret_cast<PRINTER_INFO_8W*>(b8.data())->pDevMode, dm.data(), dm.size()), 0);
  auto b9 = Printer(h, 9);  // the process user has no DEVMODE of its own
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(b9.data())->pDevMode, nullptr);

  DWORD needed = 0;
  // There is no buffer in this call, yet the error is about the level and not about the size. An
  // unsupported level must be noticed before any size is worked out.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  // Level 2 changes what it names and keeps the rest.
  std::u16string comment = u"Second floor";
  p2->pComment = comment.data();
  // At level 2 a null DEVMODE means "leave it as it is", so the stored one must still be there
  // afterwards. Level 8 is different: a null there removes it, as the test of the per-user DEVMODE
  // relies on. The comment string has to live until SetPrinterW returns.
  p2->pDevMode = nullptr;
  ASSERT_TRUE(SetPrinterW(h, 2, b2.data(), 0));
  auto again = Printer(h, 2);
  auto* q2 = reinterpret_cast<PRINTER_INFO_2W*>(again.data());
  EXPECT_EQ(std::u16string(q2->pComment), comment);
  ASSERT_NE(q2->pDevMode, nullptr);
  ClosePrinter(h);
}

// Looks at the order in which a DEVMODE is chosen: the user's own, then the printer's, then a
// plain default. The extra sizes differ (12 bytes for bob, 4 for the printer), so the length alone
// already tells which one was answered.
TEST_F(SpoolerTest, PerUserDevmodeAndDocumentProperties) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  auto global = Devmode(DMORIENT_PORTRAIT, 4);
  PRINTER_INFO_8W pi8{reinterpret_cast<DEVMODEW*>(global.data())};
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<BYTE*>(&pi8), 0));

  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  HANDLE use = Open(0);
  auto mine = Devmode(DMORIENT_LANDSCAPE, 12);
  PRINTER_INFO_9W pi9{reinterpret_cast<DEVMODEW*>(mine.data())};
  ASSERT_TRUE(SetPrinterW(use, 9, reinterpret_cast<BYTE*>(&pi9), 0));  // the use right is enough
  auto b9 = Printer(use, 9);
  EXPECT_EQ(std::memcmp(reinterpret_cast<PRINTER_INFO_9W*>(b9.data())->pDevMode, mine.data(), mine.size()), 0);
  // DocumentPropertiesW answers bob's own DEVMODE.
  LONG size = DocumentPropertiesW(nullptr, use, kPrinter, nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(mine.size()));
  // The output buffer has the size just asked for, which includes the 12 private bytes. The input
  // DEVMODE has no private part, so those bytes in the output can only come from bob's own.
  std::vector<BYTE> out(size);
  auto in = Devmode(DMORIENT_PORTRAIT, 0);
  auto* inDm = reinterpret_cast<DEVMODEW*>(in.data());
  inDm->dmFields = DM_COPIES;
  inDm->dmCopies = 3;
  inDm->dmOrientation = DMORIENT_PORTRAIT;  // not marked in dmFields: not merged
  EXPECT_EQ(DocumentPropertiesW(nullptr, use, kPrinter, reinterpret_cast<DEVMODEW*>(out.data()), inDm,
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            1);
  // Only DM_COPIES was marked, so the 3 copies are taken over, while the unmarked portrait setting
  // is ignored and bob's landscape stays.
  auto* outDm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(outDm->dmCopies, 3);
  EXPECT_EQ(outDm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(std::memcmp(out.data() + sizeof(DEVMODEW), mine.data() + sizeof(DEVMODEW), 12), 0);
  ClosePrinter(use);

  // The process user still gets the printer's global DEVMODE.
  PlatformStoreSetThreadUser(nullptr);
  EXPECT_EQ(DocumentPropertiesW(nullptr, admin, kPrinter, nullptr, nullptr, 0), static_cast<LONG>(global.size()));
  // Without any stored DEVMODE there is a plain default of the public size.
  pi8.pDevMode = nullptr;
  // The null pointer clears the printer's DEVMODE. The question that follows passes no handle, so
  // the printer is found by its name alone.
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<BYTE*>(&pi8), 0));
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, kPrinter, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODEW)));
  ClosePrinter(admin);
}

TEST_F(SpoolerTest, RawJobGoesToItsSpoolFile) {
  HANDLE h = Open(0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
  // The current UTC time as one number, in units of 100 ns. It passes through SYSTEMTIME, which
  // holds whole milliseconds, so it has the same resolution as the job's Submitted field.
  auto utcNow = [] {
    SYSTEMTIME st{};
    GetSystemTime(&st);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  };
  // The two readings bracket the start of the job. Its recorded time is checked against both
  // further down.
  const uint64_t before = utcNow();
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  const uint64_t after = utcNow();
  ASSERT_NE(job, 0u) << GetLastError();
  ASSERT_TRUE(StartPagePrinter(h));
  // The two parts are written separately and hold control characters and line ends. The spool file
  // must be their exact joining, with nothing added or translated between them.
  const std::string part1 = "\x1b%-12345X@PJL JOB\r\n", part2 = "%!PS-Adobe-3.0\nshowpage\n";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>(part1.data()), static_cast<DWORD>(part1.size()), &written));
  EXPECT_EQ(written, part1.size());
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>(part2.data()), static_cast<DWORD>(part2.size()), &written));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));

  // The path is asked for while the job exists and kept, because the file's absence is checked
  // after the cancel, when the job can no longer be looked up.
  const std::string path = PlatformSpoolFilePath(job);
  ASSERT_FALSE(path.empty());
  std::ifstream f(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, part1 + part2);

  auto b1 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 1, b, cb, n); });
  auto* j1 = reinterpret_cast<JOB_INFO_1W*>(b1.data());
  EXPECT_EQ(j1->JobId, job);
  EXPECT_EQ(std::u16string(j1->pDocument), u"Report");
  EXPECT_EQ(std::u16string(j1->pDatatype), u"RAW");
  EXPECT_EQ(std::u16string(j1->pPrinterName), kPrinter);
  EXPECT_EQ(j1->TotalPages, 1u);
  EXPECT_EQ(j1->Status & JOB_STATUS_SPOOLING, 0u);
  EXPECT_EQ(j1->Position, 1u);
  // Submitted is the UTC time the job was started at, to the millisecond (every field of it).
  FILETIME submitted{};
  ASSERT_TRUE(SystemTimeToFileTime(&j1->Submitted, &submitted));
  const uint64_t at = (static_cast<uint64_t>(submitted.dwHighDateTime) << 32) | submitted.dwLowDateTime;
  // 10000 units of 100 ns make one millisecond, so the lower bound is rounded down to the
  // resolution in which the job's time is kept.
  EXPECT_GE(at, before - before % 10000);
  EXPECT_LE(at, after);
  // SystemTimeToFileTime ignores the day of the week, so a wrong one would pass the checks above.
  // Converting back computes the right day for comparison.
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&submitted, &back));
  EXPECT_EQ(back.wDayOfWeek, j1->Submitted.wDayOfWeek);
  auto b2 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 2, b, cb, n); });
  EXPECT_EQ(reinterpret_cast<JOB_INFO_2W*>(b2.data())->Size, part1.size() + part2.size());
  EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_2W*>(b2.data())->pDriverName), kDriver);

  // Pausing only has to add its bit to the status, so the test looks for that bit alone. The job
  // is resumed so that the steps after it start from an ordinary job.
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_PAUSE));
  b1 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 1, b, cb, n); });
  EXPECT_NE(reinterpret_cast<JOB_INFO_1W*>(b1.data())->Status & JOB_STATUS_PAUSED, 0u);
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_RESUME));

  // The first call only serves to learn the size. The second gets exactly that many bytes and must
  // list the one job in the queue.
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count));
  std::vector<BYTE> all(needed);
  ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, all.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u);

  // Another user may not cancel it; its owner may.
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  HANDLE bobs = Open(0);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetJobW(bobs, job, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(bobs);
  PlatformStoreSetThreadUser(nullptr);
  // Cancelling takes away both the record and the file. The job number is then an invalid
  // parameter, even for a call that only asks for the size.
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_CANCEL));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetJobW(h, job, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(std::ifstream(path).good());
  ClosePrinter(h);
}

// The job a process has just started is answered as the store holds it, before and after anything changed
// its row: its document name as its UTF-8 form reads back, its DEVMODE (the user's, the printer's or none), its
// user, machine, priority and time, and once it ended its size, pages and state. A job this process cancels
// is gone at once, through any handle.
// A job's file lies in the spool folder beside the store the job was started in, and its deletion is counted
// there: also in a second store the same process opens after the first (the spool folder goes with the store).
TEST_F(SpoolerTest, JobFilesAndTheirDeletionsLieBesideTheStoreInUse) {
  // Prints one job, checks its file and deletes it, all in the store now in use. The folder is
  // where that store lies. A failed ASSERT leaves only this lambda, so the test would still go on
  // to switch stores.
  auto printAndDelete = [&](const std::filesystem::path& folder) {
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
    const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job, 0u) << GetLastError();
    std::string bytes = "%!PS-Adobe-3.0\nshowpage\n";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written));
    ASSERT_TRUE(EndDocPrinter(h));
    const std::filesystem::path file = folder / "spool" / (std::to_string(job) + ".SPL");
    EXPECT_EQ(PlatformSpoolFilePath(job), file.string());
    EXPECT_EQ(tn47test::ReadText(file), bytes);
    ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
    EXPECT_FALSE(std::filesystem::exists(file));
    // The store's count of deleted jobs (8 bytes, in the machine's order), which every writer watches.
    const std::string count = tn47test::ReadText(folder / "spool" / "deletions");
    ASSERT_EQ(count.size(), sizeof(uint64_t));
    uint64_t n = 0;
    std::memcpy(&n, count.data(), sizeof n);
    // Exactly one, because each store this is called for is new and has seen no other deletion.
    // Calling it twice on the same store would find 2 here.
    EXPECT_EQ(n, 1u);
    ClosePrinter(h);
  };
  printAndDelete(tmp());
  tn47test::TempDir other;
  ::setenv("TN47_SYSTEM_DB", (other.path() / "system.db").c_str(), 1);
  // The reset makes the changed path take effect. The second store is empty, so the port and the
  // printer have to be added again, the port first.
  PlatformStoreReset();
  ASSERT_TRUE(PlatformStoreAddPort(kPort, u"192.168.1.20", u"USBPRINT\\TN47-2#1"));
  ASSERT_TRUE(PlatformStoreAddPrinter(kPrinter, kDriver, kPort));
  printAndDelete(other.path());
  // The first store's count did not move.
  EXPECT_EQ(tn47test::ReadText(tmp() / "spool" / "deletions"), std::string("\x01\0\0\0\0\0\0\0", 8));
  ::setenv("TN47_SYSTEM_DB", store_path().c_str(), 1);
  // Goes back to the fixture's store before the second folder is removed: other is destroyed when
  // the test returns, and TearDown runs after that.
  PlatformStoreReset();
}

TEST_F(SpoolerTest, AJobJustStartedIsAnsweredAsTheStoreHoldsIt) {
  // A copy of everything a job record says, which can be compared as a whole. It owns its strings
  // and bytes, because the buffer they were read from is gone once the lambda below returns. The
  // order of the fields matters, since they are filled by position.
  struct Seen {
    DWORD id, status, priority, position, totalPages, size;
    std::u16string printer, machine, user, document, datatype, driver;
    std::vector<BYTE> devmode, submitted;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [&](HANDLE h, DWORD job) {
    auto b = Fetch([&](BYTE* p, DWORD cb, DWORD* n) { return GetJobW(h, job, 2, p, cb, n); });
    const auto* j = reinterpret_cast<const JOB_INFO_2W*>(b.data());
    Seen s{j->JobId,        j->Status,    j->Priority,  j->Position,  j->TotalPages,  j->Size, j->pPrinterName,
           j->pMachineName, j->pUserName, j->pDocument, j->pDatatype, j->pDriverName, {},      {}};
    // The DEVMODE is copied with its private driver bytes, whose length comes from the structure
    // itself. A job without one leaves the vector empty, which is what the cases without a DEVMODE
    // expect.
    if (j->pDevMode) {
      const auto* dm = reinterpret_cast<const BYTE*>(j->pDevMode);
      s.devmode.assign(dm, dm + j->pDevMode->dmSize + j->pDevMode->dmDriverExtra);
    }
    const auto* t = reinterpret_cast<const BYTE*>(&j->Submitted);
    s.submitted.assign(t, t + sizeof j->Submitted);
    return s;
  };
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  auto global = Devmode(DMORIENT_PORTRAIT, 4), mine = Devmode(DMORIENT_LANDSCAPE, 12);
  // The cases cover no DEVMODE, the printer's alone, and both, where the user's wins. Half a
  // surrogate pair has no UTF-8 form, so it reads back as the replacement character U+FFFD. A
  // default priority of 0 stands for a job priority of 1.
  const struct Case {
    const char16_t* document;
    const char16_t* expected;  // as it reads back
    const std::vector<BYTE>* printerDevmode;
    const std::vector<BYTE>* userDevmode;
    DWORD defaultPriority;
  } cases[] = {
      {u"Report", u"Report", nullptr, nullptr, 0},
      {u"Caf\u00e9 \u65e5\u672c", u"Caf\u00e9 \u65e5\u672c", &global, nullptr, 7},
      {u"half \xd800 pair", u"half \xfffd pair", &global, &mine, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document, c.document + std::char_traits<char16_t>::length(c.document)));
    // The cases share one printer and user, so each one sets both DEVMODEs, passing null to remove
    // what an earlier case may have left.
    PRINTER_INFO_8W pi8{c.printerDevmode ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(c.printerDevmode->data()))
                                         : nullptr};
    ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<BYTE*>(&pi8), 0));
    HANDLE h = Open(0);
    PRINTER_INFO_9W pi9{c.userDevmode ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(c.userDevmode->data()))
                                      : nullptr};
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<BYTE*>(&pi9), 0));
    // The whole record is read, one field is changed and the record is written back, so the other
    // settings keep their values.
    auto p2 = Printer(admin, 2);
    reinterpret_cast<PRINTER_INFO_2W*>(p2.data())->DefaultPriority = c.defaultPriority;
    ASSERT_TRUE(SetPrinterW(admin, 2, p2.data(), 0));

    // Each job is looked at as started, or once its pages are written and it has ended; then again once a
    // change of its row (paused and resumed: the same row) made it be read from the store.
    for (bool ended : {false, true}) {
      SCOPED_TRACE(ended ? "ended" : "started");
      DOC_INFO_1W doc{const_cast<LPWSTR>(c.document), nullptr, nullptr};
      const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
      ASSERT_NE(job, 0u) << GetLastError();
      // The job already has its file path right after the start, before anything was written to
      // it.
      EXPECT_FALSE(PlatformSpoolFilePath(job).empty());
      char text[] = "page text\n";
      if (ended) {
        DWORD written = 0;
        ASSERT_TRUE(StartPagePrinter(h));
        ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));
        ASSERT_TRUE(EndPagePrinter(h));
        ASSERT_TRUE(EndDocPrinter(h));
      }
      // The first look is the reference for all later ones. An unended job still shows as
      // spooling, with size 0 and no pages; an ended one has 10 bytes, since the text's terminator
      // isn't written, and one page.
      const Seen first = seen(h, job);
      EXPECT_EQ(first.document, c.expected);
      EXPECT_EQ(first.priority, c.defaultPriority ? c.defaultPriority : 1u);
      EXPECT_EQ(first.status & JOB_STATUS_SPOOLING, ended ? 0u : static_cast<DWORD>(JOB_STATUS_SPOOLING));
      EXPECT_EQ(first.size, ended ? sizeof text - 1 : 0u);
      EXPECT_EQ(first.totalPages, ended ? 1u : 0u);
      const std::vector<BYTE>* dm = c.userDevmode ? c.userDevmode : c.printerDevmode;
      EXPECT_EQ(first.devmode, dm ? *dm : std::vector<BYTE>());
      // Pausing and resuming cancel each other out in the status, so the record must equal the
      // first one in every field, including the time it was submitted.
      ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_PAUSE));
      ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_RESUME));
      EXPECT_EQ(seen(h, job), first);
      HANDLE other = Open(0);
      EXPECT_EQ(seen(other, job), first);
      // Cancelled through another handle: gone for both.
      ASSERT_TRUE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL));
      for (HANDLE any : {h, other}) {
        DWORD needed = 0;
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(GetJobW(any, job, 1, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      }
      EXPECT_TRUE(PlatformSpoolFilePath(job).empty());
      ClosePrinter(other);
      // The handle still holds the cancelled job and would refuse to start another one in the next
      // round. EndDocPrinter lets go of it; it reports the cancellation as an error, so its result
      // isn't checked here.
      if (!ended) EndDocPrinter(h);
    }
    ClosePrinter(h);
  }
  ClosePrinter(admin);
}

// A job's position is its place in its own printer's queue: jobs of another printer between its ids do not
// count, a job that goes moves the later ones up, and GetJobW and EnumJobsW (from any first job, both levels)
// agree.
TEST_F(SpoolerTest, JobPositionsCountOnlyTheirPrintersQueue) {
  constexpr const char16_t* kLobby = u"TN47 Lobby";
  ASSERT_TRUE(PlatformStoreAddPrinter(kLobby, kDriver, kPort));
  HANDLE office = Open(0), lobby = Open(0, kLobby);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
  // Starts and ends a job without writing to it. Ended jobs stay in the queue here, so the
  // positions can be looked at in peace.
  auto spool = [&](HANDLE h) {
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
    EXPECT_NE(id, 0u) << GetLastError();
    EXPECT_TRUE(EndDocPrinter(h));
    return id;
  };
  // The jobs of the two printers are started in turn. A position worked out from the job numbers
  // alone would count the other printer's jobs too and give b a 3 instead of a 2.
  const DWORD a = spool(office), x = spool(lobby), b = spool(office), y = spool(lobby), c = spool(office);
  using Queue = std::vector<std::pair<DWORD, DWORD>>;  // job id, position
  // Asks for each job on its own, at the level given. The result has the same form as that of
  // listed, so both can be compared with one expected queue.
  auto asked = [&](HANDLE h, const std::vector<DWORD>& jobs, DWORD level) {
    Queue out;
    for (DWORD job : jobs) {
      auto buf = Fetch([&](BYTE* p, DWORD cb, DWORD* n) { return GetJobW(h, job, level, p, cb, n); });
      out.emplace_back(job, level == 1 ? reinterpret_cast<JOB_INFO_1W*>(buf.data())->Position
                                       : reinterpret_cast<JOB_INFO_2W*>(buf.data())->Position);
    }
    return out;
  };
  // first is the number of jobs to skip, counted from 0, while positions count from 1. The first
  // EnumJobsW call is only there for the size, so its result is left unchecked; the second must
  // succeed.
  auto listed = [&](HANDLE h, DWORD first, DWORD level) {
    DWORD needed = 0, count = 0;
    EnumJobsW(h, first, 10, level, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(EnumJobsW(h, first, 10, level, buf.data(), needed, &needed, &count)) << GetLastError();
    Queue out;
    for (DWORD i = 0; i < count; ++i) {
      if (level == 1) {
        const auto& r = reinterpret_cast<JOB_INFO_1W*>(buf.data())[i];
        out.emplace_back(r.JobId, r.Position);
      } else {
        const auto& r = reinterpret_cast<JOB_INFO_2W*>(buf.data())[i];
        out.emplace_back(r.JobId, r.Position);
      }
    }
    return out;
  };
  struct Case {
    const char* when;
    HANDLE h;
    std::vector<DWORD> jobs;
    DWORD first;
    Queue want;  // from the first job on
  };
  // Compares the list and the single questions with the same expected queue, at both levels. With
  // jobs a, b, c and first 1, the jobs asked for are b and c, and their positions must still be 2
  // and 3: skipping jobs doesn't renumber them.
  auto check = [&](const Case& c) {
    for (DWORD level : {1u, 2u}) {
      EXPECT_EQ(listed(c.h, c.first, level), c.want) << c.when << ", level " << level;
      std::vector<DWORD> from(c.jobs.begin() + c.first, c.jobs.end());
      EXPECT_EQ(asked(c.h, from, level), c.want) << c.when << ", level " << level;
    }
  };
  for (const Case& c : {
           Case{"office", office, {a, b, c}, 0, {{a, 1}, {b, 2}, {c, 3}}},
           Case{"office from its second", office, {a, b, c}, 1, {{b, 2}, {c, 3}}},
           Case{"lobby", lobby, {x, y}, 0, {{x, 1}, {y, 2}}},
           Case{"lobby from its second", lobby, {x, y}, 1, {{y, 2}}},
       })
    check(c);
  // A printer's record counts its own queue only.
  auto counted = [&](HANDLE h) {
    auto buf = Fetch([&](BYTE* p, DWORD cb, DWORD* n) { return GetPrinterW(h, 2, p, cb, n); });
    return reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->cJobs;
  };
  EXPECT_EQ(counted(office), 3u);
  EXPECT_EQ(counted(lobby), 2u);
  // With a gone, b moves from 2 to 1 and c from 3 to 2, and the office count drops to 2. The
  // lobby's queue keeps its positions and its count.
  ASSERT_TRUE(SetJobW(office, a, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(counted(office), 2u);
  EXPECT_EQ(counted(lobby), 2u);
  for (const Case& c : {
           Case{"office after its first went", office, {b, c}, 0, {{b, 1}, {c, 2}}},
           Case{"office after its first went, from its second", office, {b, c}, 1, {{c, 2}}},
           Case{"lobby after another printer's job went", lobby, {x, y}, 0, {{x, 1}, {y, 2}}},
       })
    check(c);
  ClosePrinter(office);
  ClosePrinter(lobby);
}

// Writes of every size around the spool buffer's (small ones gathered, large ones passed straight on) keep the
// bytes in their order; the queue has the size and page count as soon as EndDocPrinter returns.
// A change of one column of a row is seen by the next question of this process, whatever was asked just
// before it (answers of questions that name what a write changed are not kept over it).
TEST_F(SpoolerTest, ChangesOfOneColumnAreSeenAtTheNextQuestion) {
  // Runs a table of changes against one printer, one open job and one registry key. The cases
  // build on each other: the job has to be ended before the same handle can start another, and the
  // deleted job is the one the case before it made. Their order must therefore be kept.
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>("12345"), 5, &written));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Written", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);

  // Filled by the case that queues another job and used by the case that deletes it.
  DWORD second = 0;
  // printer and jobInfo return fresh buffers, and pi and ji only point into them. A read may use
  // the pointer within the same expression; a change keeps the buffer in a variable, because it
  // edits the record and passes it on.
  auto printer = [&] { return Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterW(h, 2, b, cb, n); }); };
  auto jobInfo = [&] { return Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 2, b, cb, n); }); };
  auto pi = [](const std::vector<BYTE>& b) { return reinterpret_cast<const PRINTER_INFO_2W*>(b.data()); };
  auto ji = [](const std::vector<BYTE>& b) { return reinterpret_cast<const JOB_INFO_2W*>(b.data()); };
  auto text = [](const WCHAR* t) { return t ? std::u16string(t) : std::u16string(); };
  auto number = [](uint64_t n) {
    const std::string d = std::to_string(n);
    return std::u16string(d.begin(), d.end());
  };
  // change makes one write, and read gives the affected value as text, so that numbers and names
  // can share the table. An empty expected value means that the new value can't be foretold and
  // only has to differ from the old one.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<std::u16string()> read;
    std::u16string expected;
  } cases[] = {
      {"printer paused", [&] { ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE)); },
       [&] { return number(pi(printer())->Status); }, number(PRINTER_STATUS_PAUSED)},
      {"printer comment",
       [&] {
         // The record is read, one field is replaced and the record goes back whole, so only the
         // comment differs from what was stored.
         auto b = printer();
         auto* p = reinterpret_cast<PRINTER_INFO_2W*>(b.data());
         p->pComment = const_cast<LPWSTR>(u"second floor");
         ASSERT_TRUE(SetPrinterW(h, 2, b.data(), 0)) << GetLastError();
       },
       [&] { return text(pi(printer())->pComment); }, u"second floor"},
      {"job paused", [&] { ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_PAUSE)); },
       [&] { return number(ji(jobInfo())->Status & JOB_STATUS_PAUSED); }, number(JOB_STATUS_PAUSED)},
      {"job renamed and its priority",
       [&] {
         auto b = jobInfo();
         auto* j = reinterpret_cast<JOB_INFO_2W*>(b.data());
         j->pDocument = const_cast<LPWSTR>(u"Renamed");
         j->Priority = 42;
         ASSERT_TRUE(SetJobW(h, job, 2, b.data(), 0)) << GetLastError();
       },
       [&] { return text(ji(jobInfo())->pDocument) + u" " + number(ji(jobInfo())->Priority); }, u"Renamed 42"},
      {"job ended", [&] { ASSERT_TRUE(EndDocPrinter(h)); },
       [&] { return number(ji(jobInfo())->Size) + u" " + number(ji(jobInfo())->Status & JOB_STATUS_SPOOLING); },
       u"5 0"},
      {"another job in the queue",
       [&] {
         // The earlier job has ended but is still in the queue, so the printer's count becomes 2.
         second = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
         ASSERT_NE(second, 0u) << GetLastError();
         ASSERT_TRUE(EndDocPrinter(h));
       },
       [&] { return number(pi(printer())->cJobs); }, u"2"},
      {"a job deleted", [&] { ASSERT_TRUE(SetJobW(h, second, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError(); },
       [&] { return number(pi(printer())->cJobs); }, u"1"},
      {"printer data", [&] { ASSERT_EQ(SetData(h, u"Counter", 8), ERROR_SUCCESS); },
       [&] {
         // Before the change the value doesn't exist and the answer is "none". This checks that a
         // failed search isn't remembered once the value has been written.
         DWORD v = 0, type = 0, needed = 0;
         const DWORD rc = GetPrinterDataW(h, u"Counter", &type, reinterpret_cast<BYTE*>(&v), 4, &needed);
         return rc == ERROR_SUCCESS ? number(v) : u"none";
       },
       u"8"},
      {"a sub-key made",
       [&] {
         HKEY sub = nullptr;
         ASSERT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
         RegCloseKey(sub);
       },
       [&] {
         // Gives the return code as text: some error before the key is made, 0 after it. The key
         // is opened by its full path and not through the handle that created it.
         HKEY sub = nullptr;
         const LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\TN47Written\\Sub", 0, KEY_READ, &sub);
         if (sub) RegCloseKey(sub);
         return number(static_cast<uint64_t>(rc));
       },
       u"0"},
      {"key's last write",
       [&] {
         ::usleep(2000);
         // The pause of 2 ms before this write lets the clock move on, so that the key's
         // last-write time can be told apart from the one read before.
         const DWORD v = 1;
         ASSERT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
       },
       [&] {
         FILETIME ft{};
         EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &ft),
                   ERROR_SUCCESS);
         return number((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
       },
       u""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is read twice before the change, so that an answer kept from the first question
    // would be in use by then. If it outlived the write, the read after the change would still
    // give the old value.
    const std::u16string before = c.read();
    ASSERT_EQ(c.read(), before);  // asked again: the same answer
    c.change();
    const std::u16string after = c.read();
    EXPECT_NE(after, before);
    if (!c.expected.empty()) {
      EXPECT_EQ(after, c.expected);
    }
  }
  RegCloseKey(key);
  ClosePrinter(h);
}

TEST_F(SpoolerTest, ManyPagesOfMixedWritesAreKeptWholeAndCountedAtEndDoc) {
  // Among them writes that make the buffer grow while it holds bytes (it starts small and grows with the job).
  const size_t kSizes[] = {1,     17,   4096,  256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1, 3,     0,
                           65536, 5000, 12000, 16384,          40000,      65535,          100000};
  // The text repeats every 23 characters, a length that shares no factor with the buffer sizes, so
  // bytes that are moved or doubled are noticed. At 300 KB it is long enough for the largest piece
  // from any of the starting points used.
  std::string pattern(300 * 1024, '\0');
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<char>('a' + k % 23);
  HANDLE h = Open(0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Mixed"), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  std::string expected;
  const DWORD pages = 4;
  for (DWORD page = 0; page < pages; ++page) {
    ASSERT_TRUE(StartPagePrinter(h));
    // Each page begins one size further along the list: page 0 starts with 1 byte, page 1 with 17
    // and ends with the 1. The same sizes thus meet the buffer in different states. The starting
    // point in the pattern moves along as well.
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      std::string part = pattern.substr((i + page) % 23, kSizes[(i + page) % std::size(kSizes)]);
      // Starts at a value no write here reports, so even the write of 0 bytes has to set it.
      DWORD written = 0xdead;
      ASSERT_TRUE(WritePrinter(h, part.data(), static_cast<DWORD>(part.size()), &written)) << GetLastError();
      ASSERT_EQ(written, part.size());
      expected += part;
    }
    ASSERT_TRUE(EndPagePrinter(h));
  }
  ASSERT_TRUE(EndDocPrinter(h));

  // Size, page count and state are asked for right after EndDocPrinter, with no waiting. The four
  // pages add up to 4,380,016 bytes.
  auto b2 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 2, b, cb, n); });
  const auto* j2 = reinterpret_cast<JOB_INFO_2W*>(b2.data());
  EXPECT_EQ(j2->Size, expected.size());
  EXPECT_EQ(j2->TotalPages, pages);
  EXPECT_EQ(j2->Status & (JOB_STATUS_SPOOLING | JOB_STATUS_ERROR), 0u);
  std::ifstream f(PlatformSpoolFilePath(job), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Compared inside EXPECT_TRUE, so that a failure prints the two lengths and not megabytes of
  // text.
  EXPECT_TRUE(content == expected) << "spool file of " << content.size() << " bytes, " << expected.size() << " written";
  ClosePrinter(h);
}

// A handle closed with its job open ends the job with every byte written to it.
TEST_F(SpoolerTest, ClosingWithAnOpenJobKeepsItsBytes) {
  HANDLE h = Open(0);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Unended"), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  char text[] = "%!PS\nshowpage\n";
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, text, sizeof text - 1, &written));
  // There is no EndDocPrinter before this on purpose. The job is then looked at through a new
  // handle, which must find all 14 bytes, the spooling state cleared and the same text in the
  // file.
  ASSERT_TRUE(ClosePrinter(h));
  h = Open(0);
  auto b2 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, job, 2, b, cb, n); });
  EXPECT_EQ(reinterpret_cast<JOB_INFO_2W*>(b2.data())->Size, sizeof text - 1);
  EXPECT_EQ(reinterpret_cast<JOB_INFO_2W*>(b2.data())->Status & JOB_STATUS_SPOOLING, 0u);
  std::ifstream f(PlatformSpoolFilePath(job), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), text);
  ClosePrinter(h);
}

// Goes through the refusals of the job calls on one handle. Each refusal must leave the handle
// usable for the next step, up to the last job, which is started and aborted.
TEST_F(SpoolerTest, JobErrors) {
  HANDLE h = Open(0);
  DWORD written = 0;
  char byte = 'x';
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // An EMF datatype is refused in both places where it can be named: in the document's own data
  // and in the defaults given when the printer is opened.
  DOC_INFO_1W emf{const_cast<LPWSTR>(u"Doc"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&emf)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  PRINTER_DEFAULTSW emfDefaults{const_cast<LPWSTR>(u"NT EMF 1.008"), nullptr, PRINTER_ACCESS_USE};
  HANDLE emfHandle = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterW(kPrinter, &emfHandle, &emfDefaults));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));

  // A job cancelled while it is written: the writer learns it.
  DOC_INFO_1W raw{const_cast<LPWSTR>(u"Doc"), nullptr, nullptr};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&raw));
  ASSERT_NE(job, 0u);
  // One handle carries one job at a time. The first job isn't harmed by the refused second start:
  // it is the one cancelled below.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&raw)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  HANDLE other = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetJobW(other, job, 0, nullptr, JOB_CONTROL_CANCEL));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrinter(h, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndDocPrinter(h));  // ends the handle's part of the cancelled job
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  ClosePrinter(other);
  // AbortPrinter drops the job and its file.
  job = StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&raw));
  ASSERT_NE(job, 0u);
  // The path must be fetched before AbortPrinter, since the job is unknown afterwards and its path
  // comes back empty.
  const std::string path = PlatformSpoolFilePath(job);
  ASSERT_TRUE(AbortPrinter(h));
  EXPECT_EQ(PlatformSpoolFilePath(job), "");
  EXPECT_FALSE(std::ifstream(path).good());
  ClosePrinter(h);
}

// Looks at the built-in forms first, then adds, changes and deletes a form of its own, and last
// tries the same without the administer right.
TEST_F(SpoolerTest, FormsBuiltInAndOwn) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  ASSERT_GE(count, 10u);
  EXPECT_EQ(std::u16string(forms[0].pName), u"Letter");  // in DMPAPER order: index + 1
  EXPECT_EQ(std::u16string(forms[DMPAPER_A4 - 1].pName), u"A4");
  // Sizes are in thousandths of a millimetre, so an inch is 25400: Letter is 8.5 by 11 inches, or
  // 215900 by 279400. The right edge of the imageable area is expected at the full width of the
  // sheet.
  struct Expect {
    const char16_t* name;
    LONG cx, cy;
  } builtins[] = {{u"Letter", 215900, 279400},   {u"Legal", 215900, 355600},     {u"A3", 297000, 420000},
                  {u"A4", 210000, 297000},       {u"A5", 148000, 210000},        {u"B4 (JIS)", 257000, 364000},
                  {u"B5 (JIS)", 182000, 257000}, {u"Executive", 184150, 266700}, {u"Statement", 139700, 215900},
                  {u"Tabloid", 279400, 431800}};
  for (auto& e : builtins) {
    auto f = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetFormW(h, e.name, 1, b, cb, n); });
    auto* fi = reinterpret_cast<FORM_INFO_1W*>(f.data());
    EXPECT_EQ(fi->Flags, static_cast<DWORD>(FORM_BUILTIN));
    EXPECT_EQ(fi->Size.cx, e.cx);
    EXPECT_EQ(fi->Size.cy, e.cy);
    EXPECT_EQ(fi->ImageableArea.right, e.cx);
  }
  FORM_INFO_1W mine{FORM_USER, const_cast<LPWSTR>(u"Postcard 4x6"), {101600, 152400}, {0, 0, 101600, 152400}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&mine)));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&mine)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // A copy with another name, so that the refusal is about the area and not about the form
  // existing already.
  FORM_INFO_1W bad = mine;
  bad.pName = const_cast<LPWSTR>(u"Bad");
  bad.ImageableArea.right = 200000;  // outside the sheet
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&bad)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
  // The sheet and its imageable area shrink together. If the area kept its bottom at 152400 it
  // would reach beyond the new height of 150000, which is the mistake refused just above.
  mine.Size.cy = 150000;
  mine.ImageableArea.bottom = 150000;
  ASSERT_TRUE(SetFormW(h, u"postcard 4x6", 1, reinterpret_cast<BYTE*>(&mine)));
  auto f = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetFormW(h, u"Postcard 4x6", 1, b, cb, n); });
  EXPECT_EQ(reinterpret_cast<FORM_INFO_1W*>(f.data())->Size.cy, 150000);
  SetLastError(0xdeadbeef);
  // Built-in forms can't be deleted, even with the administer right.
  EXPECT_FALSE(DeleteFormW(h, u"A4"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(DeleteFormW(h, u"Postcard 4x6"));
  SetLastError(0xdeadbeef);
  // The name is checked before the size, so a call without a buffer reports the unknown form.
  EXPECT_FALSE(GetFormW(h, u"Postcard 4x6", 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
  ClosePrinter(h);

  HANDLE use = Open(0);  // forms change only with the administer right
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddFormW(use, 1, reinterpret_cast<BYTE*>(&mine)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(use);
}

TEST_F(SpoolerTest, PortDataThroughXcv) {
  ASSERT_TRUE(PlatformStoreAddPort(u"WSD-1234", nullptr, u"uuid:abcd"));
  // The second port was added without an address, so asking for it covers the case of missing
  // data. One handle is opened with a server name in front of the port, and both ways must lead to
  // the same kind of handle.
  struct Case {
    const char16_t* open;
    const char16_t* data;
    std::u16string expected;  // empty: the port has no such data
  } cases[] = {
      {u",XcvPort IP_192.168.1.20", u"IPAddress", u"192.168.1.20"},
      {u"\\\\TN47\\,XcvPort IP_192.168.1.20", u"DeviceID", u"USBPRINT\\TN47-2#1"},
      {u",XcvPort WSD-1234", u"IPAddress", u""},
      {u",XcvPort WSD-1234", u"DeviceID", u"uuid:abcd"},
  };
  for (auto& c : cases) {
    HANDLE x = nullptr;
    ASSERT_TRUE(OpenPrinterW(c.open, &x, nullptr));
    // Both start at 77, a value no answer here gives, so the checks show that the call set them.
    DWORD needed = 77, status = 77;
    ASSERT_TRUE(XcvDataW(x, c.data, nullptr, 0, nullptr, 0, &needed, &status));
    if (c.expected.empty()) {
      EXPECT_EQ(needed, 0u);
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    } else {
      // Sizes are in bytes: the address has 12 characters, so with its terminator it takes 26.
      // XcvDataW itself returns true all along, and the outcome of the request is in status.
      EXPECT_EQ(needed, (c.expected.size() + 1) * 2);
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      std::vector<WCHAR> out(needed / 2);
      ASSERT_TRUE(XcvDataW(x, c.data, nullptr, 0, reinterpret_cast<BYTE*>(out.data()), needed, &needed, &status));
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
      EXPECT_EQ(std::u16string(out.data()), c.expected);
    }
    ClosePrinter(x);
  }
  // A handle of an ordinary printer isn't a port handle and is turned down by the call itself, not
  // through status. A port that doesn't exist fails when it is opened.
  HANDLE p = Open(0), x = nullptr;
  DWORD needed = 0, status = 0;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(XcvDataW(p, u"IPAddress", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ClosePrinter(p);
  EXPECT_FALSE(OpenPrinterW(u",XcvPort NOPE:", &x, nullptr));
}

// SetUp's driver is answered by name at level 1, then it is installed in full with file names. The
// paths read back must all lie in the driver folder, whatever folder the source names had.
TEST_F(SpoolerTest, DriversAndTheirFolder) {
  HANDLE h = Open(0);
  auto d1 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverW(h, nullptr, 1, b, cb, n); });
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_1W*>(d1.data())->pName), kDriver);

  ASSERT_TRUE(PlatformStoreSetDriverDirectory(u"/opt/tn47/driver"));
  // The list ends with an empty string. The second terminator isn't spelled out: it is the one the
  // string object keeps behind its last character, which is why deps.data() can be passed as it
  // is.
  std::u16string deps = std::u16string(u"TRAXQELU.DLL") + u'\0' + u"C:\\x\\TRAXQELD.VDF" + u'\0';
  DRIVER_INFO_3W info{3,
                      const_cast<LPWSTR>(kDriver),
                      nullptr,
                      const_cast<LPWSTR>(u"C:\\src\\PSCRIPT5.DLL"),
                      const_cast<LPWSTR>(u"TN47.PPD"),
                      const_cast<LPWSTR>(u"PS5UI.DLL"),
                      const_cast<LPWSTR>(u"PSCRIPT.HLP"),
                      deps.data(),
                      nullptr,
                      const_cast<LPWSTR>(u"RAW")};
  // The folder was set with forward slashes and comes back with backslashes. The source folder is
  // dropped, so C:\src\PSCRIPT5.DLL is answered as \opt\tn47\driver\PSCRIPT5.DLL. The environment
  // was left null and reads back as Windows x64.
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)));
  auto d3 = Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverW(h, nullptr, 3, b, cb, n); });
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(d3.data());
  EXPECT_EQ(std::u16string(di->pDriverPath), u"\\opt\\tn47\\driver\\PSCRIPT5.DLL");
  EXPECT_EQ(std::u16string(di->pConfigFile), u"\\opt\\tn47\\driver\\PS5UI.DLL");
  EXPECT_EQ(std::u16string(di->pEnvironment), u"Windows x64");
  const WCHAR* list = di->pDependentFiles;
  EXPECT_EQ(std::u16string(list), u"\\opt\\tn47\\driver\\TRAXQELU.DLL");
  // Steps over a name and its terminator to the next one. After the two names the walk must land
  // on the empty string that ends the list.
  list += std::u16string(list).size() + 1;
  EXPECT_EQ(std::u16string(list), u"\\opt\\tn47\\driver\\TRAXQELD.VDF");
  list += std::u16string(list).size() + 1;
  EXPECT_EQ(*list, 0);
  EXPECT_EQ(di->pMonitorName, nullptr);
  auto dir =
      Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, cb, n); });
  EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(dir.data())), u"\\opt\\tn47\\driver");
  ClosePrinter(h);

  // The thread is still bob when the test ends; the fixture's TearDown switches back.
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A driver installed for several environments answers the row of the environment asked for, named in any
// case of its ASCII letters; an environment it was not installed for finds nothing.
TEST_F(SpoolerTest, DriverOfEachEnvironmentIsFoundByItsNameInAnyCase) {
  // Installs the same driver name once for each environment. Only the configuration file differs,
  // so its name tells which row was answered.
  auto add = [](const char16_t* environment, const char16_t* config) {
    DRIVER_INFO_3W info{3,
                        const_cast<LPWSTR>(kDriver),
                        const_cast<LPWSTR>(environment),
                        const_cast<LPWSTR>(u"PSCRIPT5.DLL"),
                        const_cast<LPWSTR>(u"TN47.PPD"),
                        const_cast<LPWSTR>(config),
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info))) << GetLastError();
  };
  // The 32-bit row goes in first, so an answer that simply took the first row would be wrong for
  // the default environment.
  add(u"Windows NT x86", u"UI32.DLL");
  add(u"Windows x64", u"UI64.DLL");
  ASSERT_TRUE(PlatformStoreSetDriverDirectory(u"/d"));
  HANDLE h = Open(0);
  const struct {
    const char16_t* asked;        // null: the default environment
    const char16_t* config;       // null: not found
    const char16_t* environment;  // as installed
  } cases[] = {
      {nullptr, u"\\d\\UI64.DLL", u"Windows x64"},
      {u"Windows NT x86", u"\\d\\UI32.DLL", u"Windows NT x86"},
      {u"WINDOWS NT X86", u"\\d\\UI32.DLL", u"Windows NT x86"},
      {u"windows x64", u"\\d\\UI64.DLL", u"Windows x64"},
      {u"wINDOWS x64", u"\\d\\UI64.DLL", u"Windows x64"},
      {u"Windows 4.0", nullptr, nullptr},
  };
  // Each environment is asked for twice in a row. The answer must give the environment's name as
  // it was installed, not as the question spelled it.
  for (const auto& c : cases) {
    const std::u16string asked = c.asked ? c.asked : u"default";
    const std::string what(asked.begin(), asked.end());
    for (int round = 0; round < 2; ++round) {  // the second answer is a kept one
      if (!c.config) {
        DWORD needed = 0;
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(c.asked), 3, nullptr, 0, &needed)) << what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER)) << what;
        continue;
      }
      auto d = Fetch(
          [&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverW(h, const_cast<LPWSTR>(c.asked), 3, b, cb, n); });
      const auto* di = reinterpret_cast<DRIVER_INFO_3W*>(d.data());
      EXPECT_EQ(std::u16string(di->pConfigFile), c.config) << what;
      EXPECT_EQ(std::u16string(di->pEnvironment), c.environment) << what;
    }
  }
  ClosePrinter(h);
}

// Follows one print processor from its installation to its removal, including what stands in the
// way: a name already taken, a user without the right, and a printer that still uses it.
TEST_F(SpoolerTest, PrintProcessors) {
  ASSERT_TRUE(AddPrintProcessorW(nullptr, nullptr, u"TRAXQELP.DLL", u"TN47Proc"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(AddPrintProcessorW(nullptr, nullptr, u"TRAXQELP.DLL", u"tn47proc"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED));
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &needed, &count));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintProcessorsW(nullptr, nullptr, 1, buf.data(), needed, &needed, &count));
  // Two, because winprint is there without having been added by this test.
  ASSERT_EQ(count, 2u);
  auto* pp = reinterpret_cast<PRINTPROCESSOR_INFO_1W*>(buf.data());
  EXPECT_EQ(std::u16string(pp[0].pName), u"TN47Proc");
  EXPECT_EQ(std::u16string(pp[1].pName), u"winprint");
  auto dir =
      Fetch([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrintProcessorDirectoryW(nullptr, nullptr, 1, b, cb, n); });
  std::u16string d(reinterpret_cast<WCHAR*>(dir.data()));
  // The last 13 characters are compared, which is the length of \prtprocs\x64. What comes before
  // them depends on where the folder lies.
  EXPECT_EQ(d.substr(d.size() - 13), u"\\prtprocs\\x64");
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetPrintProcessorDirectoryW(nullptr, u"Windows IA64", 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));

  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeletePrintProcessorW(nullptr, nullptr, u"TN47Proc"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PlatformStoreSetThreadUser(nullptr);
  // A processor that a printer still names is kept (whatever the case of the name).
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  auto b2 = Printer(h, 2);
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(b2.data());
  // The record gets pointers into these two strings, so they have to live until the SetPrinterW
  // calls are done.
  std::u16string proc = u"tn47PROC", winprint = u"winprint";
  p2->pPrintProcessor = proc.data();
  ASSERT_TRUE(SetPrinterW(h, 2, b2.data(), 0));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeletePrintProcessorW(nullptr, nullptr, u"TN47Proc"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CAN_NOT_COMPLETE));
  // Giving the printer back its winprint processor removes the last use, and only then does the
  // delete succeed. A second delete finds nothing.
  p2->pPrintProcessor = winprint.data();
  ASSERT_TRUE(SetPrinterW(h, 2, b2.data(), 0));
  ClosePrinter(h);
  ASSERT_TRUE(DeletePrintProcessorW(nullptr, nullptr, u"TN47Proc"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeletePrintProcessorW(nullptr, nullptr, u"TN47Proc"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTPROCESSOR));
}

// Tries the ways in which adding a printer is refused, then adds one, deletes it and adds it again
// under the same name.
TEST_F(SpoolerTest, AddAndDeletePrinter) {
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<LPWSTR>(u"Second");
  pi.pDriverName = const_cast<LPWSTR>(kDriver);
  pi.pPortName = const_cast<LPWSTR>(kPort);
  // Each row has one thing wrong and the rest valid, so the error code can only come from that. A
  // comma isn't allowed in a printer name.
  struct Case {
    const char16_t* name;
    const char16_t* driver;
    const char16_t* port;
    DWORD error;
  } bad[] = {
      {kPrinter, kDriver, kPort, ERROR_PRINTER_ALREADY_EXISTS},
      {u"Third", u"Unknown Driver", kPort, ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"Third", kDriver, u"COM9:", ERROR_UNKNOWN_PORT},
      {u"A,B", kDriver, kPort, ERROR_INVALID_PRINTER_NAME},
  };
  for (auto& c : bad) {
    // Works on a copy, so that pi stays valid for the real calls that follow.
    PRINTER_INFO_2W b = pi;
    b.pPrinterName = const_cast<LPWSTR>(c.name);
    b.pDriverName = const_cast<LPWSTR>(c.driver);
    b.pPortName = const_cast<LPWSTR>(c.port);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&b)), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  ASSERT_TRUE(PlatformStoreSetThreadUser(u"bob"));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PlatformStoreSetThreadUser(nullptr);

  // AddPrinterW returns an open handle with enough rights to write data and delete the printer.
  // Deleting doesn't close it, so ClosePrinter still follows.
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(SetData(h, u"X", 1), ERROR_SUCCESS);
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  HANDLE again = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(OpenPrinterW(u"Second", &again, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A new printer of the same name starts without the old one's data.
  h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
  ASSERT_NE(h, nullptr);
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"X", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  ClosePrinter(h);
}

// Lists the two values by index, and takes the sizes for the buffers from a first call that has
// none.
TEST_F(SpoolerTest, EnumPrinterDataListsTheDefaultKey) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  ASSERT_EQ(SetData(h, u"B", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetData(h, u"LongerName", 3), ERROR_SUCCESS);
  DWORD cbName = 0, cbData = 0, type = 0;
  // With both buffer sizes 0 the call gives no value but the largest sizes needed for any of them.
  // For the name that is 11 characters with the terminator, so 22 bytes; names are measured in
  // bytes here.
  ASSERT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &cbName, &type, nullptr, 0, &cbData), ERROR_SUCCESS);
  EXPECT_EQ(cbName, 22u);  // "LongerName" and its terminator
  EXPECT_EQ(cbData, 4u);
  WCHAR name[16];
  DWORD data = 0;
  ASSERT_EQ(EnumPrinterDataW(h, 1, name, sizeof name, &cbName, &type, reinterpret_cast<BYTE*>(&data), 4, &cbData),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"LongerName");
  EXPECT_EQ(data, 3u);
  // A name buffer of 4 bytes is too small for this value, and the call answers with the size it
  // needs. Index 2 is one past the last value and ends the list.
  EXPECT_EQ(EnumPrinterDataW(h, 1, name, 4, &cbName, &type, reinterpret_cast<BYTE*>(&data), 4, &cbData),
            ERROR_MORE_DATA);
  EXPECT_EQ(cbName, 22u);
  EXPECT_EQ(EnumPrinterDataW(h, 2, name, sizeof name, &cbName, &type, reinterpret_cast<BYTE*>(&data), 4, &cbData),
            ERROR_NO_MORE_ITEMS);
  ClosePrinter(h);
}

}  // namespace

// Local printers carry their key under HKLM\...\Print\Printers, which code uses to tell them from connections;
// deleting the printer removes it.
TEST_F(SpoolerTest, LocalPrinterHasItsMachineKey) {
  // Adding the printer is enough to create the registry key; the test writes nothing to the
  // registry itself. Its driver and port aren't the fixture's, so neither is set up here
  // beforehand.
  ASSERT_TRUE(PlatformStoreAddPrinter(u"Office Local", u"TN47 Driver", u"LPT1:"));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers\\Office Local", 0,
                          KEY_READ, &h),
            ERROR_SUCCESS);
  RegCloseKey(h);
  HANDLE p = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office Local"), &p, &d));
  // The delete must take the key along at once: the open that follows comes right after it and
  // expects the key not to be found.
  EXPECT_TRUE(DeletePrinter(p));
  ClosePrinter(p);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers\\Office Local", 0,
                          KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);
}
