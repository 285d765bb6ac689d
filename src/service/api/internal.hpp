#pragma once
// What the endpoint families' files share.
#include "service/api.hpp"

namespace api {

ApiResult<om::Unit> unit(ApiResult<Json> r);
// The member of an object reply, or null.
Json take(Json& v, const char* key);

}  // namespace api
