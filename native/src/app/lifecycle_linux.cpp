// The process facilities of restart and quit on Linux.

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "app/lifecycle.h"

extern char** environ;

namespace wisplet::app {
namespace {

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return error("cannot find the running executable: " + ec.message());
  return path;
}

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& working_dir) {
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  // The successor gets the standard three and nothing else. Libraries of this process open files
  // without close-on-exec (/dev/urandom among them); handed down, they would pile up in every
  // instance after it and in its web processes, restart after restart.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t child = 0;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return error(std::strerror(failed));
  return {};
}

}  // namespace

LifecycleParts default_lifecycle_parts() {
  LifecycleParts parts;
  parts.executable_path = running_executable;
  parts.spawn = spawn_detached;
  parts.current_pid = [] { return static_cast<std::uint32_t>(getpid()); };
  parts.report = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
  };
  parts.start_detached = [](std::function<void()> body) -> Result<void> {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error& failure) {
      return error(failure.what());
    }
    return {};
  };
  return parts;
}

}  // namespace wisplet::app
