#pragma once
// One running instance per user: the first start listens on a local endpoint; a later start hands
// it its arguments and working folder instead of running.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

// The listening side, held by the running instance. Closing it frees the endpoint.
class InstanceListener {
 public:
  InstanceListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // The descriptor to wait on for readability; then call accept_handover.
  int fd() const { return fd_; }
  // Takes one pending hand-over. Peers of another user are refused with an error.
  Result<Handover> accept_handover();
  // Gives up the endpoint early (before a restart spawns the next instance).
  void close();

 private:
  int fd_;
  std::string path_;
};

// Another instance runs and has taken this start's hand-over.
struct HandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceListener>, HandedOver>;

// `app_id` names the endpoint. An error means neither listening nor handing over worked.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const Handover& ours);

}  // namespace ostrel::platform
