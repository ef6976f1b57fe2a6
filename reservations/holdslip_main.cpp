// HOLDSLIP: the space reservation run (reservations/holdslip.h).
#include "frame/error_exits.h"
#include "frame/file_numbers.h"
#include "frame/program.h"
#include "frame/program_end.h"
#include "reservations/holdslip.h"

int main(int argc, char** argv) {
  namespace r = orbix::reservations;
  return orbix::run_program({.name = r::program_name,
                             .main = r::holdslip_main,
                             .close_files = r::holdslip_close_files,
                             .error_exit = r::holdslip_error_exit}, argc, argv);
}
