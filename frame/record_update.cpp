// The conflict-safe update (frame/record_update.h).
#include "frame/record_update.h"

#include "frame/screen.h"

namespace orbix {

// Applies a change to the record just read and tries again on a conflict, going back each time to
// the place taken before the first attempt.
UpdateResult update_record(FileAccess& file, int key_number, const RecordChange& change, int attempts) {
  RecordPlace place;
  UpdateResult result;
  result.status = file.get_position(place);
  if (result.status != status_ok) return result;
  for (int attempt = 1;; ++attempt) {
    if (!change(file.rec)) {
      result.outcome = UpdateOutcome::declined;
      return result;
    }
    result.status = file.update();
    if (result.status == status_ok) {
      result.outcome = UpdateOutcome::updated;
      return result;
    }
    // The outcome is still failed here, the default of UpdateResult.
    if (result.status != status_conflict) return result;
    // Tested after the update, so a limit of 0 still makes one try; with 5, the fifth conflict
    // returns without another read.
    if (attempt >= attempts) {
      result.outcome = UpdateOutcome::gave_up;
      return result;
    }
    result.status = file.get_direct(key_number, place);
    if (result.status != status_ok) return result;
  }
}

void show_given_up(Frame& f, const std::string& text) {
  f.message_text = text;
  message(f);
  set_normal(f);
  bell(f);
}

}  // namespace orbix
