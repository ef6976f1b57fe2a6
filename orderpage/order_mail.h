// The e-mailing of printed orders, for BUYSLIPS and HOLDSLIP: with an
// outbox in the context (ctx.order_outbox), every order whose record is on
// file goes into the outbox (frame/order_outbox.h) as a PDF of exactly its
// own pages, set from the bytes the printer got (OrderPage::order_document),
// with its description. `orbix send` mails it from there.
//
// The address (MOVMAIL, key 0: vendor and publication)
//
//   found                                      the order
//   -----------------------------------------  ------------------------------------------
//   the publication's row                      goes to its email (and cc)
//   else the vendor's row (publication blank)  goes to the vendor's email (and cc)
//   neither, or email blank                    gets no entry; counted "without an address"
//   an email (or cc) that is no address        gets no entry; counted the same, and the
//                                              message line names the row and the text
//
// An order gets its entry only once its record is on file (BUYSLIPS: the
// control record written; HOLDSLIP: the printed mark), so an order printed
// again by the next run (its record was not written) is mailed once, from
// that run. Its entry is put in the outbox held (frame/order_outbox.h,
// HeldEntry) before the record is written, and made an entry the moment the
// record is on file; one whose record is not written is taken out again. So
// a program stopped between the two loses no mail: orbix send finds the
// held entry, looks for the record, and makes it an entry or sets it aside.
// An outbox that cannot be written stops the run, once the order's record is
// on file, with an error naming the order (printed and on file) and the reason.
//
// ORBIX_MAIL_STOP_AT=held|recorded (tests) kills the program at either point.
//
// The final screen shows, on row 16, how many orders went into the outbox and
// how many have no address. Without an outbox in the context none of this
// happens and nothing of the screens, the printer output or the files
// changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/order_outbox.h"
#include "frame/record.h"
#include "orderpage/order_page.h"

namespace orbix {
class PdfWriter;
}

namespace orbix::orderpage {

// An order on file, as its program tells it.
struct MailedOrder {
  std::string_view document;      // outbox::insertion_order_document or space_reservation_document
  std::string number;             // as printed, without blanks: "P1234-B", "1234-B"
  std::string file_name;          // the attachment without ".pdf": "P1234-B", "SR1234-B"
  std::string order_number;       // as stored
  std::string revision;           // "" for none
  bool cancelled = false;
  const Record& order_text;       // its MOPRTEXT record: client, vendor, publication
  // The record on file once the order is: its file and fields (key 0 first).
  std::string_view on_file_name;
  std::vector<std::pair<std::string, std::string>> on_file_fields;
};

// An order's mail between its hold and its record's write.
struct PendingMail {
  outbox::HeldEntry entry;
  std::string number;   // the order, for the error
  std::string failure;  // why it could not be held ("" = none)
};

constexpr int mail_counts_row = 16;
inline const std::string mail_counts_picture =
    "   #####  order(s) put in the outbox for e-mail     #####  without an address";
std::string bad_address_message(std::string_view vendor, std::string_view publication, std::string_view text);

class OrderMail {
 public:
  explicit OrderMail(Frame& f);
  ~OrderMail();

  void open();
  void close();

  // The order just closed on `page`, before its record is written: into
  // the outbox held, or counted without an address. `advendor` and `mopubl`
  // give the names. A message for the message line goes to `said`.
  PendingMail hold(const MailedOrder& order, const OrderPage& page, FileAccess& advendor, FileAccess& mopubl,
                   std::string& said);
  // Its record is on file: the entry made (counted). Throws RuntimeError when
  // it could not be held or completed.
  void recorded(PendingMail& mail);
  // Its record was not written: the held entry taken out.
  void not_recorded(PendingMail& mail);

  int put() const { return put_; }
  int without_address() const { return without_address_; }
  // The counts on the final screen.
  void show_counts();

 private:
  struct Address {
    std::string email, cc, attention;
  };
  // The address of the order's vendor and publication; false when none.
  bool find_address(std::string_view vendor, std::string_view publication, Address& address);

  Frame& f_;
  FileAccess movmail_;
  std::unique_ptr<PdfWriter> pdf_;
  int put_ = 0;
  int without_address_ = 0;
};

}  // namespace orbix::orderpage
