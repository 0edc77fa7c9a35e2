#include "loader/image_file_identity.h"

#include <cctype>
#include <limits>

#include "loader/image_type_lookup.h"
#include "loader/kivo_bsl_host.h"

namespace kivo {
namespace {

constexpr std::size_t kMaxVersionDigits = 11;

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The model token: the name up to its first space, "-" or "_", in upper case.
std::string ModelToken(const std::string& name) {
  std::string token = name.substr(0, name.find_first_of(" -_"));
  for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return token;
}

// The digits after the first space or "-" ("1.07" gives 107), at most 11 of them;
// 0 when there are none or they do not fit.
int32_t VersionOf(const std::string& name) {
  const std::size_t separator = name.find_first_of(" -");
  if (separator == std::string::npos) return 0;
  int64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t i = separator + 1; i < name.size() && digits < kMaxVersionDigits; ++i) {
    if (!IsDigit(name[i])) continue;
    value = value * 10 + (name[i] - '0');
    ++digits;
  }
  return value <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value) : 0;
}

}  // namespace

ImageFileIdentity IdentityFromFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);

  ImageFileIdentity identity;
  identity.name = std::string(base.substr(0, kImageNameChars));
  const std::size_t extension = identity.name.find(".txt");
  if (extension != std::string::npos) identity.name.erase(extension);

  identity.type = ImageTypeForModel(ModelToken(identity.name));
  identity.version = VersionOf(identity.name);

  // "BRN22-1-07" is shown as "BRN22-1.07".
  const std::size_t dash = identity.name.rfind('-');
  if (dash != std::string::npos && dash > 0 && dash + 1 < identity.name.size() &&
      IsDigit(identity.name[dash - 1]) && IsDigit(identity.name[dash + 1])) {
    identity.name[dash] = '.';
  }
  return identity;
}

}  // namespace kivo
