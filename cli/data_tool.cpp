// The data tool (host/data_tool.h).
#include "cli/data_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "frame/file_access.h"
#include "frame/layouts.h"
#include "config/config.h"
#include "cli/csv.h"
#include "cli/progress.h"
#include "platform/console.h"
#include "platform/file_catalog.h"
#include "platform/record_manager.h"
#include "platform/rm_maintenance.h"

namespace orbix::host {

namespace {

using platform::ParamBlock;
using platform::RecordManager;
using platform::RecordManagerOptions;

// A name goes into a path: only letters, digits and a trailing '?'.
std::string checked_name(std::string_view name) {
  bool ok = !name.empty();
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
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

const Layout& layout_of(const std::string& name) {
  const Layout* layout = find_layout(name);
  if (layout == nullptr) throw DataToolError(name + ": no record layout of that name");
  return *layout;
}

RecordManagerOptions rm_options(const DataOptions& options) {
  RecordManagerOptions o;
  o.data_path = options.data_path;
  if (o.data_path.empty()) o.data_path = "./";
  if (o.data_path.back() != '/') o.data_path.push_back('/');
  o.station_suffix = options.station_suffix;  // durable: as ORBIX_DURABLE says (the record manager reads it)
  return o;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// One file opened through the record manager for a verb of the tool.
class ToolFile {
 public:
  ToolFile(const DataOptions& options, std::string name)
      : rm_(std::make_unique<RecordManager>(rm_options(options))), name_(std::move(name)) {
    pb_.rm_file_name = name_;
    call(platform::op_open);
  }
  ~ToolFile() { close(); }

  int call(int op, int key_number = 0) {
    pb_.rm_operation = static_cast<int16_t>(op);
    pb_.rm_key_number = static_cast<int16_t>(key_number);
    pb_.rm_error_number = 0;
    rm_->call(pb_);
    if (pb_.rm_error_number != 0) {
      std::string message = name_ + ": " + operation_name(op) + ": error " + std::to_string(pb_.rm_error_number);
      message += pb_.rm_error_message.empty() ? " (" + std::string(platform::rm_error_text(pb_.rm_error_number)) + ")"
                                              : ": " + pb_.rm_error_message;
      if (pb_.rm_error_number == platform::rm_error_partial_record)
        message += "; `orbix data repair " + name_ + "` moves the partial record to " + name_ + ".TAIL";
      throw DataToolError(message);
    }
    return pb_.status;
  }

  // Appends the records of `source` as one import (RecordManager::insert_stream).
  int insert_stream(const platform::RecordSource& source, platform::StreamRefusal& refused) {
    rm_->insert_stream(pb_, source, refused);
    if (pb_.rm_error_number != 0)
      throw DataToolError(name_ + ": insert: error " + std::to_string(pb_.rm_error_number) + ": " + pb_.rm_error_message +
                          "; the file was left as it was");
    return pb_.status;
  }

  std::string& buffer() { return rm_->buffer(pb_.rm_file_number); }
  int record_length() const { return pb_.rm_record_length; }

  void close() {
    if (rm_ && pb_.rm_file_state[1] > 0) {
      pb_.rm_operation = platform::op_close;
      rm_->call(pb_);
    }
    rm_.reset();
  }

 private:
  std::unique_ptr<RecordManager> rm_;
  std::string name_;
  ParamBlock pb_;
};

// A file whose records are not as long as its layout's cannot be read or
// written field by field.
void check_record_length(const ToolFile& file, const Layout& layout, const std::string& name) {
  if (file.record_length() != layout.record_length) {
    throw DataToolError(name + ": the file holds records of " + std::to_string(file.record_length()) +
                        " bytes, the layout " + std::to_string(layout.record_length));
  }
}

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

namespace {

// One field of a record as a CSV cell, blanks on the right left out, into
// `line`. Plain ASCII goes as it stands; other bytes through code page 437.
void append_cell(std::string& line, std::string_view bytes) {
  size_t end = bytes.find_last_not_of(' ');
  bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
  bool quote = !bytes.empty() && bytes.front() == ' ';
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) {
      line += csv_cell(platform::cp437_to_utf8(bytes));
      return;
    }
    if (c == ',' || c == '"') quote = true;
  }
  if (!quote) {
    line.append(bytes);
    return;
  }
  line.push_back('"');
  for (char c : bytes) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// Whether none of `n` bytes is a control character or outside ASCII (and,
// for CSV, a comma or a quote): such a record is written as it stands, blanks
// on the right left off, with no second look at a byte. Sixteen at a time.
template <bool Csv>
bool plain_bytes(const char* p, size_t n) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Mask = signed char __attribute__((vector_size(16)));
  Mask any{};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes x;
    std::memcpy(&x, p + i, 16);
    Mask bad = (x < 0x20) | (x > 0x7e);
    if constexpr (Csv) bad |= (x == ',') | (x == '"');
    any |= bad;
  }
  uint64_t halves[2];
  std::memcpy(halves, &any, 16);
  bool plain = (halves[0] | halves[1]) == 0;
  for (; i < n && plain; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    plain = c >= 0x20 && c <= 0x7e && (!Csv || (c != ',' && c != '"'));
  }
  return plain;
}

// The output, gathered a block at a time in one buffer and written in
// blocks, so that memory does not grow with the file.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out), buffer_(block + 4096) {}
  // Room for `n` more bytes at the returned place; done() says where they end.
  char* room(size_t n) {
    if (used_ + n > buffer_.size()) {
      flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void done(const char* end) {
    used_ = static_cast<size_t>(end - buffer_.data());
    if (used_ >= block) flush();
  }
  void add(std::string_view text) {
    char* at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    done(at + text.size());
  }
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr size_t block = size_t{1} << 20;
  std::ostream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// How many of the `n` bytes at `bytes` are left when the blanks on the right
// are left off, eight at a time with no branch per byte, as a field often
// ends in many. The 8 bytes before `bytes` must be readable.
size_t trimmed(const char* bytes, size_t n) {
  constexpr uint64_t blanks = 0x2020202020202020u;
  while (n > 0) {
    uint64_t word;
    std::memcpy(&word, bytes + n - 8, 8);
    uint64_t other = word ^ blanks;  // a byte not 0: no blank (little-endian: the last byte is the highest)
    if (n < 8) other &= ~uint64_t{0} << (8 * (8 - n));
    if (other != 0) return n - 8 + static_cast<size_t>(64 - __builtin_clzll(other) + 7) / 8;
    n = n >= 8 ? n - 8 : 0;
  }
  return 0;
}

// The place of each field of a layout, as offsets.
struct FieldSpan {
  size_t start;
  size_t width;
};

std::vector<FieldSpan> spans_of(const Layout& layout) {
  std::vector<FieldSpan> spans;
  for (const Field& f : layout.fields)
    spans.push_back({static_cast<size_t>(f.position - 1), static_cast<size_t>(f.width)});
  return spans;
}

// The records of a layout as CSV lines: every field in layout order, as
// append_cell writes it.
class CsvLines {
 public:
  explicit CsvLines(const Layout& layout)
      : spans_(spans_of(layout)), padded_(pad + static_cast<size_t>(layout.record_length) + pad, ' ') {
    for (const FieldSpan& f : spans_) room_ += 2 * f.width + 3;  // each quote doubled, quotes and comma
    room_ += 1 + pad;
  }
  void put(std::string_view record, BlockWriter& out) {
    if (!plain_bytes<false>(record.data(), record.size())) {
      // Control characters or code page 437: each field as append_cell says.
      line_.clear();
      for (const FieldSpan& f : spans_) {
        if (&f != spans_.data()) line_.push_back(',');
        append_cell(line_, record.substr(f.start, f.width));
      }
      line_.push_back('\n');
      out.add(line_);
      return;
    }
    // Printable ASCII: only a comma, a quote or a blank at the start calls
    // for quotes, and only fields of a record that has a comma or a quote
    // need a look for them.
    const bool marks = !plain_bytes<true>(record.data(), record.size());
    // A copy with room before and after, so that a field is read and copied
    // in whole words.
    std::memcpy(padded_.data() + pad, record.data(), record.size());
    char* at = out.room(room_);
    bool first = true;
    for (const FieldSpan& f : spans_) {
      if (!first) *at++ = ',';
      first = false;
      const char* bytes = padded_.data() + pad + f.start;
      size_t n = trimmed(bytes, f.width);
      bool quote = n > 0 && bytes[0] == ' ';
      bool doubled = false;
      if (marks) {
        for (size_t i = 0; i < n; ++i) {
          if (bytes[i] == ',') quote = true;
          if (bytes[i] == '"') quote = doubled = true;
        }
      }
      if (quote) *at++ = '"';
      if (doubled) {
        for (size_t i = 0; i < n; ++i) {
          if (bytes[i] == '"') *at++ = '"';
          *at++ = bytes[i];
        }
      } else if (f.width <= 16) {
        std::memcpy(at, bytes, 16);  // the bytes after the n are written over next
        at += n;
      } else {
        std::memcpy(at, bytes, n);
        at += n;
      }
      if (quote) *at++ = '"';
    }
    *at++ = '\n';
    out.done(at);
  }

 private:
  static constexpr size_t pad = 16;
  std::vector<FieldSpan> spans_;
  std::vector<char> padded_;
  size_t room_ = 0;
  std::string line_;
};

}  // namespace

long export_csv(const DataOptions& options, std::string_view name_in, std::ostream& out, int key_number) {
  std::string name = checked_name(name_in);
  const Layout& layout = layout_of(name);
  RecordManagerOptions o = rm_options(options);
  ToolFile file(options, name);  // brings the index in line
  check_record_length(file, layout, name);
  const std::string data_path = platform::data_part_path(o, name);
  const size_t length = static_cast<size_t>(layout.record_length);
  struct stat st {};
  if (::stat(data_path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) % length != 0) {
    throw DataToolError(name + ": the data part ends in a partial record (" +
                        std::to_string(static_cast<size_t>(st.st_size) % length) + " bytes); see `orbix data check " +
                        name + "`");
  }
  BlockWriter csv(out);
  {
    std::vector<std::string> cells;
    for (const Field& f : layout.fields) cells.emplace_back(f.name);
    csv.add(csv_line(cells));
  }
  long count = 0;
  Progress progress(name + " export", static_cast<long>(st.st_size / static_cast<off_t>(length)));
  CsvLines lines(layout);
  auto put = [&](std::string_view bytes) {
    lines.put(bytes, csv);
    progress.step(count);
    ++count;
  };
  if (key_number < 0) {
    // In the order of the data part, a block at a time.
    std::ifstream in(data_path, std::ios::binary);
    if (!in) throw DataToolError(name + ": cannot read " + data_path);
    std::vector<char> block(std::max<size_t>(1, (size_t{4} << 20) / length) * length);
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      size_t got = static_cast<size_t>(in.gcount());
      for (size_t at = 0; at + length <= got; at += length) {
        std::string_view bytes(block.data() + at, length);
        if (bytes.find_first_not_of('\0') == std::string_view::npos) continue;  // a deleted slot
        put(bytes);
      }
    }
  } else {
    int status = file.call(platform::op_get_first, key_number);
    if (status == platform::status_bad_key_number) {
      throw DataToolError(name + ": the file has no key " + std::to_string(key_number));
    }
    for (; status == platform::status_ok; status = file.call(platform::op_get_next, key_number)) put(file.buffer());
  }
  csv.flush();
  progress.finish(count);
  return count;
}

void dump_file(const DataOptions& options, std::string_view name_in, int key_number, std::ostream& out) {
  std::string name = checked_name(name_in);
  const Layout& layout = layout_of(name);
  ToolFile file(options, name);
  size_t width = 0;
  for (const Field& f : layout.fields) width = std::max(width, f.name.size());
  // Each field's label, made once: "  name   position width  [".
  std::vector<std::string> labels;
  for (const Field& f : layout.fields) {
    std::ostringstream label;
    label << "  " << std::left << std::setw(static_cast<int>(width)) << f.name << std::right << std::setw(5)
          << f.position << std::setw(4) << f.width << "  [";
    labels.push_back(label.str());
  }
  const std::string heading = name + " record ";
  const std::string heading_end = " (key " + std::to_string(key_number) + " order)\n";
  const std::vector<FieldSpan> spans = spans_of(layout);
  size_t plain_room = heading.size() + 20 + heading_end.size();
  for (size_t i = 0; i < spans.size(); ++i) plain_room += labels[i].size() + spans[i].width + 2;
  BlockWriter text(out);
  long n = 0;
  int status = file.call(platform::op_get_first, key_number);
  if (status == platform::status_bad_key_number) {
    throw DataToolError(name + ": the file has no key " + std::to_string(key_number));
  }
  std::string t;
  auto put = [](char* at, std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    return at + s.size();
  };
  while (status == platform::status_ok) {
    std::string_view record = file.buffer();
    ++n;
    if (record.size() == static_cast<size_t>(layout.record_length) && plain_bytes<false>(record.data(), record.size())) {
      char* at = text.room(plain_room);
      at = put(at, heading);
      at = std::to_chars(at, at + 20, n).ptr;
      at = put(at, heading_end);
      for (size_t i = 0; i < spans.size(); ++i) {
        at = put(at, labels[i]);
        at = put(at, record.substr(spans[i].start, spans[i].width));
        *at++ = ']';
        *at++ = '\n';
      }
      text.done(at);
    } else {
      t.clear();
      t += heading;
      t += std::to_string(n);
      t += heading_end;
      for (size_t i = 0; i < layout.fields.size(); ++i) {
        const Field& f = layout.fields[i];
        std::string_view value = record.substr(static_cast<size_t>(f.position - 1), static_cast<size_t>(f.width));
        t += labels[i];
        if (plain_bytes<false>(value.data(), value.size()))
          t.append(value);
        else
          t += platform::cp437_to_utf8(value);
        t += "]\n";
      }
      text.add(t);
    }
    status = file.call(platform::op_get_next, key_number);
  }
  text.add(name + ": " + std::to_string(n) + " records\n");
  text.flush();
}

namespace {

// The records the data part of `name` holds, by its size (0 when unknown).
long records_in(const DataOptions& options, const std::string& name) {
  const platform::FileDef* def = platform::find_file_def(name);
  struct stat st {};
  if (!def || def->record_length <= 0 ||
      ::stat(platform::data_part_path(rm_options(options), name).c_str(), &st) != 0)
    return 0;
  return static_cast<long>(st.st_size / def->record_length);
}

}  // namespace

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

namespace {

struct DataArgs {
  std::string name;
  std::string data_dir;  // "" = the configuration's
  std::string station;   // "" = the configuration's
  std::string csv;
  int key = 0;
  bool file_order = false;
  bool replace = false;
};

// The data directory and station suffix: as given, else the installation's
// configuration's (config/config.h), so that a command run from anywhere works on
// the files the stations use.
DataOptions options_of(const DataArgs& a) {
  if (!a.station.empty() && a.station.size() != 3) {
    throw CLI::ValidationError("--station", "the station suffix has three characters");
  }
  DataOptions o;
  if (a.data_dir.empty() || a.station.empty()) {
    const config::Config config = config::load_installation_config(a.data_dir);
    o.data_path = config.data_directory;
    o.station_suffix = config.station_suffix;
  }
  if (!a.data_dir.empty()) o.data_path = a.data_dir;
  if (!a.station.empty()) o.station_suffix = a.station;
  o.station_suffix.resize(3, ' ');
  if (o.data_path.empty()) o.data_path = ".";
  if (o.data_path.back() != '/') o.data_path.push_back('/');
  return o;
}

bool directory_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void add_data_command(CLI::App& app, int* exit_status) {
  auto args = std::make_shared<DataArgs>();
  CLI::App* data = app.add_subcommand("data", "Make, fill, list and check the files of a data directory");
  data->require_subcommand(1);

  auto verb = [data, args, exit_status](const std::string& verb_name, const std::string& help,
                                           std::function<int(const DataOptions&)> run) {
    CLI::App* sub = data->add_subcommand(verb_name, help);
    sub->add_option("NAME", args->name, "record-manager file name, e.g. MOINSERT or MOICA?")->required();
    sub->add_option("--data", args->data_dir, "data directory (default: the configuration's)");
    sub->add_option("--station", args->station,
                    "station suffix (three characters) for a name ending in '?' (default: the configuration's)");
    // check answers as cmp does: 0 agree, 1 differ, 2 could not check.
    const int failed = verb_name == "check" ? 2 : 1;
    sub->callback([args, exit_status, run, failed, verb_name]() {
      try {
        DataOptions options = options_of(*args);
        if (verb_name != "create" && verb_name != "import" && !directory_exists(options.data_path)) {
          throw DataToolError("no such data directory: " + options.data_path);
        }
        *exit_status = run(options);
      } catch (const CLI::Error&) {
        throw;
      } catch (const std::exception& e) {
        std::cerr << "orbix data: " << e.what() << "\n";
        *exit_status = failed;
      }
    });
    return sub;
  };

  CLI::App* create = verb("create", "make the file empty (a file that holds records only with --replace)",
                          [args](const DataOptions& o) {
                            create_file(o, args->name, args->replace);
                            return 0;
                          });
  create->add_flag("--replace", args->replace, "empty a file that holds records");
  CLI::App* imp = verb("import", "append the rows of a CSV file", [args](const DataOptions& o) {
    long n = args->csv.empty() || args->csv == "-" ? import_csv_stream(o, args->name, std::cin)
                                                   : import_csv(o, args->name, args->csv);
    std::cerr << args->name << ": " << n << " records imported into " << o.data_path << "\n";
    return 0;
  });
  imp->add_option("--csv", args->csv, "CSV file to read (default: standard input)");
  CLI::App* exp = verb("export", "write the records as CSV, in key order", [args](const DataOptions& o) {
    const int key = args->file_order ? -1 : args->key;
    if (args->csv.empty() || args->csv == "-") {
      export_csv(o, args->name, std::cout, key);
      std::cout.flush();
      if (!std::cout) throw DataToolError(args->name + ": cannot write the standard output");
      return 0;
    }
    // Written beside the file and put in its place when whole.
    const std::string part = args->csv + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw DataToolError(args->name + ": cannot write " + part);
    try {
      export_csv(o, args->name, out, key);
      out.close();
      if (!out) throw DataToolError(args->name + ": cannot write " + part);
    } catch (...) {
      ::unlink(part.c_str());
      throw;
    }
    if (std::rename(part.c_str(), args->csv.c_str()) != 0) {
      ::unlink(part.c_str());
      throw DataToolError(args->name + ": cannot write " + args->csv);
    }
    return 0;
  });
  exp->add_option("--csv", args->csv, "CSV file to write (default: standard output)");
  exp->add_option("--key", args->key, "key number whose order the records follow (default 0)");
  exp->add_flag("--file-order", args->file_order, "the records in the order of the data part");
  CLI::App* dump = verb("dump", "list the records in key order, fields labelled", [args](const DataOptions& o) {
    dump_file(o, args->name, args->key, std::cout);
    return 0;
  });
  dump->add_option("--key", args->key, "key number (default 0)");
  verb("check", "compare data part and index part", [args](const DataOptions& o) {
    return check_data_file(o, args->name, std::cout) ? 0 : 1;
  });
  verb("rebuild", "make the index part anew from the data part", [args](const DataOptions& o) {
    rebuild_file(o, args->name);
    return 0;
  });

  // backup DIR: every file of the data directory at one moment, while the
  // stations work.
  auto backup_dir = std::make_shared<std::string>();
  CLI::App* backup = data->add_subcommand("backup", "copy every file at one moment into DIR, indexes made anew");
  backup->add_option("DIR", *backup_dir, "the backup directory (made when missing; must hold no data file)")
      ->required();
  backup->add_option("--data", args->data_dir, "data directory (default: the configuration's)");
  backup->callback([args, backup_dir, exit_status]() {
    try {
      DataOptions options = options_of(*args);
      if (!directory_exists(options.data_path)) throw DataToolError("no such data directory: " + options.data_path);
      const platform::BackupResult done = platform::backup_files(rm_options(options), *backup_dir);
      std::cerr << "orbix data backup: " << done.names.size() << " files (" << done.bytes << " bytes) of "
                << options.data_path << " copied into " << *backup_dir << "\n";
      *exit_status = 0;
    } catch (const CLI::Error&) {
      throw;
    } catch (const std::exception& e) {
      std::cerr << "orbix data backup: " << e.what() << "\n";
      *exit_status = 1;
    }
  });
  verb("repair", "move a partial record at the end of the data part to NAME.TAIL", [args](const DataOptions& o) {
    std::cout << repair_file(o, args->name) << "\n";
    return 0;
  });
}

int run_data_command(int argc, char** argv) {
  CLI::App app{"orbix"};
  int status = 0;
  add_data_command(app, &status);
  std::vector<std::string> args = {"orbix"};
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> av;
  for (std::string& a : args) av.push_back(a.data());
  try {
    app.parse(static_cast<int>(av.size()), av.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return status;
}

}  // namespace orbix::host
