/*
 * Turns asset paths into files under the asset folder, reads them, and walks the parsed JSON with
 * errors that carry file and member path. Both loaders refuse absolute paths and paths with a ".."
 * part before reading, and rethrow read or parse failures as DataError. A DataNode only points
 * into the JSON held by its DataAsset, so the asset must outlive every node taken from it.
 */
#include "engine/resources/resources.h"

#include "engine/core/bounded_json.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace Engine {

namespace fs = std::filesystem;

#ifndef CUPDUEL_DEFAULT_ASSET_DIR
#define CUPDUEL_DEFAULT_ASSET_DIR "data"
#endif

namespace {
std::mutex g_mutex;
// Read and written only with g_mutex held; AssetDirectory returns a copy, so no caller keeps a
// reference past the lock.
std::string& Override() {
  static std::string dir;
  return dir;
}
}  // namespace

DataNode DataNode::operator[](const std::string& member) const {
  std::string where = _path.empty() ? member : _path + "." + member;
  // Fail blames this node for being the wrong kind, while a missing member is reported under the
  // path it would have had, such as "Houses[0].Levels".
  if (!_value->is_object()) Fail("is not an object (looking for member '" + member + "')");
  auto it = _value->find(member);
  if (it == _value->end()) throw DataError(_file + ": missing member '" + where + "'");
  return DataNode(*it, _file, where);
}

DataNode DataNode::operator[](size_t index) const {
  if (!_value->is_array()) Fail("is not an array");
  if (index >= _value->size()) Fail("has no element " + std::to_string(index));
  return DataNode((*_value)[index], _file, _path + "[" + std::to_string(index) + "]");
}

// A scalar or null counts as 0 elements here, whereas Items throws for it.
size_t DataNode::size() const { return _value->is_array() || _value->is_object() ? _value->size() : 0; }

std::vector<DataNode> DataNode::Items() const {
  if (!_value->is_array()) Fail("is not an array");
  std::vector<DataNode> out;
  out.reserve(_value->size());
  for (size_t i = 0; i < _value->size(); ++i) out.push_back((*this)[i]);
  return out;
}

void DataNode::Fail(const std::string& what) const {
  throw DataError(_file + ": member '" + (_path.empty() ? std::string("(root)") : _path) + "' " + what);
}

std::string Resources::AssetDirectory() {
  std::lock_guard lock(g_mutex);
  // An empty override means unset, so SetAssetDirectory("") brings back the environment variable
  // or the default.
  if (!Override().empty()) return Override();
  if (const char* env = std::getenv("CUPDUEL_ASSET_DIR"); env && *env) return env;
  return CUPDUEL_DEFAULT_ASSET_DIR;
}

void Resources::SetAssetDirectory(std::string dir) {
  std::lock_guard lock(g_mutex);
  Override() = std::move(dir);
}

std::string Resources::FileFor(const std::string& path) {
  fs::path p = path;
  // Another extension is kept and extended: "a.b" becomes "a.b.json".
  if (p.extension() != ".json") p += ".json";
  return (fs::path(AssetDirectory()) / p).string();
}

bool Resources::Exists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a file system error into false instead of an exception.
  return fs::is_regular_file(FileFor(path), ec);
}

namespace {
bool SafeRelative(const std::string& path) {
  fs::path p = path;
  if (p.is_absolute()) return false;
  // Compares whole path parts, so "a..b" passes but "x/../y" is refused even though it would
  // resolve inside the folder.
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}
}  // namespace

DataAsset Resources::Load(const std::string& path) {
  std::string file = FileFor(path);
  if (!SafeRelative(path)) throw DataError(file + ": asset paths stay inside the asset folder");
  try {
    return DataAsset(Json::ParseFile(file, Json::DefaultLimits()), file);
  } catch (const std::system_error&) {
    throw DataError(file + ": missing data asset");
  } catch (const JsonError& e) {
    throw DataError(file + ": " + e.what());
  }
}

std::string Resources::LoadText(const std::string& path) {
  std::string file = (fs::path(AssetDirectory()) / path).string();
  if (!SafeRelative(path)) throw DataError(file + ": asset paths stay inside the asset folder");
  try {
    return ReadRegularFile(file, Json::DefaultLimits().maxBytes);
  } catch (const std::system_error&) {
    // system_error derives from runtime_error, so this handler must come first or the general one
    // would take its errors.
    throw DataError(file + ": missing text asset");
  } catch (const std::runtime_error& e) {
    throw DataError(std::string(e.what()));
  }
}

}  // namespace Engine
