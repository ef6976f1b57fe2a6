// The demo data set: every file has records and passes the check, the same
// scale gives the same bytes, and the records hang together the way the
// reports need them to.
#include "cli/demo_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "frame/layouts.h"
#include "config/config.h"
#include "cli/data_tool.h"
#include "platform/records/file_catalog.h"
#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;

using orbix::testkit::read_file;

// Checks the demo set in two forms: as files that write_demo_data puts into a temporary directory,
// and as records in memory from build_demo_data. The tests on files also cover refusal,
// replacement and interruption by comparing what was there before and after. The tests on records
// collect the keys of the master files into sets and then look up the references of the other
// records in them. records_of turns the raw bytes of one file into Records of the given layout; a
// file the set lacks gives an empty vector, over which a loop would pass without checking
// anything, so counts and minimums are tested as well.
std::vector<Record> records_of(const DemoData& data, const Layout& layout) {
  std::vector<Record> out;
  auto it = data.files.find(std::string(layout.file_name));
  if (it == data.files.end()) return out;
  for (const std::string& bytes : it->second) {
    Record r(layout);
    r.set_whole(bytes);
    out.push_back(r);
  }
  return out;
}

class DemoDataTest : public ::testing::Test {
 protected:
  // A fixed day, so that the sets written here do not hang on the date of the machine. The last
  // argument overwrites a value already set, and nothing takes it back, so it stays for later
  // tests of the same process.
  void SetUp() override { ::setenv("ORBIX_TODAY", "2025-06-15", 1); }
  orbix::testkit::TempDir dir_{"orbix-demo-test"};
};

TEST_F(DemoDataTest, EveryFileHasRecordsAndPassesTheCheck) {
  write_demo_data((dir_ / "demo").string(), default_demo_scale);
  DataOptions options;
  // The closing slash matters: this same string is compared below with the data path read from the
  // configuration.
  options.data_path = (dir_ / "demo").string() + "/";
  for (const platform::FileDef& def : platform::all_file_defs()) {
    // The work file is made by the first stage of a report in every run.
    if (def.name == "MOICA?") continue;
    std::ostringstream problems;
    // The check writes its findings to `problems`, a new stream for each file, so a failure shows
    // the findings of that file alone.
    EXPECT_TRUE(check_data_file(options, def.name, problems)) << def.name << ": " << problems.str();
    const auto size = fs::file_size(dir_ / "demo" / (def.name + ".DAT"));
    EXPECT_GT(size, 0u) << def.name;
    // A data part is whole records, so the division must leave no rest. The size is tested against
    // zero separately, since an empty file would pass here.
    EXPECT_EQ(size % static_cast<std::uintmax_t>(def.record_length), 0u) << def.name;
  }
  // The configuration beside the data points at its own directory.
  const config::Config config = config::load_config_file((dir_ / "demo" / "orbix.json").string());
  EXPECT_EQ(config::data_path_of(config), options.data_path);
}

TEST_F(DemoDataTest, EverySmallScaleMakesEveryFile) {
  // Each scale gets its own directory, because a directory that already holds data is refused
  // without the replace argument. Unlike the test at the default scale, this one asks that each
  // file exists and passes the check, not that it has records.
  for (int scale : {1, 2, 16, 20, 21, 25}) {
    fs::path demo = dir_ / ("scale" + std::to_string(scale));
    write_demo_data(demo.string(), scale);
    DataOptions options;
    options.data_path = demo.string() + "/";
    for (const platform::FileDef& def : platform::all_file_defs()) {
      if (def.name.back() == '?') continue;
      EXPECT_TRUE(fs::exists(demo / (def.name + ".DAT"))) << "scale " << scale << ": " << def.name;
      std::ostringstream problems;
      EXPECT_TRUE(check_data_file(options, def.name, problems)) << def.name << ": " << problems.str();
    }
  }
}

TEST_F(DemoDataTest, TheSameScaleGivesTheSameBytes) {
  write_demo_data((dir_ / "a").string(), 300);
  write_demo_data((dir_ / "b").string(), 300);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "a")) {
    const std::string name = entry.path().filename().string();
    // The comparison is limited to data parts and the configuration; other files in the directory
    // are passed over and not counted.
    if (entry.path().extension() != ".DAT" && name != "orbix.json") continue;
    EXPECT_EQ(read_file(entry.path()), read_file(dir_ / "b" / name)) << name;
    ++files;
  }
  // The count also keeps the loop honest: with no file matching, it would compare nothing and
  // still pass.
  EXPECT_EQ(files, 19);  // 18 data files and the configuration
}

TEST_F(DemoDataTest, RefusesADirectoryThatHoldsData) {
  const std::string demo = (dir_ / "demo").string();
  write_demo_data(demo, 40);
  // Replaces the configuration that came with the set, so that the last check can tell whether a
  // replacement of the data leaves it alone.
  std::ofstream(dir_ / "demo" / "orbix.json") << R"({"company_name": "Our Own"})";
  const std::string before = read_file(dir_ / "demo" / "MOINSERT.DAT");
  // Without the third argument the call must throw before it touches a file. The scale differs
  // from the 40 used above, so a set written by mistake would show in the bytes of MOINSERT.DAT.
  EXPECT_THROW(write_demo_data(demo, 400), std::runtime_error);
  EXPECT_EQ(read_file(dir_ / "demo" / "MOINSERT.DAT"), before);
  write_demo_data(demo, 400, true);
  EXPECT_NE(read_file(dir_ / "demo" / "MOINSERT.DAT"), before);
  // The installation's own configuration stays.
  EXPECT_EQ(config::load_config_file((dir_ / "demo" / "orbix.json").string()).company_name, "Our Own");
}

// The record manager finds a data part whatever the case of its name, so a
// directory holding client.dat holds data just as one with CLIENT.DAT does.
TEST_F(DemoDataTest, ADataFileNamedInLowerCaseCountsAsData) {
  // This set serves as the source of a real CLIENT.DAT; the directory under test is `own`, which
  // holds nothing but the copy in lower case.
  write_demo_data((dir_ / "demo").string(), 40);
  const std::string own = (dir_ / "own").string();
  fs::create_directories(own);
  fs::copy_file(dir_ / "demo" / "CLIENT.DAT", dir_ / "own" / "client.dat");
  const std::string before = read_file(dir_ / "own" / "client.dat");
  EXPECT_TRUE(demo_data_present(own));
  EXPECT_THROW(write_demo_data(own, 40), std::runtime_error);
  EXPECT_EQ(read_file(dir_ / "own" / "client.dat"), before);
  // The refusal has to come before the first file of the new set is put in place.
  EXPECT_FALSE(fs::exists(dir_ / "own" / "MOINSERT.DAT"));
}

// What a directory holds, file by file, and any file not there before.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // A missing directory gives the same empty map as an empty one, so the interruption test asks
  // for the existence of the directory separately. The map is sorted by name, which makes two
  // snapshots comparable whatever order the directory is read in.
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// A set stopped by Ctrl-C (or a termination) half-way leaves the directory as
// it was: none of the new set, the old one whole, the new directory gone.
TEST_F(DemoDataTest, AnInterruptedSetLeavesTheDirectoryAsItWas) {
  struct Case {
    std::string name;
    bool existing;  // a set and an installation's configuration are there, written over with --replace
    int signal;
    long at;  // the record after which the signal comes (0: the last one, before the set is moved in)
  } cases[] = {
      {"new directory, Ctrl-C", false, SIGINT, 150},
      {"new directories, Ctrl-C", false, SIGINT, 20},
      {"new directory, terminated", false, SIGTERM, 1},
      {"set replaced, Ctrl-C", true, SIGINT, 150},
      {"set replaced, hung up after the last record", true, SIGHUP, 0},
  };
  for (const Case& c : cases) {
    // This case starts with three directory levels missing. The write has to create them all and,
    // when interrupted, remove them all, which the check on "made" confirms.
    const fs::path demo = c.name == "new directories, Ctrl-C" ? dir_ / "made" / "for" / "demo" : dir_ / "demo";
    // The cases share dir_ / "demo", so what an earlier case left is cleared before the snapshot
    // is taken.
    fs::remove_all(demo);
    if (c.existing) {
      write_demo_data(demo.string(), 40);
      std::ofstream(demo / "orbix.json") << R"({"company_name": "Our Own"})";
    }
    const auto before = contents(demo);
    long total = 0;
    // A full run at the same scale, made only to learn the number of its last record: the callback
    // receives the running number, and the last value stays in `total`. Replacing is allowed
    // because "count" is already filled from the second case on.
    write_demo_data((dir_ / "count").string(), 300, true, [&](long n) { total = n; });
    bool thrown = false;
    try {
      write_demo_data(demo.string(), 300, true, [&](long n) {
        // raise() delivers the signal to this thread before it returns, so the handling set up by
        // write_demo_data must be in force while the callback runs; the default action would end
        // the test process. With `at` 150 it comes after record 150, with 0 after the last one.
        if (n == (c.at == 0 ? total : c.at)) std::raise(c.signal);
      });
    } catch (const DemoInterrupted& e) {
      thrown = true;
      EXPECT_EQ(e.signal, c.signal) << c.name;
    }
    EXPECT_TRUE(thrown) << c.name;
    // For a new directory both sides are empty maps; for a replaced set the old 40-scale files and
    // the agency's own configuration must come back byte for byte.
    EXPECT_EQ(contents(demo), before) << c.name;
    EXPECT_EQ(fs::exists(demo), c.existing) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "made")) << c.name;
    // The signal's own handling is back: the default ends the process.
    struct sigaction now {};
    ::sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << c.name;
  }
}

// Built beside and moved in: a set written into a directory that already
// holds other files (a setgid directory of the agency, say) keeps them, and
// leaves nothing else behind.
TEST_F(DemoDataTest, TheSetIsMovedIntoTheDirectoryAndNothingElseIsLeft) {
  const fs::path demo = dir_ / "demo";
  fs::create_directories(demo);
  // A file that is not a data file does not make the directory count as holding data, so the write
  // below needs no replace argument.
  std::ofstream(demo / "NOTES.TXT") << "keep me";
  write_demo_data(demo.string(), 40);
  const auto files = contents(demo);
  EXPECT_EQ(files.at("NOTES.TXT"), "keep me");
  // rfind with position 0 tests for a prefix: it gives 0 just when the name begins with ".demo-".
  for (const auto& [name, bytes] : files) EXPECT_NE(name.rfind(".demo-", 0), 0u) << name;
  EXPECT_TRUE(demo_data_present(demo.string()));
  DataOptions options;
  options.data_path = demo.string() + "/";
  std::ostringstream problems;
  EXPECT_TRUE(check_data_file(options, "MOINSERT", problems)) << problems.str();
}

TEST(DemoDataContents, InsertionsHangTogetherWithTheirMasterData) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  const auto inserts = records_of(data, moinsert::layout);
  // The scale is the number of insertions, one record for each; the next line holds the same for
  // 5000.
  EXPECT_EQ(inserts.size(), static_cast<std::size_t>(default_demo_scale));
  EXPECT_EQ(build_demo_data(5000, 2025).files.at("MOINSERT").size(), 5000u);

  std::set<std::string> texts, media_types, vendors, publications, orders;
  // Order texts and insertions share their first 29 bytes as key, and the first 16 of these are
  // also the key of the media type. The widths here must match the substr calls in the loop below.
  for (const Record& t : records_of(data, moprtext::layout)) texts.insert(t.whole().substr(0, 29));
  for (const Record& m : records_of(data, mbtype::layout)) media_types.insert(m.whole().substr(0, 16));
  for (const Record& v : records_of(data, advendor::layout)) vendors.insert(v.get(advendor::vendor_code));
  // The 8 bytes are the vendor code followed by the publication code. The loop below joins the two
  // fields of an insertion to the same form, so both have to keep their full width, blanks
  // included.
  for (const Record& p : records_of(data, mopubl::layout)) publications.insert(p.whole().substr(0, 8));
  for (const Record& o : records_of(data, moioctrl::layout)) orders.insert(o.get(moioctrl::order_number));

  // Counts the kinds of insertion met, so that the test fails if the set has none of a kind and a
  // branch below goes unused.
  int new_ones = 0, ordered = 0, to_vendor = 0, not_due = 0;
  for (const Record& i : inserts) {
    const std::string key = i.whole().substr(0, 29);
    EXPECT_TRUE(texts.count(key)) << "no order text for " << key;
    EXPECT_TRUE(media_types.count(i.whole().substr(0, 16))) << key;
    EXPECT_TRUE(vendors.count(i.get(moinsert::vendor_code))) << key;
    // A blank publication code is allowed and means there is no publication to look up; the vendor
    // has been checked already.
    if (i.is_blank(moinsert::publication_code)) {
      ++to_vendor;
    } else {
      EXPECT_TRUE(publications.count(i.get(moinsert::vendor_code) + i.get(moinsert::publication_code))) << key;
    }
    // An insertion without an order number has not been ordered yet and needs no control record;
    // any other number must have one.
    if (i.is_blank(moinsert::order_number)) {
      ++new_ones;
    } else {
      ++ordered;
      EXPECT_TRUE(orders.count(i.get(moinsert::order_number))) << "no control record for " << key;
    }
    if (i.get(moinsert::material_status) == "N") ++not_due;
    // The field holds two digits of the year, so 2025 passed to build_demo_data appears as "25".
    EXPECT_EQ(i.get(moinsert::insertion_year), "25");
    const int month = static_cast<int>(i.number(moinsert::insertion_month));
    EXPECT_TRUE(month >= 1 && month <= 12) << key;
  }
  EXPECT_GT(new_ones, 0);
  EXPECT_GT(ordered, 0);
  EXPECT_GT(to_vendor, 0);
  EXPECT_GT(not_due, 0);

  std::set<std::string> classes;
  for (const Record& m : records_of(data, mbtype::layout)) classes.insert(m.get(mbtype::media_class));
  EXPECT_EQ(classes, (std::set<std::string>{"B", "C", "G", "N", "O", "R"}));
}

// The addresses of the e-mailed orders belong to vendors and publications
// of the set, and some vendors the insertions are bought from have none, so
// that a run with order mail shows orders without an address.
TEST(DemoDataContents, MailAddressesForMostVendorsAndNoneForSome) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  std::set<std::string> vendors, publications, mailed, bought_from;
  for (const Record& v : records_of(data, advendor::layout)) vendors.insert(v.get(advendor::vendor_code));
  for (const Record& p : records_of(data, mopubl::layout)) publications.insert(p.whole().substr(0, 8));
  for (const Record& i : records_of(data, moinsert::layout)) bought_from.insert(i.get(moinsert::vendor_code));
  for (const Record& m : records_of(data, movmail::layout)) {
    const std::string vendor = m.get(movmail::vendor_code);
    EXPECT_TRUE(vendors.count(vendor)) << vendor;
    if (!m.is_blank(movmail::publication_code)) {
      EXPECT_TRUE(publications.count(m.whole().substr(0, 8))) << m.whole().substr(0, 8);
    } else {
      // Counts just the addresses of a vendor itself. One that belongs to a publication is checked
      // against the set but does not make its vendor a mailed one.
      mailed.insert(vendor);
    }
    EXPECT_NE(m.get(movmail::email).find('@'), std::string::npos) << vendor;
  }
  int without = 0;
  for (const std::string& v : bought_from) without += mailed.count(v) ? 0 : 1;
  EXPECT_GE(without, 1);
  // More than half, with the division rounded down: of 9 vendors, 5 must have an address, and of
  // 10, 6.
  EXPECT_GT(mailed.size(), vendors.size() / 2);
}

TEST(DemoDataContents, OrdersInEveryStateAndTheNextNumberAfterThem) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  bool reprint = false, cancelled = false, revised = false;
  int highest = 0;
  for (const Record& o : records_of(data, moioctrl::layout)) {
    EXPECT_EQ(o.get(moioctrl::printed), "Y");
    // A reprint counts here only without a revision letter, so a revised order that is to be
    // printed again does not satisfy it.
    reprint = reprint || (o.get(moioctrl::reprint_requested) == "Y" && o.is_blank(moioctrl::revision_letter));
    cancelled = cancelled || o.get(moioctrl::cancel_flag) == "Y";
    // Both letters must stand on one record: revision B that names A as the one before it.
    revised = revised || (o.get(moioctrl::revision_letter) == "B" && o.get(moioctrl::previous_revision) == "A");
    highest = std::max(highest, static_cast<int>(o.number(moioctrl::order_number)));
  }
  EXPECT_TRUE(reprint);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(revised);

  const auto params = records_of(data, moparams::layout);
  // Fatal, because the next lines index both records.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].get(moparams::param_id), "PRO");
  EXPECT_EQ(params[1].get(moparams::param_id), "PRS");
  for (const Record& p : params) {
    EXPECT_EQ(p.number(moparams::page_length), 66);
    // Both parameter records carry the same next number, one above the highest in use: if that is
    // 120, each must say 121, or a new order would take a number already given.
    EXPECT_EQ(p.number(moparams::next_order_number), highest + 1);
    EXPECT_LT(p.number(moparams::column_heading_line) + 3, p.number(moparams::footer_line));
    EXPECT_FALSE(p.is_blank(moparams::heading1_text_1));
    EXPECT_FALSE(p.is_blank(moparams::footer_text_1));
  }
}

// The ADIDX record of the work file, turned into a create definition the way
// SKEDPREP builds it, gives the key the second stages read by.
TEST(DemoDataContents, WorkFileDefinitionGivesTheGroupingKey) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  const auto idx = records_of(data, adidx::layout);
  ASSERT_EQ(idx.size(), 1u);
  const Record& r = idx[0];
  // The name is compared at its full field width of 8, with two blanks after the question mark.
  EXPECT_EQ(r.get(adidx::index_file_name), "MOICA?  ");

  std::string def(256, '\0');
  def[49] = static_cast<char>(176);
  def[50] = 1;
  const int number = static_cast<int>(r.number(adidx::def_number));
  // Stored in two bytes, the low one first: 300 would become 44 and 1, since 300 is 256 + 44.
  def[51] = static_cast<char>(number & 255);
  def[52] = static_cast<char>(number >> 8);
  def[53] = r.get(adidx::def_flag) == "Y" ? 0 : 1;
  std::size_t p = 54;
  // Reads a flat list of numbers, a count of segments and then a start and a length for each,
  // until a count is zero or less. The index moves on inside the body, which is why the loop head
  // has no step. A key of four segments takes 9 numbers and fills 1 + 4 * 3 = 13 bytes of the
  // definition.
  for (int k = 1; k <= 80;) {
    const int n = adidx_key_number(r, k++);
    if (n <= 0) break;
    def[p++] = static_cast<char>(n);
    for (int s = 0; s < n; ++s) {
      const int start = adidx_key_number(r, k++);
      const int length = adidx_key_number(r, k++);
      // The start takes two bytes, low one first, and the length one byte.
      def[p++] = static_cast<char>(start & 255);
      def[p++] = static_cast<char>(start >> 8);
      def[p++] = static_cast<char>(length);
    }
  }
  def[253] = 2;
  def[254] = static_cast<char>(253);

  platform::FileDef parsed;
  ASSERT_TRUE(platform::parse_create_definition(def, "MOICA?", parsed));
  EXPECT_EQ(parsed.record_length, 158);
  ASSERT_EQ(parsed.keys.size(), 1u);
  EXPECT_TRUE(parsed.keys[0].duplicates);
  // Start, counted from 1, and length. Together the segments cover bytes 1 to 45 without a gap,
  // but 44 and 45 are compared before 40 to 43, so their order in the list is part of the key.
  const std::vector<std::pair<int, int>> expected = {{1, 39}, {44, 2}, {40, 2}, {42, 2}};
  ASSERT_EQ(parsed.keys[0].segments.size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    EXPECT_EQ(parsed.keys[0].segments[s].start, expected[s].first);
    EXPECT_EQ(parsed.keys[0].segments[s].length, expected[s].second);
  }
}

TEST(DemoDataContents, SpotFileHasGoodLinesAndOneDamagedLinePerReason) {
  const DemoData data = build_demo_data(default_demo_scale, 2025);
  std::set<std::string> contracts, clients, payables;
  for (const Record& t : records_of(data, mobctext::layout)) contracts.insert(t.get(mobctext::contract_number));
  for (const Record& c : records_of(data, client::layout)) clients.insert(c.get(client::client_code));
  for (const Record& v : records_of(data, apvendor::layout)) payables.insert(v.get(apvendor::vendor_code));

  int good = 0;
  std::set<std::string> reasons;
  // The tests form a chain, and a record is filed under the first reason that applies. A reason
  // further down therefore means that the record passed the ones above it.
  for (const Record& s : records_of(data, mospot::layout)) {
    const std::string& b = s.whole();
    bool printable = true;
    // The characters are taken as unsigned, so a byte above 127 counts as too large instead of as
    // a negative number.
    for (unsigned char c : b) printable = printable && c >= 32 && c <= 126;
    const std::string contract = s.get(mospot::contract_number);
    const std::string client_code = s.get(mospot::client_code);
    if (!printable) {
      reasons.insert("unprintable");
    } else if (contract.find_first_not_of("0123456789") != std::string::npos) {
      reasons.insert("contract characters");
    } else if (!contracts.count(contract)) {
      reasons.insert("no broadcast text");
    } else if (client_code.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
      reasons.insert("client characters");
    } else if (!clients.count(client_code)) {
      reasons.insert("no client");
    } else if (!payables.count(s.get(mospot::vendor_code))) {
      // Looked up among the vendors of apvendor, not those of advendor that the insertions refer
      // to.
      reasons.insert("no vendor");
    } else {
      ++good;
    }
  }
  EXPECT_GT(good, 0);
  // The sets must be equal, so a missing reason fails the test. The set shows that a reason
  // occurs, not how many lines have it.
  EXPECT_EQ(reasons, (std::set<std::string>{"unprintable", "contract characters", "no broadcast text",
                                            "client characters", "no client", "no vendor"}));
  ASSERT_EQ(data.damaged_spot_records.size(), 1u);
  // The damaged record is kept apart from the file's own records. The length is given to the
  // constructor because a text of zero bytes has no end that could be found by reading it.
  EXPECT_EQ(data.damaged_spot_records[0], std::string(588, '\0'));
}

}  // namespace
}  // namespace orbix::cli
