#pragma once
// Authored data assets: JSON files under the asset folder, loaded by path ("OrvSettings" reads
// <assets>/OrvSettings.json) and validated with errors that name the file and the member.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

// A data asset that is missing, not JSON, or lacks a member. The program reports it and stops.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A JSON value that knows where it came from, so every error names the file and the member path.
class DataNode {
 public:
  DataNode(const nlohmann::json& value, std::string file, std::string path)
      : _value(&value), _file(std::move(file)), _path(std::move(path)) {}

  const nlohmann::json& json() const { return *_value; }
  const std::string& file() const { return _file; }
  const std::string& path() const { return _path; }

  bool Has(const std::string& member) const { return _value->is_object() && _value->contains(member); }
  DataNode operator[](const std::string& member) const;  // required member
  DataNode operator[](size_t index) const;
  size_t size() const;
  std::vector<DataNode> Items() const;  // array elements

  template <class T>
  T Get(const std::string& member) const {
    return (*this)[member].As<T>();
  }
  template <class T>
  T Get(const std::string& member, const T& fallback) const {
    return Has(member) ? (*this)[member].As<T>() : fallback;
  }
  template <class T>
  T As() const {
    try {
      return _value->get<T>();
    } catch (const nlohmann::json::exception&) {
      Fail("has the wrong type");
    }
  }
  // Reports a rule the value breaks (e.g. "must be greater than 0").
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  const nlohmann::json* _value;
  std::string _file;
  std::string _path;
};

class DataAsset {
 public:
  DataAsset(nlohmann::json value, std::string file) : _value(std::move(value)), _file(std::move(file)) {}
  DataNode Root() const { return DataNode(_value, _file, ""); }
  const nlohmann::json& json() const { return _value; }
  const std::string& file() const { return _file; }

 private:
  nlohmann::json _value;
  std::string _file;
};

class Resources {
 public:
  // Folder of authored assets: CUPDUEL_ASSET_DIR from the environment, else the build's default.
  static std::string AssetDirectory();
  static void SetAssetDirectory(std::string dir);
  // Throws DataError when missing or not JSON.
  static DataAsset Load(const std::string& path);
  static bool Exists(const std::string& path);
  static std::string FileFor(const std::string& path);
  // Raw text asset (e.g. a nickname list); throws DataError when missing.
  static std::string LoadText(const std::string& path);
};

}  // namespace Engine
