/*
 * Turns JSON nodes of an asset into checked values and reports a bad one through its node, which
 * knows its file and path. The free functions check a value's type and form, and AssetReader adds
 * the lookup by name and the limits. A loader reads its members through one AssetReader and calls
 * Finish last; each lookup is recorded, so Finish can refuse members that nobody asked for, such
 * as misspelt ones.
 */
#include "game/data/asset_reader.h"

#include <cmath>
#include <map>
#include <sstream>

namespace Core::Data {

namespace {

// Stream formatting keeps messages short: 0.25 prints as "0.25", where std::to_string would give
// "0.250000".
std::string Number(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

// Accepts only JSON integers, so 3.0 is refused even though its value is whole.
int ReadInt(const Engine::DataNode& node) {
  const auto& j = node.json();
  if (!j.is_number_integer()) node.Fail("has the wrong type: expected an integer");
  // Unsigned values are compared in their own type. Read as a signed 64-bit number,
  // 18446744073709551615 would turn into -1 and pass the range check.
  if (j.is_number_unsigned()) {
    if (j.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)) node.Fail("is out of the range of a 32-bit integer");
  } else {
    int64_t v = j.get<int64_t>();
    if (v < INT_MIN || v > INT_MAX) node.Fail("is out of the range of a 32-bit integer");
  }
  return j.get<int>();
}

float ReadFloat(const Engine::DataNode& node) {
  const auto& j = node.json();
  if (!j.is_number()) node.Fail("has the wrong type: expected a number");
  float v = j.get<float>();
  // JSON numbers are held as doubles, so 1e39 is valid there but becomes infinite as a float, and
  // is caught here.
  if (!std::isfinite(v)) node.Fail("is out of the range of a 32-bit float");
  return v;
}

bool ReadBool(const Engine::DataNode& node) {
  if (!node.json().is_boolean()) node.Fail("has the wrong type: expected true or false");
  return node.json().get<bool>();
}

std::string ReadText(const Engine::DataNode& node) {
  if (!node.json().is_string()) node.Fail("has the wrong type: expected text");
  return node.json().get<std::string>();
}

std::string ReadPath(const Engine::DataNode& node) {
  std::string path = ReadText(node);
  if (path.empty()) node.Fail("must not be empty (a resources path)");
  if (path.front() == '/' || path.find('\\') != std::string::npos)
    node.Fail("must be a relative resources path with '/' separators");
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');)
    if (part.empty() || part == "..") node.Fail("must be a resources path without empty or '..' parts");
  // std::getline yields no final empty part for a trailing slash: "a/b/" gives just "a" and "b",
  // so the loop above cannot notice it.
  if (path.back() == '/') node.Fail("must be a resources path without empty or '..' parts");
  return path;
}

Sprite ReadPicture(const Engine::DataNode& node) { return Sprite{ReadPath(node)}; }

Engine::Color ReadColor(const Engine::DataNode& node) {
  if (!node.json().is_array() || (node.size() != 3 && node.size() != 4))
    node.Fail("has the wrong type: expected a colour [r, g, b] or [r, g, b, a]");
  // Alpha starts at 1, so a colour of three numbers is opaque.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < node.size(); ++i) {
    c[i] = ReadFloat(node[i]);
    // Fails on the component's own node, so the message points at the channel and not at the whole
    // colour.
    if (c[i] < 0.0f || c[i] > 1.0f) node[i].Fail("must be between 0 and 1");
  }
  return Engine::Color(c[0], c[1], c[2], c[3]);
}

Engine::Vector3 ReadVector3(const Engine::DataNode& node) {
  if (!node.json().is_array() || node.size() != 3) node.Fail("has the wrong type: expected a vector [x, y, z]");
  return Engine::Vector3(ReadFloat(node[0]), ReadFloat(node[1]), ReadFloat(node[2]));
}

std::vector<int> ReadIntList(const Engine::DataNode& node) {
  if (!node.json().is_array()) node.Fail("has the wrong type: expected a list of integers");
  std::vector<int> out;
  for (const auto& item : node.Items()) out.push_back(ReadInt(item));
  return out;
}

AssetReader::AssetReader(Engine::DataNode node) : _node(std::move(node)) {
  if (!_node.json().is_object()) _node.Fail("has the wrong type: expected an object");
}

// Every read by name has to pass through here, because a member fetched in another way would be
// unknown to Finish and be refused as foreign.
Engine::DataNode AssetReader::Member(const std::string& name) {
  _read.insert(name);
  return _node[name];
}

int AssetReader::IntAtLeast(const std::string& name, int min) {
  auto n = Member(name);
  int v = ReadInt(n);
  if (v < min) n.Fail("must be at least " + std::to_string(min));
  return v;
}

int AssetReader::IntIn(const std::string& name, IntBounds bounds) {
  auto n = Member(name);
  int v = ReadInt(n);
  // Violation gives the text of the broken rule, or nothing when the value is within bounds.
  if (auto rule = bounds.Violation(v)) n.Fail(*rule);
  return v;
}

float AssetReader::FloatAtLeast(const std::string& name, float min) {
  auto n = Member(name);
  float v = ReadFloat(n);
  if (v < min) n.Fail("must be at least " + Number(min));
  return v;
}

float AssetReader::FloatAbove(const std::string& name, float min) {
  auto n = Member(name);
  float v = ReadFloat(n);
  // The limit itself is refused, unlike in FloatAtLeast: with a minimum of 0, a value of 0 fails.
  if (!(v > min)) n.Fail("must be greater than " + Number(min));
  return v;
}

float AssetReader::FloatIn(const std::string& name, float min, float max) {
  auto n = Member(name);
  float v = ReadFloat(n);
  if (v < min || v > max) n.Fail("must be between " + Number(min) + " and " + Number(max));
  return v;
}

std::string AssetReader::NonEmptyText(const std::string& name) {
  auto n = Member(name);
  std::string v = ReadText(n);
  if (v.empty()) n.Fail("must not be empty");
  return v;
}

std::vector<Engine::DataNode> AssetReader::Items(const std::string& name, bool allowEmpty) {
  auto n = Member(name);
  if (!n.json().is_array()) n.Fail("has the wrong type: expected a list");
  if (!allowEmpty) RequireNonEmpty(n);
  return n.Items();
}

std::vector<std::string> AssetReader::PathList(const std::string& name, bool allowEmpty) {
  std::vector<std::string> out;
  for (const auto& item : Items(name, allowEmpty)) out.push_back(ReadPath(item));
  return out;
}

std::vector<Sprite> AssetReader::PictureList(const std::string& name, bool allowEmpty) {
  std::vector<Sprite> out;
  for (const auto& item : Items(name, allowEmpty)) out.push_back(ReadPicture(item));
  return out;
}

// Must run after all reads, since any member not yet looked up counts as unknown. It stops at the
// first one.
void AssetReader::Finish() const {
  for (auto it = _node.json().begin(); it != _node.json().end(); ++it) {
    if (_read.count(it.key())) continue;
    // At the root the path is just the key; deeper down the parent's path goes in front, so key
    // "B" under "A" is reported as "A.B".
    std::string where = _node.path().empty() ? it.key() : _node.path() + "." + it.key();
    Engine::DataNode(it.value(), _node.file(), where).Fail("is not a member of this asset");
  }
}

void RequireNonEmpty(const Engine::DataNode& arrayNode) {
  if (arrayNode.size() == 0) arrayNode.Fail("must not be empty");
}

// Remembers where each id first appeared, so the error falls on the later node and names the
// earlier one.
void RequireUniqueIds(const std::vector<Engine::DataNode>& idNodes, const std::string& what) {
  std::map<int, std::string> seen;
  for (const auto& n : idNodes) {
    int id = ReadInt(n);
    auto [it, inserted] = seen.emplace(id, n.path());
    if (!inserted) n.Fail("repeats the " + what + " " + std::to_string(id) + " of '" + it->second + "'");
  }
}

}  // namespace Core::Data
