#pragma once
// The pages' "plugin:app|…" queries, answered from the context the program was built with, alike
// on every backend.

#include "shell/page_router.h"

namespace wisplet::shell {

// Answers the request and returns true for an app command it knows; false, unanswered, otherwise.
bool handle_app_command(App& app, PageRequest& request);

}  // namespace wisplet::shell
