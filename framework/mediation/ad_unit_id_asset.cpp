/*
 * Turns an authored JSON node into an AdUnitIdAsset, checking shape and member names before
 * reading any text. FromData handles the root and calls Platform once per platform, and both read
 * their strings through Text. Both platforms are kept, since the choice between them is made when
 * an id is asked for.
 */
#include "framework/mediation/ad_unit_id_asset.h"

#include "engine/resources/resources.h"

namespace Vennik::AdMediation {

namespace {

std::string Text(const Engine::DataNode& node, const std::string& member) {
  if (!node.Has(member)) return {};
  auto value = node[member];
  if (!value.json().is_string()) value.Fail("must be a text");
  return value.As<std::string>();
}

PlatformAdUnitId Platform(const Engine::DataNode& root, const std::string& member) {
  if (!root.Has(member)) return {};
  auto node = root[member];
  if (!node.json().is_object()) node.Fail("is not an object");
  // Rejecting unknown names reports a misspelled key, which would otherwise look like a missing
  // id.
  for (const auto& [key, value] : node.json().items())
    if (key != "interstitial" && key != "rewardedAd" && key != "banner") node[key].Fail("is not an ad-unit id");
  // Filled by position, so the order must match PlatformAdUnitId; all three are strings and a swap
  // would still compile.
  return {Text(node, "interstitial"), Text(node, "rewardedAd"), Text(node, "banner")};
}

}  // namespace

AdUnitIdAsset AdUnitIdAsset::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  for (const auto& [key, value] : root.json().items())
    if (key != "sdkKey" && key != "android" && key != "ios") root[key].Fail("is not a member of the ad-unit asset");
  AdUnitIdAsset asset;
  asset._sdkKey = Text(root, "sdkKey");
  asset._android = Platform(root, "android");
  asset._ios = Platform(root, "ios");
  return asset;
}

}  // namespace Vennik::AdMediation
