#pragma once
// A side's figure as the game expects it: an animator playing the authored graph, a cup for the
// hand (tagged "Cup") and a dizziness effect (tagged "DizzyEffect"), under the side's object that
// carries its health. Models of the figures add their looks to this.

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Core::Sides {

// Builds the figure under side (which should carry the side's DefaultHealth); isPlayer picks the
// player's figure component, else the opponent's. Not injected: the caller's container does that.
Engine::GameObject* BuildFigure(Engine::Transform* side, bool isPlayer);

}  // namespace Core::Sides
