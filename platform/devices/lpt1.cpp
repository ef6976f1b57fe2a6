// The printer LPT1: (platform/devices/lpt1.h): its route and its device. It stands
// above both the devices (platform/devices/printer_device.h) and the network print
// capture (platform/devices/netprint.h), which uses a pipe device for its queue, so
// that neither of those two calls the other back.
#include "platform/devices/lpt1.h"

#include <cstdlib>
#include <string_view>

#include "platform/devices/netprint.h"

namespace orbix::platform {

Lpt1Route lpt1_route(const std::string& data_path, const std::string& setting, const std::string& setting_name) {
  Lpt1Route route;
  if (!setting.empty()) {
    route.setting = setting;
    route.source = setting_name;
  } else if (const char* environment = std::getenv("ORBIX_LPT1"); environment && *environment) {
    route.setting = environment;
    route.source = "ORBIX_LPT1";
  }
  if (route.setting.empty()) {
    route.file = data_path + "LPT1.PRN";
    route.in_data_directory = true;
  } else if (route.setting.front() == '|') {
    route.kind = Lpt1Route::Kind::program;
    route.program = split_words(std::string_view(route.setting).substr(1));
  } else {
    route.file = route.setting;
  }
  return route;
}

std::unique_ptr<PrinterDevice> open_lpt1(const Lpt1Route& route) {
  const char* faults = std::getenv("ORBIX_LPT1_FAULTS");
  std::vector<PlannedFault> plan = parse_fault_plan(faults ? faults : "");

  std::unique_ptr<PrinterDevice> device;
  if (capture_active()) {
    device = open_captured_printer();
  } else if (route.kind == Lpt1Route::Kind::program) {
    if (route.program.empty()) throw PrinterSetupError(route.source + " is \"|\" without a program to pipe into");
    device = open_pipe_device(route.program);
  } else {
    device = open_file_device(route.file, FileMode::append, route.in_data_directory);
  }
  if (!plan.empty()) device = with_faults(std::move(device), std::move(plan));
  return device;
}

std::unique_ptr<PrinterDevice> open_lpt1(const std::string& data_path) { return open_lpt1(lpt1_route(data_path)); }

}  // namespace orbix::platform
