/*
 * Plays the panel's side of a tray icon over D-Bus: it looks for the icon's bus name, reads and
 * clicks its menu, and activates the icon. The constructor opens one connection that every method
 * uses; if that fails, the methods report false or nothing. Each call blocks until the reply or
 * for at most five seconds, and a failed call looks the same as a missing icon. Waiting for the
 * icon to appear is left to the caller, through present().
 */
#include "tray_client.h"

#include <gio/gio.h>

namespace ostrel::test {
namespace {

GDBusConnection* conn(void* p) { return static_cast<GDBusConnection*>(p); }

}  // namespace

// The name is built from the process id, so process 4321 is looked for as
// "org.kde.StatusNotifierItem-4321-1".
TrayClient::TrayClient(const std::string& bus_address, int pid)
    : name_("org.kde.StatusNotifierItem-" + std::to_string(pid) + "-1") {
  // The message-bus flag makes GLib register with the bus daemon, without which calls to named
  // programs would not be routed. Errors are dropped here and leave bus_ null.
  bus_ = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

TrayClient::~TrayClient() {
  if (bus_) g_object_unref(conn(bus_));
}

bool TrayClient::present() const {
  if (!bus_) return false;
  // This question goes to the bus daemon, not the program, so it is answered even while the
  // program is busy.
  GVariant* r = g_dbus_connection_call_sync(
      conn(bus_), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name_.c_str()), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return false;
  gboolean owned = FALSE;
  g_variant_get(r, "(b)", &owned);
  g_variant_unref(r);
  return owned;
}

std::optional<std::vector<MenuEntry>> TrayClient::menu() const {
  if (!bus_) return std::nullopt;
  const gchar* none[] = {nullptr};
  // Parent 0 is the root, depth -1 asks for all levels, and the empty name list asks for all
  // properties.
  GVariant* r =
      g_dbus_connection_call_sync(conn(bus_), name_.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                  "GetLayout", g_variant_new("(ii^as)", 0, -1, none), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return std::nullopt;
  guint32 revision;
  GVariant* root;
  // The "@" hands out the nested value as a reference of its own, which has to be released below.
  g_variant_get(r, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<MenuEntry> entries;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each child sits in a variant box, so it takes two steps to reach the item, and both values
    // need releasing.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* item = g_variant_get_variant(boxed);
    MenuEntry e;
    GVariant* props;
    // The null skips the item's own children: entries of submenus are not reported.
    g_variant_get(item, "(i@a{sv}av)", &e.id, &props, nullptr);
    const gchar* s;
    // "&s" lends a pointer into props, so the text is copied before props is released. A property
    // that is absent leaves the default of MenuEntry, such as enabled being true.
    if (g_variant_lookup(props, "type", "&s", &s)) e.type = s;
    if (g_variant_lookup(props, "label", "&s", &s)) e.label = s;
    if (g_variant_lookup(props, "toggle-type", "&s", &s)) e.toggle_type = s;
    gint32 state;
    if (g_variant_lookup(props, "toggle-state", "i", &state)) e.toggle_state = state;
    gboolean enabled;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) e.enabled = enabled;
    entries.push_back(e);
    g_variant_unref(props);
    g_variant_unref(item);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(r);
  return entries;
}

bool TrayClient::click(int id) const {
  if (!bus_) return false;
  // True means that the program replied to the event, not that the action behind the item has
  // finished.
  GVariant* r = g_dbus_connection_call_sync(
      conn(bus_), name_.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

std::optional<bool> TrayClient::about_to_show() const {
  if (!bus_) return std::nullopt;
  GVariant* r =
      g_dbus_connection_call_sync(conn(bus_), name_.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                  "AboutToShow", g_variant_new("(i)", 0), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return std::nullopt;
  gboolean update = FALSE;
  g_variant_get(r, "(b)", &update);
  g_variant_unref(r);
  return update != FALSE;
}

bool TrayClient::activate() const {
  if (!bus_) return false;
  GVariant* r = g_dbus_connection_call_sync(
      conn(bus_), name_.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
      g_variant_new("(ii)", 10, 10), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

std::optional<std::string> TrayClient::item_property(const std::string& name) const {
  if (!bus_) return std::nullopt;
  GVariant* r = g_dbus_connection_call_sync(
      conn(bus_), name_.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r) return std::nullopt;
  GVariant* value;
  g_variant_get(r, "(v)", &value);
  // The text is in GVariant notation with types, so a string comes back in quotes, as 'Active',
  // and an unsigned 5 as "uint32 5".
  gchar* text = g_variant_print(value, TRUE);
  std::string out = text;
  g_free(text);
  g_variant_unref(value);
  g_variant_unref(r);
  return out;
}

}  // namespace ostrel::test
