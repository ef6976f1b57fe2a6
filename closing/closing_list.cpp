// The ad material closing list (closing/closing_list.h).
#include "closing/closing_list.h"

#include <cstring>
#include <stdexcept>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"

namespace orbix::closing {

namespace {


// MOINSERT positions 1-29 are the key of the order text (client, media
// type, vendor, publication, SR#); with the order number they make the key
// of the order control record.
constexpr size_t order_text_key_length = 29;

constexpr Field position_field = field_named(moinsert::fields, "position");

// The closing date's month, day and year stand side by side.
static_assert(moinsert::closing_day.position == moinsert::closing_month.position + 2 &&
              moinsert::closing_year.position == moinsert::closing_day.position + 2);
std::string_view closing_date_text(const Record& ins) {
  return std::string_view(ins.whole()).substr(static_cast<size_t>(moinsert::closing_month.position - 1), 6);
}

// The status row's fields, in the copy of the record's first characters.
static_assert(moinsert::publication_code.position - 1 + moinsert::publication_code.width == 24);
std::string_view shown_field(const std::array<char, 24>& shown, Field field) {
  return std::string_view(shown.data(), shown.size()).substr(static_cast<size_t>(field.position - 1),
                                                              static_cast<size_t>(field.width));
}

// A date as date_text gives it, into `out`; returns its length.
size_t put_date(char* out, std::string_view month, std::string_view day, std::string_view year, int date_order) {
  const std::string_view first = date_order == 1 ? month : day, second = date_order == 1 ? day : month;
  char* p = out;
  for (std::string_view part : {first, std::string_view("-"), second, std::string_view("-"), year}) {
    std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
  return static_cast<size_t>(p - out);
}

// Whether a field holds blanks only, compared a block at a time with blanks
// (the order text's remarks and market are long and mostly blank).
bool blank(std::string_view text) {
  static const std::string blanks(64, ' ');
  while (text.size() > blanks.size()) {
    if (std::memcmp(text.data(), blanks.data(), blanks.size()) != 0) return false;
    text.remove_prefix(blanks.size());
  }
  return std::memcmp(text.data(), blanks.data(), text.size()) == 0;
}

// Empty text gives false. Together with the digit test this lets cutoff_is_date call std::stoi,
// which throws on text without a number.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

// The client heading's one-character client code at the end of the list:
// code 255, which no client code equals.
const std::string end_of_list_client(1, '\xff');

}  // namespace

bool ClosingSelection::unrestricted() const { return is_blank(client_code) && is_blank(vendor_code); }

bool ClosingSelection::cutoff_is_date() const { return is_date(thru_month, thru_day, thru_year); }

bool is_date(std::string_view month_text, std::string_view day_text, std::string_view year_text, int this_year) {
  if (month_text.size() != 2 || day_text.size() != 2 || year_text.size() != 2) return false;
  if (!all_digits(month_text) || !all_digits(day_text) || !all_digits(year_text)) return false;
  const int month = (month_text[0] - '0') * 10 + (month_text[1] - '0');
  const int day = (day_text[0] - '0') * 10 + (day_text[1] - '0');
  if (month < 1 || month > 12) return false;
  const int year = this_year == 0 ? full_year(year_text) : full_year(year_text, this_year);
  return day >= 1 && day <= days_in_month(year, month);
}

ClosingDate closing_date_kind(std::string_view month, std::string_view day, std::string_view year, int this_year) {
  if (is_blank(month) && is_blank(day) && is_blank(year)) return ClosingDate::none;
  return is_date(month, day, year, this_year) ? ClosingDate::date : ClosingDate::unreadable;
}

ClosingDateValue read_closing_date(std::string_view text, const int (&years)[100]) {
  ClosingDateValue v;
  if (text.size() != 6) {
    v.kind = ClosingDate::unreadable;
    return v;
  }
  bool blank = true, digits = true;
  for (char c : text) {
    blank = blank && c == ' ';
    digits = digits && c >= '0' && c <= '9';
  }
  if (blank) return v;
  v.kind = ClosingDate::unreadable;
  if (!digits) return v;
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  const int day = (text[2] - '0') * 10 + (text[3] - '0');
  if (month < 1 || month > 12 || day < 1) return v;
  const int year = years[(text[4] - '0') * 10 + (text[5] - '0')];
  if (day > days_in_month(year, month)) return v;
  v.kind = ClosingDate::date;
  v.ordinal = year * 10000 + month * 100 + day;
  return v;
}

// For example "063025ABCD    S" gives month 06, day 30, year 25, client ABCD, a blank vendor and
// output to the screen.
ClosingSelection read_selection(std::string_view selection) {
  ClosingSelection s;
  s.thru_month = text_at(selection, 1, 2);
  s.thru_day = text_at(selection, 3, 2);
  s.thru_year = text_at(selection, 5, 2);
  s.client_code = text_at(selection, 7, 4);
  s.vendor_code = text_at(selection, 11, 4);
  s.to_screen = text_at(selection, 15) == "S";
  return s;
}

namespace {

std::string_view order_type_view(std::string_view code) {
  if (code == "1") return "Normal billing & paying.";
  if (code == "2") return "Agency bills markup only.";
  if (code == "3") return "Agency doesn't bill client.";
  return "Unknown order type.";
}

std::string_view billing_level_view(std::string_view code) {
  if (code == "S") return "Summary billing.";
  if (code == "D") return "Detail billing.";
  return "Billing level?";
}

}  // namespace

std::string order_type_text(std::string_view code) { return std::string(order_type_view(code)); }

std::string billing_level_text(std::string_view code) { return std::string(billing_level_view(code)); }

std::string_view depth_digits(std::string_view d) {
  while (!d.empty() && (d.front() == '0' || d.front() == ' ')) d.remove_prefix(1);
  // Without a point, the point that would be added stops the trailing
  // zeros and blanks from going, and then goes itself.
  if (d.find('.') == std::string_view::npos) return d;
  while (!d.empty() && (d.back() == '0' || d.back() == ' ')) d.remove_suffix(1);
  if (!d.empty() && d.back() == '.') d.remove_suffix(1);
  return d;
}

std::string depth_text(std::string_view depth) { return std::string(depth_digits(depth)); }

namespace {

// `value` right-aligned in `width` characters, a minus sign in front when
// it is below zero; false when it does not fit.
bool put_whole(char* at, size_t width, std::int64_t value, size_t decimals) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* d = end;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  size_t written = 0;
  do {
    if (decimals > 0 && written == decimals) *--d = '.';
    *--d = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++written;
  } while (magnitude > 0 || written <= decimals);
  if (value < 0) *--d = '-';
  const size_t size = static_cast<size_t>(end - d);
  if (size > width) return false;
  std::memset(at, ' ', width - size);
  std::memcpy(at + width - size, d, size);
  return true;
}

}  // namespace

StoredNumber read_stored_number(std::string_view text) {
  StoredNumber n;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) n.negative = text[i++] == '-';
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++n.digits > 15) return n;
      n.whole = n.whole * 10 + (c - '0');
      if (point) ++n.decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  n.read = true;
  return n;
}

// As text_value reckons a text of at most 15 digits: the whole number and
// the power of ten are exact doubles, so their quotient is the correctly
// rounded value.
double StoredNumber::value() const {
  static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (digits == 0) return 0.0;
  const double v = static_cast<double>(whole) / powers[decimals];
  return negative ? -v : v;
}

bool fill_times_and_amount(char* times_at, const Picture::Place& times_place, char* amount_at,
                           const Picture::Place& amount_place, std::string_view times, std::string_view rate) {
  return fill_times_and_amount(times_at, times_place, amount_at, amount_place, read_stored_number(times),
                               read_stored_number(rate));
}

bool fill_times_and_amount(char* times_at, const Picture::Place& times_place, char* amount_at,
                           const Picture::Place& amount_place, const StoredNumber& t, const StoredNumber& r) {
  if (!times_place.number || !times_place.plain || times_place.decimals != 0 || !amount_place.number ||
      !amount_place.plain || amount_place.decimals != 2)
    return false;
  if (!t.read || !r.read || t.decimals != 0 || r.decimals > 2) return false;
  static constexpr std::int64_t hundredths[] = {100, 10, 1};
  std::int64_t cents = 0;
  // The double product is within a few units of the 16th digit of this
  // one: below 10^12 its shortest text rounds back to the same cents.
  if (__builtin_mul_overflow(t.whole, r.whole * hundredths[r.decimals], &cents) ||
      cents >= std::int64_t{100'000'000'000'000})
    return false;
  const bool negative = t.negative != r.negative;
  return put_whole(times_at, times_place.width, t.negative ? -t.whole : t.whole, 0) &&
         put_whole(amount_at, amount_place.width, negative ? -cents : cents, 2);
}

namespace {

// The space column into `out` (at least 6 + the lengths of columns and
// depth + 2 characters); returns its length.
size_t put_space_text(char* out, std::string_view space_code, std::string_view columns, std::string_view depth,
                      std::string_view depth_unit) {
  if (!blank(space_code)) {
    std::memcpy(out, space_code.data(), space_code.size());
    return space_code.size();
  }
  char* p = out;
  const std::string_view digits = depth_digits(depth);
  const std::string_view unit = depth_unit == "L" ? "Ln" : "In";
  for (std::string_view part : {columns, std::string_view("Col x "), digits, unit}) {
    std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

std::string space_text(std::string_view space_code, std::string_view columns, std::string_view depth,
                       std::string_view depth_unit) {
  std::string out(space_code.size() + columns.size() + depth.size() + 8, ' ');
  out.resize(put_space_text(out.data(), space_code, columns, depth, depth_unit));
  return out;
}

std::string insertion_dates_text(const std::string& insertion_date, std::string_view end_day,
                                 const std::string& end_date) {
  if (is_blank(end_day)) return insertion_date;
  // The first five characters drop the year of the start date: 06-15-25 and 06-20-25 become "06-15
  // to 06-20-25", whose 17 characters just fill the column.
  return insertion_date.substr(0, 5) + " to " + end_date;
}

FilledLine::FilledLine(std::string_view picture) : picture_(picture), places_(picture_.fixed_places()) {
  std::vector<PictureValue> values;
  for (const Picture::Place& place : places_) values.push_back(place.number ? PictureValue(0) : PictureValue(""));
  blank_ = picture_.format(values);
  for (const Picture::Place& place : places_) {
    // Every field has its place (none after a & field), and a & field ends
    // the picture.
    if (place.column + place.width > blank_.size() || (place.whole && place.column != blank_.size()))
      throw std::logic_error("picture \"" + picture_.text() + "\" has a field of no fixed column");
    blank_.replace(place.column, place.width, place.width, ' ');
  }
}

void FilledLine::fill_text(char* at, size_t i, std::string_view text) const {
  const Picture::Place& place = places_.at(i);
  if (place.whole) throw std::logic_error("the & field of picture \"" + picture_.text() + "\" is not filled in place");
  const size_t n = std::min(text.size(), place.width);
  std::memcpy(at + place.column, text.data(), n);
  std::memset(at + place.column + n, ' ', place.width - n);
}

bool FilledLine::fill_number(char* at, size_t i, double number) const {
  const Picture::Place& place = places_.at(i);
  return Picture::fill_number(at + place.column, place, number);
}

// in_order holds pointers to this object's own members, so a copy would still point into the
// original. A file added to the struct also needs its place in this array, whose order is the
// order of opening and closing.
ClosingFiles::ClosingFiles(Frame& f)
    : moinsert(f, moinsert::layout),
      moprtext(f, moprtext::layout),
      mopubl(f, mopubl::layout),
      client(f, client::layout),
      advendor(f, advendor::layout),
      moioctrl(f, moioctrl::layout),
      mocamp(f, mocamp::layout),
      moprod(f, moprod::layout),
      in_order{&moinsert, &moprtext, &mopubl, &client, &advendor, &moioctrl, &mocamp, &moprod} {}

ClosingList::ClosingList(Frame& f, ClosingFiles& files, const ClosingSelection& selection)
    : f_(f),
      files_(files),
      selection_(selection),
      status_(f, {.row = status_line_row}, [](const std::array<char, 24>& shown) {
        static const Picture status(status_picture);
        return status.format({shown_field(shown, moinsert::client_code), shown_field(shown, moinsert::media_type),
                              shown_field(shown, moinsert::vendor_code),
                              shown_field(shown, moinsert::publication_code)});
      }) {
  for (int yy = 0; yy < 100; ++yy) {
    const char text[2] = {static_cast<char>('0' + yy / 10), static_cast<char>('0' + yy % 10)};
    years_[yy] = full_year(std::string_view(text, 2), this_year_);
  }
  // DUEDATES lists only to a cut-off that is a date (refused before).
  cutoff_ordinal_ =
      read_closing_date(selection_.thru_month + selection_.thru_day + selection_.thru_year, years_).ordinal;
}

std::string ClosingList::date(std::string_view month, std::string_view day, std::string_view year) const {
  return date_text(month, day, year, f_.options.date_order);
}

ListEnd ClosingList::print() {
  std::string company = company_name(f_.ctx.system_options);
  const std::string cutoff = date(selection_.thru_month, selection_.thru_day, selection_.thru_year);
  heading_ = build_report_heading(title_text + cutoff, 1, "MO", company, heading_line_width);
  page_line_1_ = FilledLine(heading_.line_1);
  run_date_ = heading_date();
  run_time_ = heading_time();
  // The first page is printed even when nothing will be listed.
  start_page();

  show_print_prompt(f_);
  show_status_display();

  FileAccess& moinsert = files_.moinsert;
  moinsert.rec.blank();
  moinsert.rec.set(moinsert::client_code, selection_.client_code);
  int status = moinsert.get_ge(0);
  bool accepted = status == 0 && accepts();
  while (status == 0 && !end_) {
    status_.show([&](std::array<char, 24>& shown) {
      std::memcpy(shown.data(), moinsert.rec.whole().data(), shown.size());
    });
    if (accepted) {
      const Record& ins = moinsert.rec;
      group_totals(ins.view(moinsert::client_code), ins.view(moinsert::vendor_code),
                   ins.view(moinsert::publication_code));
      look_up_masters(ins);
      list_insertion(ins);
    }
    status = moinsert.get_next(0);
    accepted = status == 0 && accepts();
  }
  end_of_report();
  return terminated_ ? ListEnd::terminated : ListEnd::finished;
}

bool ClosingList::accepts() {
  poll_print_keys(f_);
  if (f_.stop_requested) {
    terminated_ = true;
    end_ = true;
    return false;
  }
  const Record& ins = files_.moinsert.rec;
  if (ins.view(moinsert::material_status) == "N") return false;
  // No closing date, or one that cannot be read, is listed: only a date is
  // compared with the cut-off (a real date, checked before the run). The
  // line of a listed insertion takes its kind from here.
  closing_ = read_closing_date(closing_date_text(ins), years_);
  if (closing_.kind == ClosingDate::date && closing_.ordinal > cutoff_ordinal_) return false;
  if (order_printed(ins)) return false;
  if (selection_.unrestricted()) return true;
  if (!is_blank(selection_.client_code)) {
    const std::string_view client = ins.view(moinsert::client_code);
    if (client < selection_.client_code) return false;
    if (client > selection_.client_code) {
      end_ = true;
      return false;
    }
  }
  if (!is_blank(selection_.vendor_code) && ins.view(moinsert::vendor_code) != selection_.vendor_code) return false;
  return true;
}

// Whether the insertion's order has been printed: its control record is on
// file. Kept by the control record's whole key, so that another client's
// order of the same number is looked up on its own.
bool ClosingList::order_printed(const Record& ins) {
  const std::string_view number = ins.view(moinsert::order_number);
  if (is_blank(number)) return false;
  const std::string_view text_key = std::string_view(ins.whole()).substr(0, order_text_key_length);
  const std::string_view last = last_control_key_;
  if (last.size() == text_key.size() + number.size() && last.starts_with(text_key) && last.ends_with(number))
    return last_control_found_;
  Record& ctrl = files_.moioctrl.rec;
  ctrl.set(moioctrl::client_code, ins.view(moinsert::client_code));
  ctrl.set(moioctrl::media_type, ins.view(moinsert::media_type));
  ctrl.set(moioctrl::vendor_code, ins.view(moinsert::vendor_code));
  ctrl.set(moioctrl::publication_code, ins.view(moinsert::publication_code));
  ctrl.set(moioctrl::reservation_number, ins.view(moinsert::reservation_number));
  ctrl.set(moioctrl::order_number, number);
  last_control_found_ = files_.moioctrl.get_equal(0) == 0;
  last_control_key_.assign(text_key).append(number);
  return last_control_found_;
}

void ClosingList::group_totals(std::string_view client, std::string_view vendor, std::string_view publication) {
  if (!current_.client.empty()) {
    if (client != current_.client) {
      print_totals(3);
    } else if (vendor != current_.vendor) {
      print_totals(2);
    } else if (publication != current_.publication) {
      print_totals(1);
    } else {
      return;
    }
  }
  current_.client.assign(client);
  current_.vendor.assign(vendor);
  current_.publication.assign(publication);
}

// The totals of a change: k = 3 client, 2 vendor, 1 publication. The totals
// printed are set to 0.
void ClosingList::print_totals(int k) {
  static const Picture total_line(total_line_picture);
  print_line(f_, totals_rule);
  ++line_count_;
  page_test(k);
  print_formatted(total_line, {current_.client, current_.vendor, current_.publication, publication_total_});
  ++line_count_;
  publication_total_ = 0;
  if (k >= 2) {
    print_formatted(total_line, {current_.client, current_.vendor, "", vendor_total_});
    ++line_count_;
    vendor_total_ = 0;
  }
  if (k == 3) {
    print_formatted(total_line, {current_.client, "", "", client_total_});
    ++line_count_;
    client_total_ = 0;
  }
}

// Each name is read when its code differs from the one its buffer holds: a
// code read again would find the same record (or the same lookup mark).
void ClosingList::look_up_masters(const Record& ins) {
  const std::string_view client_code = ins.view(moinsert::client_code);
  if (files_.client.rec.view(client::client_code) != client_code) {
    files_.client.rec.set(client::client_code, client_code);
    files_.client.get_equal(0);
  }
  const std::string_view vendor_code = ins.view(moinsert::vendor_code);
  if (files_.advendor.rec.view(advendor::vendor_code) != vendor_code) {
    files_.advendor.rec.set(advendor::vendor_code, vendor_code);
    files_.advendor.get_equal(0);
  }
  Record& publication = files_.mopubl.rec;
  const std::string_view publication_code = ins.view(moinsert::publication_code);
  if (publication.view(mopubl::vendor_code) != vendor_code ||
      publication.view(mopubl::publication_code) != publication_code) {
    publication.set(mopubl::vendor_code, vendor_code);
    publication.set(mopubl::publication_code, publication_code);
    if (!publication.is_blank(mopubl::publication_code)) files_.mopubl.get_equal(0);
  }
}

void ClosingList::list_insertion(const Record& ins) {
  ++listed_;
  bool client_headed = false;
  if (ins.view(moinsert::client_code) != last_client_heading_) {
    client_heading();
    client_headed = true;
  }
  if (client_headed || ins.view(moinsert::vendor_code) != last_vendor_heading_vendor_ ||
      ins.view(moinsert::publication_code) != last_vendor_heading_publication_)
    vendor_heading();
  if (std::string_view(ins.whole()).substr(0, order_text_key_length) != last_order_block_key_) order_block(ins);
  // Both read once, for the amount and for the line.
  times_ = read_stored_number(ins.view(moinsert::times));
  rate_ = read_stored_number(ins.view(moinsert::rate));
  const double times = times_.read ? times_.value() : ins.number(moinsert::times);
  const double amount = times * (rate_.read ? rate_.value() : ins.number(moinsert::rate));
  insertion_lines(ins, times, amount);

  publication_total_ += amount;
  vendor_total_ += amount;
  client_total_ += amount;
  grand_total_ += amount;
}

void ClosingList::client_heading() {
  static const Picture heading(client_heading_picture);
  page_test(6);
  const Record& c = files_.client.rec;
  print_line(f_, "");
  print_formatted(heading, {c.view(client::client_code), c.view(client::client_name)});
  print_line(f_, client_underline);
  line_count_ += 3;
  last_client_heading_.assign(c.view(client::client_code));
}

void ClosingList::vendor_heading() {
  static const Picture heading(vendor_heading_picture);
  page_test(4);
  const Record& v = files_.advendor.rec;
  const Record& p = files_.mopubl.rec;
  print_line(f_, "");
  print_formatted(heading, {v.view(advendor::vendor_code), v.view(advendor::vendor_name)});
  if (!p.is_blank(mopubl::publication_code)) {
    print_formatted(heading, {p.view(mopubl::publication_code), p.view(mopubl::publication_name)});
    ++line_count_;
  }
  print_line(f_, vendor_underline);
  line_count_ += 3;
  last_vendor_heading_vendor_.assign(v.view(advendor::vendor_code));
  last_vendor_heading_publication_.assign(p.view(mopubl::publication_code));
}

// The order text of the insertion's reservation. Printed again whenever the
// order text's key changes, not only its SR#: the same SR# under another
// client, media type, vendor or publication is another order text.
void ClosingList::order_block(const Record& ins) {
  static const FilledLine line_1(order_line_1_picture);
  static const FilledLine line_2(order_line_2_picture);
  last_order_block_key_.assign(ins.whole(), 0, order_text_key_length);
  const Record& t = files_.moprtext.rec;
  if (!read_order_text(ins)) {
    // Two lines like any other item, so that they never run past the page.
    page_test(2);
    print_line(f_, missing_order_text_line);
    print_line(f_, "");
    line_count_ += 2;
    return;
  }

  const Field remarks[] = {moprtext::remarks_1, moprtext::remarks_2, moprtext::remarks_3,
                           moprtext::remarks_4, moprtext::remarks_5, moprtext::remarks_6};
  bool remark_given[std::size(remarks)];
  const bool market_given = !blank(t.view(moprtext::market));
  int n = 3 + (market_given ? 1 : 0);
  for (Field field : {moprtext::product_code, moprtext::campaign_code}) {
    if (!blank(t.view(field))) ++n;
  }
  for (size_t i = 0; i < std::size(remarks); ++i) {
    remark_given[i] = !blank(t.view(remarks[i]));
    if (remark_given[i]) ++n;
  }
  page_test(n);

  print_line(f_, "");
  print_filled(line_1, {ins.view(moinsert::reservation_number), ins.view(moinsert::media_type)});
  print_filled(line_2, {order_type_view(t.view(moprtext::order_type)),
                        billing_level_view(t.view(moprtext::billing_level))});
  line_count_ += 3;

  if (!blank(t.view(moprtext::campaign_code))) {
    const std::string_view name =
        code_name(campaign_names_, files_.mocamp, {mocamp::client_code, mocamp::campaign_code, mocamp::campaign_name},
                  t.view(moprtext::client_code), t.view(moprtext::campaign_code));
    text_.assign(t.view(moprtext::campaign_code)).append(1, ' ').append(name);
    order_text_line("Camp:", text_);
  }
  if (!blank(t.view(moprtext::product_code))) {
    const std::string_view name =
        code_name(product_names_, files_.moprod, {moprod::client_code, moprod::product_code, moprod::product_name},
                  t.view(moprtext::client_code), t.view(moprtext::product_code));
    text_.assign(t.view(moprtext::product_code)).append(1, ' ').append(name);
    order_text_line("Prod:", text_);
  }
  if (market_given) order_text_line("Mrkt:", t.view(moprtext::market));
  std::string_view label = "Rmks:";
  for (size_t i = 0; i < std::size(remarks); ++i) {
    if (!remark_given[i]) continue;
    order_text_line(label, t.view(remarks[i]));
    label = "";
  }
  print_line(f_, "");
  ++line_count_;
}

// The order text of the insertion (MOPRTEXT key 0: the insertion's first
// 29 characters) into the file's record; false when there is none. The
// insertions come in that key's order, so the order texts are read along
// it in step with them: the next order text is most often the one wanted,
// and reading on to it costs a fraction of a keyed read. A keyed read
// finds it when it is further on, and tells every order text that is not
// on file (so that one stored meanwhile by another station is found as a
// keyed read would find it).
bool ClosingList::read_order_text(const Record& ins) {
  static_assert(moprtext::reservation_number.position + moprtext::reservation_number.width - 1 ==
                order_text_key_length);
  FileAccess& file = files_.moprtext;
  Record& t = file.rec;
  const std::string_view wanted = std::string_view(ins.whole()).substr(0, order_text_key_length);
  const auto key = [&] { return std::string_view(t.whole()).substr(0, order_text_key_length); };
  constexpr int steps = 4;  // read on at most this far before a keyed read
  for (int step = 0; text_walk_ && step < steps; ++step) {
    if (file.get_next(0) != 0) break;
    const int c = key().compare(wanted);
    if (c == 0) return true;
    if (c > 0) break;
  }
  t.set(moprtext::client_code, ins.view(moinsert::client_code));
  t.set(moprtext::media_type, ins.view(moinsert::media_type));
  t.set(moprtext::vendor_code, ins.view(moinsert::vendor_code));
  t.set(moprtext::publication_code, ins.view(moinsert::publication_code));
  t.set(moprtext::reservation_number, ins.view(moinsert::reservation_number));
  text_walk_ = file.get_ge(0) == 0;
  return text_walk_ && key() == wanted;
}

// The picture's label field filled in place, the text after it.
void ClosingList::order_text_line(std::string_view label, std::string_view text) {
  const FilledLine& line = order_text_line_;
  line_.assign(line.blank());
  line.fill_text(line_.data(), 0, label);
  line_.append(text).append(line_end);
  print_ended_line(f_, line_);
  ++line_count_;
}

// The name of a campaign or product of a client, blank when it is not on
// file. Each name looked up is kept for the orders that follow, at most
// names_kept of them (then they are looked up afresh): a client's orders
// name the same few again and again.
std::string_view ClosingList::code_name(CodeNames& kept, FileAccess& file, const CodeFields& fields,
                                        std::string_view client_code, std::string_view code) {
  key_.assign(client_code).append(code);
  if (const auto found = kept.find(key_); found != kept.end()) return found->second;
  Record& r = file.rec;
  r.set(fields.client, client_code);
  r.set(fields.code, code);
  if (file.get_equal(0) != 0) r.blank();
  if (kept.size() >= names_kept) kept.clear();
  return kept.emplace(key_, r.get(fields.name)).first->second;
}

// The four lines are made one after the other in block_, each with its CR
// LF, and printed as four write statements of its parts.
void ClosingList::insertion_lines(const Record& ins, double times, double amount) {
  page_test(detail_size);
  block_.clear();
  first_insertion_line(ins, times, amount);
  size_t ends[detail_size];
  ends[0] = block_.size();
  const auto filled = [&](const FilledLine& line, std::initializer_list<std::string_view> texts) {
    const size_t at = block_.size();
    block_.append(line.blank());
    char* p = block_.data() + at;
    size_t i = 0;
    for (std::string_view text : texts) line.fill_text(p, i++, text);
    block_.append(line_end);
  };
  filled(insertion_line_2_, {ins.view(moinsert::ad_number), ins.view(moinsert::caption)});
  ends[1] = block_.size();
  filled(insertion_line_3_, {ins.view(position_field)});
  ends[2] = block_.size();
  block_.append(line_end);
  ends[3] = block_.size();
  const std::string_view lines(block_);
  size_t from = 0;
  for (size_t end : ends) {
    print_ended_line(f_, lines.substr(from, end - from));
    from = end;
  }
  line_count_ += detail_size;
}

// Closing date, insertion date(s) (the end date only when there is one to
// show), space, colour, bleed, times and amount; an insertion whose closing
// date is no date is marked.
void ClosingList::first_insertion_line(const Record& ins, double times, double amount) {
  const int order = f_.options.date_order;
  char closing[16];
  const std::string_view closing_text(closing, put_date(closing, ins.view(moinsert::closing_month),
                                                        ins.view(moinsert::closing_day),
                                                        ins.view(moinsert::closing_year), order));
  char dates[40];
  size_t dates_size = put_date(dates, ins.view(moinsert::insertion_month), ins.view(moinsert::insertion_day),
                               ins.view(moinsert::insertion_year), order);
  const std::string_view end_day = ins.view(moinsert::end_day);
  if (!blank(end_day)) {
    // insertion_dates_text: the first five characters, " to ", the end date.
    std::memcpy(dates + 5, " to ", 4);
    dates_size = 9 + put_date(dates + 9, ins.view(moinsert::end_month), end_day, ins.view(moinsert::end_year), order);
  }
  const std::string_view dates_text(dates, dates_size);
  char space[64];
  const std::string_view space_shown(
      space, put_space_text(space, ins.view(moinsert::space_code), ins.view(moinsert::columns),
                            ins.view(moinsert::depth), ins.view(moinsert::depth_unit)));
  const std::string_view bleed = ins.view(moinsert::bleed) == "Y" ? "Bleed" : "";

  const FilledLine& line = insertion_line_1_;
  const size_t at = block_.size();
  block_.append(line.blank());
  char* p = block_.data() + at;
  size_t i = 0;
  for (std::string_view text : {closing_text, dates_text, space_shown, ins.view(moinsert::color_code), bleed})
    line.fill_text(p, i++, text);
  const Picture::Place& times_place = line.place(i);
  const Picture::Place& amount_place = line.place(i + 1);
  const bool fit = fill_times_and_amount(p + times_place.column, times_place, p + amount_place.column, amount_place,
                                         times_, rate_) ||
                   (line.fill_number(p, i, times) && line.fill_number(p, i + 1, amount));
  if (!fit) {
    // A number too wide for its field: the picture marks it and moves the rest.
    line.picture().format_to(line_, {closing_text, dates_text, space_shown, ins.view(moinsert::color_code), bleed,
                                     times, amount});
    block_.resize(at);
    block_.append(line_);
    p = block_.data() + at;
  }
  if (closing_.kind == ClosingDate::unreadable)
    std::memcpy(p, unreadable_date_mark.data(), std::min(unreadable_date_mark.size(), block_.size() - at));
  block_.append(line_end);
}

void ClosingList::end_of_report() {
  if (terminated_) {
    print_codes(f_, printing_terminated_line);
  } else if (listed_ > 0) {
    group_totals(end_of_list_client, "", "");
    // The grand total and the empty line before it are kept on the page.
    page_test(2);
    print_line(f_, "");
    static const Picture grand_total(grand_total_picture);
    print_formatted(grand_total, {grand_total_});
    line_count_ += 2;
  } else {
    print_line(f_, no_records_line);
  }
  print_codes(f_, f_.ctx.normal_print_codes);
  print_line(f_, f_.ctx.page_eject_codes);
}

void ClosingList::start_page() {
  if (page_ > 0) print_codes(f_, f_.ctx.page_eject_codes);
  print_line(f_, f_.ctx.normal_print_codes);
  ++page_;
  line_count_ = 10;
  // Heading line 1: the run date and time and the page number.
  line_.assign(page_line_1_.blank());
  page_line_1_.fill_text(line_.data(), 0, run_date_);
  page_line_1_.fill_text(line_.data(), 1, run_time_);
  if (!page_line_1_.fill_number(line_.data(), 2, page_))
    page_line_1_.picture().format_to(line_, {run_date_, run_time_, page_});
  print_line(f_, line_);
  print_line(f_, heading_.line_2);
  print_line(f_, "");
  static const Picture criteria(criteria_picture);
  if (!is_blank(selection_.client_code)) {
    print_formatted(criteria, {"client", selection_.client_code});
    ++line_count_;
  }
  if (!is_blank(selection_.vendor_code)) {
    print_formatted(criteria, {"vendor", selection_.vendor_code});
    ++line_count_;
  }
  print_line(f_, "");
  print_line(f_, "");
  print_line(f_, column_heads_1);
  print_line(f_, column_heads_2);
  print_line(f_, column_rule);
}

void ClosingList::page_test(int lines) {
  if (line_count_ + lines > page_length) start_page();
}

void ClosingList::show_status_display() {
  set_highlight(f_);
  show_message(f_, status_title_row, status_title);
  put_text(f_, status_title_row + 1, 1, blank_line);
  put_text(f_, status_heads_row, 1, status_heads);
  set_normal(f_);
}

void ClosingList::print_filled(const FilledLine& line, std::initializer_list<std::string_view> texts) {
  line_.assign(line.blank());
  size_t i = 0;
  for (std::string_view text : texts) line.fill_text(line_.data(), i++, text);
  line_.append(line_end);
  print_ended_line(f_, line_);
}

void ClosingList::print_formatted(const Picture& picture, std::initializer_list<PictureValue> values) {
  picture.format_to(line_, values);
  print_line(f_, line_);
}

}  // namespace orbix::closing
