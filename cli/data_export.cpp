// The export verbs of the data tool (cli/data_tool.h): export writes the
// records as CSV, dump lists them with each field labelled; both stream a
// block at a time.
#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "cli/progress.h"
#include "cli/tool_file.h"
#include "platform/console/console.h"

namespace orbix::cli {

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

using detail::check_record_length;
using detail::checked_name;
using detail::layout_of;
using detail::rm_options;
using detail::ToolFile;
using platform::RecordManagerOptions;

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

}  // namespace orbix::cli
