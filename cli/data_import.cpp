// The import verb of the data tool (cli/data_tool.h): the rows of a CSV
// checked, then stored as one import.
#include <cerrno>
#include <cstdio>
#include <cstring>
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

  void take_header() {
    std::set<std::string> seen;
    for (size_t c = 0; c < row_.cells.size(); ++c) {
      const std::string& column = row_.cells[c];
      const Field* field = nullptr;
      for (const Field& f : layout_.fields) {
        if (f.name == column) field = &f;
      }
      std::string at = where() + ", column " + std::to_string(c + 1);
      if (field == nullptr) throw DataToolError(at + ": '" + column + "' is no field of " + name_);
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

long import_rows(const DataOptions& options, std::string_view name_in, const CsvOpener& open_csv) {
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
  if (!file_exists(data)) create_file(options, name);

  ToolFile file(options, name);
  check_record_length(file, layout, name);
  // Then the rows again, a batch at a time, under the record manager's lock:
  // every record is stored, or none, and no other station's write can come
  // in between.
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

}  // namespace

long import_csv(const DataOptions& options, std::string_view name, const std::string& csv_path) {
  const std::string what(name);
  return import_rows(options, name, [&]() {
    auto in = std::make_shared<std::ifstream>(csv_path, std::ios::binary);
    if (!*in) throw DataToolError(what + ": cannot read " + csv_path);
    return std::make_unique<CsvReader>([in, what, csv_path](char* out, size_t n) {
      in->read(out, static_cast<std::streamsize>(n));
      if (in->bad()) throw DataToolError(what + ": cannot read " + csv_path);
      return static_cast<size_t>(in->gcount());
    });
  });
}

long import_csv_text(const DataOptions& options, std::string_view name, std::string_view csv_text) {
  return import_rows(options, name, [&]() { return std::make_unique<CsvReader>(csv_text); });
}

long import_csv_stream(const DataOptions& options, std::string_view name, std::istream& in) {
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
  });
}

}  // namespace orbix::cli
