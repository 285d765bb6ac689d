// Support tickets against the loopback service: the list, opening and reloading a ticket,
// replying, the agents' actions, filing and deleting; the labels and rules the screens show;
// the page's form and thread sending what is typed in them.
#include <gtest/gtest.h>

#include <tuple>

#include "app/app.hpp"
#include "support/app_fakes.hpp"
#include "support/test_app.hpp"
#include "support/view_test.hpp"
#include "ui/support.hpp"

namespace {

using namespace testing_support;
using J = api::Json;
namespace support = ui::support;

// An unknown value falls back to a default row instead of failing, and matching is case-sensitive:
// "Closed" reads as "Ouvert" and "URGENT" as "Normale", exactly like any value the tables do not
// hold.
TEST(SupportRules, LabelsTakeTheirDefaultRow) {
  EXPECT_STREQ(support::status_label("resolved").text, "Résolu");
  EXPECT_STREQ(support::status_label("Closed").text, "Ouvert");
  EXPECT_STREQ(support::status_label("").text, "Ouvert");
  EXPECT_STREQ(support::priority_of("urgent").text, "Urgente");
  EXPECT_STREQ(support::priority_of("URGENT").text, "Normale");
  EXPECT_STREQ(support::category("billing"), "Facturation");
  EXPECT_STREQ(support::category("x"), "Autre");
}

// The small readers that turn a ticket's loose JSON into what is shown. Only a positive whole
// number counts as unread: zero, a negative, a fraction, a numeric string and a missing field all
// read as nothing.
TEST(SupportRules, UnreadDatesClosingAndAssignment) {
  for (const char* t : {R"({"unread":0})", R"({"unread":-2})", R"({"unread":1.5})", R"({"unread":"3"})", "{}"})
    EXPECT_FALSE(support::unread(J::parse(t))) << t;
  EXPECT_EQ(support::unread(J::parse(R"({"unread":3})")), 3);

  // The zone is pinned before any date is formatted, so the expected days do not depend on the
  // machine. 1700000000 is 22:13:20 UTC on 14 November 2023, close enough to midnight for a zone
  // two hours east to show the 15th.
  setenv("TZ", "UTC0", 1);
  tzset();
  // A null updatedAt falls back to createdAt, while a usable one wins, be it text or a number of
  // seconds. With neither, the date is empty text.
  EXPECT_EQ(support::ticket_date(J::parse(R"({"updatedAt":null,"createdAt":"2024-02-29T10:00:00Z"})")), "29/02/2024");
  EXPECT_EQ(support::ticket_date(J::parse(R"({"updatedAt":1700000000,"createdAt":"2024-02-29"})")), "14/11/2023");
  EXPECT_EQ(support::ticket_date(J::parse("{}")), "");
  // TZ belongs to the whole process, so it must not stay set for later tests; the C library
  // rereads it at tzset.
  unsetenv("TZ");
  tzset();

  EXPECT_TRUE(support::closed(J::parse(R"({"status":"closed"})")));
  EXPECT_FALSE(support::closed(J::parse(R"({"status":"CLOSED"})")));

  // Each row pairs the button's label with the body it sends: a null agentId releases the ticket,
  // the agent's own id takes it. Null, empty and absent holders all mean nobody has it. The number
  // 42 is neither empty nor equal to "me", so it counts as another holder.
  struct Case {
    const char* ticket;
    const char* label;
    J body;
  } cases[] = {
      {R"({"assignedTo":"me"})", "Se désassigner", J{{"agentId", nullptr}}},
      {R"({"assignedTo":"other"})", "M'assigner", J{{"agentId", "me"}}},
      {R"({"assignedTo":null})", "Prendre en charge", J{{"agentId", "me"}}},
      {R"({"assignedTo":""})", "Prendre en charge", J{{"agentId", "me"}}},
      {R"({})", "Prendre en charge", J{{"agentId", "me"}}},
      {R"({"assignedTo":42})", "M'assigner", J{{"agentId", "me"}}},
  };
  for (const auto& c : cases) {
    const auto a = support::assign_button(J::parse(c.ticket), "me");
    EXPECT_EQ(a.label, c.label) << c.ticket;
    EXPECT_EQ(a.body, c.body) << c.ticket;
  }
  // The text "42" does equal the agent's id, so the button releases. With an empty id on both
  // sides, the test for an empty holder has to come before the comparison, or the button would
  // offer to release a ticket nobody holds.
  EXPECT_EQ(support::assign_button(J::parse(R"({"assignedTo":"42"})"), "42").label, "Se désassigner");
  EXPECT_EQ(support::assign_button(J::parse(R"({"assignedTo":""})"), "").label, "Prendre en charge");

  // The column: the whole width up to 800, then 800 centred.
  for (auto [avail, gap, width] : {std::tuple{600.0f, 0.0f, 600.0f}, std::tuple{800.0f, 0.0f, 800.0f},
                                   std::tuple{1000.0f, 100.0f, 800.0f}, std::tuple{1000.1f, 100.0625f, 800.0f}}) {
    // The gap is half of what exceeds 800, placed on a fine binary grid: for 1000.1 the exact half
    // is 100.05, and the expected value is 1601/16 = 100.0625.
    const auto c = support::column(avail);
    EXPECT_FLOAT_EQ(c.gap, gap) << avail;
    EXPECT_FLOAT_EQ(c.width, width) << avail;
  }

  using namespace std::chrono;
  // Time points are passed in, so no test has to wait. Nothing loaded yet means a reload is due;
  // after that the age must exceed four seconds, and exactly four is still too early.
  const steady_clock::time_point t0{seconds(100)};
  EXPECT_TRUE(support::reload_due(std::nullopt, t0));
  EXPECT_FALSE(support::reload_due(t0, t0 + seconds(4)));
  EXPECT_TRUE(support::reload_due(t0, t0 + seconds(4) + milliseconds(1)));
  EXPECT_FALSE(support::reload_due(t0, t0 - seconds(10)));  // a clock behind counts as 0 s
}

class Support : public ServedApp {};

// A body that is not an array, here an object wrapping one, gives an empty list and not a failure.
TEST_F(Support, TheListIsAnArrayOrEmptyAndFailuresAreKept) {
  srv.on("GET", "/api/support/tickets", Reply::json(R"({"tickets":[]})"));
  a->support_refresh_list();
  ASSERT_TRUE(until([&] { return a->support.support_list.is_ready(); }));
  EXPECT_TRUE(a->support.support_list.value()->empty());
  srv.on("GET", "/api/support/tickets", Reply::json(R"([{"id":1},{"id":"b"}])"));
  a->support_refresh_list();
  // The wait is on the size because the list is already ready from the first load. Reading value()
  // at every turn also relies on a refresh keeping the old list in place, as value() is null for a
  // list that is not ready.
  ASSERT_TRUE(until([&] { return a->support.support_list.value()->size() == 2; }));
  srv.on("GET", "/api/support/tickets", Reply::json(R"({"error":"Panne du support"})", 500));
  a->support_refresh_list();
  ASSERT_TRUE(until([&] { return a->support.support_list.is_failed(); }));
  EXPECT_EQ(*a->support.support_list.failure(), "Panne du support");
}

// A's answer is held back 300 ms so that it comes after B has been opened and loaded, the order in
// which a late answer could overwrite the wrong thread.
TEST_F(Support, OpeningDropsTheAnswerOfAnotherTicketAndReloadsKeepContent) {
  Reply slow = Reply::json(R"({"id":"A","subject":"a"})");
  slow.delay_ms = 300;
  srv.on("GET", "/api/support/tickets/A", slow);
  srv.on("GET", "/api/support/tickets/B", Reply::json(R"({"id":"B","subject":"b"})"));
  srv.on("POST", "/api/support/tickets/A/read", Reply::json("{}"));
  // Marking B as read fails, and that must not disturb its thread.
  srv.on("POST", "/api/support/tickets/B/read", Reply::json(R"({"error":"x"})", 500));
  // A half-filled form is open on purpose: opening a ticket has to close it.
  a->support.support_new = app::SupportNew{};
  a->support_open("A");
  EXPECT_FALSE(a->support.support_new);
  a->support.support_reply = "brouillon";
  a->support_open("B");
  // The draft was written for A, so moving to B empties it; otherwise it could be sent to the
  // wrong ticket.
  EXPECT_EQ(a->support.support_reply, "");
  ASSERT_TRUE(until([&] { return a->support.support_ticket->thread.is_ready(); }));
  EXPECT_EQ((*a->support.support_ticket->thread.value())["subject"], "b");
  // A is still marked as read on the server although B has taken its place on screen.
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/support/tickets/A/read") == 1; }));
  settle(0);
  EXPECT_EQ(a->support.support_ticket->id, "B");
  EXPECT_EQ((*a->support.support_ticket->thread.value())["subject"], "b");

  // A reload of the same ticket keeps the reply and, when it fails, the shown messages.
  a->support.support_reply = "en cours";
  srv.on("GET", "/api/support/tickets/B", Reply::json(R"({"error":"Panne"})", 500));
  a->support_open("B");
  // Checked straight after the call: a reload does not pass through the loading state, so the
  // messages stay visible while the request runs.
  EXPECT_TRUE(a->support.support_ticket->thread.is_ready());
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/support/tickets/B") == 2; }));
  settle(0);
  EXPECT_TRUE(a->support.support_ticket->thread.is_ready());
  EXPECT_EQ(a->support.support_reply, "en cours");

  // A first load that fails shows the error.
  srv.on("GET", "/api/support/tickets/C", Reply::json(R"({"error":"Ticket introuvable"})", 404));
  // C has no earlier messages to keep, so here the failure replaces the loading state and carries
  // the server's own text.
  a->support_open("C");
  ASSERT_TRUE(until([&] { return a->support.support_ticket->thread.is_failed(); }));
  EXPECT_EQ(*a->support.support_ticket->thread.failure(), "Ticket introuvable");
}

// The id holds a space, which also checks that it is escaped in the address.
TEST_F(Support, RepliesAreTrimmedSentOnceAndKeptWhenTheyFail) {
  // An empty error text makes the app use its own wording for the notice. The delay keeps the
  // first send in flight long enough for the second call to meet it.
  Reply slow = Reply::json(R"({"error":""})", 500);
  slow.delay_ms = 200;
  srv.on("POST", "/api/support/tickets/t 1/messages", slow);
  a->support.support_reply = " \n\t ";
  // A reply made only of white space is refused before the sending flag is raised.
  a->support_send("t 1");
  EXPECT_FALSE(a->support.support_sending);
  a->support.support_reply = "  bonjour\n";
  a->support_send("t 1");
  EXPECT_TRUE(a->support.support_sending);
  a->support_send("t 1");  // refused while the first is on its way
  ASSERT_TRUE(toasted("Erreur lors de l'envoi du message"));
  EXPECT_FALSE(a->support.support_sending);
  // Trimming applies to the request only. The field keeps the text as typed, so a failed reply can
  // be sent again.
  EXPECT_EQ(a->support.support_reply, "  bonjour\n");
  const auto sent = requests("/api/support/tickets/t 1/messages");
  // A single request shows that neither the blank reply nor the repeated call reached the server.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/support/tickets/t%201/messages");
  EXPECT_EQ(J::parse(sent[0].body), (J{{"content", "bonjour"}}));

  srv.on("POST", "/api/support/tickets/t 1/messages", Reply::json("{}"));
  srv.on("GET", "/api/support/tickets/t 1", Reply::json(R"({"id":"t 1"})"));
  a->support_open("t 1");
  // Set after opening, because opening a ticket can empty the draft.
  a->support.support_reply = "merci";
  a->support_send("t 1");
  // The first GET comes from opening, the second from the reload that follows a successful reply.
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/support/tickets/t 1") == 2; }));
  EXPECT_EQ(a->support.support_reply, "");
}

TEST_F(Support, CreatingChecksTheFormAndOpensTheNewTicket) {
  a->support_create();  // no form: nothing
  a->support.support_new = app::SupportNew{};
  a->support_create();
  EXPECT_EQ(toast(), "Veuillez entrer un sujet");
  a->support.support_new->subject = "  Lecture  ";
  a->support_create();
  EXPECT_EQ(toast(), "Veuillez entrer un message");
  // Waiting for outstanding requests first gives the zero below its meaning: nothing is still on
  // its way.
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(srv.count("POST", "/api/support/tickets"), 0u);

  // The id comes back as a number and must be turned into the text "99" before it can name the
  // ticket to open.
  srv.on("POST", "/api/support/tickets", Reply::json(R"({"id":99})"));
  srv.on("GET", "/api/support/tickets", Reply::json("[]"));
  srv.on("GET", "/api/support/tickets/99", Reply::json(R"({"id":99})"));
  a->support.support_new->message = " Ça coupe ";
  a->support.support_new->priority = "high";
  a->support_create();
  ASSERT_TRUE(toasted("Ticket créé !"));
  EXPECT_FALSE(a->support.support_new);
  ASSERT_TRUE(until([&] { return a->support.support_ticket && a->support.support_ticket->thread.is_ready(); }));
  EXPECT_EQ(a->support.support_ticket->id, "99");
  // The list is fetched from the same path, so the POST has to be picked out by its method.
  std::string filed;
  for (const auto& r : requests("/api/support/tickets"))
    if (r.method == "POST") filed = r.body;
  // Subject and message arrive trimmed; the category was never set and goes out as "other".
  EXPECT_EQ(J::parse(filed),
            (J{{"subject", "Lecture"}, {"message", "Ça coupe"}, {"category", "other"}, {"priority", "high"}}));

  // No id in the reply: the form closes and the list reloads, nothing opens.
  a->support.support_ticket.reset();
  srv.on("POST", "/api/support/tickets", Reply::json("{}"));
  a->support.support_new = app::SupportNew{"s", "bug", "low", "m"};
  a->support_create();
  // The count is two because the first creation had already reloaded the list once.
  ASSERT_TRUE(until([&] { return !a->support.support_new && srv.count("GET", "/api/support/tickets") == 2; }));
  settle(0);
  EXPECT_FALSE(a->support.support_ticket);
}

TEST_F(Support, ActionsAndDeletes) {
  srv.on("POST", "/api/support/tickets/t/status", Reply::json(R"({"error":"Interdit"})", 403));
  a->support_action("t", "status", J{{"status", "closed"}});
  // The notice is the general "Erreur", not the server's "Interdit".
  ASSERT_TRUE(toasted("Erreur"));
  // The action's name becomes the last part of the path, and the JSON is sent as given.
  EXPECT_EQ(J::parse(srv.last("/api/support/tickets/t/status")->body), (J{{"status", "closed"}}));

  srv.on("DELETE", "/api/support/tickets/t", Reply::json("{}"));
  srv.on("GET", "/api/support/tickets", Reply::json("[]"));
  // The open ticket is "other", not the one deleted: a successful delete closes whichever thread
  // is open.
  a->support.support_ticket = app::SupportTicket{"other", app::Loadable<J>::ready(J::object())};
  a->open_dialog(account::ChangePassword{});
  ASSERT_TRUE(a->account.dialog);
  a->support_delete("t");
  EXPECT_FALSE(a->account.dialog);  // closed at once, before the reply
  ASSERT_TRUE(toasted("Ticket supprimé"));
  EXPECT_FALSE(a->support.support_ticket);
  ASSERT_TRUE(until([&] { return srv.count("GET", "/api/support/tickets") == 1; }));

  srv.on("DELETE", "/api/support/tickets/u", Reply::json(R"({"error":""})", 500));
  a->support_delete("u");
  ASSERT_TRUE(toasted("Erreur lors de la suppression"));
}

}  // namespace

namespace {

// The support page drawn alone, as the dispatcher draws it.
class SupportPage : public ViewTest {
 public:
  // The id is a number here too, and the thread starts without messages.
  void routes() override {
    srv.on("GET", "/api/support/tickets", Reply::json("[]"));
    srv.on("POST", "/api/support/tickets", Reply::json(R"({"id":99})"));
    srv.on("GET", "/api/support/tickets/99",
           Reply::json(R"({"id":99,"subject":"Lecture","status":"open","messages":[]})"));
    srv.on("POST", "/api/support/tickets/99/messages", Reply::json("{}"));
  }
  // The base set-up comes first because `a` is used right after it. The lambda captures the
  // fixture and reads `a` again at each draw.
  void SetUp() override {
    ViewTest::SetUp();
    a->login.user = signed_in_user();
    draw = [this](ui::Context& c) {
      ui::Ui root = c.screen_ui();
      support::page(root, *a);
    };
  }
};

// A new ticket is filled in and sent from its form, then answered from its thread.
TEST_F(SupportPage, ATicketIsFiledFromTheFormAndAnsweredFromItsThread) {
  ASSERT_TRUE(drawn_until([&] { return a->support.support_list.is_ready(); }));
  // A click looks for text on the page, so after each change of state frames are drawn before the
  // next click.
  frames();
  ASSERT_TRUE(click_text("Nouveau ticket"));
  ASSERT_TRUE(a->support.support_new);
  frames();
  // The fields are found by their placeholder, so each must still be empty when clicked.
  ASSERT_TRUE(click_text("Résumez votre problème..."));
  type("Lecture");
  ASSERT_TRUE(click_text("Décrivez votre problème en détail..."));
  type("Ça coupe");
  frames();
  ASSERT_TRUE(click_text("Envoyer"));
  ASSERT_TRUE(drawn_until([&] { return a->support.support_ticket && a->support.support_ticket->thread.is_ready(); }));
  std::string filed;
  for (const auto& r : srv.requests())
    if (r.method == "POST" && r.path == "/api/support/tickets") filed = r.body;
  // Category and priority were not touched, so these are the form's defaults.
  EXPECT_EQ(J::parse(filed), (J{{"subject", "Lecture"}, {"message", "Ça coupe"}, {"category", "other"}, {"priority", "normal"}}));

  frames();
  ASSERT_TRUE(click_text("Écrivez un message..."));
  type("Merci");
  frames();
  // The form's button has the same label; the form closed once the ticket was created, so this
  // click reaches the thread's.
  ASSERT_TRUE(click_text("Envoyer"));
  ASSERT_TRUE(until([&] { return srv.count("POST", "/api/support/tickets/99/messages") == 1; }));
  EXPECT_EQ(J::parse(srv.last("/api/support/tickets/99/messages")->body), (J{{"content", "Merci"}}));
  ASSERT_TRUE(all_answered());
}

}  // namespace
