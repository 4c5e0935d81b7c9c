#include "shell/builder.h"

#include <type_traits>

namespace wisplet::shell {
namespace {

std::string plugin_name(const PluginSpec& spec) {
  return std::visit(
      [](const auto& s) -> std::string {
        using Spec = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Spec, SingleInstanceSpec>) return "single-instance";
        if constexpr (std::is_same_v<Spec, OAuthListenerSpec>) return "oauth";
        if constexpr (std::is_same_v<Spec, UrlOpenerSpec>) return "opener";
        if constexpr (std::is_same_v<Spec, AutostartSpec>) return "autostart";
      },
      spec);
}

}  // namespace

Builder& Builder::plugin(PluginSpec spec) {
  plan_.steps.push_back("plugin " + plugin_name(spec));
  plan_.plugins.push_back(std::move(spec));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  plan_.steps.push_back("invoke handler");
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
