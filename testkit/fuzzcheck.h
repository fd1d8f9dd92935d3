// The one check of the fuzz targets: a broken rule names its line before the
// fuzzer stops (libFuzzer keeps the input that did it).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace testkit {

inline void FuzzCheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}

}  // namespace testkit

#define CHECK(ok) ::testkit::FuzzCheckAt((ok), __LINE__)
