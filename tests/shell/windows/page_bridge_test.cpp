// Page messages through the Win32 event loop: what gets answered, what is dropped, and that every
// answer reaches the page on the UI thread.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_state.h"

using namespace ostrel;
using namespace ostrel::shell;

namespace {

// A window whose page is a list of the scripts it was given.
class RecordingWindow : public Window {
 public:
  // The calling thread is kept beside the text, so the test can check both after the loop has
  // ended.
  struct Script {
    DWORD thread;
    std::string text;
  };
  // Only a reference is held: the list belongs to the test, which reads it once backend_run has
  // returned.
  explicit RecordingWindow(std::vector<Script>& scripts) : scripts_(scripts) {}

  const std::string& label() const override { return label_; }
  Result<void> show() override { return {}; }
  Result<void> hide() override { return {}; }
  Result<void> set_focus() override { return {}; }
  Result<void> set_inner_size(Size) override { return {}; }
  Result<void> close() override { return {}; }
  Result<void> set_background(std::optional<Colour>) override { return {}; }
  bool is_visible() const override { return true; }
  bool is_focused() const override { return false; }
  bool is_always_on_top() const override { return false; }
  bool is_resizable() const override { return false; }
  bool is_maximizable() const override { return false; }
  bool is_minimizable() const override { return false; }
  bool is_closable() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_maximized() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  std::string title() const override { return "Ostrel"; }
  double scale_factor() const override { return 1; }
  Size inner_size() const override { return {}; }
  Size outer_size() const override { return {}; }
  Position inner_position() const override { return {}; }
  Position outer_position() const override { return {}; }
  // Nothing is executed. The id noted is that of whichever thread makes the call, which is what
  // shows an answer delivered from a worker.
  void run_script(const std::string& script) override {
    scripts_.push_back({GetCurrentThreadId(), script});
  }

 private:
  std::string label_ = "main";
  std::vector<Script>& scripts_;
};

TEST(PageBridgeTest, MessagesAreAnsweredOnTheUiThreadOnlyForTheAppsOrigin) {
  struct Case {
    std::string message;
    bool local;
    std::string answer;  // empty: none
  };
  // The order counts, since answers are compared as a sequence. "later" stands last because its
  // worker may finish at any moment, and a case after it could be answered first. An id that is a
  // string, text that isn't JSON and a message from another origin get no answer, while a numeric
  // id without a command is rejected.
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"plugin:app|version"})", true, R"(resolve(1,"1.0.4"))"},
      {R"({"id":2,"cmd":"plugin:app|version"})", false, ""},
      {R"({"id":3,"cmd":"no_such_command"})", true,
       R"(reject(3,"Command no_such_command not found"))"},
      {R"({"id":4,"cmd":"plugin:http|fetch"})", true, R"(reject(4,"refused"))"},
      {R"({"id":5})", true, R"(reject(5,"invalid command message"))"},
      {R"({"id":"6","cmd":"plugin:app|version"})", true, ""},
      {R"(not json)", true, ""},
      {R"({"id":7,"cmd":"later","args":{"x":1}})", true, R"(resolve(7,{"x":1}))"},
  };

  auto state = std::make_shared<AppState>();
  state->config.version = "1.0.4";
  // Returning nullopt allows the command, and text refuses it with that reason, as case 4 expects.
  // It would refuse "no_such_command" and "later" as well, yet their expected answers show that it
  // doesn't decide for them.
  state->config.check_permission = [](std::string_view key, std::string_view,
                                      bool) -> std::optional<std::string> {
    if (key == "plugin:app|version") return std::nullopt;
    return "refused";
  };
  // "later" answers from a worker thread, as asynchronous commands do.
  std::vector<std::thread> workers;
  state->invoke = [&workers](Invocation& call) {
    // False means the command isn't handled here, which leads to the "not found" rejection of case
    // 3.
    if (call.command != "later") return false;
    // The responder and the arguments are copied into the thread, because the call is only a
    // reference and may be gone by the time the worker runs.
    workers.emplace_back(
        [responder = call.responder, args = call.args] { responder.resolve(args); });
    return true;
  };
  std::vector<RecordingWindow::Script> scripts;
  const DWORD ui_thread = GetCurrentThreadId();
  AppHandle app(state);
  state->setup = [&](const AppHandle& handle) -> Result<void> {
    // The window has to be registered before the messages are handled, under the same label they
    // are sent with, or the answers would have no page to go to.
    state->windows["main"] = std::make_unique<RecordingWindow>(scripts);
    for (const Case& c : cases) handle_page_message(handle, *state, "main", c.message, c.local);
    // Ends once every answer has come back through the loop.
    std::thread([handle, &workers] {
      Sleep(100);
      // The join runs on the UI thread, where the workers were added, so the vector needs no lock.
      // Once it returns, each worker has called resolve, and the exit is posted behind whatever
      // that queued. Calling exit directly here could end the loop before the last answer is
      // delivered.
      handle.post([handle, &workers] {
        for (auto& w : workers) w.join();
        handle.post([handle] { handle.exit(0); });
      });
    }).detach();
    return {};
  };
  ASSERT_TRUE(backend_run(app, state).ok());

  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Case 1, for instance, becomes window.__ostrel_ipc.resolve(1,"1.0.4"). Three of the eight
    // cases have no answer, which leaves five scripts.
    if (!c.answer.empty()) expected.push_back("window.__ostrel_ipc." + c.answer);
  }
  std::vector<std::string> answers;
  for (const auto& s : scripts) {
    EXPECT_EQ(s.thread, ui_thread) << s.text;
    answers.push_back(s.text);
  }
  // Comparing whole lists also catches an answer given twice, or one given to a message that
  // should be dropped.
  EXPECT_EQ(answers, expected);
}

}  // namespace
