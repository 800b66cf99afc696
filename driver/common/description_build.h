// What the description's readers need from the build that runs them: where rows come from, and which library
// the build stands for. A library's own build takes zeroed blocks of the C heap and its own kind; the build of
// a description shared by the process takes rows from the shared description's arena and stands for every
// library but the user-interface one (that library then changes its copy, see description_share.cpp).
#pragma once

#include <cstddef>

// Zeroed room for count rows of size bytes: from the arena of a shared build, else std::calloc. Null when it
// cannot be had (and for a count whose bytes overflow).
void* DescriptionCalloc(size_t count, size_t size);

// True when the build stands for the user-interface library (the "Enable_JALocale" smoothing value and the
// binding table are known only to it).
bool DescriptionBuildIsUi();

// Called by the Smoothing reader for each value it applies: whether it was "Enable_JALocale" (the last one
// counts), so that a shared build can give the user-interface library its own value later.
void NoteSmoothingJaLocale(bool jaLocale);

// The user's locale country (GetLocaleInfoW LOCALE_ICOUNTRY), 0 when unknown.
int DescriptionUserLocaleCountry();

// Called first by FreeDeviceDescription: true when the description is a view of a shared description (it is
// then released, and nothing else is to be freed).
bool ReleaseSharedDescriptionView(struct DeviceDescription* desc);

// A part of a kept result's key (below): the parts are compared as their bytes one after another.
struct MemoKeyPart {
  const void* bytes;
  size_t size;
};

// The record with the address of each of its option lists replaced by one mark (a missing list stays null):
// what a key holds of a record whose lists it holds by content, alike for libraries whose lists lie apart.
void DescriptionWithoutListAddresses(const struct DeviceDescription* desc, struct DeviceDescription* out);

// Results that depend on the description's file and the key alone, never on a library's rows (the key holds
// every field of the record they read): kept with the shared description any live view of the library is taken
// from, the user-interface library's view too. Null, and nothing kept, for a description that is no such view.
// KeepFileMemo takes room for valueSize bytes, has fill write the value in it (it may point into itself: it is
// never moved) and returns the kept value; null when it cannot be kept. A kept value lives as long as the shared
// description (the library must stop reading it before it frees its description) and never changes.
const void* FindFileMemo(const struct DeviceDescription* desc, const MemoKeyPart* key, size_t parts);
const void* KeepFileMemo(const struct DeviceDescription* desc, const MemoKeyPart* key, size_t parts, size_t valueSize,
                         void (*fill)(void* room, const void* context), const void* context);
