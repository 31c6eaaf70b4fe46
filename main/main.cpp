// The process entry.
#include <cstdlib>
#include <cstring>
#include <span>

#include "main/driver.h"
#include "main/standard_streams.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
  const char* debug = std::getenv("PEMBERIX_LOCATE_DEBUG");
  const StandardStreams streams =
      isolateStandardStreams(debug != nullptr && std::strcmp(debug, "1") == 0);
  if (streams.trace >= 0) platform::startTrace(streams.trace);
  runLocate(platform::systemPlatform(),
            std::span<const char* const>(argv, static_cast<size_t>(argc)),
            [output = streams.output](const ResultRecord& record) { emit(record, output); });
}
