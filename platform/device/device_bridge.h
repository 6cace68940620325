#pragma once
// The device facts that a phone's platform bridge answers (locale, language, model, carrier,
// screen, advertising id), and the bridge for this machine: facts from the environment and the
// system, no SIM card, no physical screen, and an advertising id made once and kept in the
// stored preferences.

#include <functional>
#include <memory>
#include <string>

namespace Platform {

struct ScreenFacts {
  int width = 0;   // pixels
  int height = 0;  // pixels
  float dpi = 0;   // 0: unknown
};

class IDeviceBridge {
 public:
  virtual ~IDeviceBridge() = default;
  // The platform's default locale in its text form, e.g. "en_US". May throw on failure.
  virtual std::string Locale() = 0;
  // The engine's name of the system language, e.g. "English"; "Unknown" when it cannot tell.
  virtual std::string SystemLanguage() = 0;
  virtual std::string DeviceModel() = 0;
  virtual std::string OperatingSystem() = 0;  // e.g. "Debian GNU/Linux 12 (bookworm)"
  virtual std::string OsVersion() = 0;        // e.g. "12"
  // The SIM operator's name; empty without a SIM card. May throw on failure.
  virtual std::string CarrierName() = 0;
  virtual ScreenFacts Screen() = 0;
  // The maker's companion service: whether an app is installed, and starting the service.
  virtual bool IsAppInstalled(const std::string& appId) = 0;
  virtual void StartService(const std::string& url, const std::string& data) = 0;
  // The advertising id, answered at once on the calling thread; empty when there is none.
  virtual std::string AdvertisingId() = 0;
};

class DeviceBridge {
 public:
  // The bridge in use: the Linux bridge unless one was set.
  static IDeviceBridge& Current();
  // Replaces the bridge (tests); null restores the Linux bridge.
  static void SetCurrent(std::shared_ptr<IDeviceBridge> bridge);
};

class LinuxDeviceBridge : public IDeviceBridge {
 public:
  // The stored-preferences key of the advertising id.
  static constexpr const char* kAdvertisingIdKey = "Platform.AdvertisingId";

  struct Sources {
    std::function<const char*(const char*)> getenv;  // default: std::getenv
    std::string osReleasePath = "/etc/os-release";
  };

  LinuxDeviceBridge() : LinuxDeviceBridge(Sources{}) {}
  explicit LinuxDeviceBridge(Sources sources);

  std::string Locale() override;
  std::string SystemLanguage() override;
  std::string DeviceModel() override;
  std::string OperatingSystem() override;
  std::string OsVersion() override;
  std::string CarrierName() override { return {}; }
  ScreenFacts Screen() override { return {}; }
  bool IsAppInstalled(const std::string&) override { return false; }
  void StartService(const std::string&, const std::string&) override {}
  std::string AdvertisingId() override;

  // "en_US.UTF-8" -> "en_US", from LC_ALL, LC_MESSAGES, LANG in that order (the first set one
  // that names a language); empty when none does ("C" and "POSIX" name none).
  static std::string LocaleFromEnvironment(const std::function<const char*(const char*)>& getenv);
  // "en_US" -> "English", "zh_TW" -> "ChineseTraditional"; "Unknown" for other languages.
  static std::string LanguageName(const std::string& locale);
  // The value of one key of an os-release text, unquoted; empty when absent.
  static std::string OsReleaseValue(const std::string& text, const std::string& key);

 private:
  std::string OsRelease(const std::string& key);
  Sources _sources;
};

}  // namespace Platform
