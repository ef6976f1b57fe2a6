// The files the suite keeps of its own (data and index parts and their side
// files, the configuration, the context file, the report file, LPT1.PRN in
// the data directory, the station's files) are plain files, and are opened
// only as such. Anything else planted under one of their names is refused
// before anything can wait on it: a FIFO would hold an open or a read until
// some other process writes into it (for ever), a device would be read or
// written as it is (a terminal, a tape), and a directory or a symbolic link
// is never what the name stands for.
//
//   found under the name     open_plain_file                 plain_file_problem
//   -----------------------  ------------------------------  ------------------------------
//   nothing                  as open(2) (O_CREAT makes it)   "" (nothing to refuse)
//   a plain file             its descriptor                  ""
//   a symbolic link          refused: ELOOP, not followed    "is a symbolic link, ..."
//   FIFO, device, directory, refused, never opened for       "is a FIFO (named pipe), not a
//   socket                   longer than an fstat            plain file", ...
//
// A FIFO or a device is looked at (lstat) before the open, and the open
// itself does not wait (O_NONBLOCK, cleared again on the descriptor
// returned), so that one planted between the look and the open is refused by
// the fstat after it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace orbix::platform {

// What a file of `mode` is, in words: "a plain file", "a directory", "a FIFO
// (named pipe)", "a character device", "a block device", "a socket", "a
// symbolic link".
std::string_view file_kind(mode_t mode);

// The result of open_plain_file.
struct PlainFile {
  int fd = -1;       // the descriptor (close-on-exec), or -1
  int error = 0;     // the errno of an open that failed (ELOOP: a symbolic link)
  mode_t found = 0;  // refused: the mode of what is there (fd -1, error 0)

  bool ok() const { return fd >= 0; }
  bool refused() const { return found != 0; }
  // Why it was not opened, after the path: "is a FIFO (named pipe), not a
  // plain file", "is a symbolic link, which is not followed", or the
  // system's text of `error`.
  std::string why() const;
  // `what` + " " + path + " " + why(), e.g. "the index part /srv/d/CLIENT.IDX
  // is a FIFO (named pipe), not a plain file".
  std::string message(std::string_view what, std::string_view path) const;
};

// Opens `path` with open(2) `flags` (O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC
// are added) and `mode` for a file it makes, as the table above says.
// `follow_links`: a symbolic link is followed (for a file the user named
// himself, not one found in the shared data directory), and what it leads
// to must be a plain file.
PlainFile open_plain_file(const std::string& path, int flags, mode_t mode = 0666, bool follow_links = false);

// Reads the whole of the plain file at `path` into `text`; false when it
// cannot: `file` says why (file.error ENOENT: there is none; a read error
// leaves its errno in file.error). The descriptor is closed in any case.
bool read_plain_file(const std::string& path, std::string& text, PlainFile& file, bool follow_links = false);

// For a file that other code opens by its name (LMDB its own two files):
// "" when nothing is at `path` or a plain file is, otherwise why it must not
// be opened ("is a FIFO (named pipe), not a plain file", "is a symbolic
// link, which is not followed"). An lstat that fails for another reason
// than a missing file gives "" too: the open after it says why.
std::string plain_file_problem(const std::string& path);

}  // namespace orbix::platform
