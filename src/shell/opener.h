#pragma once
// Opens URLs with the user's default handler. Pages may open only what the URL scope allows; with
// link handling on, a script takes over clicks on links meant for a new window.

#include <string>

#include "base/result.h"
#include "shell/facility.h"

namespace ostrel::shell {

class OpenerFacility : public Facility {
 public:
  explicit OpenerFacility(bool handle_links) : handle_links_(handle_links) {}

  std::string name() const override { return "opener"; }
  std::string page_script() const override;
  bool invoke(Invocation& inv) override;

  // For the program itself; not subject to the page's URL scope.
  Result<void> open_url(const std::string& url) const;

 private:
  bool handle_links_;
};

}  // namespace ostrel::shell
