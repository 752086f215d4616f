// Whether the test runs under wine, which emulates Windows well enough for
// almost every test but does not keep some things a real Windows does (the
// access list given to a new file, the system's certificate store); tests of
// those skip there and run on Linux and on Windows itself.
#ifndef YANZHOU_TESTS_SUPPORT_UNDER_WINE_H_
#define YANZHOU_TESTS_SUPPORT_UNDER_WINE_H_

#ifdef _WIN32
#include <windows.h>
#endif

namespace yz::test {

inline bool under_wine() {
#ifdef _WIN32
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_UNDER_WINE_H_
