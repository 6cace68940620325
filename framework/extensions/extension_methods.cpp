// Generic, layer, rectangle, transform and vector extension methods.

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/ui/rect_transform.h"
#include "framework/extensions/common_extension_methods.h"
#include "framework/extensions/enum_info.h"
#include "framework/extensions/generic_extension_methods.h"
#include "framework/extensions/rect_transform_extension_methods.h"
#include "framework/extensions/transform_extension_methods.h"
#include "framework/extensions/vector_extension_methods.h"

namespace Vennik::Extensions {

using Engine::Vector2;
using Engine::Vector3;

namespace {
// __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If demangling fails,
// the mangled name is returned, so callers still get a usable string.
std::string Demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}
}  // namespace

std::string FullTypeName(const std::type_info& type) { return Demangle(type.name()); }
std::string FullTypeName(std::type_index type) { return Demangle(type.name()); }

// ---- GenericExtensionMethods -------------------------------------------------------------------

std::string GenericExtensionMethods::ToRoman(int number) {
  // Zero passes this check; no numeral fits it, so the result is an empty string.
  if (number < 0 || number > 3999) throw std::out_of_range("insert value betwheen 1 and 3999");
  // Must stay in descending order, because the loop below takes the largest value that still fits.
  // The subtractive pairs are entries of their own, so 4 becomes IV and not IIII. For 1994 it
  // takes M (994 left), CM (94 left), XC (4 left) and IV.
  static constexpr struct {
    int value;
    const char* numeral;
  } kNumerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                   {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& n : kNumerals) {
    while (number >= n.value) {
      out += n.numeral;
      number -= n.value;
    }
  }
  return out;
}

// ---- CommonExtensionMethods --------------------------------------------------------------------

bool CommonExtensionMethods::Contains(int layerMask, int layer) {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such layers
  // must leave before the shift.
  if (layer < 0 || layer > 31) return false;
  return (static_cast<uint32_t>(layerMask) >> layer) & 1u;
}

int CommonExtensionMethods::ToLayer(int layerMask) {
  if (layerMask <= 0) return 31;
  int layer = 0;
  // Counts the shifts needed to bring the highest bit down to bit 0: 6 goes to 3, then to 1,
  // giving 2.
  for (uint32_t m = static_cast<uint32_t>(layerMask); m > 1; m >>= 1) ++layer;
  return layer;
}

// ---- RectTransformExtensionMethods -------------------------------------------------------------

const std::map<Engine::UI::TextAnchor, Vector2>& RectTransformExtensionMethods::AnchorPresets() {
  using A = Engine::UI::TextAnchor;
  // Built on the first call and shared afterwards, so the returned reference stays valid. x runs
  // from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top.
  static const std::map<A, Vector2> presets = {
      {A::UpperLeft, {0, 1}},     {A::UpperCenter, {0.5f, 1}},     {A::UpperRight, {1, 1}},
      {A::MiddleLeft, {0, 0.5f}}, {A::MiddleCenter, {0.5f, 0.5f}}, {A::MiddleRight, {1, 0.5f}},
      {A::LowerLeft, {0, 0}},     {A::LowerCenter, {0.5f, 0}},     {A::LowerRight, {1, 0}},
  };
  return presets;
}

namespace {
Vector2 PresetPoint(Engine::UI::TextAnchor alignment) {
  const auto& presets = RectTransformExtensionMethods::AnchorPresets();
  auto it = presets.find(alignment);
  // find followed by a throw, instead of at(), lets the message carry the number of the unknown
  // alignment.
  if (it == presets.end()) throw std::out_of_range("Unknown alignment " + std::to_string(static_cast<int>(alignment)));
  return it->second;
}
}  // namespace

void RectTransformExtensionMethods::SetAnchor(Engine::UI::RectTransform* rect, Engine::UI::TextAnchor alignment) {
  Vector2 p = PresetPoint(alignment);
  // The minimum and maximum anchors get the same point, so they enclose no area.
  rect->SetAnchors(p, p);
}

void RectTransformExtensionMethods::SetPivot(Engine::UI::RectTransform* rect, Engine::UI::TextAnchor alignment) {
  rect->SetPivot(PresetPoint(alignment));
}

void RectTransformExtensionMethods::SetAnchoredPosY(Engine::UI::RectTransform* rect, float y) {
  // The current x is read back and written again because the setter takes both coordinates.
  rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
}

// ---- TransformExtensionMethods -----------------------------------------------------------------

void TransformExtensionMethods::AddLocalZ(Engine::Transform* transform, float dz) {
  Vector3 p = transform->localPosition();
  p.z += dz;
  transform->SetLocalPosition(p);
}

// Resets only the local values; a parent's position, rotation and scale still apply.
void TransformExtensionMethods::ResetTransform(Engine::Transform* transform) {
  transform->SetLocalPosition(Vector3::zero());
  transform->SetLocalRotation(Engine::Quaternion::identity());
  transform->SetLocalScale(Vector3::one());
}

// ---- VectorExtensionMethods --------------------------------------------------------------------

Vector3 VectorExtensionMethods::RotateZ(Vector3 v, float degrees) {
  // The angle comes in degrees, while std::cos and std::sin take radians.
  float r = degrees * Engine::Mathf::PI / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  // Positive angles turn x towards y: (1, 0, 0) by 90 degrees gives about (0, 1, 0). z passes
  // through.
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

Vector3 VectorExtensionMethods::RotateX(Vector3 v, float) { return v; }
Vector3 VectorExtensionMethods::RotateY(Vector3 v, float) { return v; }

// The height is set against the length in the xz plane, and the sign is flipped, so an upward
// vector has a negative pitch: (0, 1, 1) gives -PI/4. The result is in radians, unlike the degrees
// RotateZ takes.
float VectorExtensionMethods::GetPitch(Vector3 v) { return -std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); }

// Measured in radians from +z towards +x, so (1, 0, 1) gives PI/4.
float VectorExtensionMethods::GetYaw(Vector3 v) { return std::atan2(v.x, v.z); }

namespace {
// Writes slope m and intercept c of y = m * x + c; z plays no part. For (0, 1) and (2, 5), dx is
// 2, m is 4 / 2 = 2 and c is (1 * 2 - 0 * 5) / 2 = 1. A vertical line has dx = 0 and gives
// non-finite terms.
void LineTerms(Vector3 start, Vector3 end, float& m, float& c) {
  float dx = end.x - start.x;
  m = (end.y - start.y) / dx;
  c = (start.y * end.x - start.x * end.y) / dx;
}
}  // namespace

// start and end only define the line; an x outside them is extrapolated.
float VectorExtensionMethods::GetYPositionOnLine(Vector3 start, Vector3 end, float x) {
  float m, c;
  LineTerms(start, end, m, c);
  return m * x + c;
}

float VectorExtensionMethods::GetXPositionOnLine(Vector3 start, Vector3 end, float y) {
  float m, c;
  LineTerms(start, end, m, c);
  // Solves the line equation for x. A horizontal line has m = 0, so the quotient is not finite.
  return (y - c) / m;
}

}  // namespace Vennik::Extensions
