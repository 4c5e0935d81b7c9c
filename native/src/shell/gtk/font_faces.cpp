#include "shell/gtk/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace wisplet::shell::gtk {
namespace {

// The file of the face fontconfig picks for `family`, as the engine asks for it.
std::string matched_file(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

bool windows_faces_present() {
  // A family the system does not know gets the configuration's fallback, the same face as a name
  // nobody has; the engine then passes over it to the next family of the list.
  const std::string fallback = matched_file("wisplet-no-such-face");
  for (const char* family : {"Segoe UI", "Malgun Gothic"})
    if (matched_file(family) != fallback) return true;
  return false;
}

}  // namespace wisplet::shell::gtk
