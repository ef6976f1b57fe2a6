// The demo data set (cli/demo_data.h): master data as tables of values, the
// reservations and insertions made from them by a fixed pseudo-random
// sequence, and the writing of it all through the record manager.
#include "cli/demo_data.h"
#include "cli/progress.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "frame/dates.h"
#include "frame/layouts.h"
#include "config/config.h"
#include "cli/data_tool.h"
#include "platform/records/file_catalog.h"
#include "platform/records/record_manager.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::cli {

namespace {

// ---------------------------------------------------------------------------
// Master data
// ---------------------------------------------------------------------------

struct ClientRow {
  const char* code;
  const char* name;
  std::vector<const char*> media_types;  // codes of media_type_rows
  std::vector<std::pair<const char*, const char*>> campaigns;
  std::vector<std::pair<const char*, const char*>> products;
};

// The order of the rows matters: reservations() picks them by number, and spots() pairs the first
// three with its own list of client codes. Golden Valley Foods has no RADIO, which one of the
// damaged spot lines relies on.
const std::vector<ClientRow> client_rows = {
    {"HLHW", "Harbor Light Hardware",
     {"NEWSPAPER", "COOP", "MAGAZINE", "RADIO", "OUTDOOR"},
     {{"SPRG", "Spring Home Improvement"}, {"HOLI", "Holiday Gift Guide"}},
     {{"TOOL", "Power Tools"}, {"PAIN", "Paint and Supplies"}, {"GARD", "Lawn and Garden"}}},
    {"BWSB", "Bluewater Savings Bank",
     {"NEWSPAPER", "BUSINESS", "RADIO", "OUTDOOR"},
     {{"MORT", "Home Mortgage Rates"}, {"SAVE", "Savings Month"}},
     {{"MTGE", "Mortgages"}, {"CHCK", "Free Checking"}}},
    {"SCMO", "Summit City Motors",
     {"NEWSPAPER", "RADIO", "OUTDOOR", "MAGAZINE", "COOP"},
     {{"YEND", "Year-End Clearance"}, {"SUMR", "Summer Sales Event"}},
     {{"NEWC", "New Cars"}, {"USED", "Certified Used Cars"}}},
    {"GVFD", "Golden Valley Foods",
     {"NEWSPAPER", "MAGAZINE", "COOP", "BUSINESS"},
     {{"BKFS", "Breakfast Line Launch"}, {"PICN", "Picnic Season"}},
     {{"CERE", "Cereals"}, {"SNAK", "Snack Foods"}}},
};

struct MediaTypeRow {
  const char* code;
  const char* name;
  // Chooses the branch of insertion() that fills in size, colour, times and rate; 'N' and 'C'
  // share the default branch.
  char media_class;
  const char* markup;  // markup_percent as stored
  // Where it is bought: vendor and publication codes ("" = the vendor itself).
  std::vector<std::pair<const char*, const char*>> outlets;
};

// Each code listed in client_rows must have a row here, or media_type() throws. Each outlet with a
// publication code must match a row of publication_rows by vendor and code.
const std::vector<MediaTypeRow> media_type_rows = {
    {"NEWSPAPER", "Daily and Sunday newspapers", 'N', "     ",
     {{"TRIB", "DAIL"}, {"TRIB", "SUND"}, {"LAKE", "LKTM"}}},
    {"MAGAZINE", "Consumer magazines", 'G', "17.65", {{"PEAK", "HOME"}, {"PEAK", "OUTD"}}},
    {"COOP", "Co-op advertising in weekly shoppers", 'C', "  7.5", {{"TRIB", "SHOP"}, {"LAKE", "LKTM"}}},
    {"BUSINESS", "Business and trade press", 'B', "15", {{"LEDG", "BJNL"}, {"LEDG", "BANK"}}},
    {"RADIO", "Radio spot schedules", 'R', "10", {{"WAVE", "WKRS"}, {"WAVE", "WMTN"}}},
    {"OUTDOOR", "Outdoor posters and bulletins", 'O', "     ", {{"SIGN", ""}}},
};

struct VendorRow {
  const char* code;
  const char* name;
  const char* address_1;
  const char* address_2;
  const char* city;
  const char* cash_discount;
};

// The last row has no address and is no media type's outlet, so it gives a vendor record with
// blank lines and without any reservations.
const std::vector<VendorRow> vendor_rows = {
    {"TRIB", "Tri-County Newspapers", "Advertising Department", "PO Box 1180", "Springfield, IL 62705", "2"},
    {"LAKE", "Lakeshore Press Inc.", "88 Harbor Drive", "", "Lakeshore, MI 49431", "1.5"},
    {"PEAK", "Peak Publishing Company", "1500 Summit Avenue", "Suite 300", "Denver, CO 80202", "0"},
    {"LEDG", "Ledger Business Media", "22 Commerce Plaza", "", "Chicago, IL 60606", "2"},
    {"WAVE", "Wave Radio Network", "Sales Office", "410 Broadcast Lane", "Peoria, IL 61602", "0"},
    {"SIGN", "Signal Outdoor Media", "7 Billboard Road", "", "Decatur, IL 62521", "1"},
    {"NORT", "Northern Directories", "", "", "", ""},
};

struct PublicationRow {
  const char* vendor;
  const char* code;
  const char* name;
  const char* address_1;
  const char* address_2;
  const char* city;
  const char* attention;
  const char* circulation;
  const char* std_units;
};

// Empty address, attention and circulation texts are deliberate variety: such a publication is on
// file with those fields blank.
const std::vector<PublicationRow> publication_rows = {
    {"TRIB", "DAIL", "Springfield Daily Herald", "Retail Advertising", "100 Main Street", "Springfield, IL 62701",
     "Margaret Olsen, Retail Manager", "84500", "Y"},
    {"TRIB", "SUND", "Sunday Herald", "", "", "", "", "112300", "Y"},
    {"TRIB", "SHOP", "Weekly Shopper", "100 Main Street", "", "Springfield, IL 62701", "Co-op Desk", "45000", "N"},
    {"LAKE", "LKTM", "Lakeshore Times", "", "", "", "", "23800", "N"},
    {"PEAK", "HOME", "Home and Garden Monthly", "1500 Summit Avenue", "Suite 310", "Denver, CO 80202",
     "Ad Production", "410000", "N"},
    {"PEAK", "OUTD", "Outdoor Living", "", "", "", "Anne Kowalski", "265000", "N"},
    {"LEDG", "BJNL", "Regional Business Journal", "22 Commerce Plaza", "Floor 4", "Chicago, IL 60606",
     "Display Advertising", "38000", "N"},
    {"LEDG", "BANK", "Community Banker", "", "", "", "", "12500", "N"},
    {"WAVE", "WKRS", "WKRS 101.5 FM", "Traffic Department", "410 Broadcast Lane", "Peoria, IL 61602",
     "Traffic Manager", "", "N"},
    {"WAVE", "WMTN", "WMTN 1340 AM", "", "", "", "", "", "N"},
};

// Where orders are e-mailed (MOVMAIL): most vendors, some publications with
// an address of their own. Ledger Business Media and Signal Outdoor Media
// are left out on purpose, so that a run shows orders without an address.
struct MailRow {
  const char* vendor;
  const char* publication;  // "" = the vendor's own address
  const char* email;
  const char* cc;
  const char* attention;
};

const std::vector<MailRow> mail_rows = {
    {"TRIB", "", "orders@tricounty-news.example.com", "", "Advertising Department"},
    {"TRIB", "DAIL", "retail.ads@springfield-herald.example.com", "m.olsen@springfield-herald.example.com",
     "Margaret Olsen, Retail Manager"},
    {"LAKE", "", "ads@lakeshore-press.example.com", "", ""},
    {"PEAK", "", "orders@peak-publishing.example.com", "", ""},
    {"PEAK", "HOME", "production@homeandgarden.example.com", "orders@peak-publishing.example.com", "Ad Production"},
    {"WAVE", "", "traffic@waveradio.example.net", "", "Traffic Manager"},
    {"NORT", "", "listings@northern-directories.example.org", "", ""},
};

// insertion() writes these codes as literals, so a code removed here would leave insertions that
// name a space not on file. "XX" must stay out of the table, since insertion() uses it for just
// that case.
const std::vector<std::pair<const char*, const char*>> space_rows = {
    {"FP", "Full page"},          {"HP", "Half page"},         {"QP", "Quarter page"},
    {"DS", "Double-page spread"}, {"BC", "Back cover"},        {"30", "30-second spot"},
    {"60", "60-second spot"},     {"PO", "30-sheet poster"},   {"BU", "Painted bulletin"},
};

// These codes too are repeated as literals in insertion().
const std::vector<std::pair<const char*, const char*>> color_rows = {
    {"BW", "Black and white"}, {"4C", "Four colour"}, {"2C", "Black and one colour"},
    {"SC", "Spot colour"},     {"NA", "Not applicable"},
};

struct DaypartRow {
  const char* code;
  const char* name;
  const char* time;
};

const std::vector<DaypartRow> daypart_rows = {
    {"MORN", "Morning drive", "6:00a - 10:00a"}, {"MIDD", "Midday", "10:00a - 3:00p"},
    {"AFTD", "Afternoon drive", "3:00p - 7:00p"}, {"EVEN", "Evening", "7:00p - 12:00m"},
    {"OVNT", "Overnight", "12:00m - 6:00a"},      {"WKND", "Weekend", "Sat - Sun all day"},
};

// spots() takes its vendors from the first three rows. The code "NONE" must not be added, because
// a damaged spot line uses it as a vendor that is missing here.
const std::vector<std::pair<const char*, const char*>> payables_vendor_rows = {
    {"WAVE", "Wave Radio Network"},
    {"WKRS", "WKRS 101.5 FM"},
    {"WMTN", "WMTN 1340 AM"},
    {"SIGN", "Signal Outdoor Media"},
};

const std::vector<const char*> remark_rows = {
    "Please confirm receipt of this order by return mail.",
    "Material will be sent by the agency no later than the closing date.",
    "Position requested: right-hand page, far forward.",
    "Tear sheets required with every invoice.",
    "Rates as per current rate card; frequency discount applies.",
    "Bill the agency; do not bill the client directly.",
    "Copy changes to follow from the client's creative department.",
};

const std::vector<const char*> caption_rows = {
    "Spring savings on every tool in the store",
    "Rates you can count on",
    "The deal of the year is here",
    "Fresh from the valley to your table",
    "Weekend sale - everything must go",
    "Open your free checking account today",
    "Best prices in three counties",
    "New flavours, same great taste",
};

// Three of the seven entries are empty, so that some insertions ask for no position.
const std::vector<const char*> position_rows = {
    "", "Right-hand page, far forward", "Main news section, above the fold", "", "Sports section",
    "Inside front cover", "",
};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// A fixed pseudo-random sequence, the same on every machine.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : state_(seed) {}
  // Returns 0 to bound - 1; bound must be above zero. The unsigned state wraps at 32 bits by
  // definition, and the upper half is used because the low bits of such a generator repeat
  // quickly. From state 1 the next state is 1103527590, its upper half 16838, and next(4) gives 2.
  // Each call moves the state on, so an added or removed call changes all values drawn after it.
  int next(int bound) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(bound));
  }

 private:
  std::uint32_t state_;
};

// Looks up fields by name at run time, for those used here without a named constant. A missing
// name is a mistake in the program and not in the data, hence logic_error.
Field field_of(const Layout& layout, std::string_view name) {
  const Field* f = layout.find(name);
  if (f == nullptr) throw std::logic_error("demo data: no field " + std::string(name) + " in " +
                                           std::string(layout.file_name));
  return *f;
}

// Pads on the left: right("66", 4) gives two blanks and 66. A text already as wide or wider comes
// back whole, not cut.
std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// n must be from 0 to 99999: with six digits the unsigned 5 - s.size() would wrap round to a huge
// length. The limits on reservations and contracts in Builder exist to keep to this. zero5(42)
// gives "00042".
std::string zero5(int n) {
  std::string s = std::to_string(n);
  return std::string(5 - s.size(), '0') + s;
}

// Expects zero or more cents. 42505 is split into 425 before the point and 5 after it, the latter
// through two_digits.
std::string money(long cents) {
  std::string s = std::to_string(cents / 100) + "." + two_digits(static_cast<int>(cents % 100));
  return s;
}

// Places texts at 1-based columns of a line of `width` blanks.
std::string columns_line(std::initializer_list<std::pair<int, const char*>> parts, std::size_t width = 79) {
  std::string line(width, ' ');
  for (const auto& [col, text] : parts) {
    std::string t = text;
    // Overwrites as many blanks as the text is long, so later columns do not shift. "AMOUNT" at
    // column 71 takes offsets 70 to 75 and ends at column 76. A column beyond the end of the line
    // would make replace throw.
    line.replace(static_cast<std::size_t>(col - 1), t.size(), t);
  }
  // A text that runs past the right edge makes the line longer; the surplus is cut off here.
  return line.substr(0, width);
}

struct Date {
  int month;
  int day;
  int year;  // full year
};

// Made-up dates need no leap days: February always has 28.
constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Goes back month by month until the day is positive. 5 March less 10 days is day -5; February's
// 28 are added, giving 23 February.
Date days_before(Date d, int days) {
  d.day -= days;
  while (d.day < 1) {
    d.month -= 1;
    if (d.month < 1) {
      d.month = 12;
      d.year -= 1;
    }
    // The length added is that of the month just entered, so the month must be stepped back, and
    // wrapped to December if need be, before this line.
    d.day += month_days[d.month - 1];
  }
  return d;
}

// The counterpart of days_before. 20 January plus 27 days is day 47; less January's 31 that is 16
// February.
Date days_after(Date d, int days) {
  d.day += days;
  while (d.day > month_days[d.month - 1]) {
    // Here the length is that of the month being left, so it is subtracted before the month moves
    // on.
    d.day -= month_days[d.month - 1];
    d.month += 1;
    if (d.month > 12) {
      d.month = 1;
      d.year += 1;
    }
  }
  return d;
}

void set_date(Record& r, Field month, Field day, Field year, const Date& d) {
  r.set(month, two_digits(d.month));
  r.set(day, two_digits(d.day));
  r.set(year, two_digits(d.year));
}

class Builder {
 public:
  // A scale below 1 counts as 1. The scale is part of the seed, 20250301 for a scale of 200, so a
  // larger set is not simply a smaller one continued. The year is not part of it, so the draws for
  // a scale are the same from year to year.
  Builder(int scale, int year) : scale_(scale < 1 ? 1 : scale), year_(year), seq_(20250101u + static_cast<std::uint32_t>(scale)) {}

  DemoData build() {
    clients();
    vendors();
    codes();
    // Must come before reservations(), which goes back to these records to fill in the next order
    // number.
    parameters();
    work_file_definition();
    reservations();
    spots();
    // Moves the result out of the member, so a Builder is good for one build.
    return std::move(data_);
  }

 private:
  Record record(const Layout& layout) { return Record(layout); }
  // The layout names the file, so the makers of records need not. The list for a file comes into
  // being with its first record, and records keep the order in which they were added.
  void add(const Record& r) { data_.files[std::string(r.layout()->file_name)].push_back(r.bytes()); }

  void clients() {
    for (const ClientRow& c : client_rows) {
      Record r = record(client::layout);
      r.set(client::client_code, c.code);
      r.set(client::client_name, c.name);
      add(r);
      for (const char* type : c.media_types) {
        const MediaTypeRow& m = media_type(type);
        // The media type's row is repeated under each client that uses it. A pair of client and
        // media type is therefore on file only when the client's media_types lists it.
        Record t = record(mbtype::layout);
        t.set(mbtype::client_code, c.code);
        t.set(mbtype::media_type, m.code);
        t.set(mbtype::media_type_name, m.name);
        t.set(mbtype::media_class, std::string(1, m.media_class));
        t.set(mbtype::markup_percent, m.markup);
        add(t);
      }
      for (const auto& [code, name] : c.campaigns) {
        Record k = record(mocamp::layout);
        k.set(mocamp::client_code, c.code);
        k.set(mocamp::campaign_code, code);
        k.set(mocamp::campaign_name, name);
        add(k);
      }
      for (const auto& [code, name] : c.products) {
        Record p = record(moprod::layout);
        p.set(moprod::client_code, c.code);
        p.set(moprod::product_code, code);
        p.set(moprod::product_name, name);
        add(p);
      }
    }
  }

  // Throws rather than returning nothing, so that a misspelt code in client_rows stops the build
  // instead of giving incomplete records. The reference is to the table itself and stays valid.
  static const MediaTypeRow& media_type(std::string_view code) {
    for (const MediaTypeRow& m : media_type_rows) {
      if (code == m.code) return m;
    }
    throw std::logic_error("demo data: no media type " + std::string(code));
  }

  void vendors() {
    for (const VendorRow& v : vendor_rows) {
      Record r = record(advendor::layout);
      r.set(advendor::vendor_code, v.code);
      r.set(advendor::vendor_name, v.name);
      r.set(advendor::address_line_1, v.address_1);
      r.set(advendor::address_line_2, v.address_2);
      r.set(advendor::city_line, v.city);
      r.set(advendor::cash_discount_percent, v.cash_discount);
      add(r);
    }
    for (const PublicationRow& p : publication_rows) {
      Record r = record(mopubl::layout);
      r.set(mopubl::vendor_code, p.vendor);
      r.set(mopubl::publication_code, p.code);
      r.set(mopubl::publication_name, p.name);
      r.set(mopubl::address_line_1, p.address_1);
      r.set(mopubl::address_line_2, p.address_2);
      r.set(mopubl::city_line, p.city);
      r.set(mopubl::attention, p.attention);
      r.set(mopubl::circulation, right(p.circulation, 10));
      r.set(mopubl::std_adv_units, p.std_units);
      add(r);
    }
    for (const MailRow& m : mail_rows) {
      Record r = record(movmail::layout);
      r.set(movmail::vendor_code, m.vendor);
      r.set(movmail::publication_code, m.publication);
      r.set(movmail::email, m.email);
      r.set(movmail::cc, m.cc);
      r.set(movmail::attention, m.attention);
      add(r);
    }
    for (const auto& [code, name] : payables_vendor_rows) {
      Record r = record(apvendor::layout);
      r.set(apvendor::vendor_code, code);
      r.set(apvendor::vendor_name, name);
      r.set(field_of(apvendor::layout, "pos030"), "Accounts Receivable");
      r.set(field_of(apvendor::layout, "pos080"), "Peoria, IL 61602");
      add(r);
    }
  }

  void codes() {
    for (const auto& [code, text] : space_rows) {
      Record r = record(mospace::layout);
      r.set(mospace::space_code, code);
      r.set(mospace::space_description, text);
      add(r);
    }
    for (const auto& [code, text] : color_rows) {
      Record r = record(mocolors::layout);
      r.set(mocolors::color_code, code);
      r.set(mocolors::color_description, text);
      add(r);
    }
    for (const DaypartRow& d : daypart_rows) {
      Record r = record(modayprt::layout);
      r.set(modayprt::daypart_code, d.code);
      r.set(modayprt::daypart_name, d.name);
      r.set(modayprt::daypart_time, d.time);
      add(r);
    }
  }

  // MOPARAMS "PRO" and "PRS". The column headings stand over the fields of
  // the insertion line: date at column 6, period 15, ad number 28, rate ending
  // at 49, times at 56-58, amount ending at 76.
  void parameters() {
    // The two records differ only in their id and their second heading. The next order number is
    // not set here, because it is known only after the reservations have been made.
    for (const char* id : {"PRO", "PRS"}) {
      const bool order = std::string_view(id) == "PRO";
      Record r = record(moparams::layout);
      r.set(moparams::param_id, id);
      r.set(moparams::first_print_line, " 2");
      r.set(moparams::page_length, "66");
      r.set(moparams::heading1_line, " 3");
      r.set(moparams::heading2_line, " 9");
      r.set(moparams::address_block_line, "13");
      r.set(moparams::column_heading_line, "25");
      r.set(moparams::heading1_text_1, "ORBIX DEMO AGENCY");
      r.set(moparams::heading1_text_2, "Advertising and Media Services");
      r.set(moparams::heading1_text_3, "400 Market Street, Suite 1200");
      r.set(moparams::heading1_text_4, "Springfield, IL 62701");
      r.set(moparams::heading1_text_5, "Telephone (217) 555-0100");
      r.set(moparams::heading2_text_1, order ? "INSERTION ORDER" : "SPACE RESERVATION ORDER");
      r.set(moparams::heading2_text_2, order ? "" : "Please reserve the following");
      r.set(moparams::column_heading_1,
            columns_line({{6, "DATE"}, {15, "PERIOD"}, {28, "AD NO."}, {46, "RATE"}, {54, "TIMES"}, {71, "AMOUNT"}}));
      // The dashes span the printed field and not just the heading word: 13 from column 37 end at
      // 49, where the rate ends, and 13 from column 64 end at 76, where the amount ends.
      r.set(moparams::column_heading_2, columns_line({{6, "--------"},
                                                      {15, "-----------"},
                                                      {28, "-------"},
                                                      {37, "-------------"},
                                                      {54, "-----"},
                                                      {64, "-------------"}}));
      r.set(moparams::column_heading_3, "");
      r.set(moparams::footer_line, "64");
      r.set(moparams::footer_text_1, "All insertions are subject to the terms printed on the reverse of this order.");
      r.set(moparams::footer_text_2, "Send tear sheets with every invoice to the agency, attention Media Billing.");
      add(r);
    }
  }

  // ADIDX "MOICA?": key 0 of the work file (see the top of demo_data.h).
  void work_file_definition() {
    Record r = record(adidx::layout);
    r.set(adidx::index_file_name, "MOICA?");
    // Taken from the layout, so the definition follows when the work file's record length changes.
    r.set(adidx::def_number, right(std::to_string(moica::layout.record_length), 4));
    r.set(adidx::def_flag, "Y");
    // Each number is written right-aligned in four places without separators, so the ten of them
    // make a text of 40 characters.
    const int keys[] = {4, 1, 39, 44, 2, 40, 2, 42, 2, 0};
    std::string list;
    for (int n : keys) list += right(std::to_string(n), 4);
    r.set(adidx::key_list, list);
    add(r);
  }

  // Reservations: one order text each, with its insertions, cycling through
  // the twelve states of the header.
  void reservations() {
    // `made` counts insertions, not reservations, and ends the loop. `order_number` holds the next
    // number to give out and moves on only for printed orders.
    int made = 0;
    int order_number = 10001;
    for (int r = 0; made < scale_; ++r) {
      // The three choices move at different speeds: the client changes with each reservation, the
      // media type after each round of four clients, the outlet after seven reservations. For r =
      // 9 that is client 1 (BWSB), its media type 2 (RADIO) and outlet 1 (WAVE, WMTN). The 4 is
      // the number of client rows.
      const ClientRow& c = client_rows[static_cast<std::size_t>(r) % client_rows.size()];
      const MediaTypeRow& m = media_type(c.media_types[static_cast<std::size_t>(r / 4) % c.media_types.size()]);
      const auto& outlet = m.outlets[static_cast<std::size_t>(r / 7) % m.outlets.size()];
      const std::string sr = zero5(30001 + r);
      // States 6 to 10 have a printed order, with an order number and a MOIOCTRL record. Of these,
      // 9 is revised from A to B and 10 is cancelled. State 11 is marked as printed in the order
      // text alone, and 0 to 5 are not printed at all.
      const int state = r % 12;
      const bool printed = state >= 6 && state <= 10;

      Record t = record(moprtext::layout);
      t.set(moprtext::client_code, c.code);
      t.set(moprtext::media_type, m.code);
      t.set(moprtext::vendor_code, outlet.first);
      t.set(moprtext::publication_code, outlet.second);
      t.set(moprtext::reservation_number, sr);
      // Steps of 5 through 12 months share no divisor, so twelve reservations in a row start in
      // twelve different months: 1, 6, 11, 4 and so on.
      const int start_month = 1 + (r * 5) % 12;
      set_date(t, moprtext::budget_start_month, moprtext::budget_start_day, moprtext::budget_start_year,
               {start_month, 1, year_});
      // Capped at December so that the budget period stays within the year; a start in November
      // ends in December. Day 28 exists in each month of month_days.
      set_date(t, moprtext::budget_end_month, moprtext::budget_end_day, moprtext::budget_end_year,
               {std::min(start_month + 2, 12), 28, year_});
      t.set(moprtext::discount_level, r % 3 == 0 ? "13 times" : (r % 3 == 1 ? "Open" : "6 times"));
      // Larger sets get larger orders, so that the SR#s and the order numbers
      // BUYSLIPS draws for every order of the set stay within five digits.
      const int count = std::min((3 + seq_.next(4)) * orders_grow_every(), scale_ - made);
      // `count` is at least 1, so the loop ends, and at most what is left of scale_, so the last
      // order may be short and the total comes out at exactly scale_. At a scale of 200 the other
      // orders have 3 to 6 insertions.
      t.set(moprtext::insertions_planned, std::to_string(count));
      t.set(moprtext::edition, m.media_class == 'N' ? (r % 2 ? "City edition" : "All editions") : "");
      t.set(moprtext::rate_card, "Rate card " + std::to_string(40 + r % 5));
      // Every fifth order text names neither campaign nor product.
      if (r % 5 != 4) {
        t.set(moprtext::campaign_code, c.campaigns[static_cast<std::size_t>(r / 2) % c.campaigns.size()].first);
        t.set(moprtext::product_code, c.products[static_cast<std::size_t>(r / 3) % c.products.size()].first);
      }
      t.set(moprtext::market, r % 4 == 3 ? "" : (r % 2 ? "Springfield metro area" : "Central Illinois"));
      t.set(moprtext::order_type, std::to_string(1 + r % 3));
      t.set(moprtext::billing_level, r % 2 ? "D" : "S");
      const Field remarks[] = {moprtext::remarks_1, moprtext::remarks_2, moprtext::remarks_3};
      // Writes one to three remarks, which keeps k within the three fields. For r = 5 these are
      // rows 5, 6 and, wrapped round, 0.
      for (int k = 0; k < 1 + r % 3; ++k) {
        t.set(remarks[k], remark_rows[static_cast<std::size_t>(r + k) % remark_rows.size()]);
      }
      // The revision letters set here must agree with those in the MOIOCTRL record further down, B
      // for state 9 and A for state 10.
      if (state == 9) {
        t.set(moprtext::reservation_printed, "Y");
        t.set(moprtext::revision_letter, "B");
      } else if (state == 11 || state == 10) {
        t.set(moprtext::reservation_printed, "Y");
        t.set(moprtext::revision_letter, "A");
      }
      t.set(moprtext::commission_percent, r % 6 == 5 ? "0.00" : "15.00");
      add(t);

      // Drawn only when printed, so the numbers run on without gaps. The insertions of an
      // unprinted reservation get an empty order number.
      const std::string number = printed ? zero5(order_number++) : "";
      for (int k = 0; k < count; ++k) insertion(c, m, outlet, sr, number, r, k, start_month);
      made += count;

      if (printed) {
        // The same client, media type, vendor, publication and reservation number as in the order
        // text and its insertions tie the three kinds of record together.
        Record o = record(moioctrl::layout);
        o.set(moioctrl::client_code, c.code);
        o.set(moioctrl::media_type, m.code);
        o.set(moioctrl::vendor_code, outlet.first);
        o.set(moioctrl::publication_code, outlet.second);
        o.set(moioctrl::reservation_number, sr);
        o.set(moioctrl::order_number, number);
        set_date(o, moioctrl::print_month, moioctrl::print_day, moioctrl::print_year,
                 {1 + r % 3, 5 + r % 20, year_});
        o.set(moioctrl::printed, "Y");
        o.set(moioctrl::cancel_flag, state == 10 ? "Y" : "N");
        o.set(field_of(moioctrl::layout, "pos044"), "000");
        // Set for states 8, 9 and 10, so that 6 and 7 are left as printed orders with nothing
        // further asked of them.
        o.set(moioctrl::reprint_requested, state >= 8 ? "Y" : "N");
        if (state == 9) {
          o.set(moioctrl::previous_revision, "A");
          o.set(moioctrl::revision_letter, "B");
        } else if (state == 10) {
          o.set(moioctrl::revision_letter, "A");
        }
        add(o);
      }
    }
    // BUYSLIPS draws the next number from "PRO".
    for (std::string& bytes : data_.files["MOPARAMS"]) {
      // Reads the finished bytes back into a record, changes one field and stores them in the same
      // place. order_number is one past the last number used: after five printed orders it is
      // 10006. The loop does not look at the id, so "PRS" gets the number as well.
      Record p = record(moparams::layout);
      p.set_whole(bytes);
      p.set(moparams::next_order_number, zero5(order_number));
      bytes = p.bytes();
    }
  }

  // Makes insertion k of reservation r. How many values it draws from seq_ depends on the media
  // class and on earlier draws, so a change in one branch also alters the insertions that follow.
  void insertion(const ClientRow& c, const MediaTypeRow& m, const std::pair<const char*, const char*>& outlet,
                 const std::string& sr, const std::string& order_number, int r, int k, int start_month) {
    Record i = record(moinsert::layout);
    i.set(moinsert::client_code, c.code);
    i.set(moinsert::media_type, m.code);
    i.set(moinsert::vendor_code, outlet.first);
    i.set(moinsert::publication_code, outlet.second);
    i.set(moinsert::reservation_number, sr);
    // Insertions lie two months apart and wrap within the same year: with a start in November, k =
    // 1 falls in January of year_, not of the year after. Days stop at 28 so that they fit each
    // month.
    const Date date{1 + (start_month - 1 + k * 2) % 12, 1 + seq_.next(28), year_};
    set_date(i, moinsert::insertion_month, moinsert::insertion_day, moinsert::insertion_year, date);
    const bool broadcast = m.media_class == 'R' || m.media_class == 'O';
    if (broadcast) {
      // Adding 13 or 27 days makes a period of 14 or 28 days with both ends counted.
      Date end = days_after(date, m.media_class == 'R' ? 13 : 27);
      // A period that would run into the next year is cut off at 31 December.
      if (end.year != year_) end = {12, 31, year_};
      set_date(i, moinsert::end_month, moinsert::end_day, moinsert::end_year, end);
    }
    // The number of insertions made so far over all reservations, because add() comes at the end
    // of this method. The rarer cases below are spread by this number, so they do not start again
    // with each order.
    const int serial = static_cast<int>(data_.files["MOINSERT"].size());
    // One insertion in seven has no closing date. The others close 10 to 24 days before they
    // appear, which for early January falls in the previous year.
    if (serial % 7 != 6) {
      set_date(i, moinsert::closing_month, moinsert::closing_day, moinsert::closing_year,
               days_before(date, 10 + seq_.next(15)));
    }
    // Up to three ads take turns within a reservation, and the step of ten keeps reservations
    // apart. For r = 2 and k = 4 the client is SCMO and the number S1021.
    i.set(moinsert::ad_number, std::string(1, c.code[0]) + std::to_string(1000 + r * 10 + k % 3));
    i.set(moinsert::caption, caption_rows[static_cast<std::size_t>(r + k) % caption_rows.size()]);
    // Has no starting value: each branch of the switch must set it before money() reads it.
    // `times` stays 1 unless a branch changes it.
    long cents;
    int times = 1;
    switch (m.media_class) {
      case 'R':
        i.set(moinsert::space_code, k % 2 ? "60" : "30");
        i.set(moinsert::color_code, "NA");
        // 12, 18, 24 or 30 spots, at a rate from 45.00 to 80.00.
        times = 12 + 6 * seq_.next(4);
        cents = 4500 + 500 * seq_.next(8);
        break;
      case 'O':
        i.set(moinsert::space_code, k % 3 == 2 ? "BU" : "PO");
        i.set(moinsert::color_code, "4C");
        // One to four times, at a rate from 850.00 to 1100.00.
        times = 1 + seq_.next(4);
        cents = 85000 + 5000 * seq_.next(6);
        break;
      case 'G':
      case 'B': {
        static const char* sizes[] = {"FP", "HP", "QP", "DS", "BC"};
        // next(5) must match the number of sizes in the array. The rate below runs from 3200.00 to
        // 6050.00.
        i.set(moinsert::space_code, sizes[seq_.next(5)]);
        i.set(moinsert::color_code, seq_.next(3) ? "4C" : "BW");
        i.set(moinsert::bleed, seq_.next(2) ? "Y" : "N");
        cents = 320000 + 15000 * seq_.next(20);
        break;
      }
      default:
        // Newspapers are mostly bought by size: columns by inches or lines;
        // one insertion in eleven names a space code that is not on file.
        if (serial % 11 == 5) {
          // Tested before the half-page case, so an insertion that meets both, such as number 16,
          // gets the unknown code.
          i.set(moinsert::space_code, "XX");
        } else if (serial % 4 == 0) {
          // With a space code the columns and depth stay unset; an insertion is sized in one way
          // or the other.
          i.set(moinsert::space_code, "HP");
        } else {
          // Numbers stored right-aligned, as the agency's screens keep them.
          i.set(moinsert::columns, right(std::to_string(2 + seq_.next(5)), 2));
          // Depth in lines runs from 70 to 168 in steps of 14. In inches it is either 10.5 or a
          // whole number from 5 to 16, and the second draw is made only for the whole number.
          if (serial % 3 == 0) {
            i.set(moinsert::depth, right(std::to_string(70 + 14 * seq_.next(8)), 7));
            i.set(moinsert::depth_unit, "L");
          } else {
            i.set(moinsert::depth, right(seq_.next(2) ? "10.5" : std::to_string(5 + seq_.next(12)), 7));
            i.set(moinsert::depth_unit, "I");
          }
        }
        // The first test wins where both hold: number 65 becomes 2C, number 13 SC.
        i.set(moinsert::color_code, serial % 5 == 0 ? "2C" : (serial % 13 == 0 ? "SC" : "BW"));
        cents = 42500 + 2500 * seq_.next(40);
        break;
    }
    i.set(field_of(moinsert::layout, "position"), position_rows[static_cast<std::size_t>(r + k) % position_rows.size()]);
    i.set(moinsert::times, std::to_string(times));
    i.set(moinsert::rate, money(cents));
    i.set(moinsert::order_number, order_number);
    i.set(moinsert::material_status, serial % 9 == 4 ? "N" : "Y");
    add(i);
  }

  // The spot file: good lines of broadcast contracts, their texts, and one
  // damaged line per reason of the spot check.
  void spots() {
    // At least four, so that contracts 20001 to 20003, which the damaged lines below name, have
    // their texts on file. A scale of 200 gives six contracts, 20001 to 20006.
    const int contracts = std::min(std::max(4, scale_ / 30), max_contracts);
    // Must list the same clients in the same order as the first three client_rows, because the
    // text below takes the client's name from there by the same index. All three have RADIO among
    // their media types.
    const char* spot_clients[] = {"HLHW", "BWSB", "SCMO"};
    for (int n = 0; n < contracts; ++n) {
      const std::string contract = zero5(20001 + n);
      const char* client_code = spot_clients[n % 3];
      const char* vendor = payables_vendor_rows[static_cast<std::size_t>(n) % 3].first;
      Record t = record(mobctext::layout);
      t.set(mobctext::contract_number, contract);
      t.set(field_of(mobctext::layout, "pos006"), client_code);
      t.set(field_of(mobctext::layout, "pos010"), "RADIO");
      t.set(field_of(mobctext::layout, "pos022"), vendor);
      t.set(field_of(mobctext::layout, "pos030"), caption_rows[static_cast<std::size_t>(n) % caption_rows.size()]);
      t.set(field_of(mobctext::layout, "pos067"), "ANNCR: This week only at " + std::string(client_rows[n % 3].name) + ".");
      t.set(field_of(mobctext::layout, "pos136"), "SFX: Cash register. ANNCR: Prices this good will not last.");
      t.set(field_of(mobctext::layout, "pos205"), "TAG: See store for details. Offer ends Sunday.");
      add(t);
      for (int line = 0; line < 3; ++line) add(spot_line(contract, client_code, "RADIO", vendor, n * 3 + line));
    }
    // Damaged lines, in the order of the spot check's rules.
    Record bad = spot_line("20001", "HLHW", "RADIO", "WAVE", 90);
    // Offset 199 is position 200, inside the spot count that starts at position 199. The byte is
    // changed after spot_line() has filled the record, which would otherwise write over it.
    bad.bytes()[199] = '\0';
    add(bad);  // a zero byte in a field no rule reads: unprintable
    bad = spot_line("20002", "BWSB", "RADIO", "WKRS", 91);
    // Offset 50 is position 51, within the daypart name that starts at position 42.
    bad.bytes()[50] = '\xE9';
    add(bad);  // a character above 126: unprintable
    add(spot_line("2000 ", "SCMO", "RADIO", "WMTN", 92));   // blank in the contract number
    add(spot_line("29999", "HLHW", "RADIO", "WAVE", 93));   // no broadcast text
    add(spot_line("20001", "hlhw", "RADIO", "WAVE", 94));   // lower case in the client code
    add(spot_line("20002", "ZZZZ", "RADIO", "WKRS", 95));   // client not on file
    add(spot_line("20003", "GVFD", "RADIO", "WMTN", 96));   // media type not on file for it
    add(spot_line("20001", "HLHW", "RADIO", "NONE", 97));   // vendor not in payables
    // Kept apart from data_.files, so that insert_records() does not get it; write_demo_data()
    // appends it to the data part itself.
    data_.damaged_spot_records.push_back(std::string(static_cast<std::size_t>(mospot::layout.record_length), '\0'));
  }

  // Takes its arguments as they come, without looking them up, which is what lets spots() make the
  // damaged lines with it. All else follows from n and the year; nothing is drawn from seq_.
  Record spot_line(const std::string& contract, const char* client_code, const char* media, const char* vendor,
                   int n) {
    Record s = record(mospot::layout);
    s.set(mospot::contract_number, contract);
    const Date start{1 + n % 12, 1 + n % 20, year_};
    // Four weeks with both ends counted. Unlike in insertion(), the end may fall in the next year:
    // n = 11 runs from 12 December to 8 January.
    const Date end = days_after(start, 27);
    // The two arrays run in parallel, so a date field and its value must stay at the same index.
    const char* dates[] = {"pos006", "pos008", "pos010", "pos012", "pos014", "pos016"};
    const int values[] = {start.month, start.day, start.year, end.month, end.day, end.year};
    for (int k = 0; k < 6; ++k) s.set(field_of(mospot::layout, dates[k]), two_digits(values[k]));
    s.set(mospot::client_code, client_code);
    s.set(mospot::media_type, media);
    s.set(mospot::vendor_code, vendor);
    const DaypartRow& d = daypart_rows[static_cast<std::size_t>(n) % daypart_rows.size()];
    s.set(field_of(mospot::layout, "pos038"), d.code);
    s.set(field_of(mospot::layout, "pos042"), d.name);
    s.set(field_of(mospot::layout, "pos072"), d.time);
    s.set(field_of(mospot::layout, "pos092"), n % 2 ? ":30" : ":60");
    s.set(field_of(mospot::layout, "pos098"), money(4500 + 500 * (n % 8)));
    // Week by week of the year (the layout's 52 one-byte flags from
    // position 127 and 52 six-byte spot counts from 181): X and the count on
    // the weeks the spots run.
    const auto week_field = [](int first, int width, int week) {
      // Builds the name the layout gives an unnamed field. Week 0 is pos127 and pos181, week 51 is
      // pos178 and pos487; all have three digits, so the number needs no padding.
      const std::string name = "pos" + std::to_string(first + width * week);
      return field_of(mospot::layout, name);
    };
    for (int week = 0; week < 52; ++week) {
      // Three weeks in four are on, the pause shifting with n. The flag and the count use the same
      // test and so agree: for n = 1, week 3 has no flag and count 0, week 1 has X and count 4.
      const bool on = (week + n) % 4 != 0;
      s.set(week_field(127, 1, week), on ? "X" : " ");
      s.set(week_field(181, 6, week), right(std::to_string(on ? 2 + (week + n) % 3 : 0), 6));
    }
    s.set(field_of(mospot::layout, "pos497"), "Traffic: spots rotate within the daypart");
    return s;
  }

  // 1 up to 259,999 insertions, then one more per 260,000: at most about
  // 58,000 reservations (SR# 30001 on, order numbers 10001 on, twice).
  int orders_grow_every() const { return 1 + scale_ / 260000; }
  static constexpr int max_contracts = 20000;  // contract numbers 20001-40000

  // At least 1, by the constructor, so a set has at least one reservation.
  int scale_;
  int year_;
  // Shared by reservations() and insertion(), whose draws alternate: first the size of an order,
  // then the values of its insertions.
  Sequence seq_;
  DemoData data_;
};

// A path that stat cannot examine for whatever reason counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The data directory as the record manager names it, ending with '/'.
std::string directory_path(const std::string& data_dir) {
  // The empty name must be replaced first, because back() needs at least one character. The
  // closing slash is needed since file names are joined on directly.
  std::string path = data_dir.empty() ? "." : data_dir;
  if (path.back() != '/') path.push_back('/');
  return path;
}

// Whether the data part of `name` is there. The record manager finds a data
// part whatever the case of its name, and would write over client.dat as
// over CLIENT.DAT, so the look-up goes through it too.
bool data_part_exists(const std::string& data_path, const std::string& name) {
  platform::RecordManagerOptions options;
  options.data_path = data_path;
  return exists(platform::data_part_path(options, name));
}

// Inserts the records of one file through the record manager; a record that
// is not stored names the file and the record. `stored` is called after each
// record; it may stop the writing by throwing.
void insert_records(const std::string& data_path, const std::string& name, const std::vector<std::string>& records,
                    const std::function<void()>& stored) {
  DataOptions options;
  options.data_path = data_path;
  options.station_suffix = "   ";
  create_file(options, name, true);  // in the set's own new directory: nothing is there to keep

  platform::RecordManagerOptions rm_options;
  rm_options.data_path = data_path;
  rm_options.station_suffix = "   ";
  rm_options.durable = false;
  platform::RecordManager rm(rm_options);
  platform::ParamBlock pb;
  pb.rm_file_name = name;
  pb.rm_operation = platform::op_open;
  rm.call(pb);
  auto fail = [&](const std::string& what) {
    std::string message = "demo data: " + name + ": " + what;
    if (pb.rm_error_number != 0) message += ": " + pb.rm_error_message;
    throw std::runtime_error(message);
  };
  if (pb.rm_error_number != 0 || pb.status != platform::status_ok) fail("cannot be opened");
  for (std::size_t n = 0; n < records.size(); ++n) {
    rm.buffer(pb.rm_file_number) = records[n];
    pb.rm_operation = platform::op_insert;
    rm.call(pb);
    if (pb.rm_error_number != 0 || pb.status != platform::status_ok) {
      fail("record " + std::to_string(n + 1) + " was not stored (" + std::string(platform::status_text(pb.status)) + ")");
    }
    stored();
  }
  pb.rm_operation = platform::op_close;
  rm.call(pb);
}

// Ctrl-C, a hang-up or a termination while the set is built is noted rather
// than ending the process at once, so that the half-made set can be removed
// first. A signal this process was started ignoring stays ignored.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    caught_ = 0;
    struct sigaction note {};
    note.sa_handler = [](int signal) { caught_ = signal; };
    sigemptyset(&note.sa_mask);
    for (std::size_t i = 0; i < signals_.size(); ++i) {
      ::sigaction(signals_[i], nullptr, &old_[i]);
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(signals_[i], &note, nullptr);
    }
  }
  ~InterruptCatcher() {
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &old_[i], nullptr);
  }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Throws DemoInterrupted once a signal came.
  void check() const {
    if (caught_ != 0) throw DemoInterrupted(caught_);
  }
  // The signals caught, as a set (to hold them off while the set is moved in).
  static sigset_t as_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals_) sigaddset(&set, signal);
    return set;
  }

 private:
  static constexpr std::array<int, 3> signals_ = {SIGINT, SIGTERM, SIGHUP};
  static inline volatile std::sig_atomic_t caught_ = 0;
  std::array<struct sigaction, 3> old_{};
};

// The set is built beside the files it is for, in a new hidden directory in
// the data directory (same file system, same group and setgid bit as the
// data directory), and moved in only when whole: each file renamed into the
// data directory, CLIENT.DAT (by which `orbix demo` knows a set is there)
// last, with the signals above held off meanwhile. Dropped unfinished, the
// new directory goes with everything in it, and the data directory (and the
// directories above it) too when made for the set and still empty.
class StagedSet {
 public:
  explicit StagedSet(const std::string& data_dir) : data_dir_(data_dir) {
    std::error_code error;
    // The directories made for the set, the data directory first.
    for (std::filesystem::path dir = std::filesystem::path(data_dir_).lexically_normal();
         !dir.empty() && !std::filesystem::exists(dir, error); dir = dir.parent_path()) {
      if (dir.has_filename()) made_.push_back(dir.string());
      if (dir == dir.parent_path()) break;
    }
    std::filesystem::create_directories(data_dir_, error);
    if (error) throw std::runtime_error("demo data: cannot make the directory " + data_dir_ + ": " + error.message());
    std::string pattern = directory_path(data_dir_) + ".demo-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      const std::string why = std::strerror(errno);
      drop_data_dir();
      throw std::runtime_error("demo data: cannot make a directory in " + data_dir_ + ": " + why);
    }
    staging_ = pattern;
  }
  ~StagedSet() {
    if (staging_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(staging_, ignored);
    drop_data_dir();
  }
  StagedSet(const StagedSet&) = delete;
  StagedSet& operator=(const StagedSet&) = delete;

  // Where the set is built, ending with '/'.
  std::string path() const { return staging_ + "/"; }

  // Moves every file of the set into the data directory. A file of the data
  // directory whose name differs from the new one's only in case is the
  // same file of the record manager, and goes.
  void move_in() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(staging_)) names.push_back(entry.path().filename());
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != "CLIENT.DAT"; });
    const sigset_t held = InterruptCatcher::as_set();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &held, &before);
    const std::string into = directory_path(data_dir_);
    std::string failed;
    for (const std::string& name : names) {
      remove_other_cases(into, name);
      if (std::rename((path() + name).c_str(), (into + name).c_str()) != 0) {
        failed = "demo data: cannot move " + name + " into " + data_dir_ + ": " + std::strerror(errno);
        break;
      }
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!failed.empty()) throw std::runtime_error(failed);
    ::rmdir(staging_.c_str());
    staging_.clear();
  }

 private:
  static void remove_other_cases(const std::string& dir, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      const std::string other = entry.path().filename();
      if (other != name && ::strcasecmp(other.c_str(), name.c_str()) == 0) ::unlink((dir + other).c_str());
    }
  }
  void drop_data_dir() {
    for (const std::string& dir : made_) ::rmdir(dir.c_str());  // only when still empty
  }

  std::string data_dir_;
  std::string staging_;
  std::vector<std::string> made_;
};

// The configuration beside the data, pointing at its own directory.
void write_demo_config(const std::string& path) {
  config::Config config;
  config.data_directory = ".";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << config::config_to_json(config);
  out.close();
  if (!out) throw std::runtime_error("demo data: cannot write " + path);
}

}  // namespace

DemoInterrupted::DemoInterrupted(int signal)
    : std::runtime_error(std::string("interrupted (") + (::strsignal(signal) ? ::strsignal(signal) : "a signal") +
                         ")"),
      signal(signal) {}

DemoData build_demo_data(int scale, int year) { return Builder(scale, year).build(); }

// Looks for the CLIENT data part alone, so a directory with that file counts as having the demo
// data whatever else it lacks.
bool demo_data_present(const std::string& data_dir) { return data_part_exists(directory_path(data_dir), "CLIENT"); }

void write_demo_data(const std::string& data_dir_in, int scale, bool replace, const std::function<void(long)>& stored) {
  std::string data_dir = data_dir_in.empty() ? "." : data_dir_in;
  const std::string data_path = directory_path(data_dir);
  if (!replace) {
    for (const Layout* layout : all_layouts()) {
      std::string name(layout->file_name);
      if (name.back() == '?') continue;
      if (data_part_exists(data_path, name)) {
        throw std::runtime_error("demo data: " + data_dir + " already holds " + name +
                                 ".DAT; nothing was written (--replace writes the demo data over it)");
      }
    }
  }
  const InterruptCatcher interrupt;
  StagedSet staged(data_dir);
  DemoData data = build_demo_data(scale, today().year);
  interrupt.check();
  // Every file of the dictionary is there, empty where a small scale made no
  // records for it (a set without MOIOCTRL would stop BUYSLIPS with 301).
  for (const platform::FileDef& def : platform::all_file_defs())
    if (def.name.back() != '?') data.files[def.name];
  long total = 0;
  for (const auto& [name, records] : data.files) total += static_cast<long>(records.size());
  Progress progress("demo data", total, "records");
  long done = 0;
  progress.step(0);
  for (const auto& [name, records] : data.files) {
    insert_records(staged.path(), name, records, [&]() {
      progress.step(++done);
      if (stored) stored(done);
      interrupt.check();
    });
  }

  // The all-zero spot line goes straight into the data part, as a crash
  // leaves it; the index is then made anew from the data part.
  if (!data.damaged_spot_records.empty()) {
    platform::RecordManagerOptions rm_options;
    rm_options.data_path = staged.path();
    rm_options.station_suffix = "   ";
    const std::string spot_path = platform::data_part_path(rm_options, "MOSPOT");
    std::ofstream spot(spot_path, std::ios::binary | std::ios::app);
    for (const std::string& bytes : data.damaged_spot_records) spot.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    spot.close();
    if (!spot) throw std::runtime_error("demo data: cannot write " + spot_path);
    platform::rebuild_index(rm_options, "MOSPOT");
  }
  // An installation's own configuration is never written over.
  if (!exists(data_path + "orbix.json")) write_demo_config(staged.path() + "orbix.json");
  interrupt.check();
  staged.move_in();
  progress.finish(done);
}

}  // namespace orbix::cli
