#pragma once
// The thrown ball and its pool.

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/di/memory_pool.h"

class Ball : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/Ball";
  // Registers the ball's template (a root object carrying the component).
  static void RegisterTemplate(Engine::TemplateRegistry& templates);
};

class Ball::Pool : public Engine::MemoryPool<Ball> {
 public:
  static constexpr int Size = 6;
  static constexpr const char* GroupName = "Pool-Ball";
};
