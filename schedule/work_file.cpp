// The month range, the work file's create definition and its records
// (schedule/work_file.h).
#include "schedule/work_file.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/errors.h"
#include "frame/layouts.h"

namespace orbix::schedule {

namespace {

// A whole number of one or two digits (blanks around allowed), or -1.
int small_number(std::string_view text) {
  // Digits must stand together: " 7 " gives 7, while "1 2" gives -1 because a blank after the
  // first digit closes the number.
  std::string digits;
  bool ended = false;
  for (char c : text) {
    if (c == ' ') {
      if (!digits.empty()) ended = true;
      continue;
    }
    if (c < '0' || c > '9' || ended) return -1;
    digits += c;
  }
  // Blank text counts as unreadable, not as zero. The two-digit limit also keeps the result within
  // 0-99.
  if (digits.empty() || digits.size() > 2) return -1;
  return std::stoi(digits);
}

std::string two_digit_text(int n) {
  std::string s = number_text(n);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

[[noreturn]] void refuse(const std::string& why) {
  throw RuntimeError(error_missing_definition, "ADIDX record MOICA?: " + why);
}

}  // namespace

// Months are compared as one running number, year * 12 + (month - 1), so a range can cross a year
// end without special handling.
MonthRange::MonthRange(const ScheduleSelection& selection) : this_year_(today().year) {
  const long count = std::lround(text_value(selection.month_count));
  // With no month count the range does not apply, and contains() then accepts every month.
  if (count < 1) return;
  applies_ = true;
  const int month = small_number(selection.start_month);
  const int year = small_number(selection.start_year);
  // Here applies_ is already true and valid_ still false, so an unreadable start makes contains()
  // refuse everything instead of letting everything through.
  if (month < 1 || month > 12 || year < 0) return;
  valid_ = true;
  first_key_ = two_digit_text(year) + two_digit_text(month);
  first_ = full_year(first_key_.substr(0, 2), this_year_) * 12L + (month - 1);
  last_ = first_ + count - 1;
  // A start in month 11 with a count of 3 puts last_ two months on, where last_ % 12 is 0: the key
  // gets month 01 and the following year.
  last_key_ = two_digit_text(static_cast<int>((last_ / 12) % 100)) + two_digit_text(static_cast<int>(last_ % 12 + 1));
}

// The year is widened with the same this_year_ as in the constructor, so both sides of the
// comparison are on one scale.
bool MonthRange::contains(std::string_view yy, std::string_view mm) const {
  if (!applies_) return true;
  if (!valid_) return false;
  const int month = small_number(mm);
  if (month < 1 || month > 12 || small_number(yy) < 0) return false;
  const long index = full_year(yy, this_year_) * 12L + (month - 1);
  return index >= first_ && index <= last_;
}

std::string create_definition(const Record& adidx_record, bool by_media_type) {
  const std::string list = adidx_record.get(adidx::key_list);
  // Number k (1-80) of the key list; past the 80th every number reads 0.
  size_t next = 0;
  // Each number takes four characters of the list. The zero returned past the end stops the key
  // loop, or fails the segment check if it falls inside a key.
  auto take = [&]() -> long {
    if (next >= 80) return 0;
    const double v = text_value(std::string_view(list).substr(next * 4, 4));
    ++next;
    return static_cast<long>(v);
  };

  const long def_number = static_cast<long>(text_value(adidx_record.get(adidx::def_number)));
  if (def_number != work_record_length) {
    refuse("def_number is " + std::to_string(def_number) + ", but the work record is " +
           std::to_string(work_record_length) + " bytes long");
  }

  // Positions in the definition count from 1, hence the - 1 in put; whatever is not set below
  // stays a zero byte.
  std::string def(256, '\0');
  auto put = [&](size_t position, int byte) { def[position - 1] = static_cast<char>(byte & 255); };
  put(50, 176);
  put(51, 1);
  // Two-byte numbers are stored low byte first: 300 would become 44, then 1.
  put(52, static_cast<int>(def_number & 255));
  put(53, static_cast<int>(def_number >> 8));
  put(54, adidx_record.get(adidx::def_flag) == "Y" ? 0 : 1);
  put(254, 2);
  put(255, 253);

  size_t p = 55;
  auto write = [&](int byte) {
    put(p, byte);
    ++p;
    // The check runs after the byte is stored and p has moved on. A byte at 249 passes, one at 250
    // is refused, and positions 254 and 255 are never overwritten.
    if (p > 250) refuse("the key list does not fit in the create definition (positions 55-249)");
  };
  int keys = 0;
  long longest = 0;
  std::vector<int> key0;  // the byte positions of key 0, in key order
  // Each key is a segment count followed by that many start and length pairs, and a count of zero
  // or less ends the list. The numbers 2, 1, 4, 11, 4, 0 describe one key of two segments and
  // write the bytes 2, 1, 0, 4, 11, 0, 4.
  for (;;) {
    const long n = take();
    if (n <= 0) break;
    if (n > 255) refuse("key " + std::to_string(keys) + " has " + std::to_string(n) + " segments");
    ++keys;
    write(static_cast<int>(n));
    long total = 0;
    for (long s = 0; s < n; ++s) {
      const long start = take();
      const long length = take();
      if (start < 1 || length < 1 || start + length - 1 > work_record_length) {
        refuse("key " + std::to_string(keys - 1) + " has a segment at " + std::to_string(start) + " of length " +
               std::to_string(length) + ", outside positions 1-" + std::to_string(work_record_length));
      }
      total += length;
      write(static_cast<int>(start & 255));
      write(static_cast<int>(start >> 8));
      write(static_cast<int>(length));
      // keys has already been raised for the current key, so 1 means key 0; the messages subtract
      // 1 for the same reason.
      if (keys == 1) {
        for (long b = start; b < start + length; ++b) key0.push_back(static_cast<int>(b));
      }
    }
    if (total > longest) longest = total;
  }
  if (keys == 0 || longest == 0) refuse("the key list describes no key");
  put(6, static_cast<int>((longest + 1) & 255));
  put(7, static_cast<int>((longest + 1) >> 8));

  // Key 0 must bring the records of one campaign or product and one client
  // together before it orders them by media type, vendor and publication.
  auto first_index = [&](int byte) -> long {
    for (size_t i = 0; i < key0.size(); ++i) {
      if (key0[i] == byte) return static_cast<long>(i);
    }
    return -1;
  };
  // grouping_end is the latest place in key 0 of a grouping byte, details_start the earliest of a
  // detail byte. With segments 1-4, 11-14 and 15-34 they are 7 and 8, which passes. Bytes outside
  // both groups, such as 5-10, may stand anywhere.
  long grouping_end = -1;
  bool grouping_whole = true;
  // By media type the prefix is blank in every record: only the client counts.
  for (int b : {1, 2, 3, 4, 11, 12, 13, 14}) {
    if (by_media_type && b <= 4) continue;
    const long i = first_index(b);
    if (i < 0) grouping_whole = false;
    grouping_end = std::max(grouping_end, i);
  }
  long details_start = static_cast<long>(key0.size());
  bool details_whole = true;
  for (int b = 15; b <= 34; ++b) {
    const long i = first_index(b);
    if (i < 0) details_whole = false;
    details_start = std::min(details_start, i < 0 ? details_start : i);
  }
  if (!grouping_whole || !details_whole || grouping_end > details_start) {
    refuse("key 0 must hold the sort prefix (positions 1-4) and the client (11-14) first, ahead of the media "
           "type, vendor and publication (15-34)");
  }
  return def;
}

std::string sort_prefix(const ScheduleSelection& selection, const Record& order_text) {
  // Four blanks fill the sort prefix, positions 1-4, so it has no effect on the order.
  if (selection.by_media_type()) return "    ";
  return order_text.get(selection.by_campaign() ? moprtext::campaign_code : moprtext::product_code);
}

namespace {

// A work record field and the insertion field of the same name it is copied
// from, paired when the program is built.
struct CopiedField {
  Field to;
  Field from;
};
consteval CopiedField copied(Field to) { return {to, field_named(moinsert::fields, to.name)}; }

constexpr CopiedField copied_fields[] = {
    copied(moica::client_code),   copied(moica::media_type),    copied(moica::vendor_code),
    copied(moica::publication_code), copied(moica::insertion_month), copied(moica::insertion_day),
    copied(moica::insertion_year), copied(moica::ad_number),     copied(moica::caption),
    copied(moica::space_code),    copied(moica::columns),       copied(moica::depth),
    copied(moica::depth_unit),    copied(moica::color_code),    copied(moica::bleed),
    copied(moica::times),         copied(moica::rate),          copied(moica::end_month),
    copied(moica::end_day),       copied(moica::end_year),      copied(moica::reservation_number),
    copied(moica::closing_month), copied(moica::closing_day),   copied(moica::closing_year)};

// The copies as runs of bytes: fields next to each other in both records
// are copied in one go.
struct CopiedRun {
  size_t to, from, length;
};

// The list is built on the first call and kept. A field joins the previous run only if it follows
// it directly in both records, so the order of copied_fields affects how many runs there are, but
// not what is copied.
const std::vector<CopiedRun>& copied_runs() {
  static const std::vector<CopiedRun> runs = [] {
    std::vector<CopiedRun> out;
    for (const CopiedField& c : copied_fields) {
      // Field positions count from 1, the runs hold offsets from 0.
      const size_t to = static_cast<size_t>(c.to.position - 1), from = static_cast<size_t>(c.from.position - 1);
      const size_t length = static_cast<size_t>(c.to.width);
      if (!out.empty() && out.back().to + out.back().length == to && out.back().from + out.back().length == from) {
        out.back().length += length;
      } else {
        out.push_back({to, from, length});
      }
    }
    return out;
  }();
  return runs;
}

// The fields of an insertion read whole, each as wide as in the work record.
constexpr bool same_widths() {
  for (const CopiedField& c : copied_fields) {
    if (c.to.width != c.from.width) return false;
  }
  return true;
}
// A run takes its length from the work record's field alone, so a narrower insertion field would
// pull in bytes of its neighbour.
static_assert(same_widths(), "each copied field of the work record is as wide as the insertion's");

}  // namespace

void fill_work_record(Record& work, const ScheduleSelection& selection, const Record& insertion,
                      const Record& order_text) {
  // Blanking comes first, so nothing of the previous record remains in fields that are not set
  // below.
  work.blank();
  work.set(moica::fields[0], sort_prefix(selection, order_text));
  const std::string& from = insertion.whole();
  // The raw copy does no bounds checks of its own, so it is used only when both records have at
  // least their full layout length; otherwise the fields are copied one by one.
  if (from.size() >= static_cast<size_t>(moinsert::layout.record_length) &&
      work.length() >= static_cast<int>(moica::layout.record_length)) {
    char* to = work.bytes().data();
    for (const CopiedRun& run : copied_runs()) std::memcpy(to + run.to, from.data() + run.from, run.length);
  } else {
    for (const CopiedField& c : copied_fields) work.set(c.to, insertion.view(c.from));
  }
  // Both codes are stored whichever of them serves as sort prefix, and also when the prefix is
  // blank.
  work.set(moica::campaign_code, order_text.view(moprtext::campaign_code));
  work.set(moica::product_code, order_text.view(moprtext::product_code));
}

}  // namespace orbix::schedule
