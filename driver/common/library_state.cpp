// Release of the common library's process-wide state at unload.
#include "library_state.h"

#include "disp_strings.h"
#include "key_material.h"
#include "printer_records.h"
#include "shared_utils.h"
#include "ui_encryption.h"
#include "user_auth_store.h"

void ReleaseCommonLibraryState() {
  FreeDefaultDevOption();
  FreeAuthMessageTable();
  FreeMessageStrPools();
  // Clears the cached printer phrases before their memory goes back to the heap.
  ResetUiEncryptionSettings();
  ResetKeyMaterial();
  ReleaseImageResourceModule();
}
