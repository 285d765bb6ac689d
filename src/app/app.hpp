#pragma once
// The native client's whole state. One App per process, built by App::create inside the
// window-creation callback and owned by the window shell. It is read and changed on the UI
// thread only: background jobs never touch it and report back with one app::Msg, which the
// next frame's tick applies. That is why App needs no lock.
//
// Sections ("// ----" marks each inside App):
//   Toast, Services        what the window shell hands to App::create
//   App state              services and channels; account and session; look and feel;
//                          pictures; navigation; library; smart playlists; play queue;
//                          remote devices and listen-together; sound; mini player; desktop hooks;
//                          account settings; sleep timer; updates; window and view state;
//                          what is new; the frame's controls; dialogs; friends;
//                          tick bookkeeping; browsing
//   App operations         start-up, jobs and loads; queue and transport; volume and
//                          equaliser; player bar; versions, mini player and DJ; shop; lyrics;
//                          staff console; support; live channels; recaps and profiles; the
//                          account page; failed loads; the settings page; library tools
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "service/api.hpp"
#include "app/lyrics.hpp"
#include "app/admin.hpp"
#include "app/support.hpp"
#include "app/economy.hpp"
#include "desktop/images.hpp"
#include "app/appearance.hpp"
#include "app/changelog.hpp"
#include "app/desktop.hpp"
#include "app/dialogs.hpp"
#include "app/folders.hpp"
#include "app/browsing.hpp"
#include "app/catalogue.hpp"
#include "app/chrome.hpp"
#include "app/home.hpp"
#include "app/job_runner.hpp"
#include "app/handles.hpp"
#include "app/library.hpp"
#include "app/links.hpp"
#include "app/login.hpp"
#include "app/msg.hpp"
#include "app/navigation.hpp"
#include "app/page.hpp"
#include "app/playlists.hpp"
#include "app/playback.hpp"
#include "app/queue.hpp"
#include "app/remote.hpp"
#include "app/repair.hpp"
#include "app/search.hpp"
#include "app/seams.hpp"
#include "app/session_sync.hpp"
#include "app/settings_page.hpp"
#include "app/settings_writer.hpp"
#include "app/social.hpp"
#include "app/sleep.hpp"
#include "app/sound.hpp"
#include "app/tick.hpp"
#include "app/transfers.hpp"
#include "app/updates.hpp"
#include "audio/mod.hpp"
#include "base/channel.hpp"
#include "desktop/integrations.hpp"
#include "service/library.hpp"
#include "app/loads.hpp"
#include "service/models.hpp"
#include "base/result.hpp"
#include "base/revised.hpp"
#include "service/session.hpp"
#include "theme/palette.hpp"
#include "desktop/updater.hpp"
#include "app/profile.hpp"
#include "app/account_state.hpp"
#include "app/account_settings.hpp"
#include "app/recap.hpp"
#include "service/imports.hpp"
#include "service/repair.hpp"
#include "theme/site.hpp"
#include "base/color.hpp"

namespace dj {
class Dj;
}  // namespace dj

namespace app {

// Listen-together role.
using Role = together::Role;

inline constexpr const char* kLogTarget = "onmira_tavrel::app";
inline constexpr const char* kListenerToast =
    "Vous suivez l'hôte, quittez la session pour reprendre le contrôle";
inline constexpr auto kToastLife = std::chrono::seconds(4);

// What the user is told, once, of the files read at start that are there but could not be read
// (desktop.json, desktop-session.dat, themes.json): one sentence for each; absent when none is
// new.
std::optional<std::string> unreadable_notice();

// What a job that failed in a way it did not plan for tells the user.
inline constexpr const char* kJobOutOfMemory = "Opération impossible : mémoire insuffisante";
inline constexpr const char* kJobFailed = "Opération impossible : erreur interne";
template <class T>
struct is_api_result : std::false_type {};
template <class V>
struct is_api_result<om::Result<V, api::ApiError>> : std::true_type {};

// The full-screen player's layout switches, each a preference.
enum class FullscreenOption : std::uint8_t { Compact, Swap, Screen, Viz };

// What the window shell hands to App::create.
struct Services {
  std::shared_ptr<om::Clock> clock;  // absent: the system clocks
  Window* window = nullptr;      // absent: no window (repaint requests and commands dropped)
  audio::Repaint repaint;        // thread-safe repaint of the window
  std::shared_ptr<Playback> engine;  // absent: the real engine with a window, else nothing plays
  std::shared_ptr<const Toolkit> toolkit;  // absent: no window (no textures, no image cache)
  std::shared_ptr<const Console> console;  // absent: no DJ mode
  // The media controls on the session bus and the Discord presence thread.
  bool desktop = true;
};

struct App {
  static std::unique_ptr<App> create(Services services, std::optional<std::string> first_link,
                                     channel::Receiver<std::string> links_rx);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- services and channels
  std::shared_ptr<api::Api> api;
  std::shared_ptr<om::Clock> clock;
  Window* window = nullptr;
  audio::Repaint repaint;
  std::shared_ptr<Playback> engine;
  channel::Sender<Msg> tx;
  channel::Receiver<Msg> rx;
  channel::Receiver<std::string> links_rx;

  // ---- account and session
  session::Prefs prefs;
  // Who is signed in, the account generation and the login screen (app/login.hpp).
  Login login;
  // The coin economy, the shop's data and its previews.
  Shop shop;

  // ---- look and feel
  Appearance appearance;

  // ---- pictures and the DJ console
  std::shared_ptr<const Toolkit> toolkit;  // absent without a window
  std::unique_ptr<images::Images> images;  // absent without a window
  std::shared_ptr<const Console> console;  // absent: no DJ mode
  // Created by the first open_dj; shared for its deleter, since the console's type is complete
  // only above the state.
  std::shared_ptr<dj::Dj> dj;

  // ---- navigation: the page shown, its history and its list's filter
  Navigation navigation;

  // ---- library and smart playlists
  Library library;

  // ---- play queue
  PlaybackState playback;

  // ---- remote devices and listen-together (the state those channels keep)
  Remote remote;

  // ---- sound
  Sound sound;

  // ---- desktop integrations
  Desktop desktop;

  // ---- account settings shown by the settings page
  AccountSettings account_settings;

  // ---- sleep timer and alarm (the choices themselves are preferences)
  sleep::State sleep;

  // ---- updates
  Updates updates;

  // ---- window chrome and transient view state
  Chrome chrome;

  // ---- what is new in the service
  ChangelogState changelog;

  // ---- dialogs (see app/dialogs.hpp)
  Dialogs dialogs;

  // ---- friends, friend requests and the user search
  Social social;

  // ---- timers and bookkeeping of the tick
  TickTimes tick_times;

  // ---- browsing: the home feed, the search and the catalogue loads
  Browsing browsing;

  // ---- operations
  Instant now() const { return clock->now(); }

  // Once per frame, before the frame is drawn.
  void tick();
  // Applies one message; only the tick calls it.
  void handle(Msg msg);
  // Whether the tick's time for messages in this frame is spent: what is left waits for the
  // next frame. Always false outside the tick's message step. Real time on the UI thread, not
  // the state's clock: it bounds how long the window waits for its frame.
  bool message_time_spent() const { return std::chrono::steady_clock::now() >= tick_times.messages_until; }
  // How long one frame may spend applying messages, so a flood cannot stall the window.
  static constexpr std::chrono::milliseconds kMessageBudget{8};

  // Starts a background job (on the job runner's workers); its message carries the current
  // account generation and is followed by a repaint request. A job that cannot start answers
  // with an error toast, as one that fails does.
  // Jobs that serve the client rather than the account (updates) pass `any_account`: their
  // answer is applied whatever signed in or out meanwhile. A `merge` key makes the job a
  // refresh of one thing: asks of the key merge while one is waiting (see start_job).
  // `turn` delays the job, or sends it ahead of every other (see start_job).
  void spawn(std::function<Msg::Apply(const Handles&)> job, bool any_account = false, std::string merge = {},
             JobTurn turn = {});
  // The scope the jobs asked now serve (see JobTurn), set for a while by ScopedJobs: what the
  // page open, or the track about to play, asks for supersedes what was asked for the one before.
  std::string jobs_scope;
  struct ScopedJobs {
    ScopedJobs(App& app, std::string scope) : app(app), before(std::exchange(app.jobs_scope, std::move(scope))) {}
    ~ScopedJobs() { app.jobs_scope = std::move(before); }
    ScopedJobs(const ScopedJobs&) = delete;
    App& app;
    std::string before;
  };
  // The common job: `fetch` runs on the job thread, `apply` on the UI thread with its value.
  template <class T>
  void run(std::function<T(const Handles&)> fetch, std::function<void(App&, T)> apply,
           bool any_account = false) {
    spawn(answer_job<T>(std::move(fetch), std::move(apply)), any_account);
  }
  // run, the job taking a worker only once `after` has passed: a delay never holds a worker.
  template <class T>
  void run_later(std::chrono::milliseconds after, std::function<T(const Handles&)> fetch,
                 std::function<void(App&, T)> apply) {
    spawn(answer_job<T>(std::move(fetch), std::move(apply)), false, {}, JobTurn{.after = after});
  }
  // A refresh of the thing named `what` (a list reloaded whole): asked again and again, it
  // runs at most once at a time with one more waiting, and the later asks share its answer.
  template <class T>
  void refresh(std::string what, std::function<T(const Handles&)> fetch, std::function<void(App&, T)> apply) {
    spawn(answer_job<T>(std::move(fetch), std::move(apply)), false, std::move(what));
  }
  template <class T>
  static std::function<Msg::Apply(const Handles&)> answer_job(std::function<T(const Handles&)> fetch,
                                                              std::function<void(App&, T)> apply) {
    return [fetch = std::move(fetch), apply = std::move(apply)](const Handles& h) -> Msg::Apply {
      // What the replies read here hold of the reply budget stays held until the value built
      // from them is applied or dropped: replies that come together wait their turn.
      api::http::Keep keep;
      // A result-giving job that throws (memory, a library's exception) answers its
      // caller with an error; any other job's exception becomes spawn's notice.
      T value = [&]() -> T {
        if constexpr (is_api_result<T>::value) {
          try {
            return fetch(h);
          } catch (const std::bad_alloc&) {
            return om::err(api::ApiError{kJobOutOfMemory, 0});
          } catch (const std::exception&) {
            return om::err(api::ApiError{kJobFailed, 0});
          }
        } else {
          return fetch(h);
        }
      }();
      return Msg::Apply{Once([apply, value = std::move(value), held = keep.take()](App& app) mutable {
        apply(app, std::move(value));
      })};
    };
  }
  // A signed-in load: marked asked, then its failure goes to `load_failed` (kept as it was,
  // tried again after an outage, signed out on a 401), or it is done and `store` keeps it.
  // Each kind is a refresh of its own.
  template <class T>
  void signed_in_load(SignedInLoad kind, std::function<api::ApiResult<T>(const Handles&)> fetch,
                      std::function<void(App&, T)> store) {
    loads.asked.insert(kind);
    refresh<api::ApiResult<T>>(load_key(kind), std::move(fetch), [kind, store = std::move(store)](App& app, api::ApiResult<T> r) {
      if (!r.ok()) return app.load_failed(kind, r.error());
      app.load_done(kind);
      store(app, std::move(r).value());
    });
  }
  Handles handles() const { return Handles{api, tx, repaint, login.account_gen}; }
  // Ends the account generation: answers of jobs started before are dropped from now on.
  void new_account_generation() { ++login.account_gen; }

  // Appearance: each choice is kept locally where it has a preference and sent to the
  // account settings; the palette is rebuilt from all of it.
  void set_theme(std::string id);
  void set_accent(std::optional<std::string> id);
  void set_ui_style(std::string style);
  // The one settings writer: sends the keys of an object of account settings. A key's values
  // reach the service in the order given and the last one given stays (one request per key
  // on the wire, later values wait and replace each other), so sliders may call it every
  // frame of a drag. A failure says so in a toast; the local value is not undone.
  void save_setting(api::Json settings);
  // Sends what waits for keys that have no request on the wire.
  void send_settings();
  SettingsWriter settings_out;
  // Re-reads the site's themes from its stylesheet and home page.
  void fetch_themes();
  void adopt_site_themes(std::vector<theme::site::ThemeDef> themes);
  void refresh_palette();
  // The settings page's loads: disliked items every time, the podcast token and the Subsonic
  // access until one is had.
  void load_settings_extras();

  // Sign-in. Each attempt starts a job whose answer (SignedIn, SignInFailed, DeviceCode) the
  // tick applies; `after_login` loads the signed-in account's data.
  void login_with_password();
  void login_with_browser(std::string_view path);
  // A registered device code: opens the sign-in page and starts polling (while Busy only).
  void device_code(std::string code, std::string url);
  // The next poll of a device-code sign-in, kPollEvery from now.
  void poll_device(std::string code, DevicePoll poll);
  // The login screen's cancel of a browser sign-in: the polling job stops at its next check.
  void cancel_login();
  void signed_in(std::string token, models::User account);
  void account_checked(api::ApiResult<models::User> result);
  // The check of a restored session's account with the service.
  void check_account();
  void after_login();
  // The account's settings from the service, applied over the stored ones.
  void load_settings();
  // The account's settings from the service, applied over the local state and saved.
  void apply_server_settings(models::ServerSettings settings);
  // Signs out: saves the playback session, stops the audio, tells the service, forgets the
  // stored session and the token and every piece of the account's data.
  void logout();
  // The service refused the session token: sign out and say so on the login screen.
  void session_expired();
  // Opens the live channels and shares the sign-in with the terminal client.
  void link_tui(models::User account);

  // Playback session sync: the value of the current state, a save that never waits, and the
  // save before the account or the window goes, sent at once whatever waits, with the token in
  // force now: exit waits up to 3 s for its request, sign-out (`wait` false) does not. Set once
  // the save sent ended (none when nothing was sent).
  std::optional<api::Json> session_value() const;
  void save_session_async();
  std::shared_ptr<const std::atomic<bool>> save_session_now(bool wait = true);
  // The window is gone: a pending equaliser save, the session and the preferences are written,
  // the presence is cleared and a verified update's installer starts.
  void shut_down();

  // Updates of a per-user installation (idle elsewhere): a check starts only from Idle,
  // UpToDate or Failed; a found release downloads at once; every failure retries in 30 min.
  void check_updates();
  void download_update(updater::Release release);
  void update_failed(std::string message);
  // Starts the verified installer; false when there is none or it cannot start.
  bool launch_installer(bool relaunch);
  // "Plus tard": the banner of a release that is not mandatory stays away until the next one.
  void dismiss_update();
  // The first frame of a new version: recorded, announced after an upgrade, its update folder gone.
  void note_version(std::string_view version);

  // Shows the text for 4 s, replacing the toast on screen; an error's in the error colour.
  void toast(std::string text);
  void toast_error(std::string text);
  const std::optional<Toast>& current_toast() const { return chrome.toast; }

  // Navigation: browser-like back and forward over at most 50 previous pages; each move
  // loads what the new page shows.
  void navigate(Page target);
  void back();
  void go_forward();
  // (Re)loads what the page shows.
  void load_page(const Page& target);
  // The library's playlists and liked tracks; 401 ends the session.
  void load_playlists();
  void load_liked();

  // Likes and dislikes: the local lists change at once, the service is told in a job.
  void toggle_like(const models::Track& track);
  // Callers pass exactly one of the two.
  void dislike(std::optional<models::Track> track, std::optional<std::string> artist);
  // The removal's own outcome is ignored; the disliked items are fetched again after it.
  void remove_dislike_track(const std::string& id);
  void remove_dislike_artist(const std::string& name);
  // The settings page's list of disliked items, ready or failed.
  void set_dislikes(api::ApiResult<models::Dislikes> answer);
  // Reloads the liked tracks, the playlists, the liked albums and the pinned artists.
  void refresh_library();
  void load_liked_albums();
  void load_pinned_artists();
  // Adds an album to the library (a playlist of its tracks plus a liked-album entry) or
  // removes the entry (the playlist stays).
  void toggle_like_album(const models::AlbumResult& album, std::vector<models::Track> tracks);
  void toggle_pin_artist(const models::ArtistResult& artist);

  // Playlists: each action starts its service call as a job and reports with a toast.
  void create_playlist(std::string name);
  void delete_playlist(const std::string& id);
  void do_rename_playlist(const std::string& id, std::string name);
  void do_edit_playlist(const std::string& id, std::string name, std::string description);
  void set_playlist_private(const std::string& id, bool on);
  // With a duplicate check: a track already in the playlist opens the duplicate dialog.
  void add_to_playlist(const models::Playlist& playlist, const models::Track& track);
  void add_to_playlist_now(const std::string& id, const std::string& name, const models::Track& track);
  void remove_from_playlist(const std::string& id, const models::Track& track);
  void save_queue_as_playlist(std::string name);

  // Folders, kept in the account setting "playlistFolders" (sent whole by save_folders).
  void create_folder(std::string name, std::optional<std::string> playlist_id);
  void rename_folder(const std::string& id, std::string name);
  void move_to_folder(const std::string& playlist_id, std::optional<std::string> folder_id);
  void delete_folder(const std::string& id);
  void save_folders();
  // The sidebar's fold of a folder, saved with the folders.
  void toggle_folder_collapsed(const std::string& id);

  // Smart playlists: the editor opens on a new definition (replacing an open one); a save
  // creates or updates from the editor and reloads the list at once; a delete removes it
  // locally first; opening a page fetches the evaluated playlist unless it is ready.
  void new_smart_playlist();
  void save_smart_playlist(SmartEditor editor);
  void delete_smart_playlist(const std::string& id);
  void load_smart(const std::string& id);
  void refresh_smart();

  // A track list's (mode, descending) by list key; ("custom", false) for one never sorted.
  std::pair<std::string, bool> list_sort(const std::string& key) const;
  // A sort chosen: the current mode flips its direction, another starts ascending; saved.
  void choose_list_sort(const std::string& key, std::string_view mode);
  // The sidebar's fold, saved at once.
  void set_sidebar_collapsed(bool on);
  // The sidebar's width as a drag moves it, saved once the drag is `done`.
  void resize_sidebar(float width, bool done);
  // A switch of the full-screen player's layout, saved at once.
  void set_fullscreen_option(FullscreenOption option, bool on);

  // The duration text of a track row; a video-backed track without one has it fetched once a
  // run (one fetch at a time), the text staying empty meanwhile.
  std::string duration_label(const models::Track& track);

  // A track radio seeded by the track; its page opens at once and fills from a job.
  void open_radio(const models::Track& track);
  // Offers the track to the listen-together session.
  void suggest_track(const models::Track& track);
  // Downloads a service path with the user's token into the download folder under this name.
  void download_file(std::string path, std::string file_name);

  // The liked-tracks answer of a refresh or of a like toggle: it replaces the list and the
  // ids; a failure changes nothing, and 401 ends the session.
  void apply_liked(api::ApiResult<std::vector<models::Track>> answer);

  // Ends every sleep mode; a running fade gives the engine back the user's volume.
  void clear_sleep();
  // The sleep timer: its one-line description; a duration in minutes (none cancels, with its
  // toast); the clock mode from the `sleep_clock` preference; after n tracks (at least 1);
  // the end of the current track or of the queue. Each replaces the mode before it; the last
  // four need a current track and say so otherwise.
  std::string sleep_status() const;
  void set_sleep_timer(std::optional<std::uint64_t> minutes);
  void set_sleep_clock();
  void set_sleep_count(std::uint32_t n);
  // The sleep panel's choices, each saved in the preferences at once: the count its "Régler"
  // button starts, the fade to silence and the podcasts left out of the count. The clock's text
  // is kept as typed and saved when its "Régler" button sets the clock.
  void choose_sleep_count(std::uint32_t n);
  void set_sleep_fade(bool on);
  void set_sleep_skip_podcasts(bool on);
  void edit_sleep_clock(std::string text);
  void sleep_at_track_end();
  void sleep_at_queue_end();
  // Stores a changed alarm record, saves the preferences and forgets the scheduled ring.
  void set_alarm(session::Alarm alarm);
  // The engine's output volume, clamped to 0..1 (the user's `volume` is left alone).
  void output_volume(float v);

  // ---- play queue and transport. Every action is for the UI thread; refusals end as a
  // toast or as nothing.
  void play_list(std::vector<models::Track> list, std::size_t start);
  void play_shuffled(std::vector<models::Track> list);
  void play_index(std::size_t i, bool play, double start);
  void play_next(models::Track track);
  void enqueue(models::Track track);
  void next(bool automatic);
  void previous_local();
  void previous();
  void seek(double t);
  // A seek bar's drag: `t` shows as the position until the drag is released.
  void preview_seek(double t);
  // The drag ends, seeking to the position shown when `seek_there` (a stream with a length).
  void release_seek(bool seek_there);
  void toggle_play();
  void toggle_play_local();
  void toggle_shuffle_local();
  void toggle_shuffle();
  void step_repeat();
  void move_in_queue(std::size_t i, std::int64_t offset);
  // The queue panel's edits: every upcoming entry goes ("Vider"), or one of them; the saved
  // unshuffled order loses the same tracks.
  void clear_upcoming();
  void remove_from_queue(std::size_t i);
  // The entry being played, when the index is inside the queue.
  const models::Track* current() const;
  // Sends a command to the controlled remote device; false when none is controlled.
  bool remote_command(std::string_view command, api::Json args);
  // Reports a finished play that has a ticket and at least 1 s of listening.
  // `last`: at sign-out or quit, the report goes ahead of everything, with the token in force now.
  void submit_reward(bool last = false);
  void mark_changed() { playback.state_changed_at = now(); }

  // ---- volume, equaliser, quality
  void set_volume(float v);
  // A volume gesture ends (release, click, wheel step): the preferences are saved.
  void commit_volume();
  // The equaliser's switch and its five gains: applied to the engine at once, saved and sent to
  // the account settings once they have rested 600 ms (a slider's drag sends its last value).
  void set_eq(bool enabled, std::vector<float> gains);
  void apply_eq();
  void save_eq();
  void set_quality(const std::string& value);
  void measure_quality();
  // Whether streams are fetched compressed, derived from the chosen quality and the measured
  // rate ("auto": below 350 kbit/s). Before the account's choice arrives, what the last run
  // used (the preference `low_quality`, which only records this value for the next start).
  bool low_quality() const;

  // ---- the player bar's controls. The speed refuses while following a host (its toast);
  // bass and crossfade save the preferences at once, the speed leaves that to the end of the
  // gesture. Crossfade changes also reach the account settings.
  bool set_music_speed(float speed);
  // The speed's gesture ends: the preferences are saved.
  void commit_music_speed();
  void set_bass_boost(std::uint8_t level);
  void set_crossfade(bool on);
  void set_crossfade_seconds(std::uint32_t seconds);
  // Mute and back: the user's volume goes to 0 and returns to what it was; the preferences
  // and a controlled device are left alone.
  void toggle_mute();

  // ---- versions, mini player, DJ
  void open_version_picker(const models::Track& track);
  void choose_version(const std::string& track_id, const models::Track& candidate);
  void enter_mini_player();
  // Back to the full window: normal level, the normal minimum size, the size saved on entry
  // (at least that minimum) and the maximised state it had. Nothing while not in the mode.
  void leave_mini_player();
  // The window closes: its inner size and maximised state (the full window's while the mini
  // player has shrunk it) go into the preferences, which are saved.
  void save_window_geometry();
  // Pauses local playback (or toggles the controlled device), then opens the DJ console,
  // creating the DJ state the first time and reusing it, decks and settings, afterwards.
  void open_dj();

  // The alarm goes off: plays its source shuffled, with the wake-up ramp.
  void ring_alarm();
  // Links of the client's scheme, and the debug commands (screenshot mode only).
  void handle_uri(std::string_view text);
  void debug_command(std::string_view command);

  // The changelog: the automatic check once per run, the on-demand list, what was seen and
  // the choice to show it by itself; the check once the account settings first arrive.
  void check_changelog();
  void open_changelog();
  void changelog_seen(const std::string& head);
  void set_show_changelog(bool on);
  void changelog_after_settings();

  // Friends: reloads the friends and the requests; answers a request, taking it off the list
  // at once and telling the service in a job, then reloads.
  void refresh_social();
  void accept_friend(std::string id);
  void reject_friend(std::string id);
  // Searches the users named like the trimmed `social.query`; a blank text empties the hits.
  void search_users();
  // Share links, copied to the clipboard and announced by a toast: the rest of the queue from
  // the current entry, a playlist, the liked titles; and a playlist made private again.
  void share_queue();
  void share_playlist(std::string id);
  void unshare_playlist(std::string id);
  void share_liked();

  // ---- shop and rewards. Loads are silent; each action ends in one toast from its job.
  void set_shop_tab(ShopTab tab);  // loads the tab's data when it has none
  void refresh_shop();                  // the shop page's load: catalogue, economy, the tab's data
  void load_economy();
  void load_catalogue();
  void load_inventory();
  void load_battle_pass();
  void load_leaderboard();
  void load_pass_history();
  void claim_daily();  // does nothing while the previous claim is out
  void claim_battle_pass(std::int64_t level);
  void buy_battle_pass();
  void buy_item(const std::string& id);
  // The theme bar's purchase: the tried-on theme is applied and saved once the purchase
  // succeeded; a refusal brings back the theme in use before the try-on.
  void buy_theme(const std::string& id);
  // An owned item of that kind, or none to take the decoration of that kind off. Themes are
  // applied locally without asking the service.
  void equip_item(const std::string& kind, std::optional<std::string> id);
  void after_shop_change();
  // The site-theme definition of a shop theme item, from the catalogue or the inventory.
  void adopt_shop_theme_vars(const std::string& id);
  bool theme_available(const std::string& id) const;
  // A card's preview: a theme is tried on at once (in memory only, the first try-on noting the
  // theme to go back to); any other item opens the decoration dialog.
  void preview_item(models::ShopItem item, bool from_inventory);
  // The try-on ends: the theme in use before it comes back.
  void end_theme_preview();
  void restore_theme();

  // ---- lyrics: the cache by track id with its follow-up polls, and the current track's
  // karaoke and translation tools
  lyrics::State lyrics;
  // Does nothing once the track has an entry; otherwise fetches its lyrics.
  void fetch_lyrics(const models::Track& track);
  // Asks again the lyrics of a track whose load failed.
  void retry_lyrics(const models::Track& track);
  void apply_lyrics(const std::string& id, api::ApiResult<models::Lyrics> reply);
  void vote_lyrics(bool good);
  bool karaoke_possible() const;
  void load_karaoke();
  void toggle_karaoke();
  // The normal or the instrumental stream of the current track, at the same position.
  void swap_voice(bool instrumental, bool play);
  void load_translation();
  void toggle_translation();
  // The screenshot mode's start: both tools' choices, saved, their loads left to the tick.
  void preset_lyrics_tools(bool translation, bool karaoke);
  // The French line, while translations are on and loaded.
  std::optional<std::string_view> translated(std::string_view text) const;
  // The tick's step: the tools follow the current track; a failing instrumental stream falls
  // back to the normal one.
  void lyrics_step(const audio::Snapshot& snap);

  // ---- staff console: the console object, the smoke test, the question of a staff action
  // and the confirmed action, each answered by a toast; a success reloads the console
  app::admin::AdminState admin;
  void admin_refresh();
  void admin_smoke();
  void admin_ask(app::admin::Act act, std::string_view name);
  void admin_do(app::admin::Prompt prompt);

  // ---- support tickets: the list, the open ticket (reopening it reloads it), the reply,
  // the agents' actions, filing the new-ticket form and deleting
  Support support;
  void support_refresh_list();
  void support_open(const std::string& id);
  void support_send(const std::string& id);
  void support_action(const std::string& id, const std::string& action, api::Json body);
  void support_create();
  // Deleting closes any open account dialog at once; there is no confirmation step.
  void support_delete(const std::string& id);

  // ---- live channels, remote devices and listen-together
  // Opens "devices" then "listen-along" when each is absent (or its thread ended) and a token
  // exists; screenshot mode opens them only with OM_DEBUG_REMOTE / OM_DEBUG_WS.
  void open_channels();
  // The devices channel's dispatcher, the state report and the device list request.
  void on_device_message(api::Json v);
  void report_state();
  void list_devices();
  // What the player views show: the driven device's state, else the engine's.
  audio::Snapshot shown_snapshot();
  // Hands playback to a device (its queue and position follow when something plays), or takes
  // it back with no id or this client's own.
  void select_device(std::optional<std::string> id);
  // The volume of this client's own engine and preference, whatever device is driven.
  void set_volume_local(float v);
  // Carries out a command another player sent.
  void execute_remote(std::string_view command, const api::Json& args);
  // Confirms the code of the open TV pairing dialog.
  void pair_tv();
  // The screenshot-mode script that drives a remote device (OM_DEBUG_REMOTE).
  void remote_debug();
  // The listen-together channel's dispatcher.
  void on_together(api::Json v);
  // Follows a friend's session; while the channel is down the wish waits 5 s for it.
  void follow_friend(std::string user_id);
  // Leaves or stops the session, telling the service; `quiet` shows nothing.
  void leave_session(bool quiet);
  // Ends the session locally: a listener gets its own queue back, paused; a host loses its
  // jam slots. The toast shows only when a session was on.
  void end_session(std::optional<std::string> toast_text);
  // Applies a host state (listener), keeps the position in step, and sends this client's own
  // ("host-state") while it hosts.
  void follow_state(const api::Json* state);
  void resync();
  void broadcast_state();
  // The tick's listen-together step, with the frame's snapshot.
  void tick_together(const audio::Snapshot& snap);
  // Jam: the switch (host), the votes and the host's additions; each sends and returns
  // whether it was queued.
  void toggle_jam();
  bool vote_suggestion(const std::string& track_id);
  bool accept_suggestion(const std::string& track_id);
  void jam_sync();

  // Browsing. The home feed loads its nine parts at once; a search runs the library search
  // at once and one job for the tab; every answer is keyed by what it was started for.
  void refresh_home();
  void run_search();
  // The tick's step: the search 350 ms and the suggestions 250 ms after the last edit.
  void search_step();
  // Edits of the query from the top bar and the genre tiles arm both debounces.
  void search_edited();
  // A suggestion under the top bar's field becomes the query, and the search page shows.
  void pick_search_suggestion(std::string text);
  // A genre tile: its name becomes the query, searched on the tracks tab.
  void search_genre(std::string name);
  // Another tab searches the query again for its own kind.
  void set_search_tab(SearchTab tab);
  // The search page on that tab and query, searched at once (links and the screenshot mode).
  void search_now(std::string query, SearchTab tab);
  std::vector<models::Track> library_search(std::string_view query) const;
  void search_podcasts();
  void load_recent();
  void load_stats();
  void set_stats_range(std::string range);
  // The photo found for an artist name; nothing while unknown (one lookup runs at a time).
  std::optional<std::pair<std::string, std::string>> artist_photo(std::string_view name);
  // The catalogue pages' own loads. A shared playlist saved to the library says so once the
  // service agreed. The biography of an artist is asked once, and again every 5 s while the
  // service prepares it (9 requests at most). The radio directory and the popular podcasts
  // load once a run; a country's stations when chosen and not ready; a show's episodes when
  // it opens.
  void save_shared(const std::string& code);
  void want_artist_about(const std::string& id, const std::string& name);
  void load_radio_countries();
  void select_radio_country(models::RadioCountry country);
  void load_podcasts();
  void open_podcast(const models::Podcast& show);
  // Back from a show to the list of shows.
  void close_podcast();
  // Back from a country's stations to the countries, the filter emptied.
  void leave_radio_country();
  // The artist page's discography: the artist's whole list, or back to the first ten.
  void toggle_discography(const std::string& artist_id);
  void play_episode(const models::PodcastEpisode& episode);

  // ---- recaps, statistics and profiles
  Recaps recaps;
  Profiles profiles;
  // Opens the yearly recap overlay on a year and fetches its page.
  void open_recap(std::int64_t year);
  // The home page's recap banner stays hidden for that year, across runs.
  void hide_recap_banner(std::int64_t year);
  // The calendar year of the local date.
  std::int64_t current_year() const;
  // Opens (or moves) the monthly recap modal on a month; none: the latest month.
  void open_month_recap(std::optional<MonthPeriod> period);
  void close_month_recap();
  // The profile page: a fetch unless the entry is ready; a silent refresh 600 ms later; the
  // trophies and playlists of an own or friend profile once per visit, or `again` after a failure.
  void load_profile(const std::string& id);
  void reload_profile(const std::string& id);
  void want_profile_extras(const std::string& id, bool own, bool again = false);
  // The profile editor's actions; each ends in profile_saved with its success text.
  void save_profile(const ProfileForm& form);
  void remove_avatar();
  void profile_saved(api::ApiResult<api::Json> outcome, std::string success, bool keep_form);
  // Friend requests from the profile page, removal of a friend or of a request.
  void add_friend(std::string id);
  // A Discord suggestion's request: the person leaves the suggestions at once.
  void add_suggested_friend(std::string id);
  void remove_friend(std::string id);

  // ---- the account page (sessions, webhooks, uploaded tracks) and the account modals
  app::AccountState account;
  // The settings page's loads, once a run: concerts, sessions, webhooks, uploads, single
  // sign-on.
  void load_account();
  void refresh_sessions();
  void refresh_webhooks();
  // Adds the webhook of the form's address and events; a secret in the reply is shown once.
  void add_webhook();
  void test_webhook(const std::string& id);
  // Opens the dialog of an account action (change the password, the user name or the e-mail,
  // delete the account, sign devices out, renew or delete a webhook, unlink Discord or
  // Google), replacing an open one; confirm_dialog checks and sends it.
  void open_dialog(account::Action action);
  void confirm_dialog();
  // The terms of use ("/tos") or the privacy policy ("/privacy") as text in the legal modal.
  void open_legal(std::string title, std::string path);
  // The upload form, empty or on an uploaded track to edit; its submit checks and uploads.
  void open_local_form(std::optional<models::Track> track);
  void submit_local_form();
  // The native file dialog for one of the form's files (it blocks until it closes); a chosen
  // file replaces the form's, a cancelled dialog changes nothing.
  void choose_local_file(account::LocalFile which);
  void refresh_local_tracks();
  void delete_local_track(const std::string& id);
  // The offered installers, listed in the downloads modal.
  void open_downloads();
  // The avatar: a chosen image cropped square, 256 × 256 JPEG, uploaded.
  void pick_avatar();

  // Shows, un-minimises and focuses the window.
  void raise_window();
  // Ends the run: the shell saves the window's geometry and the window closes.
  void request_quit();
  void repaint_after(std::chrono::milliseconds delay);

  // ---- the signed-in loads that failed (loads.hpp)
  SignedInLoads loads;
  // A signed-in load failed: 401 ends the session; any other failure marks it failed, tells
  // the user once and arms the retry.
  void load_failed(SignedInLoad kind, const api::ApiError& e);
  void load_done(SignedInLoad kind);
  // The tick's step: the failed loads start again once their delay has passed.
  void retry_failed_loads();

  // ---- the settings page (app/settings_page.cpp). Each change shows at once and is sent
  // through the one settings writer; local ones are saved in the preferences.
  SettingsPage settings_page;
  // The concert alerts' state, asked for once after start or sign-in.
  void load_concerts();
  // Sends the concert form; the reply's location replaces it.
  void save_concerts();
  void set_glass(bool on);
  void set_glass_source(std::string source);
  // The screenshot mode's start: transparent mode on that source, kept locally only.
  void preset_glass(std::string source);
  // A swatch: the colour is saved at once.
  void set_glass_colour(om::Color c);
  // The intensity and colour edited by a drag or the colour field: shown at once, sent by
  // commit_glass once the pointer is up.
  void drag_glass_motion(float motion);
  void edit_glass_colour(om::Color c);
  void commit_glass();
  void apply_custom_theme(const std::array<om::Color, 4>& colours);
  void set_discoverable(bool on);
  void set_share_likes(bool on);
  void set_normalize(bool on);
  void set_mini_player_pref(bool on);
  void set_pinned_only(bool on);
  // The about card's switches: presence starts or clears its sender; both save the preferences.
  void set_discord_presence(bool on);
  void set_autoplay(bool on);
  // Empties the image cache's folder on a job, saying whether everything went.
  void clear_cache();
  // true: creates or renews the Subsonic credentials; false: revokes them.
  void subsonic_toggle(bool enable);
  // ---- library tools: repair, data export and import, the library archive, imports from
  // outside platforms and Exportify files. The settings page calls these actions.
  RepairState repair;
  // Scans the whole library again, replacing any open repair.
  void open_repair();
  // Searches replacements for the unavailable entry at that index (Review only).
  void repair_find_replacements(std::size_t index);
  // Sends the chosen changes and stores the postponements.
  void apply_repair();
  void undo_repair();
  // The service's library archive and the platform imports (app/transfers.hpp).
  Transfers transfers;
  // The data export to a file the user chooses, and the import of such a file.
  void export_data();
  void import_data();
  void start_library_export(std::string format);
  // Called by every frame that shows the archive: polls while the archive is being built.
  void poll_library_export();
  void cancel_library_export();
  void download_library_export();
  // Platform and Exportify imports.
  void connect_platform(imports::ImportPlatform platform);
  // The screenshot mode's start: the import card waits for an authorisation never asked.
  void preset_platform_wait(imports::ImportPlatform platform);
  // The screenshot mode's start: the undo of a repair just made, offered for an hour.
  void preset_repair_undo();
  void wait_platform(imports::ImportPlatform platform, int attempt);
  void show_platform_list(imports::ImportPlatform platform, std::vector<imports::PlatformPlaylist> list);
  void start_platform_import();
  // The settings page's cancel of a connection or list, and the close of a finished import.
  void cancel_platform_import();
  void close_import_progress();
  // One event of an import's progress stream.
  void on_import_event(const api::Json& event);
  void import_exportify();

 private:
  App() = default;
  // Start-up: restore the stored sign-in and check it, or import the terminal client's.
  void restore_or_import_session();
  // The common checks of both playback-session savers, with the value to send.
  bool session_save_allowed() const;
  // `first`: ahead of whatever waits, with the token in force now; `done` set once it ended.
  void send_session(api::Json value, bool first, std::shared_ptr<std::atomic<bool>> done = {});
};

}  // namespace app
