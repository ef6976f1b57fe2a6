// BUYSLIPS: the insertion order run (orders/buyslips.h).
#include "frame/program.h"
#include "orders/buyslips.h"

int main(int argc, char** argv) {
  return orbix::run_program<orbix::orders::Buyslips>(orbix::orders::program_name, argc, argv);
}
