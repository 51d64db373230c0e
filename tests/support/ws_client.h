#pragma once
// Test clients for the local tool service: a synchronous WebSocket client and a raw TCP client
// for what a well-behaved client would never send. Every call gives up after a generous patience
// so that a server that never answers fails the test instead of hanging it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace ostrel::test {

struct WsMessage {
  bool text = true;
  std::string payload;
};

class WsClient {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // Connects to ws://127.0.0.1:<port>/ and runs the opening handshake with `headers` added. A
  // refused handshake reads "HTTP <status>"; one without any answer reads "no answer: ...".
  static Result<WsClient, std::string> connect(std::uint16_t port, const Headers& headers = {});
  // The same in two steps: the connection now, the handshake (sent whole, at once) later.
  static Result<WsClient, std::string> open(std::uint16_t port);
  Result<void, std::string> handshake(const Headers& headers = {});

  WsClient(WsClient&&) noexcept;
  WsClient& operator=(WsClient&&) noexcept;
  ~WsClient();

  Result<void, std::string> send_text(std::string_view payload);
  Result<void, std::string> send_binary(std::string_view payload);
  Result<void, std::string> ping();
  // The next data message; an error once the connection has ended ("closed" after a close
  // handshake).
  Result<WsMessage, std::string> read();
  // Sends `text` and returns the text message that answers it.
  Result<std::string, std::string> request(std::string_view text);
  // Runs the close handshake.
  Result<void, std::string> close();

 private:
  struct Impl;
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class RawClient {
 public:
  static Result<RawClient, std::string> connect(std::uint16_t port);

  RawClient(RawClient&&) noexcept;
  RawClient& operator=(RawClient&&) noexcept;
  ~RawClient();

  Result<void, std::string> send(std::string_view bytes);
  // Some bytes from the server; an error ("end of file" ...) once it has closed the connection.
  Result<std::string, std::string> read_some();
  // Reads up to and including the blank line that ends an HTTP head.
  Result<std::string, std::string> read_http_head();
  // Everything the server sends until it closes the connection.
  Result<std::string, std::string> read_until_closed();
  // The next whole frame the server sends.
  Result<struct ServerFrame, std::string> read_frame();

 private:
  struct Impl;
  explicit RawClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A frame as a server sends it: unmasked.
struct ServerFrame {
  unsigned opcode = 0;
  bool fin = true;
  std::string payload;
};
// The whole frames at the start of `bytes`; an incomplete one at the end is left out.
std::vector<ServerFrame> server_frames(std::string_view bytes);

// A valid opening handshake request for 127.0.0.1, `extra` (whole header lines) added.
std::string upgrade_request(std::string_view extra = {});

// One client frame: FIN set as given, the opcode (1 text, 2 binary, 0 continuation, 8 close,
// 9 ping), masked unless `masked` is false.
std::string client_frame(unsigned opcode, std::string_view payload, bool fin = true,
                         bool masked = true);
// Only the header of a masked frame that announces `length` payload bytes.
std::string client_frame_header(unsigned opcode, std::uint64_t length, bool fin = true);

}  // namespace ostrel::test
