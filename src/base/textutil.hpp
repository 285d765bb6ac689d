#pragma once
// Small text helpers shared by every module: UTF-8 checks and cuts, trimming, splitting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textutil {

bool valid_utf8(std::string_view s);
// Replaces every invalid sequence with U+FFFD.
std::string sanitize_utf8(std::string_view s);
// The longest prefix of at most max_bytes that ends on a character boundary.
std::string_view cut_utf8(std::string_view s, std::size_t max_bytes);
// Unicode-agnostic ASCII white-space trim.
std::string_view trim(std::string_view s);
std::string lower_ascii(std::string_view s);
std::vector<std::string_view> split(std::string_view s, char sep);
// "%XX" escapes replaced by their bytes; a malformed escape stays as it is.
std::string percent_decode(std::string_view s);
// Code points of a UTF-8 text; every invalid sequence becomes U+FFFD.
std::u32string to_u32(std::string_view s);
// The code point of the sequence at s[i], moving i past it; an invalid byte gives U+FFFD and
// moves i by one.
char32_t next_code_point(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);

// Unicode White_Space (the no-break spaces included).
bool is_white_space(char32_t c);
// Trims Unicode white space from both ends, or from the end only.
std::string_view trim_white_space(std::string_view s);
std::string_view trim_white_space_end(std::string_view s);
// Full Unicode upper-casing (ß gives SS).
std::string upper(std::string_view s);
// Full Unicode lower case.
std::string lower(std::string_view s);
// An unsigned decimal integer with an optional leading "+", within 64 bits; digits only.
std::optional<std::uint64_t> parse_u64(std::string_view s);
// A decimal number as a program reads one (sign, fraction, exponent, "inf", "NaN"); nothing
// else around it, no hexadecimal.
std::optional<double> parse_number(std::string_view s);

// A text fit to show or log for a failure: an address keeps its scheme, host and path but
// loses its query and fragment; a bearer token and the value of a key named like a secret
// ("token", "key", "password", "secret" in any case, right before "=" or ":") become "…".
std::string redact_secrets(std::string_view s);

}  // namespace textutil
