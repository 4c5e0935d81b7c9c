#include "shell/app_commands.h"

#include <string_view>

#include "shell/app.h"

namespace wisplet::shell {

bool handle_app_command(App& app, PageRequest& request) {
  constexpr std::string_view kPrefix = "plugin:app|";
  std::string_view name = request.command;
  if (!name.starts_with(kPrefix)) return false;
  std::string_view command = name.substr(kPrefix.size());
  const Context& context = app.context();
  const Responder& respond = request.respond;
  if (command == "name") return respond.resolve(context.package.name), true;
  // The window shell is part of the program and carries its version.
  if (command == "version" || command == "shell_version") return respond.resolve(context.version), true;
  if (command == "identifier") return respond.resolve(context.identifier), true;
  if (command == "supports_multiple_windows") return respond.resolve(true), true;
  // The program runs from its build, not from an installer's bundle.
  if (command == "bundle_type") return respond.resolve(nullptr), true;
  return false;
}

}  // namespace wisplet::shell
