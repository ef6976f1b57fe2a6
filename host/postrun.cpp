// POSTRUN, the posting run: lists the printed insertion orders with their
// gross amounts as the posting report, keeps a copy of it for POSTCOPY,
// prints it, and hands on to POSTCOPY, which asks whether it printed.
//
// Saved copy: data_path + "MOPST" + station_suffix + ".DAT", the report as
// plain text, one line ended by LF per report line, written completely
// before printing starts, so that a print that fails can be printed again
// from it.
//
// selection handed to POSTCOPY (the installation's configuration, "posting"
// members, config/config.h); every other position is a blank:
//
//   position  length  content
//   --------  ------  -----------------------------------------------------
//      3        1     network printer digit 0-9, blank = no network set-up
//     4-6       3     copies, three digits
//     22        1     banner page "Y" / "N"
//    23-25      3     form number, three digits
//
// In network mode 1 with a network print queue but no posting.printer, the
// reprint would go to the local printer: the run says so first and waits for
// Enter (go on) or Esc (back to the menu).
//
// Orders posted: every MOIOCTRL record with printed "Y", in key order; the
// gross amount of an order is the sum of times x rate of the insertions that
// carry its number (MOINSERT key 1) under the same client, media type,
// vendor, publication and SR#.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/station_files.h"
#include "frame/amounts.h"
#include "frame/dates.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/report_heading.h"
#include "frame/report_output.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "config/config.h"

namespace {

using namespace orbix;

inline const std::string postcopy_program = "POSTCOPY";

const std::string column_heading = "CLNT  MEDIA TYPE    VEND  PUBL  SR#    ORD#   PRINTED            GROSS";
const std::string column_rule = "----  ------------  ----  ----  -----  -----  --------  ---------------";
const std::string line_picture = "\\  \\  \\          \\  \\  \\  \\  \\  \\   \\  \\   \\  \\      \\  ###,###,###.##";
const std::string total_picture = "ORDERS POSTED: #####                          TOTAL GROSS  ###,###,###.##";

std::string saved_copy_name(const Frame& f) { return station_file(f, posting_copy_pattern); }

void close_if_open(std::unique_ptr<FileAccess>& file) {
  if (file && file->is_open()) file->close();
  file.reset();
}

std::string three_digits(int n) {
  std::string s = std::to_string(std::clamp(n, 0, 255));
  return std::string(3 - s.size(), '0') + s;
}

config::Config installation_config(const Frame& f) {
  try {
    return config::load_installation_config(f.ctx.data_path);
  } catch (const std::exception& e) {
    throw RuntimeError(error_missing_definition, std::string("the installation's configuration: ") + e.what());
  }
}

// The selection for POSTCOPY from the installation's configuration.
std::string posting_selection(const Frame& f) {
  const config::Config config = installation_config(f);
  std::string selection(25, ' ');
  set_text_at(selection, 3, config.posting_printer.empty() ? " " : config.posting_printer.substr(0, 1));
  set_text_at(selection, 4, three_digits(config.posting_copies));
  set_text_at(selection, 22, config.posting_banner ? "Y" : "N");
  set_text_at(selection, 23, three_digits(config.posting_form));
  return selection;
}

class Postrun : public Program {
 public:
  using Program::Program;
  void main() override;
  void close_files() override;
  void error_exit() override;

 private:
  std::unique_ptr<FileAccess> moioctrl_, moinsert_;
  bool saved_ = false;  // the saved copy is complete

  std::string order_gross(const Record& order);
  std::vector<std::string> posting_report();
  void save_copy(const std::vector<std::string>& lines);
  [[noreturn]] void hand_on();
  void warn_of_local_reprint();
};

void Postrun::close_files() {
  close_if_open(moioctrl_);
  close_if_open(moinsert_);
  close_report_output(f);
}

// The gross amount of the order in the control record buffer.
std::string Postrun::order_gross(const Record& order) {
  FileAccess& ins = *moinsert_;
  std::string gross = "0.00";
  ins.rec.blank();
  ins.rec.set(moinsert::order_number, order.get(moioctrl::order_number));
  for (int status = ins.get_equal(1); status == 0 && ins.rec.get(moinsert::order_number) == order.get(moioctrl::order_number);
       status = ins.get_next(1)) {
    if (ins.rec.bytes().substr(0, 29) != order.bytes().substr(0, 29)) continue;
    std::string amount = amount_arith(ins.rec.get(moinsert::times), ins.rec.get(moinsert::rate), amount_multiply, 2);
    gross = amount_arith(gross, amount, amount_add, 2);
  }
  return gross;
}

std::vector<std::string> Postrun::posting_report() {
  std::vector<std::string> lines;
  std::string company = company_name(f.ctx.system_options);
  while (!company.empty() && company.back() == ' ') company.pop_back();
  lines.push_back(company);
  lines.push_back("MEDIA ORDERING POSTING REPORT            " + heading_date() + heading_time());
  lines.push_back("");
  lines.push_back(column_heading);
  lines.push_back(column_rule);

  FileAccess& ctrl = *moioctrl_;
  int orders = 0;
  std::string total = "0.00";
  ctrl.rec.blank();
  for (int status = ctrl.get_ge(0); status == 0; status = ctrl.get_next(0)) {
    if (ctrl.rec.get(moioctrl::printed) != "Y") continue;
    const Record order = ctrl.rec;
    std::string gross = order_gross(order);
    total = amount_arith(total, gross, amount_add, 2);
    ++orders;
    lines.push_back(format_picture(
        line_picture,
        {order.get(moioctrl::client_code), order.get(moioctrl::media_type), order.get(moioctrl::vendor_code),
         order.get(moioctrl::publication_code), order.get(moioctrl::reservation_number),
         order.get(moioctrl::order_number),
         date_text(order.get(moioctrl::print_month), order.get(moioctrl::print_day), order.get(moioctrl::print_year),
                   f.options.date_order),
         PictureValue::amount(gross)}));
  }
  lines.push_back("");
  lines.push_back(format_picture(total_picture, {orders, PictureValue::amount(total)}));
  lines.push_back("*** END OF POSTING REPORT ***");
  return lines;
}

void Postrun::save_copy(const std::vector<std::string>& lines) {
  const std::string name = saved_copy_name(f);
  const std::string temp = name + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      throw RuntimeError(error_report_file_io, "the posting report copy " + name + " cannot be written");
    }
  }
  if (std::rename(temp.c_str(), name.c_str()) != 0) {
    std::remove(temp.c_str());
    throw RuntimeError(error_report_file_io, "the posting report copy " + name + " cannot be written");
  }
  saved_ = true;
}

void Postrun::hand_on() {
  f.ctx.selection = posting_selection(f);
  f.ctx.entry_code = "1";
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.report_program = "POSTRUN";
  transfer(f, postcopy_program);
}

// With the copy saved, POSTCOPY can still print it again; without it there
// is nothing to reprint.
void Postrun::error_exit() {
  close_files_directly(f);
  if (saved_) hand_on();
  transfer(f, f.ctx.menu_program);
}

// In network mode 1 with a network print queue, a posting run without a
// network printer of its own hands POSTCOPY no network set-up, so the reprint
// goes to the local printer: the operator is told before anything is posted,
// and may go back to the menu (Esc) instead.
void Postrun::warn_of_local_reprint() {
  const config::Config config = installation_config(f);
  const char* queue = std::getenv("ORBIX_NETPRINT");
  const bool has_queue = (queue && *queue) || !config.network_print_command.empty();
  if (f.options.network_mode != 1 || !has_queue || !config.posting_printer.empty()) return;
  set_highlight(f);
  put_text(f, 9, 3, "No network printer is set for the posting run (posting.printer in the");
  put_text(f, 10, 3, "installation's configuration is empty): the posting report will be");
  put_text(f, 11, 3, "reprinted on LPT1:, the local printer, not through the network queue.");
  set_normal(f);
  f.message_text = "<Enter> posts all the same; <Esc> goes back to the menu.";
  bell(f);
  message(f);
  flush_keyboard(f);
  wait_enter_or_esc(f);
  if (f.last_key == esc_key) transfer(f, f.ctx.menu_program);
  draw_program_screen(f);
}

void Postrun::main() {
  f.ctx.return_program = f.ctx.menu_program;
  f.ctx.program_title = "Media Ordering Posting Run";
  draw_program_screen(f);
  warn_of_local_reprint();

  raise_file_limit(f);
  moioctrl_ = std::make_unique<FileAccess>(f, moioctrl::layout);
  moinsert_ = std::make_unique<FileAccess>(f, moinsert::layout);
  moioctrl_->open();
  moinsert_->open();
  set_highlight(f);
  show_message(f, 18, "*** POSTING ***");
  set_normal(f);
  const std::vector<std::string> lines = posting_report();
  save_copy(lines);

  open_report_output(f, false);
  show_print_prompt(f);
  print_codes(f, f.ctx.normal_print_codes);
  for (const std::string& line : lines) {
    poll_print_keys(f);
    if (f.stop_requested) {
      print_line(f, "");
      print_line(f, printing_terminated_line);
      break;
    }
    print_line(f, line);
  }
  print_codes(f, f.ctx.page_eject_codes);
  close_all(f);
  hand_on();
}

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Postrun>("POSTRUN", argc, argv); }
