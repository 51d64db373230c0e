#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace ostrel::platform {

Result<void> start_detached_thread(std::function<void()> work) {
  // The work waits until its thread is detached. MinGW's threads library takes back the record of
  // a thread detached after it ended while that thread still tears it down, and the thread started
  // next then never runs.
  auto detached = std::make_shared<std::promise<void>>();
  try {
    std::thread([ready = detached->get_future(), work = std::move(work)]() mutable {
      ready.wait();
      work();
    }).detach();
  } catch (const std::system_error& e) {
    return Err(std::string(e.what()));
  }
  detached->set_value();
  return {};
}

}  // namespace ostrel::platform
