#include "audio/av.hpp"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

namespace audio::av {

namespace {

#define OM_AV_TEXT(x) #x
#define OM_AV_SONAME(lib, major) "lib" lib ".so." OM_AV_TEXT(major)

struct Loaded {
  Functions f;
  bool ok = false;
  std::string why;
};

Loaded open_all() {
  Loaded l;
  // The major versions of the headers built against: another ABI must not be taken for them.
  struct Lib {
    const char* soname;
    void* handle;
  } libs[] = {{OM_AV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), nullptr},
              {OM_AV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), nullptr},
              {OM_AV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), nullptr},
              {OM_AV_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
              {"libopus.so.0", nullptr}};
  for (Lib& lib : libs) {
    // Never closed: the decoders may run until the process ends. Bound lazily, as a linked
    // library would be: of the thousands of functions they import, few are ever called.
    lib.handle = dlopen(lib.soname, RTLD_LAZY | RTLD_LOCAL);
    if (!lib.handle) {
      const char* e = dlerror();
      l.why = e ? e : lib.soname;
      return l;
    }
  }
  auto handle = [&](std::string_view lib) {
    for (const Lib& x : libs)
      if (std::string_view(x.soname).substr(3).starts_with(lib)) return x.handle;
    return static_cast<void*>(nullptr);
  };
#define OM_AV_RESOLVE(lib, name)                                                            \
  l.f.name = reinterpret_cast<decltype(&::name)>(dlsym(handle(#lib), #name));               \
  if (!l.f.name) {                                                                          \
    l.why = std::string(#name) + " absent de lib" #lib;                                     \
    return l;                                                                               \
  }
  OM_AV_FUNCTIONS(OM_AV_RESOLVE)
#undef OM_AV_RESOLVE
  // The layer's own messages would go to standard error; its reasons reach our log instead.
  l.f.av_log_set_level(AV_LOG_QUIET);
  l.ok = true;
  return l;
}

const Loaded& loaded() {
  static const Loaded l = open_all();
  return l;
}

}  // namespace

bool load(std::string* why) {
  const Loaded& l = loaded();
  if (!l.ok && why) *why = l.why;
  return l.ok;
}

const Functions& fn() { return loaded().f; }

}  // namespace audio::av
