// Windows error codes in words (error_words.h).
#include "error_words.h"

#include <platform/store_control.h>

namespace tn47host {

// Turns a Windows error code into a short phrase through one switch, without touching the thread's
// last error or any other state. The phrases start in lower case and carry no full stop, so a
// caller can set them after a colon, as CannotOpenPrinter does below with the codes it does not
// word itself.
std::string ErrorWords(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "no error was reported";
    case ERROR_FILE_NOT_FOUND:
      return "the file or value does not exist";
    case ERROR_PATH_NOT_FOUND:
      return "the folder does not exist";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "out of memory";
    case ERROR_INVALID_DATA:
      return "the data is damaged";
    // These three codes share one phrase, so the text alone no longer tells which of them
    // occurred.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return "another process holds it (the store is busy)";
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_INVALID_PARAMETER:
      return "a value is not valid";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return "the name is not valid";
    case ERROR_MOD_NOT_FOUND:
      return "a library cannot be loaded";
    case ERROR_PROC_NOT_FOUND:
      return "a library lacks a function";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return "it exists already";
    case ERROR_CANTOPEN:
    case ERROR_CANTREAD:
    case ERROR_CANTWRITE:
    case ERROR_REGISTRY_CORRUPT:
      return "the store cannot be read or written (is it damaged?)";
    case ERROR_NOT_FOUND:
      return "not found";
    case ERROR_CANCELLED:
      return "cancelled";
    case ERROR_INVALID_PRINTER_NAME:
      return "there is no printer of that name";
    case ERROR_PRINTER_ALREADY_EXISTS:
      return "a printer of that name exists already";
    case ERROR_UNKNOWN_PRINTER_DRIVER:
      return "the printer's driver is not installed";
    case ERROR_UNKNOWN_PORT:
      return "the port does not exist";
    case ERROR_PRINTER_DELETED:
      return "the printer was deleted";
    case ERROR_INVALID_PRINTER_STATE:
      return "the printer is in a state that does not allow it";
    // A code without a phrase keeps its decimal number, so it can still be looked up: 1234 gives
    // "system error 1234".
    default:
      return "system error " + std::to_string(code);
  }
}

std::string CannotOpenPrinter(const std::string& name, DWORD code) {
  const std::string store = PlatformStorePath();
  // Both codes are caught before ErrorWords, whose phrase for ERROR_FILE_NOT_FOUND speaks of a
  // file or value and would not point to a missing printer.
  if (code == ERROR_INVALID_PRINTER_NAME || code == ERROR_FILE_NOT_FOUND)
    return "no printer \"" + name + "\" in the store " + store +
           " (add one with: tn47host printer add; tn47host printer list lists them)";
  // With ERROR_ACCESS_DENIED the message ends in ": access denied".
  return "cannot open the printer \"" + name + "\" in the store " + store + ": " + ErrorWords(code);
}

}  // namespace tn47host
