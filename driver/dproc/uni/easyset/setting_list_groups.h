// The rows of the Watermarks/Forms and Quality groups of the setting list, and the option-name look-ups
// every group shares.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "builder_tables.h"
#include "desc_lists.h"
#include "setting_list.h"

// A fixed keyword and its value (builder_tables.h); its display name is the one the description gave the keyword.

// The display name of the first row of an option list (rows of any kind, an empty keyword ends them) whose
// value is `value`; empty when none.
WString OptionNameInRows(const void* rows, int32_t value);
// The display name the description gave a fixed keyword (the built-in option rows that bear it); empty when none.
WString OptionKeywordName(const char* keyword);
// The name of the first fixed row whose value is `value`; empty when none.
WString FixedOptionName(std::initializer_list<KeywordValue> table, int32_t value);

// The stamp-row rule: the first row of the table whose value is `value` and whose machine-setting flag is
// `machine` names the value; a reported machine setting shows "*" and its reported name (an empty reported
// name gives an empty value). Empty when nothing matches.
WString StampRowText(const OptionItem146* table, int32_t value, bool machine);
// "%s (%s) %s" of download name, profile name and location (or "%s %s" without a profile name).
WString FormatProfileEntryText(const ColorProfileEntry& entry);
