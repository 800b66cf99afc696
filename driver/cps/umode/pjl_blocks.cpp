// PJL job start and end blocks: the walk over the command tables and the job, output-method,
// authentication and driver-information entries.
#include "pjl_blocks.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_tables.h"
#include "company_name.h"
#include "interim_values.h"
#include "job_text.h"
#include "placeholders.h"
#include "printer_helpers.h"
#include "render_state.h"
#include "user_auth_store.h"

namespace {

// False only when both options are set to their Dis value; an option with neither setting recorded
// counts as installed.
bool StorageInstalled(const PjlJobView& job) {
  return !JobOptionSet(job, "OpHDD", "DisOpHDD") || !JobOptionSet(job, "OpMemoryCard1", "DisOpMemoryCard1");
}

// The middle-server items: the record in use, then each answered item's commands.
void EmitMiddleServerItems(const PjlJobView& job, const PjlEmit& emit) {
  // Owns the fallback record and is declared out here because record points into it until the last
  // emit.
  std::unique_ptr<BYTE[]> temporary;
  const BYTE* record = nullptr;
  if (job.auth && job.auth->bRead) {
    record = job.auth->middleServer;
  } else {
    temporary.reset(new BYTE[kInterimUISize]());
    ReadInterimUITmp(job.printer, temporary.get());
    record = temporary.get();
  }
  emit("Interim_SelectType_Flex", record);
  emit("Interim_ControlCount", record);
  // The item index lives in the device context because emit passes on only the record, not the
  // position within it. Without a device context the items are left out, but the commands before
  // and after them still go out.
  if (job.pdev) {
    job.pdev->nInterimIndex = 0;
    const int n = InterimItemCount(record);
    while (job.pdev->nInterimIndex < n) {
      emit("Interim_ControlID", record);
      emit("Interim_ControlType", record);
      const int index = job.pdev->nInterimIndex;
      const BYTE* item = record + interim_ui::kFirstItem + interim_ui::kItemSize * static_cast<size_t>(index);
      // Byte 32 of an item selects its value command. An unlisted type still gets its ControlID
      // and ControlType, but no value.
      switch (item[32]) {
        case 1:
        case 5:
        case 9:
        case 10:
          emit("Interim_String", record);
          break;
        case 2:
          emit("Interim_Numeric", record);
          break;
        case 3:
          emit("Interim_Toggle", record);
          break;
        case 4: {
          static const char* const kForms[] = {"Interim_DateAndTime1", "Interim_DateAndTime2", "Interim_DateAndTime3",
                                               "Interim_DateAndTime4"};
          // Byte 36 picks the date form, counted from 1: 3 emits Interim_DateAndTime3. The range
          // test keeps the index inside kForms.
          if (item[36] >= 1 && item[36] <= 4) emit(kForms[item[36] - 1], record);
          break;
        }
        case 6:
          emit("Interim_Select", record);
          break;
        default:
          break;
      }
      ++job.pdev->nInterimIndex;
    }
  }
  emit("Interim_ScreenID", record);
}

// The job's user type: the first byte of the answers stored for this job when the start block read them, else
// the DEVMODE's.
// The user type of the job: from the job's authentication answers (the UserAuth record its start wrote) when
// they were read, else the settings'. The authentication and the account-track items both read it here, so the
// department goes with the user the job start authenticated, not with the user type of the stored settings.
int JobUserType(const PjlJobView& job) {
  return (job.auth && job.auth->bRead) ? job.auth->userAuth[0] : job.dev->nUserType;
}

// Three outcomes: authentication off, public user, or registered user (type 1). Only the last goes
// on to name, password and the server type chosen by the device option.
void EmitUserAuthentication(const PjlJobView& job, const PjlEmit& emit) {
  const bool dis = JobOptionSet(job, "DevUserAuthentication", "DevUserAuthentic_Dis");
  const bool interSv = JobOptionSet(job, "DevUserAuthentication", "DevUserAuthentic_InterSV");
  // Off when the description lacks UserAuthentication_M, when the option says so, or when a middle
  // server is selected that the description does not support. A missing description therefore also
  // means off.
  const bool off = !(job.desc && job.desc->UserAuthentication_M) || dis ||
                   (interSv && !(job.desc && job.desc->InterimAuthenticSetting));
  const int method = job.dev->nOutputMethod;
  if (off) {
    // Output methods 3, 9 and 10 get no command at all here, not even the OFF one.
    if (method != 3 && method != 9 && method != 10) emit("UserAuthenticationOFF", nullptr);
    return;
  }
  const int userType = JobUserType(job);
  if (userType != 1) {
    emit("PublicUser", nullptr);
    emit("PublicUserPassword", nullptr);
    emit("UserAuthSVType_None", nullptr);
    return;
  }
  emit("RecipientUser", nullptr);
  // With a middle server, the user's answers travel as the items of EmitMiddleServerItems instead
  // of as name and password. RecipientUser is sent even when neither follows.
  if (!interSv && StorageInstalled(job)) {
    emit("RecipientUserName", nullptr);
    emit("RecipientPassword", nullptr);
  }
  if (JobOptionSet(job, "DevUserAuthentication", "DevUserAuthentic_Engin")) {
    emit("UserAuthSVType_None", nullptr);
  } else if (JobOptionSet(job, "DevUserAuthentication", "DevUserAuthentic_GeneralSV")) {
    emit("UserAuthSVType_Numb", nullptr);
    emit("ServerSetting", nullptr);
  } else if (interSv) {
    EmitMiddleServerItems(job, emit);
  }
}

// Department name and password are sent only with account track enabled and storage installed.
// Unless user authentication is disabled, the job must also belong to user type 1.
void EmitAccountTrack(const PjlJobView& job, const PjlEmit& emit) {
  if (JobOptionSet(job, "DevAccountTrack", "DevAccountTrack_Dis")) return;
  if (!StorageInstalled(job)) return;
  // The user type the job's authentication items use: answers given at the print-start prompt stand for this
  // job, so a department typed there reaches the ticket as the user typed there does.
  if (!JobOptionSet(job, "DevUserAuthentication", "DevUserAuthentic_Dis") && JobUserType(job) != 1) return;
  emit("DepartmentName", nullptr);
  emit("DepartmentPassword", nullptr);
}

// The rules of the job, output-method, authentication and driver-information entries.
bool EmitJobEntry(const PjlJobView& job, const char* entryName, const PjlEmit& emit) {
  // A true result means the entry name was recognised, not that something was emitted: BoxHold
  // with method 0 emits nothing and still returns true, which stops the caller from trying the
  // other rule sets.
  const PjlEntryName entry(entryName);
  const OEMDEV* dev = job.dev;
  const int method = dev->nOutputMethod;
  if (Is(entry, "NonUI1")) {
    for (const char* item : {"StartJob", "Comment", "UserName", "VQCOE", "DriverJobId", "StringCodeSet", "DateStamp"})
      emit(item, nullptr);
  } else if (Is(entry, "JobName")) {
    emit(dev->nJobNameMode == 1 ? "JobNameCustom" : "JobNameAuto", nullptr);
  } else if (Is(entry, "VqDriver")) {
    // Left out only for VQPJLVer 1; a missing description still emits it.
    if (!(job.desc && job.desc->VQPJLVer == 1)) emit("VqDriver", nullptr);
  } else if (Is(entry, "HostName")) {
    emit("HostName", nullptr);
  } else if (Is(entry, "AccessNumber")) {
    emit("AccessNumber", nullptr);
  } else if (Is(entry, "EmailNotify")) {
    emit(dev->bEmailNotify ? "EmailNotifyON" : "EmailNotifyOFF", nullptr);
  } else if (Is(entry, "JobRetention")) {
    // Methods 7 to 10 have no row and so emit nothing for this entry; the OutputMethod entry
    // handles them. Methods 0, 3 and 11 appear in both places.
    static const struct {
      int method;
      const char* item;
    } kRows[] = {{0, "NormalPrint"}, {1, "StoreJob"}, {2, "PrintHold"},   {3, "SecurePrint"},
                 {4, "ProofPrint"},  {5, "SaveBox"},  {6, "SecuredJob2"}, {11, "TouchAndPrint"}};
    for (const auto& r : kRows)
      if (r.method == method) emit(r.item, nullptr);
  } else if (Is(entry, "OutputMethod")) {
    // Methods 1, 2, 4, 5 and 6 fall to the default and emit nothing, as the JobRetention entry
    // covers them. For method 3 the job id and password follow SecurePrint.
    switch (method) {
      case 0:
        emit("NormalPrint", nullptr);
        break;
      case 3:
        emit("SecurePrint", nullptr);
        emit("SecurePrintId", nullptr);
        emit("SecPassword", nullptr);
        break;
      case 7:
        emit("SaveBox", nullptr);
        break;
      case 8:
        emit("SaveBoxAndPrint", nullptr);
        break;
      case 9:
        emit("WaitMode", nullptr);
        break;
      case 10:
        emit("ProofAndPrint", nullptr);
        break;
      case 11:
        emit("TouchAndPrint", nullptr);
        break;
      default:
        break;
    }
  } else if (Is(entry, "BoxHold")) {
    if (method == 7 || method == 8) {
      emit("BoxNum", nullptr);
      emit("BoxFileName", nullptr);
    }
  } else if (Is(entry, "UserAuthentication")) {
    EmitUserAuthentication(job, emit);
  } else if (Is(entry, "AccountTrack")) {
    EmitAccountTrack(job, emit);
  } else if (Is(entry, "NonUI2")) {
    emit("OsType64bit", nullptr);
    emit("DrvVersion", nullptr);
    // Without a description the id is 0, which has no language item, so that one command is
    // dropped and the rest of the entry still goes out.
    if (const char* language = PjlLanguageItem(job.desc ? job.desc->Country : 0)) emit(language, nullptr);
    emit("EnterLang", nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool JobOptionSet(const PjlJobView& job, const char* option, const char* value) {
  return IsDeviceOptionSet(&job.options, RenderDeviceOptionList(), option, value) != FALSE;
}

// Full language ids that need a regional variant are matched first, then the primary ids. The id
// is compared whole, never masked: 7 gives DrvLanguageGerman, while 1031 gives null. Callers must
// handle null.
const char* PjlLanguageItem(int32_t id) {
  switch (id) {
    case 1028:
      return "DrvLanguageChinese_tw";
    case 1033:
      return "DrvLanguageEnglishUSA";
    case 1046:
      return "DrvLanguagePortuguese_br";
    case 2052:
      return "DrvLanguageChinese";
    case 2057:
      return "DrvLanguageEnglishUK";
    case 2070:
      return "DrvLanguagePortuguese_pt";
    default:
      break;
  }
  static constexpr struct {
    int32_t id;
    // Room for 23 characters and the terminator; a longer name does not compile.
    char item[24];  // in place: no pointer for the loader to relocate
  } kPrimary[] = {
      {1, "DrvLanguageArabic"},     {2, "DrvLanguageBulgarian"},   {3, "DrvLanguageCatalan"},
      {5, "DrvLanguageCzech"},      {6, "DrvLanguageDanish"},      {7, "DrvLanguageGerman"},
      {8, "DrvLanguageGreek"},      {9, "DrvLanguageUSA"},         {10, "DrvLanguageSpanish"},
      {11, "DrvLanguageFinnish"},   {12, "DrvLanguageFrench"},     {13, "DrvLanguageHebrew"},
      {14, "DrvLanguageHungarian"}, {15, "DrvLanguageIcelandic"},  {16, "DrvLanguageItalian"},
      {17, "DrvLanguageJapanese"},  {18, "DrvLanguageKorean"},     {19, "DrvLanguageDutch"},
      {20, "DrvLanguageNorwegian"}, {21, "DrvLanguagePolish"},     {22, "DrvLanguagePortuguese"},
      {24, "DrvLanguageRomanian"},  {25, "DrvLanguageRussian"},    {26, "DrvLanguageCroatian"},
      {27, "DrvLanguageSlovak"},    {29, "DrvLanguageSwedish"},    {30, "DrvLanguageThai"},
      {31, "DrvLanguageTurkish"},   {32, "DrvLanguageUrdu"},       {33, "DrvLanguageIndonesian"},
      {34, "DrvLanguageUkrainian"}, {35, "DrvLanguageBelarusian"}, {36, "DrvLanguageSlovenian"},
      {37, "DrvLanguageEstonian"},  {38, "DrvLanguageLatvian"},    {39, "DrvLanguageLithuanian"},
      {41, "DrvLanguagePersian"},   {42, "DrvLanguageVietnamese"}, {54, "DrvLanguageAfrikaans"},
      {57, "DrvLanguageHindi"},     {58, "DrvLanguageMaltese"},    {62, "DrvLanguageMalay"},
      {80, "DrvLanguageMongolian"},
  };
  // The loop must bind by reference: the returned pointer leads into the static table, whereas a
  // copy of the row would be gone on return.
  for (const auto& p : kPrimary)
    if (p.id == id) return p.item;
  return nullptr;
}

namespace {

// The job's authentication answers from the printer's per-user key (none without a key).
void RefreshJobAuthStateFrom(HKEY key, JobAuthState* auth) {
  if (!auth) return;
  // Cleared first, so each early return below makes JobUserType use the DEVMODE's user type. The
  // arrays may then still hold older answers; bRead alone tells whether they count.
  auth->bRead = 0;
  if (!key) return;
  DWORD set = 0, type = 0, size = sizeof(set);
  // UserAuthSet is the gate: when it is missing or 0, stored answers are ignored even if they
  // exist.
  if (RegQueryValueExW(key, WSTR("UserAuthSet"), nullptr, &type, reinterpret_cast<BYTE*>(&set), &size) !=
          ERROR_SUCCESS ||
      set == 0)
    return;
  // Zeroed before the query, so a stored value shorter than the array leaves no bytes of an
  // earlier job behind it.
  std::memset(auth->userAuth, 0, sizeof(auth->userAuth));
  size = sizeof(auth->userAuth);
  if (RegQueryValueExW(key, WSTR("UserAuth"), nullptr, &type, auth->userAuth, &size) == ERROR_SUCCESS) auth->bRead = 1;
  std::memset(auth->middleServer, 0, sizeof(auth->middleServer));
  // The previous query overwrote size with the length it found, so it has to be set again. Either
  // value alone is enough to set bRead.
  size = sizeof(auth->middleServer);
  if (RegQueryValueExW(key, WSTR("UserAuth_MiddleServer"), nullptr, &type, auth->middleServer, &size) == ERROR_SUCCESS)
    auth->bRead = 1;
}

}  // namespace

// For callers without an open key: it opens and closes its own, while EmitPjlStartJob shares one
// key between two reads. If no key can be opened, bRead ends up 0.
void RefreshJobAuthState(HANDLE printer, JobAuthState* auth) {
  if (!auth) return;
  HKEY key = OpenPrinterUserKey(printer);
  RefreshJobAuthStateFrom(key, auth);
  if (key) RegCloseKey(key);
}

// Builds the job view first, since the entry rules read options, preset and answers from it, then
// walks the start table in order. Without an OEMDEV it returns before touching the registry and
// writes nothing.
void EmitPjlStartJob(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  PjlJobView job;
  job.devobj = devobj;
  job.dev = DevObjOemdev(devobj);
  job.pdev = DevObjPdev(devobj);
  job.printer = devobj ? devobj->hPrinter : nullptr;
  job.desc = RenderDeviceDescription();
  if (!job.dev) return;
  // 1. The installed-option view.
  std::memset(&job.options, 0, sizeof(job.options));
  if (job.printer) ReadDevOptionData(job.printer, PRINTER_DATA_DEV_OPTION, &job.options);
  // The printer's per-user key, opened once for the option selections and this job's authentication answers.
  HKEY userKey = OpenPrinterUserKey(job.printer);
  ReadOptionIdListFrom(userKey, &job.options);
  // 2. The colour preset.
  const char* presetName = job.dev->nColorMatch == 2   ? "Color_Photo"
                           : job.dev->nColorMatch == 3 ? "Color_Presen"
                                                       : "Color_Auto";
  job.preset = FindColorSettingEntry(presetName);
  // 3. This job's authentication answers, kept with its device context.
  job.auth = DeviceJobAuthState(devobj, true);
  RefreshJobAuthStateFrom(userKey, job.auth);
  // Closed only after both the option list and the authentication answers have been read through
  // it.
  if (userKey) RegCloseKey(userKey);
  // 4. The walk.
  const CommandEntry* table = GetCommandTable(CommandSection::PJL_StartCommand);
  if (!table) return;
  // The table has no count; an entry with an empty name ends it.
  for (const CommandEntry* entry = table; entry->szName[0]; ++entry) {
    // The extra zero byte terminates a name that fills all 32 characters of the field.
    char name[33] = {};
    std::memcpy(name, entry->szName, 32);
    if (std::strncmp(name, "Embeded", 7) == 0) continue;
    const auto* items = entry->pItems;
    const auto emitItem = [&](const char* item, const BYTE* interim) {
      // An entry without items still passes through the rules, but none of its commands is
      // written.
      if (!items) return;
      // Points at this call's own parameter, so it is valid only until EmitNamedCommand returns.
      // Commands without a record pass null.
      const BYTE* const* reference = interim ? &interim : nullptr;
      EmitNamedCommand(devobj, driver, items, item, reference);
    };
    const PjlEmit emit(emitItem);
    // Short-circuiting gives each entry to the first rule set that recognises its name;
    // EmitMarkingEntry gets whatever the first two decline.
    if (!EmitJobEntry(job, name, emit) && !EmitPrintSettingEntry(job, name, emit)) EmitMarkingEntry(job, name, emit);
  }
}

// Needs no job view: only Trailer entries count, and within them only the EndJob text. Other
// entries are skipped without ending the walk.
void EmitPjlEndJob(DEVOBJ* devobj, IPrintOemDriverPS* driver) {
  const CommandEntry* table = GetCommandTable(CommandSection::PJL_EndCommand);
  if (!table) return;
  for (const CommandEntry* entry = table; entry->szName[0]; ++entry) {
    // The length bound keeps the comparison inside the name field even when the name has no
    // terminator.
    if (std::strncmp(entry->szName, "Trailer", sizeof(entry->szName)) != 0 || !entry->pItems) continue;
    const auto* items = entry->pItems;
    const size_t i = FindCommandItem(items, "EndJob");
    ExpandCommandText(devobj, driver, items[i].szText, nullptr);
  }
}
