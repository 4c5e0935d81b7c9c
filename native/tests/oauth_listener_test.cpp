#include "shell/loopback_oauth_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

using namespace std::chrono_literals;

// A bound far above any real answer time, so a listener that never answers fails the test
// instead of hanging it.
constexpr auto kPatience = 30s;

int connect_to(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void send_text(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the peer sends until it closes, waiting at most kPatience.
std::string read_until_closed(int fd) {
  std::string all;
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  ADD_FAILURE() << "the listener never closed the connection";
  return all;
}

class OAuthListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    OAuthListener::Config config;
    config.response = "<p>done</p>";
    auto port = listener_.start(config, [this](const std::string& url) {
      std::lock_guard lock(mutex_);
      if (!url_set_) url_.set_value(url);
      url_set_ = true;
    });
    ASSERT_TRUE(port.ok()) << port.error();
    port_ = *port;
  }

  LoopbackOAuthListener listener_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::promise<std::string> url_;
  bool url_set_ = false;
};

TEST_F(OAuthListenerTest, IdleAndTricklingConnectionsDoNotHoldUpTheRedirect) {
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(connect_to(port_));
  send_text(idle[0], "GET /?code=");  // a head that is never finished
  // One byte at a time, for as long as the test runs: a listener that reads connections one by one
  // with a time-out per read would wait on this one for ever.
  int trickler = connect_to(port_);
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      if (send(trickler, "x", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(200ms);
    }
  });

  int browser = connect_to(port_);
  send_text(browser, "GET /?code=abc&state=1 HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) +
                         "\r\nUser-Agent: test\r\n\r\n");
  std::string reply = read_until_closed(browser);
  auto url = url_.get_future();
  bool reported = url.wait_for(kPatience) == std::future_status::ready;
  done = true;
  trickle.join();

  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n<p>done</p>")) << reply;
  ASSERT_TRUE(reported);
  EXPECT_EQ(url.get(), "http://localhost:" + std::to_string(port_) + "/?code=abc&state=1");
  for (int fd : idle) close(fd);
  close(trickler);
  close(browser);
}

TEST_F(OAuthListenerTest, AConnectionThatSendsNoRequestIsClosedUnanswered) {
  int idle = connect_to(port_);
  EXPECT_EQ(read_until_closed(idle), "");
  close(idle);
  // The listener still serves after it.
  int browser = connect_to(port_);
  send_text(browser, "GET /?error_description=no HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  EXPECT_TRUE(read_until_closed(browser).starts_with("HTTP/1.1 200 OK"));
  auto url = url_.get_future();
  ASSERT_EQ(url.wait_for(kPatience), std::future_status::ready);
  // A Host header that does not name this listener is not trusted for the callback address.
  EXPECT_EQ(url.get(), "http://127.0.0.1:" + std::to_string(port_) + "/?error_description=no");
  close(browser);
}

TEST(OAuthRequestHead, ReadsTheTargetAndHost) {
  struct Case {
    const char* data;
    bool parsed;
    const char* target;
    const char* host;
  } cases[] = {
      {"GET /?code=1 HTTP/1.1\r\nHost: 127.0.0.1:47321\r\n\r\n", true, "/?code=1", "127.0.0.1:47321"},
      {"GET / HTTP/1.1\r\nhOsT:\t localhost:1 \r\n\r\n", true, "/", "localhost:1"},
      {"GET /x HTTP/1.1\r\n\r\n", true, "/x", ""},
      {"GET http://other/ HTTP/1.1\r\n\r\n", false, "", ""},
      {"GET /x HTTP/1.1\r\nHost: a\r\n", false, "", ""},  // not complete
      {"\r\n\r\n", false, "", ""},
  };
  for (const Case& c : cases) {
    auto head = parse_oauth_request_head(c.data);
    ASSERT_EQ(head.has_value(), c.parsed) << c.data;
    if (!head) continue;
    EXPECT_EQ(head->target, c.target);
    EXPECT_EQ(head->host, c.host);
  }
}

}  // namespace
}  // namespace wisplet::shell
