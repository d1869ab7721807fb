// The failure number an action raises, for tests of the services.
#pragma once

#include "sys/failure.h"

namespace jorlu::test {

// 0 when `action` raises no failure.
template <typename Action>
int failure_of(Action&& action) {
  try {
    action();
    return 0;
  } catch (const Failure& failure) {
    return failure.number();
  }
}

}  // namespace jorlu::test
