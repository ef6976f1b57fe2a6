// The order page engine (orderpage/order_page.h).
#include "orderpage/order_page.h"

#include <cmath>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_output.h"

namespace orbix::orderpage {

namespace {

int whole(const Record& r, Field field) { return static_cast<int>(std::lround(r.number(field))); }

// The first to last non-blank character of a text.
std::string_view trimmed(std::string_view text) {
  // The result is a view into the caller's text, not a copy, so it is good only as long as that
  // text lives.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

constexpr Field insertion_position = field_named(moinsert::fields, "position");
// An array, so that close_order can find the last filled remark and print the remarks by index;
// the order here is the order on paper.
constexpr std::array<Field, 6> remark_fields = {moprtext::remarks_1, moprtext::remarks_2, moprtext::remarks_3,
                                                moprtext::remarks_4, moprtext::remarks_5, moprtext::remarks_6};

}  // namespace

// Line numbers count from 1, the value begin_page gives the first line of a page. A heading line
// of 0 switches its block off in heading_block.
PageParameters page_parameters(const Record& r) {
  PageParameters p;
  p.first_print_line = whole(r, moparams::first_print_line);
  p.page_length = whole(r, moparams::page_length);
  p.heading1_line = whole(r, moparams::heading1_line);
  p.heading1_texts = {r.get(moparams::heading1_text_1), r.get(moparams::heading1_text_2),
                      r.get(moparams::heading1_text_3), r.get(moparams::heading1_text_4),
                      r.get(moparams::heading1_text_5)};
  p.heading2_line = whole(r, moparams::heading2_line);
  p.heading2_texts = {r.get(moparams::heading2_text_1), r.get(moparams::heading2_text_2),
                      r.get(moparams::heading2_text_3)};
  p.address_block_line = whole(r, moparams::address_block_line);
  p.column_heading_line = whole(r, moparams::column_heading_line);
  p.column_headings = {r.get(moparams::column_heading_1), r.get(moparams::column_heading_2),
                       r.get(moparams::column_heading_3)};
  // The footer is switched by whether the field is blank, not by its value: a blank field means no
  // footer, while a stored 0 means a footer that follows the last line at once, with no empty
  // lines before it.
  p.footer = !r.is_blank(moparams::footer_line);
  p.footer_line = whole(r, moparams::footer_line);
  p.footer_texts = {r.get(moparams::footer_text_1), r.get(moparams::footer_text_2)};
  return p;
}

// Centres on 80 columns after trimming. An odd remainder is split towards the even count: 75
// characters leave 5, half is 2 and stays 2; 73 characters leave 7, half is 3 and becomes 4. A
// text of 80 or more characters gets no blanks and is not cut.
std::string centred_heading(std::string_view text) {
  const std::string_view core = trimmed(text);
  if (core.empty()) return {};
  const int room = 80 - static_cast<int>(core.size());
  int blanks = 0;
  if (room > 0) {
    blanks = room / 2;
    // A half goes to the even number of the two.
    if (room % 2 != 0 && blanks % 2 != 0) ++blanks;
  }
  return std::string(static_cast<size_t>(blanks), ' ') + std::string(core);
}

// Right-aligns the number in 9 characters: prefix "P", number 1234 and letter "B" make "P1234-B",
// with two blanks before it. A blank revision letter drops the dash too, and a text of 9 or more
// characters is returned whole.
std::string display_number(std::string_view prefix, double number, std::string_view revision_letter) {
  // Appended piece by piece: "-" + std::string draws a false -Wrestrict
  // alarm from g++ 12 at -O3.
  std::string text(prefix);
  text += number_text(number);
  const std::string_view letter = trimmed(revision_letter);
  if (!letter.empty()) {
    text += '-';
    text += letter;
  }
  if (text.size() >= 9) return text;
  std::string padded(9 - text.size(), ' ');
  padded += text;
  return padded;
}

// The end month alone decides whether there is a period; without it the text is empty, whatever
// the end day and year hold.
std::string period_text(const Record& ins, int date_order) {
  if (ins.is_blank(moinsert::end_month)) return {};
  return "to " + date_text(ins.get(moinsert::end_month), ins.get(moinsert::end_day), ins.get(moinsert::end_year),
                           date_order);
}

// Without a space code the size is spelled out from columns and depth, where every unit other than
// "I" reads as lines. With a code the description is looked up, and a code that is not on file is
// printed as it stands.
std::string space_text(const Record& ins, FileAccess& mospace) {
  if (ins.is_blank(moinsert::space_code)) {
    return number_text(ins.number(moinsert::columns)) + " columns by " + number_text(ins.number(moinsert::depth)) +
           (ins.get(moinsert::depth_unit) == "I" ? " inches" : " lines");
  }
  mospace.rec.set(mospace::space_code, ins.get(moinsert::space_code));
  if (mospace.get_equal(0) != 0) return ins.get(moinsert::space_code);
  return mospace.rec.get(mospace::space_description);
}

// A colour code that is not on file is printed itself in place of its description, and the bleed
// mark is added in either case.
std::string color_text(const Record& ins, FileAccess& mocolors) {
  mocolors.rec.set(mocolors::color_code, ins.get(moinsert::color_code));
  std::string text = mocolors.get_equal(0) == 0 ? mocolors.rec.get(mocolors::color_description)
                                                 : ins.get(moinsert::color_code);
  if (ins.get(moinsert::bleed) == "Y") text += " Bleed";
  return text;
}

// The pictures are built once here and reused for each line printed. Four of them are built from
// the member style_, which therefore has to be declared before pictures_ in the class.
OrderPage::OrderPage(Frame& f, const OrderStyle& style, const PageParameters& params, OrderFiles files)
    : f_(f),
      style_(style),
      params_(params),
      files_(files),
      pictures_{.first_to = Picture(style_.first_to_line),
                .continued_to = Picture(style_.continued_to_line),
                .address = Picture(style_.address_line),
                .address_date = Picture(style_.address_date_line),
                .attention = Picture(pictures::attention_line),
                .client = Picture(pictures::client_line),
                .market = Picture(pictures::market_line),
                .no_market = Picture(pictures::no_market_line),
                .campaign = Picture(pictures::campaign_line),
                .product = Picture(pictures::product_line),
                .insertion = Picture(pictures::insertion_line),
                .space = Picture(pictures::space_line),
                .color = Picture(pictures::color_line),
                .position = Picture(pictures::position_line),
                .caption = Picture(pictures::caption_line),
                .total_cost = Picture(pictures::total_cost_line),
                .commission = Picture(pictures::commission_line),
                .total_net = Picture(pictures::total_net_line),
                .first_remark = Picture(pictures::first_remark_line),
                .further_remark = Picture(pictures::further_remark_line)} {}

// Sends a line to the printer and, while recording, the same bytes to order_bytes_. It leaves
// line_ alone; text that takes up a counted line of the page must go through print.
void OrderPage::emit_line(std::string_view text) {
  print_line(f_, text);
  if (recording_) order_bytes_.append(text).append(line_end);
}

void OrderPage::emit_codes(std::string_view bytes) {
  print_codes(f_, bytes);
  if (recording_) order_bytes_.append(bytes);
}

// line_ is the number of the line to be printed next, so it moves on only after the line is out.
void OrderPage::print(std::string_view text) {
  emit_line(text);
  ++line_;
}

// line_buffer_ is overwritten by each call, so no value passed in may be a view into it.
void OrderPage::print_formatted(const Picture& picture, std::initializer_list<PictureValue> values) {
  picture.format_to(line_buffer_, values);
  print(line_buffer_);
}

void OrderPage::print_text(std::string_view text) { print(text); }

void OrderPage::advance_to(int n) {
  while (line_ < n) print("");
}

// Blank texts take no line, so the texts after them move up.
void OrderPage::heading_block(int first_line, std::span<const std::string> texts) {
  if (first_line == 0) return;
  advance_to(first_line);
  for (const std::string& t : texts) {
    if (!is_blank(t)) print(centred_heading(t));
  }
}

// Does not touch page_number_, which start_order and page_break keep. line_ has to be set back to
// 1 before the first advance_to, which would otherwise measure from the previous page.
void OrderPage::begin_page() {
  emit_codes(f_.ctx.normal_print_codes);
  ++pages_started_;
  line_ = 1;
  advance_to(params_.first_print_line);
  heading_block(params_.heading1_line, params_.heading1_texts);
  heading_block(params_.heading2_line, params_.heading2_texts);
}

void OrderPage::end_page() {
  footer();
  emit_codes(f_.ctx.page_eject_codes);
}

OrderPage::Footer OrderPage::footer_at(int line) const {
  Footer footer;
  if (!params_.footer) return footer;
  if (is_blank(params_.footer_texts[0]) && is_blank(params_.footer_texts[1])) return footer;
  footer.empty_lines = params_.footer_line > line ? params_.footer_line - line : 0;
  for (const std::string& t : params_.footer_texts) {
    if (!is_blank(t)) footer.texts.push_back(t);
  }
  return footer;
}

void OrderPage::footer() {
  const Footer footer = footer_at(line_);
  for (int i = 0; i < footer.empty_lines; ++i) print("");
  // The footer stands below the page's counted lines.
  for (const std::string& t : footer.texts) emit_line(t);
}

// Call it after close_order and before the next start_order or end_run. The order's last page is
// still open then, so its footer and page eject are added to a copy here; the printer gets its own
// from the later call. Afterwards the recorded bytes are either cleared or already hold the
// footer.
std::string OrderPage::order_document() const {
  std::string bytes = order_bytes_;
  const Footer footer = footer_at(line_);
  for (int i = 0; i < footer.empty_lines; ++i) bytes += line_end;
  for (const std::string& t : footer.texts) bytes.append(t).append(line_end);
  bytes += f_.ctx.page_eject_codes;
  return bytes;
}

void OrderPage::address_block(const std::array<std::string, 3>& address, const std::string& attention) {
  const std::string order_date = [&] {
    const StoredDate d = today_stored();
    return date_text(d.month, d.day, d.year, f_.options.date_order);
  }();
  const bool no_address = is_blank(address[0]) && is_blank(address[1]) && is_blank(address[2]) &&
                          (!style_.attention_counts_as_address || is_blank(attention));
  // The date stands on the second line of the block in every case, so an empty address still takes
  // two lines.
  if (no_address) {
    print("");
    print_formatted(pictures_.address_date, {address[0], order_date});
    return;
  }
  // Blank lines are squeezed out, the others keep their order.
  std::array<std::string, 3> lines;
  size_t n = 0;
  for (const std::string& a : address) {
    if (!is_blank(a)) lines[n++] = a;
  }
  // With only the second and third address lines filled, they move up to first and second, the
  // date stands beside the latter, and no third line is printed.
  print_formatted(pictures_.address, {lines[0]});
  print_formatted(pictures_.address_date, {lines[1], order_date});
  if (!is_blank(lines[2])) print_formatted(pictures_.address, {lines[2]});
}

// Opens an order; print_insertion follows for each insertion, then close_order. The previous
// order's last page is ended only here, so its footer and eject must go out before order_bytes_ is
// cleared, and the new page must begin after that to be recorded with this order.
void OrderPage::start_order(const Record& text, const OrderHeading& heading) {
  if (!first_order_) end_page();
  first_order_ = false;
  // What follows, up to its closing block, is this order's alone.
  order_bytes_.clear();
  page_number_ = 1;
  display_number_ = heading.display_number;
  commission_percent_ = text.get(moprtext::commission_percent);
  running_gross_ = "0.00";
  begin_page();

  // The addressee: the vendor, or the publication when it has a record.
  FileAccess& vendor = files_.advendor;
  vendor.rec.set(advendor::vendor_code, text.get(moprtext::vendor_code));
  // Blanked so that nothing left in the record is printed as this vendor's name, address or
  // discount.
  if (vendor.get_equal(0) != 0) vendor.rec.blank();
  addressee_name_ = vendor.rec.get(advendor::vendor_name);
  std::array<std::string, 3> address = {vendor.rec.get(advendor::address_line_1),
                                        vendor.rec.get(advendor::address_line_2), vendor.rec.get(advendor::city_line)};
  std::string attention;
  // Taken from the vendor even when the publication replaces the name and address below.
  const std::string cash_discount = vendor.rec.get(advendor::cash_discount_percent);

  FileAccess& publ = files_.mopubl;
  bool standard_units = false;
  if (!text.is_blank(moprtext::publication_code)) {
    publ.rec.set(mopubl::vendor_code, text.get(moprtext::vendor_code));
    publ.rec.set(mopubl::publication_code, text.get(moprtext::publication_code));
    if (publ.get_equal(0) == 0) {
      addressee_name_ = publ.rec.get(mopubl::publication_name);
      // The publication's address replaces the vendor's as a whole; a blank line in it is not
      // filled from the vendor.
      address = {publ.rec.get(mopubl::address_line_1), publ.rec.get(mopubl::address_line_2),
                 publ.rec.get(mopubl::city_line)};
      attention = publ.rec.get(mopubl::attention);
      standard_units = publ.rec.get(mopubl::std_adv_units) == "Y";
    } else {
      publ.rec.blank();
    }
  }
  // An order without a publication reads no publication record, so nothing
  // of this order asks for the standard units line and none is printed.

  advance_to(params_.address_block_line);
  // Name and number are kept in members because page_break prints them again on each continuation
  // page.
  print_formatted(pictures_.first_to, {addressee_name_, display_number_});
  address_block(address, attention);
  if (!is_blank(attention)) print_formatted(pictures_.attention, {attention});
  print("");

  FileAccess& client = files_.client;
  client.rec.set(client::client_code, text.get(moprtext::client_code));
  const std::string client_name = client.get_equal(0) == 0 ? client.rec.get(client::client_name) : "";
  print_formatted(pictures_.client, {client_name, PictureValue::amount(commission_percent_)});

  if (text.is_blank(moprtext::market)) {
    print_formatted(pictures_.no_market, {PictureValue::amount(cash_discount)});
  } else {
    print_formatted(pictures_.market, {text.view(moprtext::market), PictureValue::amount(cash_discount)});
  }

  if (!text.is_blank(moprtext::campaign_code)) {
    FileAccess& camp = files_.mocamp;
    camp.rec.set(mocamp::client_code, text.get(moprtext::client_code));
    camp.rec.set(mocamp::campaign_code, text.get(moprtext::campaign_code));
    // A campaign or product that is not on file leaves out its line without a message, and what
    // follows moves up.
    if (camp.get_equal(0) == 0) print_formatted(pictures_.campaign, {camp.rec.view(mocamp::campaign_name)});
  }
  if (!text.is_blank(moprtext::product_code)) {
    FileAccess& prod = files_.moprod;
    prod.rec.set(moprod::client_code, text.get(moprtext::client_code));
    prod.rec.set(moprod::product_code, text.get(moprtext::product_code));
    if (prod.get_equal(0) == 0) print_formatted(pictures_.product, {prod.rec.view(moprod::product_name)});
  }
  if (style_.standard_units_line && standard_units) print(pictures::standard_units_text);
  for (const std::string& l : heading.extra_lines) print(l);

  advance_to(params_.column_heading_line);
  for (const std::string& h : params_.column_headings) print(h);

  if (!heading.banner.empty()) {
    print("");
    print(heading.banner);
    print("");
  }
}

// Leaves order_bytes_ and the running total alone, so an order over several pages stays one
// document with one total. The page number goes up before the continuation line, which shows 2 on
// the first continued page.
void OrderPage::page_break() {
  print("");
  print(pictures::continued_text);
  end_page();
  ++page_number_;
  begin_page();
  advance_to(params_.address_block_line);
  print_formatted(pictures_.continued_to, {addressee_name_, page_number_, display_number_});
  print("");
  for (const std::string& h : params_.column_headings) print(h);
}

std::string OrderPage::print_insertion(const Record& ins) {
  if (line_ + 5 > params_.page_length) page_break();
  const int order = f_.options.date_order;
  std::string_view first = ins.view(moinsert::insertion_month);
  std::string_view second = ins.view(moinsert::insertion_day);
  // Date order 0 prints the day before the month.
  if (order == 0) std::swap(first, second);
  const std::string amount = amount_arith(ins.view(moinsert::times), ins.view(moinsert::rate), amount_multiply, 2);
  print_formatted(pictures_.insertion,
                  {first, second, ins.view(moinsert::insertion_year), period_text(ins, order),
                   ins.view(moinsert::ad_number), PictureValue::amount(ins.view(moinsert::rate)),
                   PictureValue::amount(ins.view(moinsert::times)), PictureValue::amount(amount)});
  print_formatted(pictures_.space, {space_text(ins, files_.mospace)});
  print_formatted(pictures_.color, {color_text(ins, files_.mocolors)});
  if (!ins.is_blank(insertion_position)) print_formatted(pictures_.position, {ins.view(insertion_position)});
  if (!ins.is_blank(moinsert::caption)) print_formatted(pictures_.caption, {ins.view(moinsert::caption)});
  print("");
  // Adds the two-decimal amount that was printed, so the total matches the sum of the amounts on
  // paper.
  running_gross_ = amount_arith(running_gross_, amount, amount_add, 2);
  return amount;
}

OrderTotals OrderPage::close_order(const Record& text) {
  if (line_ + 4 > params_.page_length) page_break();
  OrderTotals t;
  const std::string rate = scale_down(commission_percent_, 2);
  t.gross = running_gross_;
  // The commission is held as a negative amount, so the net is an addition: gross 1000.00 at 15
  // percent gives -150.00 and a net of 850.00.
  t.commission = amount_arith("0", amount_arith(t.gross, rate, amount_multiply, 2), amount_subtract, 2);
  t.net = amount_arith(t.gross, t.commission, amount_add, 2);
  print("");
  print_formatted(pictures_.total_cost, {PictureValue::amount(t.gross)});
  print_formatted(pictures_.commission, {PictureValue::amount(t.commission)});
  print_formatted(pictures_.total_net, {PictureValue::amount(t.net)});

  int r = 0;
  // r is the position of the last filled remark, not a count: with remarks 1 and 3 filled it is 3,
  // and the blank second remark keeps its line.
  for (int i = 0; i < 6; ++i) {
    if (!text.is_blank(remark_fields[static_cast<size_t>(i)])) r = i + 1;
  }
  const int b = 4 + r;
  if (line_ + b > params_.page_length) page_break();
  advance_to(params_.page_length - b);
  print("");
  print("");
  for (int i = 0; i < r; ++i) {
    print_formatted(i == 0 ? pictures_.first_remark : pictures_.further_remark,
                    {text.view(remark_fields[static_cast<size_t>(i)])});
  }
  print("");
  print(pictures::signature_text);
  running_gross_ = "0.00";
  return t;
}

// Ends the last order's page, which no further start_order will do. Unlike end_page, it sends the
// normal print codes first and the eject codes as a line of their own, with a line end.
void OrderPage::end_run() {
  footer();
  emit_codes(f_.ctx.normal_print_codes);
  emit_line(f_.ctx.page_eject_codes);
}

}  // namespace orbix::orderpage
