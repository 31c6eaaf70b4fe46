/* The floor under the tool's own start-up: a program that opens the system bus with the same
 * libsystemd and exits, and does nothing else. */
#include <systemd/sd-bus.h>

int main(void) {
  sd_bus* bus = NULL;
  return sd_bus_open_system(&bus) < 0;
}
