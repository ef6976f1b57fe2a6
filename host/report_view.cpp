// The viewer's page break line and its search (host/report_view.h).
#include "host/report_view.h"

#include <algorithm>
#include <cctype>

namespace orbix::host {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string page_break_text(int width) {
  const std::string words = " page break ";
  std::string line(static_cast<size_t>(std::max(width, 0)), '\xC4');
  if (width > static_cast<int>(words.size()) + 4) line.replace(4, words.size(), words);
  return line;
}

std::vector<std::pair<size_t, size_t>> match_spans(const std::string& text, const std::string& wanted) {
  std::vector<std::pair<size_t, size_t>> spans;
  if (wanted.empty()) return spans;
  const std::string haystack = lower(text);
  const std::string needle = lower(wanted);
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
    spans.emplace_back(at, needle.size());
  return spans;
}

SearchHit find_line(const std::vector<std::string>& texts, const std::string& wanted, int from, bool forward) {
  const int count = static_cast<int>(texts.size());
  if (count == 0 || wanted.empty()) return {};
  const std::string needle = lower(wanted);
  // A start outside the lines is the end the search would come round to.
  int start = from;
  bool wrapped = false;
  if (start >= count) {
    start = 0;
    wrapped = forward;
  } else if (start < 0) {
    start = count - 1;
    wrapped = !forward;
  }
  for (int step = 0; step < count; ++step) {
    const int n = forward ? (start + step) % count : (start - step + count) % count;
    const bool round = wrapped || (forward ? n < start : n > start);
    const size_t at = lower(texts[n]).find(needle);
    if (at != std::string::npos) return {n, round, at};
  }
  return {};
}

}  // namespace orbix::host
