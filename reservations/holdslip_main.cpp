// HOLDSLIP: the space reservation run (reservations/holdslip.h).
#include "frame/program.h"
#include "reservations/holdslip.h"

int main() {
  namespace r = orbix::reservations;
  return orbix::run_program({.name = r::program_name,
                             .main = r::holdslip_main,
                             .close_files = r::holdslip_close_files,
                             .error_exit = r::holdslip_error_exit});
}
