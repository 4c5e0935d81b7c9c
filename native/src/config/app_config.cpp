/*
 * Fills the shell's context from the product constants, the default icon, the caller's asset
 * lookup and the capability's access check.
 */
#include "config/app_config.h"

#include "config/capability.h"
#include "config/default_icon.h"

namespace wisplet::config {

shell::PackageInfo package_info() {
  shell::PackageInfo info;
  info.name = std::string(kProductName);
  // These numbers repeat kVersion; nothing in the code ties one to the other.
  info.version = {0, 10, 0, "", ""};
  info.authors = "";
  info.description = std::string(kDescription);
  info.crate_name = std::string(kPackageName);
  return info;
}

shell::Context build_context(shell::AssetLookup assets) {
  shell::Context context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kIdentifier);
  context.description = std::string(kDescription);
  context.package = package_info();
  context.default_window_icon = default_window_icon();
  context.assets = std::move(assets);
  context.check_access = check_access;
  return context;
}

}  // namespace wisplet::config
