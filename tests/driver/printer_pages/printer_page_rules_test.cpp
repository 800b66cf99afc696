// The printer pages' rules without windows: the input-tray cascade, the device web page's address, the
// enabling tables, the custom papers' units and texts, and which custom-paper names are free.
#include "printer_page_rules.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <cstring>
#include <string>
#include <vector>

#include "consumables_dialog.h"

namespace {

std::u16string S(const WCHAR* w) { return reinterpret_cast<const char16_t*>(w); }
const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

// Installed options built in memory: each option's values by keyword, its slot its position.
struct OptionFixture {
  std::vector<std::vector<OptionItem>> values;
  std::vector<DeviceOptionItem> list;
  void Add(const char* keyword, std::initializer_list<const char*> valueKeywords) {
    std::vector<OptionItem> rows;
    int32_t n = 0;
    for (const char* v : valueKeywords) {
      OptionItem row{};
      row.nSize = sizeof(OptionItem);
      std::strncpy(row.szKeyword, v, sizeof(row.szKeyword) - 1);
      row.nValue = n++;
      rows.push_back(row);
    }
    rows.push_back(OptionItem{});
    values.push_back(rows);
    DeviceOptionItem item{};
    item.nSize = sizeof(DeviceOptionItem);
    std::strncpy(item.szKeyword, keyword, sizeof(item.szKeyword) - 1);
    item.nIndex = static_cast<int32_t>(list.size());
    list.push_back(item);
  }
  const DeviceOptionItem* Done() {
    for (size_t i = 0; i < list.size(); ++i) list[i].pValues = values[i].data();
    list.push_back(DeviceOptionItem{});
    return list.data();
  }
};

TEST(InputTrayCascade, InstallingFillsBelowRemovingEmptiesAbove) {
  OptionFixture f;
  f.Add("OpInTray1", {"DisOpInTray1", "EnaOpInTray1"});
  f.Add("OpInTray2", {"DisOpInTray2", "EnaOpInTray2a", "EnaOpInTray2b"});
  f.Add("OpInTray3", {"DisOpInTray3", "EnaOpInTray3"});
  f.Add("OpinTray4", {"EnaOpInTray4", "DisOpInTray4"});  // any case; the "Dis" value is not the first
  f.Add("OpHDD", {"DisOpHDD", "EnaOpHDD"});
  const DeviceOptionItem* list = f.Done();
  struct Case {
    int tray;
    const char* chosen;
    int32_t before[5];
    int32_t after[5];
  } cases[] = {
      // Installing tray 3 installs 1 and 2 (the first "Ena" value), leaves 4 and the hard disk.
      {3, "EnaOpInTray3", {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},
      // Removing tray 2 removes 3 and 4 (the first "Dis" value), leaves 1.
      {2, "DisOpInTray2", {1, 2, 1, 0, 1}, {1, 2, 0, 1, 1}},
      // A value that is not "Ena" counts as removing, whatever it is called.
      {1, "Other", {1, 1, 1, 0, 1}, {1, 0, 0, 1, 1}},
      // Installing the lowest tray changes nothing else.
      {1, "enaOpInTray1", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DevOption dev{};
    std::memcpy(dev.Option, c.before, sizeof(c.before));
    CascadeInputTrayOptions(list, &dev, c.tray, c.chosen);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dev.Option[i], c.after[i]) << c.chosen << " option " << i;
  }
  EXPECT_EQ(InputTrayOptionNumber("OPINTRAY12"), 12);
  EXPECT_EQ(InputTrayOptionNumber("OpInTrayLCT"), -1);
  EXPECT_EQ(InputTrayOptionNumber("OpHDD"), -1);
}

TEST(DeviceWebUrl, OnlyHostNamesAndAddressesOpen) {
  struct Case {
    const char* address;
    const char16_t* url;  // null: nothing opens
  } cases[] = {
      {"192.0.2.5", u"http://192.0.2.5/"},
      {"printer7", u"http://printer7/"},
      {"printer-7.office.example", u"http://printer-7.office.example/"},
      {"fe80::1%12", u"http://[fe80::1]/"},
      {"fe80::1%eth0", u"http://[fe80::1]/"},
      {"2001:db8::5", u"http://[2001:db8::5]/"},
      {"::ffff:192.0.2.5", u"http://[::ffff:192.0.2.5]/"},
      {"a/b?x", nullptr},
      {"/", nullptr},
      {"?", nullptr},
      {"host#frag", nullptr},
      {"user@host", nullptr},
      {"host\\share", nullptr},
      {"two words", nullptr},
      {" host", nullptr},
      {"", nullptr},
      {"-host", nullptr},
      {"host..example", nullptr},
      {"fe80::1%12/x", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"12345::1", nullptr},
      {"::1::2", nullptr},
  };
  for (const Case& c : cases) {
    WCHAR url[96] = {};
    const bool built = BuildDeviceWebUrl(c.address, url, 96);
    EXPECT_EQ(built, c.url != nullptr) << c.address;
    if (c.url)
      EXPECT_EQ(S(url), std::u16string(c.url)) << c.address;
    else
      EXPECT_EQ(url[0], 0) << c.address;
  }
  WCHAR tiny[8] = {};
  EXPECT_FALSE(BuildDeviceWebUrl("printer7", tiny, 8)) << "a URL that does not fit is not cut";
}

TEST(ConfigureEnabling, AcquisitionAnswersAndReadOnlySheets) {
  ConfigureControlInputs base{};
  base.canChange = true;
  // Without automatic acquisition everything can be changed; Start Up needs an address or a web connection.
  ConfigureControlStates s = ComputeConfigureControlStates(base);
  EXPECT_TRUE(s.optionValue && s.mediaTypeSetting && s.encryptionKey && s.refresh && s.acquisitionSetting);
  EXPECT_FALSE(s.keyPhrase) << "the phrase needs Encryption Key";
  EXPECT_FALSE(s.startUp);
  ConfigureControlInputs in = base;
  in.deviceAddressKnown = true;
  EXPECT_TRUE(ComputeConfigureControlStates(in).startUp);
  in = base;
  in.webConnectionChosen = true;
  EXPECT_TRUE(ComputeConfigureControlStates(in).startUp) << "enabled, though it then opens nothing";

  // The device answered: its values stand on a web-API model, except the authentication options over USB.
  in = base;
  in.autoAcquisition = in.deviceAnswered = in.nvxModel = true;
  s = ComputeConfigureControlStates(in);
  EXPECT_FALSE(s.optionValue);
  EXPECT_FALSE(s.mediaTypeSetting);
  in.usbDevice = in.authOptionSelected = true;
  EXPECT_TRUE(ComputeConfigureControlStates(in).optionValue);
  in.nvxModel = in.usbDevice = in.authOptionSelected = false;
  EXPECT_TRUE(ComputeConfigureControlStates(in).optionValue) << "a model without a web API";
  // No answer yet: a USB printer locks all but the authentication options.
  in = base;
  in.autoAcquisition = in.usbDevice = true;
  EXPECT_FALSE(ComputeConfigureControlStates(in).optionValue);
  in.authOptionSelected = true;
  EXPECT_TRUE(ComputeConfigureControlStates(in).optionValue);

  // The device's key locks the key controls while it acquires automatically.
  in = base;
  in.encryptionChecked = true;
  EXPECT_TRUE(ComputeConfigureControlStates(in).keyPhrase);
  in.deviceKeyAnswer = in.autoAcquisition = true;
  s = ComputeConfigureControlStates(in);
  EXPECT_FALSE(s.encryptionKey);
  EXPECT_FALSE(s.keyPhrase);

  // A read-only sheet: every changing control off.
  in = base;
  in.encryptionChecked = in.webConnectionChosen = true;
  in.canChange = false;
  s = ComputeConfigureControlStates(in);
  EXPECT_FALSE(s.optionValue || s.refresh || s.mediaTypeSetting || s.acquisitionSetting || s.webConnection ||
               s.startUp || s.encryptionKey || s.keyPhrase);
}

TEST(SettingsEnabling, HostedSheetsStandAloneAndReadOnly) {
  SettingsControlStates s = ComputeSettingsControlStates({false, true, false, true});
  EXPECT_FALSE(s.emfShown) << "the plug-in's sheet hides EMF spooling";
  EXPECT_TRUE(s.switchesEnabled);
  s = ComputeSettingsControlStates({true, true, false, true});
  EXPECT_TRUE(s.emfShown && s.emfEnabled);
  EXPECT_FALSE(ComputeSettingsControlStates({true, false, false, true}).emfShown);
  EXPECT_FALSE(ComputeSettingsControlStates({true, true, true, true}).emfEnabled) << "forced secure print";
  s = ComputeSettingsControlStates({true, true, false, false});
  EXPECT_FALSE(s.emfEnabled || s.switchesEnabled);

  struct Case {
    bool open, share, forbid;
    MyTabEnabling e;
  } cases[] = {
      {true, false, false, {true, true, true}},
      {true, true, false, {true, true, false}},      // sharing disables the guide
      {true, false, true, {true, true, false}},      // so does forbidding edits
      {false, false, false, {false, false, false}},  // without My Tab the other three are off
  };
  for (const Case& c : cases) {
    const MyTabEnabling e = ComputeMyTabEnabling(c.open, c.share, c.forbid);
    EXPECT_EQ(e.share, c.e.share);
    EXPECT_EQ(e.edit, c.e.edit);
    EXPECT_EQ(e.guide, c.e.guide);
  }

  DeviceDescription desc{};
  desc.MyTab_Open = 2;
  desc.MyTab_Open_User = 1;
  desc.MyTab_Open_Client = 0;
  EXPECT_EQ(ApplicableMyTabSwitch(&desc, false, true), 2) << "an administrator reads MyTab_Open";
  EXPECT_EQ(ApplicableMyTabSwitch(&desc, false, false), 1);
  EXPECT_EQ(ApplicableMyTabSwitch(&desc, true, true), 0) << "a connection reads the client's switch";
}

constexpr PaperUnits kMmFine{false, true}, kMmCoarse{false, false}, kInchFine{true, true}, kInchCoarse{true, false};

TEST(CustomPaperUnits, ListTextsAndTheEditsValues) {
  const PaperLimits width{900, 3200}, length{1484, 4570};
  WCHAR text[300] = {};
  FormatCustomPaperListText(W(u"A"), 210000, 297000, kMmFine, width, length, text, 300);
  EXPECT_EQ(S(text), u"A\t(210.0 x 297.0mm)");
  FormatCustomPaperListText(W(u"A"), 210400, 297600, kMmCoarse, width, length, text, 300);
  EXPECT_EQ(S(text), u"A\t(210 x 298mm)");
  FormatCustomPaperListText(W(u"A"), 210000, 297000, kInchFine, width, length, text, 300);
  EXPECT_EQ(S(text), u"A\t(8.268 x 11.693inch)");
  FormatCustomPaperListText(W(u"A"), 210000, 297000, kInchCoarse, width, length, text, 300);
  EXPECT_EQ(S(text), u"A\t(8.27 x 11.69inch)");
  // Below the device's minimum width: inch shows the minimum, millimetres the size itself.
  FormatCustomPaperListText(W(u"N"), 80000, 297000, kInchFine, width, length, text, 300);
  EXPECT_EQ(S(text), u"N\t(3.544 x 11.693inch)");
  FormatCustomPaperListText(W(u"N"), 80000, 297000, kMmFine, width, length, text, 300);
  EXPECT_EQ(S(text), u"N\t(80.0 x 297.0mm)");
  EXPECT_EQ(PaperDisplayValue(80000, kInchFine, width), 3544);
  EXPECT_EQ(PaperDisplayValue(80000, kMmFine, width), 800);
  const std::u16string longName(300, u'x');
  FormatCustomPaperListText(W(longName.c_str()), 1, 1, kMmFine, width, length, text, 300);
  EXPECT_EQ(S(text).size(), 259u);

  WCHAR edit[32] = {};
  FormatPaperDisplayValue(PaperDisplayValue(210000, kMmFine, width), kMmFine, edit, 32);
  EXPECT_EQ(S(edit), u"210.0");
  FormatPaperDisplayValue(PaperDisplayValue(210000, kInchCoarse, width), kInchCoarse, edit, 32);
  EXPECT_EQ(S(edit), u"8.27");
}

TEST(CustomPaperUnits, TypedSizesSnapToCoarseLimitsAndRefuseWhatDoesNotFit) {
  int32_t size = 0;
  // A coarse model with a minimum length of 148.4 mm: "148" is that minimum; with 148.5 mm it is too short.
  PaperLimits length{1484, 4570};
  ASSERT_TRUE(ParsePaperDimension(W(u"148"), kMmCoarse, length, &size));
  EXPECT_EQ(size, 148400);
  EXPECT_TRUE(IsPaperLengthTextInRange(W(u"148"), kMmCoarse, length));
  length.minimum = 1485;
  EXPECT_FALSE(IsPaperLengthTextInRange(W(u"148"), kMmCoarse, length));
  EXPECT_FALSE(IsPaperLengthTextInRange(W(u""), kMmCoarse, length));
  // The maximum snaps alike: 457 stands for 456.7 mm.
  const PaperLimits odd{1000, 4567};
  ASSERT_TRUE(ParsePaperDimension(W(u"457"), kMmCoarse, odd, &size));
  EXPECT_EQ(size, 456700);

  struct Case {
    const char16_t* text;
    PaperUnits units;
    bool parsed;
    int32_t size;
  } cases[] = {
      {u"210.0", kMmFine, true, 210000},
      {u"210.05", kMmFine, true, 210000},
      {u"8.268", kInchFine, true, 210007},
      {u"8.27", kInchCoarse, true, 210058},
      {u"", kMmFine, true, 0},
      {u"-5", kMmCoarse, false, 0},
      // Sizes a paper record cannot hold are refused, never wrapped into another size.
      {u"99999999", kInchFine, false, 0},
      {u"9999999999", kMmFine, false, 0},
      {u"84550", kInchCoarse, false, 0},
      {u"2147484", kMmCoarse, false, 0},
  };
  for (const Case& c : cases) {
    int32_t out = -7;
    EXPECT_EQ(ParsePaperDimension(W(c.text), c.units, {1, 100000}, &out), c.parsed) << S(W(c.text)).size();
    if (c.parsed)
      EXPECT_EQ(out, c.size);
    else
      EXPECT_EQ(out, -7) << "a refused text leaves the size alone";
  }
}

TEST(CustomPaperNames, DevicePapersOtherEntriesAndForeignForms) {
  const WCHAR* device[] = {W(u"A4"), W(u"Letter")};
  const WCHAR* entries[] = {W(u"Mine"), W(u"Other")};
  const WCHAR* forms[] = {W(u"Mine"), W(u"Envelope X")};
  CustomPaperData own{};
  own.nCount = 1;
  std::memcpy(own.Entries[0].szName, u"Mine", 10);
  PaperNameSources s{device, 2, entries, 2, forms, 2, &own};
  EXPECT_FALSE(IsCustomPaperNameFree(s, 0, W(u"a4"))) << "a device paper in another case";
  EXPECT_TRUE(IsCustomPaperNameFree(s, 0, W(u"Mine"))) << "its own entry and its own server form";
  EXPECT_FALSE(IsCustomPaperNameFree(s, 0, W(u"Other"))) << "another entry";
  EXPECT_FALSE(IsCustomPaperNameFree(s, 1, W(u"envelope x"))) << "a server form of someone else";
  EXPECT_TRUE(IsCustomPaperNameFree(s, 1, W(u"New")));
  s.serverForms = nullptr;
  EXPECT_TRUE(IsCustomPaperNameFree(s, 1, W(u"Envelope X"))) << "forms that cannot be read are not asked";
}

// What one answered supply row shows: a level as bar, colour and percentage; a state as the text of its status
// word; a supply the device does not report without its label; a row of no answer leaves the group alone.
TEST(ConsumableRows, EachKindOfAnswer) {
  DlgDispStringRow table[3] = {};
  std::strcpy(table[0].szKeyword, "ConsumNearEmpty");
  std::memcpy(table[0].szText, u"Near Empty", 22);
  std::strcpy(table[1].szKeyword, "ConsumNearFull");
  std::memcpy(table[1].szText, u"Near Full", 20);
  struct Case {
    int32_t kind, value;
    bool change, label, status, bar, percent;
    const char16_t* text;
  } cases[] = {
      {kMrkPercent, 37, true, true, false, true, true, u"37%"},
      {kMrkState, 3, true, true, true, false, false, u"Near Full"},
      {kMrkState, 9, true, true, true, false, false, u""},  // no status word of that number
      {kMrkHidden, 0, true, false, false, false, false, u""},
      {kMrkNoValue, 0, true, true, false, false, false, u""},
      {77, 0, false, false, false, false, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.value);
    MrkSupRow row{};
    std::strcpy(row.szName, "Consumable2");
    row.nKind = c.kind;
    row.nValue = c.value;
    row.crBar = static_cast<int32_t>(RGB(0, 255, 255));
    const ConsumableRowView v = ComputeConsumableRowView(row, table, 2);
    EXPECT_EQ(v.change, c.change);
    EXPECT_EQ(v.labelShown, c.label);
    EXPECT_EQ(v.statusShown, c.status);
    EXPECT_EQ(v.barShown, c.bar);
    EXPECT_EQ(v.percentShown, c.percent);
    if (c.bar) {
      EXPECT_EQ(v.barPosition, c.value);
      EXPECT_EQ(v.barColour, RGB(0, 255, 255));
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.percent)), c.text);
    } else if (c.status) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.statusText)), c.text);
    }
  }
}

}  // namespace
