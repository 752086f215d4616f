// Writes the documents made from the command table at build time:
//   yanzhou_docs man FILE              the manual page yanzhou(1)
//   yanzhou_docs bash-completion FILE  the bash completion script
// Exits 0 when the file was written, 1 when it could not be, 2 on a usage
// error.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/reference_docs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: yanzhou_docs man|bash-completion FILE\n");
    return 2;
  }
  const std::string_view what = argv[1];
  std::string text;
  if (what == "man") {
    text = yz::manual_page();
  } else if (what == "bash-completion") {
    text = yz::bash_completion_script();
  } else {
    std::fprintf(stderr, "yanzhou_docs: unknown document %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "yanzhou_docs: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
