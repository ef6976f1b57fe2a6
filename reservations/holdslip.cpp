// HOLDSLIP, the space reservation run (reservations/holdslip.h).
#include "reservations/holdslip.h"

#include <array>
#include <memory>

#include "frame/amounts.h"
#include "frame/errors.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "orderpage/order_key.h"
#include "orderpage/order_page.h"
#include "reservations/holdslip_document.h"

namespace orbix::reservations {

// Prints space reservation orders and marks each one printed. record_loop walks the order texts
// along key 1, select_text picks, and print_reservation prints the text with its insertions and
// then hands it to mark_printed. They all share the MOPRTEXT buffer, which holds the current order
// text and from which the scan continues. open_files has to run before make_page and record_loop,
// because files() dereferences files_ unchecked.
HoldslipFiles::HoldslipFiles(Frame& f)
    : moinsert(f, moinsert::layout),
      moprtext(f, moprtext::layout),
      mocamp(f, mocamp::layout),
      moprod(f, moprod::layout),
      moparams(f, moparams::layout),
      mospace(f, mospace::layout),
      mocolors(f, mocolors::layout),
      mopubl(f, mopubl::layout),
      advendor(f, advendor::layout),
      client(f, client::layout),
      in_order{&moinsert, &moprtext, &mocamp, &moprod, &moparams, &mospace, &mocolors, &mopubl, &advendor, &client} {}

Holdslip::Holdslip(Frame& frame) : OrderRun(frame, {program_title, status_heading, status_picture}) {}

void Holdslip::status_extra() {
  if (refused_ > 0) put_text(f, refused_row, 1, format_picture(refused_picture, {refused_}));
  if (unmarked_ > 0) put_text(f, unmarked_row, 1, format_picture(unmarked_picture, {unmarked_}));
}

std::span<FileAccess* const> Holdslip::open_files() {
  files_ = std::make_unique<HoldslipFiles>(f);
  return files_->in_order;
}

// Returns an empty span until open_files has created the file objects, so it can be called when
// files_ is still null.
std::span<FileAccess* const> Holdslip::files_made() {
  if (!files_) return {};
  return files_->in_order;
}

std::unique_ptr<orders::OrderPage> Holdslip::make_page() {
  HoldslipFiles& fs = files();
  FileAccess& params = fs.moparams;
  params.rec.blank();
  params.rec.set(moparams::param_id, "PRS");
  // Any nonzero status throws here, before a page object exists, so nothing is printed without the
  // page parameters.
  if (params.get_equal(0) != 0) {
    throw RuntimeError(error_missing_definition,
                       "MOPARAMS: the space reservation parameter record \"PRS\" is missing");
  }
  return std::make_unique<orders::OrderPage>(
      f, reservation_style, orders::page_parameters(params.rec),
      orders::OrderFiles{fs.advendor, fs.mopubl, fs.client, fs.mocamp, fs.moprod, fs.mospace, fs.mocolors});
}

// The selection test: whether the order text in the MOPRTEXT buffer is
// printed. The keyboard is polled here, between reservations only.
bool Holdslip::select_text() {
  // Counted before the tests below, so skipped order texts are in the record count too.
  records += 1;
  if (operator_terminated()) return false;
  const Record& text = files().moprtext.rec;
  // Only "Y" means printed; a blank flag is selected just like "N".
  if (criteria_.all_unprinted()) return text.get(moprtext::reservation_printed) != "Y";
  // Several order texts can share one SR#, as 00007 can for two clients. Each match is printed,
  // and the first other number ends the run.
  if (text.get(moprtext::reservation_number) == criteria_.reservation_number) return true;
  // Key 1 holds nothing more of this SR#.
  stop = true;
  return false;
}

// One reservation, from its first page to its printed mark.
void Holdslip::print_reservation() {
  FileAccess& text = files().moprtext;
  // Copied out of the buffer because mark_printed may read the record again before the messages
  // below are built.
  const std::string number = text.rec.get(moprtext::reservation_number);
  const std::optional<std::string> letter = letter_used(criteria_.revise, text.rec.get(moprtext::revision_letter));
  // Refused before the page is started or the order counted, so the order text keeps its flag and
  // letter.
  if (!letter) {
    refused_ += 1;
    report_given_up(refused_message(number, text.rec.get(moprtext::revision_letter)));
    return;
  }

  orders::OrderPage& page = *this->page;
  orders += 1;
  // The heading takes its banner from the letter still on file, so it must be built before
  // mark_printed stores the new one.
  page.start_order(text.rec, reservation_heading(text.rec, criteria_.revise, *letter, f.options.date_order));

  // The insertions of exactly this reservation: key 0 keeps them together,
  // and the first record past them ends the list (another publication's or
  // another client's insertions may carry the same SR#).
  const std::string key = orders::group_key(text.rec, orders::text_group);
  FileAccess& ins = files().moinsert;
  ins.rec.blank();
  orders::set_group_key(ins.rec, orders::insertion_group, key);
  int status = ins.get_ge(0);
  // Without insertions the first record found already has another key, so the loop is skipped and
  // the order closes with zero totals.
  while (status == 0 && orders::group_key(ins.rec, orders::insertion_group) == key) {
    page.print_insertion(ins.rec);
    insertions += 1;
    status = ins.get_next(0);
  }

  // The insertions were read into their own buffer, so text.rec still holds this order text for
  // the closing block.
  const orders::OrderTotals totals = page.close_order(text.rec);
  add_totals(totals);

  // Marking comes after the closing block, so a run broken off while printing does not leave an
  // unprinted reservation marked.
  switch (mark_printed(text, *letter)) {
    case UpdateOutcome::updated: break;
    case UpdateOutcome::declined:
      // The buffer now holds the record as read again, so this is the other station's later
      // letter, not the one seen at selection.
      report_given_up(later_letter_message(number, text.rec.get(moprtext::revision_letter)));
      break;
    case UpdateOutcome::gave_up:
    case UpdateOutcome::failed:
      unmarked_ += 1;
      report_given_up(unmarked_message(number));
      break;
  }
  make_writes_durable(f);  // a sync point per reservation
}

// The loop over the order texts along key 1, from the SR# criterion.
void Holdslip::record_loop() {
  FileAccess& text = files().moprtext;
  // A blank criterion starts ahead of the numbered order texts. A given one starts at that number
  // or the next higher: 00006 lands on 00007, where select_text stops the run.
  text.rec.set(moprtext::reservation_number, criteria_.reservation_number);
  int status = text.get_ge(1);
  while (status == 0) {
    const bool selected = select_text();
    if (stop) break;
    show_status();
    if (selected) print_reservation();
    // Relies on mark_printed leaving the file positioned on key 1, even after a conflict.
    status = text.get_next(1);
  }
}

bool Criteria::all_unprinted() const { return is_blank(reservation_number); }

// "00022N" gives SR# 00022 without revision. Only a capital "Y" in position 6 asks for one.
Criteria read_criteria(std::string_view selection) {
  Criteria c;
  c.reservation_number = text_at(selection, 1, 5);
  c.revise = text_at(selection, 6, 1) == "Y";
  return c;
}

// The number goes through its numeric value, which drops leading zeros: "00024" is shown as SR#
// 24.
std::string refused_message(std::string_view reservation_number, std::string_view letter) {
  return "SR# " + number_text(text_value(reservation_number)) + " is at revision " + std::string(letter) +
         ": no later revision letter can be printed.";
}

std::string unmarked_message(std::string_view reservation_number) {
  return "SR# " + number_text(text_value(reservation_number)) +
         " not marked printed (changed at another station): it will print again.";
}

// Must stay within 79 characters, even for SR# 99999.
std::string later_letter_message(std::string_view reservation_number, std::string_view letter) {
  return "SR# " + number_text(text_value(reservation_number)) + ": revision " + std::string(letter) +
         " printed meanwhile at another station; it stays on file.";
}

int letter_rank(std::string_view letter) {
  if (is_blank(letter)) return 0;
  const char c = letter[0];
  // "C" gives 3. A letter followed by anything but blanks counts as damaged and falls through to
  // 27.
  if (c >= 'A' && c <= 'Z' && is_blank(letter.substr(1))) return c - 'A' + 1;
  return 27;
}

UpdateOutcome mark_printed(FileAccess& moprtext, const std::string& letter) {
  const RecordChange mark = [&letter](Record& text) {
    // Tested on the record passed to each attempt, so a letter stored meanwhile is seen. An equal
    // letter passes: two stations printing the same revision both succeed.
    if (letter_rank(text.get(moprtext::revision_letter)) > letter_rank(letter)) return false;
    text.set(moprtext::reservation_printed, "Y");
    text.set(moprtext::revision_letter, letter);
    return true;
  };
  return update_record(moprtext, 1, mark, mark_attempts).outcome;
}

}  // namespace orbix::reservations
