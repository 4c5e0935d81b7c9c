/*
 * Records each builder call in the build plan: the value itself, plus a step line naming the call,
 * so the order of calls can be read back later.
 */
#include "shell/builder.h"

#include <type_traits>

namespace wisplet::shell {
namespace {

std::string plugin_name(const PluginSpec& requested) {
  // Turns whichever PluginSpec alternative is held into its fixed step name.
  return std::visit(
      [](const auto& s) -> std::string {
        using Kind = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Kind, SingleInstanceSpec>) return "single-instance";
        if constexpr (std::is_same_v<Kind, OAuthListenerSpec>) return "oauth";
        if constexpr (std::is_same_v<Kind, UrlOpenerSpec>) return "opener";
        if constexpr (std::is_same_v<Kind, AutostartSpec>) return "autostart";
      },
      requested);
}

}  // namespace

Builder& Builder::plugin(PluginSpec requested) {
  plan_.steps.push_back("plugin " + plugin_name(requested));
  plan_.plugins.push_back(std::move(requested));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  plan_.steps.push_back("invoke handler");
  // A later call replaces the earlier handler but still adds its own step line. Setup behaves the
  // same way, while plugins and window event listeners accumulate.
  plan_.invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  plan_.steps.push_back("setup");
  plan_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventListener listener) {
  plan_.steps.push_back("window event listener");
  plan_.window_event_listeners.push_back(std::move(listener));
  return *this;
}

}  // namespace wisplet::shell
