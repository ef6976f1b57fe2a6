// The file verbs of the data tool (cli/data_tool.h): create, check, rebuild
// and repair a record-manager file of a data directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/data_tool.h"
#include "cli/progress.h"
#include "cli/tool_file.h"
#include "platform/records/file_catalog.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::cli {

using detail::checked_name;
using detail::records_in;
using detail::rm_options;
using detail::ToolFile;
using platform::RecordManagerOptions;

void create_file(const DataOptions& options, std::string_view name_in, bool replace) {
  std::string name = checked_name(name_in);
  const platform::FileDef* def = platform::find_file_def(name);
  if (def == nullptr) throw DataToolError(name + ": not a file of the data dictionary");
  RecordManagerOptions o = rm_options(options);
  std::string data = platform::data_part_path(o, name);
  std::string index = platform::index_part_path(o, name);
  struct stat st {};
  if (::lstat(data.c_str(), &st) == 0 && st.st_size > 0 && !replace) {
    throw DataToolError(name + ": " + data + " holds " + std::to_string(st.st_size / def->record_length) +
                        " records; give --replace to empty it");
  }
  // A new empty data part in place of the old: a process that has the old
  // one mapped goes on reading it, where cutting it in place would make its
  // next read fail with SIGBUS.
  std::string fresh = data + ".new";
  ::unlink(fresh.c_str());
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 || ::close(fd) != 0 || ::rename(fresh.c_str(), data.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(fresh.c_str());
    throw DataToolError(name + ": cannot make " + data + " anew: " + why);
  }
  // The index part is made anew from the dictionary when the file is opened.
  ::unlink(index.c_str());
  ::unlink((index + "-lock").c_str());
  ToolFile file(options, name);
}

bool check_data_file(const DataOptions& options, std::string_view name_in, std::ostream& out) {
  std::string name = checked_name(name_in);
  const std::string data_part = platform::data_part_path(rm_options(options), name);
  if (::access(data_part.c_str(), F_OK) != 0) {
    throw DataToolError(name + ": no such file in " + rm_options(options).data_path + " (no " + data_part + ")");
  }
  platform::CheckResult result;
  try {
    Progress progress(name + " check", records_in(options, name));
    progress.step(0);
    result = platform::check_file(rm_options(options), name);
    progress.finish(result.records);
  } catch (const std::exception& e) {
    throw DataToolError(name + ": " + e.what());
  }
  const std::string where = " in " + rm_options(options).data_path;
  if (result.ok) {
    out << name << ": data and index agree (" << result.records << " records)" << where << "\n";
  } else {
    out << name << ": data and index differ (" << result.records << " records in the data part)" << where << "\n";
    for (const std::string& p : result.problems) out << "  " << p << "\n";
  }
  return result.ok;
}

void rebuild_file(const DataOptions& options, std::string_view name_in) {
  std::string name = checked_name(name_in);
  try {
    const long records = records_in(options, name);
    Progress progress(name + " rebuild", records);
    progress.step(0);
    platform::rebuild_index(rm_options(options), name);
    progress.finish(records);
  } catch (const std::exception& e) {
    throw DataToolError(name + ": " + e.what());
  }
}

std::string repair_file(const DataOptions& options, std::string_view name_in) {
  std::string name = checked_name(name_in);
  platform::RepairResult r;
  try {
    r = platform::repair_data_part(rm_options(options), name);
  } catch (const std::exception& e) {
    throw DataToolError(name + ": " + e.what());
  }
  std::string records = std::to_string(r.records) + (r.records == 1 ? " record" : " records");
  if (r.bytes_moved == 0) return name + ": the data part is whole records (" + records + "); nothing to repair";
  return name + ": moved the " + std::to_string(r.bytes_moved) + " bytes after the last whole record to " +
         r.tail_path + "; the data part holds " + records + ", its index part is rebuilt";
}

}  // namespace orbix::cli
