// POSTCOPY end to end: the two questions and their answers, the reprint
// under the print control, printer errors, the error exit that keeps the
// saved copy, and the network print set-up; plus the set-up request bytes.
#include "posting/postcopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/golden.h"

namespace orbix::posting {
namespace {

namespace tk = orbix::testkit;

// Several tests compare printer output with this fixture byte for byte. Its CR LF line ends match
// what print_line sends, although read_work_line strips them and print_line adds them again.
const std::string saved_copy = "posting/tests/fixtures/MOPST.DAT";

// Opens in binary mode so that CR LF pairs reach the comparison unchanged. A file that cannot be
// opened gives an empty string.
std::string read_source(const std::string& relative) {
  std::ifstream in(tk::source_path(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Positions 3 (printer), 4-6 (copies), 22 (banner), 23-25 (form).
std::string posting_selection(char printer, const std::string& copies, char banner, const std::string& form) {
  // The indexes are one below the 1-based positions of the header: s[2] is position 3, s[21] is
  // position 22, and index 22 starts the form number at 23.
  std::string s(25, ' ');
  s.replace(0, 2, "PR");
  s[2] = printer;
  s.replace(3, 3, copies);
  s[21] = banner;
  s.replace(22, 3, form);
  return s;
}

// A pass of POSTCOPY after the posting run: the saved copy is there, the
// selection carries the network print choices, entry_code is not "1" so
// that the one the program sets is seen.
tk::RunSpec postcopy(const std::string& keys) {
  tk::RunSpec spec;
  spec.program = program_name;
  spec.keys = keys;
  spec.entry_code = "P";
  spec.selection = posting_selection('4', "002", 'Y', "012");
  // The ? stands where work_file_name puts the station suffix; the missing-copy test below sees
  // the full name as MOPST001.DAT.
  spec.files = {{.name = "MOPST?.DAT", .bytes = "", .copy_from = saved_copy}};
  // Starts non-empty so that the emptying done by finish() can be seen.
  spec.config = {{"selection_extra", "EXTRA"}};
  return spec;
}

// The screen lines of the first snapshot whose event is `event`.
std::string screen_at(const tk::GoldenRun& run, const std::string& event) {
  for (const tk::Snapshot& shot : tk::snapshots(run.screens)) {
    if (shot.event != event) continue;
    std::string out;
    for (const std::string& line : shot.lines) out += line + "\n";
    return out;
  }
  // The returned text names the missing event, so a golden comparison fails with the reason in
  // view.
  return "(no snapshot \"" + event + "\")\n";
}

int count_events(const tk::GoldenRun& run, const std::string& event) {
  int n = 0;
  for (const tk::Snapshot& shot : tk::snapshots(run.screens)) n += shot.event == event;
  return n;
}

const std::string first_yes = "<wait>Y<Enter>";
// N at the first question leads to the second, where Y starts the reprint. Each key takes one
// wait_key call, so these four keys use up waits 1 to 4.
const std::string no_then_reprint = "<wait>N<Enter><wait>Y<Enter>";

TEST(PostcopyAnswers, DoneEndsAtTheMenuAndDeletesTheSavedCopy) {
  struct Case {
    const char* what;
    std::string keys;
  };
  // A letter just replaces the pending answer and Enter ends the question, so NY counts as Y.
  // Enter alone keeps the default N: at the first question that leads to the second, and there it
  // means done.
  const Case cases[] = {
      {"Y", "<wait>Y<Enter>"},
      {"lower-case y", "<wait>y<Enter>"},
      {"N then N", "<wait>N<Enter><wait>N<Enter>"},
      {"lower-case n then n", "<wait>n<Enter><wait>n<Enter>"},
      {"Enter twice takes the default N twice", "<wait><Enter><wait><Enter>"},
      {"an answer changed before Enter counts", "<wait>NY<Enter>"},
      {"another key rings and is ignored", "<wait>X<F1>Y<Enter>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::GoldenRun run = tk::run_program(postcopy(c.keys));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_EQ(run.next_program, "ORBMENU") << run.summary();
    EXPECT_EQ(run.context.entry_code, "1");
    EXPECT_EQ(run.context.selection, "");
    EXPECT_EQ(run.context.selection_extra, "");
    EXPECT_EQ(run.context.posting_extra, "");
    EXPECT_EQ(run.context.report_program, "POSTCOPY");
    // finish() deletes the saved copy before it transfers. None of these answers reaches
    // reprint(), so the printer output stays empty as well.
    EXPECT_FALSE(run.has_file("MOPST?.DAT"));
    EXPECT_EQ(run.printer, "");
  }
}

TEST(PostcopyAnswers, DoneWithTheSavedCopyAlreadyGoneIsNoError) {
  // With no files the pass starts without a saved copy. The work file is opened in reprint()
  // alone, so Y goes straight to finish(), where delete_quietly passes over the missing file.
  tk::RunSpec spec = postcopy(first_yes);
  spec.files.clear();
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.context.entry_code, "1");
}

TEST(PostcopyAnswers, OtherKeysRingTheBellAndTheScreensShowTheQuestions) {
  tk::GoldenRun run = tk::run_program(postcopy("<wait>X<F1><Enter><wait>N<Enter>"));
  ASSERT_EQ(run.next_program, "ORBMENU") << run.summary();
  // One bell for each question, one for each of X and F1.
  EXPECT_EQ(count_events(run, "bell"), 4);
  // Waits are counted per key read: X is wait 1, F1 wait 2 and Enter wait 3. The second question
  // therefore first waits at wait 4.
  EXPECT_GOLDEN(screen_at(run, "wait 1"), "posting/tests/golden/first_question.screen");
  EXPECT_GOLDEN(screen_at(run, "wait 4"), "posting/tests/golden/second_question.screen");
}

TEST(PostcopyReprint, NoThenYesReprintsTheSavedCopyAndComesBack) {
  tk::GoldenRun run = tk::run_program(postcopy(no_then_reprint));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "POSTCOPY");
  EXPECT_GOLDEN(run.printer, "posting/tests/golden/reprint.prn");
  EXPECT_EQ(run.printer, read_source(saved_copy));  // the saved copy is in CR LF lines already
  // The saved copy must survive a reprint unchanged, because the next pass may be asked to print
  // it again.
  EXPECT_EQ(run.file("MOPST?.DAT"), read_source(saved_copy));
  // A reprint leaves entry_code and selection alone, since finish() is what sets the one and
  // empties the other. The next pass needs the selection to read the same print choices again.
  EXPECT_EQ(run.context.entry_code, "P");
  EXPECT_EQ(run.context.selection, posting_selection('4', "002", 'Y', "012"));
  // begin_pass fills an empty return_program from menu_program, which is ORBMENU in these runs.
  EXPECT_EQ(run.context.return_program, "ORBMENU");
  EXPECT_EQ(run.context.program_title, program_title);
}

TEST(PostcopyReprint, EscDuringTheReprintEndsItWithTheInterruptedBlock) {
  // The print prompt's flush takes one idle; the polls after lines 1 and 2
  // find nothing, the one after line 3 finds Esc.
  tk::GoldenRun run = tk::run_program(postcopy(no_then_reprint + "<idle*3><Esc>"));
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "POSTCOPY");
  EXPECT_GOLDEN(run.printer, "posting/tests/golden/interrupted.prn");
  // print_codes adds no line end, so the normal print codes share the last line with the page
  // eject codes, which print_line then ends with CR LF.
  const std::string block = " \r\nOPERATOR INTERRUPTED REPRINT\r\n\x1B\x12\x0C\r\n";
  // Must stop the test here when the output is too short: the unsigned subtraction below would
  // wrap round and substr would throw.
  ASSERT_GE(run.printer.size(), block.size());
  EXPECT_EQ(run.printer.substr(run.printer.size() - block.size()), block);
  EXPECT_TRUE(run.has_file("MOPST?.DAT"));
}

TEST(PostcopyReprint, FollowedPassesAskAgainUntilTheOperatorIsDone) {
  tk::RunSpec spec = postcopy(no_then_reprint + "<idle*3><Esc><wait>N<Enter><wait>Y<Enter><wait>Y<Enter>");
  spec.follow = true;
  tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.chain_log,
            "POSTCOPY -> POSTCOPY entry_code=P\n"
            "POSTCOPY -> POSTCOPY entry_code=P\n"
            "POSTCOPY -> ORBMENU entry_code=1\n");
  // The interrupted reprint, then the whole one.
  EXPECT_EQ(run.printer, read_source("posting/tests/golden/interrupted.prn") + read_source(saved_copy));
  EXPECT_FALSE(run.has_file("MOPST?.DAT"));
}

TEST(PostcopyPrinterErrors, ARetriedLineIsPrintedOnceAndNothingIsLost) {
  // One wait and Enter for each of the three faults. The four answer keys come first, so the first
  // printer error is on the screen at wait 5.
  tk::RunSpec spec = postcopy(no_then_reprint + "<wait><Enter><wait><Enter><wait><Enter>");
  // Line 3 fails twice (out of paper, then timeout), line 6 once.
  spec.env = {{"ORBIX_LPT1_FAULTS", "3:27,3:24,6:25"}};
  tk::GoldenRun run = tk::run_program(spec);
  ASSERT_EQ(run.exit_status, 0) << run.summary();
  EXPECT_EQ(run.next_program, "POSTCOPY");
  EXPECT_EQ(run.printer, read_source(saved_copy));
  EXPECT_GOLDEN(screen_at(run, "wait 5"), "posting/tests/golden/printer_error.screen");
}

TEST(PostcopyPrinterErrors, EscAtAPrinterErrorEndsAtTheMenuAndKeepsTheSavedCopy) {
  tk::RunSpec spec = postcopy(no_then_reprint + "<wait><Esc>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "3:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();  // gave up printing; no fatal error reported
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.file("MOPST?.DAT"), read_source(saved_copy));
  // The number of lines that got out is left open; whatever was printed must be the beginning of
  // the saved copy.
  EXPECT_EQ(run.printer, read_source(saved_copy).substr(0, run.printer.size()));
}

TEST(PostcopyErrors, AMissingSavedCopyIsAFatalErrorThatEndsAtTheMenu) {
  tk::RunSpec spec = postcopy(no_then_reprint + "<wait><Enter>");
  spec.files.clear();
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  // Error 53 is error_file_not_found, thrown when fopen fails. That happens before
  // open_report_output, which is why nothing is printed.
  EXPECT_NE(run.err.find("POSTCOPY: error 53"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("MOPST001.DAT"), std::string::npos) << run.err;
  EXPECT_EQ(run.printer, "");
}

TEST(PostcopyErrors, AFatalErrorKeepsTheSavedCopy) {
  tk::RunSpec spec = postcopy(no_then_reprint + "<wait><Enter>");
  spec.env = {{"ORBIX_LPT1_FAULTS", "three:27"}};  // a printer set-up that cannot work
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_EQ(run.file("MOPST?.DAT"), read_source(saved_copy));
}

// The network print queue: a command that keeps each job in a file named by
// the set-up's values.
tk::RunSpec on_network(const std::string& selection, int network_mode) {
  tk::RunSpec spec = postcopy(no_then_reprint);
  spec.selection = selection;
  spec.config["network_mode"] = network_mode;
  // The job's file name carries the choices, so a test can check them by name. tee -a appends, so
  // output queued twice under the same values would show as doubled contents.
  spec.config["network_print_command"] = "tee -a {run_dir}/job-{printer}-{copies}-{form}-{banner}.prn";
  return spec;
}

std::vector<std::string> jobs(const tk::GoldenRun& run) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(run.root)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("job-", 0) == 0) names.push_back(name);
  }
  // directory_iterator gives entries in no fixed order, so the names are sorted to make
  // comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PostcopyNetwork, InNetworkMode1TheReprintGoesToTheQueueWithTheChoices) {
  struct Case {
    const char* what;
    std::string selection;
    std::string job;
  };
  // In the last case round(2.6) gives 3 copies and 999 is clamped to form 255. A blank at position
  // 22 is not "Y", so the banner is none.
  const Case cases[] = {
      {"banner", posting_selection('4', "002", 'Y', "012"), "job-4-2-12-ORBIX.prn"},
      {"no banner", posting_selection('0', "  1", 'N', "  0"), "job-0-1-0-none.prn"},
      {"numbers rounded, held to 0-255", posting_selection('9', "2.6", ' ', "999"), "job-9-3-255-none.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::GoldenRun run = tk::run_program(on_network(c.selection, 1));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    // Exactly one job is expected: the whole reprint goes into the single capture started by
    // set_up_network_print.
    EXPECT_EQ(jobs(run), std::vector<std::string>{c.job});
    std::ifstream in(run.root + "/" + c.job, std::ios::binary);
    std::ostringstream job;
    job << in.rdbuf();
    EXPECT_EQ(job.str(), read_source(saved_copy));
    EXPECT_EQ(run.printer, "");
  }
}

TEST(PostcopyNetwork, AReprintAbandonedAtAPrinterErrorIsNotQueued) {
  tk::RunSpec spec = on_network(posting_selection('4', "002", 'Y', "012"), 1);
  // The capture is already set up when the fault comes, because main() does that before the first
  // question. Esc then leads to error_exit, which keeps the saved copy.
  spec.keys += "<wait><Esc>";
  spec.env = {{"ORBIX_LPT1_FAULTS", "3:27"}};
  tk::GoldenRun run = tk::run_program(spec);
  EXPECT_EQ(run.exit_status, 1) << run.summary();  // a headless run that gave up printing
  EXPECT_EQ(run.next_program, "ORBMENU");
  EXPECT_TRUE(jobs(run).empty());
  EXPECT_TRUE(run.has_file("MOPST?.DAT"));
}

TEST(PostcopyNetwork, OtherModesAndNoPrinterDigitPrintLocally) {
  struct Case {
    const char* what;
    int network_mode;
    std::string selection;
  };
  // A blank or a letter at position 3 leaves printer at -1, which wants_network_print refuses even
  // in mode 1.
  const Case cases[] = {
      {"network mode 2", 2, posting_selection('4', "002", 'Y', "012")},
      {"network mode 0", 0, posting_selection('4', "002", 'Y', "012")},
      {"blank position 3", 1, posting_selection(' ', "002", 'Y', "012")},
      {"a letter at position 3", 1, posting_selection('A', "002", 'Y', "012")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tk::GoldenRun run = tk::run_program(on_network(c.selection, c.network_mode));
    ASSERT_EQ(run.exit_status, 0) << run.summary();
    EXPECT_TRUE(jobs(run).empty());
    // The text comes out once although the selection asks for 002 copies: the choices are used for
    // the network set-up and not for local printing.
    EXPECT_EQ(run.printer, read_source(saved_copy));
  }
}

TEST(PostcopySetUp, TheSetSpoolFlagsRequestHoldsTheChoices) {
  const std::string zeros9(9, '\0');
  struct Case {
    const char* what;
    std::string selection;
    std::string bytes;
  };
  // The lengths 14 and 9 are needed because the literals contain zero bytes, at which a plain
  // string constructor would stop. Each request is 23 bytes. Form "012" appears as \x0C and " 25"
  // as \x19; copies "1.4" round to 1 and a blank form gives 0.
  const Case cases[] = {
      {"banner", posting_selection('4', "002", 'Y', "012"),
       std::string("\x15\x00\x02\xE8\x08\x04\x02\x0C\x00ORBIX", 14) + zeros9},
      {"no banner", posting_selection('7', "  3", 'N', " 25"),
       std::string("\x15\x00\x02\x68\x08\x07\x03\x19\x00", 9) + std::string(14, '\0')},
      {"lower-case y is no banner", posting_selection('1', "1.4", 'y', "   "),
       std::string("\x15\x00\x02\x68\x08\x01\x01\x00\x00", 9) + std::string(14, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SpoolRequest request = spool_request(read_print_choices(c.selection));
    EXPECT_EQ(std::string(request.begin(), request.end()), c.bytes);
  }
  platform::SpoolReply reply = platform::spool_reply_area();
  EXPECT_EQ(std::string(reply.begin(), reply.end()), std::string("\x10", 1) + std::string(17, '\0'));
}

TEST(PostcopySetUp, OnlyNetworkMode1WithAPrinterDigitSetsUp) {
  // Printer 0 is a valid choice, as the test is printer >= 0. A selection that ends at position 3
  // is enough, since copies, banner and form play no part in the decision.
  EXPECT_TRUE(wants_network_print(1, read_print_choices("  0")));
  EXPECT_TRUE(wants_network_print(1, read_print_choices("  9")));
  EXPECT_FALSE(wants_network_print(2, read_print_choices("  9")));
  EXPECT_FALSE(wants_network_print(0, read_print_choices("  9")));
  EXPECT_FALSE(wants_network_print(1, read_print_choices("   ")));
  // An empty selection has no digit at position 3, so printer keeps its initial -1.
  EXPECT_FALSE(wants_network_print(1, read_print_choices("")));
}

}  // namespace
}  // namespace orbix::posting
