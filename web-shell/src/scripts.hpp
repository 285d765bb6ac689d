#pragma once
// The scripts and pages embedded at build time from web-shell/js and web-shell/pages.
namespace scripts {
// The text of the file of that name ("link_policy.js", "splash.html"); "" when unknown.
const char* get(const char* name);
}  // namespace scripts
