#pragma once
// The stored-preference keys of the SDK that the core names. Keys built by other modules
// ("Orv.CVT.*", "Orv.CPA.Sent.*", "cons", "cons_cmp", the opt-in keys) live with their code.

#include <string>

namespace Orv::Internal::Utils {

class Constants {
 public:
  static inline const std::string GDPRPrefKey = "Orv.GDPR";
  static inline const std::string VIPUserKey = "VUP.VIPUser";
  static inline const std::string AnalyticsData = "Orv.AnalyticsUserData";
  static inline const std::string EventData = "Orv.EventData";
  static inline const std::string EventDatagRPC = "Orv.EventData.gRPC";
  static inline const std::string ConfigLogLevel = "Orv.Config.LogLevel";
  static inline const std::string ConfigDebugConsole = "Orv.Config.DebugConsole";
  static inline const std::string CrossPromotionData = "Orv.CrossPromo";
  static inline const std::string CrossPromotionCacheTime = "Orv.CrossPromoCacheTime";
  static inline const std::string AppVersion = "Orv.AppVersion";
  static inline const std::string RateUs = "Orv.RateUsShown";
  static inline const std::string ConversionValueData = "Orv.ConversionValueData";
  static inline const std::string WasStepbackSamplingUser = "Orv.StepbackSamplingUser";
  static inline const std::string DebugConsoleState = "Orv.DebugConsoleState";
  static inline const std::string MessagingToken = "Orv.MessagingToken";
};

}  // namespace Orv::Internal::Utils
