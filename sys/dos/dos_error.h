// The answers of the system layer: DOS error codes, never errno. An answer
// keeps, beside its code, the host's failure it was made of where a host
// call failed, as DOS keeps the last error for "get extended error": the
// call, its errno and the host path it was made on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "sys/dos/dos_answers.h"
#include "sys/seam/host_result.h"

namespace jorlu {

// A DOS error code.
using DosCode = std::uint16_t;

namespace dos {
#define JORLU_DOS_CONSTANT(number, name, message, meaning) constexpr DosCode name = number;
JORLU_DOS_ANSWERS(JORLU_DOS_CONSTANT)
#undef JORLU_DOS_CONSTANT
}  // namespace dos

// An answer of the services. It is its code wherever a code is wanted
// (`== dos::kOk`, `switch`, `if (DosError e = ...)`), and is never to be
// dropped unread.
class [[nodiscard]] DosError {
 public:
  DosError(DosCode code = dos::kOk) : code_(code) {}
  // The answer `code` made of the host's failure `cause`.
  DosError(DosCode code, HostError cause) : code_(code), cause_(std::move(cause)) {}

  operator DosCode() const { return code_; }
  DosCode code() const { return code_; }
  // The host's failure behind the answer, null where no host call failed.
  // A write the disk took only in part answers 0 with the failure that cut
  // it short (ENOSPC, EDQUOT, EFBIG).
  const HostError* host_error() const { return cause_ ? &*cause_ : nullptr; }
  // Names the host path the failed call was about, where the host could say
  // only "handle N".
  void set_host_path(std::string path) {
    if (cause_) cause_->subject = std::move(path);
  }

 private:
  DosCode code_;
  std::optional<HostError> cause_;
};

}  // namespace jorlu
