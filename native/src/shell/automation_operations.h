#pragma once
// Extra operations of the test-only automation switch that the application itself supplies (the
// backend's own operations need none). A backend registers this as shared state only while its
// automation switch is on, so without the switch none of them exists.

#include <functional>
#include <map>
#include <string>

#include "shell/app.h"

namespace wisplet::shell {

struct AutomationOperations {
  // By operation name; each runs on the UI thread and is answered once it returns.
  std::map<std::string, std::function<void(App&)>> run;
};

}  // namespace wisplet::shell
