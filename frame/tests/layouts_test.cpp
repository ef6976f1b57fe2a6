// Record layouts, field views and number reading (frame/layouts.h,
// frame/record.h), held against the data dictionary.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>

#include "frame/layouts.h"
#include "frame/record.h"
#include "platform/records/file_catalog.h"

namespace orbix {
namespace {

// Holds the record layouts and the data dictionary against each other in both directions, then
// writes and reads fields through Record. Positions count from 1 in layouts and dictionary keys
// alike, so the last byte of a field is position + width - 1. The first tests walk the shared
// tables, and the later ones pin single positions or fill a Record of their own, so no test
// depends on another having run.
TEST(Layouts, EveryLayoutCoversItsRecordOnceAndMatchesTheDictionary) {
  for (const Layout* layout : all_layouts()) {
    SCOPED_TRACE(std::string(layout->file_name));
    int next = 1;
    // One set serves fields and views together, because Layout::find looks up both kinds by name
    // and a name used twice would be ambiguous.
    std::set<std::string_view> names;
    for (const Field& f : layout->fields) {
      // `next` is the first byte not yet covered, so equality catches a gap as well as an overlap:
      // after a field of width 4 at position 1, the next must start at 5.
      EXPECT_EQ(f.position, next) << f.name;
      EXPECT_GT(f.width, 0) << f.name;
      EXPECT_TRUE(names.insert(f.name).second) << "named twice: " << f.name;
      // A name such as pos101 carries its own position, so a field that moves must be renamed with
      // it. The size test comes first so that f.name[3] exists.
      if (f.name.size() == 6 && f.name.starts_with("pos") && std::isdigit(static_cast<unsigned char>(f.name[3]))) {
        char expected[8];
        std::snprintf(expected, sizeof expected, "pos%03d", f.position);
        EXPECT_EQ(f.name, expected);
      }
      next += f.width;
    }
    // After the last field `next` stands one past the end, so next - 1 is the length covered.
    EXPECT_EQ(next - 1, layout->record_length);
    // Views lie over bytes the fields already cover, so they may overlap and leave gaps; they need
    // only stay inside the record.
    for (const Field& v : layout->views) {
      EXPECT_GE(v.position, 1);
      EXPECT_LE(v.position + v.width - 1, layout->record_length) << v.name;
      EXPECT_TRUE(names.insert(v.name).second) << "named twice: " << v.name;
    }

    const platform::FileDef* def = platform::find_file_def(layout->file_name);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(def, nullptr) << "not in the data dictionary";
    EXPECT_EQ(def->record_length, layout->record_length);
  }
}

// The opposite direction to the test above: it starts from the dictionary, so a file defined there
// without a layout is found too.
TEST(Layouts, EveryDictionaryFileHasALayoutAndItsKeysLieInTheRecord) {
  for (const platform::FileDef& def : platform::all_file_defs()) {
    SCOPED_TRACE(def.name);
    EXPECT_NE(find_layout(def.name), nullptr);
    ASSERT_FALSE(def.keys.empty());
    for (const platform::KeyDef& key : def.keys) {
      ASSERT_FALSE(key.segments.empty());
      for (const platform::KeySegment& s : key.segments) {
        EXPECT_GE(s.start, 1);
        EXPECT_GT(s.length, 0);
        EXPECT_LE(s.start + s.length - 1, def.record_length);
      }
    }
  }
  // Lookup ignores case in both tables, and the same entry comes back, not an equal copy.
  EXPECT_EQ(platform::find_file_def("moica?"), platform::find_file_def("MOICA?"));
  EXPECT_EQ(platform::find_file_def("MONSPOT"), nullptr);  // written directly, never indexed
  EXPECT_EQ(find_layout("mobctext"), &mobctext::layout);
}

TEST(Layouts, KeysOfTheDictionaryAreTheKeyFieldsTheProgramsSet) {
  auto segments = [](std::string_view file, size_t key) {
    std::vector<std::pair<int, int>> out;
    // Segments keep their dictionary order, which is the order in which they make up the key.
    for (const auto& s : platform::find_file_def(file)->keys.at(key).segments) out.emplace_back(s.start, s.length);
    return out;
  };
  using P = std::vector<std::pair<int, int>>;
  // MOINSERT key 0: client .. SR#, then the insertion date year, month, day,
  // never the order number, which BUYSLIPS writes while reading along key 0.
  EXPECT_EQ(segments("MOINSERT", 0), (P{{1, 29}, {34, 2}, {30, 2}, {32, 2}}));
  EXPECT_TRUE(platform::find_file_def("MOINSERT")->keys[0].duplicates);
  EXPECT_EQ(segments("MOINSERT", 2).front(), std::make_pair(1, 4));
  // The expected start comes from the layout constant, so moving the field without its key
  // segment, or the reverse, fails here.
  EXPECT_EQ(segments("MOPRTEXT", 1), (P{{moprtext::reservation_number.position, 5}}));
  EXPECT_EQ(segments("MOIOCTRL", 0), (P{{1, 34}}));
  EXPECT_EQ(segments("MOIOCTRL", 1), (P{{moioctrl::order_number.position, 5}}));
  EXPECT_EQ(segments("MOPUBL", 0), (P{{1, 4}, {5, 4}}));
  EXPECT_EQ(segments("ADIDX", 0), (P{{1, 8}}));
}

TEST(Fields, AssignmentPadsAndCutsAtTheWidthAndLeavesNeighboursAlone) {
  Record rec(client::layout);
  // Filling every byte with x makes any write outside the field visible.
  rec.set_whole(std::string(302, 'x'));
  rec.set(client::client_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD");  // 40 characters
  // The field is 32 wide, so of the 40 characters the 26 letters and the first six digits stay.
  EXPECT_EQ(rec.get(client::client_name), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  rec.set(client::client_name, "Acme");
  EXPECT_EQ(rec.get(client::client_name), "Acme" + std::string(28, ' '));
  EXPECT_EQ(rec.get(client::client_code), "xxxx");
  // substr counts from 0, so index 36 is position 37, the first byte after the name.
  EXPECT_EQ(rec.whole().substr(36, 1), "x");

  EXPECT_EQ(rec.view(client::client_name), rec.get(client::client_name));  // the same bytes, not copied
  EXPECT_EQ(rec.view(client::client_code), "xxxx");

  rec.blank();
  EXPECT_EQ(rec.whole(), std::string(302, ' '));
  EXPECT_TRUE(rec.is_blank(client::client_name));
  // Leading spaces do not make a field blank; one character at any place is enough.
  EXPECT_FALSE([&] {
    rec.set(client::client_name, "     A");
    return rec.is_blank(client::client_name);
  }());
}

TEST(Fields, NumbersAreReadFromTheirText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"     ", 0},    {"  7.5", 7.5},   {"7.5  ", 7.5}, {"12", 12},     {"-3.25", -3.25}, {"+4", 4},
      {" 1.2.3", 1.2}, {"12a45", 12},    {"abc", 0},     {".5", 0.5},    {"5.", 5},        {"-", 0},
      {"- 5", 0},      {"00100", 100},   {"", 0},        {" 1 2", 1},
  };
  // Leading spaces are skipped and reading stops at the first character that cannot continue the
  // number, so " 1.2.3" gives 1.2 and "- 5" gives 0. Text without a number is 0, not an error.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(numeric_value(c.text), c.value) << "'" << c.text << "'";

  Record rec(mbtype::layout);
  rec.set(mbtype::markup_percent, "  7.5");
  EXPECT_DOUBLE_EQ(rec.number(mbtype::markup_percent), 7.5);
  rec.set(mbtype::markup_percent, "");
  EXPECT_DOUBLE_EQ(rec.number(mbtype::markup_percent), 0);
}

TEST(Fields, SecondViewsShareTheBytesOfTheFieldsTheyCover) {
  Record rec(client::layout);
  const Field& alt001 = *client::layout.find("alt001");
  const Field& alt119 = *client::layout.find("alt119");
  const Field& pos101 = *client::layout.find("pos101");
  // The 18 a's fill positions 101 to 118, which puts "bb" at 119 and 120, exactly under alt119,
  // and the c's at 121 to 130.
  rec.set(pos101, std::string(18, 'a') + "bb" + std::string(10, 'c'));
  EXPECT_EQ(rec.get(alt119), "bb");
  rec.set(alt119, "ZZ");
  EXPECT_EQ(rec.get(pos101), std::string(18, 'a') + "ZZ" + std::string(10, 'c'));
  rec.set(client::client_code, "C001");
  EXPECT_EQ(rec.get(alt001).substr(0, 4), "C001");
  EXPECT_EQ(rec.get(alt001).size(), 100u);
}

// Literal positions are needed here because the coverage test would still pass if two neighbouring
// fields traded width.
TEST(Fields, TheSpotAndWorkFileFieldsSitWhereTheirProgramsReadThem) {
  EXPECT_EQ(mospot::client_code.position, 18);
  EXPECT_EQ(mospot::vendor_code.position, 34);
  EXPECT_EQ(apvendor::vendor_name.position, 5);
  EXPECT_EQ(moica::group.position, 9);
  EXPECT_EQ(moica::closing_year.position, 157);
  EXPECT_EQ(moinsert::order_number.position, 191);
  EXPECT_EQ(moparams::next_order_number.position, 595);
  EXPECT_EQ(insch::layout.record_length, 50);
  EXPECT_EQ(insch::sched_output.position, 38);
}

TEST(Fields, AdidxKeyListNumbersAreFourCharactersFromPosition40) {
  Record rec(adidx::layout);
  // Six groups of four characters, numbered from 1: the fourth is "  11".
  rec.set(adidx::key_list, "   2   1   4  11   4   0");
  EXPECT_EQ(adidx_key_number(rec, 1), 2);
  EXPECT_EQ(adidx_key_number(rec, 2), 1);
  EXPECT_EQ(adidx_key_number(rec, 4), 11);
  EXPECT_EQ(adidx_key_number(rec, 6), 0);
  EXPECT_EQ(adidx_key_number(rec, 80), 0);  // blank reads as 0
  // Number n starts at 40 + 4 * (n - 1), so number 80 starts at 356 and ends at 359.
  rec.set(Field{"k80", 356, 4}, "  77");
  EXPECT_EQ(adidx_key_number(rec, 80), 77);
}

}  // namespace
}  // namespace orbix
