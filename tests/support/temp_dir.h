// TempDir: a fresh directory under the system's temporary directory for one
// test, removed with everything in it when the object goes (write access is
// given back first, so tests may make it read-only).
#ifndef YANZHOU_TESTS_SUPPORT_TEMP_DIR_H_
#define YANZHOU_TESTS_SUPPORT_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace yz::test {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when create_directory made it.
    std::random_device seed;
    std::error_code error;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate =
          std::filesystem::temp_directory_path(error) / ("yz-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "yz-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_TEMP_DIR_H_
