// The host tables the launcher may drive (netplay, mods) and the fixed-size
// records that cross them. Layouts are a binary contract with the host:
// every offset below is checked at compile time. Text fields are
// NUL-terminated inside their arrays; the launcher zero-fills a record
// before each get call and forces the last byte of every text field to NUL
// afterwards (see host_text.h).
#pragma once
#include <cstddef>
#include <cstdint>

// Only pointers to the settings cross the tables, so a forward declaration is enough and this
// header does not depend on their layout.
struct LauncherSettings;

// ---- netplay records ----
struct RecompLauncherCNetplayLobby {
  // The two text fields fill 40 + 160 = 200 bytes, and the nine 32-bit numbers after them add 36,
  // for 236 in all. As 200 is a multiple of 4, no padding appears before players.
  char connect[40];
  char name[160];
  int32_t players, max_players, has_password, latency_ms, kind, country, spectators_allowed,
      spectator_max, spectators;
};
static_assert(sizeof(RecompLauncherCNetplayLobby) == 236, "lobby record");
static_assert(offsetof(RecompLauncherCNetplayLobby, players) == 200, "lobby players");
// spectators is the ninth number, so it sits at 200 + 8 * 4 = 232. Checking the last field as well
// as the size catches a reordering that leaves the size unchanged.
static_assert(offsetof(RecompLauncherCNetplayLobby, spectators) == 232, "lobby spectators");

// Starts with a number, so the texts begin at offset 4 and end at 4 + 64 + 40 = 108. Twelve 32-bit
// values follow, which gives 108 + 48 = 156 bytes.
struct RecompLauncherCNetplayMember {
  int32_t seat;
  char name[64];
  char account_id[40];
  // Flags are stored as int32_t rather than bool to keep each one exactly four bytes wide on both
  // sides of the contract.
  int32_t mods_ready, is_host, latency_ms, is_you, bios_known, has_scph1001, uses_openbios,
      at_spectator_table, card_capable, has_card, card_offered, country;
};
static_assert(sizeof(RecompLauncherCNetplayMember) == 156, "member record");
static_assert(offsetof(RecompLauncherCNetplayMember, mods_ready) == 108, "member mods_ready");
static_assert(offsetof(RecompLauncherCNetplayMember, country) == 152, "member country");

// Here a number stands between texts: name and account_id end at 104, country takes 104 to 107,
// and lobby_name starts at 108. Moving country to the other numbers would keep the size at 184 but
// break the host's view of the record.
struct RecompLauncherCNetplayOnlinePlayer {
  char name[64];
  char account_id[40];
  int32_t country;
  char lobby_name[64];
  int32_t in_lobby, hosting, is_you;
};
static_assert(sizeof(RecompLauncherCNetplayOnlinePlayer) == 184, "online player record");
static_assert(offsetof(RecompLauncherCNetplayOnlinePlayer, lobby_name) == 108, "online lobby_name");
static_assert(offsetof(RecompLauncherCNetplayOnlinePlayer, is_you) == 180, "online is_you");

// One record type serves both the lobby chat and the server chat slots, so a layout change affects
// both. The three id and author texts take 64 + 40 + 40 = 144 bytes, and text then runs to offset
// 400.
struct RecompLauncherCNetplayChatMessage {
  char author[64];
  char message_id[40];
  char author_id[40];
  // Holds at most 255 bytes of message plus the terminator; multi-byte characters reduce the
  // number of visible characters.
  char text[256];
  int32_t own, system, serial;
};
static_assert(sizeof(RecompLauncherCNetplayChatMessage) == 412, "chat record");
static_assert(offsetof(RecompLauncherCNetplayChatMessage, text) == 144, "chat text");
static_assert(offsetof(RecompLauncherCNetplayChatMessage, serial) == 408, "chat serial");

// Made of text only, so its alignment is 1 and its size is just the sum of the arrays, 64 + 64 =
// 128.
struct RecompLauncherCNetplayHostAddress {
  char address[64];
  char label[64];
};
static_assert(sizeof(RecompLauncherCNetplayHostAddress) == 128, "host address record");

// The first three texts take 48 + 64 + 128 = 240 bytes, which is where release starts; its 52
// bytes bring the record to 292.
struct RecompLauncherCNetplayQueue {
  char id[48];
  char label[64];
  char description[128];
  char release[52];
};
static_assert(sizeof(RecompLauncherCNetplayQueue) == 292, "queue record");
static_assert(offsetof(RecompLauncherCNetplayQueue, release) == 240, "queue release");

// The queue text lies between numbers: country is at 128, queue runs from 132 to 195, and
// latency_ms follows at 196. With seconds_left at 200 the record ends at 204.
struct RecompLauncherCNetplayMatchOffer {
  char opponent[64];
  char handle[64];
  int32_t country;
  char queue[64];
  int32_t latency_ms, seconds_left;
};
static_assert(sizeof(RecompLauncherCNetplayMatchOffer) == 204, "match offer record");
static_assert(offsetof(RecompLauncherCNetplayMatchOffer, latency_ms) == 196, "offer latency");

struct RecompLauncherCNetplaySessionStart {
  int32_t start;  // non-zero: a session to start; the rest is the host's
  // Opaque bytes that the launcher has no field names for. They are not text, so the rule of
  // forcing a last NUL must not be applied to them. The array fills the record up to 4 + 232 = 236
  // bytes.
  uint8_t host_data[232];
};
static_assert(sizeof(RecompLauncherCNetplaySessionStart) == 236, "session start record");

// ---- netplay table (every slot optional) ----
struct RecompLauncherCNetplayCallbacks {
  // Passed back as the first argument of each function slot, which lets the host find its own
  // state without globals. Because slots are optional, a pointer has to be tested for null before
  // it is called.
  void* user_data;
  // Slots that return a string hand out a pointer instead of filling a record, so the zero-fill
  // and forced terminator described at the top do not cover them.
  const char* (*get_lobby_server)(void* user);
  void (*set_lobby_server)(void* user, const char* url);
  void (*connect)(void* user);
  int (*is_connected)(void* user);
  void (*pump)(void* user);
  void (*set_player_name)(void* user, const char* name);
  const char* (*get_default_player_name)(void* user);
  void (*request_lobby_list)(void* user);
  int (*lobby_count)(void* user);
  // Indexed get slots fill a record that the caller provides. The host writes by the layout above,
  // so out must point to a whole record of exactly that type.
  int (*get_lobby)(void* user, int index, RecompLauncherCNetplayLobby* out);
  // Text that is not part of a record goes into a caller's buffer, and the capacity travels with
  // it because the pointer alone does not carry a size.
  int (*get_local_address)(void* user, char* buffer, int capacity);
  int (*get_public_address)(void* user, char* buffer, int capacity);
  // The parameter types belong to the contract as much as the offsets do: lan_only is a uint8_t
  // while max_players is an int. No assertion below notices a changed signature.
  int (*create_lobby)(void* user, const char* name, const char* endpoint, const char* password, LauncherSettings* settings, uint8_t lan_only, int max_players);
  int (*join_lobby)(void* user, const char* connect, const char* password, const char* bind);
  void (*leave_lobby)(void* user);
  int (*in_lobby)(void* user);
  int (*is_host)(void* user);
  int (*member_count)(void* user);
  int (*get_member)(void* user, int index, RecompLauncherCNetplayMember* out);
  int (*move_member)(void* user, int from_seat, int to_seat);
  // Keeps its place in the table. The number in the name is the byte offset of the slot, here 160
  // + 8 = 168, and removing the slot would shift every later pointer by 8 bytes.
  void* unused_168;
  void* unused_176;
  void (*set_start_option)(void* user, int flag);
  int (*start_match)(void* user, LauncherSettings* settings);
  int (*session_ready)(void* user);
  void (*session_taken)(void* user);
  // Fills the 236-byte session record, whose first field says whether there is a session to start.
  int (*get_session_start)(void* user, RecompLauncherCNetplaySessionStart* out);
  int (*get_host_address)(void* user, int index, RecompLauncherCNetplayHostAddress* out);
  void (*kick)(void* user, int seat);
  const char* (*last_error_code)(void* user);
  void (*clear_error)(void* user);
  int (*get_input_delay)(void* user);
  void (*set_input_delay)(void* user, int frames);
  int (*query_option_a)(void* user);
  // A single reserved slot at 280, between two live ones; max_players therefore lands at 288
  // rather than directly after query_option_a.
  void* unused_280;
  int (*max_players)(void* user);
  int (*query_option_b)(void* user);
  void* unused_304;
  int (*get_rollback)(void* user);
  // The switch is a uint8_t here, while get_rollback reports an int. The same split recurs in the
  // multitap and spectator setters, but set_guest_cards_allowed takes an int, so a setter's type
  // cannot be assumed from its neighbours.
  void (*set_rollback)(void* user, uint8_t on);
  int (*get_input_prediction)(void* user);
  void (*set_input_prediction)(void* user, int frames);
  int (*get_multitap_analog)(void* user);
  void (*set_multitap_analog)(void* user, uint8_t on);
  int (*is_connecting)(void* user);
  // Seven reserved slots in a row cover offsets 368 to 423, 7 * 8 = 56 bytes, and bring
  // lobby_types_available to 424.
  void* unused_368;
  void* unused_376;
  void* unused_384;
  void* unused_392;
  void* unused_400;
  void* unused_408;
  void* unused_416;
  int (*lobby_types_available)(void* user);
  int (*lobby_type)(void* user);
  void (*set_lobby_type)(void* user, int type);
  // Three reserved slots, 448 to 471, separate the lobby type group from query_start_option at
  // 472.
  void* unused_448;
  void* unused_456;
  void* unused_464;
  int (*query_start_option)(void* user, int which);
  // Four reserved slots, 480 to 511, keep request_seat at 512.
  void* unused_480;
  void* unused_488;
  void* unused_496;
  void* unused_504;
  int (*request_seat)(void* user, int seat);
  int (*request_swap)(void* user, int seat);
  // Delivers two results through the caller's memory: a name, limited by capacity, and a seat
  // number through from_seat.
  int (*pending_swap)(void* user, char* name, int capacity, int* from_seat);
  void (*answer_swap)(void* user, int accept);
  int (*swap_status)(void* user);
  void (*clear_swap_status)(void* user);
  int (*spectators_allowed)(void* user);
  void (*set_spectators_allowed)(void* user, uint8_t on);
  int (*spectators_enabled)(void* user);
  int (*spectator_seat_count)(void* user);
  // Two reserved slots, 592 and 600, keep first_spectator_seat at 608.
  void* unused_592;
  void* unused_600;
  int (*first_spectator_seat)(void* user, int which);
  void (*offer_memory_card)(void* user, int have_card, int offer);
  int (*guest_cards_allowed)(void* user);
  void (*set_guest_cards_allowed)(void* user, int on);
  int (*lobby_chat_send)(void* user, const char* message);
  int (*lobby_chat_count)(void* user);
  // Uses the same record type as server_chat_get, so code that reads one chat list can read the
  // other.
  int (*lobby_chat_get)(void* user, int index, RecompLauncherCNetplayChatMessage* out);
  int (*host_may_spectate)(void* user);
  int (*online_player_count)(void* user);
  int (*get_online_player)(void* user, int index, RecompLauncherCNetplayOnlinePlayer* out);
  int (*server_chat_send)(void* user, const char* message);
  int (*server_chat_count)(void* user);
  int (*server_chat_get)(void* user, int index, RecompLauncherCNetplayChatMessage* out);
  int (*check_player_name)(void* user, const char* name);
  int (*sign_in_available)(void* user);
  int (*start_sign_in)(void* user);
  int (*sign_in_state)(void* user);
  const char* (*account_name)(void* user);
  const char* (*account_handle)(void* user);
  const char* (*sign_in_error)(void* user);
  void (*sign_out)(void* user);
  int (*set_account_name)(void* user, const char* name);
  // Takes an array of string pointers together with its length, unlike set_blocked_list, which
  // receives a single string.
  int (*report_messages)(void* user, const char** message_ids, int count, const char* reason, const char* note);
  void (*set_blocked_list)(void* user, const char* ids);
  void (*set_browse_mode)(void* user, int mode);
  int (*automatch_supported)(void* user);
  int (*automatch_queue_count)(void* user);
  int (*get_automatch_queue)(void* user, int index, RecompLauncherCNetplayQueue* out);
  int (*join_automatch_queue)(void* user, const char* queue);
  void (*leave_automatch_queue)(void* user);
  int (*automatch_state)(void* user);
  int (*automatch_seconds)(void* user);
  int (*automatch_waiting)(void* user);
  // No index is passed, unlike the list getters, so this slot can describe just one offer per
  // call.
  int (*get_match_offer)(void* user, RecompLauncherCNetplayMatchOffer* out);
  void (*answer_match_offer)(void* user, int accept);
  const char* (*last_error_text)(void* user);
};
// 896 bytes are 112 slots of 8 bytes: user_data and 111 more. The figure assumes 64-bit pointers,
// so a 32-bit build stops here instead of producing a table the host cannot read.
static_assert(sizeof(RecompLauncherCNetplayCallbacks) == 896, "netplay table size");
// Each named slot has its own offset check, because swapping two pointers would leave the total
// size unchanged and go unnoticed by the check above.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_lobby_server) == 8, "get_lobby_server");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_lobby_server) == 16, "set_lobby_server");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, connect) == 24, "connect");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, is_connected) == 32, "is_connected");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, pump) == 40, "pump");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_player_name) == 48, "set_player_name");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_default_player_name) == 56, "get_default_player_name");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, request_lobby_list) == 64, "request_lobby_list");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_count) == 72, "lobby_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_lobby) == 80, "get_lobby");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_local_address) == 88, "get_local_address");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_public_address) == 96, "get_public_address");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, create_lobby) == 104, "create_lobby");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, join_lobby) == 112, "join_lobby");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, leave_lobby) == 120, "leave_lobby");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, in_lobby) == 128, "in_lobby");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, is_host) == 136, "is_host");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, member_count) == 144, "member_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_member) == 152, "get_member");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, move_member) == 160, "move_member");
// The jump from 160 to 184 leaves room for the two reserved slots at 168 and 176. Reserved slots
// are pinned this way, through the live slots on either side of them.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_start_option) == 184, "set_start_option");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, start_match) == 192, "start_match");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, session_ready) == 200, "session_ready");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, session_taken) == 208, "session_taken");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_session_start) == 216, "get_session_start");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_host_address) == 224, "get_host_address");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, kick) == 232, "kick");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, last_error_code) == 240, "last_error_code");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, clear_error) == 248, "clear_error");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_input_delay) == 256, "get_input_delay");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_input_delay) == 264, "set_input_delay");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, query_option_a) == 272, "query_option_a");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, max_players) == 288, "max_players");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, query_option_b) == 296, "query_option_b");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_rollback) == 312, "get_rollback");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_rollback) == 320, "set_rollback");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_input_prediction) == 328, "get_input_prediction");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_input_prediction) == 336, "set_input_prediction");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_multitap_analog) == 344, "get_multitap_analog");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_multitap_analog) == 352, "set_multitap_analog");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, is_connecting) == 360, "is_connecting");
// 360 + 8 for is_connecting itself + 56 for the seven reserved slots = 424.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_types_available) == 424, "lobby_types_available");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_type) == 432, "lobby_type");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_lobby_type) == 440, "set_lobby_type");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, query_start_option) == 472, "query_start_option");
// 472 + 8 + 4 * 8 = 512, so the four reserved slots are accounted for.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, request_seat) == 512, "request_seat");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, request_swap) == 520, "request_swap");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, pending_swap) == 528, "pending_swap");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, answer_swap) == 536, "answer_swap");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, swap_status) == 544, "swap_status");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, clear_swap_status) == 552, "clear_swap_status");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, spectators_allowed) == 560, "spectators_allowed");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_spectators_allowed) == 568, "set_spectators_allowed");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, spectators_enabled) == 576, "spectators_enabled");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, spectator_seat_count) == 584, "spectator_seat_count");
// 584 + 8 + 2 * 8 = 608, which covers the reserved pair before it.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, first_spectator_seat) == 608, "first_spectator_seat");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, offer_memory_card) == 616, "offer_memory_card");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, guest_cards_allowed) == 624, "guest_cards_allowed");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_guest_cards_allowed) == 632, "set_guest_cards_allowed");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_chat_send) == 640, "lobby_chat_send");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_chat_count) == 648, "lobby_chat_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, lobby_chat_get) == 656, "lobby_chat_get");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, host_may_spectate) == 664, "host_may_spectate");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, online_player_count) == 672, "online_player_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_online_player) == 680, "get_online_player");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, server_chat_send) == 688, "server_chat_send");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, server_chat_count) == 696, "server_chat_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, server_chat_get) == 704, "server_chat_get");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, check_player_name) == 712, "check_player_name");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, sign_in_available) == 720, "sign_in_available");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, start_sign_in) == 728, "start_sign_in");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, sign_in_state) == 736, "sign_in_state");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, account_name) == 744, "account_name");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, account_handle) == 752, "account_handle");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, sign_in_error) == 760, "sign_in_error");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, sign_out) == 768, "sign_out");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_account_name) == 776, "set_account_name");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, report_messages) == 784, "report_messages");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_blocked_list) == 792, "set_blocked_list");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_browse_mode) == 800, "set_browse_mode");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, automatch_supported) == 808, "automatch_supported");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, automatch_queue_count) == 816, "automatch_queue_count");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_automatch_queue) == 824, "get_automatch_queue");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, join_automatch_queue) == 832, "join_automatch_queue");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, leave_automatch_queue) == 840, "leave_automatch_queue");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, automatch_state) == 848, "automatch_state");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, automatch_seconds) == 856, "automatch_seconds");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, automatch_waiting) == 864, "automatch_waiting");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, get_match_offer) == 872, "get_match_offer");
static_assert(offsetof(RecompLauncherCNetplayCallbacks, answer_match_offer) == 880, "answer_match_offer");
// The last slot: 888 + 8 = 896, the table size asserted above. A slot added at the end changes
// that size, so both checks have to be revisited together.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, last_error_text) == 888, "last_error_text");


// ---- mods records ----
struct RecompLauncherCModAuthorLink {
  // Embedded eight times in both the package and the feature record. One more byte here would move
  // every field behind those arrays, in two records at once.
  char name[64];
  char url[256];
};
static_assert(sizeof(RecompLauncherCModAuthorLink) == 320, "author link record");

struct RecompLauncherCModPackage {
  // The four leading texts take 96 + 32 + 128 + 96 = 352 bytes, and eight links of 320 add 2560,
  // which puts author_link_count at 2912.
  char id[96];
  char version[32];
  char name[128];
  char authors[96];
  // The links are stored in place with room for eight, so an index bounded by author_link_count is
  // valid only from 0 to 7.
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char notice[256];
  int32_t enabled, option_count, removable, has_notice;
};
static_assert(sizeof(RecompLauncherCModPackage) == 4148, "package record");
static_assert(offsetof(RecompLauncherCModPackage, author_link_count) == 2912, "package link count");
// 2912 + 4 + 512 + 64 + 128 + 256 = 3876. Each text length is a multiple of 4, so the numbers that
// follow need no padding; a length such as 50 would introduce some.
static_assert(offsetof(RecompLauncherCModPackage, notice) == 3876, "package notice");
static_assert(offsetof(RecompLauncherCModPackage, enabled) == 4132, "package enabled");

struct RecompLauncherCModFeature {
  // Carries the id, version and name of its package as copies, so a feature can be shown without
  // looking up the package record.
  char id[96];
  char package_id[96];
  char package_version[32];
  char package_name[128];
  char title[128];
  char authors[96];
  // The six texts before it take 576 bytes, and 576 + 8 * 320 = 3136 is the offset of the link
  // count. The limit of eight entries applies here too.
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char notice[256];
  // Six numbers start at 4388 and end the record at 4412; badge is the sixth, at 4388 + 5 * 4 =
  // 4408.
  int32_t enabled, option_count, notice_is_warning, camera_input, hidden, badge;
};
static_assert(sizeof(RecompLauncherCModFeature) == 4412, "feature record");
static_assert(offsetof(RecompLauncherCModFeature, author_link_count) == 3136, "feature link count");
static_assert(offsetof(RecompLauncherCModFeature, group) == 4036, "feature group");
static_assert(offsetof(RecompLauncherCModFeature, enabled) == 4388, "feature enabled");
static_assert(offsetof(RecompLauncherCModFeature, badge) == 4408, "feature badge");

struct RecompLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char section[96];
  // The current value is text, even for an option that also carries the numeric min, max and step.
  char value[256];
  int32_t kind;
  // Names the four bytes between kind at 1088 and min at 1096. The 64-bit fields need an offset
  // divisible by 8, so the gap would exist anyway, but as a field it is covered by the zero-fill
  // and visible in the layout.
  int32_t reserved;
  int64_t min, max, step;
  int32_t choice_count, read_only;
};
// 1128 is divisible by 8, so the record has no tail padding after read_only.
static_assert(sizeof(RecompLauncherCModOption) == 1128, "option record");
static_assert(offsetof(RecompLauncherCModOption, kind) == 1088, "option kind");
static_assert(offsetof(RecompLauncherCModOption, min) == 1096, "option min");
static_assert(offsetof(RecompLauncherCModOption, choice_count) == 1120, "option choice count");

struct RecompLauncherCModVersion {
  char version[32];
  int32_t current;
  // Brings the record to 32 + 4 + 4 = 40 bytes; nothing else would, as 4-byte alignment is already
  // met at 36.
  int32_t reserved;
};
static_assert(sizeof(RecompLauncherCModVersion) == 40, "version record");

struct RecompLauncherCModChoice {
  // Half as wide as the value field of the option record, so not every text that fits there fits
  // here.
  char value[128];
  char label[128];
};
static_assert(sizeof(RecompLauncherCModChoice) == 256, "choice record");

struct RecompLauncherCModFile {
  // Texts of 96 + 128 + 512 + 1024 + 256 + 128 + 128 bytes put required at 2272.
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char patterns[128];
  char filter_label[128];
  int32_t required, verified;
  // Follows the numbers instead of standing with the other texts: 2272 + 2 * 4 = 2280. It has to
  // stay last for the host to find it.
  char kind[64];
};
static_assert(sizeof(RecompLauncherCModFile) == 2344, "file record");
static_assert(offsetof(RecompLauncherCModFile, required) == 2272, "file required");
static_assert(offsetof(RecompLauncherCModFile, kind) == 2280, "file kind");

struct RecompLauncherCModDiagnostic {
  // The same record reports a feature's diagnostics and packages that failed, through
  // get_feature_diagnostic and get_failed_package.
  int32_t severity;
  char resource[192];
  char message[512];
  char other_package[96];
  char other_feature[96];
};
static_assert(sizeof(RecompLauncherCModDiagnostic) == 900, "diagnostic record");
// 4 + 192 + 512 + 96 = 804, and the last 96 bytes end the record at 900.
static_assert(offsetof(RecompLauncherCModDiagnostic, other_feature) == 804, "diagnostic other feature");

// ---- mods table (every slot optional) ----
struct RecompLauncherCModCallbacks {
  // Plays the same role as in the netplay table, but each table has its own pointer, so the two
  // must not be mixed when calling.
  void* user_data;
  int (*package_count)(void* user);
  int (*get_package)(void* user, int index, RecompLauncherCModPackage* out);
  // Package options and feature options share one record type; the feature variants below differ
  // only in taking a feature string as well.
  int (*get_package_option)(void* user, const char* package, int index, RecompLauncherCModOption* out);
  int (*get_package_option_choice)(void* user, const char* package, const char* option, int index,
                                   RecompLauncherCModChoice* out);
  int (*package_version_count)(void* user, const char* package);
  // A package can be present in several versions, which is why remove_package and
  // select_package_version take a version string in addition to the package.
  int (*get_package_version)(void* user, const char* package, int index, RecompLauncherCModVersion* out);
  int (*install_package)(void* user, const char* path);
  int (*remove_package)(void* user, const char* package, const char* version);
  int (*set_package_enabled)(void* user, const char* package, int enabled);
  int (*select_package_version)(void* user, const char* package, const char* version);
  // The new value is passed as text whatever the option's kind, matching the value field of the
  // option record.
  int (*set_package_option)(void* user, const char* package, const char* option, const char* value);
  int (*apply_for_play)(void* user, const char* rom);
  const char* (*last_error)(void* user);
  int (*feature_count)(void* user);
  int (*get_feature)(void* user, int index, RecompLauncherCModFeature* out);
  int (*get_feature_option)(void* user, const char* package, const char* feature, int index,
                            RecompLauncherCModOption* out);
  int (*get_feature_option_choice)(void* user, const char* package, const char* feature, const char* option,
                                   int index, RecompLauncherCModChoice* out);
  int (*set_feature_enabled)(void* user, const char* package, const char* feature, int enabled);
  int (*set_feature_option)(void* user, const char* package, const char* feature, const char* option,
                            const char* value);
  int (*feature_diagnostic_count)(void* user, const char* package, const char* feature);
  int (*get_feature_diagnostic)(void* user, const char* package, const char* feature, int index,
                                RecompLauncherCModDiagnostic* out);
  // This slot and the next are plain string pointers among the functions. They are read, not
  // called, and as optional slots may be null.
  const char* package_extension;
  const char* package_filter_label;
  int (*apply_lobby_mods)(void* user, const char* rom);
  int (*feature_file_count)(void* user, const char* package, const char* feature);
  int (*get_feature_file)(void* user, const char* package, const char* feature, int index,
                          RecompLauncherCModFile* out);
  int (*set_feature_file)(void* user, const char* package, const char* feature, const char* file,
                          const char* path);
  int (*failed_package_count)(void* user);
  int (*get_failed_package)(void* user, int index, RecompLauncherCModDiagnostic* out);
  // The one slot that is not a pointer. It takes 4 bytes at 240, and the 8-byte alignment of the
  // table rounds its size up to 248.
  int32_t conceal_hidden_features;
};
static_assert(offsetof(RecompLauncherCModCallbacks, package_count) == 8, "mods package_count");
static_assert(offsetof(RecompLauncherCModCallbacks, get_package) == 16, "mods get_package");
static_assert(offsetof(RecompLauncherCModCallbacks, get_package_option) == 24, "mods get_package_option");
static_assert(offsetof(RecompLauncherCModCallbacks, install_package) == 56, "mods install_package");
static_assert(offsetof(RecompLauncherCModCallbacks, apply_for_play) == 96, "mods apply_for_play");
static_assert(offsetof(RecompLauncherCModCallbacks, last_error) == 104, "mods last_error");
static_assert(offsetof(RecompLauncherCModCallbacks, feature_count) == 112, "mods feature_count");
static_assert(offsetof(RecompLauncherCModCallbacks, get_feature) == 120, "mods get_feature");
// 120 + 3 * 8 = 144: get_feature and the two option getters come before it.
static_assert(offsetof(RecompLauncherCModCallbacks, set_feature_enabled) == 144, "mods set_feature_enabled");
static_assert(offsetof(RecompLauncherCModCallbacks, package_extension) == 176, "mods package_extension");
static_assert(offsetof(RecompLauncherCModCallbacks, package_filter_label) == 184, "mods package_filter_label");
// 176 + 2 * 8 = 192, so the two string pointers count as full slots.
static_assert(offsetof(RecompLauncherCModCallbacks, apply_lobby_mods) == 192, "mods apply_lobby_mods");
static_assert(offsetof(RecompLauncherCModCallbacks, set_feature_file) == 216, "mods set_feature_file");
static_assert(offsetof(RecompLauncherCModCallbacks, get_failed_package) == 232, "mods get_failed_package");
static_assert(offsetof(RecompLauncherCModCallbacks, conceal_hidden_features) == 240, "mods conceal_hidden_features");
