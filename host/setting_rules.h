// The one check of a settings value, whatever path it comes by (`settings set`, a settings file's import,
// `print --set`, a page saved with `page --save`, the document sheet's OK after a preset): a key names an
// OEMDEV field of the settings documents, its text fits the field, and the value is one the model allows
// (the ranges and option lists of the device description). A refusal names the key, the value as given and
// what is allowed, and the caller stores nothing. What the UI plug-in's merge changes afterwards is reported
// as changed (MergeChanges), never as stored as given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device_description.h"
#include "oemdev.h"
#include "oemdev_layout.h"
#include "printer_records.h"

namespace tn47host {

// A refused value: the key, the value as it was given (or as the record holds it) and what is allowed.
struct SettingRefusal {
  std::string key;
  std::string value;
  std::string allowed;
  // "nDuplex=7 refused; allowed: 1, 2, 3, 4"
  std::string Text() const;
};

// The field a key names: a field of the record by its name in the layout table ("nCopies",
// "PTInfoEach[3].nMediaType"; the keys of a settings document's [OEMDEV] section are among them); null for a
// reserved area or any other name. row is the row of a repeated field.
const OemdevField* FindSettingField(const std::string& key, int* row);

// Writes key=value into dev when the key names a field and the text fits it (a whole number within the field's
// type, or a text shorter than the field). False with the refusal, dev untouched.
bool AssignSetting(OEMDEV* dev, const std::string& key, const std::string& value, SettingRefusal* refusal);

// The value of a field as text, as `settings show` prints it (numbers in decimal, texts without quotes).
std::string SettingText(const OEMDEV& dev, const OemdevField& field, int row);

// The model's rules over the record: copies within the model's range, an orientation, sides, paper,
// resolution and staple position of the model, a switch 0 or 1. Each rule runs when given answers true for one
// of the keys it reads (the keys a path set or a file named, or those that differ from the stored settings);
// a null given runs every rule. Without a description only the switches are checked. False with the first
// refusal.
using SettingGiven = std::function<bool(const std::string& key)>;
bool CheckSettingRules(const DeviceDescription* desc, const OEMDEV& dev, const SettingGiven& given,
                       SettingRefusal* refusal);

// What a path completes before the rules: a horizontal resolution given alone (nResoH without nResoV) brings
// the vertical resolution and codes of the model's first row with that horizontal one.
void CompleteSettings(const DeviceDescription* desc, OEMDEV* dev, const SettingGiven& given);

// The keys whose values differ between two records (authentication fields included).
std::vector<std::string> DifferingSettingKeys(const OEMDEV& a, const OEMDEV& b);

// A value the UI plug-in's merge (or a rule the pages apply) changed: what was asked and what is stored.
struct SettingChange {
  std::string key;
  std::string asked;
  std::string stored;
  // "nCopies: asked 0, the driver keeps 1"
  std::string Text() const;
};
// The keys of asked that differ from before, whose stored value is not what was asked.
std::vector<SettingChange> MergeChanges(const OEMDEV& before, const OEMDEV& asked, const OEMDEV& stored);

// The value keyword chosen for an installable device option ("OpOutTray1") in a printer's DevOption
// ("EnaOpOutTray1"); empty when the model has no such option or the record does not choose one.
std::string InstalledOptionValue(const DeviceOptionItem* options, const DevOption& devOption, const char* option);

// What the printer's installed options take from a job, as the device library answers for stapling: stapling
// and punching need the finisher (device option OpOutTray1 installed). Turns what cannot be done off in dev and
// gives each change with its reason in why ("the printer has no Finisher installed"). Nothing changes for a
// model without that option.
std::vector<SettingChange> ConstrainToInstalledOptions(const DeviceOptionItem* options, const DevOption& devOption,
                                                       OEMDEV* dev, std::string* why);

}  // namespace tn47host
