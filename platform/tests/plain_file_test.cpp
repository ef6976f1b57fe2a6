// Files of the suite opened as plain files only: what is found under the
// name decides, as the table of platform/plain_file.h says, and nothing
// planted there can make an open or a read wait.
#include "platform/plain_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testkit/support.h"

namespace orbix::platform {
namespace {

namespace fs = std::filesystem;

using ::orbix::testkit::read_file;
using ::orbix::testkit::write_file;

// Plants one entry of each kind in a temporary directory of its own and checks what opening,
// reading or asking about each name gives. A PlainFile tells the outcome: a descriptor, an errno
// in `error`, or in `found` the type of the thing that was refused. Nothing holds the other end of
// the FIFO, so an open that waited would hang the test instead of failing it. The links lead to
// the plain file, to nothing, to the FIFO and to themselves, which tells a refused link from a
// followed one.
class PlainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(at("plain"), "plain text");
    fs::create_symlink(at("plain"), at("link"));
    fs::create_symlink(at("nowhere"), at("dangling"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    fs::create_directories(at("dir"));
    fs::create_symlink(at("fifo"), at("link-to-fifo"));
    fs::create_symlink(at("loop"), at("loop"));
  }
  std::string at(const std::string& name) const { return dir_.slash() + name; }

  testkit::TempDir dir_{"plain_file"};
};

TEST_F(PlainFileTest, WhatIsFoundUnderTheNameDecides) {
  const struct {
    const char* name;
    int flags;
    bool follow;
    bool opened;
    // At most one of `error` and `found` is set in a row: `error` when the system gave the reason,
    // `found` when something was there but of the wrong type.
    int error;
    mode_t found;
    const char* why;
  } cases[] = {
      {"plain", O_RDONLY, false, true, 0, 0, ""},
      {"missing", O_RDONLY, false, false, ENOENT, 0, "No such file or directory"},
      {"made", O_WRONLY | O_CREAT, false, true, 0, 0, ""},
      {"link", O_RDONLY, false, false, 0, S_IFLNK, "is a symbolic link, which is not followed"},
      {"dangling", O_WRONLY | O_CREAT, false, false, 0, S_IFLNK, "is a symbolic link, which is not followed"},
      {"fifo", O_RDONLY, false, false, 0, S_IFIFO, "is a FIFO (named pipe), not a plain file"},
      {"fifo", O_WRONLY, false, false, 0, S_IFIFO, "is a FIFO (named pipe), not a plain file"},
      {"dir", O_RDONLY, false, false, 0, S_IFDIR, "is a directory, not a plain file"},
      {"link", O_RDONLY, true, true, 0, 0, ""},
      {"link-to-fifo", O_RDONLY, true, false, 0, S_IFIFO, "is a FIFO (named pipe), not a plain file"},
      {"loop", O_RDONLY, true, false, ELOOP, 0, "is a symbolic link, which is not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? ", links followed" : ""));
    // The mode 0644 matters only for the rows with O_CREAT. In the "dangling" row a followed link
    // would have created "nowhere" instead of being refused.
    const PlainFile file = open_plain_file(at(c.name), c.flags, 0644, c.follow);
    EXPECT_EQ(file.ok(), c.opened);
    // A non-blocking open of a FIFO for writing fails with ENXIO when nobody reads it; the
    // O_WRONLY row still wants error 0, with the FIFO told through `found`.
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.found & S_IFMT, c.found);
    // A missing file and a link loop are errors, not refusals, so refused() stays false for them.
    EXPECT_EQ(file.refused(), c.found != 0);
    EXPECT_EQ(file.ok() ? "" : file.why(), c.why);
    if (file.ok()) {
      // O_NONBLOCK keeps an open from waiting at a FIFO, but a caller must get a descriptor
      // without it.
      EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
      EXPECT_NE(::fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0) << "not closed on exec";
      ::close(file.fd);
    }
  }
  EXPECT_TRUE(fs::is_regular_file(at("made")));
  EXPECT_EQ(read_file(at("plain")), "plain text");
}

TEST_F(PlainFileTest, MessageNamesWhatAndWhere) {
  // The name shown is the one passed to message(), not the path opened. A refusal reads on as a
  // sentence, while a system error follows a colon.
  EXPECT_EQ(open_plain_file(at("fifo"), O_RDONLY).message("the index part", "/d/X.IDX"),
            "the index part /d/X.IDX is a FIFO (named pipe), not a plain file");
  EXPECT_EQ(open_plain_file(at("link"), O_RDONLY).message("the context file", "/d/C"),
            "the context file /d/C is a symbolic link, which is not followed");
  EXPECT_EQ(open_plain_file(at("missing"), O_RDONLY).message("the report file", "/d/R"),
            "the report file /d/R: No such file or directory");
}

TEST_F(PlainFileTest, ReadReadsAPlainFileWholeAndRefusesTheRest) {
  // Starts with other text so that a read which appended instead of replacing would show.
  std::string text = "before";
  PlainFile file;
  EXPECT_TRUE(read_plain_file(at("plain"), text, file));
  EXPECT_EQ(text, "plain text");
  EXPECT_EQ(file.fd, -1) << "the descriptor was kept";
  // Long enough that a reader which stopped after one small buffer would return a shorter text.
  const std::string big(200000, 'b');
  write_file(at("big"), big);
  EXPECT_TRUE(read_plain_file(at("big"), text, file));
  EXPECT_EQ(text, big);
  EXPECT_FALSE(read_plain_file(at("missing"), text, file));
  EXPECT_EQ(file.error, ENOENT);
  // A failed read empties the text, so the 200000 bytes of the read before cannot be mistaken for
  // this file's content.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(read_plain_file(at("fifo"), text, file));
  EXPECT_TRUE(file.refused());
  EXPECT_FALSE(read_plain_file(at("link"), text, file));
  // The last argument allows links to be followed; without it the same name was refused just
  // above.
  EXPECT_TRUE(read_plain_file(at("link"), text, file, true));
  EXPECT_EQ(text, "plain text");
}

TEST_F(PlainFileTest, ProblemIsSaidOnlyForWhatIsNoPlainFile) {
  EXPECT_EQ(plain_file_problem(at("plain")), "");
  // A missing file is no problem here, so an empty answer does not mean that the file exists.
  EXPECT_EQ(plain_file_problem(at("missing")), "");
  EXPECT_EQ(plain_file_problem(at("link")), "is a symbolic link, which is not followed");
  EXPECT_EQ(plain_file_problem(at("fifo")), "is a FIFO (named pipe), not a plain file");
  EXPECT_EQ(plain_file_problem(at("dir")), "is a directory, not a plain file");
  EXPECT_EQ(plain_file_problem("/dev/null"), "is a character device, not a plain file");
}

TEST(FileKind, NamesEveryKind) {
  const struct {
    mode_t mode;
    const char* kind;
  } cases[] = {
      {S_IFREG, "a plain file"},       {S_IFDIR, "a directory"},    {S_IFIFO, "a FIFO (named pipe)"},
      {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"}, {S_IFSOCK, "a socket"},
      {S_IFLNK, "a symbolic link"},    {0, "not a file of a known kind"},
  };
  // The permission bits are added to show that only the type bits decide: 0 | 0644 has no type and
  // so is of no known kind.
  for (const auto& c : cases) EXPECT_EQ(file_kind(c.mode | 0644), c.kind) << c.kind;
}

}  // namespace
}  // namespace orbix::platform
