// The printed insertion calendar (calendar/calendar_report.h).
#include "calendar/calendar_report.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_output.h"
#include "frame/text.h"

namespace orbix::calendar {

namespace {

// Turns the current group's names and the insertions handed in one by one into printed lines, and
// counts those lines against the page length. The caller fills `names`, prints the headings, and
// calls `enter` for each insertion, which gathers cell texts, times and amounts by month.
// `row_block` then prints the gathered row and empties its month cells, so it has to run before
// the first insertion of another row is entered. The same `enter` calls feed the client, media
// type, campaign and product totals, which last over many rows until their own total is printed or
// cleared. Items that check for room do so before printing and call `start_page` when they do not
// fit.
constexpr int label_width = 35;
constexpr int heading_line_width = 128, client_line_width = 131;
constexpr int row_block_lines = 7;

// A text field of `width` (2 or more) characters in a picture: backslash,
// blanks, backslash.
std::string text_field(int width) {
  // The width counts both backslashes, so 4 gives two blanks between two backslashes.
  std::string field(static_cast<size_t>(width), ' ');
  field.front() = '\\';
  field.back() = '\\';
  return field;
}

// 29 blanks and a word of 6 characters make up the 35 of the label; a word of another length would
// shift the month cells of its line.
const std::string label_blanks(29, ' ');

// A picture text: `before`, a text field of `width`, `after`.
std::string with_field(std::string_view before, int width, std::string_view after) {
  std::string text(before);
  text += text_field(width);
  text += after;
  return text;
}

// Both pictures are seven characters wide, so the columns stay aligned whichever is taken.
// Negative amounts fall under the first test and print blank as well. In a row 999,999.60 already
// takes the picture without the comma, while 999,999 still prints with it.
std::string amount_cell(double amount, bool in_row) {
  if (amount < 0.01) return std::string(cell_width, ' ');
  const bool wide = in_row ? amount > 999999 : amount >= 1000000;
  static const Picture wide_cell("#######");
  static const Picture cell("###,###");
  return (wide ? wide_cell : cell).format({amount});
}

}  // namespace

// `n_` is counted from the member `months_`, not from the parameter, which has been moved from by
// then. This relies on `months_` being declared before `n_` in the class, since members are
// initialised in declaration order.
CalendarReport::CalendarReport(Frame& f, const CalendarSelection& selection, std::vector<std::string> months,
                               int this_year)
    : f_(f),
      selection_(selection),
      months_(std::move(months)),
      n_(static_cast<int>(months_.size())),
      this_year_(this_year),
      run_date_(heading_date().substr(0, 7)),
      run_time_(heading_time()) {
  std::string company = company_name(f.ctx.system_options);
  heading_ = build_report_heading("INSERTION CALENDAR", 1, "MO", company, heading_line_width);
  pictures_ = Pictures{
      .heading_line_1 = Picture(heading_.line_1),
      .client = Picture(with_field("Client:   ", 4, with_field(" ", 32, ""))),
      .media_type = Picture(text_field(label_width)),
      .campaign = Picture(with_field("Camp: ", 29, "")),
      .product = Picture(with_field("Prod: ", 29, "")),
      .row_name = Picture(with_field("  ", 26, " Ad _#  ")),
      .circulation = Picture("   Circ:     #,###,###,###   Color "),
      .first_close = Picture(with_field("   First close:   ", 8, "   Day(s)")),
      .total_times = Picture("   Total times:      ####x   Times "),
      .total_amount = Picture(selection_.billed ? "   Total amt:  $$#,###,###   Amount"
                                                : "   Total gross:$$#,###,###   Gross "),
      .total = Picture(with_field("Tot: ", 19, "$$#,###,###")),
  };
  const std::string sep(1, selection_.separator);
  column_rule_ = std::string(label_width, '-') + sep;
  solid_rule_ = std::string(label_width, '-') + sep;
  column_heading_ = "Type/Publication/Camp/Prod/Totals   ";
  for (const std::string& m : months_) {
    column_rule_ += std::string(cell_width, '-') + sep;
    // Eight dashes match a cell of 7 and its separator, so both rules end in the same column: with
    // twelve months 35 + 1 + 12 * 8 = 132.
    solid_rule_ += std::string(8, '-');
    // A month is held as year then month: "9603" gives "Mar 96" and two blanks, 8 characters like
    // a cell with its separator.
    column_heading_ += month_abbrev(m.substr(2, 2), month_table_mixed) + " " + m.substr(0, 2) + "  ";
    empty_columns_ += std::string(cell_width, ' ') + sep;
  }
  // Gives the cell and total vectors their size; `enter` indexes them without checking.
  clear_cells();
}

void CalendarReport::start() { print_line(f_, f_.ctx.wide_print_codes); }

void CalendarReport::finish() {
  print_line(f_, f_.ctx.normal_print_codes);
  print_line(f_, f_.ctx.page_eject_codes);
}

void CalendarReport::terminated() { print_line(f_, printing_terminated_line); }

// ------------------------------------------------------------ month cells

void CalendarReport::clear_cells() {
  // One more than the months, because month columns count from 1 and index 0 is kept for sums.
  const size_t columns = static_cast<size_t>(n_) + 1;
  const std::string blank(cell_width, ' ');
  cells_.ad.assign(columns, blank);
  cells_.space.assign(columns, blank);
  cells_.color.assign(columns, blank);
  cells_.days.assign(columns, blank);
  // Column 0 runs on over the rows of a publication.
  cells_.amount.resize(columns, 0);
  cells_.times.resize(columns, 0);
  std::fill(cells_.amount.begin() + 1, cells_.amount.end(), 0.0);
  std::fill(cells_.times.begin() + 1, cells_.times.end(), 0);
  // Only the first call has an effect here. Later calls find the size already right and leave the
  // sums alone, as these totals go on over many rows.
  for (auto* totals : {&client_totals_, &media_totals_, &campaign_totals_, &product_totals_})
    totals->resize(columns, 0);
}

// `column` must lie between 1 and the number of months; it is not checked, and 0 would land in the
// publication's running total. Texts are replaced by each insertion while amounts and times add
// up: 100 and then 250 in one month show as 350.
void CalendarReport::enter(int column, const Record& w, double amount) {
  const size_t i = static_cast<size_t>(column);
  cells_.ad[i] = ad_cell(w);
  // Once the list is full, further numbers are not looked at. A number met again keeps the caption
  // of its first insertion.
  if (!w.is_blank(moica::ad_number) && ads_.size() < max_listed_ads) {
    std::string number = w.get(moica::ad_number);
    if (!listed_ad_numbers_.contains(number)) {
      std::string caption = w.get(moica::caption);
      // For an all-blank caption the search gives npos, and npos + 1 wraps to 0, so the whole text
      // is erased.
      caption.erase(caption.find_last_not_of(' ') + 1);
      // The set takes its copy first, because the next line moves the number away.
      listed_ad_numbers_.insert(number);
      ads_.push_back({std::move(number), std::move(caption)});
    }
  }
  // Space code, columns, depth and depth unit lie side by side.
  static_assert(moica::columns.position == moica::space_code.position + moica::space_code.width &&
                moica::depth.position == moica::columns.position + moica::columns.width &&
                moica::depth_unit.position == moica::depth.position + moica::depth.width);
  space_key_.assign(w.view({"space", moica::space_code.position,
                            moica::depth_unit.position + moica::depth_unit.width - moica::space_code.position}));
  auto cached = space_cells_.find(space_key_);
  if (cached == space_cells_.end()) {
    // Emptied before the insertion, not after, so that `cached`, taken from `emplace`, still
    // points at a live entry.
    if (space_cells_.size() >= 1024) space_cells_.clear();
    cached = space_cells_.emplace(space_key_, space_cell(w)).first;
  }
  cells_.space[i] = cached->second;
  cells_.color[i] = color_cell(w);
  cells_.days[i] = days_cell(w);
  cells_.amount[i] += amount;
  cells_.times[i] += static_cast<int>(std::lround(w.number(moica::times)));
  if (!w.is_blank(moica::closing_month)) {
    const std::string_view yy = w.view(moica::closing_year), mm = w.view(moica::closing_month),
                           dd = w.view(moica::closing_day);
    // Only a strictly earlier date replaces the one kept. The parts are stored as strings of their
    // own, since the views look into the caller's record.
    if (!earliest_close_ ||
        compare_dates(yy, mm, dd, earliest_close_->yy, earliest_close_->mm, earliest_close_->dd, this_year_) < 0)
      earliest_close_ = ClosingDate{std::string(yy), std::string(mm), std::string(dd)};
  }
  // All four totals are fed whatever the sequence. Their index 0 stays untouched here;
  // `total_line` works it out.
  for (auto* totals : {&client_totals_, &media_totals_, &campaign_totals_, &product_totals_})
    (*totals)[i] += amount;
}

// ------------------------------------------------------------ page and headings

void CalendarReport::start_page() {
  if (page_number_ > 0) print_line(f_, f_.ctx.page_eject_codes);
  // Set outright rather than added up. With nothing but row blocks on the page, seven of them
  // reach 10 + 7 * 7 = 59, and an eighth starts a new page.
  line_count_ = 10;
  print_line(f_, f_.ctx.wide_print_codes);
  ++page_number_;
  // This overwrites `line_`, so a caller must make its room check before it begins to build its
  // own line there.
  pictures_.heading_line_1.format_to(line_, {run_date_, run_time_, page_number_});
  print_line(f_, line_);
  print_line(f_, heading_.line_2);
  print_line(f_, "");
  print_line(f_, client_line());
  print_line(f_, "");
  print_line(f_, "");
  print_line(f_, column_heading_);
  print_line(f_, column_rule_);
}

std::string CalendarReport::client_line() const {
  std::string text = pictures_.client.format({names.client_code, names.client_name});
  const char* name = by_media_type()     ? "Media type"
                     : campaigns_first() ? "Campaign, Product, Media type"
                                         : "Product, Campaign, Media type";
  // Label and name end together in the last column of the line.
  const std::string sequence = std::string("Sequence: ") + name;
  // For "Sequence: Media type", 20 characters long, the client part is padded, or cut, to 131 - 20
  // = 111.
  text.resize(client_line_width - sequence.size(), ' ');
  return text + sequence;
}

void CalendarReport::heading_line(const Picture& label_picture, const std::string& name) {
  if (line_count_ + 1 > calendar_page_length) start_page();
  label_picture.format_to(line_, {name});
  line_ += selection_.separator;
  line_ += empty_columns_;
  print_line(f_, line_);
  ++line_count_;
  // The rule is put off to the next row block, so that campaign, product and media type headings
  // in succession share a single one.
  pending_rule_ = true;
}

void CalendarReport::media_type_heading() {
  heading_line(pictures_.media_type, names.media_type_name);
  headed_media_type_ = names.media_type;
}

void CalendarReport::campaign_heading() {
  if (!is_blank(names.campaign)) heading_line(pictures_.campaign, names.campaign_name);
}

void CalendarReport::product_heading() {
  if (!is_blank(names.product)) heading_line(pictures_.product, names.product_name);
}

// ------------------------------------------------------------ row block

void CalendarReport::append_cells(std::string& line, const std::vector<std::string>& texts) const {
  for (int i = 1; i <= n_; ++i) {
    line += texts[static_cast<size_t>(i)];
    line += selection_.separator;
  }
}

void CalendarReport::append_amount_cells(std::string& line, const std::vector<double>& amounts, bool in_row) const {
  for (int i = 1; i <= n_; ++i) {
    line += amount_cell(amounts[static_cast<size_t>(i)], in_row);
    line += selection_.separator;
  }
}

void CalendarReport::row_block(bool closing_row) {
  if (pending_rule_) {
    print_line(f_, solid_rule_);
    ++line_count_;
    pending_rule_ = false;
  }
  // A page started here does not repeat the media type heading, because the type still counts as
  // headed.
  if (line_count_ + row_block_lines > calendar_page_length) start_page();
  if (headed_media_type_ != names.media_type) media_type_heading();

  // Each line: its label (a picture or blanks and a word), the separator, the cells.
  std::string& line = line_;
  const auto label = [&](std::string_view word) {
    line.assign(label_blanks);
    line += word;
  };
  pictures_.row_name.format_to(line, {names.row == 1 ? std::string_view(names.publication_name) : ""});
  line += selection_.separator;
  append_cells(line, cells_.ad);
  print_line(f_, line);
  label("Space ");
  line += selection_.separator;
  append_cells(line, cells_.space);
  print_line(f_, line);
  if (names.circulation == 0 || names.row > 1) {
    label("Color ");
  } else {
    pictures_.circulation.format_to(line, {names.circulation});
  }
  line += selection_.separator;
  append_cells(line, cells_.color);
  print_line(f_, line);
  if (closing_row) {
    std::string date(8, ' ');
    if (earliest_close_) {
      const ClosingDate& d = *earliest_close_;
      date = f_.options.date_order == 0 ? d.dd + "/" + d.mm + "/" + d.yy : d.mm + "/" + d.dd + "/" + d.yy;
    }
    // Reset only on a closing row, as the date is the earliest over all rows of the publication.
    earliest_close_.reset();
    pictures_.first_close.format_to(line, {date});
  } else {
    label("Day(s)");
  }
  line += selection_.separator;
  append_cells(line, cells_.days);
  print_line(f_, line);

  // Runs for every row, closing or not, and before the label that prints it: rows of 3 and 4 times
  // give 7 on the closing row. The amounts below follow the same pattern.
  for (int i = 1; i <= n_; ++i) cells_.times[0] += cells_.times[static_cast<size_t>(i)];
  if (closing_row) {
    pictures_.total_times.format_to(line, {cells_.times[0]});
    cells_.times[0] = 0;
  } else {
    label("Times ");
  }
  line += selection_.separator;
  static const Picture times_cell("######x");
  for (int i = 1; i <= n_; ++i) {
    const int t = cells_.times[static_cast<size_t>(i)];
    if (t != 0) {
      line += times_cell.format({t});
    } else {
      line.append(cell_width, ' ');
    }
    line += selection_.separator;
  }
  print_line(f_, line);

  for (int i = 1; i <= n_; ++i) cells_.amount[0] += cells_.amount[static_cast<size_t>(i)];
  if (closing_row) {
    pictures_.total_amount.format_to(line, {cells_.amount[0]});
    cells_.amount[0] = 0;
  } else {
    label(selection_.billed ? "Amount" : "Gross ");
  }
  line += selection_.separator;
  append_amount_cells(line, cells_.amount, true);
  print_line(f_, line);
  print_line(f_, column_rule_);
  line_count_ += row_block_lines;
  // Empties the month cells but spares index 0 of amount and times, which carries the
  // publication's sums on to its next row.
  clear_cells();
}

// ------------------------------------------------------------ totals and rules

void CalendarReport::total_line(std::vector<double>& totals, const std::string& name, bool solid_rule) {
  if (line_count_ + 2 > calendar_page_length) start_page();
  // Recomputed from the months at each print: 120 and 80 give 200 in the label. The fill at the
  // end clears the months for the next group.
  totals[0] = 0;
  for (int i = 1; i <= n_; ++i) totals[0] += totals[static_cast<size_t>(i)];
  pictures_.total.format_to(line_, {name, totals[0]});
  line_ += selection_.separator;
  append_amount_cells(line_, totals, false);
  print_line(f_, line_);
  print_line(f_, solid_rule ? solid_rule_ : column_rule_);
  line_count_ += 2;
  std::fill(totals.begin(), totals.end(), 0.0);
}

void CalendarReport::media_type_total() { total_line(media_totals_, names.media_type_name, false); }

void CalendarReport::campaign_total() {
  if (!by_media_type() && !is_blank(names.campaign)) {
    total_line(campaign_totals_, names.campaign_name, true);
  } else {
    // With nothing to print the sums must still go, or a blank campaign's amounts would count
    // towards the next campaign. `product_total` does the same.
    std::fill(campaign_totals_.begin(), campaign_totals_.end(), 0.0);
  }
}

void CalendarReport::product_total() {
  if (!by_media_type() && !is_blank(names.product)) {
    total_line(product_totals_, names.product_name, true);
  } else {
    std::fill(product_totals_.begin(), product_totals_.end(), 0.0);
  }
}

void CalendarReport::client_total() {
  total_line(client_totals_, "Client", false);
  // An unset value differs from every code, even a blank one, so the next client's first row block
  // cannot go without a media type heading.
  headed_media_type_.reset();
  if (!ads_.empty()) print_ad_list();
  ads_.clear();
  listed_ad_numbers_.clear();
}

void CalendarReport::rule_line() {
  // Makes no room check of its own; the line is counted, and the next item that checks takes it
  // into account.
  print_line(f_, solid_rule_);
  ++line_count_;
}

void CalendarReport::blank_line_and_rule() {
  print_line(f_, "");
  print_line(f_, solid_rule_);
  line_count_ += 2;
}

// ------------------------------------------------------------ ad list

void CalendarReport::ad_list_heading() {
  print_line(f_, "Ad No.  Ad Caption");
  print_line(f_, "------- ----------------------------------------");
  line_count_ += 2;
}

void CalendarReport::print_ad_list() {
  std::vector<std::string> numbers;
  std::vector<int> index;
  for (size_t i = 0; i < ads_.size(); ++i) {
    numbers.push_back(ads_[i].number);
    index.push_back(static_cast<int>(i));
  }
  // The positions are sorted along with the numbers, so `index[k]` still leads to the caption
  // belonging to `numbers[k]`, while `ads_` keeps its order of entry.
  sort_texts_with_index(numbers, index);
  if (line_count_ + 2 > calendar_page_length) start_page();
  ad_list_heading();
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (line_count_ > calendar_page_length) {
      start_page();
      ad_list_heading();
    }
    print_line(f_, numbers[k] + " " + ads_[static_cast<size_t>(index[k])].caption);
    ++line_count_;
  }
}

}  // namespace orbix::calendar
