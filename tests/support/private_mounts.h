// PrivateMounts: mounts that only the calling thread, and the processes it
// starts from then on, can see. The thread enters a mount namespace of its
// own (nothing mounted there reaches the machine's) and goes back to the
// one it came from when the object goes, which unmounts everything.
//
// For the cases root cannot be kept out of by file permissions: a
// read-only folder, and a full disk. Needs CAP_SYS_ADMIN (root in CI);
// without it usable() is false with the reason, for the test to skip.
// Threads the calling thread starts while the object lives must have ended
// before it goes.
#ifndef YANZHOU_TESTS_SUPPORT_PRIVATE_MOUNTS_H_
#define YANZHOU_TESTS_SUPPORT_PRIVATE_MOUNTS_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace yz::test {

class PrivateMounts {
 public:
  PrivateMounts();
  ~PrivateMounts();
  PrivateMounts(const PrivateMounts&) = delete;
  PrivateMounts& operator=(const PrivateMounts&) = delete;

  bool usable() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // A new tmpfs of `bytes` over the folder `dir`; false with problem() set.
  bool mount_tmpfs(const std::filesystem::path& dir, std::size_t bytes);
  // The folder `dir` as it is, mounted over itself read-only.
  bool make_read_only(const std::filesystem::path& dir);

 private:
  bool fail(const std::string& what);

  int original_ = -1;  // the namespace the thread came from
  std::vector<std::filesystem::path> mounted_;
  std::string problem_;
};

// Fills the file system that holds `dir` to the last byte with a file
// named `name` in it; false when it could not write at all.
bool fill_file_system(const std::filesystem::path& dir, const std::string& name = "filler");

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_PRIVATE_MOUNTS_H_
