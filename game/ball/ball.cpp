#include "game/ball/ball.h"

#include "engine/core/templates.h"

void Ball::RegisterTemplate(Engine::TemplateRegistry& templates) {
  templates.Register(TemplatePath, [](Engine::Transform* parent) {
    Engine::GameObject* go = Engine::GameObject::Create("Ball", parent);
    go->SetTag("Ball");
    go->AddComponent<Ball>();
    return go;
  });
}
