# What a Windows build adds: the libraries, and a fix of the mingw runtime
# linked into every executable.
#
# The libraries: static libraries cross-built by
# scripts/windows-deps into one prefix (YZ_WINDOWS_DEPS_PREFIX). Gives them
# the names the Linux build finds through its CMake modules (ICU::uc,
# ICU::i18n, ICU::data, CURL::libcurl) and points pkg-config at the prefix, so
# that every pkg_check_modules call of the project finds the Windows library.

set(YZ_WINDOWS_DEPS_PREFIX "$ENV{HOME}/.cache/yanzhou-win64-deps/prefix" CACHE PATH
    "Prefix of the cross-built Windows libraries (made by scripts/build-windows)")
set(prefix ${YZ_WINDOWS_DEPS_PREFIX})
if(NOT EXISTS ${prefix}/include/unicode/uversion.h OR NOT EXISTS ${prefix}/lib/libcurl.a)
  message(FATAL_ERROR "No cross-built libraries in ${prefix}: run scripts/build-windows, "
                      "or set YZ_WINDOWS_DEPS_PREFIX")
endif()

# find_package and find_library look in the prefix too (GoogleTest's package,
# the libraries pkg-config names).
list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
list(APPEND CMAKE_PREFIX_PATH ${prefix})
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# yz_windows_library(TARGET FILE [DEFINES ...] [LINKS ...]): an imported
# static library of the prefix.
function(yz_windows_library target file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;LINKS")
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${arg_LINKS}")
endfunction()

# ICU's data is linked in; its headers must not ask for DLL imports.
yz_windows_library(ICU::data libicudata.a)
yz_windows_library(ICU::uc libicuuc.a DEFINES U_STATIC_IMPLEMENTATION LINKS ICU::data advapi32)
yz_windows_library(ICU::i18n libicui18n.a DEFINES U_STATIC_IMPLEMENTATION LINKS ICU::uc)

# libcurl with Schannel for TLS and SSPI for its authentication schemes.
yz_windows_library(CURL::libcurl libcurl.a DEFINES CURL_STATICLIB
  LINKS ws2_32 crypt32 secur32 bcrypt wldap32 advapi32)

unset(prefix)

# nlohmann/json (only the tests read JSON with it) is header-only and the
# same on every system: Debian's headers, copied out of /usr/include so that
# no other host header comes along.
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT TARGET nlohmann_json::nlohmann_json)
  file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/header-only)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/header-only)
  # find_package(nlohmann_json) finds this empty package file; the target
  # above is the package.
  file(WRITE ${CMAKE_BINARY_DIR}/header-only/nlohmann_jsonConfig.cmake "")
  set(nlohmann_json_DIR ${CMAKE_BINARY_DIR}/header-only CACHE PATH "" FORCE)
endif()

# localtime_r and gmtime_r, which mingw-w64 gives only on request.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# thread_local destructors must run before emulated TLS frees their objects
# (see the source). An object library links its object into each executable
# directly, where a static library's unreferenced member would be dropped.
add_library(yz_thread_local_order OBJECT ${CMAKE_CURRENT_LIST_DIR}/mingw/thread_local_order.cc)
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:yz_thread_local_order>)
