#include "platform/curl/curl_library.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

bool CurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libcurl") != std::string::npos;
}

// A loopback port that nothing listens on: bound, never listened to, then closed.
int ClosedLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return 0;
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

TEST(CurlLibrary, IsMappedOnlyOnceLoadedAndThenServesRequests) {
  // Nothing in this binary links libcurl: only Load maps it.
  EXPECT_FALSE(CurlMapped());
  std::string problem;
  const Platform::Curl::Library* curl = Platform::Curl::Load(&problem);
  ASSERT_NE(curl, nullptr) << problem;
  EXPECT_TRUE(CurlMapped());
  EXPECT_EQ(Platform::Curl::Load(), curl);

  int port = ClosedLoopbackPort();
  ASSERT_GT(port, 0);
  Platform::Curl::Easy easy(*curl);
  ASSERT_TRUE(easy);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  ASSERT_EQ(easy.Set(CURLOPT_URL, url.c_str()), CURLE_OK);
  ASSERT_EQ(easy.Set(CURLOPT_CONNECTTIMEOUT_MS, 2000L), CURLE_OK);
  ASSERT_EQ(easy.Set(CURLOPT_NOSIGNAL, 1L), CURLE_OK);
  CURLcode code = easy.Perform();
  EXPECT_EQ(code, CURLE_COULDNT_CONNECT);
  EXPECT_STRNE(curl->easyStrerror(code), "");
  long status = -1;
  EXPECT_EQ(easy.Get(CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 0);
  // An option the library does not know is refused, not taken for another.
  EXPECT_NE(easy.Set(static_cast<CURLoption>(99999), 1L), CURLE_OK);
}

}  // namespace
