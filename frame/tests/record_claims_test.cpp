// Claims of records between stations (frame/record_claims.h): a station holds
// every record it claimed until it releases them all, another station sees
// them held and cannot take them, and a claim file that cannot be made is an
// error naming the file.
#include "frame/record_claims.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/errors.h"
#include "testkit/support.h"

namespace orbix {
namespace {

namespace fs = std::filesystem;

RecordPlace at(int32_t position) { return RecordPlace{position, ""}; }

class RecordClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Frame* f : {&here_, &there_}) f->ctx.data_path = dir_.slash();
  }

  testkit::TempDir dir_{"orbix-claims"};
  Frame here_;   // this station
  Frame there_;  // another station on the same data directory
};

TEST_F(RecordClaimsTest, EveryClaimIsHeldUntilAllAreReleased) {
  RecordClaims mine(here_, "MOINSERT");
  RecordClaims theirs(there_, "MOINSERT");
  EXPECT_TRUE(mine.claim(at(3)));
  EXPECT_TRUE(mine.claim(at(7)));  // a second claim keeps the first
  EXPECT_TRUE(mine.claim(at(3)));  // held already: still this station's
  EXPECT_TRUE(fs::exists(dir_ / "MOINSERT.CLM"));

  EXPECT_FALSE(mine.claimed_elsewhere(at(3)));  // its own claim is not another's
  for (int32_t held : {3, 7}) {
    EXPECT_TRUE(theirs.claimed_elsewhere(at(held))) << held;
    EXPECT_FALSE(theirs.claim(at(held))) << held;
  }
  EXPECT_FALSE(theirs.claimed_elsewhere(at(5)));
  EXPECT_TRUE(theirs.claim(at(5)));
  EXPECT_TRUE(mine.claimed_elsewhere(at(5)));
  EXPECT_FALSE(mine.claim(at(5)));

  mine.release_all();
  EXPECT_FALSE(theirs.claimed_elsewhere(at(3)));
  EXPECT_FALSE(theirs.claimed_elsewhere(at(7)));
  EXPECT_TRUE(theirs.claim(at(3)));
  EXPECT_TRUE(theirs.claimed_elsewhere(at(5)) == false);  // its own
  EXPECT_TRUE(mine.claimed_elsewhere(at(3)));
  // After a release the same object claims again.
  EXPECT_TRUE(mine.claim(at(7)));
  EXPECT_TRUE(theirs.claimed_elsewhere(at(7)));
}

TEST_F(RecordClaimsTest, ClaimsOfOneFileDoNotHoldAnotherFilesRecords) {
  RecordClaims insertions(here_, "MOINSERT");
  RecordClaims texts(there_, "MOPRTEXT");
  EXPECT_TRUE(insertions.claim(at(1)));
  EXPECT_TRUE(texts.claim(at(1)));
  EXPECT_TRUE(fs::exists(dir_ / "MOPRTEXT.CLM"));
}

TEST_F(RecordClaimsTest, AClaimFileThatCannotBeMadeIsAnUnexpectedErrorNamingTheFile) {
  here_.ctx.data_path = (dir_ / "missing").string() + "/";
  RecordClaims claims(here_, "MOINSERT");
  for (const bool elsewhere : {false, true}) {
    try {
      elsewhere ? claims.claimed_elsewhere(at(1)) : claims.claim(at(1));
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), error_unexpected);
      EXPECT_EQ(e.detail().rfind("MOINSERT: ", 0), 0u) << e.detail();
      EXPECT_NE(e.detail().find("MOINSERT.CLM"), std::string::npos) << e.detail();
    }
  }
}

}  // namespace
}  // namespace orbix
