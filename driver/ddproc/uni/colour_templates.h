// The thirteen Color Setting templates as rows of one table: which controls each holds (in the order OK
// stores them and the dialog selects them), which check boxes and radios it routes through the change
// protocol, what Default copies, how it answers activation and the profile refresh, its hint key, help
// context, read-only list, owner-drawn combos, and whether it is hosted and shows the profile buttons.
// One procedure (colour_dialogs.h) reads the row of the template the hook routes to it.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <span>

#include "colour_combos.h"
#include "ddproc_exports.h"
#include "oemdev.h"

// In a row's control order: the Same-as radios, stored by the template's Same-as rule.
inline constexpr int kSameAsStep = colour_ids::kSameAsImage;

enum class ColourActivation { None, Refill, SelectAgain };
enum class ColourRefresh { None, Refill, RefillThenSameAs };
enum class ColourReadOnly {
  AllControls,      // every control but OK, Cancel, Help, the note marks and the separator
  CombosAndRadios,  // the eight combos, the Same-as radios and Default (123 of colour-setting type 3)
};

// The fields Default copies from the default OEMDEV, by group.
enum ColourDefaultField : uint32_t {
  kDefImageSource = 1u << 0,  // nImageRGBColor and ImageRGBSc
  kDefTextSource = 1u << 1,
  kDefGraphSource = 1u << 2,
  kDefImageBytes = 1u << 3,  // the four ColorImage bytes
  kDefTextBytes = 1u << 4,
  kDefGraphBytes = 1u << 5,
  kDefImageDest = 1u << 6,  // nImageDestColor and ImageDestSc
  kDefTextDest = 1u << 7,
  kDefGraphDest = 1u << 8,
  kDefImageDestEntry = 1u << 9,  // ImageDestSc alone
  kDefTextDestEntry = 1u << 10,
  kDefGraphDestEntry = 1u << 11,
  kDefImageEdge = 1u << 12,
  kDefTextEdge = 1u << 13,
  kDefGraphEdge = 1u << 14,
  kDefSameAs = 1u << 15,      // nColorGraphics
  kDefSimulation = 1u << 16,  // nSimProfileMode and SimProfile
  kDefMatchPaper = 1u << 17,
  kDefCmykGrey = 1u << 18,
  kDefDestination = 1u << 19,  // nDestProfileMode and DestProfile
  kDefCommonSource = 1u << 20,
  kDefSourceEntries = 1u << 21,  // ImageRGBSc, CharRGBSc, GraphRGBSc alone
};

// Control ids of a row: a run of the templates' one id pool, named by its offset and count instead of an
// address, so that the rows hold nothing for the loader to relocate (read-only data, not a page written as the
// library loads).
struct ColourIdList {
  uint16_t first;
  uint16_t count;
  const int* begin() const;
  const int* end() const { return begin() + count; }
};

struct ColourTemplate {
  int templateId;
  bool hosted;
  int hintKey;
  DWORD helpContext;
  ColourIdList order;       // controls in OK and select order (kSameAsStep for the radios)
  ColourIdList routed;      // check boxes and radios routed besides the combos
  ColourIdList ownerDrawn;  // owner-drawn combos
  uint32_t defaults;        // ColourDefaultField bits
  ColourActivation activation;
  ColourRefresh refresh;
  ColourReadOnly readOnly;
  SameAsRule sameAs;
  bool downloadManager;       // the Download Manager button is checked and switched
  bool manageProfilesSwitch;  // the Manage Profiles button follows ColorSetting_MngProf
};

// Every row: the twelve templates by their own id, then the two rows of 123 (type 3 first).
std::span<const ColourTemplate> ColourTemplates();
// The row of a template; for 123 the row of the colour-setting type (3 or any other). Null for other ids.
const ColourTemplate* FindColourTemplate(int templateId, bool type3);
// The hook procedure that serves a row.
DeviceHookProc ColourTemplateProc(int templateId, bool type3);

// Copies the fields of the groups from one OEMDEV to the other.
void CopyColourDefaults(OEMDEV* to, const OEMDEV& from, uint32_t fields);

// The help table of the templates ({control, context} pairs ended by 0), and the controls a read-only
// sheet disables (the whole list, ended by 0).
const DWORD* ColourHelpTable();
bool IsColourReadOnlyControl(const ColourTemplate& row, int control);
// Every control id of the templates' vocabulary other than OK, Cancel and Help (labels, group boxes,
// marks, buttons), ended by 0.
const int* ColourVocabularyIds();
// The note-mark buttons beside the controls.
bool IsColourNoteMark(int control);
