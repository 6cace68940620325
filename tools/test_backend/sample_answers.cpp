/*
 * Builds one fixed configuration message and installs it, along with small hand-filled replies, as
 * standing answers on a backend. SampleConfig fills its message from literal tables, so two calls
 * give equal messages. ScriptSampleAnswers hands every message to TestBackend::Reply, which copies
 * it, so the locals may go away on return. Nothing is queued here, so an answer queued on the same
 * rpc is still served first, and a later ResetScripts drops these answers again.
 */
#include "tools/test_backend/sample_answers.h"

#include <utility>

#include "analytics/analytics.pb.h"
#include "gameconfig/config/v6/resources/config.pb.h"
#include "gameconfig/country/v1/country.pb.h"
#include "gameconfig/crosspromo/v1/services/promo.pb.h"
#include "gameconfig/exchange/v1/exchange.pb.h"
#include "gameconfig/postinit/v2/services/postinit.pb.h"

namespace Tools {

gameconfig::v6::config::resources::Config SampleConfig() {
  gameconfig::v6::config::resources::Config config;
  // Asking for the mutable map also creates the game submessage. Numbers, flags and lists are
  // stored as text, so their readers have to parse them.
  auto& values = *config.mutable_game()->mutable_values();
  const std::pair<const char*, const char*> entries[] = {
      {"interstitial_interval_seconds", "45"},
      {"rewarded_grace_seconds", "5"},
      {"force_log_level", "1"},
      {"log_level", "3"},
      {"enable_debug_console", "0"},
      {"line_item_sampling_percentage", "0"},
      {"stepback_sampling_reset_in_sessions", "3"},
      {"ad_interval_config_id", "1"},
      {"ad_interval_days_config", "[30,45]"},
      {"rate_us_text", "Enjoying Cup Duel? Please rate us"},
      {"rate_us_show_level", "5"},
      {"rate_us_show_session", "2"},
      {"enable_cvt", "1"},
      {"stepback_ad_timeout", "30"},
      {"stepback_exclude_networks", "[]"},
  };
  // Assigned by key, so a key listed twice would keep its last value.
  for (const auto& [key, value] : entries) values[key] = value;

  const std::pair<const char*, const char*> thresholds[] = {{"10", "0.05"}, {"50", "0.4"}, {"90", "2.5"}};
  for (const auto& [percentile, value] : thresholds) {
    auto* threshold = config.add_thresholds();
    threshold->set_percentile(percentile);
    threshold->set_value(value);
  }

  auto* stepback = config.mutable_stepback();
  // Each step is written to both the banner and the interstitial list, which therefore stay
  // equally long: step 2 gives a cpm of 1.0 in each.
  const std::pair<long, const char*> steps[] = {{1, "2.5"}, {2, "1.0"}, {3, ""}};
  for (const auto& [step, cpm] : steps) {
    auto* banner = stepback->add_banner_cpm_thresholds();
    banner->set_stepback(step);
    banner->set_cpm(cpm);
    auto* interstitial = stepback->add_interstitial_cpm_thresholds();
    interstitial->set_stepback(step);
    interstitial->set_cpm(cpm);
  }
  stepback->set_sampled(false);

  auto* consent = config.mutable_gdpr();
  consent->set_needs_consent(true);
  consent->set_has_consent(false);
  consent->set_ads_consent(false);
  auto* texts = consent->mutable_localization();
  texts->set_id("en");
  texts->set_language("English");
  texts->set_initial_text_title("Your privacy");
  texts->set_initial_text_desc("We use your data to show ads and improve the game.");
  texts->set_initial_text_accept_button("Accept");
  return config;
}

void ScriptSampleAnswers(TestBackend& backend) {
  // Reply throws std::invalid_argument when the message is not the rpc's reply type, so a wrong
  // pairing shows while scripting and not at the first call.
  backend.Reply(Rpc::ConfigGet, SampleConfig());
  backend.Reply(Rpc::PostInit, gameconfig::v2::postinit::services::Nothing());

  gameconfig::v2::postinit::services::ConversionValue conversion;
  conversion.set_value(3);
  backend.Reply(Rpc::GetConversionValue, conversion);

  gameconfig::v1::exchange::services::ConvertResponse converted;
  converted.set_converted_revenue("1.08");
  backend.Reply(Rpc::Convert, converted);

  gameconfig::v1::country::services::FindMeResponse country;
  country.set_country("DE");
  backend.Reply(Rpc::FindMe, country);

  gameconfig::v1::crosspromo::services::GetAdResponse ad;
  ad.set_signature("MEUCIQD-test-signature");
  ad.set_campaign_id("1");
  ad.set_sk_ad_network_id("test.skadnetwork");
  ad.set_nonce("00000000-0000-4000-8000-000000000001");
  ad.set_timestamp("1700000000000");
  ad.set_source_app_id("0");
  ad.set_target_app_id("0");
  ad.set_sk_ad_network_version("2.2");
  backend.Reply(Rpc::GetAd, ad);

  analyticspb::EventResponse accepted;
  // The backend takes event ids only from calls answered with success set; without it no id would
  // be remembered and no repeat noticed.
  accepted.set_success(true);
  backend.Reply(Rpc::Track, accepted);
  backend.Reply(Rpc::TrackAll, accepted);
}

}  // namespace Tools
