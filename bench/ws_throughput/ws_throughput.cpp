// getBounds round trips per second over 1, 8, 64 and 1,000 connections, against the tool
// service, an echo server on the same WebSocket stack (the transport's ceiling) and a Node.js
// reference; and, to show what the client itself can reach, against a minimal blocking echo with
// a thread per connection.
//
//   build/bench/ws_throughput/ws_throughput [seconds per measurement, default 2] [rounds, default
//   3] [processors for the servers, default all]
//
// Given a number of processors (Linux), every server runs on that many of the processors the
// program may use, and the clients on all of them: a service on a machine busy with other work.
//
// The servers take turns within each round, and each figure is the median of the rounds, so that
// load from other programs falls on all of them alike. The load column shows that load: the
// one-minute load average and the processors that other programs kept busy.
//
// All client code lives in this one file.
#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "support/child_process.h"
#include "support/machine_load.h"
#include "ws/ws_server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kRequest =
    R"({"type":"getBounds","prefix":"TESSL","data":{"points":[[12.5,40.25],[310.75,22.5],[96.125,480.5],[-4.5,250.75],[150.25,-30.5],[275.5,199.125]],"requestId":7}})";
constexpr const char* kReply =
    R"({"bounds":{"bottom":480.5,"left":-4.5,"right":310.75,"top":-30.5},"prefix":"TESSL","requestId":7,"type":"getBounds"})";

using Stream = websocket::stream<tcp::socket>;

// Each connection is driven by a thread of its own with blocking calls: the cheapest client
// there is, so that the figures are the servers' and not the client's.
void round_trips(Stream& ws, const std::string& request, const std::atomic<bool>& stop,
                 std::atomic<std::uint64_t>& count) {
  beast::flat_buffer buffer;
  beast::error_code ec;
  while (!stop.load(std::memory_order_relaxed)) {
    ws.write(asio::buffer(request), ec);
    buffer.clear();
    if (!ec) ws.read(buffer, ec);
    if (ec) return;
    count.fetch_add(1, std::memory_order_relaxed);
  }
}

// The least a server can do: a blocking echo on the same WebSocket stack with a thread per
// connection, nothing shared and no event loop. What this client reaches against it is the
// most any server can show here.
class MinimalEcho {
 public:
  MinimalEcho() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    accepting_ = std::thread([this] { accept(); });
  }
  ~MinimalEcho() {
    // Wake the blocking accept with a connection of our own.
    stop_ = true;
    beast::error_code ec;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ec);
    accepting_.join();
    for (auto& t : serving_) t.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    while (true) {
      beast::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec || stop_) return;
      serving_.emplace_back([socket = std::move(socket)]() mutable {
        websocket::stream<tcp::socket> ws(std::move(socket));
        beast::error_code ec;
        ws.accept(ec);
        beast::flat_buffer buffer;
        while (!ec) {
          buffer.clear();
          ws.read(buffer, ec);
          ws.text(true);
          if (!ec) ws.write(buffer.data(), ec);
        }
      });
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> serving_;
  std::thread accepting_;
};

// Round trips per second, or nothing when the server does not answer as expected.
std::optional<double> measure(std::uint16_t port, int connections, const std::string& expected,
                              double seconds) {
  asio::io_context io;
  std::vector<std::unique_ptr<Stream>> streams;
  const std::string request = kRequest;
  try {
    for (int i = 0; i < connections; ++i) {
      auto ws = std::make_unique<Stream>(io);
      ws->next_layer().connect({asio::ip::address_v4::loopback(), port});
      ws->next_layer().set_option(tcp::no_delay(true));
      ws->handshake("127.0.0.1", "/");
      ws->text(true);
      ws->write(asio::buffer(request));
      beast::flat_buffer buffer;
      ws->read(buffer);
      if (beast::buffers_to_string(buffer.data()) != expected) {
        std::fprintf(stderr, "unexpected answer: %s\n",
                     beast::buffers_to_string(buffer.data()).c_str());
        return std::nullopt;
      }
      streams.push_back(std::move(ws));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "port %u: %s\n", port, e.what());
    return std::nullopt;
  }

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> count{0};
  std::vector<std::thread> threads;
  for (auto& ws : streams) {
    threads.emplace_back(
        [&ws, &request, &stop, &count] { round_trips(*ws, request, stop, count); });
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // warm-up
  const auto c0 = count.load();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto c1 = count.load();
  const auto t1 = Clock::now();
  stop = true;
  for (auto& t : threads) t.join();
  return static_cast<double>(c1 - c0) / std::chrono::duration<double>(t1 - t0).count();
}

// The median of the rounds that gave a figure.
std::optional<double> median(std::vector<std::optional<double>> rounds) {
  std::vector<double> got;
  for (const auto& r : rounds) {
    if (r) got.push_back(*r);
  }
  if (got.empty()) return std::nullopt;
  std::sort(got.begin(), got.end());
  const std::size_t mid = got.size() / 2;
  return got.size() % 2 ? got[mid] : (got[mid - 1] + got[mid]) / 2;
}

std::string show(std::optional<double> v) {
  if (!v) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", *v);
  return buf;
}

std::string ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b == 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", *a / *b);
  return buf;
}

#ifdef __linux__
// Pins the calling thread, and the threads and processes it starts from now on, to the first
// `count` of its processors until the object goes.
class Pinned {
 public:
  explicit Pinned(int count) {
    if (count <= 0 || ::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, left = count; cpu < CPU_SETSIZE && left > 0; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &fewer);
        --left;
      }
    }
    pinned_ = ::sched_setaffinity(0, sizeof fewer, &fewer) == 0;
  }
  ~Pinned() {
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};
#else
struct Pinned {
  explicit Pinned(int) {}
};
#endif

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  const int server_processors = argc > 3 ? std::atoi(argv[3]) : 0;
  auto pinned = std::make_unique<Pinned>(server_processors);
  auto service = ostrel::ws::BackgroundService::start(0);
  auto echo = ostrel::ws::BackgroundService::start(
      0, [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  if (!service || !echo) {
    std::fprintf(stderr, "cannot start the servers\n");
    return 1;
  }
  const MinimalEcho minimal;
  std::optional<std::uint16_t> node_port;
  std::unique_ptr<ostrel::bench::ChildProcess> node;
  if (auto script = ostrel::bench::node_script("getbounds_server.js")) {
    node = std::make_unique<ostrel::bench::ChildProcess>(std::vector<std::string>{"node", *script});
    if (auto line = node->line()) node_port = static_cast<std::uint16_t>(std::atoi(line->c_str()));
  }
  pinned.reset();

  std::printf(
      "\ngetBounds round trips per second (median of %d rounds of %.1f s, %u hardware threads",
      rounds, seconds, std::thread::hardware_concurrency());
  if (server_processors > 0) std::printf(", servers on %d", server_processors);
  std::printf(")\n");
  std::printf("%-12s %10s %10s %10s %10s %13s %13s %11s %11s\n", "connections", "service", "echo",
              "node", "minimal", "service/echo", "service/node", "vs 8 conn.", "load");
  std::optional<double> at_eight;
  for (int connections : {1, 8, 64, 1000}) {
    std::vector<std::optional<double>> ours_r, ceiling_r, reference_r, floor_r;
    std::vector<pid_t> children;
    if (node) children.push_back(node->pid());
    const ostrel::bench::LoadMeter meter(children);
    for (int r = 0; r < rounds; ++r) {
      ours_r.push_back(measure((*service)->port(), connections, kReply, seconds));
      ceiling_r.push_back(measure((*echo)->port(), connections, kRequest, seconds));
      reference_r.push_back(node_port ? measure(*node_port, connections, kReply, seconds)
                                      : std::nullopt);
      floor_r.push_back(measure(minimal.port(), connections, kRequest, seconds));
    }
    const auto load = meter.stop();
    const auto ours = median(ours_r);
    const auto ceiling = median(ceiling_r);
    const auto reference = median(reference_r);
    const auto floor = median(floor_r);
    if (connections == 8) at_eight = ours;
    std::printf("%-12d %10s %10s %10s %10s %13s %13s %11s %11s\n", connections, show(ours).c_str(),
                show(ceiling).c_str(), show(reference).c_str(), show(floor).c_str(),
                ratio(ours, ceiling).c_str(), ratio(ours, reference).c_str(),
                ratio(ours, at_eight).c_str(), ostrel::bench::describe(load).c_str());
    std::fflush(stdout);
  }
  return 0;
}
