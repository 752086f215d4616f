#include "core/protected_terms_file.h"

#include "rewrite/protected_terms.h"
#include "translate/credentials_file.h"

namespace yz {

std::filesystem::path protected_terms_path(const std::filesystem::path& config_dir) {
  return config_dir / kProtectedTermsFileName;
}

std::vector<std::string> load_protected_terms(const std::filesystem::path& config_dir) {
  return parse_term_list(read_file_text(protected_terms_path(config_dir)));
}

bool save_protected_terms(const std::filesystem::path& config_dir, const std::vector<std::string>& terms) {
  std::string joined;
  for (const std::string& term : terms) {
    joined += term;
    joined += '\n';
  }
  // Parsing the joined lines trims, drops empties and repeats, and splits a
  // term that carried a line break.
  std::string cleaned;
  for (const std::string& line : parse_term_list(joined)) {
    cleaned += line;
    cleaned += '\n';
  }
  return replace_file_contents(protected_terms_path(config_dir), cleaned);
}

}  // namespace yz
