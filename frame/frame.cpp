// The program-wide state of one program (frame/frame.h).
#include "frame/frame.h"

#include "frame/report_output.h"

namespace orbix {

Frame::Frame() = default;
// Defined here, where ReportOutput is complete; frame.h only declares it, and the unique_ptr needs
// the full type to delete it.
Frame::~Frame() = default;

platform::RecordManagerOptions record_manager_options(const Frame& frame) {
  platform::RecordManagerOptions options;
  options.data_path = frame.ctx.data_path;
  options.station_suffix = frame.options.station_suffix;
  return options;
}

platform::RecordManager& record_manager(Frame& frame) {
  if (!frame.rm) {
    frame.rm = std::make_unique<platform::RecordManager>(record_manager_options(frame));
    // FileAccess compares this count, so a new manager at an old one's address is still
    // recognised.
    ++frame.rm_generation;
  }
  return *frame.rm;
}

}  // namespace orbix
