#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/checked_output.h"
#include "platform/system_error_text.h"

namespace yz {

namespace {

// Serial numbers that keep the temporary names of one process apart.
std::atomic<unsigned> temporary_serial{0};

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
      result.outcome = errno == ENOENT ? SmallFileRead::Outcome::kMissing : SmallFileRead::Outcome::kFailed;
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
    if (::stat(target.c_str(), &existing) == 0 && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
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

int open_for_reading(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::string replace_shared_file(const std::filesystem::path& path, std::string_view contents) {
  namespace fs = std::filesystem;
  const fs::path& target = path;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int fd = -1;
  fs::path temporary;
  // O_EXCL on a name of our own: never another file's, never followed
  // through a link someone left there.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder / ("." + target.filename().string() + ".yz-partial-" + std::to_string(::getpid()) + "-" +
                          std::to_string(temporary_serial.fetch_add(1)));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return system_error_text(errno);
  }
  if (fd < 0) return system_error_text(EEXIST);
  // The data is on disk before the rename publishes the name, so a crash
  // leaves the old state or the whole new file.
  std::string failure;
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = system_error_text(errno);
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (failure.empty() && ::fsync(fd) != 0 && errno != EINVAL) failure = system_error_text(errno);
  const std::string closed = write_all_and_close(fd, {});  // closes in any case
  if (failure.empty()) failure = closed;
  if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) failure = system_error_text(errno);
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    return failure;
  }
  // The rename itself is durable once the folder is flushed; a folder that
  // cannot be opened or flushed leaves the whole new file in place anyway.
  sync_directory(folder);
  return "";
}

PrivateFile open_private_file(const std::filesystem::path& path) {
  PrivateFile result;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      result.error = errno;
      return result;
    }
    // Created here rather than by whoever opens it next (SQLite would use
    // 0644); files made beside it later (SQLite's log) take this one's mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      result.error = errno;
      return result;
    }
    if (fd >= 0) ::close(fd);
    result.created = fd >= 0;
    if (::stat(path.c_str(), &info) != 0) {
      result.error = errno;
      return result;
    }
  }
  if (S_ISDIR(info.st_mode)) {
    result.kind = PrivateFile::Kind::kFolder;
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.kind = PrivateFile::Kind::kOther;
    return result;
  }
  result.kind = PrivateFile::Kind::kRegular;
  // Judged by the permission bits, not by access(): root may write any file,
  // but a file its owner made read-only is meant to stay as it is.
  result.read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  // A file others could read (copied in, or made by another tool) is
  // narrowed to its owner before more goes into it.
  if (!result.read_only && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::chmod(path.c_str(), info.st_mode & S_IRWXU);
  }
  return result;
}

std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

}  // namespace yz
