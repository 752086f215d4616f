// The documents made from the command table at build time and installed
// beside the program: the manual page and the bash completion. They say
// what --help says, from the same table, so none of them can fall behind.
#ifndef YANZHOU_CLI_REFERENCE_DOCS_H_
#define YANZHOU_CLI_REFERENCE_DOCS_H_

#include <string>

namespace yz {

// The manual page yanzhou(1) in roff (man macros), UTF-8, in Chinese.
std::string manual_page();

// A bash script that defines the completion of `yanzhou`: command words,
// the options of the command being typed, and the values of options with
// a fixed set (or files and folders). Needs bash 4; not bash-completion.
std::string bash_completion_script();

}  // namespace yz

#endif  // YANZHOU_CLI_REFERENCE_DOCS_H_
