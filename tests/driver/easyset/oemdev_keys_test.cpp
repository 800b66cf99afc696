// The [OEMDEV] section: every carried field travels, the gaps stay, the gates and rules hold.
#include "oemdev_keys.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <random>
#include <vector>

#include "device_description.h"
#include "easyset_fixture.h"
#include "easyset_model.h"

using namespace easyset_test;

namespace {

// A copy of a packed field, so that comparisons never bind to a misaligned member.
template <typename T>
T V(T value) {
  return value;
}

// The flags choose which groups of fields a read may restore; writing works without them. Index 1
// stands for the number of copies.
const uint8_t kAllFlags[8] = {1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t kNoFlags[8] = {};

// Gives the space a key's field takes in the record, in bytes. Capacity counts characters, so a
// wide field of 32 takes 2 * 32 = 64 bytes and a char field of 193 takes 193.
size_t FieldBytes(const OemDevKey& k) {
  switch (k.type) {
    case OemDevKeyType::U8:
    case OemDevKeyType::I8:
      return 1;
    case OemDevKeyType::U16:
    case OemDevKeyType::I16:
      return 2;
    case OemDevKeyType::I32:
      return 4;
    case OemDevKeyType::Char:
      return k.capacity;
    default:
      return 2 * static_cast<size_t>(k.capacity);
  }
}

// A model bound for the test's duration.
class ModelScope {
 public:
  // The model decides which keys travel, so it is bound before any exchange: type 2 lets the
  // second colour group through, and copyProtect 2 changes how bCopyProtect is written.
  ModelScope(bool type2, int32_t copyProtect) : desc_(BuildDeviceDescription(nullptr)) {
    desc_->Dlg_ColorAdjust = 1;
    desc_->Dlg_ColorAdjustType = type2 ? 2 : 1;
    desc_->CopyProtect = copyProtect;
    BindEasySetDeviceDescription(desc_);
  }
  ~ModelScope() {
    // Unbound first, so the binding never points at a freed description. Two scopes must not
    // overlap, since the end of either one clears the binding.
    BindEasySetDeviceDescription(nullptr);
    FreeDeviceDescription(desc_);
  }

 private:
  DeviceDescription* desc_;
};

// Random bytes everywhere, with every string field a terminated random string (quotes, backslashes,
// CR, LF and blanks included) and the output paper away from the two sizes that copy the paper size.
OEMDEV RandomOemdev(std::mt19937& rng) {
  OEMDEV dev;
  auto* bytes = reinterpret_cast<uint8_t*>(&dev);
  // Gap bytes get random values as well, so CheckRoundTrip can see when one of them is touched.
  for (size_t i = 0; i < sizeof dev; ++i) bytes[i] = static_cast<uint8_t>(rng());
  static const char16_t specials[] = {u'"', u'\\', u'\r', u'\n', u' ', u'\t', u'\'', u'=', u';', u'[', 0x65E5, 0xE9};
  size_t count = 0;
  const OemDevKey* keys = OemDevKeys(&count);
  for (size_t i = 0; i < count; ++i) {
    const OemDevKey& k = keys[i];
    uint8_t* field = bytes + k.offset;
    if (k.type == OemDevKeyType::Char) {
      size_t len = rng() % k.capacity;
      // rng() % 255 gives 0 to 254 and the 1 shifts that to 1 to 255, so no zero ends the string
      // early.
      for (size_t j = 0; j < len; ++j) field[j] = static_cast<uint8_t>(1 + rng() % 255);
      field[len] = 0;
    } else if (k.type == OemDevKeyType::Wide) {
      size_t len = rng() % k.capacity;
      for (size_t j = 0; j < len; ++j) {
        // About one character in four comes from the specials; the others run from 0x20 to 0x501F,
        // a range that contains neither zero nor surrogates.
        char16_t c =
            rng() % 4 == 0 ? specials[rng() % std::size(specials)] : static_cast<char16_t>(0x20 + rng() % 0x5000);
        // The record is packed and a field may start at an odd address, so characters are copied
        // as bytes.
        std::memcpy(field + 2 * j, &c, 2);
      }
      std::memset(field + 2 * len, 0, 2);
    }
  }
  // With these two sizes a read sets sizOutPaper from sizPaper, and the random sizOutPaper would
  // not come back.
  if (dev.nOutPaperSize == 356 || dev.nOutPaperSize == 357) dev.nOutPaperSize = 9;
  return dev;
}

// Compares up to the first terminator or the capacity. The bytes behind the terminator are random
// in both records and do not travel, so comparing whole fields would fail.
bool StringsEqual(const OemDevKey& k, const uint8_t* a, const uint8_t* b) {
  if (k.type == OemDevKeyType::Char)
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), k.capacity) == 0;
  std::u16string sa, sb;
  for (size_t j = 0; j < k.capacity; ++j) {
    char16_t ca, cb;
    std::memcpy(&ca, a + 2 * j, 2);
    std::memcpy(&cb, b + 2 * j, 2);
    if (!ca) break;
    sa += ca;
    (void)cb;
  }
  for (size_t j = 0; j < k.capacity; ++j) {
    char16_t cb;
    std::memcpy(&cb, b + 2 * j, 2);
    if (!cb) break;
    sb += cb;
  }
  return sa == sb;
}

size_t KeysInSection(const SettingsDocument* doc) {
  size_t n = 0;
  const SettingsSection* s = FindSettingsSection(doc, u"OEMDEV");
  for (const SettingsLine* l = s ? s->firstLine : nullptr; l; l = l->next) n += l->kind == kSettingsLineKey;
  return n;
}

// Writes one random record, reads it into another random record and compares the two: carried
// fields must match the first, the rest must still be what the second held before. Starting from a
// different record is what makes a skipped field visible.
void CheckRoundTrip(int forSettingsFile, bool type2, uint32_t seed) {
  ModelScope model(type2, 0);
  std::mt19937 rng(seed);
  OEMDEV a = RandomOemdev(rng);
  OEMDEV b = RandomOemdev(rng);
  OEMDEV aBefore = a;
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), forSettingsFile, &a, nullptr, nullptr), 1);
  EXPECT_EQ(std::memcmp(&a, &aBefore, sizeof a), 0) << "writing changed the record";
  // Of the 554 keys one is left out either way, the one that belongs to the other kind of
  // document, which leaves 553. Without type 2 its 11 keys drop out too: 553 - 11 = 542.
  EXPECT_EQ(KeysInSection(doc.get()), type2 ? 553u : 542u);
  OEMDEV bBefore = b;
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), forSettingsFile, &b, kAllFlags, nullptr), 1);

  std::vector<bool> carried(sizeof(OEMDEV), false);
  size_t count = 0;
  const OemDevKey* keys = OemDevKeys(&count);
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  const auto* pb0 = reinterpret_cast<const uint8_t*>(&bBefore);
  for (size_t i = 0; i < count; ++i) {
    const OemDevKey& k = keys[i];
    // A key that does not travel here leaves its bytes unmarked, so the loop below checks that
    // they kept their value.
    if (k.gate == OemDevKeyGate::Preset && forSettingsFile) continue;
    if (k.gate == OemDevKeyGate::SettingsFile && !forSettingsFile) continue;
    if (k.gate == OemDevKeyGate::Type2 && !type2) continue;
    for (size_t j = 0; j < FieldBytes(k); ++j) carried[k.offset + j] = true;
    if (k.type == OemDevKeyType::Char || k.type == OemDevKeyType::Wide)
      EXPECT_TRUE(StringsEqual(k, pa + k.offset, pb + k.offset)) << k.name;
    else
      EXPECT_EQ(std::memcmp(pa + k.offset, pb + k.offset, FieldBytes(k)), 0) << k.name;
  }
  size_t gaps = 0;
  for (size_t i = 0; i < sizeof(OEMDEV); ++i) {
    if (carried[i]) continue;
    ++gaps;
    ASSERT_EQ(pb[i], pb0[i]) << "gap byte " << i << " changed";
  }
  // Guards the check above against passing because hardly any gap was looked at.
  EXPECT_GT(gaps, 1000u);
}

TEST(OemDevKeys, TheTableHasEveryKeyOnce) {
  size_t count = 0;
  const OemDevKey* keys = OemDevKeys(&count);
  ASSERT_EQ(count, 554u);
  std::vector<bool> used(sizeof(OEMDEV), false);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < FieldBytes(keys[i]); ++j) {
      ASSERT_FALSE(used[keys[i].offset + j]) << keys[i].name << " overlaps another key";
      used[keys[i].offset + j] = true;
    }
    for (size_t j = 0; j < i; ++j) ASSERT_STRNE(keys[i].name, keys[j].name);
  }
  EXPECT_STREQ(keys[0].name, "bPassthruOff");
  EXPECT_STREQ(keys[32].name, "PTInfoEach[0].szKey");
  EXPECT_STREQ(keys[38].name, "PTInfoEach[1].szKey");
  EXPECT_STREQ(keys[count - 1].name, "sizServerPaper.cy");
}

TEST(OemDevKeys, RandomRecordsTravelWholeAndGapsStay) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    CheckRoundTrip(0, false, seed);
    CheckRoundTrip(1, false, seed + 100);
    CheckRoundTrip(0, true, seed + 200);
    CheckRoundTrip(1, true, seed + 300);
  }
}

TEST(OemDevKeys, PresetsAndSettingsFilesCarryTheirOwnKey) {
  ModelScope model(false, 0);
  OEMDEV dev{};
  dev.bPassthruOff = 7;
  dev.nOutputMethod = 3;
  Doc preset(CreateSettingsDocument());
  Doc file(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, preset.get(), 0, &dev, nullptr, nullptr), 1);
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, file.get(), 1, &dev, nullptr, nullptr), 1);
  EXPECT_EQ(Raw(preset.get(), u"OEMDEV", u"bPassthruOff"), u"7");
  EXPECT_EQ(Raw(preset.get(), u"OEMDEV", u"nOutputMethod"), u"");
  EXPECT_EQ(Raw(file.get(), u"OEMDEV", u"nOutputMethod"), u"3");
  EXPECT_EQ(Raw(file.get(), u"OEMDEV", u"bPassthruOff"), u"");
  // Reading a preset leaves nOutputMethod as it was, even when the document names it.
  SetSettingsNumber(preset.get(), u"OEMDEV", u"nOutputMethod", 5);
  OEMDEV back{};
  back.nOutputMethod = 9;
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, preset.get(), 0, &back, kAllFlags, nullptr), 1);
  EXPECT_EQ(V(back.nOutputMethod), 9);
  EXPECT_EQ(V(back.bPassthruOff), 7);
}

TEST(OemDevKeys, NumbersAreWidenedByTypeAndCutToTheField) {
  ModelScope model(false, 0);
  OEMDEV dev{};
  dev.ColorAdjustMFP.MatchAll.nBrightness = -5;
  dev.bCollate = 255;
  dev.nCopies = 65535;
  dev.nPaperSize = -2;
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), 0, &dev, nullptr, nullptr), 1);
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"ColorAdjustMFP.MatchAll.nBrightness"), u"-5");
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"bCollate"), u"255");
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"nCopies"), u"65535");
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"nPaperSize"), u"-2");
  SetSettingsValue(doc.get(), u"OEMDEV", u"bCollate", u"300");
  SetSettingsValue(doc.get(), u"OEMDEV", u"nCopies", u"-1");
  SetSettingsValue(doc.get(), u"OEMDEV", u"dwStartNumber", u"-2147483648");
  OEMDEV back{};
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &back, kAllFlags, nullptr), 1);
  // Numbers keep their low bits: 300 - 256 = 44 in one byte, and -1 in two unsigned bytes is
  // 65535.
  EXPECT_EQ(V(back.bCollate), 44);
  EXPECT_EQ(V(back.nCopies), 65535);
  EXPECT_EQ(V(back.dwStartNumber), INT32_MIN);
  EXPECT_EQ(V(back.ColorAdjustMFP.MatchAll.nBrightness), -5);
}

TEST(OemDevKeys, RestoreFlagsAndFixedColourGateTheReading) {
  ModelScope model(false, 0);
  OEMDEV src{};
  src.nOrientation = 2;
  src.nPaperSize = 9;
  src.sizPaper = {2100, 2970};
  src.rcMargin = {1, 2, 3, 4};
  src.nCopies = 5;
  std::strcpy(src.PTInfoAuto.szKey, "Auto");
  src.PTInfoEach[3].nValue = 33;
  src.nColorMode = 1;
  src.nColorMatch = 2;
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), 0, &src, nullptr, nullptr), 1);

  // Each field checked below starts with a value other than the one in the document, so an
  // unwanted read would show.
  OEMDEV dst{};
  dst.nOrientation = 1;
  dst.nPaperSize = 1;
  dst.nCopies = 77;
  std::strcpy(dst.PTInfoAuto.szKey, "Keep");
  dst.PTInfoEach[3].nValue = 44;
  dst.nColorMode = 9;
  DDFixSettingList fixed{};
  fixed.nCount = 1;
  // This keyword holds back nColorMode but not nColorMatch, and neither depends on the restore
  // flags, which are all off here.
  std::strcpy(fixed.Entries[0].szKeyword, "selectcolor");
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &dst, kNoFlags, &fixed), 1);
  EXPECT_EQ(V(dst.nOrientation), 1);
  EXPECT_EQ(V(dst.nPaperSize), 1);
  EXPECT_EQ(V(dst.sizPaper.cx), 0);
  EXPECT_EQ(V(dst.nCopies), 77);
  EXPECT_STREQ(dst.PTInfoAuto.szKey, "Keep");
  EXPECT_EQ(V(dst.PTInfoEach[3].nValue), 44);
  EXPECT_EQ(V(dst.nColorMode), 9);   // fixed for the printer
  EXPECT_EQ(V(dst.nColorMatch), 2);  // still read

  // With the copies flag set, a section without nCopies sets it to 0.
  Doc empty(CreateSettingsDocument());
  const uint8_t copiesOnly[8] = {0, 1};
  OEMDEV zeroed{};
  zeroed.nCopies = 3;
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, empty.get(), 0, &zeroed, copiesOnly, nullptr), 1);
  EXPECT_EQ(V(zeroed.nCopies), 0);
}

TEST(OemDevKeys, CopyProtectOfTheSecondKindIsWrittenOffWithoutChangingTheRecord) {
  ModelScope model(false, 2);
  OEMDEV dev{};
  dev.bCopyProtect = 1;
  // On a model with CopyProtect 2 this choice writes bCopyProtect as 0 into the document, while 1
  // lets the record's value through.
  dev.nCSE_CopyProtectOp = 2;
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), 0, &dev, nullptr, nullptr), 1);
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"bCopyProtect"), u"0");
  EXPECT_EQ(V(dev.bCopyProtect), 1);
  dev.nCSE_CopyProtectOp = 1;
  Doc other(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, other.get(), 0, &dev, nullptr, nullptr), 1);
  EXPECT_EQ(Raw(other.get(), u"OEMDEV", u"bCopyProtect"), u"1");
}

TEST(OemDevKeys, OutputPapersThatFollowThePaperTakeItsSize) {
  ModelScope model(false, 0);
  Doc doc =
      Parse(W("[OEMDEV]\r\nnOutPaperSize=357\r\nsizPaper.cx=2100\r\nsizPaper.cy=2970\r\n"
              "sizOutPaper.cx=1\r\nsizOutPaper.cy=2\r\n"));
  OEMDEV dev{};
  // The paper size wins over the 1 by 2 in the document, because nOutPaperSize is 357.
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &dev, kAllFlags, nullptr), 1);
  EXPECT_EQ(V(dev.sizOutPaper.cx), 2100);
  EXPECT_EQ(V(dev.sizOutPaper.cy), 2970);
}

TEST(OemDevKeys, TheSecondColourGroupTravelsOnlyOnItsModels) {
  OEMDEV dev{};
  dev.ColorAdjustMFP.EachEtcType2.Match.nBrightness = 4;
  Doc doc(CreateSettingsDocument());
  {
    // The inner scope ends before the type 2 model is bound; a later end would clear the new
    // binding.
    ModelScope plain(false, 0);
    ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), 0, &dev, nullptr, nullptr), 1);
  }
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"ColorAdjustMFP.EachEtcType2.Match.nBrightness"), u"");
  ModelScope type2(true, 0);
  OEMDEV back{};
  back.ColorAdjustMFP.EachEtcType2.Match.nBrightness = 9;
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &back, kAllFlags, nullptr), 1);
  // The key was never written, so the type 2 model finds it absent and reads it as 0 instead of
  // keeping the 9.
  EXPECT_EQ(V(back.ColorAdjustMFP.EachEtcType2.Match.nBrightness), 0);
}

TEST(OemDevKeys, AFailingKeyDoesNotStopTheOthers) {
  ModelScope model(false, 0);
  // 40 characters do not fit into szKey. The read empties that field, goes on with the other keys
  // up to the last one in the table and reports the failure only in its result and last error.
  Doc doc = Parse(W("[OEMDEV]\r\nPTInfoEach[0].szKey=\"" + std::string(40, 'k') +
                    "\"\r\nnCopies=3\r\n"
                    "sizServerPaper.cy=12\r\n"));
  OEMDEV dev{};
  std::strcpy(dev.PTInfoEach[0].szKey, "old");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &dev, kAllFlags, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(V(dev.PTInfoEach[0].szKey[0]), 0);  // terminated, empty
  EXPECT_EQ(V(dev.nCopies), 3);
  EXPECT_EQ(V(dev.sizServerPaper.cy), 12);
}

TEST(OemDevKeys, StringsWithoutTheirNulAreWrittenOnlyUpToTheirCapacity) {
  ModelScope model(false, 0);
  OEMDEV dev{};
  std::memset(dev.szVQUserName, 'u', sizeof dev.szVQUserName);
  for (auto& c : dev.szCPText) c = u'w';
  for (auto& c : dev.szChapterPage) c = u'c';
  Doc doc(CreateSettingsDocument());
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsWrite, doc.get(), 0, &dev, nullptr, nullptr), 1);
  // The fields are filled to the end without a terminator, so the writer has to stop at the
  // capacity: 193 chars and 32 wide characters.
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"szVQUserName"), u"\"" + std::u16string(193, u'u') + u"\"");
  EXPECT_EQ(Raw(doc.get(), u"OEMDEV", u"szCPText"), u"\"" + std::u16string(32, u'w') + u"\"");
  OEMDEV back{};
  SetLastError(0xdeadbeef);
  // 193 characters and a terminator need 194 places. A char field that is too short is emptied and
  // fails the read, while a wide field is cut to 31 characters and terminated.
  EXPECT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &back, kAllFlags, nullptr), 0);  // char fields do not fit
  EXPECT_EQ(V(back.szVQUserName[0]), 0);
  EXPECT_EQ(std::u16string(back.szCPText), std::u16string(31, u'w'));  // cut, terminated
}

TEST(OemDevKeys, AnAbsentSectionReadsAsEveryKeyAbsent) {
  ModelScope model(false, 0);
  Doc doc(CreateSettingsDocument());
  OEMDEV dev{};
  dev.nCopies = 4;
  std::strcpy(dev.szVQUserName, "name");
  dev.szCPText[0] = u'x';
  ASSERT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &dev, kAllFlags, nullptr), 1);
  EXPECT_EQ(V(dev.nCopies), 0);
  EXPECT_STREQ(dev.szVQUserName, "");
  // Absent keys set numbers to 0 and char strings to empty, but a wide string keeps what it held.
  EXPECT_EQ(V(dev.szCPText[0]), u'x');
  SetLastError(0xdeadbeef);
  // A read needs the restore flags; only a write may pass null for them.
  EXPECT_EQ(ExchangeOemDevKeys(kSettingsRead, doc.get(), 0, &dev, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
