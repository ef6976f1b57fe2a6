// The status row of a record loop: a row of the screen shown after every
// record (the record being processed, the counts so far), formatted and drawn
// only when the screen can be seen (frame/screen.h, draw_when_seen).
//
// Each show keeps a copy of what the row shows at that moment, `Shown` (e.g.
// a copy of the record and the counts), and leaves the drawing to the
// console; the row's text is made from that copy by `format` only when the
// console draws it: before a wait, a bell, a snapshot of the script console,
// the terminal being brought up to date, any other drawing, and the end of
// the program. So every screen that is seen shows the row as a drawing after
// every record would show it then, and a loop of a million records formats
// it only the few times someone can look.
//
//   struct Shown { std::string client; long read = 0; };
//   StatusRow<Shown> status{f, {.row = 21}, [this](const Shown& s) { return picture.format({s.client, s.read}); }};
//   status.show([&](Shown& s) { s.client.assign(rec.view(client_code)); s.read = read; });
//
// What `format` uses besides the copy (a picture, the date order) must
// outlive the row: declare the row after it. The row draws what it has left
// when it goes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/frame.h"
#include "frame/screen.h"

namespace orbix {

// The colours of a status row.
enum class StatusColors {
  highlight,  // drawn in the highlight colours, the normal colours set after it (the suite's status rows)
  message,    // drawn in the message colours, which stay set (SPOTAUDT's record count)
};

// Where a status row is drawn.
struct StatusPlace {
  int row;
  int col = 1;
  StatusColors colors = StatusColors::highlight;
};

// The row's text at its place, in its colours (what a drawing does).
void draw_status_text(Frame& f, const StatusPlace& place, std::string_view text);
// Draws whatever drawing is left to the console, throwing nothing: for a
// destructor.
void draw_deferred_quietly(Frame& f) noexcept;

template <class Shown>
class StatusRow final : public DeferredDrawing {
 public:
  using Format = std::function<std::string(const Shown&)>;

  StatusRow(Frame& f, StatusPlace place, Format format) : f_(f), place_(place), format_(std::move(format)) {}
  StatusRow(const StatusRow&) = delete;
  StatusRow& operator=(const StatusRow&) = delete;
  ~StatusRow() { draw_deferred_quietly(f_); }

  // The row as `fill` sets its copy now, drawn when the screen can be seen.
  // A row shown before and not drawn yet is never seen: this one replaces it.
  template <class Fill>
  void show(Fill&& fill) {
    std::forward<Fill>(fill)(shown_);
    draw_when_seen(f_, *this);
  }

 private:
  void draw() override { draw_status_text(f_, place_, format_(shown_)); }

  Frame& f_;
  StatusPlace place_;
  Format format_;
  Shown shown_{};
};

}  // namespace orbix
