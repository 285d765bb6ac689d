// The avatar a user uploads: the chosen image's centred square, scaled to 256 × 256 and sent
// as a JPEG inside the JSON body.
#include <cerrno>

#include "app/app.hpp"
#include "base/imaging.hpp"
#include "service/library.hpp"
#include "base/platform.hpp"
#include "app/profile.hpp"

namespace app {

om::Result<api::Json, std::string> avatar_upload_body(const std::string& path) {
  // Read to its cap only, so a huge file costs nothing.
  int e = 0;
  const std::optional<std::string> bytes = platform::read_file(path, kMaxAvatarBytes, &e);
  if (!bytes && e == EFBIG) return om::err(std::string("Image trop lourde (max 10 Mo)"));
  if (!bytes) return om::err(std::string("Lecture du fichier échouée"));
  const std::optional<imaging::Image> image = imaging::decode(*bytes);
  if (!image || image->width < 1 || image->height < 1) return om::err(std::string("Image invalide"));
  const imaging::Image square = imaging::resize(imaging::centre_square(*image), 256, 256, imaging::Filter::Lanczos3);
  const std::string jpeg = imaging::encode_jpeg(square, 85);
  return api::Json{{"data", "data:image/jpeg;base64," + library::base64(jpeg)}};
}

}  // namespace app
