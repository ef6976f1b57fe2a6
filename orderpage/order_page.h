// The order page engine: lays out a printed insertion order on the page, for
// BUYSLIPS (insertion orders) and HOLDSLIP (space reservation orders), which
// differ only in the few pictures and heading lines of OrderStyle.
//
// One page of an order, top to bottom (L = the line counter, the number of
// the next line to print; "advance to n" prints empty lines while L < n):
//
//   where                      what                                      first page  later pages
//   -------------------------  ----------------------------------------  ----------  -----------
//   start of the page          normal_print_codes (no line end), L := 1  yes         yes
//   first_print_line           -                                         yes         yes
//   heading1_line (0 = none)   heading1_text_1..5, centred, blanks left  yes         yes
//   heading2_line (0 = none)   heading2_text_1..3, the same              yes         yes
//   address_block_line         first "To:" line / continuation "To:"     first       continuation,
//                                                                                    an empty line
//                              address block, attention, empty line      yes         -
//                              client, market, campaign, product lines   yes         -
//                              standard units line / the style's lines   yes         -
//   column_heading_line        column_heading_1..3 as stored             yes         (follows on)
//                              banner (empty line, banner, empty line)   when given  -
//   -                          insertion blocks (5-7 lines each)         as they come
//   P - b                      closing block of b = 4 + r lines, the     last page
//                              signature on line P - 1
//   footer_line (blank = none) footer_text_1..2 as stored, L unchanged   yes         yes
//   end of the page            page_eject_codes (no line end)            yes         yes
//
// Room on the page: an insertion block goes to a new page first when
// L + 5 > P, the totals when L + 4 > P, the remarks and signature block when
// L + b > P. A page break prints an empty line, "(Continued on next page)",
// the footer, the eject and normal codes, and the next page's heading with
// the continuation "To:" line and the column headings. The heading of a
// page is never tested for room.
//
// The print parameters come from one MOPARAMS record ("PRO" for insertion
// orders, "PRS" for space reservations); its two-character line numbers are
// read as whole numbers (rounded).
//
// The engine counts every page it starts, the first page of each order
// included, in pages_started(): the #PAGES of the status screen. An order
// that fits on one page has therefore started one page, and the run's end
// closes it.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/picture.h"
#include "frame/record.h"

namespace orbix::orderpage {

// Pictures of the insertion order (BUYSLIPS). Picture rules: frame/picture.h.
namespace pictures {
inline constexpr std::string_view first_to_line =
    R"(To: \                       \                           Order number: \       \)";
inline constexpr std::string_view continued_to_line =
    R"(To: \                       \       Page ##             Order number: \       \)";
inline constexpr std::string_view address_line = R"(    &)";
inline constexpr std::string_view address_date_line =
    R"(    \                            \                      Order date:    \      \)";
inline constexpr std::string_view attention_line = R"(    Attn: &)";
inline constexpr std::string_view client_line =
    R"( Client:   \                              \          Commission:         ##.##%)";
inline constexpr std::string_view market_line =
    R"( Market:   \                              \          Cash Discount:       #.##%)";
inline constexpr std::string_view no_market_line =
    R"(                                                     Cash Discount:       #.##%)";
inline constexpr std::string_view campaign_line = R"( Campaign: \                              \)";
inline constexpr std::string_view product_line = R"( Product:  \                              \)";
inline constexpr std::string_view standard_units_text =
    R"(                                                     Std Adv Units)";
inline constexpr std::string_view cancel_banner =
    R"(_*_*_*_*_*_*_*_* THIS ORDER CANCELS ORDER _#P& _*_*_*_*_*_*_*_*)";
inline constexpr std::string_view revise_banner =
    R"(_*_*_*_*_*_*_*_* THIS ORDER REVISES AND SUPERSEDES ORDER _#P& _*_*_*_*_*_*_*_*)";
inline constexpr std::string_view insertion_line =
    R"(     \\-\\-\\ \         \  \     \  ##,###,###.##      ###     ##,###,###.##)";
inline constexpr std::string_view space_line = R"(        Space:    &)";
inline constexpr std::string_view color_line = R"(        Color:    &)";
inline constexpr std::string_view position_line = R"(        Position: &)";
inline constexpr std::string_view caption_line = R"(        Caption:  &)";
inline constexpr std::string_view total_cost_line =
    R"(                                                      Total Cost:###,###,###.##)";
inline constexpr std::string_view commission_line =
    R"(                                                      Commission:###,###,###.##)";
inline constexpr std::string_view total_net_line =
    R"(                                                      Total  Net:###,###,###.##)";
inline constexpr std::string_view first_remark_line = R"(Remarks:  &)";
inline constexpr std::string_view further_remark_line = R"(          &)";
inline constexpr std::string_view signature_text =
    R"(AUTHORIZED AGENCY SIGNATURE: __________________________________________________)";
inline constexpr std::string_view continued_text = R"((Continued on next page))";
}  // namespace pictures

// What differs between the order programs' documents.
struct OrderStyle {
  std::string_view first_to_line = pictures::first_to_line;
  std::string_view continued_to_line = pictures::continued_to_line;
  // The first and third line of the address block, and the second with the date.
  std::string_view address_line = pictures::address_line;
  std::string_view address_date_line = pictures::address_date_line;
  // Whether a non-blank attention text alone keeps the address block from
  // being the "no address at all" form (insertion orders: yes).
  bool attention_counts_as_address = true;
  // The "Std Adv Units" line when the publication is sold in standard units.
  bool standard_units_line = true;
};

// The insertion order's style (BUYSLIPS).
inline const OrderStyle insertion_order_style{};

// The print parameters of one MOPARAMS record, as whole numbers and texts.
struct PageParameters {
  int first_print_line = 1;
  int page_length = 66;  // P
  int heading1_line = 0;
  std::array<std::string, 5> heading1_texts;
  int heading2_line = 0;
  std::array<std::string, 3> heading2_texts;
  int address_block_line = 1;
  int column_heading_line = 1;
  std::array<std::string, 3> column_headings;  // 79 characters each, as stored
  bool footer = false;                         // footer_line not blank
  int footer_line = 0;
  std::array<std::string, 2> footer_texts;     // 79 characters each, as stored
};
PageParameters page_parameters(const Record& moparams_record);

// The files the document reads: the addressee, the names of the heading and
// the space and colour texts of the insertion blocks.
struct OrderFiles {
  FileAccess& advendor;
  FileAccess& mopubl;
  FileAccess& client;
  FileAccess& mocamp;
  FileAccess& moprod;
  FileAccess& mospace;
  FileAccess& mocolors;
};

// What the caller decides about the first page of an order.
struct OrderHeading {
  std::string display_number;  // 9 characters, right-aligned
  std::string banner;          // the banner line, "" for none
  // Lines of the style printed after the product line (space reservations:
  // budget period, discount and edition, insertions and rate card).
  std::vector<std::string> extra_lines;
};

struct OrderTotals {
  std::string gross;       // amount strings with two decimals
  std::string commission;  // zero or negative
  std::string net;
};

// The centred form of a heading text: its first to last non-blank character
// after (80 - n) / 2 blanks, halves rounded to the even number; "" for a
// blank text (which is then not printed).
std::string centred_heading(std::string_view text);

// The display number: `prefix`, the number without leading zeros, "-" and
// the revision letter when there is one, right-aligned in 9 characters.
// ("P", 123, "B") gives "   P123-B".
std::string display_number(std::string_view prefix, double number, std::string_view revision_letter);

// The three texts of an insertion block that need more than a field of the
// record (spaces: "2 columns by 5.5 inches" or the space description; colour
// description with " Bleed"; the "to mm-dd-yy" period).
std::string period_text(const Record& insertion, int date_order);
std::string space_text(const Record& insertion, FileAccess& mospace);
std::string color_text(const Record& insertion, FileAccess& mocolors);

class OrderPage {
 public:
  OrderPage(Frame& f, const OrderStyle& style, const PageParameters& params, OrderFiles files);

  // The first page of an order (the previous order's page ended first, unless
  // this is the run's first order). Names, addresses, commission percent,
  // market, campaign and product come from the order text `order_text`
  // (MOPRTEXT), whose key gives the client, vendor and publication.
  void start_order(const Record& order_text, const OrderHeading& heading);

  // One insertion block (MOINSERT record), after a page break when the page
  // has no room for it; the line amount (times x rate, two decimals) is
  // returned and added to the order's running gross.
  std::string print_insertion(const Record& insertion);

  // Totals, remarks (remarks_1..6 of `order_text`) and signature; the
  // running gross returns to "0.00".
  OrderTotals close_order(const Record& order_text);

  // The end of the run's printing: footer of the last page, then
  // normal_print_codes, page_eject_codes and a line end.
  void end_run();

  // A line of plain text on the page (counted in L).
  void print_text(std::string_view text);

  // Keeps a copy of every byte written for the order being printed, from
  // the start of its first page on (off by default: the e-mailing of
  // orders turns it on).
  void record_orders(bool on) { recording_ = on; }
  // The order just closed, as the printer got it: the bytes of its pages
  // from its first page on, and the end of its last page (footer and
  // eject) as the printer gets them when the next order starts or the run
  // ends. Empty unless record_orders(true) was in force from its start.
  std::string order_document() const;

  int pages_started() const { return pages_started_; }
  int line() const { return line_; }
  int page_number() const { return page_number_; }
  const std::string& running_gross() const { return running_gross_; }

 private:
  // The pictures of the order's lines, the style's and the engine's own,
  // read once for the run.
  struct Pictures {
    Picture first_to, continued_to, address, address_date, attention, client, market, no_market, campaign,
        product, insertion, space, color, position, caption, total_cost, commission, total_net, first_remark,
        further_remark;
  };

  void print(std::string_view text);
  // A line through `picture`, formatted into the line buffer and printed.
  void print_formatted(const Picture& picture, std::initializer_list<PictureValue> values);
  void advance_to(int n);
  // The top of a page: normal_print_codes, L := 1, the two heading blocks.
  void begin_page();
  // The bottom of a page: footer and page_eject_codes.
  void end_page();
  void heading_block(int first_line, std::span<const std::string> texts);
  void footer();
  // The footer of a page whose next line is `line`: empty lines up to
  // footer_line, then the footer texts (none when the page has no footer).
  struct Footer {
    int empty_lines = 0;
    std::vector<std::string> texts;
  };
  Footer footer_at(int line) const;
  void page_break();
  // One write statement of the page (a line with its line end, or printer
  // codes), copied for the order while it is recorded.
  void emit_line(std::string_view text);
  void emit_codes(std::string_view bytes);
  void address_block(const std::array<std::string, 3>& lines, const std::string& attention);

  Frame& f_;
  OrderStyle style_;
  PageParameters params_;
  OrderFiles files_;
  Pictures pictures_;
  std::string line_buffer_;

  int line_ = 1;
  int page_number_ = 0;
  int pages_started_ = 0;
  bool first_order_ = true;

  // Held for the whole order from its start.
  std::string addressee_name_;
  std::string display_number_;
  std::string commission_percent_;
  std::string running_gross_ = "0.00";

  bool recording_ = false;
  std::string order_bytes_;  // the order being printed, while recorded
};

}  // namespace orbix::orderpage
