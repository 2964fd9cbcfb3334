#include "integration/browsers/loader_mark.h"

#include "integration/browsers/browser_files.h"
#include "integration/browsers/browser_names.h"
#include "platform/program_paths.h"
#include "platform/text.h"

namespace pelorin::browsers {

namespace {

std::string UndoubleBackslashes(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return result;
}

}  // namespace

std::string DoubleBackslashes(const std::string& path) {
  std::string result;
  result.reserve(path.size());
  for (const char c : path) {
    result += c;
    if (c == '\\') result += '\\';
  }
  return result;
}

std::string WithLoaderPath(std::string script, const std::string& program_path) {
  const size_t mark = script.find(kLoaderMark);
  if (mark != std::string::npos) {
    script.insert(mark + kLoaderMark.size(), DoubleBackslashes(program_path));
  }
  return script;
}

std::optional<std::string> LoaderPathIn(const std::string& script) {
  const size_t mark = script.find(kLoaderMark);
  if (mark == std::string::npos) return std::nullopt;
  const size_t start = mark + kLoaderMark.size();
  const size_t end = script.find(kLoaderEnd, start);
  if (end == std::string::npos) return std::nullopt;
  return UndoubleBackslashes(script.substr(start, end - start));
}

LoaderOwner IsSameLoader(const std::string& folder) {
  const std::string file = folder + std::string(kOverlayScript);
  if (!FileExists(file)) return LoaderOwner::kNone;
  const std::optional<std::string> path = LoaderPathIn(ReadTextFile(file));
  if (!path) return LoaderOwner::kNone;
  return AnsiSameText(GetLongFileName(ProgramPath()), GetLongFileName(*path))
             ? LoaderOwner::kThisCopy
             : LoaderOwner::kOtherCopy;
}

}  // namespace pelorin::browsers
