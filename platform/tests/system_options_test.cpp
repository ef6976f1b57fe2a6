// The options record as the programs read it: every field at its place in
// the 301 characters, read back as packed, and a record cut short after the
// date order reading a blank company name.
#include "platform/system_options.h"

#include <gtest/gtest.h>

#include <string>

namespace orbix::platform {
namespace {

// Gives the fields distinct values so that a swapped or misplaced field shows up. The color codes
// run 1 to 13 in record order, which lets the layout test build them with a loop.
InstallationOptions every_field_its_own_value() {
  InstallationOptions o;
  o.network_mode = 1;
  o.station_suffix = "07";
  o.frame_colors = {1, 2};
  o.spare_colors = {3, 4};
  o.frame_border = 5;
  o.normal_colors = {6, 7};
  o.spare_colors_2 = {8, 9};
  o.message_colors = {10, 11};
  o.highlight_colors = {12, 13};
  o.date_order = 0;
  o.company_name = "Hartley & Sons Advertising Agency";  // longer than its 30 places
  return o;
}

TEST(SystemOptions, EveryFieldIsAtItsPlaceInTheRecord) {
  const std::string record = pack_system_options(every_field_its_own_value());
  ASSERT_EQ(record.size(), 301u);
  // Starting from blanks also pins the gaps: places 4-60, 74-104, 106-128 and 159-300 must be
  // packed as spaces.
  std::string expected(301, ' ');
  expected[0] = 1;
  expected.replace(1, 3, "07 ");
  // Codes are stored as raw bytes, not digits: frame_colors.foreground (1) falls at 61,
  // frame_border (5) at 65 and highlight_colors.background (13) at 73.
  for (int i = 0; i < 13; ++i) expected[61 + i] = static_cast<char>(i + 1);
  expected[105] = 0;
  expected.replace(129, 30, std::string("Hartley & Sons Advertising Agency").substr(0, 30));
  EXPECT_EQ(record, expected);
}

TEST(SystemOptions, RecordIsReadBackAsPacked) {
  const InstallationOptions o = every_field_its_own_value();
  const InstallationOptions back = unpack_system_options(pack_system_options(o));
  EXPECT_EQ(back.network_mode, 1);
  // The suffix fills three places, so "07" comes back with its padding blank, not trimmed.
  EXPECT_EQ(back.station_suffix, "07 ");
  EXPECT_EQ(back.frame_colors.foreground, 1);
  EXPECT_EQ(back.frame_colors.background, 2);
  EXPECT_EQ(back.spare_colors.foreground, 3);
  EXPECT_EQ(back.spare_colors.background, 4);
  EXPECT_EQ(back.frame_border, 5);
  EXPECT_EQ(back.normal_colors.foreground, 6);
  EXPECT_EQ(back.normal_colors.background, 7);
  EXPECT_EQ(back.spare_colors_2.foreground, 8);
  EXPECT_EQ(back.spare_colors_2.background, 9);
  EXPECT_EQ(back.message_colors.foreground, 10);
  EXPECT_EQ(back.message_colors.background, 11);
  EXPECT_EQ(back.highlight_colors.foreground, 12);
  EXPECT_EQ(back.highlight_colors.background, 13);
  EXPECT_EQ(back.date_order, 0);
  EXPECT_EQ(back.company_name, "Hartley & Sons Advertising Age");
  EXPECT_EQ(back.company_name.size(), 30u);

  // Codes above 127 are bytes, not negative numbers.
  InstallationOptions high;
  // Read through a signed char, the byte for 200 would come back as -56.
  high.frame_border = 200;
  EXPECT_EQ(unpack_system_options(pack_system_options(high)).frame_border, 200);
}

TEST(SystemOptions, RecordCutShortReadsABlankCompanyName) {
  const std::string record = pack_system_options(every_field_its_own_value());
  // 106 ends just after the date order and 129 just before the name; 130 keeps "H" and 135 keeps
  // "Hartle".
  for (size_t length : {size_t{106}, size_t{129}, size_t{130}, size_t{135}}) {
    const InstallationOptions o = unpack_system_options(record.substr(0, length));
    EXPECT_EQ(o.date_order, 0) << length;
    EXPECT_EQ(o.company_name.size(), 30u) << length;
    // The length test guards the unsigned subtraction: 106 - 129 would wrap to a huge count and
    // substr would return the rest of the full record.
    std::string shown = length > 129 ? record.substr(129, length - 129) : "";
    shown.resize(30, ' ');
    EXPECT_EQ(o.company_name, shown) << length;
  }
  // Past the end of a record: 0.
  EXPECT_EQ(unpack_system_options(record.substr(0, 1)).date_order, 0);
  EXPECT_EQ(unpack_system_options(record.substr(0, 1)).network_mode, 1);
  // Text past the end reads as blanks at full width, where a number reads 0.
  EXPECT_EQ(unpack_system_options(record.substr(0, 1)).station_suffix, "   ");
}

}  // namespace
}  // namespace orbix::platform
