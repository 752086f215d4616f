// The credentials file on disk: where it lives, reading it whole, and
// replacing it whole without ever leaving a truncated file behind.
//
// The file holds the API's secret key in the clear (its readers expect that),
// so every file written here is readable and writable by its owner only.
// Failures are values: an empty text for a read, false for a write.
#ifndef YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_
#define YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace yz {

inline constexpr char kCredentialsFileName[] = "RegistrationKey.txt";

// The credentials file inside the program's directory.
std::filesystem::path credentials_file_path(const std::filesystem::path& program_directory);

// The whole file taken as text, up to its first zero byte; empty when the
// file is missing or cannot be read.
std::string read_file_text(const std::filesystem::path& path);

// Replaces the file with exactly `contents`: writes a new file (mode 0600)
// beside it, flushes it to disk and renames it over the old one, so a crash
// or a full disk leaves either the old file or the new one. Returns false,
// changing nothing, when the existing file has no write permission bit (even
// for a user such as root who could write it anyway), when the directory
// cannot take the new file, or when any write fails.
bool replace_file_contents(const std::filesystem::path& path, std::string_view contents);

}  // namespace yz

#endif  // YANZHOU_TRANSLATE_CREDENTIALS_FILE_H_
