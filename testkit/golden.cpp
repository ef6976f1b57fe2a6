// The golden-test kit (testkit/golden.h).
#include "testkit/golden.h"

#include "testkit/process.h"
#include "testkit/support.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "cli/data_tool.h"
#include "frame/station_files.h"

namespace orbix::testkit {

namespace fs = std::filesystem;

namespace {

// Counts the edit lines printed over all hunks of one diff. File and hunk headers are not counted,
// and the 401st edit line is replaced by the cut notice.
constexpr size_t max_diff_lines = 400;
// Bounds the memory and time of the line comparison: at four bytes a cell the table stays within
// 16 MB. Two middles of 1999 lines each need 2000 * 2000 cells and just fit.
constexpr size_t max_lcs_cells = 4'000'000;
constexpr int context_lines = 3;

// Binary mode keeps CR and LF as given, and an existing file is replaced whole. The stream is
// closed before it is tested, so a failure that shows up only when the buffer is flushed also
// throws.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The error_code overload does not throw: a path that cannot be examined counts as missing.
bool exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// The search resumes behind the inserted value, so a value that contains the mark itself is not
// expanded again and the loop ends. The mark must not be empty.
void replace_all(std::string& text, const std::string& mark, const std::string& value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
}

// "{run_dir}" in the strings of the configuration and the environment is the
// run's temporary directory, so that a test can point a command there.
void put_run_dir(nlohmann::json& j, const std::string& root) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    replace_all(s, "{run_dir}", root);
    j = s;
  } else if (j.is_structured()) {
    // Iterating an object yields its values, so member names are left as they are. Numbers,
    // booleans and nulls match neither branch and stay unchanged.
    for (auto& item : j) put_run_dir(item, root);
  }
}

// A trailing '?' of a file name (before the extension or at the end) is the
// station suffix.
std::string with_suffix(const std::string& name, const std::string& suffix) {
  // The first dot decides where the base name ends. For "MOPST?.DAT" and suffix "001" it is at 6,
  // the '?' at 5 is replaced, and the result is "MOPST001.DAT". A name that starts with a dot
  // gives q = 0 and is returned as it is.
  std::string out = name;
  size_t dot = out.find('.');
  size_t q = (dot == std::string::npos ? out.size() : dot);
  if (q > 0 && out[q - 1] == '?') out.replace(q - 1, 1, suffix);
  return out;
}

// The suffix is brought to exactly three characters: "1" becomes "1" and two spaces, "1234"
// becomes "123". A configuration whose suffix was removed by a null falls back to "001".
std::string suffix_of(const nlohmann::json& config) {
  std::string s = config.value("station_suffix", std::string("001"));
  s.resize(3, ' ');
  return s;
}

// Returns the rest of the first line that begins with the label, which must carry its own trailing
// space. A label further along a line does not match, and no match gives "".
std::string summary_value(const std::string& out, const std::string& label) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  }
  return "";
}

// LF has no entry because visible() handles it before asking here. A null result tells the caller
// to fall back to the <xHH> form.
const char* control_name(unsigned char c) {
  switch (c) {
    case 0: return "NUL";
    case 7: return "BEL";
    case 8: return "BS";
    case 9: return "TAB";
    case 11: return "VT";
    case 12: return "FF";
    case 13: return "CR";
    case 14: return "SO";
    case 15: return "SI";
    case 18: return "DC2";
    case 26: return "SUB";
    case 27: return "ESC";
    case 127: return "DEL";
    default: return nullptr;
  }
}

// Length of the well-formed UTF-8 character at `at`, 0 when there is none.
size_t utf8_length(const std::string& s, size_t at) {
  // The lead byte fixes the length, then every following byte must have the form 10xxxxxx. C3 A9
  // gives 2, while C3 as the last byte of the text, or C3 followed by 41, gives 0 and is then
  // shown in hex.
  const auto b = static_cast<unsigned char>(s[at]);
  size_t n = 0;
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3;
  else if (b >= 0xF0 && b <= 0xF4) n = 4;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Splitting relies on visible() ending any non-empty text with LF, so find() always succeeds.
// Without that, end + 1 would wrap to 0 and the loop would start over for ever.
std::vector<std::string> visible_lines(const std::string& bytes) {
  std::string text = visible(bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Line numbers count from 0. For a removal new_line is the place reached in the new text, and for
// an addition old_line is the place reached in the old one, so a hunk can start at any edit. The
// text pointer refers into the vectors given to edit_script, which must outlive the edits.
struct Edit {
  char op;  // ' ', '-', '+'
  size_t old_line;
  size_t new_line;
  const std::string* text;
};

// The edit script from a to b: common prefix and suffix, and the longest
// common subsequence of what lies between (or all of it replaced, when that
// part is too large to compare line by line).
std::vector<Edit> edit_script(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  // The bounds leave out the prefix, so no line is counted twice. With a = {x, x} and b = {x, x,
  // x} the prefix takes both lines of a, the suffix stays 0, and one added line remains.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<Edit> edits;
  for (size_t i = 0; i < prefix; ++i) edits.push_back({' ', i, i, &a[i]});
  const size_t n = a.size() - prefix - suffix;
  const size_t m = b.size() - prefix - suffix;
  if ((n + 1) * (m + 1) <= max_lcs_cells) {
    // Cell (i, j) holds the length of the longest common subsequence of the middles from i and j
    // to their ends. The extra row and column stay 0 and stand for an empty rest, so the
    // recurrence needs no border cases.
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    // Filled from the end backwards, because each cell needs its neighbours below and to the
    // right. The test before the decrement lets the unsigned index reach 0 without wrapping.
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) = a[prefix + i] == b[prefix + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0, j = 0;
    // Walks forward through the table, taking the side that keeps the longer common rest. On a tie
    // the removal comes first, so a replaced line appears as '-' followed by '+'.
    while (i < n || j < m) {
      if (i < n && j < m && a[prefix + i] == b[prefix + j]) {
        edits.push_back({' ', prefix + i, prefix + j, &a[prefix + i]});
        ++i, ++j;
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        edits.push_back({'-', prefix + i, prefix + j, &a[prefix + i]});
        ++i;
      } else {
        edits.push_back({'+', prefix + i, prefix + j, &b[prefix + j]});
        ++j;
      }
    }
  } else {
    // Every removal is listed before the first addition, so the new position stands still at the
    // prefix first, and then the old position stands at the end of the middle.
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', prefix + i, prefix, &a[prefix + i]});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', prefix + n, prefix + j, &b[prefix + j]});
  }
  for (size_t k = 0; k < suffix; ++k) {
    size_t i = a.size() - suffix + k, j = b.size() - suffix + k;
    edits.push_back({' ', i, j, &a[i]});
  }
  return edits;
}

}  // namespace

// The doubled backslashes put the text \x0C into the JSON, not the control byte itself.
nlohmann::json test_config() {
  return {
      {"company_name", "GOLDEN TEST AGENCY"},
      {"date_order", "mm-dd-yy"},
      {"station_suffix", "001"},
      {"network_mode", 0},
      {"printer_codes", {{"page_eject", "\\x0C"}, {"wide_print", "\\x1B\\x0F"}, {"normal_print", "\\x1B\\x12"}}},
      {"menu_program", "ORBMENU"},
      {"printer_error_text", "Printer not ready.  Press <Enter> to retry or <Esc> to stop printing."},
  };
}

// An absolute path passes through unchanged, so fixtures and golden files may also lie outside the
// source tree.
std::string source_path(const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') return relative;
  return std::string(ORBIX_SOURCE_DIR) + "/" + relative;
}

// The order matters: the merged configuration yields the station suffix, and the suffix is needed
// to name the fixtures, which must be in place before the program starts. Results are read only
// after the process has been waited for.
GoldenRun run_program(const RunSpec& spec) {
  GoldenRun run;
  run.keep = std::make_shared<TempDir>("orbix-golden");
  run.root = run.keep->path().string();
  const std::string data_dir = run.root + "/data";
  fs::create_directories(data_dir);
  // The trailing slash is part of data_path, since file names are appended to it directly. The
  // command line and the configuration get the directory without it.
  run.data_path = data_dir + "/";

  nlohmann::json config = test_config();
  // Merging comes before the {run_dir} expansion, so that texts supplied by the test are expanded
  // too. A data directory set by the test is kept; the run's own is filled in only when none is
  // left after the merge.
  config.merge_patch(spec.config);
  put_run_dir(config, run.root);
  if (!config.contains("data_directory")) config["data_directory"] = data_dir;
  run.station_suffix = suffix_of(config);
  const std::string config_path = run.root + "/orbix.json";
  write_bytes(config_path, config.dump(2) + "\n");

  cli::DataOptions data{run.data_path, run.station_suffix};
  for (const CsvFixture& fixture : spec.csv) {
    // Import errors are thrown again with the fixture's name in front, as a test may load several
    // files.
    try {
      if (!fixture.csv_path.empty()) {
        cli::import_csv(data, fixture.name, source_path(fixture.csv_path));
      } else {
        cli::import_csv_text(data, fixture.name, fixture.csv_text);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("fixture " + fixture.name + " does not import: " + e.what());
    }
  }
  for (const PlainFixture& fixture : spec.files) {
    std::string bytes = fixture.bytes;
    // A source to copy takes precedence over the given bytes, and a missing one stops the setup
    // with its path in the message.
    if (!fixture.copy_from.empty()) {
      const std::string from = source_path(fixture.copy_from);
      if (!exists(from)) throw std::runtime_error("fixture " + from + " does not exist");
      bytes = read_file(from);
    }
    write_bytes(run.data_path + with_suffix(fixture.name, run.station_suffix), bytes);
  }

  const std::string printer = run.root + "/printer.prn";
  const std::string screen = run.root + "/screen.log";
  const std::string context = run.root + "/context.json";
  const std::string chain = run.root + "/chain.log";
  // Each value is an argument of its own and no shell reads it, so spaces and backslashes in the
  // selection and the key script need no quoting.
  std::vector<std::string> args = {std::string(ORBIX_BIN_DIR) + "/orbix", "run", spec.program,
                                   "--data", data_dir, "--selection", spec.selection,
                                   "--entry", spec.entry_code, "--keys", spec.keys,
                                   "--printer", printer, "--screen", screen,
                                   "--context", context};
  if (spec.follow) args.push_back("--follow");
  if (::access(args[0].c_str(), X_OK) != 0) throw std::runtime_error(args[0] + " is not built");

  std::vector<std::string> env = {"ORBIX_CONFIG=" + config_path, "ORBIX_TODAY=" + spec.today,
                                  "ORBIX_CHAIN_LOG=" + chain};
  // The pair is copied on purpose: spec is const, and the expansion changes the value in place.
  for (auto [name, value] : spec.env) {
    replace_all(value, "{run_dir}", run.root);
    env.push_back(name + "=" + value);
  }
  // Its own process group, so that a run that hangs is ended with every
  // program it started.
  const pid_t pid = start_process({.argv = args,
                                   .env = environment_without_orbix(env),
                                   .stdin_path = "/dev/null",
                                   .stdout_path = run.root + "/stdout.txt",
                                   .stderr_path = run.root + "/stderr.txt",
                                   .own_group = true});
  // An empty result means the time ran out with the program still running.
  std::optional<int> ended = wait_process_for(pid, spec.timeout_seconds);
  if (!ended) {
    run.timed_out = true;
    ::kill(-pid, SIGKILL);
    // The killed program still has to be waited for, which supplies the status used below.
    ended = wait_process(pid);
  }
  // Programs the run started and left behind in its group go too.
  ::kill(-pid, SIGKILL);
  run.exit_status = exit_status(*ended);
  run.out = read_file(run.root + "/stdout.txt");
  run.err = read_file(run.root + "/stderr.txt");
  run.printer = read_file(printer);
  run.report_file = read_file(station_file(run.data_path, run.station_suffix, report_file_pattern));
  run.screens = read_file(screen);
  run.chain_log = read_file(chain);
  run.next_program = summary_value(run.out, "next program: ");
  // The summary's "(none)" is turned into the empty string, the same value a run without that
  // summary line gives.
  if (run.next_program == "(none)") run.next_program.clear();
  // An unreadable context does not abort the run: the reason is added to the captured error text,
  // where summary() shows it beside the program's own output.
  try {
    run.context = platform::load_context(context);
  } catch (const std::exception& e) {
    run.err += "\n(kit) the final context cannot be read: " + std::string(e.what()) + "\n";
  }
  return run;
}

std::string GoldenRun::export_csv(const std::string& name) const {
  std::ostringstream out;
  cli::export_csv(cli::DataOptions{data_path, station_suffix}, name, out, -1);  // in file order
  return out.str();
}

bool GoldenRun::has_file(const std::string& name) const {
  return exists(data_path + with_suffix(name, station_suffix));
}

std::string GoldenRun::file(const std::string& name) const {
  return read_file(data_path + with_suffix(name, station_suffix));
}

// Of the screen log only the last snapshot is included, usually enough to see where a program
// stopped.
std::string GoldenRun::summary() const {
  std::ostringstream s;
  s << "exit status " << exit_status << (timed_out ? " (timed out, ended by the kit)" : "") << "\n"
    << "next program: " << (next_program.empty() ? "(none)" : next_program) << "\n"
    << "run directory: " << root << " (ORBIX_KEEP_TEST_DIRS=1 keeps it)\n"
    << "--- standard output\n" << out << "--- standard error\n" << err << "--- chain log\n" << chain_log;
  auto shots = snapshots(screens);
  if (!shots.empty()) {
    s << "--- last screen (" << shots.back().event << ")\n";
    for (auto& line : shots.back().lines) s << line << "\n";
  }
  return s.str();
}

std::string visible(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // The order of the tests matters: LF ends a line, printable ASCII is copied, a UTF-8 character
  // is copied whole, and the rest is named or shown in hex. "A", CR, LF, byte 1 becomes "A<CR>", a
  // line end, and "<x01><no line end>".
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      out += '\n';
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else if (size_t n = c >= 128 ? utf8_length(bytes, i) : 0; n > 0) {
      out.append(bytes, i, n);
      // The loop's own increment accounts for the last byte of the character.
      i += n - 1;
    } else if (const char* name = control_name(c)) {
      out += std::string("<") + name + ">";
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "<x";
      out += digits[c >> 4];
      out += digits[c & 15];
      out += '>';
    }
  }
  // The mark makes texts that differ only in their final LF differ in the diff as well. Empty
  // input stays empty and gets no mark.
  if (!bytes.empty() && bytes.back() != '\n') out += "<no line end>\n";
  return out;
}

std::string unified_diff(const std::string& expected, const std::string& actual, const std::string& expected_name,
                         const std::string& actual_name) {
  // These vectors own the lines the edits point to, so they must stay alive and unchanged until
  // the diff is written.
  const std::vector<std::string> a = visible_lines(expected);
  const std::vector<std::string> b = visible_lines(actual);
  const std::vector<Edit> edits = edit_script(a, b);
  std::ostringstream out;
  out << "--- " << expected_name << "\n+++ " << actual_name << "\n";
  size_t printed = 0;
  size_t k = 0;
  while (k < edits.size()) {
    // The next change, with its context and any change close enough to share it.
    while (k < edits.size() && edits[k].op == ' ') ++k;
    if (k == edits.size()) break;
    size_t begin = k >= static_cast<size_t>(context_lines) ? k - context_lines : 0;
    size_t end = k;
    for (;;) {
      while (end < edits.size() && edits[end].op != ' ') ++end;
      size_t same = end;
      while (same < edits.size() && edits[same].op == ' ') ++same;
      // Up to six unchanged lines between two changes are absorbed into one hunk. With seven, the
      // first hunk takes three, the next takes three, and one line is left out, so hunks never
      // overlap.
      if (same < edits.size() && same - end <= static_cast<size_t>(2 * context_lines)) {
        end = same;
        continue;
      }
      end = std::min(edits.size(), end + context_lines);
      break;
    }
    // A context line counts on both sides, a removal only on the old and an addition only on the
    // new.
    size_t old_count = 0, new_count = 0;
    for (size_t i = begin; i < end; ++i) {
      if (edits[i].op != '+') ++old_count;
      if (edits[i].op != '-') ++new_count;
    }
    out << "@@ -" << edits[begin].old_line + 1 << "," << old_count << " +" << edits[begin].new_line + 1 << ","
        << new_count << " @@\n";
    for (size_t i = begin; i < end; ++i) {
      if (++printed > max_diff_lines) {
        out << "... (diff cut after " << max_diff_lines << " lines)\n";
        return out.str();
      }
      out << edits[i].op << *edits[i].text << "\n";
    }
    k = end;
  }
  return out.str();
}

::testing::AssertionResult matches_golden(const std::string& actual, const std::string& golden) {
  const std::string path = source_path(golden);
  const std::string actual_path = path + ".actual";
  const char* update = std::getenv("ORBIX_UPDATE_GOLDEN");
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  // Only the exact value "1" rewrites golden files; any other setting compares as usual.
  if (update && std::string(update) == "1") {
    write_bytes(path, actual);
    fs::remove(actual_path, ignored);
    return ::testing::AssertionSuccess() << "golden file " << golden << " written";
  }
  // Presence is kept apart from content, so that empty output does not pass against a golden file
  // that does not exist.
  const bool present = exists(path);
  const std::string expected = present ? read_file(path) : "";
  // The verdict compares the raw bytes; the visible forms serve only the failure message.
  if (present && expected == actual) {
    fs::remove(actual_path, ignored);
    return ::testing::AssertionSuccess();
  }
  write_bytes(actual_path, actual);
  auto failure = ::testing::AssertionFailure();
  if (!present) {
    failure << "golden file " << golden << " does not exist; the output was written to " << actual_path
            << " (ORBIX_UPDATE_GOLDEN=1 writes the golden file)\n" << visible(actual);
  } else {
    failure << "output differs from golden file " << golden << "; it was written to " << actual_path
            << " (ORBIX_UPDATE_GOLDEN=1 accepts it)\n"
            << unified_diff(expected, actual, golden, golden + ".actual");
  }
  return failure;
}

std::vector<Snapshot> snapshots(const std::string& screen_log) {
  std::vector<Snapshot> out;
  std::istringstream lines(screen_log);
  std::string line;
  while (std::getline(lines, line)) {
    // Anything before the first "=== " line belongs to no snapshot and is dropped.
    if (line.rfind("=== ", 0) == 0) {
      out.push_back({line.substr(4), {}});
    } else if (!out.empty()) {
      out.back().lines.push_back(line);
    }
  }
  return out;
}

}  // namespace orbix::testkit
