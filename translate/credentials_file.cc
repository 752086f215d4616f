#include "translate/credentials_file.h"

#include <utility>

namespace yz {

std::filesystem::path credentials_file_path(const std::filesystem::path& program_directory) {
  return program_directory / kCredentialsFileName;
}

std::string read_file_text(const std::filesystem::path& path) {
  // Far beyond any credentials file; only keeps a stray huge file out of memory.
  constexpr std::size_t kLimit = 16 * 1024 * 1024;
  SmallFileRead read = read_small_file(path, kLimit);
  if (read.outcome != SmallFileRead::Outcome::kRead) return {};
  if (auto zero = read.bytes.find('\0'); zero != std::string::npos) read.bytes.resize(zero);
  return std::move(read.bytes);
}

}  // namespace yz
