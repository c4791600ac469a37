// The netplay block list "moderation.ini": opaque account ids from the lobby
// server, each ignored (chat hidden) or blocked (hidden everywhere, and the
// matchmaker asked not to pair), with the player's last known name as a
// label only. Main thread only.
#pragma once
#include <cstddef>

enum ModerationLevel { kModerationNone = 0, kModerationIgnored = 1, kModerationBlocked = 2 };

void recomp_moderation_load(const char* folder);
// 0 written; -1 before a load or when the file cannot be written.
int recomp_moderation_save();
// Adds, changes or (level 0) removes an entry and rewrites the file. An id
// the file could not hold (empty, over 39 characters, control characters,
// '=', '[', ';', '#' or blanks at its ends) is refused: false.
bool recomp_moderation_set(const char* id, const char* name, int level);
int recomp_moderation_count();
bool recomp_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* level);
int recomp_moderation_level(const char* id);
bool recomp_moderation_is_ignored(const char* id);
bool recomp_moderation_is_blocked(const char* id);
// Blocked ids joined with ';'; returns the full length, writes whole ids
// only while they fit.
int recomp_moderation_blocked_list(char* buffer, size_t size);
