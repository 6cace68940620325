/*
 * Loads the flag pictures and the language map, and answers lookups on them. The loader fills
 * Flags first because each mapped picture is then searched for there with IndexOf.
 */
#include "game/data/flag_container.h"

#include "game/data/asset_reader.h"
#include "game/data/system_language.h"

namespace Core::Data {

int FlagContainer::IndexOf(const Sprite& flag) const {
  for (size_t i = 0; i < Flags.size(); ++i)
    if (Flags[i] == flag) return static_cast<int>(i);
  return -1;
}

// The empty Sprite is reached only when the map lacks "English", as in a container filled by code;
// LoadFlagContainer refuses such an asset.
Sprite FlagContainer::FlagForLanguage(const std::string& systemLanguage) const {
  auto it = LanguageFlags.find(systemLanguage);
  if (it != LanguageFlags.end()) return it->second;
  it = LanguageFlags.find("English");
  return it != LanguageFlags.end() ? it->second : Sprite{};
}

std::shared_ptr<FlagContainer> LoadFlagContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<FlagContainer>();
  // Maps a picture path to the place in the asset where it first appeared.
  std::map<std::string, std::string> firstAt;
  for (const auto& n : r.Items("Flags")) {
    Sprite flag = ReadPicture(n);
    // emplace leaves an existing entry alone, so on a repeat `it` still points at the first place,
    // which the message quotes. The path is copied here before flag is moved into Flags below.
    auto [it, inserted] = firstAt.emplace(flag.Path, n.path());
    if (!inserted) n.Fail("repeats the flag of '" + it->second + "'");
    c->Flags.push_back(std::move(flag));
  }
  auto languages = r.Member("LanguageFlags");
  if (!languages.json().is_object()) languages.Fail("has the wrong type: expected an object of language -> flag");
  for (auto it = languages.json().begin(); it != languages.json().end(); ++it) {
    auto n = languages[it.key()];
    if (!IsSystemLanguageName(it.key())) n.Fail("is not a system language name (e.g. \"English\", \"German\")");
    Sprite flag = ReadPicture(n);
    // The first-run flag becomes an index into Flags, so every mapped picture must be there.
    if (c->IndexOf(flag) < 0) n.Fail("names the flag '" + flag.Path + "', which Flags does not have");
    c->LanguageFlags.emplace(it.key(), std::move(flag));
  }
  // This check is what lets FlagForLanguage fall back for a language without an entry.
  if (!c->LanguageFlags.count("English")) languages.Fail("must map \"English\", the flag of unmapped languages");
  r.Finish();
  return c;
}

}  // namespace Core::Data
