#include "sys/linux/previous_instance_linux.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wisplet::sys {
namespace {

std::string basename_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fields of /proc/<pid>/stat: "pid (comm) state ppid …". The short name may itself hold spaces
// and parentheses, so it ends at the last ")".
struct StatLine {
  std::string comm;
  char state = '?';
  std::uint32_t parent_pid = 0;
};

std::optional<StatLine> parse_stat(const std::string& text) {
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine line;
  line.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  long long parent = -1;
  if (!(rest >> line.state >> parent) || parent < 0) return std::nullopt;
  line.parent_pid = static_cast<std::uint32_t>(parent);
  return line;
}

// Process ids that kill() and pidfd_open() take as one process: 1 … INT_MAX. Others (0 and what
// turns negative as a pid_t) would name process groups or every process.
bool is_single_process_id(std::uint32_t pid) { return pid >= 1 && pid <= INT_MAX; }

bool is_zombie(std::uint32_t pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  auto line = parse_stat(*stat);
  return line && line->state == 'Z';
}

// Waiting without pidfd (kernels before 5.3): ask whether the process is still there.
bool poll_until_gone(pid_t pid, std::chrono::milliseconds timeout) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if ((::kill(pid, 0) != 0 && errno == ESRCH) || is_zombie(static_cast<std::uint32_t>(pid)))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

HandOffHost::Clock::time_point LinuxHandOffHost::now() { return Clock::now(); }

void LinuxHandOffHost::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool LinuxHandOffHost::wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) {
  if (!is_single_process_id(pid)) return false;
  auto process = static_cast<pid_t>(pid);
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, process, 0);
  if (fd >= 0) {
    pollfd ready{static_cast<int>(fd), POLLIN, 0};
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      int n = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (n >= 0 || errno != EINTR) break;
    }
    ::close(static_cast<int>(fd));
    return true;
  }
  if (errno != ENOSYS && errno != EPERM) return false;  // ESRCH: gone already
#endif
  return poll_until_gone(process, timeout);
}

Result<std::vector<ProcessEntry>> LinuxHandOffHost::snapshot() { return read_process_table("/proc"); }

Result<ProcessEntry> read_process_entry(const std::string& proc_dir, std::uint32_t pid) {
  std::string dir = proc_dir + "/" + std::to_string(pid);
  auto stat_text = read_file(dir + "/stat");
  if (!stat_text) return error("process " + std::to_string(pid) + " is gone");
  auto stat = parse_stat(*stat_text);
  if (!stat) return error("unreadable stat of process " + std::to_string(pid));

  ProcessEntry entry{pid, stat->parent_pid, {stat->comm}};
  // The short name is cut to 15 bytes, too short for the helpers' names; the executable's file
  // name and argv[0] carry them whole.
  char target[PATH_MAX];
  ssize_t length = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string exe(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    entry.names.push_back(basename_of(exe));
  }
  if (auto cmdline = read_file(dir + "/cmdline"); cmdline && !cmdline->empty()) {
    entry.names.push_back(basename_of(cmdline->substr(0, cmdline->find('\0'))));
  }
  return entry;
}

Result<std::vector<ProcessEntry>> read_process_table(const std::string& proc_dir) {
  DIR* dir = ::opendir(proc_dir.c_str());
  if (!dir) return error("cannot read " + proc_dir);
  std::vector<ProcessEntry> processes;
  while (dirent* item = ::readdir(dir)) {
    std::string_view name = item->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    unsigned long pid = std::stoul(std::string(name));
    if (pid > UINT32_MAX) continue;
    // A process that ends during the walk is simply not in the table.
    auto entry = read_process_entry(proc_dir, static_cast<std::uint32_t>(pid));
    if (entry.ok()) processes.push_back(std::move(entry.value()));
  }
  ::closedir(dir);
  return processes;
}

std::vector<std::uint32_t> helper_children(std::uint32_t parent) {
  std::vector<std::uint32_t> found;
  auto table = read_process_table("/proc");
  if (!table.ok()) return found;
  for (const ProcessEntry& entry : *table) {
    if (entry.parent_pid != parent) continue;
    const ProcessEntry one[] = {entry};
    if (has_helper_child(one, parent, kBrowserHelperNames) && !is_zombie(entry.pid)) found.push_back(entry.pid);
  }
  return found;
}

namespace {

// A helper held by a pidfd, so that neither a wait nor a signal can reach another process that
// was given the same pid after the helper ended (pids wrap quickly on a busy machine).
struct HeldHelper {
  std::uint32_t pid;
  int pidfd;
};

std::vector<HeldHelper> hold_helpers(std::uint32_t parent) {
  std::vector<HeldHelper> held;
#ifdef SYS_pidfd_open
  for (std::uint32_t pid : helper_children(parent)) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) continue;
    // Opened after the table was read: still the same process only if it is still our child.
    auto entry = read_process_entry("/proc", pid);
    if (entry.ok() && entry->parent_pid == parent && !is_zombie(pid)) held.push_back({pid, fd});
    else ::close(fd);
  }
#endif
  return held;
}

// Waits until every held helper has ended or `bound` has passed; answers (and keeps holding)
// those still running, and lets go of the others.
std::vector<HeldHelper> wait_until_gone(std::vector<HeldHelper> helpers, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::vector<HeldHelper> running;
  for (const HeldHelper& helper : helpers) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ended{helper.pidfd, POLLIN, 0};
    int ready = ::poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready > 0) ::close(helper.pidfd);
    else running.push_back(helper);
  }
  return running;
}

}  // namespace

int end_helper_processes(std::uint32_t parent, std::chrono::milliseconds grace) {
  std::vector<HeldHelper> running = wait_until_gone(hold_helpers(parent), grace);
  const int lingered = static_cast<int>(running.size());
  for (int signal : {SIGTERM, SIGKILL}) {
    if (running.empty()) break;
#ifdef SYS_pidfd_send_signal
    for (const HeldHelper& helper : running) ::syscall(SYS_pidfd_send_signal, helper.pidfd, signal, nullptr, 0);
#endif
    running = wait_until_gone(std::move(running), std::chrono::milliseconds(2000));
  }
  for (const HeldHelper& helper : running) ::close(helper.pidfd);
  return lingered;
}

void wait_for_previous_instance(std::uint32_t pid) {
  LinuxHandOffHost host;
  hand_off_wait(host, pid, kBrowserHelperNames);
}

}  // namespace wisplet::sys
