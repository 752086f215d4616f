// The stored list of protected terms (锁定词): "protected_terms.txt" in the
// configuration folder, UTF-8, one term a line. No Qt here.
//
// Saving replaces the file whole through a file beside it, so a crash or a
// full disk leaves either the old list or the new one, and the file is
// readable and writable by its owner only. Failures are values.
#ifndef YANZHOU_CORE_PROTECTED_TERMS_FILE_H_
#define YANZHOU_CORE_PROTECTED_TERMS_FILE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace yz {

inline constexpr char kProtectedTermsFileName[] = "protected_terms.txt";

std::filesystem::path protected_terms_path(const std::filesystem::path& config_dir);

// The stored terms, cleaned as parse_term_list does (trimmed, no empty line,
// no repeat, a byte-order mark ignored); empty when the file is missing or
// cannot be read.
std::vector<std::string> load_protected_terms(const std::filesystem::path& config_dir);

// Stores the terms (cleaned the same way, so a term with a line break inside
// becomes two) as lines ending in "\n"; an empty list stores an empty file.
// False, leaving the old file as it was, when the folder cannot take the new
// file, the old file has no write permission bit, or a write fails. The
// folder must exist.
bool save_protected_terms(const std::filesystem::path& config_dir, const std::vector<std::string>& terms);

}  // namespace yz

#endif  // YANZHOU_CORE_PROTECTED_TERMS_FILE_H_
