// The tray icon as a status notifier item with its menu exported over D-Bus: the panel's host
// shows the icon, calls Activate on a left click and opens the exported menu itself.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

#include "shell/app_state.h"

namespace ostrel::shell {
namespace {

// The menu's path is also what the item's Menu property answers, which is how the host finds the
// menu.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// Serves both as the watcher's bus name and as the name of its interface.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description before item_method sees them, and
// item_property must answer each property with the type given here.
constexpr const char* kItemXml = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)XML";

// The menu's side of the contract. The format strings in menu_method must match these signatures,
// for the arguments read as well as for the replies.
constexpr const char* kMenuXml = R"XML(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/>
   <arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/>
   <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/>
   <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/>
   <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg type="a(ia{sv})" name="updatedProps"/>
   <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
   <arg type="u" name="revision"/>
   <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
   <arg type="i" name="id"/>
   <arg type="u" name="timestamp"/>
  </signal>
 </interface>
</node>)XML";

// One tray icon and its menu on the session bus. The D-Bus callbacks get the object's address as
// their user data, so it must stay in place from start() until the destructor has withdrawn them.
// The menu in spec_ is also the record of the marks last shown.
class SniTray {
 public:
  SniTray(AppHandle app, TraySpec spec) : app_(std::move(app)), spec_(std::move(spec)) {}
  ~SniTray();

  Result<void> start();

 private:
  // The callbacks are static because GLib takes plain C functions; the last argument carries the
  // tray.
  static void item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                          gpointer self);
  static GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer self);
  static void menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                          gpointer self);
  static GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer self);
  static void watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);

  // The functions that return a GVariant hand out a floating reference, which the reply or the
  // container it is put into takes over.
  GVariant* icon_pixmap() const;
  // dbusmenu ids: 0 is the root, item n of the menu has id n + 1.
  GVariant* item_properties(int id) const;
  // A depth of 0 gives the entry without children, and a negative one sets no limit.
  GVariant* layout(int id, int depth) const;
  // The host's update of one item's mark.
  GVariant* mark_update(int id) const;
  // Takes ids of menu items, never the root, which has no mark.
  void announce_marks(const std::vector<int>& ids) const;
  // Reads the state of every check item and announces the marks that changed; whether any did.
  bool refresh_marks();
  void clicked(int id);
  void icon_event(TrayEvent::Button button);

  AppHandle app_;
  // The items' order and number must not change after start, since the ids are derived from their
  // positions. Only the checked flags are rewritten.
  TraySpec spec_;
  // An owned reference, null until start() has reached the session bus.
  GDBusConnection* bus_ = nullptr;
  // Kept as a member because each registration with a watcher sends it again.
  std::string bus_name_;
  // For this and the next three ids, 0 means that the step was not reached or failed, and the
  // destructor skips it.
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  // Stays at 1: the menu's structure is fixed, and changed marks go out as property updates
  // instead of a new layout.
  guint revision_ = 1;
};

// Also cleans up after a start() that stopped halfway, undoing just the steps whose ids are set.
// The watch goes first, so that a watcher appearing now no longer leads to a registration.
SniTray::~SniTray() {
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (bus_) {
    if (item_object_) g_dbus_connection_unregister_object(bus_, item_object_);
    if (menu_object_) g_dbus_connection_unregister_object(bus_, menu_object_);
    // Sends what is still queued on the connection before the reference is given up, as the
    // process may be about to end.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
}

// Exports both objects, then asks for the bus name, then watches for the watcher. The order
// matters: a host may read the item as soon as it is registered, and must find the name and the
// objects by then. On an error the object is left partly started for the destructor to clear.
Result<void> SniTray::start() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) {
    std::string message = std::string("tray: no session bus: ") + (error ? error->message : "");
    if (error) g_error_free(error);
    return Err(message);
  }
  GDBusNodeInfo* item_info = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  GDBusNodeInfo* menu_info = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  static const GDBusInterfaceVTable item_vtable = {item_method, item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable = {menu_method, menu_property, nullptr, {}};
  item_object_ = g_dbus_connection_register_object(bus_, kItemPath, item_info->interfaces[0],
                                                   &item_vtable, this, nullptr, &error);
  // The menu is tried only after the item succeeded, since a GError that is already set must not
  // be passed to a second call.
  if (item_object_) {
    menu_object_ = g_dbus_connection_register_object(bus_, kMenuPath, menu_info->interfaces[0],
                                                     &menu_vtable, this, nullptr, &error);
  }
  // The registrations hold their own references to the interface descriptions, so the parsed nodes
  // can go on success and on failure alike.
  g_dbus_node_info_unref(item_info);
  g_dbus_node_info_unref(menu_info);
  if (!item_object_ || !menu_object_) {
    std::string message = std::string("tray: ") + (error ? error->message : "export failed");
    if (error) g_error_free(error);
    return Err(message);
  }
  // The process id keeps the names of several running programs apart: process 4242 asks for
  // "org.kde.StatusNotifierItem-4242-1".
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  name_owner_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                             nullptr, nullptr, nullptr, nullptr);
  // The host may start after us or restart: register whenever the watcher appears.
  watcher_watch_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  watcher_appeared, nullptr, this, nullptr);
  return {};
}

// Runs when the watch finds a watcher already present and again each time a new one takes the
// name. The call is sent without waiting and without a callback, so a refused registration goes
// unnoticed and the next watcher gets a new attempt.
void SniTray::watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  g_dbus_connection_call(bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", self->bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Gives an array with one picture, or an empty array when the icon has no width. The array type is
// fixed at the start, so the empty case still has the signature the property needs.
GVariant* SniTray::icon_pixmap() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  const RgbaImage& icon = spec_.icon;
  if (icon.width > 0) {
    // ARGB32 in network byte order.
    std::vector<guint8> argb(icon.rgba.size());
    // Alpha moves to the front and the colours shift by one: the bytes 10, 20, 30, 255 become 255,
    // 10, 20, 30. The condition looks at i + 3, so an incomplete last pixel is not read.
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
      argb[i] = icon.rgba[i + 3];
      argb[i + 1] = icon.rgba[i];
      argb[i + 2] = icon.rgba[i + 1];
      argb[i + 3] = icon.rgba[i + 2];
    }
    // The bytes are copied into the variant, so the vector may end with this block.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Answers from the current spec. The names not listed here, IconName among them, are all of string
// type and get the empty string, which leaves the host with the pixmap as the icon.
GVariant* SniTray::item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  std::string_view n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(self->app_.config().product_name.c_str());
  if (n == "Title") return g_variant_new_string("");
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconPixmap") return self->icon_pixmap();
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  // The fields are icon name, icon pictures, title and description. The tooltip text goes into the
  // title and the others stay empty.
  if (n == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         self->spec_.tooltip.c_str(), "");
  }
  // True asks the host to open the menu on a left click in place of calling Activate.
  if (n == "ItemIsMenu") return g_variant_new_boolean(self->spec_.menu_on_left_click);
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");
}

// Builds the click from the button alone and calls the hook at once, unlike a menu choice, which
// is posted. The host reports no separate press, so the state is Up in each event.
void SniTray::icon_event(TrayEvent::Button button) {
  TrayEvent event;
  event.kind = TrayEvent::Kind::Click;
  event.button = button;
  event.state = TrayEvent::ButtonState::Up;
  if (spec_.on_icon) spec_.on_icon(app_, event);
}

void SniTray::item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant*, GDBusMethodInvocation* inv,
                          gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  // The reply goes first so that the host does not wait for the hook. An empty one fits all four
  // methods, as none has an output; Scroll is answered here and otherwise ignored.
  g_dbus_method_invocation_return_value(inv, nullptr);
  std::string_view m = method;
  // The host calls these when the click is complete, that is on button release.
  if (m == "Activate") {
    self->icon_event(TrayEvent::Button::Left);
  } else if (m == "SecondaryActivate") {
    self->icon_event(TrayEvent::Button::Middle);
  } else if (m == "ContextMenu") {
    self->icon_event(TrayEvent::Button::Right);
  }
}

// Needs an id from 0 to the number of menu items, which callers check first. The whole set is
// built each time, whichever property names the host asked for.
GVariant* SniTray::item_properties(int id) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The root has no MenuItem behind it, so it must be handled before the index id - 1 is formed.
  if (id == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  const MenuItem& item = spec_.menu[static_cast<std::size_t>(id - 1)];
  // A separator has no text or mark, and its type is all the host needs.
  if (item.kind == MenuItem::Kind::Separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.text.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  // Only check items get the toggle properties; with them the host would draw a mark beside an
  // ordinary item too.
  if (item.kind == MenuItem::Kind::Check) {
    g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&props, "{sv}", "toggle-state",
                          g_variant_new_int32(item.checked ? 1 : 0));
  }
  return g_variant_builder_end(&props);
}

// Only the root has children, so the recursion ends after one level whatever the depth. For three
// items, layout(0, -1) calls itself for ids 1 to 3 with depth -2, and each returns an empty child
// list. With depth 0 the root comes back without children.
GVariant* SniTray::layout(int id, int depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == 0 && depth != 0) {
    for (std::size_t i = 0; i < spec_.menu.size(); ++i) {
      g_variant_builder_add(&children, "v", layout(static_cast<int>(i + 1), depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, item_properties(id), g_variant_builder_end(&children));
}

// Carries the toggle state alone, as the other properties do not change. The id must be that of an
// item: 0 would index before the start of the menu.
GVariant* SniTray::mark_update(int id) const {
  const bool checked = spec_.menu[static_cast<std::size_t>(id - 1)].checked;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(checked ? 1 : 0));
  return g_variant_new("(i@a{sv})", id, g_variant_builder_end(&props));
}

void SniTray::announce_marks(const std::vector<int>& ids) const {
  // Without a change no signal is sent, so a host is not made to redraw for nothing.
  if (ids.empty()) return;
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  for (int id : ids) g_variant_builder_add_value(&updated, mark_update(id));
  // No destination is named, so the signal reaches every listener. The second array, for removed
  // properties, is empty.
  g_dbus_connection_emit_signal(
      bus_, nullptr, kMenuPath, "com.canonical.dbusmenu", "ItemsPropertiesUpdated",
      g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                    g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
      nullptr);
}

// The application holds the true state and the flags in spec_ are a copy of it. An item changes
// only when the answer is present and differs: a stored true with an answer of false is cleared
// and announced, while no answer leaves the mark as it was. Without a check_state hook the marks
// change by clicks alone.
bool SniTray::refresh_marks() {
  if (!spec_.check_state) return false;
  std::vector<int> changed;
  for (std::size_t i = 0; i < spec_.menu.size(); ++i) {
    MenuItem& item = spec_.menu[i];
    if (item.kind != MenuItem::Kind::Check) continue;
    auto state = spec_.check_state(app_, item.id);
    if (!state || *state == item.checked) continue;
    item.checked = *state;
    changed.push_back(static_cast<int>(i + 1));
  }
  // Also for a host that keeps the menu it read before.
  announce_marks(changed);
  return !changed.empty();
}

// Expects an id from 1 upwards that the menu has; both callers filter out the root and unknown
// ids. Disabled items are refused here as well, since a host can send the event regardless.
void SniTray::clicked(int id) {
  MenuItem& item = spec_.menu[static_cast<std::size_t>(id - 1)];
  if (item.kind == MenuItem::Kind::Separator || !item.enabled) return;
  // Taken before the flip below, so the handler learns the mark as it was when clicked. For a
  // checked item the choice holds true, while the menu then shows it unchecked.
  MenuChoice choice{item.id, item.kind == MenuItem::Kind::Check && item.checked};
  if (item.kind == MenuItem::Kind::Check) {
    // As the click asks, until the menu reads the state again.
    item.checked = !item.checked;
    announce_marks({id});
  }
  if (spec_.on_menu) {
    // After the D-Bus reply has gone out: the action may end the process.
    AppHandle app = app_;
    // The posted work holds copies and not the tray itself, which may be gone by the time it runs.
    auto handler = spec_.on_menu;
    app.post([app, handler, choice] { handler(app, choice); });
  }
}

// Each branch replies to the invocation exactly once. Those that open or read the menu refresh the
// marks before the reply is built, and those that report clicks act only after the reply.
void SniTray::menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                          gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  std::string_view m = method;
  const int count = static_cast<int>(self->spec_.menu.size());
  // With three items the ids 0 to 3 are known. This check guards the index id - 1 in the item
  // functions, which do not check again.
  auto known = [count](int id) { return id >= 0 && id <= count; };

  if (m == "GetLayout") {
    gint32 parent = 0, depth = -1;
    g_variant_get(params, "(ii^a&s)", &parent, &depth, nullptr);
    if (!known(parent)) {
      g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "unknown menu item %d", parent);
      return;
    }
    // A host may read the layout each time it opens the menu, without AboutToShow.
    self->refresh_marks();
    // Built after the refresh, so the layout already carries the new marks.
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parent, depth)));
  } else if (m == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(params, "(ai^a&s)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id;
    while (g_variant_iter_next(ids, "i", &id)) {
      // An unknown id is left out of the answer, and the other items are still returned.
      if (known(id)) g_variant_builder_add(&out, "(i@a{sv})", id, self->item_properties(id));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (m == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    GVariant* props = known(id) ? self->item_properties(id) : nullptr;
    GVariant* value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    // The set is still floating, so the reference is first taken and then dropped to free it. The
    // value found in it has a reference of its own and survives.
    if (props) g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", value));
    // The reply took its own reference, and this releases the one from the lookup.
    g_variant_unref(value);
  } else if (m == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
    g_dbus_method_invocation_return_value(inv, nullptr);
    // Other events, such as hovering, are acknowledged without effect, and so is a click on the
    // root or an unknown id.
    if (id > 0 && known(id) && std::string_view(event) == "clicked") self->clicked(id);
  } else if (m == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    // Clicks are gathered first and carried out after the reply, in the order they came.
    std::vector<int> clicks;
    gint32 id;
    const gchar* event;
    GVariant* payload;
    guint32 timestamp;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, &payload, &timestamp)) {
      // With three items, clicks on 2, 0 and 9 put 0 and 9 in the error list and still carry out
      // the one on 2.
      if (!known(id) || id == 0) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicks.push_back(id);
      }
      // Each turn of the loop receives a new reference to the payload, also for events that are
      // not used.
      g_variant_unref(payload);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(inv,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (int click : clicks) self->clicked(click);
  } else if (m == "AboutToShow") {
    // The menu is opening: its marks show the state as it is now.
    gint32 id = 0;
    g_variant_get(params, "(i)", &id);
    // Only the root opens the menu, so other ids get false without asking the application. True
    // tells the host to read the menu again.
    const bool changed = id == 0 && self->refresh_marks();
    g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", changed));
  } else if (m == "AboutToShowGroup") {
    GVariantIter* ids = nullptr;
    g_variant_get(params, "(ai)", &ids);
    // The root may be named more than once in a group, yet the state is read once.
    bool root = false;
    gint32 id;
    while (g_variant_iter_next(ids, "i", &id)) root = root || id == 0;
    g_variant_iter_free(ids);
    GVariantBuilder updates;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    // The root stands for the whole menu here; the list stays empty when no mark has changed. No
    // id is reported as an error.
    if (root && self->refresh_marks()) g_variant_builder_add(&updates, "i", 0);
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(@ai@ai)", g_variant_builder_end(&updates),
                           g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method %s", method);
  }
}

// The answers are constants and need no tray. What remains after the three names is IconThemePath,
// a list of strings, hence the empty list at the end.
GVariant* SniTray::menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* name, GError**, gpointer) {
  std::string_view n = name;
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace

// The tray lives on the heap because its address is given to D-Bus in start(). If that fails, the
// local pointer is the only owner, and returning destroys the tray and withdraws whatever was
// exported.
Result<std::shared_ptr<void>> backend_create_tray(const AppHandle& app, TraySpec spec) {
  auto tray = std::make_shared<SniTray>(app, std::move(spec));
  auto started = tray->start();
  if (!started) return Err(started.error());
  // The untyped pointer still destroys a SniTray, so the holder can remove the icon by letting go
  // of it without knowing the type.
  return std::shared_ptr<void>(std::move(tray));
}

}  // namespace ostrel::shell
