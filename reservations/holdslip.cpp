// HOLDSLIP, the space reservation run (reservations/holdslip.h).
#include "reservations/holdslip.h"

#include <array>
#include <memory>

#include "frame/amounts.h"
#include "frame/errors.h"
#include "frame/layouts.h"
#include "frame/order_outbox.h"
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

Holdslip::Holdslip(Frame& frame)
    : OrderRun(frame, {program_title, status_heading, status_picture}), claims_(frame, moprtext::layout.file_name) {}

void Holdslip::status_extra() {
  if (refused_ > 0 && taken_ > 0) {
    put_text(f, refused_row, 1, format_picture(refused_taken_picture, {refused_, taken_}));
  } else if (refused_ > 0) {
    put_text(f, refused_row, 1, format_picture(refused_picture, {refused_}));
  } else if (taken_ > 0) {
    put_text(f, refused_row, 1, format_picture(taken_picture, {taken_}));
  }
  if (unmarked_ > 0) put_text(f, unmarked_row, 1, format_picture(unmarked_picture, {unmarked_}));
}

void Holdslip::close_files() {
  OrderRun::close_files();
  claims_.release_all();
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

std::unique_ptr<orderpage::OrderPage> Holdslip::make_page() {
  HoldslipFiles& fs = files();
  FileAccess& params = fs.moparams;
  params.rec.blank();
  params.rec.set(moparams::param_id, "PRS");
  if (params.get_equal(0) != 0) {
    throw RuntimeError(error_missing_definition,
                       "MOPARAMS: the space reservation parameter record \"PRS\" is missing");
  }
  return std::make_unique<orderpage::OrderPage>(
      f, reservation_style, orderpage::page_parameters(params.rec),
      orderpage::OrderFiles{fs.advendor, fs.mopubl, fs.client, fs.mocamp, fs.moprod, fs.mospace, fs.mocolors});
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

// The selected order text claimed for this station, as it is on file now;
// false when another station has it (told on the screen as the table of
// reservations/holdslip.h says).
bool Holdslip::claim_text() {
  FileAccess& text = files().moprtext;
  const std::string number = text.rec.get(moprtext::reservation_number);
  const ClaimOutcome outcome = claim_reservation(text, claims_);
  if (outcome == ClaimOutcome::claimed) return true;
  if (skip_told(outcome, criteria_, text.rec)) {
    taken_ += 1;
    report_given_up(outcome == ClaimOutcome::held_elsewhere ? held_message(number) : changed_message(number));
  }
  return false;
}

// One reservation, from its claim and first page to its printed mark.
void Holdslip::print_reservation() {
  if (!claim_text()) return;
  FileAccess& text = files().moprtext;
  const std::string number = text.rec.get(moprtext::reservation_number);
  const std::optional<std::string> letter = letter_used(criteria_.revise, text.rec.get(moprtext::revision_letter));
  if (!letter) {
    claims_.release_all();
    refused_ += 1;
    report_given_up(refused_message(number, text.rec.get(moprtext::revision_letter)));
    return;
  }

  orderpage::OrderPage& page = *this->page;
  orders += 1;
  page.start_order(text.rec, reservation_heading(text.rec, criteria_.revise, *letter, f.options.date_order));

  // The insertions of exactly this reservation: key 0 keeps them together,
  // and the first record past them ends the list (another publication's or
  // another client's insertions may carry the same SR#).
  const std::string key = orderpage::group_key(text.rec, orderpage::text_group);
  FileAccess& ins = files().moinsert;
  ins.rec.blank();
  orderpage::set_group_key(ins.rec, orderpage::insertion_group, key);
  int status = ins.get_ge(0);
  while (status == 0 && orderpage::group_key(ins.rec, orderpage::insertion_group) == key) {
    page.print_insertion(ins.rec);
    insertions += 1;
    status = ins.get_next(0);
  }

  const orderpage::OrderTotals totals = page.close_order(text.rec);
  add_totals(totals);

  // Mailed once the printed mark is on file: held in the outbox until then.
  std::string shown = orderpage::display_number("", text_value(number), *letter);
  shown.erase(0, shown.find_first_not_of(' '));
  std::vector<std::pair<std::string, std::string>> on_file;
  for (const Field& field : {moprtext::client_code, moprtext::media_type, moprtext::vendor_code,
                             moprtext::publication_code, moprtext::reservation_number}) {
    on_file.emplace_back(std::string(field.name), text.rec.get(field));
  }
  on_file.emplace_back("reservation_printed", "Y");
  on_file.emplace_back("revision_letter", letter->empty() ? " " : *letter);
  orderpage::PendingMail mail =
      hold_mail({outbox::space_reservation_document, shown, "SR" + shown, number, *letter, false, text.rec,
                 moprtext::layout.file_name, std::move(on_file)},
                files().advendor, files().mopubl);

  bool marked = false;
  switch (mark_printed(text, *letter)) {
    case UpdateOutcome::updated: marked = true; break;
    case UpdateOutcome::declined:
      report_given_up(later_letter_message(number, text.rec.get(moprtext::revision_letter)));
      break;
    case UpdateOutcome::gave_up:
    case UpdateOutcome::failed:
      unmarked_ += 1;
      report_given_up(unmarked_message(number));
      break;
  }
  make_writes_durable(f);  // a sync point per reservation
  // Marked for good, it goes out by e-mail too. One not marked prints again
  // (and is e-mailed from that run); one whose later letter stays was
  // superseded at another station, which e-mails its own.
  if (marked) {
    mail_recorded(mail);
  } else {
    mail_not_recorded(mail);
  }
  // Marked and durable: other stations see it printed from now on.
  claims_.release_all();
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

std::string held_message(std::string_view reservation_number) {
  return "SR# " + number_text(text_value(reservation_number)) +
         " is being printed at another station: not printed here.";
}

std::string changed_message(std::string_view reservation_number) {
  return "SR# " + number_text(text_value(reservation_number)) +
         " changed meanwhile at another station: not printed here.";
}

namespace {

// The fields of an order text that decide whether and how it prints: the
// reservation it is (client..SR#), its printed mark and its revision letter.
std::string what_decides(const Record& text) {
  return orderpage::group_key(text, orderpage::text_group) + text.get(moprtext::reservation_printed) +
         text.get(moprtext::revision_letter);
}

}  // namespace

ClaimOutcome claim_reservation(FileAccess& moprtext, RecordClaims& claims) {
  RecordPlace place;
  const int at = moprtext.get_position(place);
  if (at != status_ok) {
    throw RuntimeError(error_unexpected, "MOPRTEXT: the place of the order text cannot be read: " + status_text(at));
  }
  if (!claims.claim(place)) return ClaimOutcome::held_elsewhere;
  // What the selection test saw, against what is on file now that no other
  // station can print it.
  const std::string as_read = what_decides(moprtext.rec);
  const int again = moprtext.get_direct(1, place);
  if (again == platform::status_bad_position) {
    claims.release_all();
    return ClaimOutcome::gone;
  }
  if (again != status_ok) {
    claims.release_all();
    throw RuntimeError(error_unexpected, "MOPRTEXT: the order text claimed cannot be read again: " + status_text(again));
  }
  if (what_decides(moprtext.rec) != as_read) {
    claims.release_all();
    return ClaimOutcome::changed;
  }
  return ClaimOutcome::claimed;
}

bool skip_told(ClaimOutcome outcome, const Criteria& criteria, const Record& text) {
  if (!criteria.all_unprinted()) return outcome != ClaimOutcome::claimed;
  // Every reservation not printed yet: one printed elsewhere, or printing
  // there now, is no longer this run's; one changed but still not printed is.
  return outcome == ClaimOutcome::changed && text.get(moprtext::reservation_printed) != "Y";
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
