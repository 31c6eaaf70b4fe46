#include <span>

#include "main/driver.h"

int main(int argc, char** argv) {
  runLocate(platform::systemPlatform(),
            std::span<const char* const>(argv, static_cast<size_t>(argc)), emit);
}
