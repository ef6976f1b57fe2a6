// The data verbs as `orbix data VERB` says them: what export writes on the
// standard output along a key or the data part, what dump and repair print,
// the totals of list, and the words and exit status of a refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/data_tool.h"
#include "cli/tool_file.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

// Drives run_data_command inside the test process and checks the exit status, the text on both
// streams and the files left on the disk. A DataVerbs test starts from a fresh temporary directory
// into which SetUp has imported two MOSPACE records, so the sizes below, 54 bytes for two records
// of 27, follow from that import. run() gathers the outcome of one command into a Said, and where
// a test makes several runs, the later ones work on what the earlier ones left in the directory.
struct Said {
  int status;
  std::string out, err;
};

// `args` after "orbix", run in this process; standard output and error.
Said run(std::vector<std::string> args) {
  // The pointers lead into the strings of `args`, which run() holds by value, so they stay valid
  // until the command returns. Neither "orbix" nor a closing null pointer is added: argv[0] is
  // "data" and the count alone bounds the array.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = run_data_command(static_cast<int>(argv.size()), argv.data());
  // Reading the captured text also ends the capture, so both streams are collected after the
  // command has returned and before another run() starts capturing again.
  Said said{status, ::testing::internal::GetCapturedStdout(), ""};
  said.err = ::testing::internal::GetCapturedStderr();
  return said;
}

class DataVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_);
    // HP stands before FP here, so file order and key order differ and a test can tell them apart.
    // The comma in the second description makes the quotes necessary on import and again on
    // export.
    testkit::write_file(dir_ / "spaces.csv", "space_code,space_description\nHP,Half page\nFP,\"Full page, colour\"\n");
    ASSERT_EQ(run({"data", "import", "MOSPACE", "--data", data_, "--csv", (dir_ / "spaces.csv").string()}).status, 0);
  }
  testkit::TempDir dir_{"orbix-data-verbs"};
  // Built from dir_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string data_ = (dir_ / "data").string();
};

TEST_F(DataVerbs, ExportToTheStandardOutputFollowsTheKeyOrTheDataPart) {
  const std::string header = "space_code,space_description\n";
  const Said by_key = run({"data", "export", "MOSPACE", "--data", data_});
  EXPECT_EQ(by_key.status, 0) << by_key.err;
  EXPECT_EQ(by_key.out, header + "FP,\"Full page, colour\"\nHP,Half page\n");
  const Said by_file = run({"data", "export", "MOSPACE", "--data", data_, "--file-order"});
  EXPECT_EQ(by_file.out, header + "HP,Half page\nFP,\"Full page, colour\"\n");
  const Said dash = run({"data", "export", "MOSPACE", "--data", data_, "--csv", "-", "--key", "0"});
  EXPECT_EQ(dash.out, by_key.out);
  const Said no_key = run({"data", "export", "MOSPACE", "--data", data_, "--key", "7"});
  EXPECT_EQ(no_key.status, 1);
  EXPECT_EQ(no_key.err, "orbix data export: MOSPACE: the file has no key 7\n");
  // A refused key must be found out before any row is written, or a reader of the standard output
  // would take the rows for an export.
  EXPECT_EQ(no_key.out.find("HP"), std::string::npos) << no_key.out;
}

TEST_F(DataVerbs, DumpLabelsEveryFieldOfEveryRecordAndCountsThem) {
  const Said dump = run({"data", "dump", "MOSPACE", "--data", data_});
  EXPECT_EQ(dump.status, 0) << dump.err;
  // Cuts the dump before the second record. FP is first because the dump follows key 0. The two
  // numbers are start and length, 1 and 2, then 3 and 25; the 17 characters of the description are
  // shown with the 8 blanks that fill its field.
  EXPECT_EQ(dump.out.substr(0, dump.out.find("MOSPACE record 2")),
            "MOSPACE record 1 (key 0 order)\n"
            "  space_code           1   2  [FP]\n"
            "  space_description    3  25  [Full page, colour        ]\n");
  // 19 is the length of the expected closing line with its newline, so the two change together.
  EXPECT_EQ(dump.out.substr(dump.out.size() - 19), "MOSPACE: 2 records\n");
  EXPECT_EQ(run({"data", "dump", "MOSPACE", "--data", data_, "--key", "3"}).err,
            "orbix data dump: MOSPACE: the file has no key 3\n");
}

TEST_F(DataVerbs, RepairSaysWhatItMovedOrThatTheFileIsWhole) {
  const Said whole = run({"data", "repair", "MOSPACE", "--data", data_});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out, "MOSPACE: the data part is whole records (2 records); nothing to repair\n");
  // The temporary stream closes at the end of this statement, so the bytes are on the disk before
  // repair runs. The 56 bytes now there are two records of 27 and a rest of 2, which is what
  // repair has to move.
  std::ofstream(dir_ / "data" / "MOSPACE.DAT", std::ios::app | std::ios::binary) << "QP";
  const Said moved = run({"data", "repair", "MOSPACE", "--data", data_});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.out, "MOSPACE: moved the 2 bytes after the last whole record to " + data_ +
                           "/MOSPACE.TAIL; the data part holds 2 records, its index part is rebuilt\n");
  EXPECT_EQ(testkit::read_file(dir_ / "data" / "MOSPACE.TAIL"), "QP");
}

TEST_F(DataVerbs, ListEndsWithTheTotalsOfTheDirectory) {
  ASSERT_EQ(run({"data", "create", "MOCOLORS", "--data", data_}).status, 0);
  fs::create_directories(dir_ / "data" / "MOPUBL.DAT");  // no data part, whatever its name
  const Said list = run({"data", "list", "--data", data_ + "/"});
  EXPECT_EQ(list.status, 0) << list.err;
  // The total line names the directory without the slash given in the argument, and the directory
  // MOPUBL.DAT is neither a row nor part of the count.
  EXPECT_EQ(list.out,
            "FILE         RECORDS  LENGTH         BYTES\n"
            "MOCOLORS           0      27             0\n"
            "MOSPACE            2      27            54\n"
            "2 files, 2 records, 54 bytes in " + data_ + "\n");
}

TEST_F(DataVerbs, ARefusalNamesTheVerbAndTheFileAndEndsInItsExitStatus) {
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"data", "create", "NOSUCH", "--data", data_}, 1, "orbix data create: NOSUCH: not a file of the data dictionary\n"},
      {{"data", "check", "MOCOLORS", "--data", data_}, 2,
       "orbix data check: MOCOLORS: no such file in " + data_ + "/ (no " + data_ + "/MOCOLORS.DAT)\n"},
      {{"data", "create", "MOSPACE", "--data", data_}, 1,
       "orbix data create: MOSPACE: " + data_ + "/MOSPACE.DAT holds 2 records; give --replace to empty it\n"},
      {{"data", "create", "MOICA?", "--data", data_, "--station", "1/2"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Said said = run(c.args);
    EXPECT_EQ(said.status, c.status) << said.err;
    // An empty `err` leaves the wording open, and the case checks the status alone.
    if (!c.err.empty()) {
      EXPECT_EQ(said.err, c.err);
    }
  }
  for (const std::string name : {"MO?CA", "MOSPACE.", "../MOSPACE"}) {
    const Said said = run({"data", "check", name, "--data", data_});
    EXPECT_EQ(said.status, 2);
    EXPECT_EQ(said.err, "orbix data check: '" + name +
                            "' is not a file name (letters and digits, a '?' at the end for the station)\n");
  }
  EXPECT_EQ(run({"data", "check", "mospace", "--data", data_}).status, 0);  // names in any case
  EXPECT_FALSE(fs::exists(dir_ / "data" / "MOICA1/2.DAT"));
  // The refused create of MOSPACE must have left both records in place: 2 times 27 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "data" / "MOSPACE.DAT"), 54u);
}

// The root is shown as "/", and a data path left empty is the current
// directory, as the record manager names its files.
TEST(DataPaths, TheRootAndAnEmptyPathAreNamedAsTheUserMeansThem) {
  const Said root = run({"data", "list", "--data", "/"});
  EXPECT_EQ(root.status, 0) << root.err;
  EXPECT_EQ(root.out, "no data files in /\n");
  EXPECT_EQ(detail::rm_options(DataOptions{.data_path = "", .station_suffix = "001"}).data_path, "./");
  EXPECT_EQ(detail::rm_options(DataOptions{.data_path = "data", .station_suffix = "001"}).data_path, "data/");
}

// With --data and no --station, the station is the configuration's: a
// name ending in '?' is that station's file.
TEST_F(DataVerbs, TheStationOfANameEndingInAQuestionMarkIsTheConfigurationsUnlessGiven) {
  testkit::write_file(dir_ / "data" / "orbix.json", R"({"station_suffix": "007"})");
  const char* named = std::getenv("ORBIX_CONFIG");
  // Copied before unsetenv, because the text getenv points to need not survive a change of the
  // environment.
  const std::string saved = named ? named : "";
  ::unsetenv("ORBIX_CONFIG");
  const Said made = run({"data", "create", "MOICA?", "--data", data_});
  const Said given = run({"data", "create", "MOICA?", "--data", data_, "--station", "B22"});
  // Put back for the tests that run later in the same process.
  if (!saved.empty()) ::setenv("ORBIX_CONFIG", saved.c_str(), 1);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "MOICA007.DAT"));
  EXPECT_TRUE(fs::exists(dir_ / "data" / "MOICAB22.DAT"));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "MOICA.DAT"));
}

// The backup says what it copied, from where to where.
TEST_F(DataVerbs, BackupSaysHowManyFilesAndBytesItCopiedWhere) {
  const std::string backup = (dir_ / "backup").string();
  const Said said = run({"data", "backup", backup, "--data", data_});
  EXPECT_EQ(said.status, 0) << said.err;
  EXPECT_EQ(said.err, "orbix data backup: 1 files (54 bytes) of " + data_ + "/ copied into " + backup + "\n");
  EXPECT_EQ(testkit::read_file(dir_ / "backup" / "MOSPACE.DAT"), testkit::read_file(dir_ / "data" / "MOSPACE.DAT"));
}

}  // namespace
}  // namespace orbix::cli
