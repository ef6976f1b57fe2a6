// The files the orbix command writes for the user (cli/output_file.h), seen
// through `orbix data export --csv OUT` and the PDF of `orbix pdf -o OUT`:
// made beside OUT under a name no one else can have planted, put in OUT's
// place only when whole, never written through a link, and nothing left
// behind when the export fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/data_tool.h"
#include "cli/pdf_report.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using testkit::read_file;
using testkit::write_file;

int data_command(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return run_data_command(static_cast<int>(argv.size()), argv.data());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data_);
    fs::create_directories(out_);
    import_csv_text({.data_path = data_.string() + "/", .station_suffix = "001"}, "MOSPACE",
                    "space_code,space_description\nFP,Full page\n");
    write_file(precious_, "precious");
  }
  int export_to(const fs::path& out, const std::string& name = "MOSPACE") {
    return data_command({"data", "export", name, "--data", data_.string(), "--csv", out.string()});
  }

  const testkit::TempDir root_{"export-output"};
  const fs::path data_ = root_ / "data";
  const fs::path out_ = root_ / "out";
  const fs::path precious_ = root_ / "precious";
  const std::string csv_ = "space_code,space_description\nFP,Full page\n";
};

// Each file the command writes for the user: the export's CSV and the PDF.
TEST_F(ExportOutput, ALinkPlantedAtTheOldScratchNameOrAtTheTargetIsNeverWrittenThrough) {
  const struct Output {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> write;
    std::string starts;
  } outputs[] = {
      {"data export --csv", "spaces.csv", [&](const fs::path& out) { EXPECT_EQ(export_to(out), 0); }, csv_},
      {"pdf -o", "report.pdf",
       [](const fs::path& out) { write_pdf(printed_pages("A REPORT\r\n", {"\x0C", "", ""}), out.string()); }, "%PDF"},
  };
  for (const Output& output : outputs) {
    for (const std::string& link : {std::string(output.file) + ".part", std::string(output.file)}) {
      SCOPED_TRACE(std::string(output.what) + ", a link at " + link);
      fs::remove_all(out_);
      fs::create_directories(out_);
      fs::create_symlink(precious_, out_ / link);
      output.write(out_ / output.file);
      EXPECT_EQ(read_file(precious_), "precious");
      EXPECT_FALSE(fs::is_symlink(out_ / output.file));
      EXPECT_EQ(read_file(out_ / output.file).substr(0, output.starts.size()), output.starts);
      std::vector<std::string> expected = {output.file};
      if (link != output.file) expected.push_back(link);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names_in(out_), expected);  // no scratch file left, the planted link as it was
    }
  }
}

TEST_F(ExportOutput, AFailedExportLeavesTheOldFileAndNoScratchFile) {
  write_file(out_ / "spaces.csv", "the export of yesterday\n");
  ::chmod((out_ / "spaces.csv").c_str(), 0640);
  EXPECT_EQ(export_to(out_ / "spaces.csv", "MOCOLORS"), 1);  // no such file in the data directory
  EXPECT_EQ(read_file(out_ / "spaces.csv"), "the export of yesterday\n");
  EXPECT_EQ(names_in(out_), std::vector<std::string>{"spaces.csv"});
  // A good one replaces it whole and keeps its permission bits.
  EXPECT_EQ(export_to(out_ / "spaces.csv"), 0);
  EXPECT_EQ(read_file(out_ / "spaces.csv"), csv_);
  EXPECT_EQ(fs::status(out_ / "spaces.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names_in(out_), std::vector<std::string>{"spaces.csv"});
}

TEST_F(ExportOutput, ADeviceIsWrittenIntoAndADirectoryOrAMissingOneIsRefused) {
  EXPECT_EQ(export_to("/dev/null"), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(export_to(out_), 1);
  EXPECT_EQ(export_to(root_ / "no-such-dir" / "spaces.csv"), 1);
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_FALSE(fs::exists(root_ / "no-such-dir"));
}

}  // namespace
}  // namespace orbix::cli
