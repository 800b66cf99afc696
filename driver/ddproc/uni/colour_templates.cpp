// The rows of the Color Setting templates and the vocabulary of their controls.
#include "colour_templates.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "colour_dialogs.h"
#include "help.h"

namespace {

using namespace colour_ids;
using A = ColourActivation;
using R = ColourRefresh;
using RO = ColourReadOnly;

// ---- The vocabulary: each control with its label, note mark and help context ----
struct Vocabulary {
  // Every consumer of this table reads these rows, so a new control needs one row here to get its
  // help pairs, its place in the id list and its note mark.
  int control;
  int label;  // 0: the control carries its own text
  int mark;   // 0: none
  // One context serves the control, its label and its mark, so help on any of the three opens the
  // same topic.
  DWORD help;
};
// A zero label or mark is skipped by the readers: kImageEdge yields two ids (itself and 2513),
// kSameAsImage only one, kCommonSource three.
constexpr Vocabulary kVocabulary[] = {
    {kCommonSource, 1632, 1636, 6634}, {kImageSource, 1502, 1503, 6650},
    {kImageIntent, 1468, 1402, 6660},  {kImageGrey, 1469, 1403, 6670},
    {kImageDest, 1597, 1601, 6860},    {kImageHalftone, 1471, 1505, 6675},
    {kImageEdge, 0, 2513, 6677},       {kTextSource, 1507, 1508, 6690},
    {kTextIntent, 1465, 1400, 6700},   {kTextGrey, 1466, 1401, 6710},
    {kTextDest, 1589, 1594, 6865},     {kTextHalftone, 1467, 1510, 6720},
    {kTextEdge, 0, 2514, 6721},        {kGraphSource, 1511, 1512, 6740},
    {kGraphIntent, 1514, 1515, 6750},  {kGraphGrey, 1517, 1518, 6760},
    {kGraphDest, 1582, 1587, 6870},    {kGraphHalftone, 1520, 1521, 6770},
    {kGraphEdge, 0, 2515, 6771},       {kSameAsImage, 0, 0, 6780},
    {kSameAsText, 0, 0, 6790},         {kSimulation, 1398, 1482, 6810},
    {kMatchPaper, 0, 1527, 6830},      {kCmykGrey, 1625, 1629, 6855},
    {kDestination, 1408, 1486, 6820},  {kManageProfiles, 0, kManageProfilesMark, 6850},
    {kDownloadManager, 0, 1530, 6840},
};
// Group boxes and the other common controls with their help (kNoHelpTopic: none).
struct Common {
  int control;
  DWORD help;
};
// Groups without a topic are still listed, because ColourVocabularyIds must return them too.
constexpr Common kGroups[] = {{1501, 6640}, {1506, 6680}, {1473, 6730}, {1523, kNoHelpTopic}, {1630, kNoHelpTopic}};
constexpr Common kOthers[] = {{kDefault, 9510}, {1069, kNoHelpTopic}};
// The same id as the second row of kOthers. It belongs to the vocabulary, yet
// IsColourReadOnlyControl must leave it out, so the two have to stay equal.
constexpr int kSeparator = 1069;

// ---- The rows ----
constexpr int S = kSameAsStep;

// The sequence matters, since a row's list is walked both for storing and for selecting. S takes
// one place for the pair of Same-as radios, here the ninth, after the eight ids that kOrder123
// also begins with.
constexpr int kOrder122[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, S, 1524, 1526, 1627, 1525};
constexpr int kOrder123[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, S};
constexpr int kOrder124[] = {1504, 1354, 1332, 1509, 1353, 1334, 1330, S, 1524, 1526, 1627};
// A single id, 1634, heads this list where kOrder124 holds 1504 and 1509; the same goes for
// kOrder2508 and kOrder2590.
constexpr int kOrder125[] = {1634, 1354, 1332, 1353, 1334, 1330, S};
constexpr int kOrder128[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                             1330, 1513, 1516, 1519, 1584, 1522, 1524, 1526, 1627};
constexpr int kOrder2505[] = {1504, 1354, 1335, 1599, 1332, 2509, 1509, 1353, 1334, 1592, 1330,
                              2510, 1513, 1516, 1519, 1584, 1522, 2511, 1524, 1526, 1627};
constexpr int kOrder2506[] = {1504, 1354, 1335, 1332, 2509, 1509, 1353, 1334, 1330, 2510, 1513, 1516, 1519, 1522, 2511};
constexpr int kOrder2507[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, S, 1524, 1526, 1627};
constexpr int kOrder2508[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, S};
constexpr int kOrder2529[] = {1332, 1330, 1522};
constexpr int kOrder2589[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1513, 1516, 1519, 1522, 1524, 1526, 1627};
constexpr int kOrder2590[] = {1634, 1354, 1335, 1332, 1353, 1334, 1330, 1516, 1519, 1522};

constexpr int kRoutedSameAsPaper[] = {kSameAsImage, kSameAsText, kMatchPaper};
constexpr int kRoutedSameAs[] = {kSameAsImage, kSameAsText};
constexpr int kRoutedPaper[] = {kMatchPaper};
constexpr int kRoutedEdges[] = {kImageEdge, kTextEdge, kGraphEdge};
// Stands for "no such controls". Ids turns it into offset 0 and count 0, so it needs no entry in
// kIdLists.
constexpr std::span<const int> kNone{};

// kOrder122 without the Same-as step and without 1526, which leaves 11 of its 13 ids. An id added
// to an order list is not owner-drawn until it is added to the matching list here as well.
constexpr int kDrawn122[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330, 1524, 1627, 1525};
constexpr int kDrawn123[] = {1504, 1354, 1335, 1332, 1509, 1353, 1334, 1330};
constexpr int kDrawn124[] = {1504, 1354, 1332, 1509, 1353, 1334, 1330, 1524, 1627};
constexpr int kDrawn125[] = {1634, 1354, 1332, 1353, 1334, 1330};
constexpr int kDrawn128[] = {1504, 1354, 1335, 1599, 1332, 1509, 1353, 1334, 1592,
                             1330, 1513, 1516, 1519, 1584, 1522, 1524, 1627};
constexpr int kDrawn2590[] = {1634};

constexpr uint32_t kBytes3 = kDefImageBytes | kDefTextBytes | kDefGraphBytes;
constexpr uint32_t kSources3 = kDefImageSource | kDefTextSource | kDefGraphSource;
constexpr uint32_t kProfiles = kDefSimulation | kDefMatchPaper | kDefCmykGrey;
// Has no graphics source or graphics bytes: Default leaves those fields alone and restores only
// nColorGraphics through kDefSameAs.
constexpr uint32_t kDef124 = kDefImageSource | kDefTextSource | kDefImageBytes | kDefTextBytes | kDefSameAs | kProfiles;
constexpr uint32_t kDef122 = kDef124 | kDefDestination;
constexpr uint32_t kDef123 = kDefImageSource | kDefTextSource | kDefImageBytes | kDefTextBytes | kDefSameAs;
constexpr uint32_t kDef125 = kDefCommonSource | kDefImageBytes | kDefTextBytes | kDefSameAs;
constexpr uint32_t kDef128 = kSources3 | kBytes3 | kDefImageDest | kDefTextDest | kDefGraphDest | kProfiles;
constexpr uint32_t kDef2505 = kDef128 | kDefImageEdge | kDefTextEdge | kDefGraphEdge;
constexpr uint32_t kDef2506 = kSources3 | kBytes3 | kDefImageEdge | kDefTextEdge | kDefGraphEdge | kDefGraphDestEntry;
// The three Entry bits copy the destination profile entries alone, so nImageDestColor,
// nCharDestColor and nGraphDestColor keep their present values, unlike under kDef128.
constexpr uint32_t kDef2589 =
    kSources3 | kBytes3 | kDefImageDestEntry | kDefTextDestEntry | kDefGraphDestEntry | kProfiles;
// Copies nCommonRGBColor and the three source entries, but not the separate nImageRGBColor,
// nCharRGBColor and nGraphicsRGBColor.
constexpr uint32_t kDef2590 = kDefCommonSource | kDefSourceEntries | kBytes3;

constexpr SameAsRule kHostedRule = SameAsRule::Hosted;

// Every id list of the rows, one after another in one pool; a row names its lists by offset and count.
constexpr std::span<const int> kIdLists[] = {
    kOrder122,  kOrder123,  kOrder124,  kOrder125,  kOrder128,          kOrder2505,    kOrder2506,   kOrder2507,
    kOrder2508, kOrder2529, kOrder2589, kOrder2590, kRoutedSameAsPaper, kRoutedSameAs, kRoutedPaper, kRoutedEdges,
    kDrawn122,  kDrawn123,  kDrawn124,  kDrawn125,  kDrawn128,          kDrawn2590,
};
// Summed from the lists themselves, so lengthening a list resizes the pool without a count to
// maintain by hand.
constexpr size_t kIdPoolSize = [] {
  size_t n = 0;
  for (std::span<const int> list : kIdLists) n += list.size();
  return n;
}();
// ColourIdList keeps offset and count in 16 bits; this bound makes the casts in Ids lossless.
static_assert(kIdPoolSize <= UINT16_MAX);
// Filled in the order of kIdLists. Ids adds up sizes in that same order, which is why its offsets
// land on the right run.
constexpr std::array<int, kIdPoolSize> kIdPool = [] {
  std::array<int, kIdPoolSize> pool{};
  size_t n = 0;
  for (std::span<const int> list : kIdLists)
    for (int id : list) pool[n++] = id;
  return pool;
}();

// The run of the pool that holds a list (an empty list: none). A list missing from kIdLists stops the build.
constexpr ColourIdList Ids(std::span<const int> list) {
  // Must come before the search: an empty list has no entry in kIdLists and would otherwise reach
  // the throw.
  if (list.empty()) return {0, 0};
  // Running offset of the list under test. With 13 ids in kOrder122 and 9 in kOrder123, kOrder124
  // is found at offset 22 with count 11.
  size_t at = 0;
  for (std::span<const int> pooled : kIdLists) {
    // Lists are matched by address and length, not by content, so a list must be passed as the
    // very array named in kIdLists; a copy with equal ids is not found.
    if (pooled.data() == list.data() && pooled.size() == list.size())
      return {static_cast<uint16_t>(at), static_cast<uint16_t>(list.size())};
    at += pooled.size();
  }
  // A throw cannot be part of a constant expression, and kTemplates is constexpr, so reaching this
  // line is a compile error and never an exception at run time.
  throw "an id list of the rows is missing from kIdLists";
}

// Hosted and stand-alone templates by colour-setting type; 123 twice (type 3 first).
constexpr ColourTemplate kTemplates[] = {
    // id   hosted hint help  order            routed                   drawn           defaults  activation refresh
    // read-only           Same-as                  DL     MngProf
    {122, true, 122, 6633, Ids(kOrder122), Ids(kRoutedSameAsPaper), Ids(kDrawn122), kDef122, A::Refill,
     R::RefillThenSameAs, RO::AllControls, kHostedRule, true, false},
    {124, true, 124, 6633, Ids(kOrder124), Ids(kRoutedSameAsPaper), Ids(kDrawn124), kDef124, A::Refill,
     R::RefillThenSameAs, RO::AllControls, kHostedRule, true, false},
    {125, false, 125, 6632, Ids(kOrder125), Ids(kRoutedSameAs), Ids(kDrawn125), kDef125, A::SelectAgain, R::None,
     RO::AllControls, SameAsRule::CommonSource, false, false},
    {128, true, 128, 6633, Ids(kOrder128), Ids(kRoutedPaper), Ids(kDrawn128), kDef128, A::Refill, R::Refill,
     RO::AllControls, kHostedRule, true, false},
    {2505, true, 128, 6633, Ids(kOrder2505), Ids(kRoutedPaper), Ids(kNone), kDef2505, A::None, R::Refill,
     RO::AllControls, kHostedRule, true, true},
    {2506, false, 123, 6632, Ids(kOrder2506), Ids(kRoutedEdges), Ids(kNone), kDef2506, A::None, R::None,
     RO::AllControls, SameAsRule::IdsOnly, false, false},
    {2507, true, 124, 6633, Ids(kOrder2507), Ids(kRoutedSameAsPaper), Ids(kNone), kDef124, A::Refill,
     R::RefillThenSameAs, RO::AllControls, kHostedRule, true, false},
    {2508, false, 125, 6632, Ids(kOrder2508), Ids(kRoutedSameAs), Ids(kNone), kDef125, A::SelectAgain, R::None,
     RO::AllControls, SameAsRule::CommonSource, false, false},
    {2529, true, 125, 6633, Ids(kOrder2529), Ids(kNone), Ids(kNone), kBytes3, A::SelectAgain, R::None, RO::AllControls,
     kHostedRule, false, false},
    {2530, false, 125, 6632, Ids(kOrder2529), Ids(kNone), Ids(kNone), kBytes3, A::SelectAgain, R::None, RO::AllControls,
     SameAsRule::IdsOnly, false, false},
    {2589, true, 128, 6633, Ids(kOrder2589), Ids(kRoutedPaper), Ids(kNone), kDef2589, A::None, R::Refill,
     RO::AllControls, kHostedRule, true, false},
    {2590, false, 123, 6632, Ids(kOrder2590), Ids(kNone), Ids(kDrawn2590), kDef2590, A::None, R::None, RO::AllControls,
     SameAsRule::IdsOnly, false, false},
    {123, false, 123, 6632, Ids(kOrder123), Ids(kRoutedSameAs), Ids(kDrawn123), kDef123, A::SelectAgain, R::None,
     RO::CombosAndRadios, SameAsRule::IdsOnly, false, false},
    {123, false, 123, 6632, Ids(kOrder123), Ids(kRoutedSameAs), Ids(kDrawn123), kDef123, A::SelectAgain, R::None,
     RO::AllControls, SameAsRule::IdsOnly, false, false},
};
// Positions in kTemplates. They must move with the table: a template row added before the 123 rows
// shifts both, and RowIndex also uses the first one as the end of its search.
constexpr size_t kType3Row123 = 12, kOtherRow123 = 13;

// A hook procedure has no parameter for a context, so the row number is compiled into the
// function: each row gets its own instance, which passes its row to the shared RunColourTemplate.
template <size_t Row>
INT_PTR ProcOfRow(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int32_t* handled) {
  return RunColourTemplate(kTemplates[Row], dialog, message, wParam, lParam, handled);
}
// Expands to ProcOfRow<0>, ProcOfRow<1> and so on, one address per table row in table order.
template <size_t... Rows>
constexpr std::array<DeviceHookProc, sizeof...(Rows)> MakeProcs(std::index_sequence<Rows...>) {
  return {&ProcOfRow<Rows>...};
}
// Sized from kTemplates, so an index from RowIndex is good for both arrays and a new row gets its
// procedure without further edits.
constexpr auto kProcs = MakeProcs(std::make_index_sequence<std::size(kTemplates)>());

// type3 counts only for 123, whose id occurs twice in the table; for other ids it is ignored.
size_t RowIndex(int templateId, bool type3) {
  if (templateId == 123) return type3 ? kType3Row123 : kOtherRow123;
  // Stops before the 123 rows, which were settled above. For example 2505 is found at index 4.
  for (size_t i = 0; i < kType3Row123; ++i)
    if (kTemplates[i].templateId == templateId) return i;
  // One past the last row means "unknown id". Both callers test for it before they index.
  return std::size(kTemplates);
}

// Works on raw bytes, so one routine serves fields of any type and alignment. The caller must keep
// offset plus size within OEMDEV.
void CopyBytes(OEMDEV* to, const OEMDEV& from, size_t offset, size_t size) {
  std::memcpy(reinterpret_cast<uint8_t*>(to) + offset, reinterpret_cast<const uint8_t*>(&from) + offset, size);
}

}  // namespace

// Turns the offset into an address only when asked. For an empty list begin and end are both the
// start of the pool, so a range loop does nothing.
const int* ColourIdList::begin() const { return kIdPool.data() + first; }

std::span<const ColourTemplate> ColourTemplates() { return kTemplates; }

const ColourTemplate* FindColourTemplate(int templateId, bool type3) {
  const size_t i = RowIndex(templateId, type3);
  return i < std::size(kTemplates) ? &kTemplates[i] : nullptr;
}

// Uses the same index as FindColourTemplate, so the procedure and the row found for an id always
// belong together. An unknown id gives null.
DeviceHookProc ColourTemplateProc(int templateId, bool type3) {
  const size_t i = RowIndex(templateId, type3);
  return i < kProcs.size() ? kProcs[i] : nullptr;
}

// Groups whose bit is not set keep their value in the target. With kDef123 the image and text
// sources, their four bytes each and nColorGraphics are copied, while the graphics, destination
// and simulation fields stay.
void CopyColourDefaults(OEMDEV* to, const OEMDEV& from, uint32_t fields) {
  if (!to) return;
  constexpr size_t kEntry = sizeof(ColorProfileEntry);
  // One run of bytes. A bit may own several runs, so a mode number and its profile entry travel
  // together under one bit.
  struct Group {
    uint32_t bit;
    size_t offset, size;
  };
#define F(field) offsetof(OEMDEV, field)
  // Sizes are given as literals next to the offsets, so a field whose width changes in OEMDEV
  // needs its size changed here too. The Entry bits name the same profile fields as the full
  // groups but leave out the mode numbers.
  const Group groups[] = {
      {kDefImageSource, F(nImageRGBColor), 2},    {kDefImageSource, F(ImageRGBSc), kEntry},
      {kDefTextSource, F(nCharRGBColor), 2},      {kDefTextSource, F(CharRGBSc), kEntry},
      {kDefGraphSource, F(nGraphicsRGBColor), 2}, {kDefGraphSource, F(GraphRGBSc), kEntry},
      {kDefImageBytes, F(ColorImage), 4},         {kDefTextBytes, F(ColorChar), 4},
      {kDefGraphBytes, F(ColorGraphics), 4},      {kDefImageDest, F(nImageDestColor), 2},
      {kDefImageDest, F(ImageDestSc), kEntry},    {kDefTextDest, F(nCharDestColor), 2},
      {kDefTextDest, F(CharDestSc), kEntry},      {kDefGraphDest, F(nGraphDestColor), 2},
      {kDefGraphDest, F(GraphDestSc), kEntry},    {kDefImageDestEntry, F(ImageDestSc), kEntry},
      {kDefTextDestEntry, F(CharDestSc), kEntry}, {kDefGraphDestEntry, F(GraphDestSc), kEntry},
      {kDefImageEdge, F(bImageEdgeEnhance), 1},   {kDefTextEdge, F(bCharEdgeEnhance), 1},
      {kDefGraphEdge, F(bGraphEdgeEnhance), 1},   {kDefSameAs, F(nColorGraphics), 1},
      {kDefSimulation, F(nSimProfileMode), 2},    {kDefSimulation, F(SimProfile), kEntry},
      {kDefMatchPaper, F(bMatchPaperColor), 1},   {kDefCmykGrey, F(nSimCMYKGray), 2},
      {kDefDestination, F(nDestProfileMode), 2},  {kDefDestination, F(DestProfile), kEntry},
      {kDefCommonSource, F(nCommonRGBColor), 2},  {kDefSourceEntries, F(ImageRGBSc), kEntry},
      {kDefSourceEntries, F(CharRGBSc), kEntry},  {kDefSourceEntries, F(GraphRGBSc), kEntry},
  };
#undef F
  for (const Group& g : groups)
    if (fields & g.bit) CopyBytes(to, from, g.offset, g.size);
}

// The pointer refers to a static vector built at the first call and not changed afterwards, so
// callers may keep it and must not free it.
const DWORD* ColourHelpTable() {
  static const std::vector<DWORD> table = [] {
    std::vector<DWORD> t;
    // Zero ids are left out because a 0 in the control position ends the table; one in the middle
    // would hide all later pairs.
    for (const Vocabulary& v : kVocabulary)
      for (int id : {v.control, v.label, v.mark})
        if (id) t.insert(t.end(), {static_cast<DWORD>(id), v.help});
    for (const Common& c : kGroups) t.insert(t.end(), {static_cast<DWORD>(c.control), c.help});
    for (const Common& c : kOthers) t.insert(t.end(), {static_cast<DWORD>(c.control), c.help});
    // The end pair. It has to be added last, after the groups and the other controls.
    t.insert(t.end(), {0, 0});
    return t;
  }();
  return table.data();
}

// Goes through the same rows in the same order as ColourHelpTable but keeps the ids only, ended by
// a single 0. The static vector keeps the pointer valid between calls.
const int* ColourVocabularyIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> v;
    for (const Vocabulary& row : kVocabulary)
      for (int id : {row.control, row.label, row.mark})
        if (id) v.push_back(id);
    for (const Common& c : kGroups) v.push_back(c.control);
    for (const Common& c : kOthers) v.push_back(c.control);
    v.push_back(0);
    return v;
  }();
  return ids.data();
}

// The test for a nonzero mark keeps control 0 from matching rows without a mark, such as the
// Same-as radios.
bool IsColourNoteMark(int control) {
  for (const Vocabulary& v : kVocabulary)
    if (v.mark && v.mark == control) return true;
  return false;
}

// Looks only at the row's readOnly choice, not at its control lists, so it may also answer true
// for an id that the template does not hold.
bool IsColourReadOnlyControl(const ColourTemplate& row, int control) {
  if (row.readOnly == RO::CombosAndRadios) {
    if (control == kDefault || control == kSameAsImage || control == kSameAsText) return true;
    // An id that FindColourControl does not know, such as a label or a group box, stays enabled in
    // this mode. Check boxes stay enabled too.
    const ColourControl* c = FindColourControl(control);
    return c && c->kind != ColourControlKind::CheckBox && c->kind != ColourControlKind::SameAs;
  }
  if (control == IDOK || control == IDCANCEL || control == kHelp || control == kSeparator) return false;
  // Note marks are kept usable on a read-only sheet. Every id not excluded so far counts as
  // read-only, labels and group boxes included.
  return !IsColourNoteMark(control);
}
