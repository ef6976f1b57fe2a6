// The picture engine: one table of exact cases per rule, holding the
// pictures of the suite's reports and status lines.
#include "frame/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame/errors.h"

namespace orbix {
namespace {

// Cuts or fills text to exactly width characters, the way a backslash field does, so that expected
// lines can be written without counting blanks.
std::string pad(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

TEST(Picture, TextFields) {
  EXPECT_EQ(format_picture("\\\\-\\\\-\\\\", {"06", "30", "89"}), "06-30-89");
  EXPECT_EQ(format_picture("\\  \\|", {"AB"}), "AB  |");
  EXPECT_EQ(format_picture("\\  \\|", {"ABCDEFG"}), "ABCD|");  // cut to the field
  EXPECT_EQ(format_picture("\\  \\|", {""}), "    |");
  EXPECT_EQ(format_picture("To: &.", {"the whole text"}), "To: the whole text.");
  // An ampersand takes its text at full length, with no padding. The empty text prints nothing but
  // still uses up the first ampersand, so "x" goes to the second.
  EXPECT_EQ(format_picture("& and &", {"", "x"}), " and x");
  // The first field is seven wide, so the eighth character of "05MAR90 " is cut off and the two
  // blanks in the result are the literal ones.
  EXPECT_EQ(format_picture("\\     \\  \\   \\", {"05MAR90 ", "14:05"}), "05MAR90  14:05");
  EXPECT_EQ(format_picture("a\\b", {}), "a\\b");  // a lone backslash is literal
  std::string bytes = "\xB3\xC4\xDA";            // code page 437 line drawing
  EXPECT_EQ(format_picture("&\xB3", {bytes}), bytes + "\xB3");
}

// A number is set to the right in a field as wide as all its picture characters, commas, point and
// dollar signs included: "##,###,###.##" is 13 wide, so 1,234.50 gets five blanks before it.
TEST(Picture, NumberFields) {
  EXPECT_EQ(format_picture("##,###,###.##", {1234.5}), "     1,234.50");
  // The dollar sign moves up to the first digit, and commas that would stand before that digit
  // become blanks.
  EXPECT_EQ(format_picture("$$#,###,###", {1234}), "     $1,234");
  EXPECT_EQ(format_picture("Page ####", {3}), "Page    3");
  EXPECT_EQ(format_picture("#,###,###,###", {1234567890}), "1,234,567,890");
  EXPECT_EQ(format_picture("#,###,###,###", {0}), "            0");
  EXPECT_EQ(format_picture("#.##%", {2.5}), "2.50%");
  EXPECT_EQ(format_picture("##.##%", {15}), "15.00%");
  EXPECT_EQ(format_picture("#######", {1500000}), "1500000");
  EXPECT_EQ(format_picture("###,###", {1234.56}), "  1,235");
  EXPECT_EQ(format_picture("##########.##", {1234.5}), "      1234.50");
  EXPECT_EQ(format_picture(".##", {0.5}), ".50");     // no integer position, no zero
  EXPECT_EQ(format_picture("##.##", {0.05}), " 0.05");
  EXPECT_EQ(format_picture("##", {0.4}), " 0");
  EXPECT_EQ(format_picture("$$#,###,###", {0}), "         $0");
  // A second $$ starts a new field even with no literal between the two, so each value gets its
  // own 14 characters.
  EXPECT_EQ(format_picture("$$#,###,###.##$$#,###,###.##", {12.5, 100}), "        $12.50       $100.00");
  // A number too wide for its field is printed in full after a percent sign, so no digit is lost.
  EXPECT_EQ(format_picture("#####", {123456789LL}), "%123456789");
  EXPECT_EQ(format_picture("#####", {static_cast<short>(-7)}), "   -7");
  // The largest unsigned 64-bit value has to stay an integer all the way: as a double it would
  // become 18446744073709551616.
  EXPECT_EQ(format_picture("####################", {18446744073709551615ULL}), "18446744073709551615");
  // a point or comma that no # follows is literal
  EXPECT_EQ(format_picture("Ad No. ##", {7}), "Ad No.  7");
  EXPECT_EQ(format_picture("##.", {5}), " 5.");
  EXPECT_EQ(format_picture("##, ##", {1, 2}), " 1,  2");
  // A field has at most one point, so the second ".##" starts a field of its own. It has no
  // integer position and prints 0.25 as ".25".
  EXPECT_EQ(format_picture("##.##.##", {1.5, 0.25}), " 1.50.25");
}

TEST(Picture, RoundingHalfAwayFromZero) {
  // Rounding goes by the decimal number as written: the stored double is slightly less than 2.675,
  // and rounding its exact value would give 2.67.
  EXPECT_EQ(format_picture("#.##", {2.675}), "2.68");  // the double below 2.675
  EXPECT_EQ(format_picture("#.##", {2.665}), "2.67");
  EXPECT_EQ(format_picture("#.##", {1.005}), "1.01");
  EXPECT_EQ(format_picture("##.##", {-2.675}), "-2.68");
  EXPECT_EQ(format_picture("#.##", {0.005}), "0.01");
  // The value is rounded once, straight to two places. Going through three places would turn
  // 0.0049 into 0.005 and then 0.01.
  EXPECT_EQ(format_picture("#.##", {0.0049}), "0.00");
  EXPECT_EQ(format_picture("###", {99.5}), "100");
  // The width is judged after rounding: 9.96 becomes 10.0, which needs one more digit than the
  // field has.
  EXPECT_EQ(format_picture("#.#", {9.96}), "%10.0");
  EXPECT_EQ(format_picture("##.##", {0.1 + 0.2}), " 0.30");
  // a value that rounds to zero shows no minus sign
  EXPECT_EQ(format_picture("##.##", {-0.001}), " 0.00");
  EXPECT_EQ(format_picture("#.##", {PictureValue::amount("-0.00")}), "0.00");
  // amount texts are taken exactly as decimal numbers
  EXPECT_EQ(format_picture("#.##", {PictureValue::amount("  2.675")}), "2.68");
  EXPECT_EQ(format_picture("##,###,###.##", {PictureValue::amount("1234567.125")}), " 1,234,567.13");
  // An amount text that is not a number counts as zero and raises no error, and so does the empty
  // text below.
  EXPECT_EQ(format_picture("#.##", {PictureValue::amount("OVERFLOW")}), "0.00");
  EXPECT_EQ(format_picture("####", {PictureValue::amount("")}), "   0");
}

TEST(Picture, MinusSignAndNumbersTooWide) {
  EXPECT_EQ(format_picture("###", {-12}), "-12");
  EXPECT_EQ(format_picture("###", {-123}), "%-123");  // the sign needs its own position
  // The minus sign goes before the dollar sign, and both move up to the first digit.
  EXPECT_EQ(format_picture("$$#,###,###", {-1234}), "    -$1,234");
  EXPECT_EQ(format_picture("###x", {1234}), "%1234x");  // the rest moves right
  EXPECT_EQ(format_picture("###.##|", {1234.567}), "%1234.57|");
  EXPECT_EQ(format_picture("###,###", {1500000}), "%1,500,000");
  // The rounding carries into a seventh digit, so the value no longer fits and the commas are set
  // for the rounded number.
  EXPECT_EQ(format_picture("###,###", {999999.6}), "%1,000,000");
  EXPECT_EQ(format_picture("Page ##", {123}), "Page %123");
  // Very large and very small values are written out in digits, never with an exponent.
  EXPECT_EQ(format_picture("#", {1e20}), "%100000000000000000000");
  EXPECT_EQ(format_picture("##.##", {1e-7}), " 0.00");
}

// An underscore makes the next character literal and is itself dropped. At the end of the picture
// there is nothing to escape, so it prints as it stands.
TEST(Picture, EscapesAndLiterals) {
  EXPECT_EQ(format_picture("      _*_*_* Total Listed _*_*_*     #,###,###,###.##", {1234.5}),
            "      *** Total Listed ***             1,234.50");
  EXPECT_EQ(format_picture("  \\                        \\ Ad _#  ", {"DAILY NEWS"}),
            "  " + pad("DAILY NEWS", 26) + " Ad #  ");
  // With the first backslash escaped, the second has no partner and is literal too, so the picture
  // has no field at all.
  EXPECT_EQ(format_picture("_\\  \\_&", {}), "\\  \\&");
  EXPECT_EQ(format_picture("100_%", {}), "100%");
  EXPECT_EQ(format_picture("end_", {}), "end_");
  EXPECT_EQ(format_picture("   Total times:      ####x   Times ", {12}), "   Total times:        12x   Times ");
  // A dollar sign belongs to a number field only when a # follows; here both groups are plain
  // text.
  EXPECT_EQ(format_picture("$5 and $$", {}), "$5 and $$");
}

// When the values run out, output stops just before the next field that needs one. When values are
// left at the end of the picture, it starts again from its beginning.
TEST(Picture, ValuesRunningOutAndReuse) {
  EXPECT_EQ(format_picture("\\\\-\\\\-\\\\", {"06", "30"}), "06-30-");
  EXPECT_EQ(format_picture("A # B # C", {}), "A ");
  EXPECT_EQ(format_picture("A # B # C", {1}), "A 1 B ");
  EXPECT_EQ(format_picture("A # B # C", {1, 2}), "A 1 B 2 C");
  // After "A 1 B 2 C" the third value restarts the picture with nothing put in between, and the
  // line then stops before the second field.
  EXPECT_EQ(format_picture("A # B # C", {1, 2, 3}), "A 1 B 2 CA 3 B ");
  EXPECT_EQ(format_picture("\\     \\|", {"ONE", "TWO"}), "ONE    |TWO    |");
  EXPECT_EQ(format_picture("plain line", {}), "plain line");
  std::vector<PictureValue> months{1234.56, 0, 1500000};
  EXPECT_EQ(format_picture("###,###|", months), "  1,235|      0|%1,500,000|");
}

TEST(Picture, LinesOfTheReports) {
  EXPECT_EQ(format_picture("   #####    #####    ####        #####    ###,###,###.##      ###,###,###.##   ",
                           {12, 3, 4, 25, 1234.5, 98765.43}),
            "      12        3       4           25          1,234.50           98,765.43   ");
  EXPECT_EQ(format_picture("                  \\  \\   \\          \\   \\  \\   \\  \\   \\   \\-\\\\                 ",
                           {"C001", "MT", "V001", "P001", "06-30", "89"}),
            "                  C001   MT             V001   P001   06-30-89                 ");
  EXPECT_EQ(format_picture("      \\      \\ \\               \\ \\               \\ \\\\ \\   \\  ###  ##########.##",
                           {"06-30-89", "06-30-89", "FULL PAGE", "4C", "BLEED", 2, PictureValue::amount("1234.5")}),
            "      06-30-89 06-30-89          FULL PAGE         4C BLEED    2        1234.50");
  // The 19-character text field is followed directly by the dollar field, so the blanks before
  // $2,500 are that field's own padding.
  EXPECT_EQ(format_picture("Tot: \\                 \\$$#,###,###", {"Client", 2500.4}),
            "Tot: " + pad("Client", 19) + "     $2,500");
  EXPECT_EQ(format_picture(" Client:   \\                              \\          Commission:         ##.##%",
                           {"ACME FOODS", 15}),
            " Client:   " + pad("ACME FOODS", 32) + "          Commission:         15.00%");
}

TEST(Picture, WrongKindOfValueIsAnError) {
  EXPECT_THROW(format_picture("####", {"12"}), RuntimeError);
  EXPECT_THROW(format_picture("\\  \\", {12}), RuntimeError);
  EXPECT_THROW(format_picture("&", {1.5}), RuntimeError);
  // A picture without fields can never use up a value, so starting it again would go on forever; a
  // value given to it is an error instead.
  EXPECT_THROW(format_picture("no fields", {1}), RuntimeError);
  try {
    format_picture("Page ####", {"x"});
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error_unexpected);
    // The message quotes the field that refused the value, "####", and not the whole picture.
    EXPECT_NE(std::string(e.detail()).find("\"####\" takes a number"), std::string::npos) << e.detail();
  }
}

// A picture read once serves line after line, as a copy too, and says the
// same as format_picture with the same text.
// On the screen a number too wide for its field is shown whole, in the
// blanks to its left, and the rest of the row stays where it was while it can.
TEST(Picture, NumbersTooWideOnTheScreenTakeTheBlanksToTheirLeft) {
  const Picture row("RECORDS   #####    ###,###.##  END ");
  struct Case {
    std::vector<PictureValue> values;
    std::string shown;
  } cases[] = {
      {{12, 1.5}, "RECORDS      12          1.50  END "},        // fits: as printed
      {{260493, 1.5}, "RECORDS  260493          1.50  END "},    // one blank taken
      {{12345678, 1.5}, "RECORDS 12345678          1.50  END"},   // one blank kept; the rest moves, the end gives
      {{12, 1234567.25}, "RECORDS      12  1,234,567.25  END "},
      {{-123456, 1.5}, "RECORDS -123456          1.50  END "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row.format_for_screen(c.values), c.shown);
    EXPECT_EQ(row.format_for_screen(c.values).size(), row.text().size());
  }
  // At the start of a row there is no text to keep apart from; a printed
  // line keeps its overflow mark.
  EXPECT_EQ(Picture("  ###|").format_for_screen({12345}), "12345|");
  EXPECT_EQ(Picture("  ###|").format({12345}), "  %12345|");
  // No blanks to take anywhere: the row grows.
  EXPECT_EQ(Picture("x###y").format_for_screen({12345}), "x12345y");
}

// A picture read once serves line after line, as a copy too, and says the
// same as format_picture with the same text.
TEST(Picture, CompiledOnceUsedForEveryLine) {
  const std::string text = "  _*\\  \\ ##,###.## _# & end";
  Picture made(text);
  const Picture copy = made;
  // The original is replaced while the copy lives on, so the copy must not depend on any text or
  // fields that made held.
  made = Picture("other ####");
  EXPECT_EQ(made.format({7}), "other    7");
  EXPECT_EQ(copy.text(), text);
  for (double n : {0.0, -1.005, 1234.5, 123456.0}) {
    const std::vector<PictureValue> values{"AB", n, "whole"};
    EXPECT_EQ(copy.format(values), format_picture(text, values)) << n;
  }
  // "CD" is left over after the first pass and restarts the picture: it fills the four-character
  // field, the literal blank follows, and output stops at the number field.
  EXPECT_EQ(copy.format({"AB", 1, "x", "CD"}), "  *AB        1.00 # x end  *CD   ");
  EXPECT_EQ(Picture("").format({}), "");
  EXPECT_THROW(Picture("no fields").format({1}), RuntimeError);
  try {
    copy.format({"AB", "12"});
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.detail()).find("\"##,###.##\" takes a number"), std::string::npos) << e.detail();
  }
}

// A text made for the call is kept by its value, in a copy of it too; one
// given as a view fills the line from where it is. format_to replaces what
// its buffer held.
TEST(Picture, ValuesKeepTheTextsMadeForThem) {
  std::vector<PictureValue> values{std::string("made ") + "for the call", PictureValue(std::string(20, 'x'))};
  const std::vector<PictureValue> copies = values;
  values.clear();
  EXPECT_EQ(format_picture("& \\   \\", copies), "made for the call xxxxx");
  const std::string held = "held text";
  const std::string_view view = held;
  std::string line = "an earlier line, longer than the next";
  Picture("[&|&]").format_to(line, {view.substr(5), held});
  EXPECT_EQ(line, "[text|held text]");
}

// A line filled in place at the picture's fixed places holds what format
// gives, and a number is refused where format marks or moves it.
TEST(Picture, FixedPlacesAndNumbersFilledInPlace) {
  const Picture line("  \\\\ _#### x ##.## &|");
  const std::vector<Picture::Place> places = line.fixed_places();
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].column, 2u);
  EXPECT_EQ(places[0].width, 2u);
  EXPECT_EQ(places[1].column, 6u);  // "_#" is one literal character
  EXPECT_TRUE(places[1].number);
  EXPECT_EQ(places[1].width, 3u);
  EXPECT_EQ(places[2].column, 12u);
  EXPECT_EQ(places[2].decimals, 2);
  EXPECT_TRUE(places[3].whole);
  EXPECT_EQ(places[3].column, 18u);
  EXPECT_FALSE(Picture("#,###").fixed_places()[0].plain);
  EXPECT_FALSE(Picture("$$###").fixed_places()[0].plain);
  EXPECT_EQ(Picture("\\\\ # \\  \\").fixed_places().back().column, 5u);

  std::vector<double> values = {0.0,  -0.0,  0.004, 0.005,  -0.005, 2.675,   1.005,  9.995,  99.5,    -99.5,
                                999.4, 999.5, -99.4, 1e-7,   1e15,   1e20,    -1e20,  0.1 + 0.2, 123456.785,
                                5e-324, 1.7e308, 12.0,  -12.0,  3.0 * 123.45, 7 * 0.35, 1.0 / 3.0};
  // Amounts as the closing list reckons them: times by a rate of two decimals.
  for (int times = 1; times <= 40; ++times) {
    for (int cents = 0; cents < 100000; cents += 997) values.push_back(times * (cents / 100.0));
  }
  for (const char* text : {"###", "#", "##.##", "##########.##", ".##", "#.#", "####"}) {
    const Picture picture(text);
    const Picture::Place place = picture.fixed_places().at(0);
    for (double v : values) {
      const std::string formatted = picture.format({v});
      std::string filled(place.width, '?');
      const bool fits = Picture::fill_number(filled.data(), place, v);
      EXPECT_EQ(fits, formatted.size() == place.width && formatted[0] != '%') << text << " " << v;
      if (fits) {
        EXPECT_EQ(filled, formatted) << text << " " << v;
      }
    }
  }
  // What it does not fill.
  char at[16];
  const Picture::Place amount = Picture("##.##").fixed_places()[0];
  EXPECT_FALSE(Picture::fill_number(at, amount, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Picture::fill_number(at, amount, std::nan("")));
  EXPECT_FALSE(Picture::fill_number(at, Picture("#,###").fixed_places()[0], 1.0));
  EXPECT_FALSE(Picture::fill_number(at, Picture("\\\\").fixed_places()[0], 1.0));
}

}  // namespace
}  // namespace orbix
