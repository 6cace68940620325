/*
 * Delivers signals by type to subscribed handlers, across a chain of buses. Each bus has its own
 * declarations; a subscription, firing or count looks from this bus up through its parents and
 * uses the nearest declaration, so parent and child share one handler list unless the child
 * declares the type too. A signal has to be declared before it is subscribed to or fired.
 * Declarations are shared pointers, so tokens can outlive a bus and a firing can outlast it.
 */
#include "engine/di/signal_bus.h"

#include "engine/core/guard.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"

namespace Engine {

namespace Di {

struct SignalDeclaration {
  struct Entry {
    uint64_t id;
    std::function<void(const void*)> handler;
    const void* owner;
    std::string method;
    bool removed = false;
  };
  std::string name;
  std::vector<std::shared_ptr<Entry>> entries;  // subscription order

  // The flag reaches a firing already under way, which goes through its own copy of the list and
  // would otherwise still call this handler.
  void Remove(const std::shared_ptr<Entry>& entry) {
    entry->removed = true;
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  }
};

}  // namespace Di

namespace {
// Starts at 1 because an id of 0 marks an empty token.
uint64_t g_nextSubscription = 1;
}

SignalBus::SignalBus(SignalBus* parent, std::string owner)
    : _parent(parent), _owner(std::move(owner)), _mainThread(std::this_thread::get_id()) {}

SignalBus::~SignalBus() = default;

void SignalBus::Declare(const std::type_info& type) {
  auto key = std::type_index(type);
  // Only this bus is checked, so a child may declare a type again and then hides its parent's
  // declaration.
  if (_declarations.count(key)) {
    Debug::LogError("Signal '" + Di::TypeNameOf(type) + "' is declared twice" +
                    (_owner.empty() ? std::string() : " in container '" + _owner + "'") + ".");
    return;
  }
  auto declaration = std::make_shared<Di::SignalDeclaration>();
  declaration->name = Di::TypeNameOf(type);
  _declarations.emplace(key, std::move(declaration));
}

std::shared_ptr<Di::SignalDeclaration> SignalBus::Find(const std::type_info& type) const {
  auto key = std::type_index(type);
  for (const SignalBus* bus = this; bus; bus = bus->_parent) {
    auto it = bus->_declarations.find(key);
    if (it != bus->_declarations.end()) return it->second;
  }
  return nullptr;
}

SignalSubscription SignalBus::Add(const std::type_info& type, Handler handler, const void* owner, std::string method) {
  auto declaration = Find(type);
  if (!declaration) {
    Debug::LogError("Subscribed to undeclared signal '" + Di::TypeNameOf(type) + "'.");
    return {};
  }
  auto entry = std::make_shared<Di::SignalDeclaration::Entry>();
  entry->id = g_nextSubscription++;
  entry->handler = std::move(handler);
  entry->owner = owner;
  entry->method = std::move(method);
  declaration->entries.push_back(entry);
  SignalSubscription token;
  token._id = entry->id;
  token._declaration = declaration;
  return token;
}

void SignalBus::Unsubscribe(const SignalSubscription& token) {
  // Comes back null once the declaring bus and its declaration are gone.
  auto declaration = token._declaration.lock();
  if (!declaration || token._id == 0) return;
  for (auto& entry : declaration->entries) {
    if (entry->id == token._id) {
      declaration->Remove(entry);
      return;
    }
  }
}

bool SignalBus::RemoveMethod(const std::type_info& type, const void* owner, const std::string& method) {
  auto declaration = Find(type);
  if (!declaration) return false;
  for (auto& entry : declaration->entries) {
    if (entry->owner == owner && entry->method == method) {
      declaration->Remove(entry);
      return true;
    }
  }
  return false;
}

void SignalBus::RemoveOwner(const void* owner) {
  // Without this, a null would match the entries that were stored with no owner.
  if (!owner) return;
  // Goes through the parents too, because a subscription is kept in the bus that declares the
  // signal.
  for (SignalBus* bus = this; bus; bus = bus->_parent) {
    for (auto& [type, declaration] : bus->_declarations) {
      // A copy, as Remove takes entries out of the live list.
      auto entries = declaration->entries;
      for (auto& entry : entries)
        if (entry->owner == owner) declaration->Remove(entry);
    }
  }
}

bool SignalBus::Dispatch(const std::type_info& type, const void* signal, bool required) {
  CheckMainThread(_mainThread, "SignalBus::Fire");
  // Held through the firing, even if a handler tears the bus down.
  auto declaration = Find(type);
  if (!declaration) {
    if (required) Debug::LogError("Fired undeclared signal '" + Di::TypeNameOf(type) + "'.");
    return false;
  }
  // Handlers subscribed from here on are not part of this firing.
  auto entries = declaration->entries;
  for (auto& entry : entries) {
    if (entry->removed) continue;
    GuardAt([&] { return "a handler of signal '" + declaration->name + "'"; }, [&] { entry->handler(signal); });
  }
  // True means declared, even when there was no handler to call.
  return true;
}

int SignalBus::CountOf(const std::type_info& type) const {
  auto declaration = Find(type);
  return declaration ? static_cast<int>(declaration->entries.size()) : 0;
}

}  // namespace Engine
