// The pieces of the schedule that the end-to-end runs only show in passing:
// the create definition built from the ADIDX record, the month range, the
// billing rule, the texts of the printed lines and the page settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/errors.h"
#include "frame/layouts.h"
#include "frame/picture.h"
#include "schedule/schedule_report.h"
#include "schedule/schedule_selection.h"
#include "schedule/work_file.h"

namespace {

using namespace orbix;
using namespace orbix::schedule;

// Builds the record the way ADIDX stores it: key_list is a run of numbers, each right-aligned in
// four columns, so 39 becomes "  39" and -2 becomes "  -2". A key is its segment count followed by
// a position and a length per segment, and a count of 0 ends the list. Keep each number within
// four characters including a minus sign: with a longer one, 4 - s.size() wraps around and the
// string constructor throws.
Record adidx_record(const std::vector<int>& keys, const std::string& def_number = " 158", const std::string& flag = "Y") {
  Record r(adidx::layout);
  r.set(adidx::index_file_name, "MOICA?");
  r.set(adidx::def_number, def_number);
  r.set(adidx::def_flag, flag);
  std::string list;
  for (int n : keys) {
    std::string s = std::to_string(n);
    list += std::string(4 - s.size(), ' ') + s;
  }
  r.set(adidx::key_list, list);
  return r;
}

// Takes positions from 1, as the tables in these tests do. The cast through unsigned char keeps a
// byte above 127, such as 176, from comparing as a negative number.
int byte_at(const std::string& def, size_t position) { return static_cast<unsigned char>(def[position - 1]); }

TEST(CreateDefinition, TheUsualKeyBecomesTheRecordManagersBlock) {
  const std::string def = create_definition(adidx_record({4, 1, 39, 44, 2, 40, 2, 42, 2, 0}));
  ASSERT_EQ(def.size(), 256u);
  // Starts from zeros and compares the whole block, so a byte that the table below leaves out must
  // be zero too.
  std::string expected(256, '\0');
  // With one key of four segments, byte 55 holds the count 4 and each segment then takes three
  // bytes: 56 to 58 hold position 1, a zero and length 39. Byte 6 is one more than the key length:
  // 39 + 2 + 2 + 2 = 45, so 46. The record length 158 stands in byte 52.
  const std::vector<std::pair<size_t, int>> bytes = {
      {6, 46}, {50, 176}, {51, 1}, {52, 158}, {53, 0}, {54, 0},  {55, 4},  {56, 1},    {57, 0},  {58, 39},
      {59, 44}, {60, 0},  {61, 2}, {62, 40},  {63, 0}, {64, 2},  {65, 42}, {66, 0},    {67, 2},  {254, 2}, {255, 253}};
  for (const auto& [position, value] : bytes) expected[position - 1] = static_cast<char>(value);
  EXPECT_EQ(def, expected);
}

TEST(CreateDefinition, AFlagOtherThanYMakesTheKeysUniqueAndTheLongestKeyCounts) {
  const std::string def = create_definition(adidx_record({4, 1, 39, 44, 2, 40, 2, 42, 2, 1, 11, 4, 0}, "158", "N"));
  EXPECT_EQ(byte_at(def, 54), 1);
  // Key 0 is 45 bytes long and key 1 only 4, so the value stays 45 + 1. Taking the last key
  // instead would give 5.
  EXPECT_EQ(byte_at(def, 6), 46);
  EXPECT_EQ(byte_at(def, 68), 1);   // key 1: one segment
  EXPECT_EQ(byte_at(def, 69), 11);  // at 11
  EXPECT_EQ(byte_at(def, 71), 4);   // of length 4
}

TEST(CreateDefinition, TheEightiethNumberEndsTheList) {
  // One key of 39 one-byte segments (79 numbers) and then the end of the list.
  std::vector<int> keys = {39};
  // The count 39 and 39 pairs of position and length make 1 + 78 = 79 numbers, which leaves room
  // for just one more in the list.
  for (int b = 1; b <= 39; ++b) {
    keys.push_back(b);
    keys.push_back(1);
  }
  keys.push_back(1);  // the 80th number: a second key whose segments are past the list
  try {
    create_definition(adidx_record(keys));
    FAIL() << "a key past the end of the list was taken";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_missing_definition);
  }
  // Without the dangling count the same list is valid: 39 segments of one byte make a key of 39,
  // and byte 6 holds 40.
  keys.pop_back();
  EXPECT_EQ(byte_at(create_definition(adidx_record(keys)), 6), 40);
}

TEST(CreateDefinition, WhatCannotServeTheWorkFileIsError244NamingAdidx) {
  // Each row breaks one rule, and its text is the part of the message that tells the rules apart,
  // since the error number is the same for them. Positions count from 1 and a segment must end
  // within the 158 bytes: 157 with length 3 would end at 159. The publication ends at position 34,
  // so a segment of 1 to 33 misses it by one byte.
  const std::vector<std::pair<Record, std::string>> cases = {
      {adidx_record({4, 1, 39, 44, 2, 40, 2, 42, 2, 0}, " 160"), "def_number is 160"},
      {adidx_record({4, 1, 39, 44, 2, 40, 2, 42, 2, 0}, "    "), "def_number is 0"},
      {adidx_record({1, 0, 4, 0}), "segment at 0 of length 4"},
      {adidx_record({2, 1, 39, 157, 3, 0}), "segment at 157 of length 3"},
      {adidx_record({2, 1, 39, 44, -2, 0}), "segment at 44 of length -2"},
      {adidx_record({0}), "describes no key"},
      {adidx_record({-1, 1, 39}), "describes no key"},
      {adidx_record({3, 11, 4, 15, 24, 1, 4, 0}), "sort prefix (positions 1-4)"},
      {adidx_record({2, 1, 14, 27, 8, 0}), "ahead of the media type"},  // no media type in the key
      {adidx_record({2, 5, 30, 44, 2, 0}), "sort prefix"},              // the prefix missing
      {adidx_record({1, 1, 33, 0}), "ahead of the media type"},         // the publication's last byte missing
      {adidx_record({300, 1, 39}), "key 0 has 300 segments"},
  };
  for (const auto& [record, why] : cases) {
    try {
      create_definition(record);
      ADD_FAILURE() << "accepted: " << why;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), error_missing_definition) << why;
      EXPECT_NE(e.detail().find("ADIDX"), std::string::npos) << e.detail();
      EXPECT_NE(e.detail().find(why), std::string::npos) << e.detail();
    }
  }
}

TEST(CreateDefinition, KeysThatKeepTheGroupingAreAccepted) {
  // Only what stands ahead of the media type at 15 matters, not its order: the second list takes
  // 11-14, then 9-10, then 1-8, which together cover 1 to 14 before 15-39 follows. The third uses
  // the whole record as a single segment.
  for (const std::vector<int>& keys : {std::vector<int>{4, 1, 39, 44, 2, 40, 2, 42, 2, 0},
                                       std::vector<int>{7, 11, 4, 9, 2, 1, 8, 15, 25, 44, 2, 40, 2, 42, 2, 0},
                                       std::vector<int>{1, 1, 158, 0}}) {
    EXPECT_NO_THROW(create_definition(adidx_record(keys)));
  }
}

TEST(CreateDefinition, ByMediaTypeTheBlankPrefixNeedNotLeadTheKey) {
  // Client, media type, vendor, publication, date: the grouping of a schedule
  // by media type, whose prefix is blank in every record.
  const std::vector<int> keys = {4, 11, 24, 44, 2, 40, 2, 42, 2, 0};
  // The first segment, 11 with length 24, covers client, media type, vendor and publication (11 to
  // 34) but not the prefix at 1 to 4. The same list is therefore refused when the second argument
  // is false.
  EXPECT_NO_THROW(create_definition(adidx_record(keys), true));
  EXPECT_THROW(create_definition(adidx_record(keys), false), RuntimeError);
  // The client must still come first.
  EXPECT_THROW(create_definition(adidx_record({2, 15, 20, 11, 4, 0}), true), RuntimeError);
}

// The values go in as the two-character texts of a selection, not as numbers, so that callers can
// try blanks and malformed entries.
ScheduleSelection months(const std::string& count, const std::string& month, const std::string& year) {
  ScheduleSelection s;
  s.month_count = count;
  s.start_month = month;
  s.start_year = year;
  return s;
}

TEST(MonthRange, KeysAndMonthsAcrossTheTurnOfTheYearAndTheCentury) {
  // The last argument replaces a value already in the environment. Nothing resets it, so it stays
  // in force for tests that run later in this process.
  setenv("ORBIX_TODAY", "2026-03-16", 1);
  struct Case {
    ScheduleSelection selection;
    std::string first, last;
    std::vector<std::pair<std::string, bool>> months;  // yy + mm, in the range
  };
  // The start month counts as the first: three months from 11/88 are 11, 12 and 01, so the last
  // key is 8901. From 11/99 the last key, 0001, sorts below the first, 9911, so comparing the keys
  // as plain text would find no month in that range. Blank-padded entries such as "1 " and " 5"
  // still give two-digit keys.
  const std::vector<Case> cases = {
      {months("03", "11", "88"), "8811", "8901", {{"8810", false}, {"8811", true}, {"8901", true}, {"8902", false}}},
      {months("03", "11", "99"), "9911", "0001", {{"9910", false}, {"9912", true}, {"0001", true}, {"0002", false}}},
      {months("12", "03", "88"), "8803", "8902", {{"8902", true}, {"8903", false}}},
      {months("01", "1 ", "05"), "0501", "0501", {{"0501", true}, {"0502", false}, {"0412", false}}},
      {months(" 2", " 3", " 5"), "0503", "0504", {{"0504", true}}},
  };
  for (const Case& c : cases) {
    MonthRange range(c.selection);
    EXPECT_TRUE(range.applies());
    EXPECT_EQ(range.first_month_key(), c.first);
    EXPECT_EQ(range.last_month_key(), c.last);
    for (const auto& [key, in] : c.months) {
      EXPECT_EQ(range.contains(key.substr(0, 2), key.substr(2)), in) << c.first << " " << key;
    }
  }
}

TEST(MonthRange, NoCountMeansEveryMonthAndABadStartMeansNone) {
  // A blank, zero or negative count switches the range off, and then even an insertion with a
  // blank month passes.
  for (const char* count : {"  ", "0 ", "00", "-3"}) {
    MonthRange range(months(count, "11", "88"));
    EXPECT_FALSE(range.applies()) << count;
    EXPECT_TRUE(range.contains("  ", "  ")) << count;
  }
  for (const auto& [month, year] : std::vector<std::pair<std::string, std::string>>{
           {"13", "88"}, {"00", "88"}, {"  ", "88"}, {"1x", "88"}, {"11", "  "}, {"11", "8x"}}) {
    // Here the count is good and the start is not. The range still applies but holds no month, so
    // a mistyped start selects nothing rather than everything.
    MonthRange range(months("03", month, year));
    EXPECT_TRUE(range.applies());
    EXPECT_FALSE(range.contains("88", "11")) << month << "/" << year;
  }
  // An insertion without a month is in no range, nor one of month 00 (it
  // is not the December before).
  EXPECT_FALSE(MonthRange(months("03", "11", "88")).contains("88", "  "));
  EXPECT_FALSE(MonthRange(months("03", "11", "88")).contains("89", "00"));
  // Counted as year times 12 plus month, 88/13 would be 1056 + 13 = 1069, the same as 01/89, which
  // is in the range. The month has to be checked before any such arithmetic.
  EXPECT_FALSE(MonthRange(months("03", "11", "88")).contains("88", "13"));
}

TEST(MonthRange, AStartThatIsNoMonthHasNoKeysAndYear00IsAYear) {
  // A blank inside the number, a sign or a third digit spoils the start, even in "011", whose
  // value is 11. The month 01/89 asked for below would be in the range had the start been 11/88.
  for (const auto& [month, year] : std::vector<std::pair<std::string, std::string>>{
           {"13", "88"}, {"00", "88"}, {"1 2", "88"}, {"11", "1 2"}, {"11", "-1"}, {"011", "88"}}) {
    MonthRange range(months("03", month, year));
    EXPECT_EQ(range.first_month_key(), "") << month << "/" << year;
    EXPECT_FALSE(range.contains("89", "01")) << month << "/" << year;
  }
  // 00 is refused as a month but valid as a year: two months from 12/00 end at 01/01.
  MonthRange range(months("02", "12", "00"));
  EXPECT_EQ(range.first_month_key(), "0012");
  EXPECT_EQ(range.last_month_key(), "0101");
  EXPECT_TRUE(range.contains("01", "01"));
}

TEST(BillingRule, EveryMediaClass) {
  struct Case {
    char media_class;
    double commission;
    double expected;
  };
  // Gross 1000, markup 10 %.
  const std::vector<Case> cases = {
      {'N', 15, 850},  {'G', 15, 1000}, {'G', 0, 1100}, {'C', 15, 1100}, {'B', 15, 950},
      {'R', 15, 950},  {'O', 15, 935},  {' ', 15, 850}, {'X', 15, 850},  {'G', 0.0005, 1099.9945},
  };
  for (const Case& c : cases) {
    // The tolerance is far below a cent, so a result rounded to cents would fail the 1099.9945
    // row.
    EXPECT_NEAR(billing_amount(1000, c.commission, c.media_class, 10), c.expected, 1e-9)
        << c.media_class << " " << c.commission;
  }
}

TEST(ScheduleLines, DepthSizeAndDescriptionTexts) {
  // Zeros are dropped in front, and behind only after a decimal point, so 140 keeps its last zero
  // while 0010.50 loses one. A point with nothing after it goes as well, and a depth of zero gives
  // an empty text.
  const std::vector<std::pair<std::string, std::string>> depths = {
      {"0010.50", "10.5"}, {"0003.00", "3"}, {" 12.00 ", "12"}, {"    140", "140"}, {"140    ", "140"},
      {"0000100", "100"},  {"       ", ""},  {"  .25  ", ".25"}, {"0000.00", ""}};
  for (const auto& [depth, text] : depths) EXPECT_EQ(depth_text(depth), text) << depth;
  EXPECT_EQ(size_text(" 2", "0010.50", "L"), " 2 col. x 10.5 ln.");
  EXPECT_EQ(size_text(" 2", "0010.50", "I"), " 2 col. x 10.5 in.");
  EXPECT_EQ(size_text(" 2", "0010.50", " "), " 2 col. x 10.5 in.");
  EXPECT_EQ(trim_description("Full page                "), "Full page");
  // At least two characters are kept, so a one-letter description retains one blank.
  EXPECT_EQ(trim_description("Q                        "), "Q ");
  EXPECT_EQ(trim_description("XX"), "XX");
  // The label is filled up to 76 characters whatever the name: 29 + 47 here, 18 + 58 for the blank
  // name below. From column 34 of the total line it thus ends just ahead of the amount.
  EXPECT_EQ(total_label("Metro Daily              "), "*** TOTAL FOR Metro Daily ***" + std::string(47, ' '));
  EXPECT_EQ(total_label("     "), "*** TOTAL FOR  ***" + std::string(58, ' '));
  EXPECT_EQ(right_aligned_name("Radio" + std::string(39, ' ')), std::string(39, ' ') + "Radio");
  EXPECT_EQ(right_aligned_name(std::string(44, ' ')), std::string(44, ' '));
}

TEST(ScheduleLines, MonthsTextAsStored) {
  // The doubled backslash is a single one in the printed text.
  EXPECT_EQ(months_text(months("06", "04", "89")), "06 Months Beginning 04\\89");
  EXPECT_EQ(months_text(months("12", "01", "88")), "12 Months Beginning 01\\88");
  EXPECT_EQ(months_text(months("01", "11", "88")), "01 Months Beginning 11\\88");
  EXPECT_EQ(months_text(months("00", "04", "89")), "All Months");
  EXPECT_EQ(months_text(months("  ", "04", "89")), "All Months");
}

TEST(ScheduleLines, PicturesPutEveryFieldInItsColumns) {
  // Offsets in this test count from 0. The caption fills its 50 columns, so a field that shifts or
  // overlaps it shows up. The extended amount is passed in, not worked out from times and rate.
  const std::string line_1 =
      format_picture(insertion_picture_1, {"06-30-89", "AD12345", std::string(50, 'c'), "05-15-89", 3.0, 1234.5, 3703.5});
  EXPECT_EQ(line_1.size(), 125u);
  EXPECT_EQ(line_1.substr(6, 8), "06-30-89");
  EXPECT_EQ(line_1.substr(24, 7), "AD12345");
  EXPECT_EQ(line_1.substr(32, 50), std::string(50, 'c'));
  EXPECT_EQ(line_1.substr(83, 8), "05-15-89");
  EXPECT_EQ(line_1.substr(92, 3), "  3");
  EXPECT_EQ(line_1.substr(97, 14), "     $1,234.50");
  EXPECT_EQ(line_1.substr(111, 14), "     $3,703.50");
  const std::string line_2 = format_picture(insertion_picture_2, {"thru 07-01-89", "Full page, Four colour"});
  EXPECT_EQ(line_2.substr(10, 13), "thru 07-01-89");
  EXPECT_EQ(line_2.substr(32, 22), "Full page, Four colour");
  const std::string client = format_picture(client_picture, {"C001", "Alpha", right_aligned_name("Radio")});
  EXPECT_EQ(client.size(), 131u);
  EXPECT_EQ(client.substr(16, 4), "C001");
  EXPECT_EQ(client.substr(21, 5), "Alpha");
  EXPECT_EQ(client.substr(126, 5), "Radio");
  const std::string total = format_picture(total_picture, {total_label("Metro"), 12.5});
  EXPECT_EQ(total.size(), 125u);
  EXPECT_EQ(total.substr(34, 21), "*** TOTAL FOR Metro *");
  // The total's amount takes the same 14 columns, from 111, as the last amount of an insertion
  // line, so the figures stand under each other.
  EXPECT_EQ(total.substr(111, 14), "        $12.50");
  EXPECT_EQ(single_rule.size(), 125u);
  // Comparing through to the end of the string also fixes the rule's length: 112 + 13 = 125.
  EXPECT_EQ(double_rule.substr(112), "=============");
  EXPECT_EQ(gross_column_heads.size(), 122u);
  EXPECT_EQ(billing_column_heads.size(), 125u);
  EXPECT_EQ(column_rule.size(), 125u);
  EXPECT_EQ(print_status_picture.size(), 79u);
}

// Sets only the first texts of the five heading fields; the count must not exceed five, the size
// of the array below.
Record params(const std::string& top, const std::string& flag, int texts) {
  Record r(moparams::layout);
  r.set(moparams::param_id, "PRO");
  r.set(moparams::first_print_line, top);
  r.set(moparams::heading1_line, flag);
  const Field fields[] = {moparams::heading1_text_1, moparams::heading1_text_2, moparams::heading1_text_3,
                          moparams::heading1_text_4, moparams::heading1_text_5};
  for (int i = 0; i < texts; ++i) r.set(fields[i], "Heading " + std::to_string(i + 1));
  return r;
}

TEST(PageSettings, ThePrintParametersHoldOnlyWhileAHeadingAndOneInsertionFit) {
  struct Case {
    std::string top, flag;
    int texts;
    int top_margin, heading_lines;
  };
  // A heading counts 9 lines plus the top margin, which counts as at least 1; a nonzero flag adds
  // 2 plus the number of texts: 3 + 9 + 2 + 3 = 17. The limit is 56, which leaves 2 lines for a
  // publication heading and 2 for an insertion on a page of 60. A margin of 48 makes 57, and so
  // does 41 with five texts; then margin and heading texts are both dropped, leaving 10.
  const std::vector<Case> cases = {
      {" 0", " 0", 0, 0, 10},   {" 3", " 0", 3, 3, 12},   {" 3", " 1", 3, 3, 17},
      {"47", " 0", 0, 47, 56},  {"48", " 0", 0, 0, 10},   {"49", " 0", 0, 0, 10},
      {"40", " 1", 5, 40, 56},  {"41", " 1", 5, 0, 10},   {"  ", " 2", 1, 0, 13},
  };
  for (const Case& c : cases) {
    PageSettings s = print_parameter_settings(params(c.top, c.flag, c.texts));
    EXPECT_EQ(s.top_margin, c.top_margin) << c.top << "/" << c.flag;
    EXPECT_EQ(heading_line_count(s), c.heading_lines) << c.top << "/" << c.flag;
  }
}

TEST(ScheduleSelectionLayout, EveryFieldAtItsPlaceAndBlanksPastTheEnd) {
  // Fields are cut by position alone, so the media type keeps its blanks up to 12 characters and
  // the single letters after P001 are told apart only by their place.
  const ScheduleSelection s = read_schedule_selection("CACMESPRGNEWSPAPER   V001P001YB031125S");
  EXPECT_EQ(s.by, "C");
  EXPECT_EQ(s.client_code, "ACME");
  EXPECT_EQ(s.group_code, "SPRG");
  EXPECT_EQ(s.media_type, "NEWSPAPER   ");
  EXPECT_EQ(s.vendor_code, "V001");
  EXPECT_EQ(s.publication_code, "P001");
  EXPECT_TRUE(s.print_params());
  EXPECT_TRUE(s.billing_amounts());
  EXPECT_EQ(s.month_count + s.start_month + s.start_year, "031125");
  EXPECT_TRUE(s.to_screen());
  // The text ends after the client code, so the output field reads as a blank. That is not S, and
  // the selection does not go to the screen.
  const ScheduleSelection short_one = read_schedule_selection("MACME");
  EXPECT_TRUE(short_one.by_media_type());
  EXPECT_EQ(short_one.output, " ");
  EXPECT_FALSE(short_one.to_screen());
}

}  // namespace
