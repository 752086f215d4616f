#include "platform/file_io.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/system_error_text.h"

namespace yz {

namespace {

// Temporary files are named <file>.saving-XXXXXX (six random letters and
// digits), so that stale ones can be told apart from anything the user
// keeps there.
constexpr std::wstring_view kTempInfix = L".saving-";
constexpr std::size_t kTempRandomLength = 6;
// A temporary file this old is no save in progress (a save takes well under
// a second); younger ones may belong to another instance of the program.
constexpr ULONGLONG kStaleAfter100ns = 60ULL * 10'000'000ULL;

// The errno value closest to a Windows error, for SmallFileRead::error.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes now; false when the close reports a failure.
  bool close() {
    const bool ok = !valid() || ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

// A security descriptor that lets only the user running the program (and
// nobody through inheritance from the folder) at a new file: the Windows
// form of mode 0600. Null when it cannot be built; the file then gets the
// folder's inherited access, which under the user's profile is the user's.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    wchar_t* sid_text = nullptr;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid_text)) {
      // D:P = a protected DACL (nothing inherited); one entry: full access
      // for the user.
      const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid_text) + L")";
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
      ::LocalFree(sid_text);
    }
    ::CloseHandle(token);
  }
  ~OwnerOnly() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
  SECURITY_ATTRIBUTES* attributes() {
    if (descriptor_ == nullptr) return nullptr;
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool is_temp_name(std::wstring_view name, std::wstring_view file_name) {
  if (name.size() != file_name.size() + kTempInfix.size() + kTempRandomLength) return false;
  // Windows names compare without case.
  if (::CompareStringOrdinal(name.data(), static_cast<int>(file_name.size()), file_name.data(),
                             static_cast<int>(file_name.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  name.remove_prefix(file_name.size());
  if (name.substr(0, kTempInfix.size()) != kTempInfix) return false;
  name.remove_prefix(kTempInfix.size());
  for (wchar_t c : name) {
    bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!alnum) return false;
  }
  return true;
}

// Removes the regular files of our temporary naming for `file` that no save
// has touched for a while.
void remove_stale_temp_files(const std::filesystem::path& file) {
  const std::filesystem::path directory = file.parent_path();
  const std::wstring file_name = file.filename().wstring();
  const std::wstring pattern = (directory / (file_name + std::wstring(kTempInfix) + L"*")).wstring();
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_time{};
  ::GetSystemTimeAsFileTime(&now_time);
  const ULONGLONG now = (ULONGLONG{now_time.dwHighDateTime} << 32) | now_time.dwLowDateTime;
  do {
    if (!is_temp_name(found.cFileName, file_name)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const ULONGLONG written =
        (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    if (now < written || now - written < kStaleAfter100ns) continue;
    ::DeleteFileW((directory / found.cFileName).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

std::wstring random_suffix() {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::wstring suffix;
  for (std::size_t i = 0; i < kTempRandomLength; ++i) suffix.push_back(kLetters[pick(generator)]);
  return suffix;
}

// A new owner-only file beside `file` (a name nobody has), open for writing.
HANDLE make_temp_file(const std::filesystem::path& file, std::filesystem::path& temp_path) {
  OwnerOnly owner_only;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = file;
    temp_path += std::wstring(kTempInfix) + random_suffix();
    HANDLE handle = ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes `contents` to a new temporary file beside `target`, flushes it and
// moves it over `destination` (which lies in the same folder). MoveFileExW
// rather than ReplaceFileW: the new file keeps its own owner-only access
// instead of taking the old file's.
bool write_and_rename(const std::filesystem::path& target, const std::filesystem::path& destination,
                      std::string_view contents) {
  std::filesystem::path temp_path;
  Handle file(make_temp_file(target, temp_path));
  if (!file.valid()) return false;
  bool ok = write_all(file.get(), contents) && ::FlushFileBuffers(file.get()) != 0;
  ok = file.close() && ok;
  if (ok) {
    ok = ::MoveFileExW(temp_path.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) ::DeleteFileW(temp_path.c_str());
  return ok;
}

}  // namespace

SmallFileRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  SmallFileRead result;
  try {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      result.error = EISDIR;
      result.outcome = SmallFileRead::Outcome::kFailed;
      return result;
    }
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      result.error = errno_of(::GetLastError());
      result.outcome = result.error == ENOENT ? SmallFileRead::Outcome::kMissing : SmallFileRead::Outcome::kFailed;
      return result;
    }
    // A device or a pipe (NUL, CON, \\.\pipe\...) is never read from.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
      result.error = ENODEV;
      result.outcome = SmallFileRead::Outcome::kFailed;
      return result;
    }
    char buffer[16384];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        result.error = errno_of(::GetLastError());
        result.outcome = SmallFileRead::Outcome::kFailed;
        result.bytes.clear();
        return result;
      }
      if (got == 0) break;
      if (result.bytes.size() + got > max_bytes) {
        result.outcome = SmallFileRead::Outcome::kTooLarge;
        result.bytes.clear();
        return result;
      }
      result.bytes.append(buffer, got);
    }
    result.outcome = SmallFileRead::Outcome::kRead;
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
      std::error_code error;
      if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
      std::filesystem::path next = std::filesystem::read_symlink(current, error);
      if (error) return {};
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
    // The read-only attribute is Windows' form of a file without write
    // permission bits: it is kept even by those who could clear it.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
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
    // A hard link keeps the very bytes without reading them; it is made
    // under a temporary name and moved, so an older backup is replaced in
    // one step.
    std::filesystem::path temp_path;
    {
      Handle probe(make_temp_file(backup, temp_path));
      if (probe.valid()) {
        probe.close();
        ::DeleteFileW(temp_path.c_str());
        if (::CreateHardLinkW(temp_path.c_str(), source.c_str(), nullptr)) {
          if (::MoveFileExW(temp_path.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
          }
          ::DeleteFileW(temp_path.c_str());
        }
      }
    }
    SmallFileRead read = read_small_file(source, std::size_t{64} * 1024 * 1024);
    if (read.outcome != SmallFileRead::Outcome::kRead) return false;
    return write_and_rename(backup, backup, read.bytes);
  } catch (...) {
    return false;
  }
}

int open_for_reading(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::string replace_shared_file(const std::filesystem::path& path, std::string_view contents) {
  static std::atomic<unsigned> temporary_serial{0};
  namespace fs = std::filesystem;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
  fs::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  // CREATE_NEW on a name of our own: never another file's, never followed
  // through a link someone left there.
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary =
        folder / (L"." + path.filename().wstring() + L".yz-partial-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(temporary_serial.fetch_add(1)));
    created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
      return system_error_text(errno_of(::GetLastError()));
    }
  }
  if (created == INVALID_HANDLE_VALUE) return system_error_text(EEXIST);
  Handle file(created);
  std::string failure;
  if (!write_all(file.get(), contents) || !::FlushFileBuffers(file.get())) {
    failure = system_error_text(errno_of(::GetLastError()));
  }
  if (!file.close() && failure.empty()) failure = system_error_text(errno_of(::GetLastError()));
  if (failure.empty() &&
      !::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = system_error_text(errno_of(::GetLastError()));
  }
  if (!failure.empty()) ::DeleteFileW(temporary.c_str());
  return failure;
}

PrivateFile open_private_file(const std::filesystem::path& path) {
  PrivateFile result;
  OwnerOnly owner_only;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      result.error = errno_of(error);
      return result;
    }
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
      result.error = errno_of(::GetLastError());
      return result;
    }
    result.created = file.valid();
    file.close();
    attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      result.error = errno_of(::GetLastError());
      return result;
    }
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.kind = PrivateFile::Kind::kFolder;
    return result;
  }
  if (attributes & FILE_ATTRIBUTE_DEVICE) {
    result.kind = PrivateFile::Kind::kOther;
    return result;
  }
  result.kind = PrivateFile::Kind::kRegular;
  result.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // A file copied in or made by another tool may be readable by others: it
  // gets the owner-only access list before more goes into it.
  if (!result.read_only && !result.created && owner_only.descriptor() != nullptr) {
    ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                       owner_only.descriptor());
  }
  return result;
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  // No WC_ERR_INVALID_CHARS: a lone surrogate becomes U+FFFD, never a failure.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                          nullptr);
  }
  return text;
}

}  // namespace yz
