/*
 * Registers each light with the current runtime's RenderingSystem when it wakes.
 */
#include "engine/rendering/light.h"

#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"

namespace Engine {

void Light::Awake() { Runtime::Current().Service<RenderingSystem>().Register(this); }

}  // namespace Engine
