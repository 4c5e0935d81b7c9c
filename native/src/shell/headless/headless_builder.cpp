/*
 * Builds the headless app from the collected plan and hands it out as an Application, keeping the
 * shared app for built_app() so it outlives the wrapper.
 */
#include "shell/headless/headless_builder.h"

namespace wisplet::shell::headless {

Result<std::unique_ptr<Application>> HeadlessBuilder::build(Context context) {
  // The context is kept before the failure check, so given_context() shows it even when the build
  // fails.
  context_ = context;
  if (options_.failure) return error(*options_.failure);
  auto app = std::make_shared<HeadlessApp>(std::move(context));
  if (options_.data_dir) app->set_data_dir(*options_.data_dir);
  app->install(plan_);
  app->set_handed_over(options_.another_instance_running);
  app_ = app;
  if (options_.on_built) options_.on_built(app);
  return std::unique_ptr<Application>(std::make_unique<HeadlessApplication>(app));
}

}  // namespace wisplet::shell::headless
