// The record layouts of every file of the suite: one table per file of its
// fields in record order (name, 1-based position, width), covering every
// byte once, and a named constant per named field, so that programs write
// `rec.get(moinsert::client_code)` and tools walk `moinsert::layout.fields`.
// Fields that no program reads keep their place under the name of their
// position ("pos037"); they are carried unchanged whenever a record is
// rewritten. Field rules: frame/record.h. Keys: platform/records/file_catalog.cpp.
//
//   namespace  file      bytes  what one record is                    mark after a failed get_equal
//   ---------  --------  -----  ------------------------------------  -------------------------------
//   client     CLIENT      302  a client                              client_name
//   mbtype     MBTYPE      179  a media type of a client              media_type_name (own mark)
//   advendor   ADVENDOR    125  a vendor                              vendor_name
//   mopubl     MOPUBL      156  a publication of a vendor             publication_name
//   mocamp     MOCAMP       40  a campaign of a client                -
//   moprod     MOPROD       40  a product of a client                 -
//   mospace    MOSPACE      27  a space code                          space_description
//   mocolors   MOCOLORS     27  a colour code                         color_description
//   moparams   MOPARAMS    759  print parameters ("PRO", "PRS")       -
//   moinsert   MOINSERT    196  an insertion                          -
//   moprtext   MOPRTEXT    549  the order text of one reservation     -
//   moioctrl   MOIOCTRL     48  a printed insertion order             -
//   moica      MOICA?      158  a calendar/schedule work record       -
//   adidx      ADIDX       379  index definitions of a created file   -
//   insch      INSCH?       50  the schedule selection taken apart    (plain file, no record manager)
//   modayprt   MODAYPRT     54  a daypart                             -
//   mospot     MOSPOT      588  a broadcast spot order line           -   (MONSPOT.DAT: same layout)
//   mobctext   MOBCTEXT    736  a broadcast text                      -
//   apvendor   APVENDOR    333  an accounts-payable vendor            vendor_name
//   movmail    MOVMAIL     158  the e-mail address of a vendor's      -
//                               publication (or of the vendor itself
//                               when publication_code is blank)
//
// All fields are text of the PC character set (code page 437); numbers are
// kept as text and read by numeric_value(); dates are month, day and year
// fields of two characters each, in that order.
#pragma once

#include <string_view>
#include <vector>

#include "frame/record.h"

namespace orbix {

// CLIENT (302 bytes)
namespace client {
// Each row starts where the one before it ends: client_name at 5 with width 32 ends at 36, and
// pos037 follows. The last row closes the record, 288 + 15 - 1 = 302, which is the length given to
// layout. Widening a field therefore means moving each later row and the length together, and
// records already stored would then be read at the wrong places.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"client_name", 5, 32}, {"pos037", 37, 32}, {"pos069", 69, 32},
  {"pos101", 101, 30}, {"pos131", 131, 25}, {"pos156", 156, 3}, {"pos159", 159, 1},
  {"pos160", 160, 6}, {"pos166", 166, 6}, {"pos172", 172, 1}, {"pos173", 173, 4},
  {"pos177", 177, 1}, {"pos178", 178, 32}, {"pos210", 210, 1}, {"pos211", 211, 1},
  {"pos212", 212, 5}, {"pos217", 217, 3}, {"pos220", 220, 1}, {"pos221", 221, 1},
  {"pos222", 222, 25}, {"pos247", 247, 1}, {"pos248", 248, 4}, {"pos252", 252, 1},
  {"pos253", 253, 1}, {"pos254", 254, 1}, {"pos255", 255, 1}, {"pos256", 256, 6},
  {"pos262", 262, 18}, {"pos280", 280, 8}, {"pos288", 288, 15},
};
// The row is looked up at compile time, so position and width are stated once, in the table;
// renaming a row means changing the string here too. The same name exists in several namespaces at
// different positions, client_code being at 1 here, at 11 in moica and at 18 in mospot, so a
// constant belongs with a record of its own file.
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field client_name = field_named(fields, "client_name");
// Second views, read by no program of the suite: positions 1-100 as one
// field, and the 30-byte field at 101 as three sub-fields.
inline constexpr Field views[] = {
  {"alt001", 1, 100}, {"alt101", 101, 18}, {"alt119", 119, 2}, {"alt121", 121, 10},
};
// The last member carries the overlapping second views. They stay out of fields because a walk
// that adds up widths or copies field by field would otherwise meet positions 1 to 130 twice.
// Being inline, this is one object in the whole program, and all_layouts hands out its address.
inline constexpr Layout layout{"CLIENT", 302, fields, views};
}  // namespace client

// MBTYPE (179 bytes)
namespace mbtype {
// client_code and media_type fill positions 1 to 16, exactly as in moinsert, moprtext and
// moioctrl, so this run of 16 characters lines up between those records.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"media_type", 5, 12}, {"media_type_name", 17, 44}, {"pos061", 61, 3},
  {"pos064", 64, 32}, {"pos096", 96, 20}, {"media_class", 116, 1}, {"pos117", 117, 1},
  {"pos118", 118, 1}, {"pos119", 119, 1}, {"markup_percent", 120, 5}, {"pos125", 125, 7},
  {"pos132", 132, 3}, {"pos135", 135, 5}, {"pos140", 140, 7}, {"pos147", 147, 3},
  {"pos150", 150, 7}, {"pos157", 157, 3}, {"pos160", 160, 7}, {"pos167", 167, 3},
  {"pos170", 170, 2}, {"pos172", 172, 2}, {"pos174", 174, 2}, {"pos176", 176, 2},
  {"pos178", 178, 2},
};
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field media_type_name = field_named(fields, "media_type_name");
// One character at 116, not to be confused with the twelve-character media_type at 5, which is the
// one the insertion records carry.
inline constexpr Field media_class = field_named(fields, "media_class");
// Five characters, 120 to 124. A value written with its decimal point has to fit: 17.65 fills the
// field, and 100.00 is one character too long.
inline constexpr Field markup_percent = field_named(fields, "markup_percent");
// The empty last member means the record has no second views; the layouts below leave it empty as
// well.
inline constexpr Layout layout{"MBTYPE", 179, fields, {}};
}  // namespace mbtype

// ADVENDOR (125 bytes)
namespace advendor {
// The address widths 25, 25 and 30 are those of MOPUBL, but a publication's lines start four
// positions later, 34 against 30, because the publication code comes in between. An address must
// be read with the constants of the file it came from.
inline constexpr Field fields[] = {
  {"vendor_code", 1, 4}, {"vendor_name", 5, 25}, {"address_line_1", 30, 25},
  {"address_line_2", 55, 25}, {"city_line", 80, 30}, {"cash_discount_percent", 110, 5},
  {"pos115", 115, 3}, {"pos118", 118, 3}, {"pos121", 121, 5},
};
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field vendor_name = field_named(fields, "vendor_name");
inline constexpr Field address_line_1 = field_named(fields, "address_line_1");
inline constexpr Field address_line_2 = field_named(fields, "address_line_2");
inline constexpr Field city_line = field_named(fields, "city_line");
// Positions 110 to 114. In APVENDOR position 110 starts a 20-character field instead, so the two
// vendor records share their field borders up to 109 and no further.
inline constexpr Field cash_discount_percent = field_named(fields, "cash_discount_percent");
inline constexpr Layout layout{"ADVENDOR", 125, fields, {}};
}  // namespace advendor

// MOPUBL (156 bytes)
namespace mopubl {
// A publication is named by vendor_code and publication_code together, eight characters from
// position 1. MOVMAIL starts with the same pair at the same positions.
inline constexpr Field fields[] = {
  {"vendor_code", 1, 4}, {"publication_code", 5, 4}, {"publication_name", 9, 25},
  {"address_line_1", 34, 25}, {"address_line_2", 59, 25}, {"city_line", 84, 30},
  {"attention", 114, 32}, {"circulation", 146, 10}, {"std_adv_units", 156, 1},
};
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
inline constexpr Field publication_name = field_named(fields, "publication_name");
inline constexpr Field address_line_1 = field_named(fields, "address_line_1");
inline constexpr Field address_line_2 = field_named(fields, "address_line_2");
inline constexpr Field city_line = field_named(fields, "city_line");
// 32 characters here against 30 in movmail, so a text carried from this field to that one can be
// up to two characters too long.
inline constexpr Field attention = field_named(fields, "attention");
// Ten characters of text, so it has to be turned into a number before it is compared: as
// left-aligned text, 9000 would come after 10000.
inline constexpr Field circulation = field_named(fields, "circulation");
inline constexpr Field std_adv_units = field_named(fields, "std_adv_units");
inline constexpr Layout layout{"MOPUBL", 156, fields, {}};
}  // namespace mopubl

// MOCAMP (40 bytes)
namespace mocamp {
// The two codes take 4 + 4 = 8 characters and the name the remaining 32 of 40. MOPROD has the same
// widths, so a record of one file read with the other's constants gives plausible text instead of
// an error.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"campaign_code", 5, 4}, {"campaign_name", 9, 32},
};
inline constexpr Field client_code = field_named(fields, "client_code");
// Same width as campaign_code in moprtext (at 87) and moica (at 46). A campaign belongs to a
// client, so the code has to be taken together with the client_code of the same record.
inline constexpr Field campaign_code = field_named(fields, "campaign_code");
inline constexpr Field campaign_name = field_named(fields, "campaign_name");
inline constexpr Layout layout{"MOCAMP", 40, fields, {}};
}  // namespace mocamp

// MOPROD (40 bytes)
namespace moprod {
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"product_code", 5, 4}, {"product_name", 9, 32},
};
inline constexpr Field client_code = field_named(fields, "client_code");
// Four characters, as for product_code in moprtext (at 123) and moica (at 50), and likewise to be
// read together with the client code.
inline constexpr Field product_code = field_named(fields, "product_code");
inline constexpr Field product_name = field_named(fields, "product_name");
inline constexpr Layout layout{"MOPROD", 40, fields, {}};
}  // namespace moprod

// MOSPACE (27 bytes)
namespace mospace {
// No client or vendor stands in the row, so a space code is not tied to either. Its two characters
// match space_code in moinsert (at 109) and moica (at 111).
inline constexpr Field fields[] = {
  {"space_code", 1, 2}, {"space_description", 3, 25},
};
inline constexpr Field space_code = field_named(fields, "space_code");
inline constexpr Field space_description = field_named(fields, "space_description");
inline constexpr Layout layout{"MOSPACE", 27, fields, {}};
}  // namespace mospace

// MOCOLORS (27 bytes)
namespace mocolors {
// The widths equal those of MOSPACE, 2 + 25 = 27, so the record length cannot tell the two files
// apart; the choice of namespace does. color_code in moinsert (at 121) and moica (at 123) has the
// same two characters.
inline constexpr Field fields[] = {
  {"color_code", 1, 2}, {"color_description", 3, 25},
};
inline constexpr Field color_code = field_named(fields, "color_code");
inline constexpr Field color_description = field_named(fields, "color_description");
inline constexpr Layout layout{"MOCOLORS", 27, fields, {}};
}  // namespace mocolors

// MOPARAMS (759 bytes)
namespace moparams {
// The texts come in runs of equal width: five of 50 from 18 to 267, three of 30 from 268 to 357,
// three of 79 from 358 to 594 and two of 79 from 602 to 759. Within a run, text n starts at the
// first position plus n - 1 times the width, so heading1_text_4 is at 18 + 3 * 50 = 168.
inline constexpr Field fields[] = {
  {"param_id", 1, 3}, {"pos004", 4, 2}, {"first_print_line", 6, 2}, {"page_length", 8, 2},
  {"heading1_line", 10, 2}, {"heading2_line", 12, 2}, {"address_block_line", 14, 2},
  {"column_heading_line", 16, 2}, {"heading1_text_1", 18, 50}, {"heading1_text_2", 68, 50},
  {"heading1_text_3", 118, 50}, {"heading1_text_4", 168, 50}, {"heading1_text_5", 218, 50},
  {"heading2_text_1", 268, 30}, {"heading2_text_2", 298, 30}, {"heading2_text_3", 328, 30},
  {"column_heading_1", 358, 79}, {"column_heading_2", 437, 79}, {"column_heading_3", 516, 79},
  {"next_order_number", 595, 5}, {"footer_line", 600, 2}, {"footer_text_1", 602, 79},
  {"footer_text_2", 681, 79},
};
// Three characters, so the ids PRO and PRS fill the field without padding.
inline constexpr Field param_id = field_named(fields, "param_id");
// The line numbers and the page length have two characters each, so 99 is the largest value they
// can hold.
inline constexpr Field first_print_line = field_named(fields, "first_print_line");
inline constexpr Field page_length = field_named(fields, "page_length");
inline constexpr Field heading1_line = field_named(fields, "heading1_line");
inline constexpr Field heading2_line = field_named(fields, "heading2_line");
inline constexpr Field address_block_line = field_named(fields, "address_block_line");
inline constexpr Field column_heading_line = field_named(fields, "column_heading_line");
inline constexpr Field heading1_text_1 = field_named(fields, "heading1_text_1");
inline constexpr Field heading1_text_2 = field_named(fields, "heading1_text_2");
inline constexpr Field heading1_text_3 = field_named(fields, "heading1_text_3");
inline constexpr Field heading1_text_4 = field_named(fields, "heading1_text_4");
inline constexpr Field heading1_text_5 = field_named(fields, "heading1_text_5");
inline constexpr Field heading2_text_1 = field_named(fields, "heading2_text_1");
inline constexpr Field heading2_text_2 = field_named(fields, "heading2_text_2");
inline constexpr Field heading2_text_3 = field_named(fields, "heading2_text_3");
inline constexpr Field column_heading_1 = field_named(fields, "column_heading_1");
inline constexpr Field column_heading_2 = field_named(fields, "column_heading_2");
inline constexpr Field column_heading_3 = field_named(fields, "column_heading_3");
// Five characters, as for order_number in moinsert and moioctrl, so 99999 is the last number that
// fits in all three. It shares the record with the headings: rewriting the record from an old copy
// would also put an old number back.
inline constexpr Field next_order_number = field_named(fields, "next_order_number");
// At 600, behind the order number and away from the other line numbers, which run from 6 to 17
// with page_length among them.
inline constexpr Field footer_line = field_named(fields, "footer_line");
inline constexpr Field footer_text_1 = field_named(fields, "footer_text_1");
inline constexpr Field footer_text_2 = field_named(fields, "footer_text_2");
inline constexpr Layout layout{"MOPARAMS", 759, fields, {}};
}  // namespace moparams

// MOINSERT (196 bytes)
namespace moinsert {
// Positions 1 to 29, client_code through reservation_number, are laid out the same in MOPRTEXT and
// MOIOCTRL: 4 + 12 + 4 + 4 + 5 = 29. This run ties an insertion to its order text and its printed
// orders, so a change to one of these widths has to be made in the three tables together. From
// position 30 on the records differ.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"media_type", 5, 12}, {"vendor_code", 17, 4},
  {"publication_code", 21, 4}, {"reservation_number", 25, 5}, {"insertion_month", 30, 2},
  {"insertion_day", 32, 2}, {"insertion_year", 34, 2}, {"end_month", 36, 2}, {"end_day", 38, 2},
  {"end_year", 40, 2}, {"closing_month", 42, 2}, {"closing_day", 44, 2},
  {"closing_year", 46, 2}, {"pos048", 48, 2}, {"pos050", 50, 2}, {"ad_number", 52, 7},
  {"caption", 59, 50}, {"space_code", 109, 2}, {"columns", 111, 2}, {"depth", 113, 7},
  {"depth_unit", 120, 1}, {"color_code", 121, 2}, {"bleed", 123, 1}, {"position", 124, 45},
  {"times", 169, 3}, {"rate", 172, 13}, {"pos185", 185, 2}, {"pos187", 187, 2},
  {"pos189", 189, 2}, {"order_number", 191, 5}, {"material_status", 196, 1},
};
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
inline constexpr Field reservation_number = field_named(fields, "reservation_number");
// A date is three fields in the order month, day, year, so its six characters cannot be compared
// as one string: 123198 would come after 010199. Compare the year first, then month and day; with
// two digits, year 00 also sorts before 99.
inline constexpr Field insertion_month = field_named(fields, "insertion_month");
inline constexpr Field insertion_day = field_named(fields, "insertion_day");
inline constexpr Field insertion_year = field_named(fields, "insertion_year");
inline constexpr Field end_month = field_named(fields, "end_month");
inline constexpr Field end_day = field_named(fields, "end_day");
inline constexpr Field end_year = field_named(fields, "end_year");
inline constexpr Field closing_month = field_named(fields, "closing_month");
inline constexpr Field closing_day = field_named(fields, "closing_day");
inline constexpr Field closing_year = field_named(fields, "closing_year");
inline constexpr Field ad_number = field_named(fields, "ad_number");
inline constexpr Field caption = field_named(fields, "caption");
inline constexpr Field space_code = field_named(fields, "space_code");
inline constexpr Field columns = field_named(fields, "columns");
// The number and its unit are separate fields, 113 to 119 and 120, so copying a depth means
// copying both.
inline constexpr Field depth = field_named(fields, "depth");
inline constexpr Field depth_unit = field_named(fields, "depth_unit");
inline constexpr Field color_code = field_named(fields, "color_code");
inline constexpr Field bleed = field_named(fields, "bleed");
// The 45 characters of position, 124 to 168, stand between bleed and times. MOICA? has no such
// field, which is why times is at 169 here and at 126 there.
inline constexpr Field times = field_named(fields, "times");
// Thirteen characters, the same width as rate in moica, so the text can be carried across without
// being cut.
inline constexpr Field rate = field_named(fields, "rate");
// Positions 191 to 195; in moioctrl the same five characters are at 30, directly behind the
// reservation number.
inline constexpr Field order_number = field_named(fields, "order_number");
inline constexpr Field material_status = field_named(fields, "material_status");
inline constexpr Layout layout{"MOINSERT", 196, fields, {}};
}  // namespace moinsert

// MOPRTEXT (549 bytes)
namespace moprtext {
// After the shared 29 characters come two dates, the terms of the order and the remarks. The six
// remarks are consecutive lines of 69 characters: line n starts at 129 + (n - 1) * 69, so
// remarks_6 is at 474 and ends at 542, just before reservation_printed.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"media_type", 5, 12}, {"vendor_code", 17, 4},
  {"publication_code", 21, 4}, {"reservation_number", 25, 5}, {"budget_start_month", 30, 2},
  {"budget_start_day", 32, 2}, {"budget_start_year", 34, 2}, {"budget_end_month", 36, 2},
  {"budget_end_day", 38, 2}, {"budget_end_year", 40, 2}, {"discount_level", 42, 10},
  {"insertions_planned", 52, 5}, {"edition", 57, 15}, {"rate_card", 72, 15},
  {"campaign_code", 87, 4}, {"market", 91, 32}, {"product_code", 123, 4},
  {"order_type", 127, 1}, {"billing_level", 128, 1}, {"remarks_1", 129, 69},
  {"remarks_2", 198, 69}, {"remarks_3", 267, 69}, {"remarks_4", 336, 69},
  {"remarks_5", 405, 69}, {"remarks_6", 474, 69}, {"reservation_printed", 543, 1},
  {"revision_letter", 544, 1}, {"commission_percent", 545, 5},
};
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
inline constexpr Field reservation_number = field_named(fields, "reservation_number");
// The two budget dates fill 30 to 41, the positions that hold the insertion date and the end date
// in moinsert. Constants of the wrong namespace would therefore return well-formed dates with
// another meaning.
inline constexpr Field budget_start_month = field_named(fields, "budget_start_month");
inline constexpr Field budget_start_day = field_named(fields, "budget_start_day");
inline constexpr Field budget_start_year = field_named(fields, "budget_start_year");
inline constexpr Field budget_end_month = field_named(fields, "budget_end_month");
inline constexpr Field budget_end_day = field_named(fields, "budget_end_day");
inline constexpr Field budget_end_year = field_named(fields, "budget_end_year");
inline constexpr Field discount_level = field_named(fields, "discount_level");
inline constexpr Field insertions_planned = field_named(fields, "insertions_planned");
inline constexpr Field edition = field_named(fields, "edition");
inline constexpr Field rate_card = field_named(fields, "rate_card");
inline constexpr Field campaign_code = field_named(fields, "campaign_code");
inline constexpr Field market = field_named(fields, "market");
inline constexpr Field product_code = field_named(fields, "product_code");
inline constexpr Field order_type = field_named(fields, "order_type");
inline constexpr Field billing_level = field_named(fields, "billing_level");
inline constexpr Field remarks_1 = field_named(fields, "remarks_1");
inline constexpr Field remarks_2 = field_named(fields, "remarks_2");
inline constexpr Field remarks_3 = field_named(fields, "remarks_3");
inline constexpr Field remarks_4 = field_named(fields, "remarks_4");
inline constexpr Field remarks_5 = field_named(fields, "remarks_5");
inline constexpr Field remarks_6 = field_named(fields, "remarks_6");
inline constexpr Field reservation_printed = field_named(fields, "reservation_printed");
// One character, as in moioctrl, where revision_letter is at 48 and previous_revision at 42; a
// longer revision mark has no room in either record.
inline constexpr Field revision_letter = field_named(fields, "revision_letter");
// Five characters, as for markup_percent in mbtype and cash_discount_percent in advendor. It
// closes the record: 545 + 5 - 1 = 549.
inline constexpr Field commission_percent = field_named(fields, "commission_percent");
inline constexpr Layout layout{"MOPRTEXT", 549, fields, {}};
}  // namespace moprtext

// MOIOCTRL (48 bytes)
namespace moioctrl {
// The 29 characters of the reservation are followed by the order number at 30 to 34, so the layout
// lets one reservation have several rows that differ in their order number.
inline constexpr Field fields[] = {
  {"client_code", 1, 4}, {"media_type", 5, 12}, {"vendor_code", 17, 4},
  {"publication_code", 21, 4}, {"reservation_number", 25, 5}, {"order_number", 30, 5},
  {"print_month", 35, 2}, {"print_day", 37, 2}, {"print_year", 39, 2}, {"printed", 41, 1},
  {"previous_revision", 42, 1}, {"cancel_flag", 43, 1}, {"pos044", 44, 3},
  {"reprint_requested", 47, 1}, {"revision_letter", 48, 1},
};
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
inline constexpr Field reservation_number = field_named(fields, "reservation_number");
inline constexpr Field order_number = field_named(fields, "order_number");
inline constexpr Field print_month = field_named(fields, "print_month");
inline constexpr Field print_day = field_named(fields, "print_day");
inline constexpr Field print_year = field_named(fields, "print_year");
// printed, previous_revision and cancel_flag are neighbours at 41, 42 and 43; three bytes without
// a constant separate them from reprint_requested at 47. A one-byte field read one position off
// still gives a plausible character, so use the constants rather than literal positions.
inline constexpr Field printed = field_named(fields, "printed");
inline constexpr Field previous_revision = field_named(fields, "previous_revision");
inline constexpr Field cancel_flag = field_named(fields, "cancel_flag");
inline constexpr Field reprint_requested = field_named(fields, "reprint_requested");
inline constexpr Field revision_letter = field_named(fields, "revision_letter");
inline constexpr Layout layout{"MOIOCTRL", 48, fields, {}};
}  // namespace moioctrl

// MOICA? (158 bytes)
namespace moica {
// An insertion's fields in another order, behind ten characters that moinsert does not have
// (pos001, pos005 and group). client_code through publication_code is thus shifted by ten, from 1
// to 11 and from 21 to 31. row_number then stands where moinsert has the reservation number, which
// is at 148 here. Data has to be moved between the two records field by field, not as one block.
inline constexpr Field fields[] = {
  {"pos001", 1, 4}, {"pos005", 5, 4}, {"group", 9, 2}, {"client_code", 11, 4},
  {"media_type", 15, 12}, {"vendor_code", 27, 4}, {"publication_code", 31, 4},
  {"row_number", 35, 5}, {"insertion_month", 40, 2}, {"insertion_day", 42, 2},
  {"insertion_year", 44, 2}, {"campaign_code", 46, 4}, {"product_code", 50, 4},
  {"ad_number", 54, 7}, {"caption", 61, 50}, {"space_code", 111, 2}, {"columns", 113, 2},
  {"depth", 115, 7}, {"depth_unit", 122, 1}, {"color_code", 123, 2}, {"bleed", 125, 1},
  {"times", 126, 3}, {"rate", 129, 13}, {"end_month", 142, 2}, {"end_day", 144, 2},
  {"end_year", 146, 2}, {"reservation_number", 148, 5}, {"closing_month", 153, 2},
  {"closing_day", 155, 2}, {"closing_year", 157, 2},
};
inline constexpr Field group = field_named(fields, "group");
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
inline constexpr Field row_number = field_named(fields, "row_number");
inline constexpr Field insertion_month = field_named(fields, "insertion_month");
inline constexpr Field insertion_day = field_named(fields, "insertion_day");
inline constexpr Field insertion_year = field_named(fields, "insertion_year");
// Neither this nor product_code exists in moinsert; moprtext has both, at 87 and 123, so an
// insertion alone cannot supply them.
inline constexpr Field campaign_code = field_named(fields, "campaign_code");
inline constexpr Field product_code = field_named(fields, "product_code");
// From here to bleed each field lies two positions after its place in moinsert: ad_number at 54
// against 52, caption at 61 against 59, bleed at 125 against 123.
inline constexpr Field ad_number = field_named(fields, "ad_number");
inline constexpr Field caption = field_named(fields, "caption");
inline constexpr Field space_code = field_named(fields, "space_code");
inline constexpr Field columns = field_named(fields, "columns");
inline constexpr Field depth = field_named(fields, "depth");
inline constexpr Field depth_unit = field_named(fields, "depth_unit");
inline constexpr Field color_code = field_named(fields, "color_code");
inline constexpr Field bleed = field_named(fields, "bleed");
inline constexpr Field times = field_named(fields, "times");
inline constexpr Field rate = field_named(fields, "rate");
// The end date stands behind the rate, at 142 to 147, far from the insertion date at 40 to 45; in
// moinsert the two dates are adjacent.
inline constexpr Field end_month = field_named(fields, "end_month");
inline constexpr Field end_day = field_named(fields, "end_day");
inline constexpr Field end_year = field_named(fields, "end_year");
inline constexpr Field reservation_number = field_named(fields, "reservation_number");
inline constexpr Field closing_month = field_named(fields, "closing_month");
inline constexpr Field closing_day = field_named(fields, "closing_day");
inline constexpr Field closing_year = field_named(fields, "closing_year");
// file_name holds the '?' as written, not a station's suffix. The last row, closing_year, ends at
// 157 + 2 - 1 = 158.
inline constexpr Layout layout{"MOICA?", 158, fields, {}};
}  // namespace moica

// ADIDX (379 bytes)
namespace adidx {
// key_list is one field of 320 characters that holds 80 numbers of four, positions 40 to 359. The
// numbers have no rows of their own; adidx_key_number makes a Field for the wanted one on each
// call.
inline constexpr Field fields[] = {
  {"index_file_name", 1, 8}, {"def_number", 9, 4}, {"def_flag", 13, 1}, {"pos014", 14, 25},
  {"pos039", 39, 1}, {"key_list", 40, 320}, {"pos360", 360, 20},
};
inline constexpr Field index_file_name = field_named(fields, "index_file_name");
inline constexpr Field def_number = field_named(fields, "def_number");
inline constexpr Field def_flag = field_named(fields, "def_flag");
// adidx_key_number counts from this constant's position, so moving the list in the table moves the
// entries too. The entry width of 4 is written in that function and does not follow the table.
inline constexpr Field key_list = field_named(fields, "key_list");
inline constexpr Layout layout{"ADIDX", 379, fields, {}};
}  // namespace adidx

// INSCH? (50 bytes)
namespace insch {
// The choices take 38 characters and pos039 the last 12, together 50. Client, media type, vendor
// and publication are not one run as in moinsert, because sched_group_code stands at 6 to 9
// between the client and the media type.
inline constexpr Field fields[] = {
  {"sched_by", 1, 1}, {"sched_client_code", 2, 4}, {"sched_group_code", 6, 4},
  {"sched_media_type", 10, 12}, {"sched_vendor_code", 22, 4}, {"sched_publication_code", 26, 4},
  {"sched_use_print_params", 30, 1}, {"sched_amount_basis", 31, 1},
  {"sched_month_count", 32, 2}, {"sched_start_month", 34, 2}, {"sched_start_year", 36, 2},
  {"sched_output", 38, 1}, {"pos039", 39, 12},
};
inline constexpr Field sched_by = field_named(fields, "sched_by");
inline constexpr Field sched_client_code = field_named(fields, "sched_client_code");
inline constexpr Field sched_group_code = field_named(fields, "sched_group_code");
inline constexpr Field sched_media_type = field_named(fields, "sched_media_type");
inline constexpr Field sched_vendor_code = field_named(fields, "sched_vendor_code");
inline constexpr Field sched_publication_code = field_named(fields, "sched_publication_code");
inline constexpr Field sched_use_print_params = field_named(fields, "sched_use_print_params");
inline constexpr Field sched_amount_basis = field_named(fields, "sched_amount_basis");
// The period is a number of months with a start month and year, two characters each at 32, 34 and
// 36. There is no day, and a period can cross the year end: 3 months from month 11 end in month 1
// of the next year.
inline constexpr Field sched_month_count = field_named(fields, "sched_month_count");
inline constexpr Field sched_start_month = field_named(fields, "sched_start_month");
inline constexpr Field sched_start_year = field_named(fields, "sched_start_year");
inline constexpr Field sched_output = field_named(fields, "sched_output");
// The table has the same form as the others, but find_layout does not search it, since all_layouts
// leaves it out; code that needs it has to name insch::layout directly.
inline constexpr Layout layout{"INSCH?", 50, fields, {}};
}  // namespace insch

// MODAYPRT (54 bytes)
namespace modayprt {
// 4 + 30 + 20 = 54. The time is one text of 20 characters, with no separate fields for start and
// end.
inline constexpr Field fields[] = {
  {"daypart_code", 1, 4}, {"daypart_name", 5, 30}, {"daypart_time", 35, 20},
};
inline constexpr Field daypart_code = field_named(fields, "daypart_code");
inline constexpr Field daypart_name = field_named(fields, "daypart_name");
inline constexpr Field daypart_time = field_named(fields, "daypart_time");
inline constexpr Layout layout{"MODAYPRT", 54, fields, {}};
}  // namespace modayprt

// MOSPOT (588 bytes)
namespace mospot {
// Two runs make up most of the rows: 52 one-byte fields at 127 to 178 and 52 six-byte fields at
// 181 to 492. Field n of the second run starts at 181 + (n - 1) * 6, so the last one is at 181 +
// 51 * 6 = 487 and pos493 follows without a gap. A slip in one row would shift nothing else, so
// check a changed row against both its neighbours.
inline constexpr Field fields[] = {
  {"contract_number", 1, 5}, {"pos006", 6, 2}, {"pos008", 8, 2}, {"pos010", 10, 2},
  {"pos012", 12, 2}, {"pos014", 14, 2}, {"pos016", 16, 2}, {"client_code", 18, 4},
  {"media_type", 22, 12}, {"vendor_code", 34, 4}, {"pos038", 38, 4}, {"pos042", 42, 30},
  {"pos072", 72, 20}, {"pos092", 92, 6}, {"pos098", 98, 11}, {"pos109", 109, 2},
  {"pos111", 111, 2}, {"pos113", 113, 2}, {"pos115", 115, 2}, {"pos117", 117, 2},
  {"pos119", 119, 2}, {"pos121", 121, 2}, {"pos123", 123, 4}, {"pos127", 127, 1},
  {"pos128", 128, 1}, {"pos129", 129, 1}, {"pos130", 130, 1}, {"pos131", 131, 1},
  {"pos132", 132, 1}, {"pos133", 133, 1}, {"pos134", 134, 1}, {"pos135", 135, 1},
  {"pos136", 136, 1}, {"pos137", 137, 1}, {"pos138", 138, 1}, {"pos139", 139, 1},
  {"pos140", 140, 1}, {"pos141", 141, 1}, {"pos142", 142, 1}, {"pos143", 143, 1},
  {"pos144", 144, 1}, {"pos145", 145, 1}, {"pos146", 146, 1}, {"pos147", 147, 1},
  {"pos148", 148, 1}, {"pos149", 149, 1}, {"pos150", 150, 1}, {"pos151", 151, 1},
  {"pos152", 152, 1}, {"pos153", 153, 1}, {"pos154", 154, 1}, {"pos155", 155, 1},
  {"pos156", 156, 1}, {"pos157", 157, 1}, {"pos158", 158, 1}, {"pos159", 159, 1},
  {"pos160", 160, 1}, {"pos161", 161, 1}, {"pos162", 162, 1}, {"pos163", 163, 1},
  {"pos164", 164, 1}, {"pos165", 165, 1}, {"pos166", 166, 1}, {"pos167", 167, 1},
  {"pos168", 168, 1}, {"pos169", 169, 1}, {"pos170", 170, 1}, {"pos171", 171, 1},
  {"pos172", 172, 1}, {"pos173", 173, 1}, {"pos174", 174, 1}, {"pos175", 175, 1},
  {"pos176", 176, 1}, {"pos177", 177, 1}, {"pos178", 178, 1}, {"pos179", 179, 2},
  {"pos181", 181, 6}, {"pos187", 187, 6}, {"pos193", 193, 6}, {"pos199", 199, 6},
  {"pos205", 205, 6}, {"pos211", 211, 6}, {"pos217", 217, 6}, {"pos223", 223, 6},
  {"pos229", 229, 6}, {"pos235", 235, 6}, {"pos241", 241, 6}, {"pos247", 247, 6},
  {"pos253", 253, 6}, {"pos259", 259, 6}, {"pos265", 265, 6}, {"pos271", 271, 6},
  {"pos277", 277, 6}, {"pos283", 283, 6}, {"pos289", 289, 6}, {"pos295", 295, 6},
  {"pos301", 301, 6}, {"pos307", 307, 6}, {"pos313", 313, 6}, {"pos319", 319, 6},
  {"pos325", 325, 6}, {"pos331", 331, 6}, {"pos337", 337, 6}, {"pos343", 343, 6},
  {"pos349", 349, 6}, {"pos355", 355, 6}, {"pos361", 361, 6}, {"pos367", 367, 6},
  {"pos373", 373, 6}, {"pos379", 379, 6}, {"pos385", 385, 6}, {"pos391", 391, 6},
  {"pos397", 397, 6}, {"pos403", 403, 6}, {"pos409", 409, 6}, {"pos415", 415, 6},
  {"pos421", 421, 6}, {"pos427", 427, 6}, {"pos433", 433, 6}, {"pos439", 439, 6},
  {"pos445", 445, 6}, {"pos451", 451, 6}, {"pos457", 457, 6}, {"pos463", 463, 6},
  {"pos469", 469, 6}, {"pos475", 475, 6}, {"pos481", 481, 6}, {"pos487", 487, 6},
  {"pos493", 493, 4}, {"pos497", 497, 32}, {"pos529", 529, 20}, {"pos549", 549, 20},
  {"pos569", 569, 20},
};
// Positions 1 to 5, as in mobctext, so the number can be matched between the two records without
// conversion.
inline constexpr Field contract_number = field_named(fields, "contract_number");
// client_code, media_type and vendor_code keep the order and widths they have in moinsert but
// start 17 positions later: 18, 22 and 34 against 1, 5 and 17.
inline constexpr Field client_code = field_named(fields, "client_code");
inline constexpr Field media_type = field_named(fields, "media_type");
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
// monspot is an alias of this namespace, so monspot::layout is this same object and its file_name
// reads MOSPOT.
inline constexpr Layout layout{"MOSPOT", 588, fields, {}};
}  // namespace mospot

// MOBCTEXT (736 bytes)
namespace mobctext {
// Nine consecutive fields of 69 characters fill 67 to 687: the first is at 67 and the ninth at 67
// + 8 * 69 = 619. That is also the width of a remarks line in moprtext.
inline constexpr Field fields[] = {
  {"contract_number", 1, 5}, {"pos006", 6, 4}, {"pos010", 10, 12}, {"pos022", 22, 4},
  {"pos026", 26, 4}, {"pos030", 30, 32}, {"pos062", 62, 4}, {"pos066", 66, 1},
  {"pos067", 67, 69}, {"pos136", 136, 69}, {"pos205", 205, 69}, {"pos274", 274, 69},
  {"pos343", 343, 69}, {"pos412", 412, 69}, {"pos481", 481, 69}, {"pos550", 550, 69},
  {"pos619", 619, 69}, {"pos688", 688, 2}, {"pos690", 690, 2}, {"pos692", 692, 2},
  {"pos694", 694, 1}, {"pos695", 695, 1}, {"pos696", 696, 1}, {"pos697", 697, 3},
  {"pos700", 700, 1}, {"pos701", 701, 1}, {"pos702", 702, 2}, {"pos704", 704, 1},
  {"pos705", 705, 32},
};
// The single constant of this record; the other rows are known by position alone, yet they must
// still add up to 736 for a tool that walks the table.
inline constexpr Field contract_number = field_named(fields, "contract_number");
inline constexpr Layout layout{"MOBCTEXT", 736, fields, {}};
}  // namespace mobctext

// APVENDOR (333 bytes)
namespace apvendor {
// Positions 1 to 109 are divided exactly as in ADVENDOR. After that the records part; among the
// later rows, eleven two-byte fields fill 236 to 257, and the last row ends at 273 + 61 - 1 = 333.
inline constexpr Field fields[] = {
  {"vendor_code", 1, 4}, {"vendor_name", 5, 25}, {"pos030", 30, 25}, {"pos055", 55, 25},
  {"pos080", 80, 30}, {"pos110", 110, 20}, {"pos130", 130, 20}, {"pos150", 150, 12},
  {"pos162", 162, 2}, {"pos164", 164, 7}, {"pos171", 171, 7}, {"pos178", 178, 5},
  {"pos183", 183, 3}, {"pos186", 186, 3}, {"pos189", 189, 1}, {"pos190", 190, 1},
  {"pos191", 191, 12}, {"pos203", 203, 11}, {"pos214", 214, 11}, {"pos225", 225, 11},
  {"pos236", 236, 2}, {"pos238", 238, 2}, {"pos240", 240, 2}, {"pos242", 242, 2},
  {"pos244", 244, 2}, {"pos246", 246, 2}, {"pos248", 248, 2}, {"pos250", 250, 2},
  {"pos252", 252, 2}, {"pos254", 254, 2}, {"pos256", 256, 2}, {"pos258", 258, 10},
  {"pos268", 268, 5}, {"pos273", 273, 61},
};
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
// Code and name have the same position and width as in advendor, so mixing up the two namespaces
// compiles and even reads these two fields correctly, which can hide the mistake.
inline constexpr Field vendor_name = field_named(fields, "vendor_name");
inline constexpr Layout layout{"APVENDOR", 333, fields, {}};
}  // namespace apvendor

// MOVMAIL (158 bytes): where the orders to a publication are e-mailed. The
// publication's own row wins over its vendor's (publication_code blank).
namespace movmail {
// 4 + 4 + 60 + 60 + 30 = 158. A blank publication_code still takes its four positions, so email
// starts at 9 in a vendor's own row as well.
inline constexpr Field fields[] = {
  {"vendor_code", 1, 4}, {"publication_code", 5, 4}, {"email", 9, 60}, {"cc", 69, 60},
  {"attention", 129, 30},
};
inline constexpr Field vendor_code = field_named(fields, "vendor_code");
inline constexpr Field publication_code = field_named(fields, "publication_code");
// 60 characters at most, and cc has the same limit for its whole content.
inline constexpr Field email = field_named(fields, "email");
inline constexpr Field cc = field_named(fields, "cc");
inline constexpr Field attention = field_named(fields, "attention");
// A further record-manager file needs an entry in all_layouts besides its table here; without it
// find_layout does not find the file.
inline constexpr Layout layout{"MOVMAIL", 158, fields, {}};
}  // namespace movmail

// The clean copy of the spot file that SPOTAUDT writes directly.
namespace monspot = mospot;

// key_list of ADIDX: number k (1 to 80) of the list, read as decimal text.
int adidx_key_number(const Record& adidx_record, int k);

// Every record-manager file's layout (INSCH? is no record-manager file and
// is not among them), in the order of the table above.
const std::vector<const Layout*>& all_layouts();
// The layout of the record-manager file `name` (case ignored), or nullptr.
const Layout* find_layout(std::string_view name);

}  // namespace orbix
