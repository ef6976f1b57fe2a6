// The installation's configuration: the one file in which an agency sets its
// company name, date order, workstation, colours, printer and data directory.
// Two readers take it: the `orbix` command, which builds from it the shared
// context that the programs start with (and their printer and network print
// settings), and the posting run stand-in POSTRUN, which takes its "posting"
// members for the print set-up it hands POSTCOPY. The programs of the suite
// never read it: they know only the shared context.
//
// Where it is found (config_places, find_config_file), the first of:
//   1. the file named by ORBIX_CONFIG (an error when it cannot be read);
//   2. orbix.json in the data directory (--data, else the current directory);
//   3. the user's: $XDG_CONFIG_HOME/orbix/orbix.json, or ~/.config/orbix/
//      orbix.json when XDG_CONFIG_HOME is unset, empty or not absolute;
//   4. the system's: /etc/orbix/orbix.json;
// else the built-in defaults below. One file is in force; the others are not
// read. A file of the user's or the system's without data_directory leaves
// the data directory to --data or the current directory: the directory such
// a file is in holds configuration, not data.
//
// The file is one JSON object; every member may be left out (it keeps its
// default); a member that is not in this table is an error, so that a typing
// mistake does not go unnoticed ("unknown member \"compnay_name\"; did you
// mean company_name?"). A syntax error is named by its line and column, a
// file that cannot be read by the system's reason.
//
//   member                type / values                    default        goes to
//   --------------------  -------------------------------  -------------  ---------------------------------
//   company_name          text, at most 30 characters      "ORBIX DEMO    system_options company_name
//                                                           AGENCY"
//   date_order            "mm-dd-yy" or "dd-mm-yy"         "mm-dd-yy"     system_options date_order (1 / 0)
//   station_suffix        1-3 letters or digits (padded    "001"          system_options station_suffix
//                         with blanks to 3)
//   network_mode          whole number 0-255               0              system_options network_mode
//   colors.frame          [foreground, background]         [15, 1]        system_options frame_colors
//   colors.frame_border   colour                           1              system_options frame_border
//   colors.spare          [foreground, background]         [7, 0]         system_options spare_colors
//   colors.normal         [foreground, background]         [7, 0]         system_options normal_colors
//   colors.spare_2        [foreground, background]         [7, 0]         system_options spare_colors_2
//   colors.message        [foreground, background]         [14, 4]        system_options message_colors
//   colors.highlight      [foreground, background]         [11, 0]        system_options highlight_colors
//   printer_codes.        text with escapes (below)        "\x0C"         page_eject_codes
//     page_eject
//   printer_codes.        text with escapes                "\x0F"         wide_print_codes
//     wide_print
//   printer_codes.        text with escapes                "\x12"         normal_print_codes
//     normal_print
//   printer               "" | PATH | "|PROGRAM ARG..."    ""             ORBIX_LPT1 ("" = LPT1.PRN in the
//                                                                         data directory)
//   network_print_command command with {printer} {copies}  ""             ORBIX_NETPRINT
//                         {form} {banner}
//   data_directory        path (relative: to the file's    the file's     data_path (ends with '/')
//                         own directory)                   directory
//   menu_program          program name, letters/digits     "ORBMENU"      menu_program
//   printer_error_text    text with escapes                (see .cpp)     printer_error_text
//   media_type_file       true / false                     true           media_type_file_flag (-1 / 0)
//   cursor.start_line     0-15                             6              cursor_start_line
//   cursor.stop_line      0-15                             7              cursor_stop_line
//   selection_extra       text with escapes                ""             selection_extra
//   posting.printer       "" or one digit 0-9              ""             posting run: selection 3
//   posting.copies        0-255                            1              posting run: selection 4-6
//   posting.banner        true / false                     false          posting run: selection 22
//   posting.form          0-255                            0              posting run: selection 23-25
//   order_mail.outbox     path (relative: to the data      - (no order    order_outbox: BUYSLIPS and
//                         directory)                       mail)          HOLDSLIP put each order they
//                                                                         print there (frame/order_outbox.h)
//   order_mail.sender     an e-mail address                -              orbix send: From
//   order_mail.           command and arguments, no        "/usr/sbin/    orbix send: the message on its
//     send_command        shell                            sendmail -t    standard input
//                                                          -oi"
//   order_mail.subject    text with {document} {number}    (see .cpp)     orbix send: Subject
//                         {publication} {vendor} {company}
//
// With "order_mail" left out, nothing of the e-mailing happens: the
// programs print and store exactly what they did without it. Given, it
// needs outbox and sender.
//
// Colours are PC text colours: foregrounds 0-15, backgrounds 0-7, border 0-15.
//
// Escapes in texts (decode_escapes): "\xHH" is the byte HH (two hex digits),
// "\\" a backslash; every other character stands for itself. In the JSON file
// the backslash itself is written doubled ("\\x1B"); "\u001b" works as well.
// A character above U+00FF is an error.
//
// system_options (build_system_options) is packed by the one table of its
// fields and positions, platform/system_options.h.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chain.h"

namespace orbix::config {

// A configuration file that cannot be used: names the file and the member.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Config {
  std::string company_name = "ORBIX DEMO AGENCY";
  int date_order = 1;  // 1 = month first, 0 = day first
  std::string station_suffix = "001";
  int network_mode = 0;

  platform::ColorPair frame_colors{15, 1};
  int frame_border = 1;
  platform::ColorPair spare_colors{7, 0};
  platform::ColorPair normal_colors{7, 0};
  platform::ColorPair spare_colors_2{7, 0};
  platform::ColorPair message_colors{14, 4};
  platform::ColorPair highlight_colors{11, 0};

  // Bytes, escapes already decoded.
  std::string page_eject_codes = "\x0C";
  std::string wide_print_codes = "\x0F";
  std::string normal_print_codes = "\x12";

  std::string printer;                // ORBIX_LPT1 value; "" = default
  std::string network_print_command;  // ORBIX_NETPRINT value; "" = none
  std::string data_directory = ".";   // as resolved, without a trailing '/'
  std::string menu_program = "ORBMENU";
  std::string printer_error_text =
      "Printer not ready.  Press <Enter> to retry or <Esc> to stop printing.";
  bool media_type_file = true;
  int cursor_start_line = 6;
  int cursor_stop_line = 7;
  std::string selection_extra;

  // What the posting run hands POSTCOPY for the network print set-up.
  std::string posting_printer;  // "" or one digit
  int posting_copies = 1;
  bool posting_banner = false;
  int posting_form = 0;

  // The e-mailing of printed orders; off while order_mail_outbox is "".
  std::string order_mail_outbox;  // as written in the file
  std::string order_mail_sender;
  std::string order_mail_send_command = "/usr/sbin/sendmail -t -oi";
  std::string order_mail_subject = "{document} {number} for {publication} from {company}";

  // Where the configuration came from: a file path, or "" for the defaults.
  std::string source;
  // Whether the file gave data_directory (the default depends on the place).
  bool data_directory_given = false;
};

// The places a configuration file is looked for, in order (the top of this
// file).
enum class ConfigOrigin { named, data_directory, user, system, defaults };
struct ConfigPlace {
  ConfigOrigin origin = ConfigOrigin::defaults;
  std::string path;  // the file looked for; "" when the place is not set
                     // (ORBIX_CONFIG unset, no home directory)
};
// Where the system's configuration is looked for.
inline constexpr const char* system_config_directory = "/etc/orbix";
// The places for `data_dir` ("" = none given), from the environment as it is
// now; the system's file in `system_directory`.
std::vector<ConfigPlace> config_places(const std::string& data_dir,
                                       const std::string& system_directory = system_config_directory);
// The place in force among `places`: ORBIX_CONFIG whenever it is set, else
// the first file that exists; origin `defaults` and path "" when none does.
ConfigPlace place_in_force(const std::vector<ConfigPlace>& places);
// How a place is named to the user ("ORBIX_CONFIG", "the data directory's",
// "the user's", "the system's", "built-in defaults").
std::string origin_name(ConfigOrigin origin);

// Decodes "\xHH" and "\\" in `text` (see the top of this file). Throws
// ConfigError naming `what` for a malformed escape.
std::string decode_escapes(std::string_view text, std::string_view what);
// The opposite, for writing a configuration: bytes outside 32-126 and the
// backslash as escapes.
std::string encode_escapes(std::string_view bytes);

// Reads a configuration from JSON text; `path` names it in errors and gives
// the directory a relative data_directory is resolved against. Throws
// ConfigError.
Config parse_config(const std::string& text, const std::string& path);
// Reads the configuration file at `path`. Throws ConfigError.
Config load_config_file(const std::string& path);
// The configuration file to use for `data_dir` ("" = none given): the path
// of the place in force, or "" for the defaults.
std::string find_config_file(const std::string& data_dir);
// The installation's configuration: the file in force, or the defaults with
// data_directory = data_dir (or "." when empty). A data_dir given overrides
// the file's data_directory. Throws ConfigError for a file that cannot be
// read or used.
Config load_installation_config(const std::string& data_dir,
                                const std::string& system_directory = system_config_directory);

// What in a valid configuration still does otherwise than it seems to, for
// the operator to hear before a session starts; each text names the file
// (source) and the members:
//
//   network_mode 1, a network_print_command and posting.printer "":
//     the posting run hands POSTCOPY no network printer, so POSTCOPY
//     reprints the posting report on LPT1: (the local printer), not
//     through the network print queue
std::vector<std::string> config_warnings(const Config& config);

// The configuration as JSON text in the format above (escapes encoded).
std::string config_to_json(const Config& config);

// system_options from the configuration (layout in the table above).
std::string build_system_options(const Config& config);
// The shared context a program is started with: every field the outside
// sets, from the configuration; `entry_code` and `selection` as given.
platform::SharedContext build_context(const Config& config, const std::string& entry_code,
                                      const std::string& selection);
// data_directory with a trailing '/', as data_path holds it.
std::string data_path_of(const Config& config);
// The folder of the order outbox (order_mail.outbox, a relative one taken
// from the data directory), without a trailing '/'; "" when order mail is off.
std::string order_outbox_of(const Config& config);

}  // namespace orbix::config
