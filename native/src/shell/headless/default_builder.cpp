// The headless backend is the default where the program is built without a display backend.

#include "shell/headless/headless_builder.h"

namespace wisplet::shell {

std::unique_ptr<Builder> make_default_builder() {
  return std::make_unique<headless::HeadlessBuilder>();
}

}  // namespace wisplet::shell
