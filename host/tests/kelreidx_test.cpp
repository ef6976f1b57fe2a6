// KELREIDX: rebuilds the index of each file its parameter file names and
// starts return_program with entry_code "AUTO"; a bad parameter file touches
// no index and ends at the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host/tests/host_station.h"
#include "platform/records/rm_maintenance.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

// Judges the re-index program by what it leaves on disk. Each test loads CSV data into a fresh
// station, deletes the index files, writes a parameter file, runs the program and looks for the
// .IDX files again. The deletion must come after the load and before the run, or an index found
// afterwards would prove nothing.
const char* clients = "client_code,client_name\nACME,Acme Tools\nBETA,Beta Foods\n";

// fs::remove reports a missing file without throwing, so the lock file need not exist.
void drop_index(const Station& s, const std::string& name) {
  fs::remove(s.data_path + name + ".IDX");
  fs::remove(s.data_path + name + ".IDX-lock");
}

TEST(Kelreidx, RebuildsEveryNamedIndexAndReturnsWithAuto) {
  Station s;
  s.load("CLIENT", clients);
  s.load("MOCAMP", "client_code,campaign_code,campaign_name\nACME,SPRG,Spring\n");
  drop_index(s, "CLIENT");
  drop_index(s, "MOCAMP");
  // A CRLF ending, an empty line and a padded lower-case name must still yield just CLIENT and
  // MOCAMP.
  test::write_file(s.data_path + "SPOTAUDT.001", "CLIENT\r\n\n  mocamp  \n");
  s.context.reindex_parameter_file = "SPOTAUDT.001";
  s.context.return_program = "SPOTAUDT";
  // Starts as something other than "AUTO", so the check below sees a value set by the run.
  s.context.entry_code.assign(1, '1');  // = "1" draws a false -Wrestrict alarm from g++ 12 at -O3

  auto run = s.run("kelreidx", "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "SPOTAUDT");
  EXPECT_EQ(run.context.entry_code, "AUTO");
  platform::RecordManagerOptions options{.data_path = s.data_path, .station_suffix = "001"};
  for (const char* name : {"CLIENT", "MOCAMP"}) {
    ASSERT_TRUE(fs::exists(s.data_path + name + ".IDX")) << name;
    auto check = platform::check_file(options, name);
    EXPECT_TRUE(check.ok) << name;
    // The std::string makes this compare text, not pointers: two client rows give 2, one campaign
    // row 1.
    EXPECT_EQ(check.records, name == std::string("CLIENT") ? 2 : 1) << name;
  }
}

TEST(Kelreidx, ABadParameterFileRebuildsNothingAndEndsAtTheMenu) {
  struct Case {
    std::string what, parameter_name, contents;
  } cases[] = {
      {"a path in a line", "SPOTAUDT.001", "CLIENT\n../CLIENT\n"},
      {"a directory in the parameter name", "../SPOTAUDT.001", "CLIENT\n"},
      {"no file named", "SPOTAUDT.001", "\n  \n"},
      {"no parameter file", "MISSING.001", ""},
      {"a file without a data part after one with", "SPOTAUDT.001", "CLIENT\nMOCAMP\n"},
  };
  for (const Case& c : cases) {
    Station s;
    s.load("CLIENT", clients);
    // Where a bad line follows CLIENT, an index rebuilt before the whole list was checked would
    // reappear and fail the last check.
    drop_index(s, "CLIENT");
    // Empty contents stand for no parameter file at all; the blank-lines case is not empty and is
    // written.
    if (!c.contents.empty()) test::write_file(s.data_path + "SPOTAUDT.001", c.contents);
    s.context.reindex_parameter_file = c.parameter_name;
    s.context.return_program = "SPOTAUDT";
    auto run = s.run("kelreidx", "<Enter>");  // the key answers the error report
    EXPECT_EQ(run.next_program, "ORBMENU") << c.what << run.err;
    EXPECT_NE(run.err.find("244"), std::string::npos) << c.what << run.err;
    EXPECT_FALSE(fs::exists(s.data_path + "CLIENT.IDX")) << c.what;
  }
}

}  // namespace
}  // namespace orbix::host
