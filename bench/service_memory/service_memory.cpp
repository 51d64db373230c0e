// Resident memory of the tool service around large requests: a getBounds of a million points
// (about 10 MiB) on one connection and on eight at once, one of 60 MiB, and a 60 MiB message of
// another tool, which is sent back. Each case runs on a service process of its own, started
// afresh in every round; the table gives its resident size before, at its peak and after the
// answers, and the time until the last answer came back, as medians of the rounds.
//
// A second table shows 24 connections that each send 60 MiB of a message and never finish it:
// the resident size while they hold on, its peak, the size once they have gone, and how many of
// them the service closed.
//
//   build/bench/service_memory/service_memory [rounds, default 3]
//
// All client code lives in this one file.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/machine_load.h"
#include "support/median.h"
#include "ws/ws_server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A getBounds request of at least `bytes` bytes: points with two-decimal coordinates.
std::string bounds_request(std::size_t bytes, const char* prefix = "TESSL") {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-200000, 2000000);
  auto number = [&](std::string& out) {
    const int v = coord(rng);
    if (v < 0) out += '-';
    out += std::to_string(std::abs(v) / 100);
    out += '.';
    out += std::to_string(std::abs(v) % 100);
  };
  std::string s = std::string(R"({"type":"getBounds","prefix":")") + prefix +
                  R"(","data":{"requestId":"big","points":[)";
  s.reserve(bytes + 64);
  bool first = true;
  while (s.size() < bytes) {
    s += first ? "[" : ",[";
    first = false;
    number(s);
    s += ',';
    number(s);
    s += ']';
  }
  s += "]}}";
  return s;
}

// VmRSS and VmHWM (peak) of a process, in MiB.
struct Resident {
  double now = 0.0;
  double peak = 0.0;
};

Resident resident_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Resident r;
  std::string line;
  while (std::getline(in, line)) {
    const auto kib = [&] { return std::atof(line.c_str() + line.find(':') + 1) / 1024.0; };
    if (line.rfind("VmRSS:", 0) == 0) r.now = kib();
    if (line.rfind("VmHWM:", 0) == 0) r.peak = kib();
  }
  return r;
}

// Sends `request` once on each of `connections` connections at the same time; the time until
// the last answer, or nothing when an answer is not what it should start with.
std::optional<double> exchange(std::uint16_t port, int connections, const std::string& request,
                               const std::string& answer_starts) {
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      try {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        ws.handshake("127.0.0.1", "/");
        ws.read_message_max(std::size_t{128} << 20);
        ws.write_buffer_bytes(std::size_t{1} << 20);
        ws.text(true);
        ws.write(asio::buffer(request));
        beast::flat_buffer buffer;
        ws.read(buffer);
        const std::string_view got(static_cast<const char*>(buffer.data().data()), buffer.size());
        if (got.substr(0, answer_starts.size()) != answer_starts) failed = true;
        ws.close(websocket::close_code::normal);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        failed = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
  const char* name;
  const std::string* request;
  int connections;
  std::string answer_starts;
};

struct Figures {
  double before = 0.0, peak = 0.0, after = 0.0, seconds = 0.0;
  ostrel::bench::MachineLoad load;
};

// One round of a case on a fresh service process.
std::optional<Figures> run_case(const char* self, const Case& c) {
  ostrel::bench::ChildProcess server({self, "--serve"});
  const auto line = server.line();  // "WebSocket server running on ws://127.0.0.1:<port>"
  if (!line || line->rfind(':') == std::string::npos) return std::nullopt;
  const auto port = static_cast<std::uint16_t>(std::atoi(line->c_str() + line->rfind(':') + 1));
  Figures f;
  f.before = resident_of(server.pid()).now;
  const ostrel::bench::LoadMeter meter({server.pid()});
  const auto seconds = exchange(port, c.connections, *c.request, c.answer_starts);
  if (!seconds) return std::nullopt;
  f.seconds = *seconds;
  // Let the workers finish with their connections.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  f.load = meter.stop();
  const Resident r = resident_of(server.pid());
  f.peak = r.peak;
  f.after = r.now;
  return f;
}

// Connections that each send `bytes` of one text message in frames of 1 MiB and never send its
// last frame.
struct Unfinished {
  double held = 0.0, peak = 0.0, after = 0.0, seconds = 0.0;
  int closed = 0;  // connections the service closed or answered with a close
  ostrel::bench::MachineLoad load;
};

std::optional<Unfinished> hold_unfinished(const char* self, int connections,
                                          const std::string& message) {
  ostrel::bench::ChildProcess server({self, "--serve"});
  const auto line = server.line();
  if (!line || line->rfind(':') == std::string::npos) return std::nullopt;
  const auto port = static_cast<std::uint16_t>(std::atoi(line->c_str() + line->rfind(':') + 1));
  const ostrel::bench::LoadMeter meter({server.pid()});

  asio::io_context io;
  std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> clients;
  for (int i = 0; i < connections; ++i) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(io);
    try {
      ws->next_layer().connect({asio::ip::address_v4::loopback(), port});
      ws->handshake("127.0.0.1", "/");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "client: %s\n", e.what());
      return std::nullopt;
    }
    ws->write_buffer_bytes(std::size_t{1} << 20);
    ws->text(true);
    clients.push_back(std::move(ws));
  }
  std::atomic<int> failed_writes{0};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (auto& ws : clients) {
    threads.emplace_back([&ws, &message, &failed_writes] {
      constexpr std::size_t kChunk = std::size_t{4} << 20;
      beast::error_code ec;
      for (std::size_t at = 0; at < message.size() && !ec; at += kChunk) {
        ws->write_some(
            false, asio::buffer(message.data() + at, std::min(kChunk, message.size() - at)), ec);
      }
      if (ec) ++failed_writes;
    });
  }
  for (auto& t : threads) t.join();
  Unfinished u;
  u.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Resident held = resident_of(server.pid());
  u.held = held.now;
  u.peak = held.peak;
  // Whatever came back (a close frame) or a connection already gone counts as closed.
  u.closed = failed_writes;
  for (auto& ws : clients) {
    beast::error_code ec;
    if (ws->next_layer().available(ec) > 0 || ec) ++u.closed;
  }
  clients.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  u.after = resident_of(server.pid()).now;
  u.load = meter.stop();
  return u;
}

int serve() {
  auto service = ostrel::ws::BackgroundService::start(0);
  if (!service) return 1;
  // Ended by the benchmark with SIGTERM.
  while (true) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--serve") return serve();
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);

  const std::string million = bounds_request(10 << 20);
  const std::string sixty = bounds_request(60 << 20);
  const std::string other = bounds_request(60 << 20, "OTHER");
  const std::string bounds_answer = R"({"bounds":{)";
  const Case cases[] = {
      {"getBounds 10 MiB", &million, 1, bounds_answer},
      {"getBounds 10 MiB x 8", &million, 8, bounds_answer},
      {"getBounds 60 MiB", &sixty, 1, bounds_answer},
      {"other tool 60 MiB", &other, 1, other.substr(0, 40)},
  };

  std::printf(
      "\nService resident size around large requests, MiB (median of %d rounds; load: "
      "1-minute load average / processors busy with other programs)\n",
      rounds);
  std::printf("%-22s %9s %9s %9s %9s %9s %11s %11s\n", "case", "request", "before", "peak", "after",
              "seconds", "peak/req", "load");
  for (const Case& c : cases) {
    std::vector<double> before, peak, after, seconds;
    std::vector<ostrel::bench::MachineLoad> loads;
    for (int r = 0; r < rounds; ++r) {
      const auto f = run_case(argv[0], c);
      if (!f) {
        std::fprintf(stderr, "%s: the service did not answer as expected\n", c.name);
        return 1;
      }
      before.push_back(f->before);
      peak.push_back(f->peak);
      after.push_back(f->after);
      seconds.push_back(f->seconds);
      loads.push_back(f->load);
    }
    using ostrel::bench::median;
    const double request_mib = static_cast<double>(c.request->size()) / kMiB * c.connections;
    const double peak_mib = median(peak);
    std::printf("%-22s %9.1f %9.1f %9.1f %9.1f %9.2f %11.2f %11s\n", c.name, request_mib,
                median(before), peak_mib, median(after), median(seconds),
                (peak_mib - median(before)) / request_mib,
                ostrel::bench::describe(ostrel::bench::median(loads)).c_str());
    std::fflush(stdout);
  }

  constexpr int kHolders = 24;
  std::printf(
      "\n%d connections each holding 60 MiB of an unfinished message, MiB (median of %d rounds)\n",
      kHolders, rounds);
  std::printf("%9s %9s %9s %9s %9s %9s %11s\n", "sent", "held", "peak", "after", "seconds",
              "closed", "load");
  std::vector<double> held, peak, after, seconds, closed;
  std::vector<ostrel::bench::MachineLoad> loads;
  for (int r = 0; r < rounds; ++r) {
    const auto u = hold_unfinished(argv[0], kHolders, sixty);
    if (!u) {
      std::fprintf(stderr, "unfinished messages: the service could not be reached\n");
      return 1;
    }
    held.push_back(u->held);
    peak.push_back(u->peak);
    after.push_back(u->after);
    seconds.push_back(u->seconds);
    closed.push_back(u->closed);
    loads.push_back(u->load);
  }
  using ostrel::bench::median;
  std::printf("%9.1f %9.1f %9.1f %9.1f %9.2f %9.0f %11s\n",
              static_cast<double>(sixty.size()) / kMiB * kHolders, median(held), median(peak),
              median(after), median(seconds), median(closed),
              ostrel::bench::describe(ostrel::bench::median(loads)).c_str());
  return 0;
}
