// An interactive probe of the console: draws code page 437 text in colour,
// then reads keys and lists their names on row 4 until 'q' is pressed; row 6
// shows its process id.
// Start it with ORBIX_CONSOLE=terminal to try a terminal by hand.
// (With the argument "whole", "defer" or "cursor": the screens below.)
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/console/console.h"
#include "platform/console/internal/console_keys.h"

// `console_probe whole`: the screen takes the whole terminal; row 1 tells
// its size and the last row says "bottom", drawn anew at every resize, until
// 'q' is pressed.
int whole_terminal(orbix::platform::Console& console) {
  using namespace orbix::platform;
  console.use_whole_terminal(true);
  for (;;) {
    const auto [rows, cols] = console.size();
    console.clear();
    console.move_cursor(1, 1);
    console.write("probe ready " + std::to_string(cols) + " x " + std::to_string(rows));
    console.move_cursor(rows, cols - 5);
    console.write("bottom");
    console.hide_cursor();
    if (console.read_key_wait() == "q") break;
  }
  console.restore();
  return 0;
}

// `console_probe defer`: a row "count N" left to the console (Console::defer)
// for N = 1 to 2,000,000, the keyboard polled after each, as a report pass
// does; then only polls (nothing drawn) until 'q' is pressed. The terminal
// must show the last count from a poll alone.
class CountRow final : public orbix::platform::DeferredDrawing {
 public:
  explicit CountRow(orbix::platform::Console& console) : console_(console) {}
  long count = 0;
  void draw() override {
    console_.move_cursor(21, 1);
    console_.write("count " + std::to_string(count));
  }

 private:
  orbix::platform::Console& console_;
};

int deferred_rows(orbix::platform::Console& console) {
  console.clear();
  console.move_cursor(1, 1);
  console.write("probe ready");
  console.hide_cursor();
  CountRow row(console);
  for (long n = 1; n <= 2'000'000; ++n) {
    row.count = n;
    console.defer(row);
    if (console.read_key_nowait() == "q") break;
  }
  while (console.read_key_nowait() != "q") usleep(1000);
  console.restore();
  return 0;
}

// `console_probe cursor`: the cursor shown at row 10, column 20 as a form's
// entry field shows it; then keys move it and hide or show it: 'h' hides,
// 's' shows, 'b' shows the block cursor, 'm' moves to row 12, column 30,
// 'e' writes up to the last column of row 13 (the cursor stays on the last
// column); 'q' ends.
int cursor_probe(orbix::platform::Console& console) {
  console.clear();
  console.move_cursor(1, 1);
  console.write("probe ready");
  console.move_cursor(10, 20);
  console.show_cursor(6, 7);
  for (;;) {
    const std::string key = console.read_key_wait();
    if (key == "q") break;
    if (key == "h") console.hide_cursor();
    if (key == "s") console.show_cursor(6, 7);
    if (key == "b") console.show_cursor(0, 7);  // the block cursor
    if (key == "m") console.move_cursor(12, 30);
    if (key == "e") {
      console.move_cursor(13, 75);
      console.write("abcdef");
    }
  }
  console.restore();
  return 0;
}

int main(int argc, char** argv) {
  using namespace orbix::platform;
  try {
    auto console = make_console();
    if (argc > 1 && std::string(argv[1]) == "whole") return whole_terminal(*console);
    if (argc > 1 && std::string(argv[1]) == "defer") return deferred_rows(*console);
    if (argc > 1 && std::string(argv[1]) == "cursor") return cursor_probe(*console);
    console->set_colors(15, 1);
    console->clear();
    console->move_cursor(1, 1);
    console->write("probe ready");
    console->move_cursor(2, 1);
    console->write("\xC9\xCD\xBB \x01 \x82 \xB0 \xFE \xE1 \x9C");  // ╔═╗ ☺ é ░ ■ ß £
    console->set_colors(0, 7);
    console->move_cursor(3, 1);
    console->write("keys:");
    console->move_cursor(25, 75);
    console->write("end.");
    console->move_cursor(6, 1);
    console->write("pid " + std::to_string(getpid()));
    console->hide_cursor();
    std::string names;
    int count = 0;
    for (;;) {
      const std::string key = console->read_key_wait();
      if (key == "q") break;
      names += key_name(key) + " ";
      ++count;
      console->set_colors(14, 0);
      console->move_cursor(4, 1);
      console->write(names);
      console->move_cursor(5, 1);
      console->write("count " + std::to_string(count));
    }
    console->restore();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_probe: %s\n", e.what());
    return 1;
  }
  return 0;
}
