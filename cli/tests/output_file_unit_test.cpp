// The file the orbix command writes, through its own interface: bytes of
// every size come out whole and in order, the name it is written under until
// it is put in place, the permission bits of a new file, a pipe written
// straight into, and a socket refused by name.
#include "cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "testkit/support.h"

namespace orbix::cli {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;

TEST(OutputFileUnit, BytesOfEverySizeComeOutWholeAndInOrder) {
  const testkit::TempDir dir("output-file-unit");
  std::string expected;
  {
    OutputFile out((dir / "big.txt").string());
    EXPECT_EQ(fs::path(out.path()).parent_path(), dir.path());
    EXPECT_EQ(fs::path(out.path()).filename().string().rfind(".big.txt.", 0), 0u) << out.path();
    // Single characters, short pieces, a piece the size of the buffer and
    // one larger, and more pieces after it.
    for (int n = 0; n < 70000; ++n) {
      out.stream() << static_cast<char>('a' + n % 26);
      expected += static_cast<char>('a' + n % 26);
    }
    for (size_t size : {size_t{10}, size_t{1} << 16, (size_t{1} << 16) + 7, size_t{3}, size_t{200000}}) {
      const std::string piece(size, static_cast<char>('0' + size % 10));
      out.stream() << piece;
      expected += piece;
    }
    out.stream() << "end\n";
    expected += "end\n";
    EXPECT_FALSE(fs::exists(dir / "big.txt")) << "not in place before commit";
    out.commit();
  }
  EXPECT_EQ(read_file(dir / "big.txt"), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OutputFileUnit, ANewFileGetsTheBitsTheUmaskLeavesAnOldOneKeepsItsOwn) {
  const testkit::TempDir dir("output-file-unit");
  const mode_t old_mask = ::umask(002);
  {
    OutputFile out((dir / "new.txt").string());
    out.stream() << "x";
    out.commit();
  }
  ::umask(old_mask);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                fs::perms::others_read);
  // Written again: the new bytes in its place, its bits as they were.
  fs::permissions(dir / "new.txt", fs::perms::owner_read | fs::perms::owner_write);
  {
    OutputFile out((dir / "new.txt").string());
    out.stream() << "again";
    out.commit();
  }
  EXPECT_EQ(read_file(dir / "new.txt"), "again");
  EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(OutputFileUnit, NotCommittedLeavesNothing) {
  const testkit::TempDir dir("output-file-unit");
  {
    OutputFile out((dir / "gone.txt").string());
    out.stream() << "half";
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(OutputFileUnit, APipeIsWrittenStraightInto) {
  const testkit::TempDir dir("output-file-unit");
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = read_file(fifo); });
  {
    OutputFile out(fifo);
    EXPECT_EQ(out.path(), fifo);
    out.stream() << "through the pipe\n";
    out.commit();
  }
  reader.join();
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OutputFileUnit, ASocketOrNoNameIsRefusedInWords) {
  const testkit::TempDir dir("output-file-unit");
  const std::string path = (dir / "sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  try {
    OutputFile out(path);
    ADD_FAILURE() << "a socket was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ("cannot write " + path + ": it is neither a file nor a pipe nor a character device").c_str());
  }
  ::close(fd);
  try {
    OutputFile out("");
    ADD_FAILURE() << "no name was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no file name given to write");
  }
  try {
    OutputFile out((dir / "missing" / "x.csv").string());
    ADD_FAILURE() << "a missing directory was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot make a new file in " + (dir / "missing").string() + " for ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace orbix::cli
