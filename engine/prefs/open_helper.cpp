// Another program on a preferences file, for the tests: opens it, writes one value and tells the
// outcome by its exit code (0 written, 2 busy, 3 anything else).
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  Engine::LogCapture quiet;
  auto store = Engine::PreferencesStore::Open(argv[1], Engine::PreferencesOptions{50});
  if (store->state() == Engine::PreferencesStore::State::Busy) return 2;
  return store->state() == Engine::PreferencesStore::State::Ok && store->SetInt("other", 1) ? 0 : 3;
}
