// ReplacedCall: puts a test's own function into one entry of a platform backend's table of system
// calls (or a value into any other place the backend reads, such as its text code page) for the
// rest of a scope, and puts back what was there at the end of it, even when an assertion ends the
// test early. Guards for the same entry nest: each puts back what the one before it had put in.
#pragma once

#include <type_traits>

namespace veltra::testing {

template <typename Value>
struct ReplacedCall {
  // `replacement` takes the entry's type, so a lambda without captures converts to it.
  ReplacedCall(Value& place, std::type_identity_t<Value> replacement)
      : entry(place), saved(place) {
    entry = replacement;
  }
  ~ReplacedCall() { entry = saved; }
  ReplacedCall(const ReplacedCall&) = delete;
  ReplacedCall& operator=(const ReplacedCall&) = delete;

  Value& entry;
  Value saved;
};

}  // namespace veltra::testing
