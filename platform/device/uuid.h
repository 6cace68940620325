#pragma once

#include <string>

namespace Platform {

// A random (version 4) UUID in its 36-character lower-case hyphenated form.
std::string NewRandomUuid();

// True for text of the form 8-4-4-4-12 hexadecimal digits.
bool IsUuidText(const std::string& text);

}  // namespace Platform
