// What a host call answers: its value, or the error that knows its call.
// The error number is the host's own (errno); what it means to DOS is decided
// once, above the seam.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "sys/seam/host_call.h"

namespace jorlu {

struct HostError {
  int number = 0;                   // errno
  HostCall call = HostCall::kOpen;  // the call that failed
  std::string subject;              // the host path, or "handle N"
};

template <class T>
class [[nodiscard]] HostResult {
 public:
  HostResult(T value) : answer_(std::move(value)) {}
  HostResult(HostError error) : answer_(std::move(error)) {}

  bool ok() const { return answer_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(answer_); }
  const T& value() const { return std::get<0>(answer_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const HostError& error() const { return std::get<1>(answer_); }
  // errno of a failure, 0 on success.
  int error_number() const { return ok() ? 0 : error().number; }

 private:
  std::variant<T, HostError> answer_;
};

template <>
class [[nodiscard]] HostResult<void> {
 public:
  HostResult() = default;
  HostResult(HostError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const HostError& error() const { return error_; }
  int error_number() const { return failed_ ? error_.number : 0; }

 private:
  HostError error_;
  bool failed_ = false;
};

using HostStatus = HostResult<void>;

}  // namespace jorlu
