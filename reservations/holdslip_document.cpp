// The printed space reservation order (reservations/holdslip_document.h).
#include "reservations/holdslip_document.h"

#include <utility>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"

namespace orbix::reservations {

// An empty string and nullopt are different answers: the first prints without a letter, the second
// refuses the print. Only a revision can be refused; a reprint keeps whatever character is on
// file, even a damaged one.
std::optional<std::string> letter_used(bool revise, std::string_view current) {
  const bool blank = is_blank(current);
  if (!revise) return blank ? std::string() : std::string(current.substr(0, 1));
  if (blank) return std::string("A");
  const char c = current[0];
  // Only a letter A to Y has a letter after it; Z would become "[".
  if (c < 'A' || c >= 'Z') return std::nullopt;
  return std::string(1, static_cast<char>(c + 1));
}

// Does not refuse anything itself: a revision at Z still yields a banner ending in "-Z", so the
// refusal rests on letter_used.
std::string banner_line(bool revise, std::string_view current, std::string_view reservation_number) {
  const bool blank = is_blank(current);
  if (!revise && blank) return {};
  std::string value = number_text(text_value(reservation_number));
  if (revise) {
    // The version superseded is the one on file.
    if (!blank) {
      value += '-';
      value += current.substr(0, 1);
    }
  } else if (current[0] != 'A') {
    // A reprint supersedes the version before the one on file.
    value += '-';
    // The letter is not blank here, because a plain print with a blank letter has already
    // returned. SR# 00022 at B gives "22-A"; at A nothing is appended.
    value += static_cast<char>(current[0] - 1);
  }
  static const Picture banner(pictures::banner);
  return banner.format({value});
}

std::string budget_period_line(const Record& text, int date_order) {
  // The start month alone decides: a start day or year without it prints no line.
  if (text.is_blank(moprtext::budget_start_month)) return {};
  std::string first = text.get(moprtext::budget_start_month);
  std::string second = text.get(moprtext::budget_start_day);
  // With date_order 0 the day goes first, so March 1, 2026 prints as 01-03-26.
  if (date_order == 0) std::swap(first, second);
  // The end date counts only when its first part in printing order is there.
  const Field end_first = date_order == 1 ? moprtext::budget_end_month : moprtext::budget_end_day;
  // Only that one part is tested, so day first with a blank end month still prints " to 30-  -26".
  const std::string period =
      text.is_blank(end_first)
          ? std::string(" ")
          : " to " + date_text(text.get(moprtext::budget_end_month), text.get(moprtext::budget_end_day),
                               text.get(moprtext::budget_end_year), date_order);
  static const Picture line(pictures::budget_period_line);
  return line.format({first, second, text.get(moprtext::budget_start_year), period});
}

orderpage::OrderHeading reservation_heading(const Record& text, bool revise, const std::string& letter,
                                         int date_order) {
  orderpage::OrderHeading h;
  const std::string number = text.get(moprtext::reservation_number);
  // The display number takes the letter of this print, the banner the one still on file. Revising
  // B shows "-C" above and "-B" in the banner, so `text` must not carry the new letter yet.
  h.display_number = orderpage::display_number("", text_value(number), letter);
  h.banner = banner_line(revise, text.get(moprtext::revision_letter), number);
  h.extra_lines.push_back("");
  std::string budget = budget_period_line(text, date_order);
  // Without a budget start the line is left out, not printed empty.
  if (!budget.empty()) h.extra_lines.push_back(std::move(budget));
  static const Picture discount_edition(pictures::discount_edition_line);
  static const Picture insertions_rate_card(pictures::insertions_rate_card_line);
  h.extra_lines.push_back(discount_edition.format({text.view(moprtext::discount_level), text.view(moprtext::edition)}));
  h.extra_lines.push_back(
      insertions_rate_card.format({text.view(moprtext::insertions_planned), text.view(moprtext::rate_card)}));
  return h;
}

}  // namespace orbix::reservations
