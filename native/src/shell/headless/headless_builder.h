#pragma once
// Building the application on the headless backend.

#include <memory>
#include <optional>
#include <string>

#include "shell/builder.h"
#include "shell/headless/headless_app.h"

namespace wisplet::shell::headless {

class HeadlessApplication final : public Application {
 public:
  explicit HeadlessApplication(std::shared_ptr<HeadlessApp> app) : app_(std::move(app)) {}
  App& app() override { return *app_; }
  int run(RunEventHandler on_run_event) override { return app_->run(on_run_event); }

 private:
  std::shared_ptr<HeadlessApp> app_;
};

// How the next build goes.
struct HeadlessBuildOptions {
  // The build fails with this text.
  std::optional<std::string> failure;
  // Another instance runs already: the guard hands the launch over and run() ends at once.
  bool another_instance_running = false;
  // Set on the app before the state is installed, so a test can point it at a temporary folder.
  std::optional<std::filesystem::path> data_dir;
  // Called with the app once it is built, so a test can keep it after the builder is gone.
  std::function<void(const std::shared_ptr<HeadlessApp>&)> on_built;
};

class HeadlessBuilder final : public Builder {
 public:
  explicit HeadlessBuilder(HeadlessBuildOptions options = {}) : options_(std::move(options)) {}

  Result<std::unique_ptr<Application>> build(Context context) override;

  // The app of the last successful build (it stays alive after the Application is gone), and
  // the context the builder was given.
  std::shared_ptr<HeadlessApp> built_app() const { return app_; }
  const std::optional<Context>& given_context() const { return context_; }

 private:
  HeadlessBuildOptions options_;
  std::shared_ptr<HeadlessApp> app_;
  std::optional<Context> context_;
};

}  // namespace wisplet::shell::headless
