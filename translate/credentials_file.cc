#include "translate/credentials_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace yz {

namespace {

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

}  // namespace

std::filesystem::path credentials_file_path(const std::filesystem::path& program_directory) {
  return program_directory / kCredentialsFileName;
}

std::string read_file_text(const std::filesystem::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    return bytes;
  } catch (...) {
    return {};
  }
}

bool replace_file_contents(const std::filesystem::path& path, std::string_view contents) {
  try {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 &&
        (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return false;
    }
    std::string temp_name = path.string() + ".XXXXXX";
    std::vector<char> temp_template(temp_name.begin(), temp_name.end());
    temp_template.push_back('\0');
    // mkstemp creates the file with mode 0600.
    int fd = ::mkstemp(temp_template.data());
    if (fd < 0) return false;
    const char* temp_path = temp_template.data();
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp_path, path.c_str()) == 0;
    if (!ok) {
      ::unlink(temp_path);
      return false;
    }
    sync_directory(path.parent_path());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace yz
