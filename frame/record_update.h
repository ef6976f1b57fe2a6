// The one conflict-safe update: how a program writes its change into a
// record that another station may change at the same time.
//
//   step                        what happens
//   --------------------------  ----------------------------------------------------
//   1  the place                get_position of the record the program read last
//   2  the change               change(rec) on the record as it is in the buffer;
//                               false: the change no longer applies, nothing is
//                               written (declined)
//   3  the update               status 0: updated
//   4  status_conflict          another station changed the record since it was
//                               read: it is read again at its place (get_direct
//                               along key_number, so that the program's scan goes
//                               on from it) and step 2 runs on what is on file now
//   5  after `attempts` updates that met a conflict: gave_up
//   any other failing status    failed (the status in `status`)
//
// A value computed from the record as first read is never written over what
// another station wrote: the change is asked again of the record as it is.
// The program reports a give-up on the screen (show_given_up) and counts it
// on its final screen.
#pragma once

#include <functional>
#include <string>

#include "frame/file_access.h"
#include "frame/frame.h"

namespace orbix {

enum class UpdateOutcome { updated, declined, gave_up, failed };

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::failed;
  int status = 0;  // the last status of the record manager
};

// The program's change: sets its fields into `rec` (the record as it is on
// file) and returns true, or returns false when, seen against that record,
// the change does not apply any more.
using RecordChange = std::function<bool(Record& rec)>;

// How many updates are tried before a conflict is given up.
inline constexpr int update_attempts = 5;

UpdateResult update_record(FileAccess& file, int key_number, const RecordChange& change,
                           int attempts = update_attempts);

// A change the run could not write (given up, or left to another station):
// `text` on the message line with a bell.
void show_given_up(Frame& f, const std::string& text);

}  // namespace orbix
