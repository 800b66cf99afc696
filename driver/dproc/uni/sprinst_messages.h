// The result texts of the settings-transfer exports, read once at start-up from section DDGXR_ErrMsg of
// the description file: one 8-bit text per code 0-15 ("ERMSG_00" ... "ERMSG_15") and one for any other code
// ("ERMSG_XX").
#pragma once

#include <platform/win32.h>

#include "vdf_file.h"

inline constexpr int kSprinstMessageBytes = 320;  // at most 319 characters and the terminator
inline constexpr int kSprinstMessageKeys = 17;    // the sixteen codes and the text for any other

// Keeps the first item of each key (keys matched without regard to case); a key the section lacks keeps
// no text. Nothing happens without the section.
void LoadSprinstErrorMessages(VdfFile* file);
// The same, read at the first SprinstErrorMessage instead when the file is held in memory (the loader's file):
// the caller then keeps the file open, unchanged, while SprinstMessagesWaitFor answers true, or hands it to
// SprinstMessagesLetGoOf before closing it. The texts are those the file holds at this call.
void LoadSprinstErrorMessagesLater(VdfFile* file);
bool SprinstMessagesWaitFor(const VdfFile* file);
// Reads now what was to be read later from the file (the texts no longer need it).
void SprinstMessagesLetGoOf(const VdfFile* file);
// Frees the texts and forgets them, and any file they were still to be read from.
void FreeSprinstErrorMessages();
// The text of a code 0-15 when loaded, else the text for other codes when loaded, else "". Not to be freed.
const char* SprinstErrorMessage(int code);
