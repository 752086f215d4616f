/*
 * Gives the calling thread a mount namespace of its own. The constructor keeps a handle on the old
 * namespace, unshares, and makes every mount private. Each mount method records what it mounts,
 * and the destructor detaches those mounts newest first and returns the thread to the old
 * namespace. Only the first failure's reason is kept, after which the mount methods refuse.
 */
#include "tests/support/private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yz::test {

PrivateMounts::PrivateMounts() {
  original_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    fail("cannot open the mount namespace");
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    // fail() runs before the close, so it reads the errno that unshare() left.
    fail("cannot enter a mount namespace of its own (needs root)");
    ::close(original_);
    original_ = -1;
    return;
  }
  // Nothing mounted here may reach the namespace it came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("cannot make / private");
}

PrivateMounts::~PrivateMounts() {
  // Newest first, so a mount lying on top of another is removed before it; MNT_DETACH lets busy
  // mounts go too.
  for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  if (original_ >= 0) {
    ::setns(original_, CLONE_NEWNS);
    ::close(original_);
  }
}

bool PrivateMounts::fail(const std::string& what) {
  if (problem_.empty()) problem_ = what + ": " + std::strerror(errno);
  return false;
}

bool PrivateMounts::mount_tmpfs(const std::filesystem::path& dir, std::size_t bytes) {
  if (!usable()) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return fail("cannot mount a tmpfs on " + dir.string());
  }
  mounted_.push_back(dir);
  return true;
}

bool PrivateMounts::make_read_only(const std::filesystem::path& dir) {
  if (!usable()) return false;
  // A bind mount takes MS_RDONLY only on a remount, hence two calls. The bind is recorded before
  // the remount so that the destructor removes it even when the remount fails.
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return fail("cannot bind " + dir.string());
  }
  mounted_.push_back(dir);
  if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return fail("cannot make " + dir.string() + " read-only");
  }
  return true;
}

bool fill_file_system(const std::filesystem::path& dir, const std::string& name) {
  const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char block[4096] = {};
  std::size_t written = 0;
  // Whole blocks go in until a write fails (EINTR aside); a short write still counts and the loop
  // goes on.
  for (;;) {
    const ssize_t n = ::write(fd, block, sizeof block);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // The last bytes of a partly used block.
  while (::write(fd, block, 1) == 1) ++written;
  ::close(fd);
  return written > 0;
}

}  // namespace yz::test
