/*
 * Declares the event classes that sit on EventBase, together with the plain records some of them
 * are made from. An event is made in one of two ways: by its own constructor, which appends the
 * parameters, or by RebuildEvent, which uses the RestoreTag constructor and appends none.
 * EventType gives the name used on the wire and ClassName the key for rebuilding; the two are
 * independent and often differ. GenericEvent, GenericEventWithParams and ImpressionEvent hold the
 * wire name in a member, so RebuildEvent has to set it; the others return a constant. A new class
 * needs ORV_EVENT_CLASS here and an entry in RebuildEvent's table.
 */
#pragma once
// The catalogue of the SDK's analytics events: each class appends its parameters in a fixed order
// and names its wire type.

#include <memory>
#include <optional>
#include <string>

#include "sdk/analytics/event_base.h"
#include "sdk/config/level_status.h"
#include "sdk/config/stepback_config.h"
#include "sdk/core/ad_info.h"
#include "sdk/core/ad_unit_type.h"

namespace Orv::Analytics::Events {

using Ads::AdUnitType;

// What the rebuilt class needs besides the stored members: the type name of the classes whose
// type is given when they are made.
std::shared_ptr<EventBase> RebuildEvent(const std::string& className, const std::string& eventType);

// The facade's per-run ad counters that an ad-load event carries.
struct AdCounters {
  // The tests fill this struct by position, {1, 2, 3, 4, 5}, so reordering the fields would mix up
  // counts without a compile error. Banners have no missed count.
  int32_t SessionBannerCount = 0;
  int32_t SessionInterCount = 0;
  int32_t SessionRewardedCount = 0;
  int32_t SessionMissedInterCount = 0;
  int32_t SessionMissedRewardedCount = 0;
};

// The record inside the native line-item-expired callback's JSON.
struct AdExpired {
  // Sent under another name, "line_item_name".
  OptionalText Line;
  OptionalText Network;
  // Stays 0 when the member is absent or null, so the event can't tell that from a real 0.
  int32_t Stepback = 0;
  bool IsLat = false;
  // The text as received. It is mapped to an AdUnitType when the event is made, so an unknown type
  // is still readable here.
  OptionalText AdType;
  // Throws std::invalid_argument for text that is no JSON object.
  static AdExpired FromJson(const std::string& json);
};

// #Name turns the class name into the text that RebuildEvent looks up. The friend line must match
// RebuildEvent's signature, since otherwise it would befriend a different function and the private
// _eventType would be out of reach. The macro leaves the access at public, so the declarations
// after it are public too.
#define ORV_EVENT_CLASS(Name)                              \
 public:                                                   \
  std::string ClassName() const override { return #Name; } \
  explicit Name(RestoreTag tag) : EventBase(tag) {}        \
  friend std::shared_ptr<EventBase> RebuildEvent(const std::string&, const std::string&);

class AdExpiredEvent : public EventBase {
  ORV_EVENT_CLASS(AdExpiredEvent)
  explicit AdExpiredEvent(const AdExpired& record);
  // Throws std::invalid_argument for text that is no JSON object.
  explicit AdExpiredEvent(const std::string& json) : AdExpiredEvent(AdExpired::FromJson(json)) {}
  std::string EventType() const override { return "ad_expired"; }
};

// The number of parameters depends on the ad type: ten for interstitial and rewarded, nine for a
// banner, eight for a value outside the enum.
class AdLoadEvent : public EventBase {
  ORV_EVENT_CLASS(AdLoadEvent)
  AdLoadEvent(AdUnitType type, double loadTime, const Ads::AdInfo& info, bool isLat, const AdCounters& counters);
  std::string EventType() const override { return "ad_load"; }
};

class AdRequestEvent : public EventBase {
  ORV_EVENT_CLASS(AdRequestEvent)
  explicit AdRequestEvent(AdUnitType type);
  std::string EventType() const override { return "ad_request"; }
};

class AppUpdateEvent : public EventBase {
  ORV_EVENT_CLASS(AppUpdateEvent)
  AppUpdateEvent(const OptionalText& from, const OptionalText& to);
  std::string EventType() const override { return "app_update"; }
};

class CrossPromoClickEvent : public EventBase {
  ORV_EVENT_CLASS(CrossPromoClickEvent)
  CrossPromoClickEvent(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  std::string EventType() const override { return "cross_promo_click"; }
};

// Carries the same three keys as the click event, so the wire type alone tells the two apart.
class CrossPromoImpressionEvent : public EventBase {
  ORV_EVENT_CLASS(CrossPromoImpressionEvent)
  CrossPromoImpressionEvent(const OptionalText& gameId, const OptionalText& gameName, const OptionalText& creative);
  std::string EventType() const override { return "cross_promo_impression"; }
};

// The time needs 64 bits: the test's 1700000000123 doesn't fit in an int32_t.
class FirstOpenEvent : public EventBase {
  ORV_EVENT_CLASS(FirstOpenEvent)
  explicit FirstOpenEvent(int64_t firstOpenTime);
  std::string EventType() const override { return "first_open"; }
};

class GDPRGaveConsentEvent : public EventBase {
  ORV_EVENT_CLASS(GDPRGaveConsentEvent)
  explicit GDPRGaveConsentEvent(bool consent);
  std::string EventType() const override { return "gdpr_gave_consent"; }
};

// Carries a name chosen by the caller and no parameters of its own. The name isn't changed in case
// or form: "my_Event" stays "my_Event".
class GenericEvent : public EventBase {
  ORV_EVENT_CLASS(GenericEvent)
  explicit GenericEvent(std::string eventName) : _eventType(std::move(eventName)) {}
  std::string EventType() const override { return _eventType; }

 private:
  // Empty after the RestoreTag constructor until RebuildEvent sets it.
  std::string _eventType;
};

// A class apart from GenericEvent, with its own entry for rebuilding, although both are named by
// the caller.
class GenericEventWithParams : public EventBase {
  ORV_EVENT_CLASS(GenericEventWithParams)
  GenericEventWithParams(std::string eventName, const ExtraParameters* extra);
  std::string EventType() const override { return _eventType; }

 private:
  std::string _eventType;
};

class ImpressionEvent : public EventBase {
  ORV_EVENT_CLASS(ImpressionEvent)
  ImpressionEvent(AdUnitType type, const OptionalText& network, const OptionalText& placementId, double revenue,
                  const OptionalText& creativeId, bool engagement = false);
  std::string EventType() const override { return _eventType; }

 private:
  // On rebuilding the whole name is taken from the stored text, for example "rewarded_impression",
  // so the ad type isn't needed again.
  std::string _eventType;
};

// `valid` is a number passed on as given, not a flag reduced to 1 or 0.
class InAppPurchaseEvent : public EventBase {
  ORV_EVENT_CLASS(InAppPurchaseEvent)
  InAppPurchaseEvent(const OptionalText& product, const OptionalText& currency, double price, int32_t valid);
  std::string EventType() const override { return "iap"; }
};

// The caller's extras follow the five fixed parameters, and an extra that repeats one of their
// keys is dropped in favour of the fixed value.
class LevelEvent : public EventBase {
  ORV_EVENT_CLASS(LevelEvent)
  // playCount: the facade's user record's play count when the event is made.
  LevelEvent(int32_t progress, int32_t level, LevelStatus status, float duration, int32_t playCount,
             const ExtraParameters* extra);
  LevelEvent(int32_t progress, const OptionalText& level, LevelStatus status, float duration, int32_t playCount,
             const ExtraParameters* extra);
  std::string EventType() const override { return "level_event"; }

 private:
  // Must run after the level has been appended, because the level is the first key in the order
  // the tests check.
  void AppendRest(int32_t progress, LevelStatus status, float duration, int32_t playCount,
                  const ExtraParameters* extra);
};

class LowPerformanceEvent : public EventBase {
  ORV_EVENT_CLASS(LowPerformanceEvent)
  LowPerformanceEvent(const OptionalText& level, float fps, int32_t threshold);
  LowPerformanceEvent(int32_t level, float fps, int32_t threshold);
  std::string EventType() const override { return "low_performance"; }
};

class MarketEvent : public EventBase {
  ORV_EVENT_CLASS(MarketEvent)
  MarketEvent(const OptionalText& type, int32_t id, double cost);
  MarketEvent(const OptionalText& type, const OptionalText& id, double cost);
  std::string EventType() const override { return "market_purchase"; }
};

class MissedOpportunityEvent : public EventBase {
  ORV_EVENT_CLASS(MissedOpportunityEvent)
  explicit MissedOpportunityEvent(AdUnitType type);
  std::string EventType() const override { return "missed_opportunity"; }
};

// Mind the argument order: session before level for the config values, whereas
// RateUsImpressionEvent takes level before session.
class RateUsChoiceEvent : public EventBase {
  ORV_EVENT_CLASS(RateUsChoiceEvent)
  RateUsChoiceEvent(int32_t showedSession, int32_t showedLevel, bool choice, int32_t configShowSession,
                    int32_t configShowLevel, int32_t configShowType);
  std::string EventType() const override { return "rate_us_choice"; }
};

class RateUsImpressionEvent : public EventBase {
  ORV_EVENT_CLASS(RateUsImpressionEvent)
  // Reads the three remote values now.
  RateUsImpressionEvent();
  RateUsImpressionEvent(int32_t configShowLevel, int32_t configShowSession, int32_t configShowType);
  std::string EventType() const override { return "rate_us_impression"; }
};

class SessionDisruptEvent : public EventBase {
  ORV_EVENT_CLASS(SessionDisruptEvent)
  explicit SessionDisruptEvent(float timeSpent);
  std::string EventType() const override { return "session_disrupt"; }
};

// The session id goes through as a 64-bit integer; a value such as 9007199254740993 would lose its
// last digit if it passed through a double.
class SessionStartEvent : public EventBase {
  ORV_EVENT_CLASS(SessionStartEvent)
  SessionStartEvent(int64_t sessionId, int32_t sessionNumber);
  std::string EventType() const override { return "session_start"; }
};

// The wire type is "line_item_request", while stored records know the class as "StepbackFill"; the
// two names can't stand in for each other.
class StepbackFill : public EventBase {
  ORV_EVENT_CLASS(StepbackFill)
  StepbackFill(AdUnitType type, const Data::Responses::Stepback::StepbackFillEvent& fill, bool success);
  std::string EventType() const override { return "line_item_request"; }
};

// As with StepbackFill, the class name lacks the "Event" ending, and the table in RebuildEvent
// must spell it the same way.
class UserEngagement : public EventBase {
  ORV_EVENT_CLASS(UserEngagement)
  UserEngagement(double engagementTimeMs, const OptionalText& origin);
  std::string EventType() const override { return "engagement"; }
};

#undef ORV_EVENT_CLASS

// "BANNER" → Banner, "INTERSTITIAL" → Interstitial, "REWARDED_VIDEO" → Rewarded, else Banner.
AdUnitType AdUnitTypeFromRecordText(const OptionalText& text);

}  // namespace Orv::Analytics::Events
