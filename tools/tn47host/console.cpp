#include "console.h"

// What <iostream> declares of the standard streams, without the object it adds to every file that includes it
// (see console.h): the streams are the C++ library's own, set up by the std::ios_base::Init made below.
namespace std {
extern ostream cout;
extern ostream cerr;
}  // namespace std

namespace tn47host {
namespace {

void SetUpStreams() {
  // The first Init made in the process sets the standard streams up; the last one to go flushes them.
  static const std::ios_base::Init init;
}

}  // namespace

std::ostream& Out() {
  SetUpStreams();
  return std::cout;
}

std::ostream& Err() {
  SetUpStreams();
  return std::cerr;
}

}  // namespace tn47host
