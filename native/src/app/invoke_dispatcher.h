#pragma once
// The dispatcher of the application's sixteen commands: the invoke handler the program installs.

#include <string_view>

#include "shell/app.h"
#include "shell/invocation.h"

namespace wisplet::app {

// Called on the UI thread for each page call. A name that is not exactly one of the sixteen
// (byte for byte, whole name) answers false and leaves the call to the shell ("Command <name> not
// found"). A known name starts one task on the task runtime that decodes the arguments, runs the
// body and answers, and answers true without waiting for it.
bool invoke_dispatcher(shell::App& app, shell::Invocation& invocation);

// Whether `name` is one of the sixteen commands.
bool is_app_command(std::string_view name);

}  // namespace wisplet::app
