// GRIDPRT1, the first stage of the insertion calendar: asks for the calendar
// selection, fills the work file MOICA? with the client's insertions of the
// chosen months (host/calendar_work.h) and hands on to GRIDPRT2.
//
// Entered from the menu, or from KELROPTS with the byte 255 in front of the
// last calendar selection (the form then opens with it). Esc in the form goes
// to menu_program. An unknown client, or months without insertions of the
// client, is said on the message line and the form opens again; nothing is
// handed on then.
//
// Insertions taken: those of the client whose insertion year and month are
// among the calendar's months, except those on an order whose control record
// has cancel_flag "Y". The control record is the insertion's own, read by key
// 0 (client, media type, vendor, publication, SR# and order number): an order
// number may stand under two clients. Campaign and product come from the order
// text (MOPRTEXT, key 0); an insertion without one has blank codes. Both are
// read again only when their key changes.
//
// The insertions are read along MOINSERT key 2 (client, date) and each taken
// one goes straight into the work file, so memory does not grow with the
// client. The work file is made anew in every run, filled by one load (each
// record at the place an insert would give it, the keys put in at the end)
// and written without a sync (frame/file_access.h, CreateSync). A client
// without insertions in the months leaves no work file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/dates.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/job_note.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "frame/screen.h"
#include "frame/text.h"
#include "host/calendar_work.h"
#include "host/entry_form.h"

namespace {

using namespace orbix;
namespace sel = host::calendar_selection;

host::FormSpec calendar_form() {
  using K = host::FieldKind;
  StoredDate today = today_stored();
  host::FormSpec spec;
  spec.selection_length = sel::length;
  spec.fields = {
      {.label = "Client code", .position = sel::client_code, .width = 4, .kind = K::code, .required = true},
      {.label = "Number of months", .position = sel::month_count, .width = 2, .kind = K::number, .initial = "12",
       .required = true, .low = 1, .high = 12, .hint = "(1 to 12)"},
      {.label = "First month", .position = sel::first_month, .width = 2, .kind = K::month, .initial = today.month,
       .required = true},
      {.label = "Year of the first month", .position = sel::year, .width = 2, .kind = K::year, .initial = today.year,
       .required = true, .hint = "(two digits)"},
      {.label = "Sequence", .position = sel::sequence, .width = 1, .kind = K::choice, .choices = "MCP",
       .initial = "P", .required = true, .hint = "(M media type, C campaign, P product)"},
      {.label = "Amounts", .position = sel::amount_basis, .width = 1, .kind = K::choice, .choices = "GB",
       .initial = "G", .required = true, .hint = "(G = gross, B = billed)"},
      {.label = "Column separator", .position = sel::separator, .width = 1, .kind = K::one_char, .initial = "|",
       .hint = "(one character)"},
      {.label = "Output to screen or printer", .position = sel::destination, .width = 1, .kind = K::choice,
       .choices = "SP", .initial = "P", .required = true, .hint = "(S = screen, P = printer)"},
  };
  return spec;
}

void show_status(Frame& f, const std::string& client_code, long read, long selected) {
  set_highlight(f);
  put_text(f, 20, 1, "                   CLIENT   INSERTIONS READ   INSERTIONS SELECTED              ");
  const std::string read_text = std::to_string(read);
  put_text(f, 21, 1, "                    " + text_at(client_code, 1, 4) + "          " + read_text +
                         std::string(18 - std::min<size_t>(17, read_text.size()), ' ') + std::to_string(selected) +
                         "                  ");
  set_normal(f);
}

void say(Frame& f, const std::string& text) {
  bell(f);
  f.message_text = text + "  Press <Enter>.";
  message_and_confirm(f);
}

class Gridprt1 : public Program {
 public:
  using Program::Program;

  void main() override {
    f.ctx.return_program = f.ctx.menu_program;
    f.ctx.report_program = "GRIDPRT1";
    f.ctx.program_title = "Insertion Calendar Selection";
    draw_program_screen(f);

    const host::FormSpec spec = calendar_form();
    std::vector<std::string> values;
    if (!f.ctx.selection.empty() && static_cast<unsigned char>(f.ctx.selection[0]) == 255) {
      values = host::values_from_selection(spec, f.ctx.selection.substr(1));
    } else {
      values = host::initial_values(spec);
    }
    // What the calendar just printed, when it handed back here.
    std::string note = take_job_note();
    for (;;) {
      if (!host::run_form(f, spec, values, note)) transfer(f, f.ctx.menu_program);
      note.clear();
      const std::string selection = host::selection_from_values(spec, values);
      const std::string client_code = text_at(selection, sel::client_code, 4);
      const std::vector<std::string> month_list =
          host::calendar_months(text_at(selection, sel::year, 2), text_at(selection, sel::first_month, 2),
                                static_cast<int>(numeric_value(text_at(selection, sel::month_count, 2))));

      open_files();
      client_->rec.blank();
      client_->rec.set(client::client_code, client_code);
      if (client_->get_equal(0) != 0) {
        close_all(f);
        say(f, "Client " + client_code + " is not in the client file.");
        continue;
      }
      long selected = fill_work_file(client_code, std::set<std::string>(month_list.begin(), month_list.end()),
                                     selection[sel::sequence - 1]);
      close_all(f);
      if (selected == 0) {
        delete_station_work_file(f);
        say(f, "Client " + client_code + " has no insertions in these months.");
        continue;
      }
      f.ctx.selection = selection;
      f.ctx.entry_code = "1";
      transfer(f, "GRIDPRT2");
    }
  }

  void close_files() override {
    std::vector<FileAccess*> open;
    for (auto* file : {&moinsert_, &moprtext_, &moioctrl_, &client_, &moica_}) {
      if (*file) open.push_back(file->get());
    }
    close_open_files(open);
    for (auto* file : {&moinsert_, &moprtext_, &moioctrl_, &client_, &moica_}) file->reset();
  }

  // A half-filled work file would give GRIDPRT2 a wrong calendar: it goes.
  void error_exit() override {
    close_all(f);
    delete_station_work_file(f);
    transfer(f, f.ctx.menu_program);
  }

 private:
  void open_files() {
    raise_file_limit(f);
    moinsert_ = std::make_unique<FileAccess>(f, moinsert::layout);
    moprtext_ = std::make_unique<FileAccess>(f, moprtext::layout);
    moioctrl_ = std::make_unique<FileAccess>(f, moioctrl::layout);
    client_ = std::make_unique<FileAccess>(f, client::layout);
    for (auto* file : {&moinsert_, &moprtext_, &moioctrl_, &client_}) (*file)->open();
    order_text_key_.reset();
    order_codes_.clear();
    control_key_.reset();
  }

  void create_work_file() {
    delete_station_work_file(f);
    moica_ = std::make_unique<FileAccess>(f, moica::layout);
    if (moica_->create(host::work_file_definition(), CreateSync::unsynced_work_file) != 0)
      throw RuntimeError(error_missing_definition, "the work file MOICA" + f.options.station_suffix +
                                                       " cannot be created (status " + std::to_string(f.pb.status) +
                                                       ")");
    moica_->begin_load();
  }

  // A work record that the work file did not take.
  [[noreturn]] void work_file_refused() {
    throw RuntimeError(error_no_file_number, "the work file MOICA" + f.options.station_suffix +
                                                 " took no record (status " + std::to_string(f.pb.status) + ")");
  }

  // The five fields that name an insertion's order (client .. SR#), into
  // `key` (a buffer kept for the run).
  static void order_key(const Record& i, std::string& key) {
    key.clear();
    for (Field field : {moinsert::client_code, moinsert::media_type, moinsert::vendor_code,
                        moinsert::publication_code, moinsert::reservation_number})
      key += i.view(field);
  }

  // Whether the insertion's own order control record cancels the order.
  // `order` is the insertion's order key.
  bool order_cancelled(const Record& i, const std::string& order) {
    if (i.is_blank(moinsert::order_number)) return false;
    const std::string_view number = i.view(moinsert::order_number);
    if (!control_key_ || control_key_->size() != order.size() + number.size() ||
        !std::string_view(*control_key_).starts_with(order) || !std::string_view(*control_key_).ends_with(number)) {
      Record& c = moioctrl_->rec;
      c.blank();
      c.set(moioctrl::client_code, i.view(moinsert::client_code));
      c.set(moioctrl::media_type, i.view(moinsert::media_type));
      c.set(moioctrl::vendor_code, i.view(moinsert::vendor_code));
      c.set(moioctrl::publication_code, i.view(moinsert::publication_code));
      c.set(moioctrl::reservation_number, i.view(moinsert::reservation_number));
      c.set(moioctrl::order_number, number);
      cancelled_ = moioctrl_->get_equal(0) == 0 && moioctrl_->rec.view(moioctrl::cancel_flag) == "Y";
      control_key_.emplace(order).append(number);
    }
    return cancelled_;
  }

  // The order text's campaign and product codes (blank without one).
  // `order` is the insertion's order key.
  // Along the client's dates the insertions of its orders come mixed: the
  // codes of the order texts read are kept (a bounded number of them), so
  // that an order text is read once rather than at each change of order.
  void read_order_text(const Record& i, const std::string& order) {
    if (order_text_key_ && *order_text_key_ == order) return;
    if (auto it = order_codes_.find(order); it != order_codes_.end()) {
      campaign_code_ = it->second.campaign;
      product_code_ = it->second.product;
      order_text_key_ = order;
      return;
    }
    Record& t = moprtext_->rec;
    t.blank();
    t.set(moprtext::client_code, i.view(moinsert::client_code));
    t.set(moprtext::media_type, i.view(moinsert::media_type));
    t.set(moprtext::vendor_code, i.view(moinsert::vendor_code));
    t.set(moprtext::publication_code, i.view(moinsert::publication_code));
    t.set(moprtext::reservation_number, i.view(moinsert::reservation_number));
    if (moprtext_->get_equal(0) == 0) {
      campaign_code_ = t.get(moprtext::campaign_code);
      product_code_ = t.get(moprtext::product_code);
    } else {
      campaign_code_.clear();
      product_code_.clear();
    }
    if (order_codes_.size() >= max_kept_order_texts) order_codes_.clear();
    order_codes_.emplace(order, OrderCodes{campaign_code_, product_code_});
    order_text_key_ = order;
  }

  // Reads the client's insertions and writes the work record of each one
  // selected; returns how many were selected. The work file is made with the
  // first of them.
  long fill_work_file(const std::string& client_code, const std::set<std::string>& months, char sequence) {
    FileAccess& ins = *moinsert_;
    set_highlight(f);
    show_message(f, 18, "*** SELECTING INSERTIONS ***");
    set_normal(f);

    host::WorkRecordArranger arranger(sequence);
    Record w(moica::layout);
    long read = 0, selected = 0;
    ins.rec.blank();
    ins.rec.set(moinsert::client_code, client_code);
    // The work record's fields copied from the insertion field of the same
    // name, paired once, and fields next to each other in both records
    // copied as one run of bytes.
    struct Run {
      size_t to, from, length;
    };
    static const std::vector<Run> copied = [] {
      std::vector<Run> runs;
      for (Field k : moica::layout.fields) {
        const Field* from = moinsert::layout.find(k.name);
        if (!from || k.name == "group") continue;
        if (from->width != k.width) {
          std::string why = "MOICA? field ";
          why.append(k.name).append(" is not as wide as MOINSERT's");
          throw std::logic_error(why);
        }
        const size_t to_at = static_cast<size_t>(k.position - 1), from_at = static_cast<size_t>(from->position - 1);
        if (!runs.empty() && runs.back().to + runs.back().length == to_at &&
            runs.back().from + runs.back().length == from_at) {
          runs.back().length += static_cast<size_t>(k.width);
        } else {
          runs.push_back({to_at, from_at, static_cast<size_t>(k.width)});
        }
      }
      return runs;
    }();
    const size_t insertion_length = static_cast<size_t>(moinsert::layout.record_length);
    // The months of the calendar as year and month, side by side as stored.
    std::vector<std::string> month_keys(months.begin(), months.end());
    const auto in_months = [&](std::string_view yy, std::string_view mm) {
      for (const std::string& m : month_keys) {
        if (m.size() == yy.size() + mm.size() && std::string_view(m).starts_with(yy) &&
            std::string_view(m).ends_with(mm))
          return true;
      }
      return false;
    };
    for (int status = ins.get_ge(2); status == 0 && ins.rec.view(moinsert::client_code) == client_code;
         status = ins.get_next(2)) {
      ++read;
      if (read % 250 == 0) show_status(f, client_code, read, selected);
      const Record& i = ins.rec;
      if (!in_months(i.view(moinsert::insertion_year), i.view(moinsert::insertion_month))) continue;
      order_key(i, key_);
      if (order_cancelled(i, key_)) continue;
      read_order_text(i, key_);

      w.blank();
      // An insertion shorter than its layout reads blank past its end.
      std::string_view from = i.whole();
      if (from.size() < insertion_length) {
        padded_.assign(from).resize(insertion_length, ' ');
        from = padded_;
      }
      char* to = w.bytes().data();
      for (const Run& run : copied) std::memcpy(to + run.to, from.data() + run.from, run.length);
      w.set(moica::campaign_code, campaign_code_);
      w.set(moica::product_code, product_code_);
      arranger.arrange(w);
      if (!moica_) create_work_file();
      moica_->rec.set_whole(w.bytes());
      if (moica_->load() != 0) work_file_refused();
      ++selected;
    }
    if (moica_ && moica_->end_load() != 0) work_file_refused();
    show_status(f, client_code, read, selected);
    return selected;
  }

  std::unique_ptr<FileAccess> moinsert_, moprtext_, moioctrl_, client_, moica_;
  std::optional<std::string> order_text_key_, control_key_;
  bool cancelled_ = false;
  std::string campaign_code_, product_code_;
  // The campaign and product codes of the order texts read, by order key;
  // at most max_kept_order_texts of them.
  struct OrderCodes {
    std::string campaign, product;
  };
  std::unordered_map<std::string, OrderCodes> order_codes_;
  static constexpr size_t max_kept_order_texts = 8192;
  std::string key_;  // the order key of the insertion being read
  std::string padded_;  // an insertion shorter than its layout, blank-filled
};

}  // namespace

int main(int argc, char** argv) { return orbix::run_program<Gridprt1>("GRIDPRT1", argc, argv); }
