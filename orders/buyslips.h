// BUYSLIPS, the insertion order run: selects insertions by the criteria of
// KELROPTS, groups them into orders by client, media type, vendor,
// publication and SR#, numbers new orders from MOPARAMS "PRO", prints each
// order (orderpage/order_page.h), writes the number back into every printed
// insertion and keeps one control record per order in MOIOCTRL.
//
// selection positions read (1-based)
//
//   positions  width  criterion                        screen column
//   ---------  -----  -------------------------------  -------------
//     1-2        2    cutoff date, month               MAT CLS
//     3-4        2    cutoff date, day                 MAT CLS
//     5-6        2    cutoff date, year (two digits)   MAT CLS
//     7-10       4    vendor code                      VEND
//    11-14       4    publication code                 PUBL
//    15-19       5    SR#                              SR#
//    20-23       4    client code                      CLNT
//    24-35      12    media type                       MED TYPE
//    36-40       5    order number                     ORD#
//
// Each code criterion has a low bound (the text as entered, blanks when
// none) and a high bound (the same text, or the single byte 255 when blank),
// so it selects one exact value or everything.
//
// Files written back
//
//   file      what                              when
//   --------  --------------------------------  -----------------------------------------
//   MOINSERT  order_number of each insertion    as the insertion is printed
//   MOPARAMS  "PRO" next_order_number           as a new order draws its number
//   MOIOCTRL  control record of the order       when the order is closed: inserted for
//                                               a new order, updated for a reprint
//   outbox    the order as PDF, to be e-mailed  once its control record is on file, when
//                                               the context names an outbox
//                                               (orderpage/order_mail.h)
//
// Several stations at once: a station claims the group of an order (its
// order text's place) before it prints or writes anything of it, and holds
// the claim until the order's control record is on file; it reads the
// group's first insertion and the control record that decided it again
// after the claim, and leaves the group whole when another station holds it
// or changed them since. So every insertion is printed on one order, and no
// order is printed at two stations; a group left is taken by the next run.
// A claim dies with its station's process: the insertions a killed station
// numbered have no control record and are taken as new by the next run.
//
// Next program: KELROPTS with the byte 255 put in front of selection after
// Esc; menu_program with selection emptied when all six code criteria were
// blank; otherwise KELROPTS (return_program "KELROPTS", the byte 255 in front).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/dates.h"
#include "frame/record_claims.h"
#include "orderpage/order_run.h"

namespace orbix::orders {

inline const std::string program_name = "BUYSLIPS";
inline const std::string program_title = "Print Insertion Orders";

inline const std::string selection_banner = "*** SELECTION OF INSERTIONS IS BASED UPON ***";
inline const std::string selection_heading =
    "   MAT CLS    VEND     PUBL      SR#     CLNT      MED TYPE         ORD#       ";
inline const std::string selection_picture =
    R"(   \      \   \  \     \  \     \   \    \  \      \         \      \   \      )";
inline const std::string status_heading =
    " RECORD#  #ORDERS  #PAGES  #INSERTIONS         TOTAL NET         TOTAL GROSS   ";
inline const std::string status_picture =
    "   #####    #####    ####        #####    ###,###,###.##      ###,###,###.##   ";
inline const std::string duplicate_message =
    "Next order number is a duplicate. CANNOT CONTINUE. Press <ESC> for the menu.";

// Screen rows of the selection display (the status display: orderpage/order_run.h).
constexpr int selection_banner_row = 9;
constexpr int selection_heading_row = 11;
constexpr int selection_values_row = 12;

// Writes the run gave up after changes at another station, below the status
// row (shown only when not zero), and their message-line texts.
constexpr int unwritten_row = 22;
inline const std::string unwritten_picture =
    "   #####  write(s) given up: changed at another station meanwhile";
std::string unnumbered_message(std::string_view order_number);
std::string unstamped_message(std::string_view order_number);
// How often drawing the next order number is tried against other stations.
constexpr int number_attempts = 50;

// The six code criteria, in the order in which an insertion's fields are
// concatenated for the bounds test.
enum Criterion : int { crit_client, crit_media_type, crit_vendor, crit_publication, crit_reservation, crit_order };
constexpr int criterion_count = 6;
// The five of them that group insertions into orders.
constexpr int group_criterion_count = 5;

struct Criteria {
  std::string cutoff_month, cutoff_day, cutoff_year;
  int this_year = 0;  // the century window's year, read once for the run
  std::array<std::string, criterion_count> low;
  std::array<std::string, criterion_count> high;
  bool codes_blank = true;  // no code criterion given (the cutoff date does not count)
};

Criteria read_criteria(std::string_view selection);

// The five group high bounds, concatenated: an insertion whose five group
// fields, concatenated, are greater than this ends the run (key 0 of
// MOINSERT orders by them). The order number takes no part: within a group
// the insertions are in date order, not in order-number order.
std::string group_high_bound(const Criteria& c);

// The tests of the selection, made for every insertion read, bytes compared
// unsigned: whether `value` lies from `low` to `high`, and whether the group
// key of `ins` (its five group fields, each padded to its width) sorts after
// `bound` (group_high_bound: the run ends there).
bool within_bounds(std::string_view value, std::string_view low, std::string_view high);
bool group_after(const Record& ins, std::string_view bound);

// The number that follows n in MOPARAMS "PRO": n + 1, or 1000 after 99999.
int following_order_number(int n);
// A number as five digits with leading zeros.
std::string five_digits(int n);

// The program's files, opened in this order.
struct BuyslipsFiles {
  explicit BuyslipsFiles(Frame& f);
  FileAccess moinsert, moprtext, moioctrl, moparams, mospace, mocolors, mopubl, advendor, client, mocamp, moprod;
  std::array<FileAccess*, 11> in_order;
};

// The program object of one run (orderpage/order_run.h has the run's skeleton).
class Buyslips : public orderpage::OrderRun {
 public:
  explicit Buyslips(Frame& frame);

 private:
  // The order being printed.
  struct Order {
    bool open = false;
    std::string key;        // client, media type, vendor, publication, SR# (29 bytes)
    bool existing = false;  // opened by an insertion taken for reprinting
    std::string number;     // five digits
    double value = 0;
    std::string revision_letter;
    std::string display;
    bool cancels = false;  // printed with the banner that cancels an earlier order
    bool unstamped = false;  // a reprint whose printed stamp was given up
  };

  Criteria criteria_;
  std::string group_high_;
  std::string tested_group_;  // the group key of the insertion being tested
  bool duplicate_ = false;
  // The insertion just tested: whether it was taken for reprinting.
  bool existing_insertion_ = false;
  Order order_;
  // Keys of the records the MOPRTEXT and MOIOCTRL buffers hold from a
  // successful read ("" = nothing to reuse).
  std::string text_key_;
  std::string control_key_;
  std::unique_ptr<BuyslipsFiles> files_;
  // A number drawn for an order whose first insertion could not be numbered.
  std::string spare_number_;
  // The insertion just tested: its order number as read when the test
  // blanked it (a number without its control record), else empty; and for a
  // reprint, its control record as read.
  std::string number_as_read_;
  std::string control_as_read_;
  // The opening insertion as read, for the check after its group's claim.
  std::string insertion_as_read_;
  // The last group left to another station: its insertions are not taken.
  std::string skipped_group_;
  // Writes given up after changes at another station (the final screen's count).
  int unwritten_ = 0;
  // This station's claim on the group of the open order.
  RecordClaims claims_;

  void read_selection() override;
  bool selection_blank() const override { return criteria_.codes_blank; }
  void show_selection() override;
  std::span<FileAccess* const> open_files() override;
  std::span<FileAccess* const> files_made() override;
  std::unique_ptr<orderpage::OrderPage> make_page() override;
  void record_loop() override;
  void close_files() override;
  void status_extra() override;
  bool status_extra_shown() const override { return unwritten_ > 0; }
  void close_last_order() override;
  std::string final_message(bool& bell_first) override;
  std::string error_exit_target(NextProgram) override { return f.ctx.menu_program; }

  BuyslipsFiles& files() { return *files_; }
  void read_order_parameters();
  bool read_order_text(const std::string& key);
  bool read_control(const std::string& group, const std::string& number);
  void blank_control();
  bool select_insertion();
  bool number_order(const Record& ins);
  std::string banner_for(const Order& o);
  void close_order(const Record* processing);
  orderpage::MailedOrder order_mail(const Order& o, const StoredDate& today);
  void take_insertion();
  RecordPlace place_of(FileAccess& file, const char* what);
  bool claim_group(const std::string& group);
  bool group_unchanged();
  bool number_insertion();
  void print_insertion();
};

}  // namespace orbix::orders
