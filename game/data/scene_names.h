/*
 * Holds the scene, layer and tag strings as compile-time constants, grouped by kind, so callers
 * share one spelling.
 */
#pragma once
// Names of the game's scenes, physics layers and tags.

namespace Core {

struct SceneNames {
  static constexpr const char* Loader = "Loader";
  static constexpr const char* Main = "Main";
  static constexpr const char* Game = "Game";
};

struct Layers {
  static constexpr const char* Table = "Table";
  static constexpr const char* Wall = "Wall";
};

struct Tags {
  static constexpr const char* Ball = "Ball";
  static constexpr const char* Cup = "Cup";
  // Same text as Layers::Table. Both are plain const char*, so the compiler does not notice a
  // layer name passed where a tag is meant.
  static constexpr const char* Table = "Table";
  static constexpr const char* Environment = "Environment";
  static constexpr const char* LaunchPoint = "LaunchPoint";
  static constexpr const char* DizzyEffect = "DizzyEffect";
};

}  // namespace Core
