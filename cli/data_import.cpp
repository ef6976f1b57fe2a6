// The import verb of the data tool (cli/data_tool.h): the rows of a CSV
// checked, then stored as one import, added to the file's records or, with
// --replace, in their place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <set>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "cli/progress.h"
#include "cli/tool_file.h"
#include "platform/console/console.h"
#include "platform/records/data_part_swap.h"
#include "platform/records/file_catalog.h"

namespace orbix::cli {

namespace {

using detail::check_record_length;
using detail::checked_name;
using detail::file_exists;
using detail::layout_of;
using detail::rm_options;
using detail::ToolFile;
using platform::RecordManagerOptions;

std::string hex4(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", value);
  return buf;
}

// A UTF-8 cell as code page 437 bytes; `error` gets what is wrong with it.
bool cell_to_cp437(std::string_view cell, std::string& out, std::string& error) {
  bool ascii = true;
  for (char c : cell) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    out.assign(cell);
    return true;
  }
  out.clear();
  size_t i = 0;
  while (i < cell.size()) {
    unsigned char c = static_cast<unsigned char>(cell[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > cell.size()) {
      error = "the text is not valid UTF-8";
      return false;
    }
    unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(cell[i + k]);
      if ((cc & 0xC0) != 0x80) {
        error = "the text is not valid UTF-8";
        return false;
      }
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    std::string_view one = cell.substr(i, n);
    std::string byte = n == 1 && c < 0x80 ? std::string(one) : platform::utf8_to_cp437(one);
    if (byte.size() != 1 || (byte == "?" && cp != '?')) {
      error = "the character " + hex4(cp) + " is not in code page 437";
      return false;
    }
    out += byte;
    i += n;
  }
  return true;
}

std::string describe_key(const platform::KeyDef& key, int number) {
  std::string s = "key " + std::to_string(number) + " (positions";
  for (const auto& seg : key.segments) {
    s += " " + std::to_string(seg.start) + "-" + std::to_string(seg.start + seg.length - 1);
  }
  return s + ")";
}

// The rows of an import's CSV as records, one at a time: the header row
// names the fields, every further row is one record, checked field by field.
class ImportRows {
 public:
  ImportRows(const Layout& layout, std::string name, std::unique_ptr<CsvReader> reader)
      : layout_(layout), name_(std::move(name)), reader_(std::move(reader)), rec_(layout) {}

  // The next row's record and line; false at the end. Throws DataToolError
  // naming the line (and the field) of a bad row.
  bool next(std::string& record, int& line) {
    if (columns_.empty()) {
      if (!read()) throw DataToolError(name_ + ": the CSV has no header row");
      take_header();
    }
    if (!read()) return false;
    line = row_.line;
    if (row_.cells.size() != columns_.size()) {
      throw DataToolError(where() + ": " + std::to_string(row_.cells.size()) + " cells, but the header names " +
                          std::to_string(columns_.size()) + " fields");
    }
    rec_.blank();
    for (size_t c = 0; c < columns_.size(); ++c) {
      const Field& f = *columns_[c];
      if (!cell_to_cp437(row_.cells[c], bytes_, error_))
        throw DataToolError(where() + ", field " + std::string(f.name) + ": " + error_);
      if (static_cast<int>(bytes_.size()) > f.width) {
        throw DataToolError(where() + ", field " + std::string(f.name) + ": the value has " +
                            std::to_string(bytes_.size()) + " characters, the field holds " + std::to_string(f.width));
      }
      rec_.set(f, bytes_);
    }
    if (rec_.whole().find_first_not_of('\0') == std::string::npos) {
      throw DataToolError(where() + ": a record of zero bytes only cannot be stored (it marks a deleted record)");
    }
    record = rec_.whole();
    return true;
  }

 private:
  bool read() {
    try {
      return reader_->next(row_);
    } catch (const CsvError& e) {
      throw DataToolError(name_ + ": " + e.what());
    }
  }
  std::string where() const { return name_ + ": line " + std::to_string(row_.line); }
  static std::string shown(std::string_view cell) {
    return shown_start(cell, CsvReader::quoted_bytes) + (cell.size() > CsvReader::quoted_bytes ? "..." : "");
  }

  void take_header() {
    std::set<std::string> seen;
    for (size_t c = 0; c < row_.cells.size(); ++c) {
      const std::string& column = row_.cells[c];
      const Field* field = nullptr;
      for (const Field& f : layout_.fields) {
        if (f.name == column) field = &f;
      }
      std::string at = where() + ", column " + std::to_string(c + 1);
      if (field == nullptr) throw DataToolError(at + ": '" + shown(column) + "' is no field of " + name_);
      if (!seen.insert(column).second) throw DataToolError(at + ": the field '" + column + "' is named twice");
      columns_.push_back(field);
    }
  }

  const Layout& layout_;
  std::string name_;
  std::unique_ptr<CsvReader> reader_;
  CsvRow row_;
  std::vector<const Field*> columns_;
  Record rec_;
  std::string bytes_;
  std::string error_;
};

// Opens the import's CSV from its start, once for each pass over it.
using CsvOpener = std::function<std::unique_ptr<CsvReader>()>;

// A row the record manager refused, said as the line it is on.
std::string refusal_text(const platform::FileDef* def, const std::string& name, const platform::StreamRefusal& r,
                         int status) {
  std::string where = name + ": line " + std::to_string(r.tag) + ": ";
  if (status == platform::status_duplicate_key && def != nullptr && r.key < def->keys.size()) {
    const platform::KeyDef& key = def->keys[r.key];
    std::string value;
    for (const auto& seg : key.segments)
      value += r.record.substr(static_cast<size_t>(seg.start - 1), static_cast<size_t>(seg.length));
    return where + describe_key(key, static_cast<int>(r.key)) + " '" + platform::cp437_to_utf8(value) + "' is " +
           (r.earlier_tag == 0 ? std::string("in the file already") : "on line " + std::to_string(r.earlier_tag) + " already");
  }
  return where + "the record was not stored (" + std::string(platform::status_text(status)) +
         "); the file was left as it was";
}

// The rows of the CSV (its second pass) stored in `file` as one import: a
// batch at a time under the record manager's lock, every record stored or
// none, and no other station's write in between.
long store_rows(ToolFile& file, const Layout& layout, const std::string& name, const CsvOpener& open_csv, long rows) {
  check_record_length(file, layout, name);
  ImportRows source(layout, name, open_csv());
  // As many records as the record manager puts in one index transaction.
  const size_t length = static_cast<size_t>(layout.record_length);
  const size_t batch = std::min<size_t>(4096, std::max<size_t>(1, (size_t{4} << 20) / length));
  long stored = 0;
  Progress progress(name + " import", rows);
  progress.step(0);
  std::string record;
  int line = 0;
  auto give = [&](std::vector<std::string>& records, std::vector<uint32_t>& tags) {
    while (records.size() < batch && source.next(record, line)) {
      records.push_back(record);
      tags.push_back(static_cast<uint32_t>(line));
    }
    stored += static_cast<long>(records.size());
    progress.step(stored);
    return !records.empty();
  };
  platform::StreamRefusal refused;
  int status = file.insert_stream(give, refused);
  if (status != platform::status_ok) throw DataToolError(refusal_text(platform::find_file_def(name), name, refused, status));
  progress.finish(stored);
  return stored;
}

// A directory of the data directory for the new data part and index of a
// replacing import, made by mkdtemp (for this process alone) and removed
// with all it holds when the import ends, however it ends. Those left by an
// import that was killed are removed first, by the next replacing import of
// the file (which holds the file's writer lock then, as their maker did).
class ScratchDirectory {
 public:
  ScratchDirectory(const std::string& data_path, const std::string& stem) {
    const std::string dir = data_path.empty() ? "." : data_path.substr(0, data_path.size() - 1);
    const std::string prefix = "." + stem + ".replace-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const std::string file = entry.path().filename();
      if (file.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ec) && !entry.is_symlink(ec))
        std::filesystem::remove_all(entry.path(), ec);
    }
    std::string pattern = data_path + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw DataToolError("cannot make a directory for the new records in " + dir + ": " + std::strerror(errno));
    path_ = pattern + "/";
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The import with --replace: the file's records become the rows, all or
// none. The steps:
//
//   1  the old data part opened and its writer lock taken, held to the end:
//      no station writes to it meanwhile (a write there would be lost with it)
//   2  in a scratch directory of the data directory, a new empty data part;
//      the record manager makes its index, stores the rows as one import
//      (their unique keys checked against each other) and syncs it at its close
//   3  the new data part renamed over the old one, the directory synced, the
//      old index part and its lock file deleted (platform/records/data_part_swap.h,
//      as SPOTAUDT replaces the spot file); a partial record at the end of
//      the old one is kept in N.TAIL
//   4  the scratch directory removed; the file opened anew, so that its index
//      part is made from the new data part at once
//
// A failure or a kill before step 3's rename leaves the old data part, its
// records and index as they were; from the rename on, the new records are
// the file's, and the next open (this one's in step 4, or a station's)
// makes their index. A station that has the file open meets the new data
// part at its next read or write (platform/records/record_manager.h).
long replace_rows(const DataOptions& options, const std::string& name, const Layout& layout, const CsvOpener& open_csv,
                  long rows) {
  if (platform::find_file_def(name) == nullptr)
    throw DataToolError(name + ": --replace takes a file of the data dictionary; this one's keys are known only to "
                        "its index part");
  const RecordManagerOptions o = rm_options(options);
  const std::string data = platform::data_part_path(o, name);
  const std::string stem = data.substr(data.rfind('/') + 1, data.size() - data.rfind('/') - 5);
  long stored = 0;
  struct stat made {};
  try {
    std::unique_ptr<platform::DataPartRewrite> old = platform::DataPartRewrite::open(data, layout.record_length);
    if (!old) throw DataToolError(name + ": " + data + " was removed while the rows were checked");
    const ScratchDirectory scratch(o.data_path, stem);
    DataOptions beside = options;
    beside.data_path = scratch.path();
    const std::string fresh = platform::data_part_path(rm_options(beside), name);
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || ::fstat(fd, &made) != 0 || ::close(fd) != 0)
      throw DataToolError(name + ": cannot make " + fresh + ": " + std::strerror(errno));
    try {
      ToolFile file(beside, name);
      stored = store_rows(file, layout, name, open_csv, rows);
      file.close();
    } catch (const DataToolError& e) {
      const std::string said = e.what();
      const std::string kept = "the file was left as it was";
      if (said.size() >= kept.size() && said.compare(said.size() - kept.size(), kept.size(), kept) == 0) throw;
      throw DataToolError(said + "; " + kept, e.number());
    }
    old->use_copy(fresh);
    old->replace(data.substr(0, data.size() - 4) + ".TAIL", platform::index_part_path(o, name));
  } catch (const platform::DataPartError& e) {
    // A sync after the rename may fail with the new data part in place.
    struct stat now {};
    const bool in_place = ::stat(data.c_str(), &now) == 0 && now.st_ino == made.st_ino && now.st_dev == made.st_dev;
    throw DataToolError(name + ": " + e.what() +
                        (in_place ? "; the new records are in place (" + std::to_string(stored) + ")"
                                  : "; the file was left as it was"));
  }
  try {
    ToolFile reopened(options, name);
  } catch (const DataToolError& e) {
    throw DataToolError(std::string(e.what()) + "; the new records are in place (" + std::to_string(stored) +
                            "), their index part is made at the next open",
                        e.number());
  }
  return stored;
}

long import_rows(const DataOptions& options, std::string_view name_in, const CsvOpener& open_csv, bool replace) {
  std::string name = checked_name(name_in);
  const Layout& layout = layout_of(name);
  // Every row is read and checked first, none kept, so that a bad row is
  // named before the file is touched (or made).
  long rows = 0;
  {
    ImportRows check(layout, name, open_csv());
    std::string record;
    int line = 0;
    while (check.next(record, line)) ++rows;
  }

  RecordManagerOptions o = rm_options(options);
  std::string data = platform::data_part_path(o, name);
  if (!file_exists(data)) {
    create_file(options, name);
  } else if (replace) {
    return replace_rows(options, name, layout, open_csv, rows);
  }
  std::unique_ptr<ToolFile> opened;
  try {
    opened = std::make_unique<ToolFile>(options, name);
  } catch (const DataToolError& e) {
    throw DataToolError(std::string(e.what()) + "; the file was left as it was", e.number());
  }
  ToolFile& file = *opened;
  const long stored = store_rows(file, layout, name, open_csv, rows);
  try {
    file.close();
  } catch (const DataToolError& e) {
    throw DataToolError(std::string(e.what()) + "; the " + std::to_string(stored) +
                            " records are stored but may not have reached the disk",
                        e.number());
  }
  return stored;
}

}  // namespace

long import_csv(const DataOptions& options, std::string_view name, const std::string& csv_path, bool replace) {
  const std::string what(name);
  return import_rows(options, name, [&]() {
    auto in = std::make_shared<std::ifstream>(csv_path, std::ios::binary);
    if (!*in) throw DataToolError(what + ": cannot read " + csv_path);
    return std::make_unique<CsvReader>([in, what, csv_path](char* out, size_t n) {
      in->read(out, static_cast<std::streamsize>(n));
      if (in->bad()) throw DataToolError(what + ": cannot read " + csv_path);
      return static_cast<size_t>(in->gcount());
    });
  }, replace);
}

long import_csv_text(const DataOptions& options, std::string_view name, std::string_view csv_text, bool replace) {
  return import_rows(options, name, [&]() { return std::make_unique<CsvReader>(csv_text); }, replace);
}

long import_csv_stream(const DataOptions& options, std::string_view name, std::istream& in, bool replace) {
  // Read once: the first pass keeps a copy in a temporary file (gone when
  // closed), which the second reads.
  const std::string what(name);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(std::tmpfile(), &std::fclose);
  if (!copy) throw DataToolError(what + ": cannot make a temporary copy of the standard input: " + std::strerror(errno));
  bool first = true;
  return import_rows(options, name, [&]() {
    std::FILE* f = copy.get();
    if (first) {
      first = false;
      return std::make_unique<CsvReader>([&in, f, what](char* out, size_t n) {
        in.read(out, static_cast<std::streamsize>(n));
        if (in.bad()) throw DataToolError(what + ": cannot read the standard input");
        size_t got = static_cast<size_t>(in.gcount());
        if (got > 0 && std::fwrite(out, 1, got, f) != got)
          throw DataToolError(what + ": cannot write the temporary copy of the standard input");
        return got;
      });
    }
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0)
      throw DataToolError(what + ": cannot read the temporary copy of the standard input");
    return std::make_unique<CsvReader>([f, what](char* out, size_t n) {
      size_t got = std::fread(out, 1, n, f);
      if (got < n && std::ferror(f)) throw DataToolError(what + ": cannot read the temporary copy of the standard input");
      return got;
    });
  }, replace);
}

}  // namespace orbix::cli
