// The options record (platform/system_options.h).
#include "platform/system_options.h"

namespace orbix::platform {

namespace {

// Positions count from 1, hence the minus 1. Only the low byte is kept: 256 would be stored as 0.
void put_code(std::string& record, OptionsField field, int value) {
  record[field.position - 1] = static_cast<char>(value);
}

// The foreground goes to the field's position and the background to the next one: frame_colors at
// 62 fills the string indexes 61 and 62.
void put_pair(std::string& record, OptionsField field, ColorPair pair) {
  record[field.position - 1] = static_cast<char>(pair.foreground);
  record[field.position] = static_cast<char>(pair.background);
}

// Replaces as many characters as it writes, so the record keeps its length and later fields do not
// move. A shorter text leaves the blanks after it.
void put_text(std::string& record, OptionsField field, std::string_view text) {
  text = text.substr(0, field.width);
  record.replace(field.position - 1, text.size(), text);
}

// The cast to unsigned char keeps codes 128 to 255 from turning negative. A position past the end
// reads as 0.
int code(std::string_view record, size_t position) {
  return position <= record.size() ? static_cast<unsigned char>(record[position - 1]) : 0;
}

ColorPair pair(std::string_view record, OptionsField field) {
  return {code(record, field.position), code(record, field.position + 1)};
}

// The result has the field's full width even when the record ends early. A record of 135
// characters gives 6 characters of company_name (130 to 135) and 24 blanks.
std::string text(std::string_view record, OptionsField field) {
  std::string out(field.width, ' ');
  if (field.position <= record.size()) {
    const std::string_view piece = record.substr(field.position - 1, field.width);
    out.replace(0, piece.size(), piece);
  }
  return out;
}

}  // namespace

std::string pack_system_options(const InstallationOptions& o) {
  namespace at = options_fields;
  std::string record(system_options_length, ' ');
  put_code(record, at::network_mode, o.network_mode);
  // The suffix is padded before it is cut, so "7" becomes "7" and two blanks.
  put_text(record, at::station_suffix, (o.station_suffix + "   ").substr(0, at::station_suffix.width));
  put_pair(record, at::frame_colors, o.frame_colors);
  put_pair(record, at::spare_colors, o.spare_colors);
  put_code(record, at::frame_border, o.frame_border);
  put_pair(record, at::normal_colors, o.normal_colors);
  put_pair(record, at::spare_colors_2, o.spare_colors_2);
  put_pair(record, at::message_colors, o.message_colors);
  put_pair(record, at::highlight_colors, o.highlight_colors);
  put_code(record, at::date_order, o.date_order);
  put_text(record, at::company_name, o.company_name);
  return record;
}

InstallationOptions unpack_system_options(std::string_view record) {
  namespace at = options_fields;
  InstallationOptions o;
  o.network_mode = code(record, at::network_mode.position);
  o.station_suffix = text(record, at::station_suffix);
  o.frame_colors = pair(record, at::frame_colors);
  o.spare_colors = pair(record, at::spare_colors);
  o.frame_border = code(record, at::frame_border.position);
  o.normal_colors = pair(record, at::normal_colors);
  o.spare_colors_2 = pair(record, at::spare_colors_2);
  o.message_colors = pair(record, at::message_colors);
  o.highlight_colors = pair(record, at::highlight_colors);
  o.date_order = code(record, at::date_order.position);
  // The name comes back with its padding: one packed with 4 characters returns with 26 blanks
  // after it.
  o.company_name = text(record, at::company_name);
  return o;
}

}  // namespace orbix::platform
