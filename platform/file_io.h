// Whole small files: read in one go, and replaced in one go without ever
// leaving a truncated file behind.
//
// Every file written here is readable and writable by its owner only (the
// settings, history and credentials files hold what is the user's alone). A
// file that is a symbolic link stays one: reads and writes go through the
// link to the file it ends at. Failures are values; nothing throws.
//
// A platform seam: file_io_posix.cc here, a Windows twin beside it.
#ifndef YANZHOU_PLATFORM_FILE_IO_H_
#define YANZHOU_PLATFORM_FILE_IO_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace yz {

// What read_small_file() found at a path.
struct SmallFileRead {
  enum class Outcome {
    kRead,      // `bytes` holds the whole file
    kMissing,   // nothing at the path (a link to nothing included)
    kTooLarge,  // longer than the limit; nothing past the limit was read
    kFailed,    // there is something, but it could not be read (see `error`)
  };
  Outcome outcome = Outcome::kMissing;
  std::string bytes;
  // kFailed: the errno value, EISDIR for a folder and ENODEV for anything
  // else that is not a regular file (a FIFO is never waited on).
  int error = 0;
};

// Reads a regular file of at most max_bytes, following symbolic links.
// Never blocks on a FIFO or a device; never throws.
SmallFileRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

// The path a chain of symbolic links starting at `path` ends at (the path
// itself when it is no link). The end need not exist. A chain longer than
// 40 links, or one that cannot be read, gives the empty path.
std::filesystem::path link_end(const std::filesystem::path& path);

// Replaces the file with exactly `contents`: writes a new file (mode 0600)
// beside it, flushes it to disk and renames it over the old one, so a crash
// or a full disk leaves either the old file or the new one. A symbolic link
// is kept: the file it ends at is the one replaced, and the new file is
// written beside that one. Temporary files of this function's own naming
// that an interrupted save left beside the file (untouched for a minute or
// more) are removed first. Returns false, changing nothing, when the
// existing file has no write permission bit (even for a user such as root
// who could write it anyway), when the directory cannot take the new file,
// or when any write fails.
bool replace_file_contents(const std::filesystem::path& path, std::string_view contents);

// Keeps the file at `path` (through its links) as `backup`, byte for byte,
// without needing to read it: a hard link made and renamed into place, or a
// copy (mode 0600) when the file system cannot link. Replaces an older
// backup. False when neither works; `path` is never changed.
bool keep_backup(const std::filesystem::path& path, const std::filesystem::path& backup);

// A path from UTF-8 text (the form every path takes inside the program).
// Windows paths are UTF-16: a plain std::filesystem::path(std::string) there
// reads the bytes in the C library's code page, not as UTF-8.
std::filesystem::path path_from_utf8(std::string_view text);

// The UTF-8 text of a path, the inverse of path_from_utf8(): what messages
// show and what is stored or handed on as text. A plain path.string() on
// Windows gives the C library's code page and throws on characters it
// cannot hold. Never throws; a Windows path that is not valid UTF-16 (a
// lone surrogate) has U+FFFD in that place. Byte for byte on Linux.
std::string path_to_utf8(const std::filesystem::path& path);

// Opens a file for reading: a descriptor of the C runtime (read() and
// close() take it), or -1 with errno set. Not inherited by programs started
// later.
int open_for_reading(const std::filesystem::path& path);

// Replaces the file at `path` with `contents` through a new file of a name
// of its own beside it (never another file's, never followed through a link
// left there), flushed to disk before the rename, so a crash leaves the old
// file or the whole new one. Unlike replace_file_contents() the new file has
// the folder's usual access (an output the user asked for, not a private
// file). "" on success, else the system's description of the failure in
// Chinese; the temporary file is removed then.
std::string replace_shared_file(const std::filesystem::path& path, std::string_view contents);

// What open_private_file() found or made.
struct PrivateFile {
  enum class Kind { kRegular, kFolder, kOther, kFailed };
  Kind kind = Kind::kFailed;
  bool created = false;    // it did not exist and was made, empty and owner-only
  bool read_only = false;  // no write permission bit (the read-only attribute on Windows)
  int error = 0;           // kFailed: the errno value
};

// Makes sure a file for the program's own data (a database) exists and is
// the owner's alone: creates it empty and owner-only when missing (never
// through a link), and narrows a writable regular file that others could
// read to its owner.
PrivateFile open_private_file(const std::filesystem::path& path);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_FILE_IO_H_
