// Where a session keeps the files that are its own rather than the agency's
// data: the context file of the menu (CONTEXT.?.json), the report file
// (REPORT.?), the printer file LPT1.PRN, the saved copy of the posting
// report (MOPST?.DAT), the station's work files (MOICA?, INSCH?) and the
// private index parts of a station that may only read (below). They are
// found by every program of the session alike, each through this one rule:
//
//   the data directory is              the session's files go to
//   ---------------------------------  ----------------------------------------------
//   one this process may write         the data directory itself
//   one it may only read               $XDG_RUNTIME_DIR/orbix/D-I/ when
//                                      XDG_RUNTIME_DIR names a directory of this
//                                      user's own, else $TMPDIR/orbix-U/D-I/ (TMPDIR
//                                      unset: /tmp): D and I the data directory's
//                                      device and inode in hex, U the user's id
//
// The folders below XDG_RUNTIME_DIR or TMPDIR are made when missing, for this
// user alone (0700), and used only while they are directories of this user's
// own that no one else may write: one that another user made in the shared
// temporary directory is never used (session_directory_problem says why).
// The agency's data never goes there: a clerk who may only read the data
// directory runs the reading jobs, and a write to the agency's files fails
// with a message that says so.
#pragma once

#include <string>

namespace orbix::platform {

// Whether this process may make files in the data directory `data_path`
// (ending in '/', or "" for the current directory).
bool data_directory_writable(const std::string& data_path);

// The directory of this session's own files for the data directory
// `data_path` (the table above), ending in '/'; `data_path` itself when it
// may be written. The folders are made when missing. Never fails: when they
// cannot be made or used safely, `data_path` is given, where a file then
// cannot be made (session_directory_problem tells the reason, which the
// session's start says).
std::string session_directory(const std::string& data_path);

// Why the session's directory for `data_path` cannot be used ("" when it
// can): e.g. "this station may only read the data directory /srv/d/, and
// /tmp/orbix-1001 belongs to another user".
std::string session_directory_problem(const std::string& data_path);

}  // namespace orbix::platform
