// The e-mailing of printed orders (orderpage/order_mail.h).
#include "orderpage/order_mail.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frame/dates.h"
#include "frame/errors.h"
#include "frame/layouts.h"
#include "frame/order_outbox.h"
#include "frame/pdf_writer.h"
#include "frame/picture.h"
#include "frame/report_heading.h"
#include "frame/report_reader.h"
#include "frame/screen.h"
#include "frame/text.h"

namespace orbix::orderpage {

namespace {

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The moment as the description and the entry's ID write it.
std::string moment_text(const Today& t, bool for_id) {
  char text[32];
  if (for_id) {
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
  }
  return text;
}

// ORBIX_MAIL_STOP_AT=held|recorded (tests): the program kills itself with
// SIGKILL once the order's entry is held, or once its record is on file and
// before the entry is made.
void stop_at(const char* point) {
  const char* at = std::getenv("ORBIX_MAIL_STOP_AT");
  if (at && std::strcmp(at, point) == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace

std::string bad_address_message(std::string_view vendor, std::string_view publication, std::string_view text) {
  std::string row = trimmed(vendor);
  if (!is_blank(publication)) {
    row += ' ';
    row += trimmed(publication);
  }
  const std::string head = "MOVMAIL " + row + ": \"";
  const std::string tail = "\" is no e-mail address; order not e-mailed.";
  std::string shown = trimmed(text);
  // The message line holds 79 characters: a long text keeps its start.
  const size_t room = 79 - head.size() - tail.size();
  if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
  return head + shown + tail;
}

OrderMail::OrderMail(Frame& f) : f_(f), movmail_(f, movmail::layout) {
  // Made before anything prints, so that a machine without a font stops the
  // run before its first order rather than after it.
  try {
    pdf_ = std::make_unique<PdfWriter>();
  } catch (const std::exception& e) {
    throw RuntimeError(error_unexpected, std::string("orders cannot be e-mailed as PDF: ") + e.what());
  }
}

OrderMail::~OrderMail() = default;

void OrderMail::open() { movmail_.open(); }

void OrderMail::close() {
  if (movmail_.is_open()) movmail_.close();
  // The font and the caches go before the program hands on: a transfer
  // replaces the process and runs no destructor.
  pdf_.reset();
}

bool OrderMail::find_address(std::string_view vendor, std::string_view publication, Address& address) {
  for (const bool own_row : {true, false}) {
    if (own_row && is_blank(publication)) continue;
    movmail_.rec.blank();
    movmail_.rec.set(movmail::vendor_code, vendor);
    movmail_.rec.set(movmail::publication_code, own_row ? publication : "");
    if (movmail_.get_equal(0) != 0) continue;
    address.email = trimmed(movmail_.rec.get(movmail::email));
    address.cc = trimmed(movmail_.rec.get(movmail::cc));
    address.attention = outbox::description_text(movmail_.rec.get(movmail::attention));
    // A row without an address counts as none: the vendor's row is not
    // taken in place of a publication's that is there but empty.
    return !address.email.empty();
  }
  return false;
}

PendingMail OrderMail::hold(const MailedOrder& order, const OrderPage& page, FileAccess& advendor, FileAccess& mopubl,
                            std::string& said) {
  PendingMail mail;
  mail.number = order.number;
  const Record& text = order.order_text;
  const std::string vendor = text.get(moprtext::vendor_code);
  const std::string publication = text.get(moprtext::publication_code);
  Address address;
  if (!find_address(vendor, publication, address)) {
    without_address_ += 1;
    return mail;
  }
  if (!outbox::plausible_address(address.email)) {
    without_address_ += 1;
    said = bad_address_message(vendor, publication, address.email);
    return mail;
  }
  if (!address.cc.empty() && !outbox::plausible_address(address.cc)) {
    without_address_ += 1;
    said = bad_address_message(vendor, publication, address.cc);
    return mail;
  }

  outbox::OrderDescription d;
  d.document = std::string(order.document);
  d.number = order.number;
  d.order_number = order.order_number;
  d.revision = order.revision;
  d.cancelled = order.cancelled;
  d.client = outbox::description_text(text.get(moprtext::client_code));
  d.vendor = outbox::description_text(vendor);
  d.publication = outbox::description_text(publication);
  advendor.rec.set(advendor::vendor_code, vendor);
  d.vendor_name = advendor.get_equal(0) == 0 ? outbox::description_text(advendor.rec.get(advendor::vendor_name)) : d.vendor;
  d.publication_name = d.vendor_name;
  if (!is_blank(publication)) {
    mopubl.rec.set(mopubl::vendor_code, vendor);
    mopubl.rec.set(mopubl::publication_code, publication);
    if (mopubl.get_equal(0) == 0) d.publication_name = outbox::description_text(mopubl.rec.get(mopubl::publication_name));
  }
  d.to = address.email;
  d.cc = address.cc;
  d.attention = address.attention;
  d.attachment = order.file_name + ".pdf";
  d.program = f_.program_name;
  d.station = trimmed(f_.options.station_suffix);
  d.company = outbox::description_text(company_name(f_.ctx.system_options));
  const Today now = today();
  d.printed_at = moment_text(now, false);
  d.on_file_name = std::string(order.on_file_name);
  d.on_file_fields = order.on_file_fields;

  try {
    const std::vector<PrintedPage> pages = printed_pages(
        page.order_document(), {f_.ctx.page_eject_codes, f_.ctx.wide_print_codes, f_.ctx.normal_print_codes});
    d.pages = static_cast<int>(pages.size());
    if (!pdf_) throw std::logic_error("the PDF writer is closed");
    const std::string pdf = pdf_->document(pages, {Paper::letter, order.file_name, f_.program_name + " (ORBIX media ordering)"});
    mail.entry = outbox::hold_entry(f_.ctx.order_outbox, order.file_name, moment_text(now, true), d, pdf);
    stop_at("held");
  } catch (const std::exception& e) {
    // Said once the order is on file, which it is to be all the same.
    mail.failure = e.what();
  }
  return mail;
}

void OrderMail::recorded(PendingMail& mail) {
  std::string failure = mail.failure;
  if (failure.empty() && mail.entry.held()) {
    stop_at("recorded");
    try {
      mail.entry.commit();
      put_ += 1;
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (failure.empty()) return;  // no address: nothing to mail
  throw RuntimeError(error_report_file_io,
                     "order " + mail.number + " is printed and on file, but not in the outbox for e-mail: " + failure);
}

void OrderMail::not_recorded(PendingMail& mail) { mail.entry.drop(); }

void OrderMail::show_counts() {
  set_highlight(f_);
  put_text(f_, mail_counts_row, 1, format_picture(mail_counts_picture, {put_, without_address_}));
  set_normal(f_);
}

}  // namespace orbix::orderpage
