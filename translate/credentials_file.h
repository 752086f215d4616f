// The credentials file on disk: where it lives and its text. It holds the
// API's secret key in the clear (its readers expect that), so it is written
// with platform/file_io.h, readable and writable by its owner only.
#ifndef YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_
#define YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace yz {

inline constexpr char kCredentialsFileName[] = "RegistrationKey.txt";
// The copy of an unreadable credentials file kept when the user's new keys
// replace it: the file's own path with this suffix.
inline constexpr char kCredentialsBackupSuffix[] = ".bak";

// The credentials file inside the program's directory.
std::filesystem::path credentials_file_path(const std::filesystem::path& program_directory);

// The whole file taken as text, up to its first zero byte; empty when the
// file is missing or cannot be read.
std::string read_file_text(const std::filesystem::path& path);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_
