// HOLDSLIP: the space reservation run (reservations/holdslip.h).
#include "frame/program.h"
#include "reservations/holdslip.h"

int main(int argc, char** argv) {
  return orbix::run_program<orbix::reservations::Holdslip>(orbix::reservations::program_name, argc, argv);
}
