// Printing one code list (codelists/code_list_printer.h).
#include "codelists/code_list_printer.h"

#include <stdexcept>
#include <vector>

#include "frame/dates.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "frame/report_heading.h"
#include "frame/report_output.h"
#include "frame/text.h"

namespace orbix::codelists {

namespace {


// The page state of the list being printed.
struct Page {
  explicit Page(const CodeList& code_list) : list(&code_list), line(code_list.picture) {}
  const CodeList* list;
  const Picture line;  // the list's picture, read once for every record's line
  ReportHeading heading;
  std::string run_date;
  std::string run_time;
  int number = 0;  // 0 before the first page
  int lines_used = 0;
  int line_step = 1;
  int length = code_list_page_length;
  int lines_printed = 0;
  std::string last_vendor;  // both empty at the top of each page
  std::string last_client;
};

void new_page(Frame& f, Page& page) {
  page.last_vendor.clear();
  page.last_client.clear();
  if (page.number > 0) print_codes(f, f.ctx.page_eject_codes);
  print_line(f, f.ctx.normal_print_codes);
  ++page.number;
  print_line(f, format_picture(page.heading.line_1, {page.run_date, page.run_time, page.number}));
  print_line(f, page.heading.line_2);
  for (int i = 0; i < 3; ++i) print_line(f, "");
  const auto& headings = page.list->column_headings;
  for (const std::string& heading : headings) print_line(f, heading);
  page.lines_used = page.list->kind == ListKind::publications ? 10 : 9;
}

// The vendor line of the publication list, set off from the vendor before it
// on the same page by a line holding one blank.
void vendor_change(Frame& f, Page& page, const std::string& vendor_code, const std::string& vendor_name) {
  if (page.last_vendor.empty()) {
    // First vendor on this page.
  } else if (page.lines_used + page.line_step + 2 > page.length) {
    new_page(f, page);
  } else {
    print_line(f, " ");
    ++page.lines_used;
  }
  print_line(f, format_picture(vendor_picture, {vendor_code, vendor_name}));
  ++page.lines_used;
}

void print_record_line(Frame& f, CodebookFiles& files, Page& page, const FileAccess& file) {
  const Record& r = file.rec;
  switch (page.list->kind) {
    case ListKind::colors:
      print_line(
          f, page.line.format({r.get(mocolors::color_code), r.get(mocolors::color_description)}));
      return;
    case ListKind::spaces:
      print_line(f,
                 page.line.format({r.get(mospace::space_code), r.get(mospace::space_description)}));
      return;
    case ListKind::publications: {
      const std::string vendor_code = r.get(mopubl::vendor_code);
      // The vendor's name is looked up only for the vendor line.
      if (vendor_code != page.last_vendor) {
        files.advendor.rec.set(advendor::vendor_code, vendor_code);
        files.advendor.get_equal(0);
        vendor_change(f, page, vendor_code, files.advendor.rec.get(advendor::vendor_name));
      }
      print_line(f, page.line.format({r.get(mopubl::publication_code),
                                      r.get(mopubl::publication_name), r.get(mopubl::attention),
                                      PictureValue::amount(r.get(mopubl::circulation))}));
      page.last_vendor = vendor_code;
      return;
    }
    case ListKind::campaigns:
    case ListKind::products: {
      const bool campaigns = page.list->kind == ListKind::campaigns;
      const std::string client_code = r.get(campaigns ? mocamp::client_code : moprod::client_code);
      // Code and name only on the first line of a client on a page.
      std::string shown_code;
      std::string shown_name;
      if (client_code != page.last_client) {
        files.client.rec.set(client::client_code, client_code);
        files.client.get_equal(0);
        shown_code = client_code;
        shown_name = files.client.rec.get(client::client_name);
      }
      const std::string code = r.get(campaigns ? mocamp::campaign_code : moprod::product_code);
      const std::string name = r.get(campaigns ? mocamp::campaign_name : moprod::product_name);
      print_line(f, page.line.format({shown_code, shown_name, code, name}));
      page.last_client = client_code;
      return;
    }
    case ListKind::dayparts:
      print_line(f, page.line.format({r.get(modayprt::daypart_code), r.get(modayprt::daypart_name),
                                      r.get(modayprt::daypart_time)}));
      return;
  }
}

// The code a list filters on (lists 3-5), with its range.
const CodeRange* filter_of(const CodeList& list, const CodeListSelection& selection) {
  switch (list.kind) {
    case ListKind::publications: return &selection.vendors;
    case ListKind::campaigns: return &selection.campaign_clients;
    case ListKind::products: return &selection.product_clients;
    default: return nullptr;
  }
}

std::string filtered_code(const CodeList& list, const Record& r) {
  switch (list.kind) {
    case ListKind::publications: return r.get(mopubl::vendor_code);
    case ListKind::campaigns: return r.get(mocamp::client_code);
    case ListKind::products: return r.get(moprod::client_code);
    default: return "";
  }
}

}  // namespace

CodebookFiles::CodebookFiles(Frame& f)
    : advendor(f, advendor::layout),
      mopubl(f, mopubl::layout),
      mospace(f, mospace::layout),
      mocolors(f, mocolors::layout),
      mocamp(f, mocamp::layout),
      moprod(f, moprod::layout),
      client(f, client::layout),
      modayprt(f, modayprt::layout),
      in_order{&advendor, &mopubl, &mospace, &mocolors, &mocamp, &moprod, &client, &modayprt} {}

FileAccess& CodebookFiles::file_of(ListKind kind) {
  switch (kind) {
    case ListKind::colors: return mocolors;
    case ListKind::spaces: return mospace;
    case ListKind::publications: return mopubl;
    case ListKind::campaigns: return mocamp;
    case ListKind::products: return moprod;
    case ListKind::dayparts: return modayprt;
  }
  throw std::logic_error("no file for this code list");
}

ListEnd print_code_list(Frame& f, CodebookFiles& files, const CodeList& list, const CodeListSelection& selection) {
  Page page(list);
  std::string company = company_name(f.ctx.system_options);
  page.heading = build_report_heading(list.title, 1, "MO", company, code_list_line_width);
  page.run_date = heading_date();
  page.run_time = heading_time();

  new_page(f, page);
  show_print_prompt(f);

  const CodeRange* range = filter_of(list, selection);
  FileAccess& file = files.file_of(list.kind);
  ListEnd end = ListEnd::finished;
  // From the first record in key order: the key fields as the open left them.
  for (int status = file.get_ge(0); status == 0; status = file.get_next(0)) {
    poll_print_keys(f);
    if (f.stop_requested) {
      end = ListEnd::terminated;
      break;
    }
    if (range) {
      const std::string code = filtered_code(list, file.rec);
      if (range->below(code)) continue;
      if (range->above(code)) break;
    }
    if (page.lines_used + page.line_step > page.length) new_page(f, page);
    print_record_line(f, files, page, file);
    ++page.lines_printed;
    page.lines_used += page.line_step;
  }

  if (end == ListEnd::terminated) {
    print_codes(f, printing_terminated_line);
  } else if (page.lines_printed == 0) {
    // Only a list that ran to its end can say it had nothing: one stopped at
    // its first record had records.
    print_line(f, no_records_line);
  }
  print_codes(f, f.ctx.normal_print_codes);
  print_line(f, f.ctx.page_eject_codes);
  return end;
}

}  // namespace orbix::codelists
