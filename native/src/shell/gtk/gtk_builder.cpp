// The program's default backend when the gtk library is linked.

#include <cstdio>
#include <cstdlib>

#include "shell/builder.h"
#include "shell/gtk/gtk_app.h"

namespace wisplet::shell {
namespace {

class GtkApplication final : public Application {
 public:
  explicit GtkApplication(std::unique_ptr<gtk::GtkShellApp> app) : app_(std::move(app)) {}
  App& app() override { return *app_; }
  int run(RunEventHandler on_run_event) override { return app_->run(on_run_event); }

 private:
  std::unique_ptr<gtk::GtkShellApp> app_;
};

class GtkBuilder final : public Builder {
 public:
  Result<std::unique_ptr<Application>> build(Context context) override {
    auto app = std::make_unique<gtk::GtkShellApp>(std::move(context), plan_);
    bool handed_over = false;
    Result<void> started = app->start(&handed_over);
    if (!started.ok()) return error(started.error());
    if (handed_over) {
      // The running instance has this launch now; this process ends without a window.
      std::fflush(stdout);
      std::fflush(stderr);
      std::exit(0);
    }
    return std::unique_ptr<Application>(std::make_unique<GtkApplication>(std::move(app)));
  }
};

}  // namespace

std::unique_ptr<Builder> make_default_builder() { return std::make_unique<GtkBuilder>(); }

}  // namespace wisplet::shell
