#pragma once
// Strict reading of authored assets. Every member an asset type declares is required, members it
// does not declare are refused (a misspelt member would otherwise leave a silent default), and
// every rule a value breaks is reported with the file and the member path.

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/resources/resources.h"
#include "game/data/sprite.h"
#include "game/data/value_bounds.h"

namespace Core::Data {

// Reads values from one node. Numbers must be of the declared kind: 3.5 is not an int.
int ReadInt(const Engine::DataNode& node);
float ReadFloat(const Engine::DataNode& node);
bool ReadBool(const Engine::DataNode& node);
std::string ReadText(const Engine::DataNode& node);
// A resources path: non-empty, relative, '/'-separated, no "..".
std::string ReadPath(const Engine::DataNode& node);
Sprite ReadPicture(const Engine::DataNode& node);
// [r, g, b] or [r, g, b, a], each in 0..1.
Engine::Color ReadColor(const Engine::DataNode& node);
// [x, y, z], finite.
Engine::Vector3 ReadVector3(const Engine::DataNode& node);
std::vector<int> ReadIntList(const Engine::DataNode& node);

// One JSON object of an asset, read member by member.
class AssetReader {
 public:
  explicit AssetReader(Engine::DataNode node);

  const Engine::DataNode& node() const { return _node; }
  // A required member; marks it as read.
  Engine::DataNode Member(const std::string& name);

  bool Bool(const std::string& name) { return ReadBool(Member(name)); }
  int Int(const std::string& name) { return ReadInt(Member(name)); }
  int IntAtLeast(const std::string& name, int min);
  int IntIn(const std::string& name, IntBounds bounds);
  float Float(const std::string& name) { return ReadFloat(Member(name)); }
  float FloatAtLeast(const std::string& name, float min);
  float FloatAbove(const std::string& name, float min);
  float FloatIn(const std::string& name, float min, float max);
  std::string Text(const std::string& name) { return ReadText(Member(name)); }
  std::string NonEmptyText(const std::string& name);
  std::string Path(const std::string& name) { return ReadPath(Member(name)); }
  Sprite Picture(const std::string& name) { return ReadPicture(Member(name)); }
  Engine::Color Rgba(const std::string& name) { return ReadColor(Member(name)); }
  Engine::Vector3 Vector(const std::string& name) { return ReadVector3(Member(name)); }
  std::vector<int> IntList(const std::string& name) { return ReadIntList(Member(name)); }
  // The elements of an array member; `allowEmpty` false reports an empty list.
  std::vector<Engine::DataNode> Items(const std::string& name, bool allowEmpty = false);
  std::vector<std::string> PathList(const std::string& name, bool allowEmpty = false);
  std::vector<Sprite> PictureList(const std::string& name, bool allowEmpty = false);

  // Reports the first member that no read asked for.
  void Finish() const;

 private:
  Engine::DataNode _node;
  std::set<std::string> _read;
};

// Rule helpers for values read elsewhere.
void RequireNonEmpty(const Engine::DataNode& arrayNode);
// Reports the second of two equal ids, naming where the first one is.
void RequireUniqueIds(const std::vector<Engine::DataNode>& idNodes, const std::string& what);

}  // namespace Core::Data
