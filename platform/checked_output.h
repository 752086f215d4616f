// Writing the command line's result so that no failure of the output passes
// unseen: every byte written, then the descriptor closed, each step checked
// (a full disk may only show at the close, on a network file system).
#ifndef YANZHOU_PLATFORM_CHECKED_OUTPUT_H_
#define YANZHOU_PLATFORM_CHECKED_OUTPUT_H_

#include <string>
#include <string_view>

namespace yz {

// Writes all of `bytes` to the descriptor, then closes it (also after a
// failed write). Returns "" on success, else the system's description of
// the first failure in Chinese ("磁盘空间不足"). Never throws.
std::string write_all_and_close(int fd, std::string_view bytes);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_CHECKED_OUTPUT_H_
