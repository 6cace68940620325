#pragma once

#include <string>

namespace Platform {

// A random (version 4) UUID in its 36-character lower-case hyphenated form.
std::string NewRandomUuid();

// True for text of the form 8-4-4-4-12 hexadecimal digits.
bool IsUuidText(const std::string& text);

// The UUID stored under key, made and stored when there is none. A stored value that is not a
// UUID is logged (naming the key and what, never the value) and kept under "<key>.invalid-<n>"
// before it is replaced; a value met again is not kept twice.
std::string StoredUuid(const std::string& key, const std::string& what);

}  // namespace Platform
