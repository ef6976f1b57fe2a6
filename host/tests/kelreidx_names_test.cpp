// KELREIDX and the names it is handed: the parameter file only in the data
// directory, each file name as the record manager names it (upper case, the
// station's suffix for '?', at most eight characters) and shown so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/tests/host_station.h"
#include "testkit/golden.h"

namespace orbix::host {
namespace {

using test::Station;
namespace fs = std::filesystem;

void drop_index(const Station& s, const std::string& name) {
  fs::remove(s.data_path + name + ".IDX");
  fs::remove(s.data_path + name + ".IDX-lock");
}

// A parameter name that reaches out of the data directory is refused even
// when a parameter file is there.
TEST(KelreidxNames, AParameterFileOutsideTheDataDirectoryIsRefused) {
  for (const std::string name : {"../SPOTAUDT.001", "sub/SPOTAUDT.001", "/SPOTAUDT.001"}) {
    SCOPED_TRACE(name);
    Station s;
    s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
    drop_index(s, "CLIENT");
    fs::create_directories(s.data_path + "sub");
    test::write_file(s.root + "/SPOTAUDT.001", "CLIENT\n");
    test::write_file(s.data_path + "sub/SPOTAUDT.001", "CLIENT\n");
    s.context.reindex_parameter_file = name;
    s.context.return_program = "SPOTAUDT";
    auto run = s.run("kelreidx", "<Enter>");
    EXPECT_EQ(run.next_program, "ORBMENU") << run.err;
    EXPECT_NE(run.err.find("the re-index parameter file name \"" + name + "\" is not valid"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(s.data_path + "CLIENT.IDX"));
  }
}

// Names as typed in any case, blanks around them, '?' for the station: each
// rebuilt, and shown upper case as the record manager names it.
TEST(KelreidxNames, RebuildsEachNameAsTheRecordManagerNamesItAndShowsItSo) {
  Station s;
  s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
  s.load("MOCAMP", "client_code,campaign_code,campaign_name\nACME,SPRG,Spring\n");
  s.load("MOICA?", "client_code\nACME\n");
  for (const char* name : {"CLIENT", "MOCAMP", "MOICA001"}) drop_index(s, name);
  test::write_file(s.data_path + "REINDEX.001", "\tclient\r\n mOcAmP \nmoica?\n");
  s.context.reindex_parameter_file = "REINDEX.001";
  s.context.return_program = "SPOTAUDT";
  auto run = s.run("kelreidx", "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.next_program, "SPOTAUDT");
  for (const char* name : {"CLIENT", "MOCAMP", "MOICA001"})
    EXPECT_TRUE(fs::exists(s.data_path + name + ".IDX")) << name;
  const auto shots = testkit::snapshots(run.screens);
  ASSERT_FALSE(shots.empty());
  const std::vector<std::string>& screen = shots.back().lines;
  EXPECT_EQ(screen[7].substr(0, 26), "*** REBUILDING INDEXES ***");
  EXPECT_EQ(screen[9].substr(0, 25), "         CLIENT    done. ");
  EXPECT_EQ(screen[10].substr(0, 25), "         MOCAMP    done. ");
  EXPECT_EQ(screen[11].substr(0, 25), "         MOICA?    done. ");
}

// Eight characters is the longest name; a ninth is refused before any
// index is touched, as is a name with anything but letters, digits and '?'.
TEST(KelreidxNames, ALongOrOddNameIsRefusedBeforeAnyIndexIsTouched) {
  struct Case {
    std::string line;
    bool good;
  } cases[] = {{"MOPRTEXT", true}, {"MOPRTEXTS", false}, {"MO-CAMP", false}, {"MO.CAMP", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Station s;
    s.load("CLIENT", "client_code,client_name\nACME,Acme Tools\n");
    s.load("MOPRTEXT", "client_code\nACME\n");
    drop_index(s, "CLIENT");
    test::write_file(s.data_path + "REINDEX.001", "CLIENT\n" + c.line + "\n");
    s.context.reindex_parameter_file = "REINDEX.001";
    s.context.return_program = "SPOTAUDT";
    auto run = s.run("kelreidx", "<Enter>");
    EXPECT_EQ(run.next_program, c.good ? "SPOTAUDT" : "ORBMENU") << run.err;
    EXPECT_EQ(fs::exists(s.data_path + "CLIENT.IDX"), c.good);
    if (!c.good) {
      EXPECT_NE(run.err.find("line 2 of " + s.data_path + "REINDEX.001 (\"" + c.line + "\") is not a file name"),
                std::string::npos)
          << run.err;
    }
  }
}

}  // namespace
}  // namespace orbix::host
