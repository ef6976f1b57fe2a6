// The file verbs of the data tool (cli/data_tool.h): create, check, rebuild
// and repair a record-manager file of a data directory, the data directory
// itself and the list of its files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <ostream>

#include "cli/counted.h"
#include "cli/data_tool.h"
#include "cli/progress.h"
#include "cli/tool_file.h"
#include "platform/names.h"
#include "platform/records/data_part_swap.h"
#include "platform/records/file_catalog.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::cli {

using detail::checked_name;
using detail::records_in;
using detail::rm_options;
using detail::ToolFile;
using platform::RecordManagerOptions;

namespace {

// The data directory as the user named it: without the '/' the record
// manager's path ends with (the root keeps its own).
std::string shown_directory(const std::string& data_path) {
  // An empty path stands for the current directory. The loop stops at one character, so "data//"
  // becomes "data" while "/" stays as it is.
  std::string dir = data_path.empty() ? "." : data_path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// Returns quietly when the directory can be used and throws DataDirectoryError otherwise. The
// tests go from existence to type to permission, so the message names the first thing that is
// wrong. stat follows symbolic links, so a link to a directory passes.
void check_data_directory(const std::string& data_path) {
  const std::string dir = shown_directory(data_path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) throw DataDirectoryError("no such data directory: " + dir);
    throw DataDirectoryError("the data directory " + dir + " cannot be read: " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw DataDirectoryError("the data directory " + dir + " is not a directory");
  // Read permission is needed to list the names, execute permission to reach the files under them.
  // Write permission is not asked for here, so a read-only directory passes.
  if (::access(dir.c_str(), R_OK | X_OK) != 0) {
    throw DataDirectoryError("the data directory " + dir + " cannot be read: " + std::strerror(errno));
  }
}

// The path may come with or without its trailing '/': list_data_files passes one already
// shortened, which shown_directory leaves unchanged.
std::string no_data_files_message(const std::string& data_path) {
  return "no data files in " + shown_directory(data_path);
}

// Goes through the data dictionary and looks for each file's data part, instead of reading the
// directory, so a file there that the dictionary does not define is not listed.
std::vector<DataFileEntry> data_files_in(const DataOptions& options) {
  const RecordManagerOptions o = rm_options(options);
  std::vector<DataFileEntry> files;
  for (const platform::FileDef& def : platform::all_file_defs()) {
    const std::string path = platform::data_part_path(o, def.name);
    struct stat st {};
    // A defined file that does not exist yet is no error, it is just left out; so is a directory
    // or device under that name.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    DataFileEntry entry;
    entry.name = def.name;
    std::string base = path.substr(path.rfind('/') + 1);
    entry.file_name = platform::upper_case(base.substr(0, base.size() - 4));  // without ".DAT"
    entry.record_length = def.record_length;
    entry.bytes = static_cast<std::uintmax_t>(st.st_size);
    // Guards the divisions below. With 1050 bytes and a record length of 100, records is 10 and
    // partial_bytes is 50.
    if (def.record_length > 0) {
      // Taken from the size alone, so deleted slots, which the CSV export skips as all zero bytes,
      // are counted too.
      entry.records = static_cast<long>(st.st_size / def.record_length);
      entry.partial_bytes = static_cast<long>(st.st_size % def.record_length);
    }
    files.push_back(entry);
  }
  // Ordered by the upper-case name that the listing shows, whatever the order of the dictionary.
  std::sort(files.begin(), files.end(),
            [](const DataFileEntry& a, const DataFileEntry& b) { return a.file_name < b.file_name; });
  return files;
}

void list_data_files(const DataOptions& options, std::ostream& out) {
  const std::vector<DataFileEntry> files = data_files_in(options);
  const std::string dir = shown_directory(rm_options(options).data_path);
  if (files.empty()) {
    out << no_data_files_message(dir) << "\n";
    return;
  }
  out << std::left << std::setw(10) << "FILE" << std::right << std::setw(10) << "RECORDS" << std::setw(8) << "LENGTH"
      << std::setw(14) << "BYTES" << "\n";
  long records = 0;
  std::uintmax_t bytes = 0;
  for (const DataFileEntry& f : files) {
    out << std::left << std::setw(10) << f.file_name << std::right << std::setw(10) << f.records << std::setw(8)
        << f.record_length << std::setw(14) << f.bytes;
    // The suggested command carries the dictionary's name, not the upper-case file name of the
    // first column.
    if (f.partial_bytes > 0) {
      out << "  and a partial record of " << counted(f.partial_bytes, "byte") << " (orbix data repair " << f.name
          << ")";
    }
    out << "\n";
    records += f.records;
    // Includes partial records, so the total can be more than the records times their lengths.
    bytes += f.bytes;
  }
  out << counted(static_cast<long long>(files.size()), "file") << ", " << counted(records, "record") << ", "
      << counted(static_cast<long long>(bytes), "byte") << " in " << dir << "\n";
}

// Makes the new data part under a second name, puts it in place by a rename, then opens the file
// once so that its index exists on return. Without `replace`, only a missing or empty data part is
// accepted.
void create_file(const DataOptions& options, std::string_view name_in, bool replace) {
  std::string name = checked_name(name_in);
  const platform::FileDef* def = platform::find_file_def(name);
  if (def == nullptr) throw DataToolError(name + ": not a file of the data dictionary");
  RecordManagerOptions o = rm_options(options);
  std::string data = platform::data_part_path(o, name);
  std::string index = platform::index_part_path(o, name);
  struct stat st {};
  if (::lstat(data.c_str(), &st) == 0 && st.st_size > 0 && !replace) {
    throw DataToolError(name + ": " + data + " holds " +
                        counted(static_cast<long long>(st.st_size / def->record_length), "record") +
                        "; give --replace to empty it");
  }
  // A new empty data part in place of the old: a process that has the old
  // one mapped goes on reading it, where cutting it in place would make its
  // next read fail with SIGBUS. An old one is replaced under its writer lock
  // (platform/records/data_part_swap.h), its index part deleted before the lock goes,
  // so that no station opens the new data part with the old index.
  std::string fresh = data + ".new";
  ::unlink(fresh.c_str());
  // O_EXCL makes the open fail if the name has come back since the unlink, so the file used is one
  // made here, and empty. It lies beside the old one, as a rename works only within one file
  // system.
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 || ::close(fd) != 0) {
    // Saved first, since the unlink may change errno.
    std::string why = std::strerror(errno);
    ::unlink(fresh.c_str());
    throw DataToolError(name + ": cannot make " + data + " anew: " + why);
  }
  try {
    // A null result means that there is no old data part to lock; the else branch then does the
    // rename itself.
    if (auto old = platform::DataPartRewrite::open(data, def->record_length)) {
      old->use_copy(fresh);
      // The name loses its four-character ending: "ABC.DAT" gives "ABC.TAIL", where a partial
      // record at the end of the old data part is kept.
      old->replace(data.substr(0, data.size() - 4) + ".TAIL", index);
    } else {
      // Thrown as DataPartError so that the handler below cleans up and words both branches alike.
      // The index goes only after the rename has worked, because one left from an earlier file
      // would not match the empty data part.
      if (::rename(fresh.c_str(), data.c_str()) != 0)
        throw platform::DataPartError(platform::DataPartError::Kind::io,
                                      "cannot rename " + fresh + " to " + data + ": " + std::strerror(errno));
      ::unlink(index.c_str());
      ::unlink((index + "-lock").c_str());
    }
  } catch (const platform::DataPartError& e) {
    ::unlink(fresh.c_str());
    throw DataToolError(name + ": cannot make " + data + " anew: " + e.what());
  }
  // The index part is made anew from the dictionary when the file is opened.
  ToolFile file(options, name);
}

// A difference between data and index is a result, printed and returned as false; an exception
// means that the check could not be done.
bool check_data_file(const DataOptions& options, std::string_view name_in, std::ostream& out) {
  std::string name = checked_name(name_in);
  const std::string data_part = platform::data_part_path(rm_options(options), name);
  // Tested before the check so that a missing file gets a message with the directory, and a hint
  // when that is an unfinished backup.
  if (::access(data_part.c_str(), F_OK) != 0) {
    const std::string dir = rm_options(options).data_path;
    throw DataToolError(name + ": no such file in " + dir + " (no " + data_part + ")" +
                        (platform::backup_unfinished(dir) ? "; " + dir + " is a backup that did not finish" : ""));
  }
  platform::CheckResult result;
  try {
    // This count only sizes the progress display; what is reported comes from the check's own
    // result.
    Progress progress(name + " check", records_in(options, name));
    progress.step(0);
    result = platform::check_file(rm_options(options), name);
    progress.finish(result.records);
  } catch (const std::exception& e) {
    throw detail::maintenance_error(e, name + " check");
  }
  const std::string where = " in " + rm_options(options).data_path;
  if (result.ok) {
    out << name << ": data and index agree (" << counted(result.records, "record") << ")" << where << "\n";
  } else {
    out << name << ": data and index differ (" << counted(result.records, "record") << " in the data part)" << where
        << "\n";
    for (const std::string& p : result.problems) out << "  " << p << "\n";
  }
  return result.ok;
}

long rebuild_file(const DataOptions& options, std::string_view name_in) {
  std::string name = checked_name(name_in);
  try {
    // Counted before the rebuild, and inside the try, so that a failure to count is reported as a
    // rebuild error too. This is also the number returned.
    const long records = records_in(options, name);
    Progress progress(name + " rebuild", records);
    progress.step(0);
    platform::rebuild_index(rm_options(options), name);
    progress.finish(records);
    return records;
  } catch (const std::exception& e) {
    throw detail::maintenance_error(e, name + " rebuild");
  }
}

// Returns the sentence to show instead of printing it; failures are thrown.
std::string repair_file(const DataOptions& options, std::string_view name_in) {
  std::string name = checked_name(name_in);
  platform::RepairResult r;
  try {
    r = platform::repair_data_part(rm_options(options), name);
  } catch (const std::exception& e) {
    throw detail::maintenance_error(e, name + " repair");
  }
  std::string records = counted(r.records, "record");
  // Zero bytes moved means that the size was already a multiple of the record length. With 1050
  // bytes and a length of 100, 50 bytes are moved and 10 records stay.
  if (r.bytes_moved == 0) return name + ": the data part is whole records (" + records + "); nothing to repair";
  return name + ": moved the " + counted(static_cast<long long>(r.bytes_moved), "byte") + " after the last whole record to " +
         r.tail_path + "; the data part holds " + records + ", its index part is rebuilt";
}

}  // namespace orbix::cli
