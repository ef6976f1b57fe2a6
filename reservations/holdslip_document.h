// The printed space reservation order of HOLDSLIP: what it changes in the
// order page engine (orderpage/order_page.h) that it shares with the insertion
// orders, and the numbering and banner rules of a reservation.
//
// The engine lays out the page; a reservation differs only in
//
//   what                          space reservation                       how it reaches the engine
//   ----------------------------  --------------------------------------  -------------------------------
//   "To:" lines, address lines    the pictures below ("Number:",          OrderStyle pictures
//                                 "Date:", 30-character address lines)
//   "no address at all" form      address 1, 2 and city blank; the        OrderStyle::attention_counts_as_address
//                                 attention text does not count
//   standard units line           never                                   OrderStyle::standard_units_line
//   after the product line        an empty line, the budget period        OrderHeading::extra_lines
//                                 (only with a budget start), discount
//                                 and edition, insertions planned and
//                                 rate card
//   banner                        revise banner with "#" and the SR#      OrderHeading::banner
//   display number                SR# without leading zeros, "-" letter   OrderHeading::display_number
//   commission, remarks           the order text being printed            start_order / close_order(text)
//
// Revision letter used for a print, and the banner (L = the order text's
// revision_letter as read, before this print):
//
//   revise flag  L        letter used    banner value          notes
//   -----------  -------  -------------  --------------------  ------------------------------------
//   Y            blank    A              SR#                   first revision
//   Y            A..Y     the next one   SR# "-" L             "B" revises "A"
//   Y            Z        -              -                     refused: no letter follows Z
//   N            blank    none           no banner             a first print
//   N            A        A              SR#                   the superseded one had no letter
//   N            B..Z     L              SR# "-" letter before L
//
// SR# in the display number and banner is number_text of its numeric value
// (00042 prints 42); the display number is right-aligned in 9 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.h"
#include "orderpage/order_page.h"

namespace orbix::reservations {

// Pictures of the space reservation order that differ from the insertion
// order's. Picture rules: frame/picture.h.
namespace pictures {
inline constexpr std::string_view first_to_line =
    R"(To: \                       \                                 Number: \       \)";
inline constexpr std::string_view continued_to_line =
    R"(To: \                       \       Page ##                   Number: \       \)";
inline constexpr std::string_view address_line = R"(    \                            \)";
inline constexpr std::string_view address_date_line =
    R"(    \                            \                            Date:    \      \)";
inline constexpr std::string_view budget_period_line = R"( Budget Period:      \\-\\-\\ &)";
inline constexpr std::string_view discount_edition_line =
    R"( Discount level:     \        \                      Edition:   \             \)";
inline constexpr std::string_view insertions_rate_card_line =
    R"( Insertions planned: \   \                           Rate card: \             \)";
inline constexpr std::string_view banner =
    R"(     _*_*_*_*_*_*_*_* THIS ORDER REVISES AND SUPERSEDES ORDER _#& _*_*_*_*_*_*_*_*)";
}  // namespace pictures

// The space reservation order's style of the order page engine.
inline const orderpage::OrderStyle reservation_style{
    .first_to_line = pictures::first_to_line,
    .continued_to_line = pictures::continued_to_line,
    .address_line = pictures::address_line,
    .address_date_line = pictures::address_date_line,
    .attention_counts_as_address = false,
    .standard_units_line = false,
};

// The letter a print uses, by the table above: "" for none; nullopt when a
// revision is asked for a reservation whose letter has no successor (Z).
std::optional<std::string> letter_used(bool revise, std::string_view current_letter);

// The banner line of a print, by the table above; "" for no banner.
std::string banner_line(bool revise, std::string_view current_letter, std::string_view reservation_number);

// The heading of a reservation's first page: display number, banner, and
// the lines after the product line, from the order text `text`.
orderpage::OrderHeading reservation_heading(const Record& text, bool revise, const std::string& letter,
                                         int date_order);

// The budget period line, "" when the order text has no budget start.
std::string budget_period_line(const Record& text, int date_order);

}  // namespace orbix::reservations
