// BUYSLIPS, the insertion order run (orders/buyslips.h).
#include "orders/buyslips.h"

#include <cmath>
#include <memory>
#include <optional>

#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/errors.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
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

// The program's files, opened in this order.
struct Files {
  explicit Files(Frame& f)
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
        moprod(f, moprod::layout) {}

  FileAccess moinsert, moprtext, moioctrl, moparams, mospace, mocolors, mopubl, advendor, client, mocamp, moprod;

  std::array<FileAccess*, 11> all() {
    return {&moinsert, &moprtext, &moioctrl, &moparams, &mospace, &mocolors,
            &mopubl,   &advendor, &client,   &mocamp,   &moprod};
  }
};

// The order being printed.
struct Order {
  bool open = false;
  std::string key;        // client, media type, vendor, publication, SR# (29 bytes)
  bool existing = false;  // opened by an insertion taken for reprinting
  std::string number;     // five digits
  double value = 0;
  std::string revision_letter;
  std::string display;
};

// What one run keeps between its routines.
struct Run {
  Criteria criteria;
  std::string group_high;

  int records = 0;
  int orders = 0;
  int insertions = 0;
  std::string total_net = "0.00";
  std::string total_gross = "0.00";

  bool stop = false;
  bool terminated = false;
  bool context_handed_on = false;  // the error exit set the context once already
  bool duplicate = false;

  // The insertion just tested: whether it was taken for reprinting.
  bool existing_insertion = false;

  Order order;

  // Keys of the records the MOPRTEXT and MOIOCTRL buffers hold from a
  // successful read ("" = nothing to reuse).
  std::string text_key;
  std::string control_key;

  std::unique_ptr<Files> files;
  std::unique_ptr<OrderPage> page;
};

Run run;

Files& files() { return *run.files; }

void set_control_key(Record& ctrl, const std::string& group, const std::string& number) {
  set_group_key(ctrl, control_group, group);
  ctrl.set(moioctrl::order_number, number);
}

// Reads "PRO", the order parameter record, into the MOPARAMS buffer.
void read_order_parameters() {
  FileAccess& params = files().moparams;
  params.rec.set(moparams::param_id, "PRO");
  if (params.get_equal(0) != 0) {
    throw RuntimeError(error_missing_definition, "MOPARAMS: the order parameter record \"PRO\" is missing");
  }
}

// Reads an insertion again at the position op_get_position gave, along key 0,
// so that get_next(0) goes on from it.
int read_insertion_at(Frame& f, int32_t position, const std::string& key_value) {
  f.pb.rm_operation = platform::op_get_direct;
  f.pb.rm_key_number = 0;
  f.pb.rm_position = position;
  f.pb.rm_key_value = key_value;
  return files().moinsert.access();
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
bool read_order_text(const std::string& key) {
  if (run.text_key == key) return true;
  FileAccess& text = files().moprtext;
  set_group_key(text.rec, text_group, key);
  const bool found = text.get_equal(0) == 0;
  run.text_key = found ? key : "";
  return found;
}

// The control record of a group key and order number, read unless the
// buffer holds it already.
bool read_control(const std::string& group, const std::string& number) {
  const std::string key = group + number;
  if (run.control_key == key) return true;
  FileAccess& ctrl = files().moioctrl;
  set_control_key(ctrl.rec, group, number);
  const bool found = ctrl.get_equal(0) == 0;
  run.control_key = found ? key : "";
  return found;
}

void blank_control() {
  files().moioctrl.rec.blank();
  run.control_key.clear();
}

void show_status(Frame& f) {
  set_highlight(f);
  put_text(f, status_row, 1,
           format_picture(status_picture, {run.records, run.orders, run.page ? run.page->pages_started() : 0,
                                           run.insertions, PictureValue::amount(run.total_net),
                                           PictureValue::amount(run.total_gross)}));
  set_normal(f);
}

// The criteria on the screen.
void selection_screen(Frame& f) {
  const Criteria& c = run.criteria;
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

// Preparation: files, printer, parameters, status screen, print prompt.
void prepare(Frame& f) {
  raise_file_limit(f);
  run.files = std::make_unique<Files>(f);
  for (FileAccess* file : files().all()) file->open();
  open_report_output(f, false);

  read_order_parameters();
  Files& fs = files();
  run.page = std::make_unique<OrderPage>(
      f, insertion_order_style, page_parameters(fs.moparams.rec),
      OrderFiles{fs.advendor, fs.mopubl, fs.client, fs.mocamp, fs.moprod, fs.mospace, fs.mocolors});

  set_highlight(f);
  show_message(f, status_banner_row, status_banner);
  put_text(f, status_heading_row, 1, status_heading);
  set_normal(f);
  show_status(f);
  show_print_prompt(f);
}

// The selection test: whether the insertion in the MOINSERT buffer is taken.
bool select_insertion(Frame& f) {
  run.records += 1;
  run.existing_insertion = false;
  poll_print_keys(f);
  if (f.stop_requested) {
    run.terminated = true;
    run.stop = true;
    return false;
  }

  Record& ins = files().moinsert.rec;
  const std::string group = group_key(ins, insertion_group);
  if (group > run.group_high) {
    run.stop = true;
    return false;
  }
  const Criteria& c = run.criteria;
  for (size_t i = 0; i < criterion_count; ++i) {
    const std::string value = ins.get(criterion_fields[i]);
    if (value < c.low[i] || value > c.high[i]) return false;
  }

  bool reprint = false;
  if (!ins.is_blank(moinsert::order_number)) {
    const std::string number = ins.get(moinsert::order_number);
    if (!read_control(group, number)) {
      // No control record: the insertion was never closed on an order.
      ins.set(moinsert::order_number, "");
    } else {
      const Record& ctrl = files().moioctrl.rec;
      if (ctrl.get(moioctrl::reprint_requested) != "Y" && number != c.low[crit_order]) return false;
      reprint = true;
    }
  }
  if (!reprint) {
    const int later = compare_dates(ins.get(moinsert::closing_year), ins.get(moinsert::closing_month),
                                    ins.get(moinsert::closing_day), c.cutoff_year, c.cutoff_month, c.cutoff_day);
    if (later > 0) return false;
    blank_control();
  }
  if (!read_order_text(group)) return false;
  run.existing_insertion = reprint;
  return true;
}

// The number of the order being opened; false when the next number
// is already used by a printed order.
bool number_order(const Record& ins) {
  Order& o = run.order;
  if (o.existing) {
    o.number = ins.get(moinsert::order_number);
    o.value = text_value(o.number);
    o.revision_letter = files().moioctrl.rec.get(moioctrl::revision_letter);
    if (is_blank(o.revision_letter)) o.revision_letter.clear();
  } else {
    FileAccess& params = files().moparams;
    FileAccess& ctrl = files().moioctrl;
    int n = 0;
    for (;;) {
      read_order_parameters();
      n = static_cast<int>(std::lround(params.rec.number(moparams::next_order_number)));
      // The number just drawn must not belong to a printed order yet.
      ctrl.rec.blank();
      run.control_key.clear();
      ctrl.rec.set(moioctrl::order_number, five_digits(n));
      const bool used = ctrl.get_equal(1) == 0;
      ctrl.rec.blank();
      if (used) {
        run.duplicate = true;
        return false;
      }
      params.rec.set(moparams::next_order_number, five_digits(following_order_number(n)));
      const int status = params.update();
      if (status == 0) break;
      // Another workstation took a number since "PRO" was read: read again.
      if (status != platform::status_conflict) {
        throw RuntimeError(error_missing_definition, "MOPARAMS: the next order number in \"PRO\" cannot be updated: " +
                                                         std::string(platform::status_text(status)));
      }
    }
    o.number = five_digits(n);
    o.value = n;
    o.revision_letter.clear();
  }
  o.display = display_number("P", o.value, o.revision_letter);
  return true;
}

// The banner of the order being opened, from its opening insertion's
// control record (a new order has a blank one, so none).
std::string banner_for(const Order& o) {
  if (!o.existing) return {};
  const Record& ctrl = files().moioctrl.rec;
  if (ctrl.is_blank(moioctrl::revision_letter)) return {};
  std::string value = number_text(o.value);
  if (!ctrl.is_blank(moioctrl::previous_revision)) value += "-" + ctrl.get(moioctrl::previous_revision);
  const std::string_view picture =
      ctrl.get(moioctrl::cancel_flag) == "Y" ? pictures::cancel_banner : pictures::revise_banner;
  return format_picture(picture, {value});
}

// Closing an order: totals, remarks and signature, then the control record.
void close_order(const Record* processing) {
  Order& o = run.order;
  // The order's own text gives the remarks, whatever the buffer holds now.
  read_order_text(o.key);
  const OrderTotals totals = run.page->close_order(files().moprtext.rec);
  run.total_net = amount_arith(run.total_net, totals.net, amount_add, 2);
  run.total_gross = amount_arith(run.total_gross, totals.gross, amount_add, 2);

  FileAccess& ctrl = files().moioctrl;
  const StoredDate today = today_stored();
  run.control_key.clear();
  int status = 0;
  if (o.existing) {
    for (;;) {
      ctrl.rec.blank();
      set_control_key(ctrl.rec, o.key, o.number);
      status = ctrl.get_equal(0);
      if (status != 0) break;
      stamp_printed(ctrl.rec, today);
      status = ctrl.update();
      if (status != platform::status_conflict) break;
    }
  } else {
    ctrl.rec.blank();
    set_control_key(ctrl.rec, o.key, o.number);
    stamp_printed(ctrl.rec, today);
    ctrl.rec.set(moioctrl::cancel_flag, "N");
    ctrl.rec.set(field_named(moioctrl::fields, "pos044"), "000");
    status = ctrl.insert();
  }
  if (status != 0) {
    throw RuntimeError(error_missing_definition, "MOIOCTRL: the control record of order " + o.number + " cannot be " +
                                                     (o.existing ? "updated" : "inserted") + ": " +
                                                     std::string(platform::status_text(status)));
  }
  o.open = false;

  // The next order's number and banner see the insertion's own control
  // record, and a new insertion a blank one.
  if (processing) {
    if (processing->is_blank(moinsert::order_number) ||
        !read_control(group_key(*processing, insertion_group), processing->get(moinsert::order_number))) {
      blank_control();
    }
  }
}

// Grouping: a taken insertion opens a new order at a change of group.
void group_insertion() {
  Record& ins = files().moinsert.rec;
  const std::string group = group_key(ins, insertion_group);
  if (run.order.open && run.order.key == group) return;
  if (run.order.open) close_order(&ins);

  Order& o = run.order;
  o = Order{};
  o.key = group;
  o.existing = run.existing_insertion;
  if (!number_order(ins)) return;
  o.open = true;
  run.orders += 1;
  // The order starts from its own text: closing the last order read that
  // order's text again.
  if (!read_order_text(group)) {
    throw RuntimeError(error_missing_definition, "MOPRTEXT: the order text of order " + o.number + " is missing");
  }
  run.page->start_order(files().moprtext.rec, OrderHeading{o.display, banner_for(o), {}});
}

// The insertion printed and its order number written back.
void print_insertion(Frame& f) {
  if (run.duplicate) {
    run.stop = true;
    return;
  }
  FileAccess& ins = files().moinsert;
  run.page->print_insertion(ins.rec);
  run.insertions += 1;

  f.pb.rm_operation = platform::op_get_position;
  ins.access();
  const int32_t position = f.pb.rm_position;
  const std::string key_value = f.pb.rm_key_value;
  for (;;) {
    ins.rec.set(moinsert::order_number, run.order.number);
    const int status = ins.update();
    if (status == 0) break;
    // Changed by another workstation since it was read: take its record
    // again and put only the number into it.
    if (status == platform::status_conflict && read_insertion_at(f, position, key_value) == 0) continue;
    throw RuntimeError(error_unexpected, "MOINSERT: the order number " + run.order.number +
                                             " cannot be written into the insertion: " +
                                             std::string(platform::status_text(f.pb.status)));
  }
  if (read_insertion_at(f, position, key_value) != 0) {
    throw RuntimeError(error_unexpected, "MOINSERT: the insertion just written cannot be read again: " +
                                             std::string(platform::status_text(f.pb.status)));
  }
}

// The record loop along key 0 of MOINSERT, from the low bounds of the group criteria.
void record_loop(Frame& f) {
  FileAccess& ins = files().moinsert;
  ins.rec.blank();
  for (int i = 0; i < group_criterion_count; ++i) {
    ins.rec.set(criterion_fields[static_cast<size_t>(i)], run.criteria.low[static_cast<size_t>(i)]);
  }
  int status = ins.get_ge(0);
  while (status == 0) {
    // A stop set while printing the previous record (a duplicate next
    // number) ends the loop here too, once the next record has been read
    // and counted.
    const bool taken = select_insertion(f);
    if (run.stop) break;
    show_status(f);
    if (taken) {
      const bool order_was_open = run.order.open;
      const std::string open_order = run.order.key;
      group_insertion();
      // The order open before was closed: a sync point.
      if (order_was_open && !(run.order.open && run.order.key == open_order)) make_writes_durable(f);
      print_insertion(f);
    }
    status = ins.get_next(0);
  }
}

// The next program, with the shared context for the next program.
NextProgram next_program(Frame& f) {
  if (run.terminated) return NextProgram::options;
  if (run.criteria.codes_blank) return NextProgram::menu_clear_selection;
  f.ctx.return_program = options_program;
  return NextProgram::options;
}

// The end of the run: the last order closed, the last footer, the final screen.
void end_of_run(Frame& f) {
  OrderPage& page = *run.page;
  if (run.terminated) {
    page.print_text(terminated_line);
  } else if (run.order.open && !run.duplicate && page.pages_started() > 0) {
    close_order(nullptr);
  }
  if (page.pages_started() > 0 || run.terminated) page.end_run();
  make_writes_durable(f);
  if (!run.terminated) {
    show_status(f);
    if (run.duplicate) {
      bell(f);
      f.message_text = duplicate_message;
    } else {
      f.message_text = complete_message;
    }
    message(f);
    wait_key(f);
  }
}

}  // namespace

Criteria read_criteria(std::string_view selection) {
  Criteria c;
  c.cutoff_month = text_at(selection, 1, 2);
  c.cutoff_day = text_at(selection, 3, 2);
  c.cutoff_year = text_at(selection, 5, 2);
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

void buyslips_main(Frame& f) {
  run = Run{};
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.program_title = program_title;
  draw_program_screen(f);
  f.ctx.entry_code = "2";

  run.criteria = read_criteria(f.ctx.selection);
  run.group_high = group_high_bound(run.criteria);
  selection_screen(f);
  prepare(f);
  record_loop(f);
  end_of_run(f);
  end_run(f, next_program(f));
}

void buyslips_close_files(Frame& f) {
  if (run.files) {
    close_open_files(files().all());
  }
  close_report_output(f);
}

void buyslips_error_exit(Frame& f) {
  close_all(f);
  // The context as a normal end leaves it, but back to the menu; once only,
  // should the exit be run again after a failure on its way.
  if (!run.context_handed_on) {
    run.context_handed_on = true;
    f.ctx.entry_code = "2";
    switch (next_program(f)) {
      case NextProgram::options: f.ctx.selection.insert(f.ctx.selection.begin(), '\xff'); break;
      case NextProgram::menu_clear_selection: f.ctx.selection.clear(); break;
      default: break;
    }
  }
  transfer(f, f.ctx.menu_program);
}

}  // namespace orbix::orders
