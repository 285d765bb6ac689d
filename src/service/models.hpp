#pragma once
// The service's JSON records. Replies are often partial or mistyped, so most fields are read
// leniently (a field of an unexpected kind still gives a usable value, a broken list item is
// dropped) and a few strictly (a value of the wrong kind rejects the whole record). Every
// record is decoded by one table-driven helper (models/internal.hpp); the texts of its
// failures only ever reach the log. One header per family of records, all of them here.
#include "service/models/readers.hpp"
#include "service/models/tracks.hpp"
#include "service/models/lyrics.hpp"
#include "service/models/playlists.hpp"
#include "service/models/users.hpp"
#include "service/models/radio.hpp"
#include "service/models/shop.hpp"
#include "service/models/listening.hpp"
