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
//
// Next program: KELROPTS with the byte 255 put in front of selection after
// Esc; menu_program with selection emptied when all six code criteria were
// blank; otherwise KELROPTS (return_program "KELROPTS", the byte 255 in front).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/frame.h"

namespace orbix::orders {

inline const std::string program_name = "BUYSLIPS";
inline const std::string program_title = "Print Insertion Orders";

inline const std::string selection_banner = "*** SELECTION OF INSERTIONS IS BASED UPON ***";
inline const std::string selection_heading =
    "   MAT CLS    VEND     PUBL      SR#     CLNT      MED TYPE         ORD#       ";
inline const std::string selection_picture =
    R"(   \      \   \  \     \  \     \   \    \  \      \         \      \   \      )";
inline const std::string status_banner = "*** PROCESSING STATUS ***";
inline const std::string status_heading =
    " RECORD#  #ORDERS  #PAGES  #INSERTIONS         TOTAL NET         TOTAL GROSS   ";
inline const std::string status_picture =
    "   #####    #####    ####        #####    ###,###,###.##      ###,###,###.##   ";
inline const std::string terminated_line = "********** PRINTING TERMINATED BY OPERATOR **********";
inline const std::string complete_message = "Processing complete.  Press any key to continue....";
inline const std::string duplicate_message =
    "Next order number is a duplicate. CANNOT CONTINUE. Press <ESC> for the menu.";

// Screen rows of the selection and status displays.
constexpr int selection_banner_row = 9;
constexpr int selection_heading_row = 11;
constexpr int selection_values_row = 12;
constexpr int status_banner_row = 18;
constexpr int status_heading_row = 20;
constexpr int status_row = 21;

// The six code criteria, in the order in which an insertion's fields are
// concatenated for the bounds test.
enum Criterion : int { crit_client, crit_media_type, crit_vendor, crit_publication, crit_reservation, crit_order };
constexpr int criterion_count = 6;
// The five of them that group insertions into orders.
constexpr int group_criterion_count = 5;

struct Criteria {
  std::string cutoff_month, cutoff_day, cutoff_year;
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

// The number that follows n in MOPARAMS "PRO": n + 1, or 1000 after 99999.
int following_order_number(int n);
// A number as five digits with leading zeros.
std::string five_digits(int n);

// The program's routines for run_program (orders/buyslips_main.cpp).
void buyslips_main(Frame& f);
void buyslips_close_files(Frame& f);
void buyslips_error_exit(Frame& f);

}  // namespace orbix::orders
