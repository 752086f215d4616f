// TempDir: a fresh directory under the system's temporary directory for one
// test, removed with everything in it when the object goes.
#ifndef YANZHOU_TESTS_TRANSLATE_TEMP_DIR_H_
#define YANZHOU_TESTS_TRANSLATE_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace yz {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yz-translate-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace yz

#endif  // YANZHOU_TESTS_TRANSLATE_TEMP_DIR_H_
