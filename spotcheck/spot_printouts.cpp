// SPOTAUDT's printouts (spotcheck/spot_printouts.h).
#include "spotcheck/spot_printouts.h"

#include "frame/dates.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/screen.h"
#include "spotcheck/spot_rules.h"

namespace orbix::spotcheck {

namespace {

// Prints the two SPOTAUDT reports as fixed-column text and supplies the prompts and count format
// that go with them. BadRecordReport is driven from outside: the caller opens the report output,
// calls heading() once, then bad_record() for each refused record and closing_lines() at the end.
// SpotListing runs by itself, opening the spot file and the printer, reading in key order and
// closing both. Each class counts lines in its own lines_, and compares it with page_limit to
// decide when its heading routine must start a new page.
constexpr int page_limit = 60;
constexpr std::string_view report_title = "Media Ordering spot file";
constexpr std::string_view bad_record_picture =
    "  \\  \\    \\  \\   \\          \\  \\   \\      \\                                                    \\";
constexpr std::string_view listing_heading_picture =
    "  \\      \\  \\   \\     MEDIA ORDERING SPOT FILE LISTING                Page ##";
constexpr std::string_view listing_line_picture = "   \\  \\        \\  \\    \\          \\  \\   \\";

// Field positions count from 1, so position 1 with width 4 becomes substr(0, 4). The record must
// reach the field's start, otherwise substr throws.
std::string field_of(std::string_view record, Field field) {
  return std::string(record.substr(static_cast<size_t>(field.position - 1), static_cast<size_t>(field.width)));
}

std::string two(int n) { return two_digits(n); }

}  // namespace

PrintControlTexts run_with_report_texts() {
  return {"Press <F10> to suspend printing.  Press <Esc> to terminate processing.", "Press <F10> to continue printing.",
          false};
}
PrintControlTexts run_without_report_texts() {
  return {"Press <F10> to suspend processing.  Press <Esc> to terminate processing.",
          "Press <F10> to continue processing.", false};
}
PrintControlTexts listing_texts() {
  return {"Press <F10> to suspend printing.  Press <Esc> to terminate printing.", "Press <F10> to continue processing.",
          false};
}

// The first character is reserved for the sign, so 12 gives " 12 " and -3 gives "-3 ".
std::string count_text(int64_t n) {
  std::string text(1, n < 0 ? '-' : ' ');
  text += std::to_string(n < 0 ? -n : n);
  text += ' ';
  return text;
}

// Must run once before the first bad_record(), which calls it only when a page is full. The eject
// is skipped on the first call, so the report does not begin with a blank page.
void BadRecordReport::heading() {
  lines_ = 0;
  if (!first_page_) print_codes(f_, f_.ctx.page_eject_codes);
  print_codes(f_, f_.ctx.normal_print_codes);
  const Today t = today();
  const std::string title = std::string(report_title) + "  BAD RECORDS AS OF " + two(t.month) + "-" + two(t.day) + "-" +
                            std::to_string(t.year) + "  " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
  // (80 - length) / 2 blanks, rounded to the nearest whole blank.
  const int blanks = (80 - static_cast<int>(title.size()) + 1) / 2;
  print_line(f_, std::string(static_cast<size_t>(std::max(blanks, 0)), ' ') + title);
  print_line(f_, " ");
  print_codes(f_, f_.ctx.wide_print_codes);
  print_line(f_, "  CLIENT  VENDOR MEDIA TYPE   CONTRACT #  REASON");
  print_line(f_, " ");
  // Counts the four lines just printed, so the 57th field line after a heading finds 60 here and
  // opens the next page.
  lines_ = 4;
  first_page_ = false;
}

void BadRecordReport::bad_record(std::string_view record, std::string_view reason) {
  // This test comes before field_of because an unprintable record may also have the wrong length,
  // and its bytes are kept off the printer. The line still counts: at 60 it makes 61, and the next
  // record with fields starts a new page.
  if (reason == reason_unprintable) {
    print_line(f_, reason);
    ++lines_;
    return;
  }
  if (lines_ >= page_limit) heading();
  print_codes(f_, f_.ctx.wide_print_codes);
  print_line(f_, format_picture(bad_record_picture,
                                {field_of(record, mospot::client_code), field_of(record, mospot::vendor_code),
                                 field_of(record, mospot::media_type), field_of(record, mospot::contract_number),
                                 std::string(reason)}));
  ++lines_;
}

// Makes no page check, so these lines may run past page_limit. The last codes take the printer out
// of wide print and eject the page.
void BadRecordReport::closing_lines(int64_t unprintable, int64_t invalid) {
  print_line(f_, " ");
  print_line(f_, " ***** " + count_text(unprintable) + " Blank or unprintable records were removed. ***** ");
  print_line(f_, " ");
  print_line(f_, " ***** " + count_text(invalid) + " Invalid records were removed. ***** ");
  print_codes(f_, f_.ctx.normal_print_codes);
  print_codes(f_, f_.ctx.page_eject_codes);
}

namespace {

class SpotListing {
 public:
  explicit SpotListing(Frame& f) : f_(f), spots_(f, mospot::layout) {}

  void print() {
    draw_program_screen(f_);
    show_message(f_, 6, "Printing Media Ordering spot file list");
    spots_.open();
    const PrintControlTexts texts = listing_texts();
    open_report_output(f_, false, spot_report_line_width, texts);
    const Today t = today();
    date_ = two(t.month) + "-" + two(t.day) + "-" + two(t.year);
    time_ = two(t.hour) + ":" + two(t.minute);

    f_.message_text = texts.prompt;
    clear_message_lines(f_);
    show_message_line(f_);
    pages_ = 0;
    heading();
    // The keys are polled after the first read whatever it found, so that
    // an empty spot file can be suspended and ended like a full one.
    int status = spots_.get_first(0);
    poll_print_keys(f_, texts);
    // Any nonzero status ends the listing, so an empty file prints only its heading. When a stop
    // is requested, the record already read is not printed.
    while (status == 0 && !f_.stop_requested) {
      line();
      status = spots_.get_next(0);
      if (status == 0) poll_print_keys(f_, texts);
    }
    // Reached after a stop as well as after the last record, so the final page is ejected and the
    // printer reset either way.
    print_codes(f_, f_.ctx.page_eject_codes);
    print_codes(f_, f_.ctx.normal_print_codes);
    spots_.close();
    close_report_output(f_);
  }

  // For the error exit: MOSPOT closed when it is open.
  void close() {
    // The check matters because print() can fail before or during the open. The report output is
    // left alone here; SPOTAUDT's close_files closes it.
    if (spots_.is_open()) spots_.close();
  }

 private:
  void heading() {
    if (pages_ > 0) print_codes(f_, f_.ctx.page_eject_codes);
    print_codes(f_, f_.ctx.normal_print_codes);
    end_line(f_);
    ++pages_;
    print_line(f_, format_picture(listing_heading_picture, {date_, time_, pages_}));
    for (int i = 0; i < 3; ++i) print_line(f_, "");
    print_line(f_, "  Client      Vendor   Media Type    Contract");
    print_line(f_, "  ------      -------  ------------  --------");
    // Starts the count at 10, which leaves room for 50 records: the 50th brings it to 60 and the
    // 51st calls heading() again.
    lines_ = 10;
  }

  void line() {
    if (lines_ + 1 > page_limit) heading();
    ++lines_;
    // Refers to the buffer of the latest read, so print() must call line() before it asks for the
    // next record.
    const Record& r = spots_.rec;
    print_line(f_, format_picture(listing_line_picture, {r.get(mospot::client_code), r.get(mospot::vendor_code),
                                                         r.get(mospot::media_type), r.get(mospot::contract_number)}));
  }

  Frame& f_;
  FileAccess spots_;
  std::string date_, time_;
  int pages_ = 0;
  int lines_ = 0;
};

}  // namespace

void print_spot_listing(Frame& f) {
  SpotListing listing(f);
  try {
    // The listing is built outside the try block so that the handler can still reach it. The bare
    // throw passes the same exception on after the file is closed.
    listing.print();
  } catch (...) {
    listing.close();
    throw;
  }
}

}  // namespace orbix::spotcheck
