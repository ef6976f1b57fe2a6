// BUYSLIPS beside other stations at the moments that decide: each station a
// real process on one data directory, stopped where the test needs it by a
// printer that is not read (a FIFO) or by the test holding the write lock of
// a file the station is about to write. There the test plays the other
// station: it changes a record, or runs a second station to its end.
//
//   moment                                       what must happen
//   -------------------------------------------  --------------------------------------------
//   an order closed, the run going on            its claim is released: another station
//                                                reprints that order at once
//   an insertion of the open order changed       it is not printed nor numbered; the next
//   between its read and its numbering           run takes it; the give-up is counted
//   the first insertion of a new order changed   the number drawn goes to the next new order
//   after its number was drawn                   (no gap in the numbers)
#include "orders/buyslips.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cli/csv.h"
#include "cli/data_tool.h"
#include "frame/file_access.h"
#include "frame/layouts.h"
#include "testkit/golden.h"
#include "testkit/order_set.h"
#include "testkit/stations.h"
#include "testkit/support.h"

namespace orbix::orders {
namespace {

namespace tk = orbix::testkit;

const std::vector<std::string> fixture_files = {"CLIENT", "ADVENDOR", "MOPUBL",   "MOCAMP",   "MOPROD",  "MOSPACE",
                                                "MOCOLORS", "MOPARAMS", "MOPRTEXT", "MOINSERT", "MOIOCTRL"};

std::string selection(const std::string& client, const std::string& order = "") {
  std::string s(40, ' ');
  s.replace(0, 6, "123126");
  s.replace(19, client.size(), client);
  s.replace(35, order.size(), order);
  return s;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The whole-file write lock of a data part, taken as a station's record
// manager takes it for a write, so that a station that is to write the file
// waits for the test.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) throw std::runtime_error("cannot lock " + path);
  }
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  // Whether a process waits for this lock (the kernel's list of locks marks
  // a waiting request with "->"), for at most 60 seconds.
  bool someone_waits() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (int i = 0; i < 60000; ++i) {
      std::ifstream locks("/proc/locks");
      std::string line;
      while (std::getline(locks, line)) {
        if (line.find("->") == std::string::npos) continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
          if (word.size() > inode.size() && word.compare(word.size() - inode.size(), inode.size(), inode) == 0)
            return true;
        }
      }
      ::usleep(1000);
    }
    return false;
  }

 private:
  std::string path_;
  int fd_;
};

class BuyslipsAtTheMoment : public ::testing::Test {
 protected:
  void load(int groups, int per_group) {
    std::filesystem::create_directories(root_ / "data");
    data_ = cli::DataOptions{.data_path = data_dir(), .station_suffix = "001"};
    tk::load_order_set(data_,
                       {.orders = groups,
                        .insertions = per_group,
                        .ad_number = [](int n, int i) { return ad(n, i); },
                        .first_day = 1},
                       fixture_files, "orders/tests/fixtures");
  }
  // A unique ad number per insertion: its order (group) and place in it.
  static std::string ad(int group, int i) {
    std::string text = "A" + five_digits(group).substr(1);
    text += std::to_string(i);
    return text;
  }
  std::string data_dir() const { return (root_ / "data").string() + "/"; }

  pid_t start(const std::string& station, const std::string& printer, const std::string& sel,
              const std::string& screen = "") {
    return tk::start_station({.program = "BUYSLIPS",
                              .station = station,
                              .data_dir = (root_ / "data").string(),
                              .work_dir = root_.string(),
                              .selection = sel,
                              .keys = "<wait><Enter>",
                              .printer = printer,
                              .screen = screen});
  }
  static void expect_normal_end(pid_t pid) {
    const int status = tk::wait_station(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // Every insertion on file: ad number -> order number ("" = none).
  std::map<std::string, std::string> numbers_on_file() {
    std::ostringstream out;
    cli::export_csv(data_, "MOINSERT", out);
    const auto rows = cli::parse_csv(out.str());
    const auto& head = rows.at(0).cells;
    auto col = [&](const char* name) {
      return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    std::map<std::string, std::string> numbers;
    for (size_t r = 1; r < rows.size(); ++r) numbers[rows[r].cells.at(col("ad_number"))] = rows[r].cells.at(col("order_number"));
    return numbers;
  }
  std::set<std::string> control_numbers() {
    std::ostringstream out;
    cli::export_csv(data_, "MOIOCTRL", out);
    std::set<std::string> numbers;
    const auto rows = cli::parse_csv(out.str());
    for (size_t r = 1; r < rows.size(); ++r) numbers.insert(rows[r].cells.at(5));
    return numbers;
  }
  std::string next_number() {
    std::ostringstream out;
    cli::export_csv(data_, "MOPARAMS", out);
    const auto rows = cli::parse_csv(out.str());
    const auto& head = rows.at(0).cells;
    return rows.at(1).cells.at(
        static_cast<size_t>(std::find(head.begin(), head.end(), "next_order_number") - head.begin()));
  }
  // The last screen of a station's screen log.
  static std::vector<std::string> last_screen(const std::string& log) {
    const std::vector<tk::Snapshot> shots = tk::snapshots(tk::read_file(log));
    return shots.empty() ? std::vector<std::string>(25) : shots.back().lines;
  }

  tk::TempDir root_{"buyslips-moment"};
  cli::DataOptions data_;
};

// Station 001 has closed its first order and is held printing a later one;
// station 002 asks for the first order again by its number and prints it
// while 001 is still running.
TEST_F(BuyslipsAtTheMoment, AnOrderClosedIsAtOnceAnotherStationsToReprint) {
  load(30, 2);
  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", held.path(), selection("C001"));
  ASSERT_GT(first, 0);
  // The second order has started printing: the first is closed.
  while (held.text().find("Order number:      P301") == std::string::npos) {
    ASSERT_TRUE(held.read_at_least(held.text().size() + 1)) << held.text();
  }
  const std::string second_printer = (root_ / "lpt002.prn").string();
  const pid_t second = start("002", second_printer, selection("C001", "00300"));
  ASSERT_GT(second, 0);
  expect_normal_end(second);
  const std::string reprint = tk::read_file(second_printer);
  EXPECT_EQ(count(reprint, "Space:"), 2) << reprint;
  EXPECT_NE(reprint.find(ad(1, 0)), std::string::npos) << reprint;
  EXPECT_NE(reprint.find(ad(1, 1)), std::string::npos) << reprint;

  held.drain();
  expect_normal_end(first);
  EXPECT_EQ(count(held.text(), "Space:"), 60);
  EXPECT_EQ(control_numbers().size(), 30u);
}

// Station 001 is held printing; the test takes the write lock of MOINSERT,
// lets it go on, and once it waits to number the next insertion of its open
// order, changes that insertion on file (as a program that claims nothing
// would). The insertion is neither numbered nor printed, the give-up is on
// the screen and counted on the status row, and the next run prints it.
TEST_F(BuyslipsAtTheMoment, AnInsertionOfTheOpenOrderChangedBeforeItIsNumberedIsLeftForTheNextRun) {
  // The printer takes a station's output 64 KB at a time: the station is
  // held in the middle of the fifth order, which is open, with more of its
  // insertions to come.
  const int groups = 12, per_group = 30;
  load(groups, per_group);
  // The test's own access to MOINSERT, opened before the lock (an open waits for it too).
  Frame f;
  f.ctx.data_path = data_dir();
  FileAccess ins(f, moinsert::layout);
  ASSERT_EQ(ins.open(), 0);

  const std::string screen = (root_ / "screen001.log").string();
  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", held.path(), selection("C001"), screen);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(1));
  std::string changed_ad;
  {
    WriteLock lock(data_dir() + "MOINSERT.DAT");
    std::thread reader([&] { held.drain(); });
    const bool waits = lock.someone_waits();
    if (waits) {
      // The insertion it is about to number: the first without a number.
      ins.rec.blank();
      int status = ins.get_first(0);
      while (status == 0 && !ins.rec.is_blank(moinsert::order_number)) status = ins.get_next(0);
      RecordPlace place;
      if (status == 0 && ins.get_position(place) == 0) {
        changed_ad = trimmed(ins.rec.get(moinsert::ad_number));
        const off_t at = static_cast<off_t>(place.position - 1) * moinsert::layout.record_length;
        std::string on_disk(static_cast<size_t>(moinsert::layout.record_length), '\0');
        EXPECT_EQ(::pread(lock.fd(), on_disk.data(), on_disk.size(), at), static_cast<ssize_t>(on_disk.size()));
        EXPECT_EQ(on_disk, ins.rec.bytes());
        std::string caption = "CHANGED AT ANOTHER STATION";
        caption.resize(static_cast<size_t>(moinsert::caption.width), ' ');
        EXPECT_EQ(::pwrite(lock.fd(), caption.data(), caption.size(), at + moinsert::caption.position - 1),
                  static_cast<ssize_t>(caption.size()));
      }
    }
    lock.release();
    reader.join();
    ASSERT_TRUE(waits) << "station 001 never came to number an insertion";
  }
  expect_normal_end(first);
  ASSERT_FALSE(changed_ad.empty());
  // ad(group, i): held in the middle of that group's open order.
  const int group = std::stoi(changed_ad.substr(1, 4));
  ASSERT_NE(changed_ad.substr(5), "0") << "the changed insertion opens its order: held at the wrong moment";
  const std::string its_order = five_digits(299 + group);
  EXPECT_EQ(count(held.text(), "Space:"), groups * per_group - 1);
  EXPECT_EQ(held.text().find(changed_ad), std::string::npos) << "the changed insertion was printed";
  EXPECT_EQ(held.text().find("CHANGED AT ANOTHER"), std::string::npos);
  EXPECT_EQ(trimmed(last_screen(screen).at(unwritten_row - 1)),
            "       1  write(s) given up: changed at another station meanwhile")
      << tk::read_file(screen);
  EXPECT_NE(tk::read_file(screen).find(unnumbered_message(its_order).substr(0, 79)), std::string::npos) << its_order;
  for (const auto& [ad_number, number] : numbers_on_file()) {
    EXPECT_EQ(number, ad_number == changed_ad ? "" : five_digits(299 + std::stoi(ad_number.substr(1, 4))))
        << ad_number;
  }

  // The next run takes it, on an order of its own.
  const std::string printer = (root_ / "lpt002.prn").string();
  const pid_t second = start("002", printer, selection("C001"));
  ASSERT_GT(second, 0);
  expect_normal_end(second);
  EXPECT_EQ(count(tk::read_file(printer), "Space:"), 1);
  EXPECT_NE(tk::read_file(printer).find("CHANGED AT ANOTHER"), std::string::npos);
  EXPECT_EQ(numbers_on_file()[changed_ad], five_digits(300 + groups));
  EXPECT_EQ(control_numbers().size(), static_cast<size_t>(groups + 1));
}

// Station 001 is held printing; the test takes the write lock of MOPARAMS,
// lets it go on, and once it waits to draw the number of its next order
// (its first insertion read and claimed), changes that insertion. The
// insertion is left, and the number drawn goes to the rest of the group:
// the numbers on file run on without a gap.
TEST_F(BuyslipsAtTheMoment, ANumberDrawnForAnOrderThatGotNoInsertionGoesToTheNextOrder) {
  const int groups = 40;
  load(groups, 3);
  const std::string screen = (root_ / "screen001.log").string();
  tk::HeldPrinter held((root_ / "lpt001.fifo").string());
  const pid_t first = start("001", held.path(), selection("C001"), screen);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(held.read_at_least(1));
  std::string changed_ad;
  {
    WriteLock lock(data_dir() + "MOPARAMS.DAT");
    std::thread reader([&] { held.drain(); });
    const bool waits = lock.someone_waits();
    if (waits) {
      // The first insertion of the order it is opening: the first without a number.
      Frame f;
      f.ctx.data_path = data_dir();
      FileAccess ins(f, moinsert::layout);
      EXPECT_EQ(ins.open(), 0);
      int status = ins.get_first(0);
      while (status == 0 && !ins.rec.is_blank(moinsert::order_number)) status = ins.get_next(0);
      if (status == 0) {
        changed_ad = trimmed(ins.rec.get(moinsert::ad_number));
        ins.rec.set(moinsert::caption, "CHANGED AT ANOTHER STATION");
        EXPECT_EQ(ins.update(), 0);
      }
      ins.close();
      if (f.rm) f.rm->close_all_files();
    }
    lock.release();
    reader.join();
    ASSERT_TRUE(waits) << "station 001 never came to draw a number";
  }
  expect_normal_end(first);
  ASSERT_FALSE(changed_ad.empty());
  EXPECT_EQ(count(held.text(), "Space:"), 3 * groups - 1);
  EXPECT_EQ(held.text().find("CHANGED AT ANOTHER"), std::string::npos);
  EXPECT_EQ(trimmed(last_screen(screen).at(unwritten_row - 1)),
            "       1  write(s) given up: changed at another station meanwhile");

  std::set<std::string> expected;
  for (int n = 300; n < 300 + groups; ++n) expected.insert(five_digits(n));
  EXPECT_EQ(control_numbers(), expected);
  std::set<std::string> carried;
  for (const auto& [ad_number, number] : numbers_on_file()) {
    if (ad_number == changed_ad) {
      EXPECT_EQ(number, "");
    } else {
      carried.insert(number);
    }
  }
  EXPECT_EQ(carried, expected);
  EXPECT_EQ(next_number(), five_digits(300 + groups));
}

}  // namespace
}  // namespace orbix::orders
