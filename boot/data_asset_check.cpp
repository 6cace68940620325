/*
 * Holds the table of extra asset loaders and runs it over freshly loaded game assets. Each entry
 * pairs a label with a call into one loader and drops what that loader returns, since only a throw
 * matters here. CheckDataAssets loads the catalogues first because some checks read them, then
 * returns them so that the caller needs no second load. Nothing is caught, so the first broken
 * asset ends the run and later entries are not reached.
 */
#include "boot/data_asset_check.h"

#include "boot/catalogue_templates.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/templates.h"
#include "engine/resources/resources.h"
#include "framework/notices/notice_settings.h"
#include "game/camera/camera_controller.h"
#include "game/crowd/supporter.h"
#include "game/cups/rack.h"
#include "game/data/game_assets.h"
#include "game/sides/character_animation.h"
#include "meta/user/user_data.h"
#include "platform/ad_mediation/ad_mediation.h"
#include "platform/audio/audio_clips.h"
#include "platform/consent_platform/consent_platform.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace Core::Boot {

const std::vector<DataAssetCheck>& DataAssetChecks() {
  using Assets = Data::GameAssets;
  // A function-local static: the table is built on the first call and every call returns the same
  // vector, so the reference stays valid.
  static const std::vector<DataAssetCheck> checks = {
      {Data::User::DefaultUserDataPath,
       [](const Assets& a) { Data::User::LoadDefaultUserData(Data::User::DefaultUserDataPath, &a); }},
      {"Racks (every level's rack)",
       [](const Assets& a) {
         // Null levels and levels with an empty TemplateDir are skipped. A rack file that no level
         // names is therefore not read here.
         for (const auto& level : a.Levels->Levels)
           if (level && !level->TemplateDir.empty()) Cups::LoadRack(level->TemplateDir);
       }},
      {"Themes/ThemeTemplates and Models/ModelTemplates",
       [](const Assets& a) {
         // Registers into a registry that dies with this call, so the check leaves the runtime's
         // own templates alone; GameBoot::Register fills those later through the same function.
         Engine::TemplateRegistry scratch;
         RegisterCatalogueTemplates(scratch, a);
       }},
      {"Environment/Table", [](const Assets&) { Cups::LoadTable(); }},
      {"Environment/Cup", [](const Assets&) { Cups::LoadCupShape(); }},
      {"Environment/CameraPoses", [](const Assets&) { Controller::Game::LoadCameraPoses(); }},
      {"Environment/Crowd", [](const Assets&) { Logic::Crowd::LoadCrowd(); }},
      {Logic::Crowd::Supporter::AnimatorGraphPath,
       [](const Assets&) { Engine::AnimatorController::Load(Logic::Crowd::Supporter::AnimatorGraphPath); }},
      {CharacterAnimationBase::AnimatorGraphPath,
       [](const Assets&) { Engine::AnimatorController::Load(CharacterAnimationBase::AnimatorGraphPath); }},
      {"Audio/AudioClips", [](const Assets&) { Platform::Audio::AudioClips::Load(); }},
      {"UI/Notices", [](const Assets&) { Vennik::Notices::NoticeSettings::Load(); }},
      {"AdMediation/AdMediationSettings", [](const Assets&) { Platform::AdMediationSettings::Load(); }},
      {"Consent/ConsentPlatformSettings", [](const Assets&) { Platform::ConsentPlatformSettings::Load(); }},
      {"Consent/UserConsentSettings and UserConsentLocalization",
       [](const Assets&) { Quillon::UserConsent::UserConsentManager::CheckAssets(); }},
      {"OrvSettings", [](const Assets&) { Orv::Data::Settings::CheckAsset(); }},
      {Orv::Analytics::OrvGRPC::kTransportSettingsAsset,
       [](const Assets&) {
         const char* path = Orv::Analytics::OrvGRPC::kTransportSettingsAsset;
         // This asset is optional: an absent file passes, while one that exists must load and
         // apply without a throw.
         if (!Engine::Resources::Exists(path)) return;
         // A local target for the settings, dropped when the check ends.
         auto scratch = Orv::Analytics::OrvGRPC::Connection();
         Orv::Analytics::OrvGRPC::ApplyTransportSettings(Engine::Resources::Load(path).Root(), scratch);
       }},
  };
  return checks;
}

Data::GameAssets CheckDataAssets() {
  Data::GameAssets assets = Data::GameAssets::Load();
  for (const auto& c : DataAssetChecks()) c.check(assets);
  return assets;
}

}  // namespace Core::Boot
