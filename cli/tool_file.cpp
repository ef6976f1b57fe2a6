// What every verb of the data tool stands on (cli/tool_file.h).
#include "cli/tool_file.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/records/file_catalog.h"
#include "platform/records/rm_failure.h"

namespace orbix::cli::detail {

using platform::RecordManagerOptions;

// A name goes into a path: only letters, digits and a trailing '?'.
std::string checked_name(std::string_view name) {
  bool ok = !name.empty();
  for (size_t i = 0; i < name.size(); ++i) {
    // isalnum is undefined for negative values, which a plain char beyond ASCII may have.
    unsigned char c = static_cast<unsigned char>(name[i]);
    // MOICA? passes, MO?CA does not.
    bool last = i + 1 == name.size();
    if (!(std::isalnum(c) || (c == '?' && last))) ok = false;
  }
  if (!ok) {
    throw DataToolError("'" + std::string(name) +
                        "' is not a file name (letters and digits, a '?' at the end for the station)");
  }
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Never hands back a null: an unknown name ends in the error, so callers can use the reference
// unchecked.
const Layout& layout_of(const std::string& name) {
  const Layout* layout = find_layout(name);
  if (layout == nullptr) throw DataToolError(name + ": no record layout of that name");
  return *layout;
}

RecordManagerOptions rm_options(const DataOptions& options) {
  RecordManagerOptions o;
  o.data_path = options.data_path;
  // Must come before back(), which is undefined on an empty string. The path always ends in a
  // slash: /srv/data becomes /srv/data/.
  if (o.data_path.empty()) o.data_path = "./";
  if (o.data_path.back() != '/') o.data_path.push_back('/');
  o.station_suffix = options.station_suffix;  // durable: as ORBIX_DURABLE says (the record manager reads it)
  return o;
}

// True for a directory as well, and false whenever stat fails, also for want of permission on the
// way there.
bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Counts by size alone, without opening the file: 1000 bytes at 300 a record give 3, the remainder
// dropped. An unknown name, a length of zero or less (which would break the division) and a file
// that cannot be found all give 0.
long records_in(const DataOptions& options, const std::string& name) {
  const platform::FileDef* def = platform::find_file_def(name);
  struct stat st {};
  if (!def || def->record_length <= 0 ||
      ::stat(platform::data_part_path(rm_options(options), name).c_str(), &st) != 0)
    return 0;
  return static_cast<long>(st.st_size / def->record_length);
}

// Returns the error for the caller to throw. A text that already starts with `what` and a colon
// loses that prefix, so it is not said twice; a record manager failure also keeps its number.
DataToolError maintenance_error(const std::exception& failure, const std::string& what) {
  std::string text = failure.what();
  if (text.compare(0, what.size() + 2, what + ": ") == 0) text.erase(0, what.size() + 2);
  const auto* rm_failure = dynamic_cast<const platform::rm::Failure*>(&failure);
  if (!rm_failure) return DataToolError(what + ": " + text);
  return DataToolError(what + ": error " + std::to_string(rm_failure->number()) + ": " + text, rm_failure->number());
}

// With another length the layout would cut the file's records at the wrong places, so both lengths
// are named and the work stops.
void check_record_length(const ToolFile& file, const Layout& layout, const std::string& name) {
  if (file.record_length() != layout.record_length) {
    throw DataToolError(name + ": the file holds records of " + std::to_string(file.record_length()) +
                        " bytes, the layout " + std::to_string(layout.record_length));
  }
}

}  // namespace orbix::cli::detail
