// The programs' help (frame/program_help.h).
#include "frame/program_help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#ifndef ORBIX_VERSION
// Fallback for a build that does not define the version itself; a definition given from outside
// wins. It has to be a quoted string, because program_version_line appends it to a std::string.
#define ORBIX_VERSION "0"
#endif

namespace orbix {

namespace {

// Shared by the entries of the reports that print, which copy it when the table is built. As a
// namespace-scope string it is constructed at start-up, so program_help_table must not be called
// from the initialiser of a global in another source file, where this text might not exist yet.
const std::string print_keys =
    "While it prints: F10 suspends printing and F10 again goes on; Esc ends printing (the report "
    "says it was terminated). At a printer error: Enter prints the failed line again, Esc stops printing.";

// Works on its own copy, so the caller's string keeps its case. The cast to unsigned char is
// needed because toupper is undefined for negative values, which a plain char above 127 can have.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends `text` to `lines`, broken greedily: each turn takes as many whole words as fit, puts
// `indent` in front and goes on with the rest. Lines already there are kept, so program_help_lines
// can call it once per part. An empty text adds no line. `width` must be at least 1, since the
// loop ends only because each turn removes something from `rest`.
void wrap_into(std::vector<std::string>& lines, const std::string& text, size_t width, const std::string& indent) {
  std::string rest = text;
  // With the default width of 78 and an indent of two blanks, 76 characters are left for text. The
  // test adds to the indent instead of subtracting from the width, so a small width cannot wrap
  // the unsigned difference round to a huge number.
  const size_t room = width > indent.size() + 10 ? width - indent.size() : width;
  while (rest.size() > room) {
    // The search begins at index `room`, one past the last character that fits, so a word ending
    // exactly at the limit stays on the line: "insertion orders" with room 9 finds the blank at
    // index 9 and yields "insertion".
    size_t cut = rest.rfind(' ', room);
    // A word longer than the line is split at `room`. A blank at index 0 is treated the same way,
    // as cutting there would add an empty line and might leave `rest` no shorter.
    if (cut == std::string::npos || cut == 0) cut = room;
    lines.push_back(indent + rest.substr(0, cut));
    // The rest still begins with the blank it was cut at; the loop below drops it and any further
    // ones, so continuation lines start with a word.
    rest = rest.substr(cut);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  if (!rest.empty()) lines.push_back(indent + rest);
}

}  // namespace

const std::vector<ProgramHelp>& program_help_table() {
  // Built once, on the first call, and kept until the program ends, which is why pointers to its
  // entries stay valid. The strings of an entry fill ProgramHelp by position. Take care with
  // commas: neighbouring literals are joined, so a lost comma merges two parts and moves the later
  // ones up a field, and the last field ends up empty.
  static const std::vector<ProgramHelp> table = {
      {"BUYSLIPS", "insertion orders",
       "Prints the insertion orders to the publications: the insertions that pass the selection, one order per "
       "client, media type, vendor, publication and space reservation number. New orders get the next order "
       "number, which is written into each insertion with an order control record.",
       "KELROPTS (the insertion order form: dates, client, vendor, SR#, output).",
       "MOINSERT, MOPARAMS, MOIOCTRL, CLIENT, MBTYPE, ADVENDOR, MOPUBL, MOSPACE, MOCOLORS, MOPROD, MOCAMP, "
       "MOPRTEXT.",
       "The printer LPT1: or the report file REPORT.<station>; order numbers into MOINSERT, MOIOCTRL, the next "
       "number in MOPARAMS.",
       print_keys},
      {"HOLDSLIP", "space reservation orders",
       "Prints one space reservation order per order text with its insertions, with its reservation number and "
       "revision letter, and marks the order text printed.",
       "KELROPTS (the space reservation form).",
       "MOPRTEXT, MOINSERT, CLIENT, ADVENDOR, MOPUBL, MOSPACE, MOCOLORS and the other code files.",
       "The printer or the report file; the printed mark and revision letter in MOPRTEXT.", print_keys},
      {"SKEDPREP", "insertion schedule, selection",
       "Selects one client's insertions into this station's work file MOICA<station> and hands on to SKEDPRNT.",
       "KELROPTS (the insertion schedule form).", "MOINSERT and the code files.",
       "The work file MOICA<station> (made anew).", "Esc while it selects ends the run at the menu."},
      {"SKEDPRNT", "insertion schedule, printing",
       "Prints the insertion schedule from the work file with group totals and deletes the work file.",
       "SKEDPREP.", "MOICA<station> and the code files.", "The printer or the report file.", print_keys},
      {"GRIDPRT2", "insertion calendar",
       "Spreads the selected insertions over up to twelve month columns and prints the calendar with totals.",
       "GRIDPRT1 (the calendar form, which fills the work file).", "MOICA<station> and the code files.",
       "The printer or the report file.", print_keys},
      {"DUEDATES", "ad material closing list",
       "Lists the insertions whose material closing date has come, with their order texts and totals.",
       "KELROPTS (the closing list form).", "MOINSERT, MOPRTEXT and the code files.",
       "The printer or the report file.", print_keys},
      {"CODEBOOK", "code lists",
       "Prints the code lists chosen on the form: colours, spaces, publications (of one vendor or all), "
       "campaigns and products (of one client or all), dayparts.",
       "KELROPTS (the code list form: Y or N for each list, vendor, client, output P or S).",
       "MOCOLORS, MOSPACE, MOPUBL, ADVENDOR, MOCAMP, CLIENT, MOPROD, MODAYPRT.",
       "The printer or the report file.", print_keys},
      {"SPOTAUDT", "broadcast spot file check",
       "Checks the broadcast spot file record by record, keeps the good records, lists the bad ones and hands "
       "on to re-indexing (KELREIDX). Every record of MOSPOT.DAT is tested in order: all 588 bytes printable "
       "(codes 32 to 126; a zero byte, 127 and every byte from 128 up count as unprintable), the contract "
       "number five digits and in MOBCTEXT, and, when all fields are verified, the client code without lower "
       "case and in CLIENT, the media type in MBTYPE (always passes without a media type file) and the vendor "
       "in APVENDOR. Good records go unchanged and in order to MONSPOT.DAT, which then replaces MOSPOT.DAT "
       "whole: synced, given the old file's permission bits and group on every run (in network mode too; a "
       "failure is error 248 and leaves the old file), renamed over it, and only then is the old index "
       "deleted. Other stations cannot write to the spot file while it is checked. A partial record at the "
       "end is kept in MOSPOT.TAIL.",
       "The menu (Verify the Broadcast Spot File), through KELROPTS.", "The spot file and its texts, the code files.",
       "The cleaned spot file; the list of bad records and the spot file listing on the printer.",
       "1 or 2 and Enter answers each option screen; on the confirmation Enter starts the check, Esc goes back to "
       "the menu. While it checks: F10 suspends and F10 again goes on; Esc aborts the check (the spot file stays "
       "as it was). At a printer error: Enter prints the failed line again, Esc stops the run. After the "
       "re-index: Y or N answers the listing question; while it prints, F10 suspends and Esc ends the listing."},
      {"POSTCOPY", "posting report reprint",
       "Asks whether the posting report printed and reprints its saved copy, through the network print queue "
       "in network mode 1.",
       "POSTRUN (the posting run), and itself after a reprint.", "The saved posting report MOPST<station>.",
       "The printer or the network print queue.", "Y or N answers the question; " + print_keys},
      {"ORBMENU", "the menu",
       "The installation's menu: every report and job, the report viewer, the printer file.", "orbix menu, orbix demo, "
       "and every program that ends its run.",
       "The shared context (orbix menu keeps it as CONTEXT.<station>.json in the data directory).",
       "The shared context of the job chosen; the printer file when E empties it.",
       "A job's number, or Up, Down and Enter, starts it; E empties the printer file (after a Y); F1: what the "
       "job does; Esc leaves."},
      {"KELROPTS", "report options",
       "Asks for the criteria of a report on the report's form and hands them to the report program.",
       "The menu, and a report that asks for the next selection.", "The shared context (the last criteria).",
       "The selection of the shared context.",
       "Typing replaces a field; Left, Right, Home, End move in it; Backspace, Del delete; Tab, Enter, Down: "
       "next field; Up: previous; F10: done; F1: help; Esc: back to the menu."},
      {"KELDISPL", "report viewer",
       "Shows this station's report file (or the printer file LPT1.PRN, from its latest job) on the whole "
       "terminal, like a pager.",
       "A report written to the screen (output S), and the menu.", "REPORT.<station> or the printer file.",
       "The report to the printer when p is pressed.",
       "q or Esc: back; Space, PgDn: next page; b, PgUp: previous; Up, Down: a line; Left, Right: wide lines; "
       "g, Home: top; G, End: bottom; / searches, n searches again; p prints; F1: help."},
      {"GRIDPRT1", "calendar selection",
       "Asks for the calendar's criteria (client, months), fills this station's work file with the client's "
       "insertions of those months and hands on to GRIDPRT2.",
       "The menu, and KELROPTS after a calendar.", "MOINSERT, MOIOCTRL, MOPRTEXT, CLIENT.",
       "The work file MOICA<station>.", "As the report options' form; Esc: back to the menu."},
      {"KELREIDX", "re-index",
       "Rebuilds the index part of every file named in the parameter file from its data part, then goes back "
       "to the program that called it.",
       "SPOTAUDT.", "The parameter file and the data parts it names.", "Their index parts.", "None."},
      {"POSTRUN", "posting run",
       "Lists the printed insertion orders with their gross amounts as the posting report, keeps a copy of it, "
       "prints it and hands on to POSTCOPY with the print set-up.",
       "The menu.", "MOIOCTRL, MOINSERT; the installation's posting print set-up.",
       "The printer; the saved copy MOPST<station>.", print_keys},
  };
  return table;
}

// Only the wanted name is converted, so "codebook" finds "CODEBOOK", but a table entry whose name
// is not in upper case would never be found. The result points into the static table and must not
// be deleted.
const ProgramHelp* find_program_help(const std::string& name) {
  const std::string wanted = upper(name);
  for (const ProgramHelp& help : program_help_table())
    if (help.name == wanted) return &help;
  return nullptr;
}

// The title line starts at the margin, as do the headings; the description and the text of each
// part are indented by two blanks.
std::vector<std::string> program_help_lines(const ProgramHelp& help, size_t width) {
  std::vector<std::string> lines;
  wrap_into(lines, help.name + " - " + help.title, width, "");
  wrap_into(lines, help.does, width, "  ");
  // Pairs each heading with a reference to the entry's text, so nothing is copied; the references
  // are used only during this call. The order of the array is the order on the screen.
  struct Part {
    const char* heading;
    const std::string& text;
  } parts[] = {{"Started by:", help.started_by}, {"Reads:", help.reads}, {"Writes:", help.writes},
               {"Keys:", help.keys}};
  for (const Part& part : parts) {
    // A part without text loses its heading too.
    if (part.text.empty()) continue;
    lines.push_back(part.heading);
    wrap_into(lines, part.text, width, "  ");
  }
  return lines;
}

std::string program_help_text(const ProgramHelp& help, size_t width) {
  std::string text;
  for (const std::string& line : program_help_lines(help, width)) text += line + "\n";
  return text;
}

std::string program_version_line(const std::string& name) {
  return name + " (ORBIX media ordering) " + ORBIX_VERSION;
}

// Reads all arguments first and answers afterwards, so their order does not matter: a wrong
// argument beats both options, and help beats version. It prints the answer itself but does not
// exit; the caller must end the program with the returned status.
std::optional<int> answer_program_options(const std::string& name, int argc, char** argv) {
  // The null tests cover an argument list that is shorter than argc says or absent.
  if (argc < 2 || !argv || !argv[1]) return std::nullopt;
  // Lower case is used for the command in the error and usage text only; the help, the version
  // line and the "orbix run" hint keep `name` as given.
  const std::string command = lower(name);
  const std::string by_hand = "It takes no arguments: another program starts it with the shared context\n"
                              "(ORBIX_CONTEXT). See orbix(1); a program of the suite runs by hand as\n"
                              "orbix run " + name + ".\n";
  // Every argument must be one of the two options; the first that is not is
  // named, in the words the `orbix` command uses for it.
  bool help = false;
  bool version = false;
  std::string wrong;
  // Stops at the first unexpected argument, so later ones are not reported.
  for (int i = 1; i < argc && argv[i] && wrong.empty(); ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else {
      // The fixed words in front keep `wrong` non-empty even when the argument is an empty string,
      // which the tests on wrong.empty() rely on.
      wrong = "The following argument was not expected: " + argument;
    }
  }
  if (wrong.empty() && help) {
    const ProgramHelp* entry = find_program_help(name);
    // A program without a table entry still answers, with its bare name in place of the help text.
    const std::string text = (entry ? program_help_text(*entry) : name + "\n") + "\n" + by_hand;
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (wrong.empty() && version) {
    std::printf("%s\n", program_version_line(name).c_str());
    return 0;
  }
  // Reached only with `wrong` set: argv[1] exists, so the loop ran at least once, and an argument
  // that is neither option fills it. For CODEBOOK called with -x the first line is "codebook: The
  // following argument was not expected: -x".
  const std::string text = command + ": " + wrong + "\nUsage: " + command + " [--help | --version]\n" + by_hand;
  std::fputs(text.c_str(), stderr);
  return 2;
}

}  // namespace orbix
