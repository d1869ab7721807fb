#include "sys/dos/dos_error_meaning.h"

namespace jorlu {

// Switches made from the rows: two rows of one number do not compile.
const char* dos_error_meaning(DosCode code) {
  switch (code) {
#define JORLU_DOS_MEANING(number, name, message, meaning) \
  case dos::name:                                         \
    return meaning;
    JORLU_DOS_ANSWERS(JORLU_DOS_MEANING)
#undef JORLU_DOS_MEANING
    default:
      return "unknown answer";
  }
}

const char* dos_error_message(DosCode code) {
  switch (code) {
#define JORLU_DOS_MESSAGE(number, name, message, meaning) \
  case dos::name:                                         \
    return message;
    JORLU_DOS_ANSWERS(JORLU_DOS_MESSAGE)
#undef JORLU_DOS_MESSAGE
    default:
      return "Unknown error";
  }
}

}  // namespace jorlu
