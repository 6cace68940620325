/*
 * Compares and prints binding ids; ids of different kinds never match, so the text "3" differs
 * from an enum's 3, and equal numbers of two enum types differ as well.
 */
#include "engine/di/binding_id.h"

#include "engine/di/type_name.h"

namespace Engine {

bool BindingId::operator==(const BindingId& other) const {
  if (_kind != other._kind) return false;
  switch (_kind) {
    case Kind::None: return true;
    case Kind::Name: return _name == other._name;
    case Kind::Enum: return *_enumType == *other._enumType && _value == other._value;
  }
  return false;
}

std::string BindingId::ToString() const {
  switch (_kind) {
    case Kind::None: return "";
    case Kind::Name: return _name;
    case Kind::Enum: return Di::TypeNameOf(*_enumType) + "(" + std::to_string(_value) + ")";
  }
  return "";
}

}  // namespace Engine
