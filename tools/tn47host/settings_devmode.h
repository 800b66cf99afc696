// The document settings of a printer as the host driver's UI side keeps them, shared by the settings
// actions: read through the UI plug-in (its default with the stored DEVMODE merged over it) and stored
// back through its merge, so that every action leaves a DEVMODE the plug-in accepts.
#pragma once

#include <platform/store_control.h>
#include <platform/win32.h>

#include <string>

#include "setting_rules.h"
#include "ui_host.h"

namespace tn47host {

// The settings as the host sees them: the plug-in's default with the stored DEVMODE (the user's own, else
// the printer's; with allUsers only the printer's) merged over it. A printer with nothing stored gives the
// plug-in's default. False when the plug-in gives no settings.
bool CurrentSettings(UiHost& host, HANDLE printer, const std::u16string& name, bool allUsers, UiDevmode* out);

// Stores changed (whose OEMDEV part was changed) as the user's default (level 9), or with allUsers as the
// printer's (level 8, without the authentication fields): every value that differs from the stored settings
// passes the model's rules (setting_rules.h), its checksum and public fields are brought into line, the
// plug-in merges it over its default, and the result is stored and given back in stored. False with the
// reason in error (and, for a value the rules refuse, the refusal in refusal), nothing stored.
bool StoreSettings(UiHost& host, HANDLE printer, const std::u16string& name, UiDevmode& changed, bool allUsers,
                   UiDevmode* stored, std::string* error, SettingRefusal* refusal = nullptr);

// What `options` and `page` start from: the printer opened, the UI plug-in loaded from the driver folder and the
// user's settings read through it (CurrentSettings). Open says on standard error what failed, after
// "tn47host COMMAND: ", and gives false. The printer is closed with the object.
class UserSettingsSession {
 public:
  UserSettingsSession() = default;
  ~UserSettingsSession();
  UserSettingsSession(const UserSettingsSession&) = delete;
  UserSettingsSession& operator=(const UserSettingsSession&) = delete;
  // defaults may be null (the access the user has).
  bool Open(const char* command, const std::u16string& driverFolder, const std::u16string& printerName,
            PRINTER_DEFAULTSW* defaults);
  HANDLE printer() const { return printer_; }
  UiHost& host() { return host_; }
  UiDevmode& settings() { return settings_; }

 private:
  HANDLE printer_ = nullptr;
  UiHost host_;
  UiDevmode settings_;
};

// One store batch for the life of the object: the calling thread's store calls become one transaction that
// holds the store's write lock from its start. Dropped unless committed.
class StoreBatch {
 public:
  StoreBatch() : open_(PlatformStoreBeginBatch() != FALSE) {}
  ~StoreBatch() {
    if (open_) PlatformStoreEndBatch(FALSE);
  }
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;
  bool open() const { return open_; }
  bool Commit() {
    const bool ok = open_ && PlatformStoreEndBatch(TRUE) != FALSE;
    open_ = false;
    return ok;
  }

 private:
  bool open_;
};

}  // namespace tn47host
