// The web view on WebView2: the loader, the environment and controller, and every COM callback.
// The loader DLL ships beside the executable and is loaded by its full path at run time, so a
// missing loader or runtime leaves the rest of the program running.

// clang-format off
#include <windows.h>
#include <shlwapi.h>
#include <wrl/client.h>
#include "WebView2.h"
// clang-format on

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/os_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#include "shell/win32/app_origin.h"
#include "shell/win32/webview.h"

namespace ostrel::shell::win32 {
namespace {

using Microsoft::WRL::ComPtr;

using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Turns a failed result into text for the log. A Win32 error wrapped as an HRESULT keeps its code
// in the low 16 bits: 0x80070002 has the Win32 facility, so code 2 goes to os_error_text, while
// 0x80004005 has another facility and is printed as "HRESULT 0x80004005".
std::string hresult_text(HRESULT hr) {
  // Most failures carry a Win32 code; the rest are shown as they are.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    return platform::os_error_text(static_cast<int>(HRESULT_CODE(hr)));
  }
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT 0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// A COM object implementing one WebView2 handler interface with a function.
template <class I, class Method = decltype(&I::Invoke)>
class Handler;

// Matching the type of I::Invoke splits it into its parameters A..., so this one template can
// override Invoke for each handler interface, whatever arguments it takes.
template <class I, class C, class... A>
class Handler<I, HRESULT (C::*)(A...)> final : public I {
 public:
  Handler(const IID& iid, std::function<HRESULT(A...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  // Answers for the handler's own interface and IUnknown only. A successful answer carries a
  // reference the caller must release; a refused one leaves *out null.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The object frees itself with its last reference, so a handler must come from new and must
    // not be touched after its final Release.
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return fn_(args...); }

 private:
  // Held by reference, so the IID must outlive the handler; the IID_ constants passed in this file
  // last as long as the process.
  const IID& iid_;
  std::function<HRESULT(A...)> fn_;
  // Starts at one: that reference belongs to whoever called new, here handler().
  std::atomic<ULONG> refs_{1};
};

template <class I, class F>
ComPtr<I> handler(const IID& iid, F&& fn) {
  ComPtr<I> out;
  // Attach takes over the reference the constructor counted. Assigning the raw pointer would add a
  // second one that nobody releases. Callers pass .Get() of the temporary, which lives until the
  // registering call has returned; by then the web view holds its own reference.
  out.Attach(new Handler<I>(iid, std::forward<F>(fn)));
  return out;
}

// A string the web view allocated, freed when this goes.
class CoString {
 public:
  CoString() = default;
  // A copy would hold the same pointer and free it a second time.
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  ~CoString() { CoTaskMemFree(text_); }
  // For one call per object: a second call would overwrite the pointer without freeing the first
  // string.
  LPWSTR* out() { return &text_; }
  // The view is valid only while this object lives. Null becomes an empty view, since a
  // wstring_view cannot be built from a null pointer.
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

// The loader beside the executable, loaded once for the process.
Result<CreateEnvironmentFn> load_loader() {
  // A static initialised by a lambda runs once, so a failed load is remembered as null and is not
  // tried again for a later window.
  static HMODULE module = [] {
    auto exe = platform::executable_path_wide();
    if (!exe) return HMODULE{nullptr};
    const std::wstring path = std::filesystem::path(*exe).parent_path() / L"WebView2Loader.dll";
    // Its own dependencies from the system folder only.
    return LoadLibraryExW(path.c_str(), nullptr,
                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }();
  if (!module) {
    return Err("WebView2Loader.dll cannot be loaded: " +
               platform::os_error_text(static_cast<int>(GetLastError())));
  }
  auto fn = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!fn)
    return Err(std::string("WebView2Loader.dll lacks CreateCoreWebView2EnvironmentWithOptions"));
  return fn;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

// Everything the callbacks reach; they hold it weakly, so a window closed while the web view is
// still being created is simply left alone.
struct Core {
  // Given to the runtime when the controller is created, so the window must still exist at that
  // point.
  HWND parent = nullptr;
  WebViewSettings settings;
  WebViewEvents events;
  // Kept after the controller is made because serve() needs it to build each response.
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  // bounds and visible hold the latest values asked for, even before there is a controller;
  // on_controller applies them once it exists.
  RECT bounds{};
  bool visible = true;
  // Set by the first failure and not cleared again; set_visible reads it to keep a failed view
  // hidden.
  bool failed = false;

  // The colour the view shows before and behind the page (the runtime's white when none).
  void show_background() {
    // Controller2 is an extension of the first controller interface, so a runtime without it
    // simply keeps its own colour. Without a controller nothing is done here, and on_controller
    // calls this again later.
    ComPtr<ICoreWebView2Controller2> controller2;
    if (!controller ||
        FAILED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                          reinterpret_cast<void**>(controller2.GetAddressOf())))) {
      return;
    }
    const Colour c = settings.background.value_or(Colour{255, 255, 255});
    // The first value is alpha: 255 makes the colour opaque.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, c.r, c.g, c.b});
  }

  void fail(const std::string& reason) {
    // Several steps may fail one after another, but only the first reason is reported. The flag is
    // set before the callback runs, so a failure raised from inside it returns here.
    if (failed) return;
    failed = true;
    if (controller) controller->put_IsVisible(FALSE);
    if (events.failed) events.failed(reason);
  }
};

// Answers a request for one of the app's pages from settings.serve. Each early return leaves the
// request without a response, and the runtime then handles it in its usual way.
HRESULT serve(Core& core, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.GetAddressOf()))) return S_OK;
  CoString uri;
  if (FAILED(request->get_Uri(uri.out()))) return S_OK;
  auto path = app_request_path(uri.view());
  if (!path || !core.settings.serve) return S_OK;

  ServedAsset asset = core.settings.serve(*path);
  ComPtr<IStream> body;
  // SHCreateMemStream copies the bytes, so the stream may outlive asset. It returns with one
  // reference, which Attach takes over.
  body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset.body.data()),
                                static_cast<UINT>(asset.body.size())));
  std::wstring headers = L"Content-Type: " + platform::to_wide(asset.content_type);
  if (asset.content_security_policy) {
    // Header lines are separated by CRLF, with none after the last.
    headers += L"\r\nContent-Security-Policy: " + platform::to_wide(*asset.content_security_policy);
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const std::wstring reason = platform::to_wide(reason_phrase(asset.status));
  if (SUCCEEDED(core.environment->CreateWebResourceResponse(
          body.Get(), asset.status, reason.c_str(), headers.c_str(), response.GetAddressOf()))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

// Registers the page's handlers. Each one guards or serves the page (its files, the bridge, the
// navigation limit), so the text of the first that failed ends the web view.
std::optional<std::string> attach_events(const std::shared_ptr<Core>& core) {
  // The core holds the view and the view holds its handlers, so a shared_ptr captured in a handler
  // would close a cycle and keep all of them alive after the window is gone.
  std::weak_ptr<Core> weak = core;
  ICoreWebView2* view = core->view.Get();
  // Shared by all registrations and overwritten by each, since no handler is removed one by one.
  EventRegistrationToken token;
  std::optional<std::string> failure;
  // Keeps the text of the first failure; the registrations after it are still attempted.
  auto check = [&failure](const char* what, HRESULT hr) {
    if (FAILED(hr) && !failure) failure = std::string(what) + ": " + hresult_text(hr);
  };

  // The filter goes with the handler below: WebResourceRequested is raised only for addresses that
  // match a filter.
  check("the page's files cannot be served",
        view->AddWebResourceRequestedFilter((std::wstring(kAppOrigin) + L"/*").c_str(),
                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
  check("the page's files cannot be served",
        view->add_WebResourceRequested(
            handler<ICoreWebView2WebResourceRequestedEventHandler>(
                IID_ICoreWebView2WebResourceRequestedEventHandler,
                [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                  auto c = weak.lock();
                  return c ? serve(*c, args) : S_OK;
                })
                .Get(),
            &token));

  check("the page's messages cannot be received",
        view->add_WebMessageReceived(
            handler<ICoreWebView2WebMessageReceivedEventHandler>(
                IID_ICoreWebView2WebMessageReceivedEventHandler,
                [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                  auto c = weak.lock();
                  if (!c || !c->events.message) return S_OK;
                  CoString source;
                  CoString text;
                  if (FAILED(args->get_Source(source.out()))) return S_OK;
                  // Only text messages: the bridge posts JSON as a string.
                  if (args->TryGetWebMessageAsString(text.out()) != S_OK) return S_OK;
                  // Messages from other origins are passed on too, with the flag false, so the
                  // receiver must look at it.
                  c->events.message(platform::to_utf8(text.view()), is_app_origin(source.view()));
                  return S_OK;
                })
                .Get(),
            &token));

  // The window shows the app's own pages only.
  check("navigation cannot be limited to the app's pages",
        view->add_NavigationStarting(
            handler<ICoreWebView2NavigationStartingEventHandler>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                  CoString uri;
                  if (FAILED(args->get_Uri(uri.out()))) return S_OK;
                  if (!is_app_origin(uri.view()) && uri.view() != L"about:blank")
                    args->put_Cancel(TRUE);
                  return S_OK;
                })
                .Get(),
            &token));

  // No second window: links meant for one are taken over by the page's link handling.
  check("new windows cannot be refused",
        view->add_NewWindowRequested(
            handler<ICoreWebView2NewWindowRequestedEventHandler>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                  // Handled without a NewWindow of ours, so the runtime does not open a window
                  // itself.
                  args->put_Handled(TRUE);
                  return S_OK;
                })
                .Get(),
            &token));

  check("new documents cannot be told",
        view->add_ContentLoading(handler<ICoreWebView2ContentLoadingEventHandler>(
                                     IID_ICoreWebView2ContentLoadingEventHandler,
                                     [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                       auto c = weak.lock();
                                       if (c && c->events.new_document) c->events.new_document();
                                       return S_OK;
                                     })
                                     .Get(),
                                 &token));

  check("a failed browser process cannot be told",
        view->add_ProcessFailed(
            handler<ICoreWebView2ProcessFailedEventHandler>(
                IID_ICoreWebView2ProcessFailedEventHandler,
                [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                  auto c = weak.lock();
                  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
                  // Only the end of the browser process is final, as the controller and view
                  // cannot be used after it. Other kinds, such as a failed renderer, do not end
                  // the view here.
                  if (c && SUCCEEDED(args->get_ProcessFailedKind(&kind)) &&
                      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                    c->fail("the WebView2 runtime's browser process ended");
                  }
                  return S_OK;
                })
                .Get(),
            &token));
  return failure;
}

// Last step of creation: takes the controller, sets it up and starts the first page. Each failure
// that would leave the page without its bridge or handlers ends in Core::fail before Navigate,
// while optional settings are skipped when their interface is not there.
HRESULT on_controller(const std::weak_ptr<Core>& weak, HRESULT result,
                      ICoreWebView2Controller* controller) {
  auto core = weak.lock();
  if (!core) {
    // The window closed in the meantime, so no WebView2 destructor will close this controller; it
    // has to happen here.
    if (controller) controller->Close();
    return S_OK;
  }
  if (FAILED(result) || !controller) {
    core->fail("the WebView2 controller could not be created: " + hresult_text(result));
    return S_OK;
  }
  // The callback only lends the pointer; assigning it to the ComPtr adds the reference that keeps
  // it.
  core->controller = controller;
  if (FAILED(controller->get_CoreWebView2(core->view.GetAddressOf()))) {
    core->fail("the WebView2 controller has no web view");
    return S_OK;
  }
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(core->view->get_Settings(settings.GetAddressOf()))) {
    settings->put_AreDevToolsEnabled(core->settings.devtools);
    settings->put_IsZoomControlEnabled(FALSE);
  }
  ComPtr<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller4,
                                           reinterpret_cast<void**>(controller4.GetAddressOf())))) {
    controller4->put_AllowExternalDrop(core->settings.drag_drop);
  }
  core->show_background();
  // The start script and the handlers must be in place before Navigate, or the first document
  // could load without them.
  if (const HRESULT hr = core->view->AddScriptToExecuteOnDocumentCreated(
          platform::to_wide(core->settings.start_script).c_str(), nullptr);
      FAILED(hr)) {
    core->fail("the page's bridge cannot be added: " + hresult_text(hr));
    return S_OK;
  }
  if (auto failed = attach_events(core)) {
    core->fail("the web view cannot be set up: " + *failed);
    return S_OK;
  }
  // Brings in whatever set_bounds and set_visible recorded while the controller was being created.
  controller->put_Bounds(core->bounds);
  controller->put_IsVisible(core->visible);
  core->view->Navigate(core->settings.url.c_str());
  return S_OK;
}

// Middle step of creation: keeps the environment and asks it for a controller, which arrives later
// in on_controller.
HRESULT on_environment(const std::weak_ptr<Core>& weak, HRESULT result,
                       ICoreWebView2Environment* environment) {
  auto core = weak.lock();
  if (!core) return S_OK;
  if (FAILED(result) || !environment) {
    core->fail("the WebView2 runtime cannot be started: " + hresult_text(result));
    return S_OK;
  }
  core->environment = environment;
  HRESULT hr = environment->CreateCoreWebView2Controller(
      core->parent,
      handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [weak](HRESULT r, ICoreWebView2Controller* c) { return on_controller(weak, r, c); })
          .Get());
  // A call refused at once is reported here, one that fails later in on_controller.
  if (FAILED(hr)) core->fail("the WebView2 controller could not be created: " + hresult_text(hr));
  return S_OK;
}

// Holds the lasting strong reference to the core. Destroying it makes the callbacks' weak
// references expire, so late ones find nothing to act on.
class WebView2 : public WebView {
 public:
  explicit WebView2(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~WebView2() override {
    // Close shuts the view down now rather than when the last COM reference goes.
    if (core_->controller) core_->controller->Close();
  }

  void set_bounds(RECT bounds) override {
    core_->bounds = bounds;
    if (core_->controller) core_->controller->put_Bounds(bounds);
  }
  void set_visible(bool visible) override {
    core_->visible = visible && !core_->failed;
    if (core_->controller) core_->controller->put_IsVisible(core_->visible);
  }
  void focus() override {
    if (core_->controller)
      core_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  void run_script(const std::string& script) override {
    if (core_->view) core_->view->ExecuteScript(platform::to_wide(script).c_str(), nullptr);
  }
  void set_background(std::optional<Colour> colour) override {
    // Stored first, because show_background reads it from there, and so does on_controller if the
    // controller is still to come.
    core_->settings.background = colour;
    core_->show_background();
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

// Starts a chain that runs on after this returns: environment, on_environment, controller,
// on_controller. The callbacks arrive through the calling thread's message loop, so that thread
// must keep pumping messages. An early failure calls events.failed before this returns, when the
// caller does not have the view yet.
std::unique_ptr<WebView> create_web_view(HWND parent, WebViewSettings settings,
                                         WebViewEvents events) {
  auto core = std::make_shared<Core>();
  core->parent = parent;
  core->settings = std::move(settings);
  core->events = std::move(events);
  auto view = std::make_unique<WebView2>(core);

  auto create = load_loader();
  if (!create) {
    // The view returned is still usable: with no controller, its methods just record values or do
    // nothing.
    core->fail(create.error());
    return view;
  }
  // The controller's own setting comes only once it exists; the runtime reads this variable
  // when it makes the view, so even its first frame has the colour.
  if (const auto& c = core->settings.background) {
    // Eight hex digits and the terminator. Red 0x12, green 0x34 and blue 0x56 give FF123456, with
    // the opaque alpha first.
    wchar_t argb[9];
    std::swprintf(argb, 9, L"FF%02X%02X%02X", c->r, c->g, c->b);
    SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", argb);
  }
  std::error_code ec;
  if (!core->settings.user_data_folder.empty()) {
    // The error_code form does not throw; if the folder cannot be made, creation goes on and the
    // runtime's own result decides.
    std::filesystem::create_directories(core->settings.user_data_folder, ec);
  }
  std::weak_ptr<Core> weak = core;
  const HRESULT hr = (*create)(
      nullptr,
      core->settings.user_data_folder.empty() ? nullptr : core->settings.user_data_folder.c_str(),
      nullptr,
      handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [weak](HRESULT r, ICoreWebView2Environment* e) { return on_environment(weak, r, e); })
          .Get());
  if (FAILED(hr)) core->fail("the WebView2 runtime cannot be started: " + hresult_text(hr));
  return view;
}

}  // namespace ostrel::shell::win32
