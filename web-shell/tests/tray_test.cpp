// The tray on the test's private session bus: a small fake tray host (the status-notifier
// watcher) and a fake notification service, both of the test's own, on a second connection.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "core.hpp"
#include "page_harness.hpp"
#include "plugins.hpp"
#include "tray.hpp"

namespace {

using page_harness::kReportJs;
using page_harness::PageTest;
using page_harness::Spin;
using page_harness::SpinFor;

const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)";

const char* kNotificationsXml = R"(<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
</interface></node>)";

// The desktop's side: accepts tray items and shows notifications, remembering them.
struct FakeDesktop {
  GDBusConnection* bus = nullptr;
  std::vector<std::string> items;
  std::vector<std::string> notifications;  // the Notify arguments, printed
  int owned = 0;

  static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* call, gpointer data) {
    auto* self = static_cast<FakeDesktop*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* item = nullptr;
      g_variant_get(params, "(&s)", &item);
      self->items.push_back(item);
      g_dbus_method_invocation_return_value(call, nullptr);
    } else if (g_strcmp0(method, "Notify") == 0) {
      gchar* text = g_variant_print(params, FALSE);
      self->notifications.push_back(text);
      g_free(text);
      g_dbus_method_invocation_return_value(call, g_variant_new("(u)", 41u));
    } else {
      g_dbus_method_invocation_return_value(call, nullptr);
    }
  }
  static GVariant* Get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* property, GError**, gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }
  void Serve(const char* xml, const char* path, const char* name) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {Call, Get, nullptr, {}};
    g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                                 +[](GDBusConnection*, const gchar*, gpointer d) {
                                   ++static_cast<FakeDesktop*>(d)->owned;
                                 },
                                 nullptr, this, nullptr);
  }
  bool Start() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return false;
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!bus) return false;
    Serve(kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher");
    Serve(kNotificationsXml, "/org/freedesktop/Notifications", "org.freedesktop.Notifications");
    return Spin([&] { return owned == 2; });
  }
  void Invoke(guint32 id) {
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  ~FakeDesktop() {
    if (bus) g_object_unref(bus);
  }
};

// Label (or "-" for a separator), with "~" when hidden and "!" when insensitive.
std::vector<std::string> MenuRows() {
  std::vector<std::string> rows;
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray::Menu()));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    std::string row = GTK_IS_SEPARATOR_MENU_ITEM(w) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(w));
    if (!gtk_widget_get_visible(w)) row = "~" + row;
    if (!gtk_widget_get_sensitive(w)) row = "!" + row;
    rows.push_back(row);
  }
  g_list_free(children);
  return rows;
}

GtkMenuItem* Row(size_t i) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray::Menu()));
  auto* item = GTK_MENU_ITEM(g_list_nth_data(children, static_cast<guint>(i)));
  g_list_free(children);
  return item;
}

const char* kPlayerPage = R"(<!DOCTYPE html><html><body>
<button id="btn-play" aria-label="Mettre en Pause">II</button>
<button id="btn-next">next</button><button id="btn-prev">prev</button>
<script>%REPORT%
var count = {toggle: 0, next: 0, prev: 0, loads: Number(sessionStorage.loads || 0) + 1};
sessionStorage.loads = count.loads;
window.togglePlay = function () { count.toggle++; };
window.playPrev = function () { throw new Error('broken'); };
document.getElementById('btn-next').onclick = function () { count.next++; };
document.getElementById('btn-prev').onclick = function () { count.prev++; };
fetch('/loaded');
</script></body></html>)";

class TrayTest : public PageTest {
 protected:
  void SetUp() override {
    // The tray host and the notification service are names on the session bus. On the bus the
    // whole run shares, every other test's shell registers its icon with whichever fake owns
    // the name, and a crowded bus at start-up can fail the indicator's connection: this test
    // gets a bus of its own, before anything in the process asks for one. It stays up until the
    // process ends, as the indicator holds its connection. (GLib's test bus is not used: its
    // watcher is a fork of this process that runs our exit handlers and may hang in them,
    // holding the runner's pipe.)
    static testing_support::PrivateBus own_bus;
    ASSERT_FALSE(own_bus.address.empty()) << "no session bus of the test's own";
    g_setenv("DBUS_SESSION_BUS_ADDRESS", own_bus.address.c_str(), TRUE);
    PageTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(desktop_.Start());
    server_.on("GET", "/loaded", testing_support::Reply::text("ok"));
    tray::CreateTray(view_.get());
    plugins::RegisterPluginBindings(view_.get());
    testing_support::write_all(config("plugins/a1.js"), "window.a1 = 1;");
    testing_support::write_all(config("plugins.json"), R"({"allowed": ["a1.js"]})");
    Open("/", core::Substitute(kPlayerPage, "%REPORT%", kReportJs));
  }
  void TearDown() override {
    tray::DestroyTray();
    PageTest::TearDown();
  }
  bool Visible() { return gtk_widget_get_visible(GTK_WIDGET(view_->window())); }
  FakeDesktop desktop_;
};

TEST_F(TrayTest, MenuFollowsThePageDrivesItAndClosingHidesToTheTray) {
  ASSERT_TRUE(Spin([] { return tray::TrayShown(); })) << "the tray host never saw the icon";
  ASSERT_GE(desktop_.items.size(), 1u);  // shells of other tests may share the bus
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/loaded") == 1; }));
  // The play button's label says "pause": the page plays.
  ASSERT_TRUE(Spin([] { return MenuRows()[4] == "Mettre en pause"; }));
  EXPECT_EQ(MenuRows(), (std::vector<std::string>{
                            "!~", "~-", "Masquer Onmira", "-", "Mettre en pause", "Titre suivant",
                            "Titre précédent", "-", "!En cas de problème",
                            "Recharger sans les plugins", "-", "Quitter Onmira"}));

  view_->eval("omTraySync({playing: false, title: 'Titre', artist: 'Artiste'});");
  ASSERT_TRUE(Spin([] { return MenuRows()[0] == "!Titre – Artiste"; }));
  // Only the newest call counts, so the bad one comes once the good one was heard.
  server_.on("GET", "/bad-answered", testing_support::Reply::text("ok"));
  view_->eval("omTraySync(5).then(function () { fetch('/bad-answered'); });");
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/bad-answered") == 1; }));
  EXPECT_EQ(MenuRows()[0], "!Titre – Artiste");
  EXPECT_EQ(MenuRows()[1], "-");
  EXPECT_EQ(MenuRows()[4], "Lecture");
  // A title longer than the menu shows is cut between two characters.
  view_->eval("omTraySync({playing: false, title: 'é'.repeat(300), artist: 'Artiste'});");
  std::string cut;
  for (int i = 0; i < 128; ++i) cut += "é";
  ASSERT_TRUE(Spin([&] { return MenuRows()[0] == "!" + cut + " – Artiste"; })) << MenuRows()[0];
  view_->eval("omTraySync({playing: true, title: '', artist: 'x'});");
  ASSERT_TRUE(Spin([&] { return MenuRows()[0] == "!~" + cut + " – Artiste"; }));
  EXPECT_EQ(MenuRows()[1], "~-");

  // Transport: the page's function, else (missing or throwing) its button.
  for (size_t i : {4, 5, 6}) gtk_menu_item_activate(Row(i));
  SpinFor(300);
  view_->eval("report(count);");
  EXPECT_EQ(AwaitReport(), R"({"toggle":1,"next":1,"prev":1,"loads":1})");

  // The first close hides to the tray and explains it once, for good.
  gtk_window_close(view_->window());
  ASSERT_TRUE(Spin([&] { return desktop_.notifications.size() == 1; }));
  EXPECT_FALSE(Visible());
  EXPECT_EQ(MenuRows()[2], "Afficher Onmira");
  EXPECT_EQ(desktop_.notifications[0],
            "('Onmira', 0, 'com.onmira', 'Onmira continue en arrière-plan', \"La musique "
            "continue. Cliquez sur l'icône Onmira pour revenir ; son menu permet de quitter.\", "
            "['default', 'Ouvrir Onmira'], {'desktop-entry': <'com.onmira.Onmira'>}, -1)");
  ASSERT_TRUE(Spin([&] { return g_file_test(config("tray-notice-shown").c_str(), G_FILE_TEST_EXISTS); }));
  EXPECT_EQ(testing_support::read_all(config("tray-notice-shown")), "1\n");

  // An action of another notification changes nothing; the notice's own brings the window back.
  desktop_.Invoke(7);
  SpinFor(300);
  EXPECT_FALSE(Visible());
  desktop_.Invoke(41);
  ASSERT_TRUE(Spin([&] { return Visible(); }));
  EXPECT_EQ(MenuRows()[2], "Masquer Onmira");

  gtk_window_close(view_->window());
  SpinFor(300);
  EXPECT_FALSE(Visible());
  EXPECT_EQ(desktop_.notifications.size(), 1u);

  // Reloading without plugins brings the window back and starts no plugin.
  server_.clear();
  server_.on("POST", "/report", testing_support::Reply::text("ok"));
  server_.on("GET", "/loaded", testing_support::Reply::text("ok"));
  gtk_menu_item_activate(Row(9));
  ASSERT_TRUE(Spin([&] { return Visible(); }));
  EXPECT_TRUE(plugins::SafeMode());
  // The reloaded page has run its script once it says so.
  ASSERT_TRUE(Spin([&] { return server_.count("GET", "/loaded") == 1; }));
  EXPECT_EQ(server_.count("GET", "/"), 1u);
  view_->eval("omPluginsBoot().then(function (b) { report([count.loads, b]); });");
  EXPECT_EQ(AwaitReport(), "[2,[]]");

  // Show/hide from the menu.
  gtk_menu_item_activate(Row(2));
  EXPECT_FALSE(Visible());
  gtk_menu_item_activate(Row(2));
  EXPECT_TRUE(Visible());
}

}  // namespace
