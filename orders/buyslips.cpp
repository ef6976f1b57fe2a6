// BUYSLIPS, the insertion order run (orders/buyslips.h).
#include "orders/buyslips.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/order_outbox.h"
#include "frame/record_update.h"
#include "frame/picture.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "orderpage/order_key.h"
#include "orderpage/order_page.h"

namespace orbix::orders {

namespace {

// The insertion fields of the six criteria, in Criterion order.
constexpr std::array<Field, criterion_count> criterion_fields = {
    moinsert::client_code,      moinsert::media_type,         moinsert::vendor_code,
    moinsert::publication_code, moinsert::reservation_number, moinsert::order_number};

std::string trimmed_text(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// `a` against `b` as unsigned bytes, as std::string_view::compare: the
// fields of the selection test are a few bytes long, shorter than a call of
// memcmp is worth.
int compare_bytes(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void set_control_key(Record& ctrl, const std::string& group, const std::string& number) {
  orderpage::set_group_key(ctrl, orderpage::control_group, group);
  ctrl.set(moioctrl::order_number, number);
}

// within_bounds, made for every insertion read: the first bytes decide most
// values at once (a criterion not given runs from blanks to the byte 255);
// the others are compared whole.
[[gnu::always_inline]] inline bool in_bounds(std::string_view value, std::string_view low, std::string_view high) {
  if (!value.empty() && !low.empty() && !high.empty()) {
    const auto first = static_cast<unsigned char>(value[0]);
    const auto low_first = static_cast<unsigned char>(low[0]), high_first = static_cast<unsigned char>(high[0]);
    if (first > low_first && first < high_first) return true;
    if (first < low_first || first > high_first) return false;
  }
  return compare_bytes(value, low) >= 0 && compare_bytes(value, high) <= 0;
}

// group_after, made for every insertion read: the key is compared as it is
// read, not built, and the first byte decides it for nearly every insertion.
[[gnu::always_inline]] inline bool group_sorts_after(const Record& ins, std::string_view bound) {
  size_t at = 0;
  auto differs = [&](unsigned char byte, bool& later) {
    if (at == bound.size()) return later = true;  // the key is the longer, all else equal
    const auto other = static_cast<unsigned char>(bound[at++]);
    if (byte == other) return false;
    later = byte > other;
    return true;
  };
  bool later = false;
  for (const Field& field : orderpage::insertion_group) {
    const std::string_view value = ins.view(field);
    for (const char c : value)
      if (differs(static_cast<unsigned char>(c), later)) return later;
    for (size_t pad = value.size(); pad < static_cast<size_t>(field.width); ++pad)
      if (differs(' ', later)) return later;
  }
  return false;  // equal to the bound, or a beginning of it
}

}  // namespace

bool within_bounds(std::string_view value, std::string_view low, std::string_view high) {
  return in_bounds(value, low, high);
}

bool group_after(const Record& ins, std::string_view bound) { return group_sorts_after(ins, bound); }

BuyslipsFiles::BuyslipsFiles(Frame& f)
    : moinsert(f, moinsert::layout),
      moprtext(f, moprtext::layout),
      moioctrl(f, moioctrl::layout),
      moparams(f, moparams::layout),
      mospace(f, mospace::layout),
      mocolors(f, mocolors::layout),
      mopubl(f, mopubl::layout),
      advendor(f, advendor::layout),
      client(f, client::layout),
      mocamp(f, mocamp::layout),
      moprod(f, moprod::layout),
      in_order{&moinsert, &moprtext, &moioctrl, &moparams, &mospace, &mocolors,
               &mopubl,   &advendor, &client,   &mocamp,   &moprod} {}

Buyslips::Buyslips(Frame& frame)
    : orderpage::OrderRun(frame, {program_title, status_heading, status_picture}), claims_(frame, moinsert::layout.file_name) {}

// Reads "PRO", the order parameter record, into the MOPARAMS buffer.
void Buyslips::read_order_parameters() {
  FileAccess& params = files().moparams;
  params.rec.set(moparams::param_id, "PRO");
  if (params.get_equal(0) != 0) {
    throw RuntimeError(error_missing_definition, "MOPARAMS: the order parameter record \"PRO\" is missing");
  }
}

// The print date and marks of a control record as its order is printed.
void stamp_printed(Record& ctrl, const StoredDate& today) {
  ctrl.set(moioctrl::print_month, today.month);
  ctrl.set(moioctrl::print_day, today.day);
  ctrl.set(moioctrl::print_year, today.year);
  ctrl.set(moioctrl::printed, "Y");
  ctrl.set(moioctrl::reprint_requested, "N");
}

// The order text of a group key, read unless the buffer holds it already.
bool Buyslips::read_order_text(const std::string& key) {
  if (text_key_ == key) return true;
  FileAccess& text = files().moprtext;
  orderpage::set_group_key(text.rec, orderpage::text_group, key);
  const bool found = text.get_equal(0) == 0;
  text_key_ = found ? key : "";
  return found;
}

// The control record of a group key and order number, read unless the
// buffer holds it already.
bool Buyslips::read_control(const std::string& group, const std::string& number) {
  const std::string key = group + number;
  if (control_key_ == key) return true;
  FileAccess& ctrl = files().moioctrl;
  set_control_key(ctrl.rec, group, number);
  const bool found = ctrl.get_equal(0) == 0;
  control_key_ = found ? key : "";
  return found;
}

void Buyslips::blank_control() {
  files().moioctrl.rec.blank();
  control_key_.clear();
}

// The criteria on the screen.
void Buyslips::show_selection() {
  const Criteria& c = criteria_;
  set_highlight(f);
  show_message(f, selection_banner_row, selection_banner);
  put_text(f, selection_heading_row, 1, selection_heading);
  const std::string cutoff = f.options.date_order == 1
                                 ? c.cutoff_month + "-" + c.cutoff_day + "-" + c.cutoff_year
                                 : c.cutoff_day + "-" + c.cutoff_month + "-" + c.cutoff_year;
  put_text(f, selection_values_row, 1,
           format_picture(selection_picture, {cutoff, c.low[crit_vendor], c.low[crit_publication],
                                              c.low[crit_reservation], c.low[crit_client], c.low[crit_media_type],
                                              c.low[crit_order]}));
  set_normal(f);
}

void Buyslips::read_selection() {
  criteria_ = read_criteria(f.ctx.selection);
  group_high_ = group_high_bound(criteria_);
}

std::span<FileAccess* const> Buyslips::open_files() {
  files_ = std::make_unique<BuyslipsFiles>(f);
  return files_->in_order;
}

std::span<FileAccess* const> Buyslips::files_made() {
  if (!files_) return {};
  return files_->in_order;
}

std::unique_ptr<orderpage::OrderPage> Buyslips::make_page() {
  read_order_parameters();
  BuyslipsFiles& fs = files();
  return std::make_unique<orderpage::OrderPage>(
      f, orderpage::insertion_order_style, orderpage::page_parameters(fs.moparams.rec),
      orderpage::OrderFiles{fs.advendor, fs.mopubl, fs.client, fs.mocamp, fs.moprod, fs.mospace, fs.mocolors});
}

// The selection test: whether the insertion in the MOINSERT buffer is taken.
bool Buyslips::select_insertion() {
  records += 1;
  existing_insertion_ = false;
  if (operator_terminated()) return false;

  Record& ins = files().moinsert.rec;
  if (group_sorts_after(ins, group_high_)) {
    stop = true;
    return false;
  }
  const Criteria& c = criteria_;
  for (size_t i = 0; i < criterion_count; ++i) {
    if (!in_bounds(ins.view(criterion_fields[i]), c.low[i], c.high[i])) return false;
  }
  // The group key of a taken insertion, for its order.
  orderpage::group_key(ins, orderpage::insertion_group, tested_group_);
  const std::string& group = tested_group_;

  bool reprint = false;
  number_as_read_.clear();
  if (!ins.is_blank(moinsert::order_number)) {
    const std::string number = ins.get(moinsert::order_number);
    if (!read_control(group, number)) {
      // No control record: the insertion was never closed on an order.
      number_as_read_ = number;
      ins.set(moinsert::order_number, "");
    } else {
      const Record& ctrl = files().moioctrl.rec;
      if (ctrl.get(moioctrl::reprint_requested) != "Y" && number != c.low[crit_order]) return false;
      reprint = true;
      // What the reprint was decided on, for the check after the claim.
      control_as_read_ = ctrl.bytes();
    }
  }
  if (!reprint) {
    const int later = compare_dates(ins.view(moinsert::closing_year), ins.view(moinsert::closing_month),
                                    ins.view(moinsert::closing_day), c.cutoff_year, c.cutoff_month, c.cutoff_day,
                                    c.this_year);
    if (later > 0) return false;
    blank_control();
  }
  if (!read_order_text(group)) return false;
  existing_insertion_ = reprint;
  return true;
}

// The number of the order being opened; false when the next number
// is already used by a printed order.
bool Buyslips::number_order(const Record& ins) {
  Order& o = order_;
  if (o.existing) {
    o.number = ins.get(moinsert::order_number);
    o.value = text_value(o.number);
    o.revision_letter = files().moioctrl.rec.get(moioctrl::revision_letter);
    if (is_blank(o.revision_letter)) o.revision_letter.clear();
  } else if (!spare_number_.empty()) {
    // Drawn for an order whose insertions another station took first.
    o.number = spare_number_;
    o.value = text_value(o.number);
    spare_number_.clear();
    o.revision_letter.clear();
  } else {
    FileAccess& params = files().moparams;
    FileAccess& ctrl = files().moioctrl;
    int n = 0;
    const RecordChange draw = [&](Record& pro) {
      n = static_cast<int>(std::lround(pro.number(moparams::next_order_number)));
      // The number drawn must not belong to a printed order yet.
      ctrl.rec.blank();
      control_key_.clear();
      ctrl.rec.set(moioctrl::order_number, five_digits(n));
      const bool used = ctrl.get_equal(1) == 0;
      ctrl.rec.blank();
      if (used) return false;
      pro.set(moparams::next_order_number, five_digits(following_order_number(n)));
      return true;
    };
    UpdateResult drawn;
    for (int round = 1;; ++round) {
      read_order_parameters();
      drawn = update_record(params, 0, draw, number_attempts);
      if (drawn.outcome != UpdateOutcome::declined || round >= number_attempts) break;
      // The number is used: by an order another station numbered after this
      // station read "PRO" (then "PRO" holds a later number now, and that is
      // the one to draw), or by a printed order while "PRO" still names it
      // (a duplicate).
      const int used = n;
      read_order_parameters();
      if (std::lround(params.rec.number(moparams::next_order_number)) == used) break;
    }
    switch (drawn.outcome) {
      case UpdateOutcome::updated: break;
      case UpdateOutcome::declined: duplicate_ = true; return false;
      case UpdateOutcome::gave_up:
        throw RuntimeError(error_missing_definition,
                           "MOPARAMS: the next order number in \"PRO\" changed at another station at each of " +
                               std::to_string(number_attempts) + " attempts");
      case UpdateOutcome::failed:
        throw RuntimeError(error_missing_definition, "MOPARAMS: the next order number in \"PRO\" cannot be updated: " +
                                                         status_text(drawn.status));
    }
    o.number = five_digits(n);
    o.value = n;
    o.revision_letter.clear();
  }
  o.display = orderpage::display_number("P", o.value, o.revision_letter);
  return true;
}

// The banner of the order being opened, from its opening insertion's
// control record (a new order has a blank one, so none).
std::string Buyslips::banner_for(const Order& o) {
  if (!o.existing) return {};
  const Record& ctrl = files().moioctrl.rec;
  if (ctrl.is_blank(moioctrl::revision_letter)) return {};
  std::string value = number_text(o.value);
  if (!ctrl.is_blank(moioctrl::previous_revision)) {
    value += '-';
    value += ctrl.get(moioctrl::previous_revision);
  }
  static const Picture cancel_banner(orderpage::pictures::cancel_banner);
  static const Picture revise_banner(orderpage::pictures::revise_banner);
  return (ctrl.view(moioctrl::cancel_flag) == "Y" ? cancel_banner : revise_banner).format({value});
}

// Closing an order: totals, remarks and signature, then the control record.
void Buyslips::close_order(const Record* processing) {
  Order& o = order_;
  // The order's own text gives the remarks, whatever the buffer holds now.
  read_order_text(o.key);
  const orderpage::OrderTotals totals = page->close_order(files().moprtext.rec);
  add_totals(totals);

  FileAccess& ctrl = files().moioctrl;
  const StoredDate today = today_stored();
  // Mailed once the control record is on file: held in the outbox until then
  // (what is mailed is made only when orders are e-mailed).
  orderpage::PendingMail mail =
      OrderRun::mail ? hold_mail(order_mail(o, today), files().advendor, files().mopubl) : orderpage::PendingMail{};
  control_key_.clear();
  int status = 0;
  ctrl.rec.blank();
  set_control_key(ctrl.rec, o.key, o.number);
  if (o.existing) {
    status = ctrl.get_equal(0);
    if (status == 0) {
      const UpdateResult stamped = update_record(ctrl, 0, [&today](Record& c) {
        stamp_printed(c, today);
        return true;
      });
      status = stamped.status;
      if (stamped.outcome == UpdateOutcome::gave_up) {
        status = 0;
        o.unstamped = true;
        unwritten_ += 1;
        report_given_up(unstamped_message(o.number));
      }
    }
  } else {
    stamp_printed(ctrl.rec, today);
    ctrl.rec.set(moioctrl::cancel_flag, "N");
    ctrl.rec.set(field_named(moioctrl::fields, "pos044"), "000");
    status = ctrl.insert();
  }
  if (status != 0) {
    throw RuntimeError(error_missing_definition, "MOIOCTRL: the control record of order " + o.number + " cannot be " +
                                                     (o.existing ? "updated" : "inserted") + ": " +
                                                     status_text(status));
  }
  o.open = false;
  // The order is closed and recorded: a sync point.
  make_writes_durable(f);
  // Recorded for good, it goes out by e-mail too (a reprint whose stamp was
  // given up prints again at the next run, and is e-mailed from there).
  if (o.unstamped) {
    mail_not_recorded(mail);
  } else {
    mail_recorded(mail);
  }
  // The order is on file: its insertions are no longer this station's to hold.
  claims_.release_all();

  // The next order's number and banner see the insertion's own control
  // record, and a new insertion a blank one.
  if (processing) {
    if (processing->is_blank(moinsert::order_number) ||
        !read_control(orderpage::group_key(*processing, orderpage::insertion_group), processing->get(moinsert::order_number))) {
      blank_control();
    }
  }
}

// What the e-mailing of the order being closed needs: its number and
// document, and the control record as it is on file once the order is.
orderpage::MailedOrder Buyslips::order_mail(const Order& o, const StoredDate& today) {
  Record on_file(moioctrl::layout);
  set_control_key(on_file, o.key, o.number);
  stamp_printed(on_file, today);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const Field& field : {moioctrl::client_code, moioctrl::media_type, moioctrl::vendor_code,
                             moioctrl::publication_code, moioctrl::reservation_number, moioctrl::order_number,
                             moioctrl::print_month, moioctrl::print_day, moioctrl::print_year, moioctrl::printed,
                             moioctrl::reprint_requested}) {
    fields.emplace_back(std::string(field.name), on_file.get(field));
  }
  const std::string number = trimmed_text(o.display);
  return {outbox::insertion_order_document, number, number, o.number, o.revision_letter, o.cancels,
          files().moprtext.rec, moioctrl::layout.file_name, std::move(fields)};
}

// A taken insertion: a new order at a change of group, the group claimed
// for this station and read again, then the insertion numbered and printed.
void Buyslips::take_insertion() {
  Record& ins = files().moinsert.rec;
  // Its group key, as the selection test just read it.
  const std::string& group = tested_group_;
  if (order_.open && order_.key == group) {
    if (number_insertion()) print_insertion();
    return;
  }
  // A group another station holds, or changed since this station read it,
  // is left whole to that station (or to the next run).
  if (group == skipped_group_) return;
  if (order_.open) close_order(&ins);
  if (!claim_group(group)) {
    skipped_group_ = group;
    return;
  }

  Order& o = order_;
  o = Order{};
  o.key = group;
  o.existing = existing_insertion_;
  if (!number_order(ins)) {
    // A duplicate next number: the run stops once the next record is read.
    stop = true;
    return;
  }
  const orderpage::OrderHeading heading{o.display, banner_for(o), {}};
  o.cancels = !heading.banner.empty() && files().moioctrl.rec.get(moioctrl::cancel_flag) == "Y";
  if (!number_insertion()) {
    // No order without insertions. A number drawn goes to the next new order.
    if (!o.existing) spare_number_ = o.number;
    claims_.release_all();
    return;
  }
  o.open = true;
  orders += 1;
  // The order starts from its own text: closing the last order read that
  // order's text again.
  if (!read_order_text(group)) {
    throw RuntimeError(error_missing_definition, "MOPRTEXT: the order text of order " + o.number + " is missing");
  }
  page->start_order(files().moprtext.rec, heading);
  print_insertion();
}

// Where the record `file` read last is; a place that cannot be read is a
// run-time error naming the file and the record (`what`).
RecordPlace Buyslips::place_of(FileAccess& file, const char* what) {
  RecordPlace place;
  if (file.get_position(place) != 0) {
    throw RuntimeError(error_unexpected, std::string(file.name()) + ": the place of the " + what +
                                             " cannot be read: " + status_text(f.pb.status));
  }
  return place;
}

// The group of the insertion in the buffer claimed for this station, as the
// opening of its order: true when this station holds it and nothing of it
// that the selection test read has changed since; false (and no claim kept)
// when a live station holds it, or another station changed the insertion or
// its control record before the claim (then that station printed the group,
// and this run leaves it).
//
// A claim is a lock at the place of the group's order text in MOINSERT.CLM:
// one order text per group, so one lock per order. The insertions after the
// first are read while the claim is held, so only the first one and its
// control record were read before it and are read again here.
bool Buyslips::claim_group(const std::string& group) {
  FileAccess& text = files().moprtext;
  text_key_.clear();
  if (!read_order_text(group)) return false;
  if (!claims_.claim(place_of(text, "order text"))) return false;
  if (group_unchanged()) return true;
  claims_.release_all();
  return false;
}

// Whether the insertion in the buffer and the control record its selection
// was decided on are on file as the selection test read them; the buffers
// are left as the selection test leaves them.
bool Buyslips::group_unchanged() {
  FileAccess& ins = files().moinsert;
  const RecordPlace place = place_of(ins, "insertion");
  // The insertion as read: with the number the selection test blanked.
  if (!number_as_read_.empty()) ins.rec.set(moinsert::order_number, number_as_read_);
  insertion_as_read_ = ins.rec.bytes();
  if (ins.get_direct(0, place) != 0 || ins.rec.bytes() != insertion_as_read_) return false;

  const std::string& group = tested_group_;
  if (existing_insertion_) {
    // A reprint: its control record as the reprint was decided on.
    control_key_.clear();
    return read_control(group, ins.rec.get(moinsert::order_number)) &&
           files().moioctrl.rec.bytes() == control_as_read_;
  }
  if (!number_as_read_.empty()) {
    // A number without its control record: still without one.
    control_key_.clear();
    if (read_control(group, number_as_read_)) return false;
    ins.rec.set(moinsert::order_number, "");
  }
  blank_control();
  return true;
}

// The open order's number written into the insertion in the buffer. The
// write is made only if the insertion is on file as this station read it;
// then the buffer holds what is on file and the scan goes on from the
// insertion's place (the update moves neither: key 0 holds no order number).
// One that was changed meanwhile (by a program that takes no claims) is left
// unnumbered and unprinted, and counted; it is read again as it is on file
// now, and the scan goes on from there.
bool Buyslips::number_insertion() {
  FileAccess& ins = files().moinsert;
  const std::string& number = order_.number;
  ins.rec.set(moinsert::order_number, number);
  const int status = ins.update();
  if (status == status_ok) return true;
  if (status != status_conflict) {
    throw RuntimeError(error_unexpected, "MOINSERT: the order number " + number +
                                             " cannot be written into the insertion: " + status_text(status));
  }
  const RecordPlace place = place_of(ins, "insertion");
  if (ins.get_direct(0, place) != 0) {
    throw RuntimeError(error_unexpected,
                       "MOINSERT: the insertion changed at another station cannot be read again: " +
                           status_text(f.pb.status));
  }
  unwritten_ += 1;
  report_given_up(unnumbered_message(number));
  return false;
}

// The insertion printed on the open order.
void Buyslips::print_insertion() {
  page->print_insertion(files().moinsert.rec);
  insertions += 1;
}

void Buyslips::status_extra() {
  if (unwritten_ > 0) put_text(f, unwritten_row, 1, format_picture(unwritten_picture, {unwritten_}));
}

void Buyslips::close_files() {
  orderpage::OrderRun::close_files();
  claims_.release_all();
}

// The record loop along key 0 of MOINSERT, from the low bounds of the group criteria.
void Buyslips::record_loop() {
  FileAccess& ins = files().moinsert;
  ins.rec.blank();
  for (int i = 0; i < group_criterion_count; ++i) {
    ins.rec.set(criterion_fields[static_cast<size_t>(i)], criteria_.low[static_cast<size_t>(i)]);
  }
  int status = ins.get_ge(0);
  while (status == 0) {
    // A stop set while printing the previous record (a duplicate next
    // number) ends the loop here too, once the next record has been read
    // and counted.
    const bool taken = select_insertion();
    if (stop) break;
    show_status();
    if (taken) take_insertion();
    status = ins.get_next(0);
  }
}

// The last order closed before the last footer.
void Buyslips::close_last_order() {
  if (order_.open && !duplicate_ && page->pages_started() > 0) close_order(nullptr);
}

std::string Buyslips::final_message(bool& bell_first) {
  bell_first = duplicate_;
  return duplicate_ ? duplicate_message : orderpage::complete_message;
}

std::string unnumbered_message(std::string_view order_number) {
  return "An insertion of order " + std::string(order_number) +
         " was changed at another station: not printed, the next run takes it.";
}

std::string unstamped_message(std::string_view order_number) {
  return "Order " + std::string(order_number) + " was changed at another station: not marked printed.";
}

Criteria read_criteria(std::string_view selection) {
  Criteria c;
  c.cutoff_month = text_at(selection, 1, 2);
  c.cutoff_day = text_at(selection, 3, 2);
  c.cutoff_year = text_at(selection, 5, 2);
  c.this_year = today().year;
  c.low[crit_vendor] = text_at(selection, 7, 4);
  c.low[crit_publication] = text_at(selection, 11, 4);
  c.low[crit_reservation] = text_at(selection, 15, 5);
  c.low[crit_client] = text_at(selection, 20, 4);
  c.low[crit_media_type] = text_at(selection, 24, 12);
  c.low[crit_order] = text_at(selection, 36, 5);
  for (size_t i = 0; i < criterion_count; ++i) {
    const bool given = !is_blank(c.low[i]);
    c.high[i] = given ? c.low[i] : std::string(1, '\xff');
    if (given) c.codes_blank = false;
  }
  return c;
}

std::string group_high_bound(const Criteria& c) {
  std::string bound;
  for (int i = 0; i < group_criterion_count; ++i) bound += c.high[static_cast<size_t>(i)];
  return bound;
}

int following_order_number(int n) { return n < 99999 ? n + 1 : 1000; }

std::string five_digits(int n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

}  // namespace orbix::orders
