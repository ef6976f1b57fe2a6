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
// that run. An outbox that cannot be written stops the run with an error
// naming the order, which is printed and on file, and the reason.
//
// The final screen shows, on row 16, how many orders went into the outbox and
// how many have no address. Without an outbox in the context none of this
// happens and nothing of the screens, the printer output or the files
// changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "frame/file_access.h"
#include "frame/frame.h"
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

  // The order just closed on `page`, now on file: into the outbox, or
  // counted without an address. `advendor` and `mopubl` give the names.
  // Returns a message for the message line ("" = none).
  std::string order_on_file(const MailedOrder& order, const OrderPage& page, FileAccess& advendor,
                            FileAccess& mopubl);

  int put() const { return put_; }
  int without_address() const { return without_address_; }
  // The counts on the final screen.
  void show_counts();

 private:
  struct Address {
    std::string email, cc, attention;
    std::string row;  // "TRIB DAIL" / "TRIB": which row it came from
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
