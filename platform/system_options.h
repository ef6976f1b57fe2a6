// The installation's options record `system_options` that the shared context
// carries: its fields and their positions, written down once. The `orbix`
// command packs it from the configuration; the start-up of every program
// unpacks it. Positions are 1-based; "code" is the byte's value (0-255).
//
//   field              positions  read as  meaning
//   -----------------  ---------  -------  -------------------------------------------
//   network_mode       1          code     0 files not shared, 1 network
//   station_suffix     2-4        text     this workstation's work files (REPORT.001 ...)
//   frame_colors       62, 63     code     foreground, background of the screen frame
//   spare_colors       64, 65     code     a colour pair no routine of the suite uses
//   frame_border       66         code     border colour of the screen frame
//   normal_colors      67, 68     code     normal text
//   spare_colors_2     69, 70     code     a colour pair no routine of the suite uses
//   message_colors     71, 72     code     the message line
//   highlight_colors   73, 74     code     highlighted text
//   date_order         106        code     1 month first, 0 day first
//   company_name       130-159    text     the name in every report heading
//   spot_check_codes   300, 301   code     written by the spot file check (2 and 4)
//                                          for the report options program
//
// The record is 301 characters; positions not listed are blanks. The
// start-up needs it up to position 106 (the company name is read by the
// report heading, from the record itself).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/chain.h"

namespace orbix::platform {

// A field of the record: its first position (1-based) and its width.
struct OptionsField {
  size_t position;
  size_t width;
};

namespace options_fields {
inline constexpr OptionsField network_mode{1, 1};
inline constexpr OptionsField station_suffix{2, 3};
inline constexpr OptionsField frame_colors{62, 2};
inline constexpr OptionsField spare_colors{64, 2};
inline constexpr OptionsField frame_border{66, 1};
inline constexpr OptionsField normal_colors{67, 2};
inline constexpr OptionsField spare_colors_2{69, 2};
inline constexpr OptionsField message_colors{71, 2};
inline constexpr OptionsField highlight_colors{73, 2};
inline constexpr OptionsField date_order{106, 1};
inline constexpr OptionsField company_name{130, 30};
inline constexpr OptionsField spot_check_codes{300, 2};
}  // namespace options_fields

// The length of the record as packed, and the shortest one the start-up takes.
inline constexpr size_t system_options_length = 301;
inline constexpr size_t system_options_needed = options_fields::date_order.position;

// The settings the record holds, decoded.
struct InstallationOptions {
  int network_mode = 0;
  std::string station_suffix = "   ";  // three characters, blanks after a shorter one
  ColorPair frame_colors;
  ColorPair spare_colors;
  int frame_border = 0;
  ColorPair normal_colors;
  ColorPair spare_colors_2;
  ColorPair message_colors;
  ColorPair highlight_colors;
  int date_order = 1;
  std::string company_name;  // at most 30 characters
};

// The record of `options`: 301 characters, blanks where no field is.
std::string pack_system_options(const InstallationOptions& options);
// The settings of a record at least system_options_needed long (the caller
// checks); a company name past its end is blank.
InstallationOptions unpack_system_options(std::string_view record);

}  // namespace orbix::platform
