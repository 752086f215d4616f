#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace yz {

namespace {

// Temporary files are named <file>.saving-XXXXXX (mkstemp fills the Xs), so
// that stale ones can be told apart from anything the user keeps there.
constexpr std::string_view kTempInfix = ".saving-";
constexpr std::string_view kTempPattern = "XXXXXX";
// A temporary file this old is no save in progress (a save takes well under
// a second); younger ones may belong to another instance of the program.
constexpr std::time_t kStaleAfterSeconds = 60;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void sync_directory(const std::filesystem::path& directory) {
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool is_temp_name(std::string_view name, std::string_view file_name) {
  if (name.size() != file_name.size() + kTempInfix.size() + kTempPattern.size()) return false;
  if (name.substr(0, file_name.size()) != file_name) return false;
  name.remove_prefix(file_name.size());
  if (name.substr(0, kTempInfix.size()) != kTempInfix) return false;
  name.remove_prefix(kTempInfix.size());
  for (char c : name) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Removes the regular files of our temporary naming for `file` that no save
// has touched for a while.
void remove_stale_temp_files(const std::filesystem::path& file) {
  const std::filesystem::path directory = file.parent_path();
  const std::string file_name = file.filename().string();
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temp_name(entry->d_name, file_name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || now - info.st_mtime < kStaleAfterSeconds) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new file beside `file` made by mkstemp (mode 0600); -1 on failure.
int make_temp_file(const std::filesystem::path& file, std::string& temp_path) {
  std::string name = file.string();
  name.append(kTempInfix).append(kTempPattern);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd >= 0) temp_path = buffer.data();
  return fd;
}

// Writes `contents` to a new temporary file beside `target` and renames it
// to `destination` (which lies in the same directory).
bool write_and_rename(const std::filesystem::path& target, const std::filesystem::path& destination,
                      std::string_view contents) {
  std::string temp_path;
  int fd = make_temp_file(target, temp_path);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, contents) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp_path.c_str(), destination.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_path.c_str());
    return false;
  }
  sync_directory(destination.parent_path());
  return true;
}

}  // namespace

SmallFileRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  SmallFileRead result;
  try {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      result.error = errno;
      result.outcome =
          errno == ENOENT ? SmallFileRead::Outcome::kMissing : SmallFileRead::Outcome::kFailed;
      return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      result.error = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
      result.outcome = SmallFileRead::Outcome::kFailed;
      ::close(fd);
      return result;
    }
    char buffer[16384];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        result.error = errno;
        result.outcome = SmallFileRead::Outcome::kFailed;
        result.bytes.clear();
        break;
      }
      if (result.bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
        result.outcome = SmallFileRead::Outcome::kTooLarge;
        result.bytes.clear();
        ::close(fd);
        return result;
      }
      result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (result.error == 0) result.outcome = SmallFileRead::Outcome::kRead;
  } catch (...) {
    result.bytes.clear();
    result.error = ENOMEM;
    result.outcome = SmallFileRead::Outcome::kFailed;
  }
  return result;
}

std::filesystem::path link_end(const std::filesystem::path& path) {
  try {
    std::filesystem::path current = path;
    for (int hops = 0; hops <= 40; ++hops) {
      struct stat info {};
      if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
      std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
      ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
      if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
      std::filesystem::path next(std::string(buffer.data(), static_cast<std::size_t>(length)));
      current = next.is_absolute() ? next : current.parent_path() / next;
    }
  } catch (...) {
  }
  return {};
}

bool replace_file_contents(const std::filesystem::path& path, std::string_view contents) {
  try {
    const std::filesystem::path target = link_end(path);
    if (target.empty()) return false;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 &&
        (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return false;
    }
    remove_stale_temp_files(target);
    return write_and_rename(target, target, contents);
  } catch (...) {
    return false;
  }
}

bool keep_backup(const std::filesystem::path& path, const std::filesystem::path& backup) {
  try {
    const std::filesystem::path source = link_end(path);
    if (source.empty()) return false;
    // A hard link keeps the very bytes without reading them (the file may be
    // unreadable to us); it is made under a temporary name and renamed, so
    // an older backup is replaced in one step.
    std::string temp_path;
    int fd = make_temp_file(backup, temp_path);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp_path.c_str());
      if (::link(source.c_str(), temp_path.c_str()) == 0) {
        if (::rename(temp_path.c_str(), backup.c_str()) == 0) {
          sync_directory(backup.parent_path());
          return true;
        }
        ::unlink(temp_path.c_str());
      }
    }
    SmallFileRead read = read_small_file(source, std::size_t{64} * 1024 * 1024);
    if (read.outcome != SmallFileRead::Outcome::kRead) return false;
    return write_and_rename(backup, backup, read.bytes);
  } catch (...) {
    return false;
  }
}

}  // namespace yz
