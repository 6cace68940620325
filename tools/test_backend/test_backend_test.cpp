// The local test backend seen from a real grpc++ client over TLS on 127.0.0.1, and the
// certificates it is made with.

#include <fcntl.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpc/grpc.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analytics/analytics.grpc.pb.h"
#include "gameconfig/config/v6/services/config.grpc.pb.h"
#include "gameconfig/country/v1/country.grpc.pb.h"
#include "gameconfig/crosspromo/v1/services/promo.grpc.pb.h"
#include "gameconfig/exchange/v1/exchange.grpc.pb.h"
#include "gameconfig/gdpr/v1/services/gdpr.grpc.pb.h"
#include "gameconfig/postinit/v2/services/postinit.grpc.pb.h"
#include "tools/test_backend/sample_answers.h"
#include "tools/test_backend/temporary_folder.h"
#include "tools/test_backend/test_backend.h"
#include "tools/test_backend/test_certificates.h"

namespace {

using namespace std::chrono_literals;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using Tools::Answer;
using Tools::Rpc;
using Tools::TestBackend;
using Tools::TestCertificates;

namespace cfg = gameconfig::v6::config;
namespace postinit = gameconfig::v2::postinit::services;
namespace gdpr = gameconfig::v1::gdpr::services;
namespace exchange = gameconfig::v1::exchange::services;
namespace country = gameconfig::v1::country::services;
namespace promo = gameconfig::v1::crosspromo::services;

// Upper bound for calls that are expected to finish: a hang fails the test instead of the run.
constexpr auto Guard = 10s;

// Looks the C++ class up by its descriptor in the factory of compiled-in messages, then clones an
// empty instance from the factory's shared prototype. The prototype stays with the factory while
// the new message belongs to the caller. This lets the table-driven tests build any request or
// reply from the descriptor that RequestType or ReplyType gives, with no switch over rpcs.
std::unique_ptr<Message> NewOf(const google::protobuf::Descriptor* type) {
  return std::unique_ptr<Message>(google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Only the id varies between calls, so tests that count, order or deduplicate events can tell them
// apart by id alone. The other fields are fixed, which makes two events with the same id equal in
// content too.
analyticspb::Event SampleEvent(const std::string& id) {
  analyticspb::Event event;
  event.set_id(id);
  event.set_type("level_end");
  event.set_timestamp(1700000000123);
  (*event.mutable_eventdata())["level"] = "4";
  event.mutable_device()->set_istablet("0");
  return event;
}

// ---------------------------------------------------------------------------------------------
// Certificates

struct X509Free {
  // One deleter type serves several OpenSSL types: unique_ptr calls it with its own pointer type
  // and overload resolution picks the matching free function. A further OpenSSL type needs its own
  // overload here before it can be held this way.
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

// The memory BIO only views the bytes of pem and does not copy them, so pem has to stay alive
// until BIO_free. The decoded certificate is independent of both. Text that does not parse gives a
// null pointer, which callers have to check; only the first certificate in the text is read.
std::unique_ptr<X509, X509Free> ParsePem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// Verifies the server certificate as a TLS client would: chain to root, server purpose, and
// the given host name or IP address.
bool VerifiesAs(const TestCertificates& set, const std::string& rootPem, const std::string& host,
                const std::string& ip) {
  auto root = ParsePem(rootPem);
  auto server = ParsePem(set.ServerCertificatePem());
  // An unreadable certificate counts as not verifying, so the OpenSSL calls below can rely on both
  // pointers being set.
  if (!root || !server) return false;
  std::unique_ptr<X509_STORE, X509Free> store(X509_STORE_new());
  // The store takes a reference of its own, so root is still released by its unique_ptr as well.
  X509_STORE_add_cert(store.get(), root.get());
  // The context only borrows the store and the server certificate. It is declared after them and
  // therefore destroyed before them; moving it up would leave it pointing at freed objects.
  std::unique_ptr<X509_STORE_CTX, X509Free> context(X509_STORE_CTX_new());
  X509_STORE_CTX_init(context.get(), store.get(), server.get(), nullptr);
  // Without a purpose the check would accept a certificate that chains to the root but is not
  // meant for a TLS server.
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
  // The parameters belong to the context and must not be freed here. Name and address are separate
  // checks: an empty string leaves its check out, and with both empty only the chain and the
  // purpose would count.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  if (!host.empty()) X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  if (!ip.empty()) X509_VERIFY_PARAM_set1_ip_asc(param, ip.c_str());
  // X509_verify_cert returns 1 for success, 0 for a failed check and a negative number when it
  // could not run at all. Comparing with 1 keeps a negative result from passing as true.
  return X509_verify_cert(context.get()) == 1;
}

TEST(TestCertificates, ServerCertificateChainsToItsOwnRootForLoopbackOnly) {
  const TestCertificates set = TestCertificates::Generate();
  const std::string untrusted = TestCertificates::GenerateUntrustedRoot().certificatePem;
  // Copied into a string of its own because the generated set is a temporary that ends with this
  // statement, while the cases below refer to the text by reference.
  const std::string otherSetRoot = TestCertificates::Generate().RootCertificatePem();
  struct Case {
    const char* label;
    const std::string& root;
    std::string host;
    std::string ip;
    bool verifies;
  };
  const Case cases[] = {
      {"own root, localhost", set.RootCertificatePem(), "localhost", "", true},
      {"own root, 127.0.0.1", set.RootCertificatePem(), "", "127.0.0.1", true},
      {"own root, another name", set.RootCertificatePem(), "config.example.com", "", false},
      {"own root, another address", set.RootCertificatePem(), "", "127.0.0.2", false},
      {"untrusted root", untrusted, "localhost", "", false},
      {"root of another set", otherSetRoot, "localhost", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VerifiesAs(set, c.root, c.host, c.ip), c.verifies) << c.label;
}

TEST(TestCertificates, WrittenFilesAreOwnerOnlyAndReadBackUnchanged) {
  Tools::TemporaryFolder temp;
  const auto folder = temp.Path() / "certs";
  const TestCertificates set = TestCertificates::Generate();
  set.WriteTo(folder);

  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // st_mode also carries the file type, which the mask removes: a folder's 040700 becomes 0700 and
  // a regular file's 0100600 becomes 0600. Comparing all nine permission bits also catches access
  // granted to the group or to others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const char* name : {TestCertificates::RootFileName, TestCertificates::ServerCertificateFileName,
                           TestCertificates::ServerKeyFileName}) {
    ASSERT_EQ(::stat((folder / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }

  const auto read = TestCertificates::ReadFrom(folder);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->RootCertificatePem(), set.RootCertificatePem());
  EXPECT_EQ(read->ServerCertificatePem(), set.ServerCertificatePem());
  EXPECT_EQ(read->ServerPrivateKeyPem(), set.ServerPrivateKeyPem());

  // Rewriting narrows a file that someone opened up meanwhile.
  std::filesystem::permissions(folder / TestCertificates::ServerKeyFileName, std::filesystem::perms::all);
  // A mode given when a file is created has no effect on one that already exists. Writing over an
  // existing set is therefore checked apart from the first write, starting from a key file at
  // 0777.
  set.WriteTo(folder);
  ASSERT_EQ(::stat((folder / TestCertificates::ServerKeyFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TestCertificates, WritingThroughASymbolicLinkIsRefused) {
  Tools::TemporaryFolder temp;
  const auto folder = temp.Path() / "certs";
  std::filesystem::create_directory(folder);
  const auto elsewhere = temp.Path() / "elsewhere";
  { std::ofstream(elsewhere) << "keep"; }
  // The link sits where the key file belongs, so a write that followed it would put the private
  // key into a file outside the folder. Both halves matter: WriteTo has to throw, and the target
  // has to keep its contents.
  std::filesystem::create_symlink(elsewhere, folder / TestCertificates::ServerKeyFileName);

  EXPECT_THROW(TestCertificates::Generate().WriteTo(folder), std::system_error);
  std::ifstream in(elsewhere);
  std::string contents;
  in >> contents;
  EXPECT_EQ(contents, "keep");
}

TEST(TestCertificates, UnusableSetsAreNotReadAndLoadOrCreateReplacesThem) {
  const TestCertificates set = TestCertificates::Generate();
  const TestCertificates other = TestCertificates::Generate();
  struct Case {
    const char* label;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  // The stream is a temporary, so the text is flushed and the file closed before the lambda
  // returns; ReadFrom then sees the new content. The old content is cut off first, so nothing of a
  // longer file remains behind the new text.
  const auto overwrite = [](const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::trunc) << text;
  };
  // The rows go from absent files over unparsable text to sets whose files are each well formed
  // but do not belong together; those can be found only by comparing the files with each other.
  // The last row is a complete, matching set generated with 30min, which has to be refused for its
  // remaining lifetime alone.
  const Case cases[] = {
      {"missing key", [](const auto& d) { std::filesystem::remove(d / TestCertificates::ServerKeyFileName); }},
      {"missing root", [](const auto& d) { std::filesystem::remove(d / TestCertificates::RootFileName); }},
      {"damaged certificate",
       [&](const auto& d) { overwrite(d / TestCertificates::ServerCertificateFileName, "-----BEGIN junk"); }},
      {"key of another set",
       [&](const auto& d) { overwrite(d / TestCertificates::ServerKeyFileName, other.ServerPrivateKeyPem()); }},
      {"root of another set",
       [&](const auto& d) { overwrite(d / TestCertificates::RootFileName, other.RootCertificatePem()); }},
      {"about to expire", [](const auto& d) { TestCertificates::Generate(30min).WriteTo(d); }},
  };
  for (const Case& c : cases) {
    Tools::TemporaryFolder temp;
    set.WriteTo(temp.Path());
    c.spoil(temp.Path());
    // This has to come before LoadOrCreate, which puts a usable set into the same folder and would
    // hide the spoiled one.
    EXPECT_FALSE(TestCertificates::ReadFrom(temp.Path()).has_value()) << c.label;

    const TestCertificates fresh = TestCertificates::LoadOrCreate(temp.Path(), 24h);
    EXPECT_NE(fresh.ServerCertificatePem(), set.ServerCertificatePem()) << c.label;
    // Reading the folder again shows that the replacement was also written to disk and not merely
    // returned, so the next start finds the same certificate.
    const auto reread = TestCertificates::ReadFrom(temp.Path());
    ASSERT_TRUE(reread.has_value()) << c.label;
    EXPECT_EQ(reread->ServerCertificatePem(), fresh.ServerCertificatePem()) << c.label;
  }

  // The counterpart to the loop: an unspoiled set has to come back as it was. Without this, a
  // LoadOrCreate that made new certificates each time would pass all the cases above.
  Tools::TemporaryFolder kept;
  set.WriteTo(kept.Path());
  EXPECT_EQ(TestCertificates::LoadOrCreate(kept.Path(), 24h).ServerCertificatePem(), set.ServerCertificatePem());
}

// ---------------------------------------------------------------------------------------------
// The backend over TLS

class BackendTest : public ::testing::Test {
 protected:
  // What a client believes when it connects: the root certificates it accepts and, optionally,
  // another name to check. With no override the name comes from the address dialled, which is
  // 127.0.0.1.
  struct Trust {
    std::string rootPem;
    std::optional<std::string> nameOverride;  // the name the client checks the certificate for
  };

  std::shared_ptr<grpc::Channel> Channel(const Trust& trust) const {
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = trust.rootPem;
    grpc::ChannelArguments args;
    // gRPC otherwise honours proxy settings from the environment, and a proxy on the machine
    // running the tests could take the loopback connection.
    args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    // By default channels with equal target and arguments may share connections through a
    // process-wide pool. With a local pool each channel makes its own connection and handshake,
    // and does not inherit the reconnect delay of an earlier channel that failed.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // The override changes only the name compared with the certificate; the connection still goes
    // to the backend's address. That is how one certificate can be tried under several names
    // without any DNS entry.
    if (trust.nameOverride) args.SetSslTargetNameOverride(*trust.nameOverride);
    return grpc::CreateCustomChannel(_backend.Address(), grpc::SslCredentials(tls), args);
  }

  // The ordinary client: it trusts the root of this test's own backend and checks the certificate
  // for the address it dials.
  std::shared_ptr<grpc::Channel> Channel() const { return Channel({_backend.RootCertificatePem(), {}}); }

  // gRPC deadlines are points in time, not durations, so the time runs from this call and not from
  // the start of the rpc. Set it just before the call; a ClientContext serves one call only, so
  // each call needs this anew.
  static void Deadline(grpc::ClientContext& context, std::chrono::milliseconds after) {
    context.set_deadline(std::chrono::system_clock::now() + after);
  }

  // One unary call by literal wire path, bypassing the generated stubs.
  static grpc::Status CallByPath(const std::shared_ptr<grpc::Channel>& channel, const std::string& path,
                                 const Message& request, Message& reply) {
    // A generic stub sends raw bytes to whatever path it is given. A wrong service or method name
    // in the backend then shows up as a failed call, whereas a generated stub would bring its own
    // idea of the path.
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    Deadline(context, Guard);
    // The slice copies the serialised bytes, so the temporary string may end here while the call
    // is still running.
    grpc::Slice slice(request.SerializeAsString());
    grpc::ByteBuffer requestBuffer(&slice, 1);
    grpc::ByteBuffer replyBuffer;
    // The callback runs on a thread of gRPC and refers to this frame's promise, just as the call
    // refers to the context and both buffers. The function must not return before the callback has
    // run. Waiting on the future ensures that, and the deadline set above keeps the wait from
    // lasting forever.
    std::promise<grpc::Status> done;
    stub.UnaryCall(&context, path, grpc::StubOptions(), &requestBuffer, &replyBuffer,
                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
    grpc::Status status = done.get_future().get();
    if (status.ok()) {
      // One message can arrive in several slices, so they are joined before parsing. On a failed
      // call there is no reply to read, and the caller's message is left untouched.
      std::vector<grpc::Slice> slices;
      EXPECT_TRUE(replyBuffer.Dump(&slices).ok());
      std::string bytes;
      for (const grpc::Slice& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
      EXPECT_TRUE(reply.ParseFromString(bytes)) << path;
    }
    return status;
  }

  // Opens a new channel for each call and, unlike Track, does not wait for a connection, so a
  // backend that cannot be reached fails the call early. The deadline covers connecting and the
  // TLS handshake too. A null reply means that only the status is of interest.
  grpc::Status FindMe(std::chrono::milliseconds deadline, country::FindMeResponse* reply = nullptr) const {
    auto stub = country::CountryService::NewStub(Channel());
    grpc::ClientContext context;
    Deadline(context, deadline);
    country::FindMeResponse ignored;
    return stub->FindMe(&context, country::FindMeRequest(), reply ? reply : &ignored);
  }

  // Sends one event over a channel of its own, within Guard including the wait for a connection.
  // Waiting for readiness concerns only the connection: an UNAVAILABLE that the backend answers
  // with still reaches the caller at once, which the tests of scripted failures depend on.
  grpc::Status Track(const analyticspb::Event& event, analyticspb::EventResponse* reply = nullptr) const {
    auto stub = analyticspb::Tracker::NewStub(Channel());
    grpc::ClientContext context;
    Deadline(context, Guard);
    // Each call opens a channel of its own; on a loaded machine its first connection attempt can
    // fail before the call is sent, which says nothing of the backend, so the call waits for it.
    context.set_wait_for_ready(true);
    analyticspb::EventResponse ignored;
    return stub->Track(&context, event, reply ? reply : &ignored);
  }

  // googletest builds a new fixture object for each test, so every test starts with its own
  // backend, without scripts, records or accepted event ids. It outlives the locals of the test
  // body, so whatever a test hands to it by reference must not be used once the body has ended.
  TestBackend _backend;
};

TEST_F(BackendTest, EveryServiceAnswersAtItsWirePathWithTheScriptedReply) {
  struct Case {
    Rpc rpc;
    const char* path;
    std::function<void(Message&)> fillRequest;
    std::function<void(Message&)> fillReply;
  };
  const Case cases[] = {
      {Rpc::ConfigGet, "/gameconfig.v6.config.services.ConfigService/Get",
       [](Message& m) { static_cast<cfg::services::GetConfigRequest&>(m).set_game_id("cup-duel"); },
       [](Message& m) { m.CopyFrom(Tools::SampleConfig()); }},
      {Rpc::PostInit, "/gameconfig.v2.postinit.services.PostInitService/PostInit",
       [](Message& m) { static_cast<postinit::PostInitRequest&>(m).set_first_event_timestamp(1700000000000); },
       [](Message&) {}},
      {Rpc::GetConversionValue, "/gameconfig.v2.postinit.services.PostInitService/GetConversionValue",
       [](Message& m) { static_cast<postinit::GetConversionValueRequest&>(m).set_sum_revenue(1.5f); },
       [](Message& m) { static_cast<postinit::ConversionValue&>(m).set_value(12); }},
      {Rpc::GiveConsent, "/gameconfig.v1.gdpr.services.GDPRService/GiveConsent",
       [](Message& m) { static_cast<gdpr::GiveConsentRequest&>(m).set_ads_consent(true); }, [](Message&) {}},
      {Rpc::Convert, "/gameconfig.v1.exchange.services.ExchangeService/Convert",
       [](Message& m) {
         auto& r = static_cast<exchange::ConvertRequest&>(m);
         r.set_currency("EUR");
         r.set_revenue("1.5");
       },
       [](Message& m) { static_cast<exchange::ConvertResponse&>(m).set_converted_revenue("1.62"); }},
      {Rpc::FindMe, "/gameconfig.v1.country.services.CountryService/FindMe", [](Message&) {},
       [](Message& m) { static_cast<country::FindMeResponse&>(m).set_country("NL"); }},
      {Rpc::GetAd, "/gameconfig.v1.crosspromo.services.CrossPromoService/GetAd",
       [](Message& m) { static_cast<promo::GetAdRequest&>(m).set_source_app_id("42"); },
       [](Message& m) { static_cast<promo::GetAdResponse&>(m).set_nonce("n-1"); }},
      {Rpc::Track, "/analyticspb.Tracker/Track", [](Message& m) { m.CopyFrom(SampleEvent("e-1")); },
       [](Message& m) { static_cast<analyticspb::EventResponse&>(m).set_success(true); }},
      {Rpc::TrackAll, "/analyticspb.Tracker/TrackAll",
       [](Message& m) { *static_cast<analyticspb::Events&>(m).add_events() = SampleEvent("e-2"); },
       [](Message& m) { static_cast<analyticspb::EventResponse&>(m).set_success(true); }},
  };
  // Ties the table to the list of rpcs: a newly added rpc fails here until it gets a row with its
  // literal path.
  ASSERT_EQ(std::size(cases), Tools::AllRpcs.size());

  const auto channel = Channel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The path is compared as a literal and the call below uses that literal too. If both came
    // from WirePath, a mistake there would agree with itself and go unnoticed.
    EXPECT_EQ(Tools::WirePath(c.rpc), c.path);
    auto request = NewOf(Tools::RequestType(c.rpc));
    c.fillRequest(*request);
    auto scripted = NewOf(Tools::ReplyType(c.rpc));
    c.fillReply(*scripted);
    _backend.Reply(c.rpc, *scripted);

    auto reply = NewOf(Tools::ReplyType(c.rpc));
    const grpc::Status status = CallByPath(channel, c.path, *request, *reply);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_TRUE(MessageDifferencer::Equals(*reply, *scripted));

    // The backend has to keep the request in its proper type and with all its fields, not just
    // count it. Comparing with the message that was sent covers the whole way through serialising,
    // TLS and parsing.
    const auto calls = _backend.Calls(c.rpc);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].request->GetDescriptor(), Tools::RequestType(c.rpc));
    EXPECT_TRUE(MessageDifferencer::Equals(*calls[0].request, *request));
  }
  EXPECT_EQ(_backend.Calls().size(), std::size(cases));

  // A path the backend does not serve, such as an older version of a service.
  cfg::resources::Config ignored;
  EXPECT_EQ(CallByPath(channel, "/gameconfig.v5.config.services.ConfigService/Get", cfg::services::GetConfigRequest(),
                       ignored)
                .error_code(),
            grpc::StatusCode::UNIMPLEMENTED);
}

TEST_F(BackendTest, UnscriptedRpcsAnswerWithAnEmptyReply) {
  country::FindMeResponse reply;
  // The old value shows that a reply really arrived: parsing replaces the whole message, so an
  // empty reply wipes it. A call that left the message alone would still say \"stale\".
  reply.set_country("stale");
  ASSERT_TRUE(FindMe(Guard, &reply).ok());
  EXPECT_EQ(reply.country(), "");
}

TEST_F(BackendTest, ScriptedErrorsReachTheClientWithCodeAndMessage) {
  auto config = cfg::services::ConfigService::NewStub(Channel());
  const grpc::StatusCode codes[] = {grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::INTERNAL,
                                    grpc::StatusCode::PERMISSION_DENIED, grpc::StatusCode::INVALID_ARGUMENT};
  for (const grpc::StatusCode code : codes) {
    const std::string message = "scripted failure " + std::to_string(static_cast<int>(code));
    // Each turn replaces the standing answer of the turn before. The message carries the number of
    // the code, such as \"scripted failure 14\" for UNAVAILABLE, so an answer left over from an
    // earlier turn would be noticed.
    _backend.Fail(Rpc::ConfigGet, code, message);
    grpc::ClientContext context;
    Deadline(context, Guard);
    cfg::resources::Config reply;
    const grpc::Status status = config->Get(&context, cfg::services::GetConfigRequest(), &reply);
    EXPECT_EQ(status.error_code(), code);
    EXPECT_EQ(status.error_message(), message);
  }
  // Four codes and four recorded calls: each failure reached the client from a single attempt,
  // with no silent retry by the client library.
  EXPECT_EQ(_backend.CallCount(Rpc::ConfigGet), std::size(codes));
  // Other rpcs keep their own scripts.
  EXPECT_TRUE(FindMe(Guard).ok());
}

TEST_F(BackendTest, FailingNTimesThenSucceeding) {
  analyticspb::EventResponse accepted;
  accepted.set_success(true);
  _backend.Reply(Rpc::Track, accepted);
  // The two failures go ahead of the standing reply without replacing it: calls 0 and 1 get
  // UNAVAILABLE, calls 2 and 3 get the accepted reply again.
  _backend.FailTimes(Rpc::Track, 2, grpc::StatusCode::UNAVAILABLE, "down for now");

  std::vector<grpc::StatusCode> seen;
  for (int i = 0; i < 4; ++i) {
    analyticspb::EventResponse reply;
    const grpc::Status status = Track(SampleEvent("e-" + std::to_string(i)), &reply);
    seen.push_back(status.error_code());
    if (status.ok()) {
      EXPECT_TRUE(reply.success());
    } else {
      EXPECT_EQ(status.error_message(), "down for now");
    }
  }
  EXPECT_EQ(seen, (std::vector<grpc::StatusCode>{grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::UNAVAILABLE,
                                                 grpc::StatusCode::OK, grpc::StatusCode::OK}));
  // Every attempt is recorded, failed ones too, in order.
  const auto calls = _backend.Calls(Rpc::Track);
  ASSERT_EQ(calls.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(calls[i].Request<analyticspb::Event>().id(), "e-" + std::to_string(i));
}

TEST_F(BackendTest, TheTrackerTakesEachEventIdOnceAndCountsTheRepeats) {
  analyticspb::EventResponse accepted;
  accepted.set_success(true);
  _backend.Reply(Rpc::Track, accepted);
  _backend.Reply(Rpc::TrackAll, accepted);
  // A call that fails or is not accepted takes nothing: its retry is no repeat.
  _backend.FailTimes(Rpc::Track, 1, grpc::StatusCode::UNAVAILABLE, "down");
  // success is false by default, so this answer is an OK status whose body says the event was not
  // accepted. Together with the failure queued before it, the first two sends of e-3 take nothing:
  // one fails as a call, the other only in its reply.
  analyticspb::EventResponse refused;
  _backend.QueueAnswer(Rpc::Track, Answer::Reply(refused));
  EXPECT_FALSE(Track(SampleEvent("e-3")).ok());
  EXPECT_TRUE(Track(SampleEvent("e-3")).ok());
  EXPECT_TRUE(Track(SampleEvent("e-3")).ok());
  EXPECT_TRUE(Track(SampleEvent("e-1")).ok());
  EXPECT_TRUE(Track(SampleEvent("e-1")).ok());
  {
    auto stub = analyticspb::Tracker::NewStub(Channel());
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + Guard);
    // Ids are shared between the two rpcs: e-1 was taken by Track and is a repeat here, while e-2
    // in the same batch is new. One repeated event does not spoil the rest of its batch.
    analyticspb::Events batch;
    *batch.add_events() = SampleEvent("e-1");
    *batch.add_events() = SampleEvent("e-2");
    analyticspb::EventResponse reply;
    EXPECT_TRUE(stub->TrackAll(&context, batch, &reply).ok());
  }
  // The trace: e-3 is taken on its third send, e-1 on its first. The second e-1 is repeat one and
  // the e-1 in the batch is repeat two, after which e-2 is taken. The ids are listed in the order
  // they were taken, not sorted.
  EXPECT_EQ(_backend.AcceptedEventIds(), (std::vector<std::string>{"e-3", "e-1", "e-2"}));
  EXPECT_EQ(_backend.RepeatedEvents(), 2u);
  const auto singles = _backend.Calls(Rpc::Track);
  ASSERT_EQ(singles.size(), 5u);
  // Index 2 is the third send of e-3 and the first one accepted, so it must not be marked as a
  // repeat. Index 4 is the second send of e-1.
  EXPECT_TRUE(singles[2].repeatedIds.empty());
  EXPECT_EQ(singles[4].repeatedIds, std::vector<std::string>{"e-1"});
  EXPECT_EQ(_backend.Calls(Rpc::TrackAll).at(0).repeatedIds, std::vector<std::string>{"e-1"});
  // Forgetting the records keeps what was taken.
  _backend.ClearCalls();
  EXPECT_TRUE(Track(SampleEvent("e-2")).ok());
  EXPECT_EQ(_backend.RepeatedEvents(), 3u);
}

TEST_F(BackendTest, QueuedAnswersComeFirstInOrderThenTheStandingOne) {
  // The lambda may share its name with the namespace alias: a name before :: is looked up among
  // namespaces and types only, so country::FindMeResponse still finds the namespace.
  const auto country = [](const char* code) {
    country::FindMeResponse reply;
    reply.set_country(code);
    return reply;
  };
  _backend.Reply(Rpc::FindMe, country("DE"));
  _backend.QueueAnswer(Rpc::FindMe, Answer::Reply(country("FR")));
  _backend.QueueAnswer(Rpc::FindMe, Answer::Error(grpc::StatusCode::NOT_FOUND, "no country"));
  _backend.QueueAnswer(Rpc::FindMe, Answer::Reply(country("IT")));

  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    country::FindMeResponse reply;
    const grpc::Status status = FindMe(Guard, &reply);
    // An error is entered by its message, so replies and failures appear in one list and their
    // common order can be compared at once.
    seen.push_back(status.ok() ? reply.country() : status.error_message());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"FR", "no country", "IT", "DE", "DE"}));

  // Resetting removes the standing DE answer as well as anything queued, so the rpc is back to the
  // empty reply of a new backend.
  _backend.ResetScripts();
  country::FindMeResponse reply;
  ASSERT_TRUE(FindMe(Guard, &reply).ok());
  EXPECT_EQ(reply.country(), "");
}

TEST_F(BackendTest, DelayLongerThanTheClientDeadlineIsDeadlineExceeded) {
  country::FindMeResponse late;
  late.set_country("DE");
  // The answer is due at 400 ms and the client gives up at 200 ms, so the client's own deadline
  // decides the status. The call is recorded nevertheless, because recording does not wait for the
  // answer to be sent.
  _backend.SetAnswer(Rpc::FindMe, Answer::Reply(late).After(400ms));
  EXPECT_EQ(FindMe(200ms).error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  EXPECT_EQ(_backend.CallCount(Rpc::FindMe), 1u);
}

TEST_F(BackendTest, DelayedAnswersComeAfterTheirDelay) {
  country::FindMeResponse slow;
  slow.set_country("DE");
  _backend.SetAnswer(Rpc::FindMe, Answer::Reply(slow).After(200ms));
  // The queued failure is served before the standing reply, so the loop meets UNAVAILABLE first
  // and OK second. The delay belongs to each answer and has to hold for errors as well as for
  // replies.
  _backend.QueueAnswer(Rpc::FindMe, Answer::Error(grpc::StatusCode::UNAVAILABLE, "slow failure").After(200ms));

  for (const grpc::StatusCode expected : {grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::OK}) {
    const auto start = std::chrono::steady_clock::now();
    country::FindMeResponse reply;
    const grpc::Status status = FindMe(Guard, &reply);
    // Only the lower bound is checked, since connecting and a busy machine add time of their own.
    // The steady clock keeps changes of the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(status.error_code(), expected);
    if (status.ok()) {
      EXPECT_EQ(reply.country(), "DE");
    }
  }
}

TEST_F(BackendTest, HeldCallsEndPromptlyAtShutdown) {
  _backend.Hang(Rpc::ConfigGet);
  _backend.Hang(Rpc::TrackAll);
  // The launch policy is needed: a deferred task would start only at get(), and the wait for
  // recorded calls below would run out with nothing sent.
  auto config = std::async(std::launch::async, [this] {
    auto stub = cfg::services::ConfigService::NewStub(Channel());
    grpc::ClientContext context;
    Deadline(context, Guard);
    cfg::resources::Config reply;
    return stub->Get(&context, cfg::services::GetConfigRequest(), &reply).error_code();
  });
  auto batch = std::async(std::launch::async, [this] {
    auto stub = analyticspb::Tracker::NewStub(Channel());
    grpc::ClientContext context;  // no deadline at all: only the shutdown can end it
    analyticspb::EventResponse reply;
    return stub->TrackAll(&context, analyticspb::Events(), &reply).error_code();
  });
  // Shutdown may come only once both calls are held by the backend. Earlier, a call could fail
  // merely because nothing was listening any more, and the test would say nothing about held
  // calls.
  ASSERT_TRUE(_backend.WaitForCalls(Rpc::ConfigGet, 1, Guard));
  ASSERT_TRUE(_backend.WaitForCalls(Rpc::TrackAll, 1, Guard));
  EXPECT_FALSE(_backend.Calls(Rpc::TrackAll)[0].deadline.has_value());

  _backend.Shutdown();
  // Ended by the shutdown, not by the client's deadline.
  ASSERT_EQ(config.wait_for(Guard), std::future_status::ready);
  // The status tells who ended the call: running into the client's deadline would give
  // DEADLINE_EXCEEDED.
  EXPECT_EQ(config.get(), grpc::StatusCode::UNAVAILABLE);
  ASSERT_EQ(batch.wait_for(Guard), std::future_status::ready);
  EXPECT_EQ(batch.get(), grpc::StatusCode::UNAVAILABLE);

  _backend.Shutdown();  // a second shutdown is harmless
  // Any failure will do here, as a refused connection and an elapsed second end in different
  // codes.
  EXPECT_NE(FindMe(1s).error_code(), grpc::StatusCode::OK);
}

TEST_F(BackendTest, HeldCallEndsWhenTheClientGivesUpAndTheBackendGoesOn) {
  // Never is queued for one call only, so it is used up by the client that gives up, and the next
  // call gets the standing answer.
  _backend.QueueAnswer(Rpc::FindMe, Answer::Never());
  EXPECT_EQ(FindMe(200ms).error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
  country::FindMeResponse reply;
  reply.set_country("DE");
  _backend.Reply(Rpc::FindMe, reply);
  // Clearing the local message after scripting it shows that the backend keeps a copy of its own;
  // the DE seen below can only have come over the wire.
  reply.Clear();
  ASSERT_TRUE(FindMe(Guard, &reply).ok());
  EXPECT_EQ(reply.country(), "DE");
}

TEST_F(BackendTest, OnlyClientsTrustingTheRootForLoopbackNamesGetThrough) {
  const std::string untrusted = TestCertificates::GenerateUntrustedRoot().certificatePem;
  const std::string ownRoot = _backend.RootCertificatePem();
  struct Case {
    const char* label;
    Trust trust;
    grpc::StatusCode expected;
  };
  const Case cases[] = {
      {"own root, address 127.0.0.1", {ownRoot, {}}, grpc::StatusCode::OK},
      {"own root, name localhost", {ownRoot, "localhost"}, grpc::StatusCode::OK},
      {"untrusted root", {untrusted, {}}, grpc::StatusCode::UNAVAILABLE},
      {"root of another set", {TestCertificates::Generate().RootCertificatePem(), {}}, grpc::StatusCode::UNAVAILABLE},
      {"own root, a name the certificate lacks", {ownRoot, "config.example.com"}, grpc::StatusCode::UNAVAILABLE},
  };
  // Counts the calls that should have got through so far. It is 1 and then 2 after the first two
  // rows and stays at 2 for the three refused ones, so a refused client that still reached the
  // service would raise the backend's count above it.
  std::size_t admitted = 0;
  for (const Case& c : cases) {
    // Each row needs its own channel, since trust is fixed when a channel is made. The call does
    // not wait for readiness, so a failed handshake shows as UNAVAILABLE and not as a deadline
    // that ran out.
    auto stub = country::CountryService::NewStub(Channel(c.trust));
    grpc::ClientContext context;
    Deadline(context, Guard);
    country::FindMeResponse reply;
    EXPECT_EQ(stub->FindMe(&context, country::FindMeRequest(), &reply).error_code(), c.expected) << c.label;
    if (c.expected == grpc::StatusCode::OK) ++admitted;
    // A refused handshake never becomes a call.
    EXPECT_EQ(_backend.CallCount(Rpc::FindMe), admitted) << c.label;
  }
}

TEST_F(BackendTest, RecordsCarryMetadataDeadlineArrivalAndPeer) {
  std::vector<std::string> observed;
  // The observer writes to a local of this test, so no call may arrive after the body ends. Calls
  // without the key are entered as \"-\", which keeps one entry for each call.
  _backend.SetCallObserver([&observed](const Tools::RecordedCall& call) {
    observed.push_back(call.Metadata("x-cupduel-test").value_or("-"));
  });
  auto stub = cfg::services::ConfigService::NewStub(Channel());
  const auto before = std::chrono::steady_clock::now();

  grpc::ClientContext first;
  first.AddMetadata("x-cupduel-test", "first");
  // The same key is sent twice on purpose: the record has to keep both values, and in the order
  // they were sent, instead of letting the second replace the first.
  first.AddMetadata("x-cupduel-list", "a");
  first.AddMetadata("x-cupduel-list", "b");
  Deadline(first, 3s);
  cfg::services::GetConfigRequest request;
  request.set_user_id("user-7");
  cfg::resources::Config reply;
  ASSERT_TRUE(stub->Get(&first, request, &reply).ok());

  grpc::ClientContext second;  // no deadline, no metadata of ours
  ASSERT_TRUE(stub->Get(&second, cfg::services::GetConfigRequest(), &reply).ok());

  const auto calls = _backend.Calls(Rpc::ConfigGet);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Request<cfg::services::GetConfigRequest>().user_id(), "user-7");
  // Request checks the type it is asked for against the recorded message and throws on a mismatch,
  // so a test that asks for the wrong type fails loudly.
  EXPECT_THROW(calls[0].Request<analyticspb::Event>(), std::bad_cast);
  EXPECT_EQ(calls[0].Metadata("x-cupduel-test"), "first");
  const auto list = calls[0].metadata.equal_range("x-cupduel-list");
  std::vector<std::string> values;
  for (auto it = list.first; it != list.second; ++it) values.push_back(it->second);
  EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(calls[0].deadline.has_value());
  // The record holds the time left when the call arrived and not a point in time. It has to be
  // above zero and at most the 3 s the client set, since some of that passes on the way.
  EXPECT_GT(*calls[0].deadline, 0us);
  EXPECT_LE(*calls[0].deadline, 3s);
  EXPECT_FALSE(calls[1].deadline.has_value());
  EXPECT_FALSE(calls[1].Metadata("x-cupduel-test").has_value());

  EXPECT_GE(calls[0].arrival, before);
  EXPECT_GE(calls[1].arrival, calls[0].arrival);
  for (const auto& call : calls) EXPECT_NE(call.peer.find("127.0.0.1"), std::string::npos) << call.peer;
  EXPECT_EQ(observed, (std::vector<std::string>{"first", "-"}));

  _backend.ClearCalls();
  EXPECT_TRUE(_backend.Calls().empty());
}

TEST_F(BackendTest, ScriptsOfTheWrongShapeAreRefused) {
  // A reply has to be of the rpc's own type, and the backend checks this when the script is set
  // and not when a call comes in. The mistake then shows at the line that made it, and the same
  // holds for a queued answer.
  EXPECT_THROW(_backend.Reply(Rpc::FindMe, cfg::resources::Config()), std::invalid_argument);
  EXPECT_THROW(_backend.QueueAnswer(Rpc::PostInit, Answer::Reply(gdpr::Nothing())), std::invalid_argument);
  // These two are refused while the answer is being built, before any backend is involved: an
  // error cannot carry OK, and a delay cannot be negative.
  EXPECT_THROW(Answer::Error(grpc::StatusCode::OK, "not an error"), std::invalid_argument);
  EXPECT_THROW(Answer().After(-1ms), std::invalid_argument);
  EXPECT_THROW(_backend.FailTimes(Rpc::Track, -1, grpc::StatusCode::INTERNAL, "x"), std::invalid_argument);
  // The refused scripts left the standing answer alone.
  country::FindMeResponse reply;
  ASSERT_TRUE(FindMe(Guard, &reply).ok());
  EXPECT_EQ(reply.country(), "");
}

TEST_F(BackendTest, ConcurrentCallsAndScriptChangesAreAllRecorded) {
  constexpr int Threads = 6;
  constexpr int PerThread = 8;
  analyticspb::EventResponse accepted;
  accepted.set_success(true);
  _backend.Reply(Rpc::Track, accepted);

  std::vector<std::future<int>> workers;
  for (int t = 0; t < Threads; ++t) {
    // t is captured by value because the loop goes on changing it while the worker runs. Thread
    // and index form the event id, \"0-0\" to \"5-7\", so no two calls share one.
    workers.push_back(std::async(std::launch::async, [this, t] {
      int ok = 0;
      for (int i = 0; i < PerThread; ++i) {
        const grpc::Status status = Track(SampleEvent(std::to_string(t) + "-" + std::to_string(i)));
        if (status.ok())
          ++ok;
        else
          ADD_FAILURE() << "call " << t << "-" << i << ": " << status.error_code() << " " << status.error_message();
      }
      return ok;
    }));
  }
  // Runs alongside the workers: the script is replaced and the records are read while calls add to
  // them. The new reply equals the old one, so whichever a call meets, it has to succeed.
  for (int i = 0; i < 20; ++i) {
    _backend.Reply(Rpc::Track, accepted);
    (void)_backend.Calls(Rpc::Track);
  }
  int succeeded = 0;
  // get() waits for its worker, so all 48 calls have ended before the records are read below.
  for (auto& worker : workers) succeeded += worker.get();
  EXPECT_EQ(succeeded, Threads * PerThread);

  std::set<std::string> ids;
  for (const auto& call : _backend.Calls(Rpc::Track)) ids.insert(call.Request<analyticspb::Event>().id());
  // Counting distinct ids, 6 times 8 making 48, finds both a lost record and one overwritten with
  // the request of another call, which a plain count would miss.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(Threads * PerThread));
}

TEST(VerboseLines, IdsOfPeopleAndDevicesAreMasked) {
  cfg::services::GetConfigRequest config;
  config.set_device_id("0f0e0d0c-0b0a-4908-8706-050403020100");
  config.set_user_id("player-77");
  config.set_game_id("cup-duel");
  config.set_app_bundle_id("com.example.cupduel");
  analyticspb::Events events;
  auto* event = events.add_events();
  event->set_id("event-1");
  event->set_userid("player-77");
  event->mutable_device()->set_deviceid("0f0e0d0c-0b0a-4908-8706-050403020100");
  event->mutable_device()->set_ipaddress("192.0.2.17");
  event->mutable_attribution()->set_adid("aaaa1111-2222-4333-8444-555566667777");
  // Two characters are fewer than the four that stay visible in a longer id, so a mask that just
  // kept the first four would print this one whole.
  events.add_events()->set_userid("ab");
  // The first entry is longer than the four characters that may stay visible, so the masked
  // \"0f0e***\" does not match it. \"ab\" is searched for with its quotes, because the bare
  // letters could also occur inside a field name such as istablet.
  const std::string secrets[] = {"0f0e0d0c-0b0a", "player-77", "192.0.2.17", "aaaa1111-2222", "\"ab\""};
  for (const google::protobuf::Message* message : {static_cast<const google::protobuf::Message*>(&config),
                                                   static_cast<const google::protobuf::Message*>(&events)}) {
    std::string line = Tools::MaskedDebugString(*message);
    SCOPED_TRACE(line);
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    EXPECT_NE(line.find("0f0e***"), std::string::npos);
  }
  std::string line = Tools::MaskedDebugString(config);
  EXPECT_NE(line.find("cup-duel"), std::string::npos) << "ids of the game are not personal";
  EXPECT_NE(line.find("com.example.cupduel"), std::string::npos);
  EXPECT_NE(Tools::MaskedDebugString(events).find("event-1"), std::string::npos);
  EXPECT_EQ(config.device_id(), "0f0e0d0c-0b0a-4908-8706-050403020100") << "the message itself is left alone";
}

TEST(TestBackendPort, AGivenPortIsServedAndNeverShared) {
  // Held by pointer so that it can be destroyed halfway through the test, which frees the port for
  // the second backend.
  auto first = std::make_unique<TestBackend>();
  const int port = first->Port();
  ASSERT_GT(port, 0);

  TestBackend::Options same;
  same.port = port;
  // The first backend is still listening. The refusal does not come by itself: gRPC servers on
  // Linux can share a port through SO_REUSEPORT, and calls would then land on either of the two.
  EXPECT_THROW(TestBackend{same}, std::runtime_error);

  // Copied now, because the first backend is gone by the time the two roots are compared.
  const std::string root = first->RootCertificatePem();
  first.reset();
  TestBackend::Options reuse;
  reuse.port = port;
  reuse.certificates = TestCertificates::Generate();
  TestBackend second(std::move(reuse));
  EXPECT_EQ(second.Port(), port);
  EXPECT_EQ(second.Address(), "127.0.0.1:" + std::to_string(port));
  EXPECT_NE(second.RootCertificatePem(), root);

  TestBackend::Options bad;
  // Port numbers end at 65535. A number out of range is a wrong argument and has a different
  // exception type from a port that is merely taken.
  bad.port = 70000;
  EXPECT_THROW(TestBackend{bad}, std::invalid_argument);
}

TEST_F(BackendTest, SampleAnswersGiveAPlausibleReplyOnEveryRpc) {
  Tools::ScriptSampleAnswers(_backend);
  const auto channel = Channel();
  for (const Rpc rpc : Tools::AllRpcs) {
    SCOPED_TRACE(std::string(Tools::RpcName(rpc)));
    auto reply = NewOf(Tools::ReplyType(rpc));
    const grpc::Status status =
        CallByPath(channel, std::string(Tools::WirePath(rpc)), *NewOf(Tools::RequestType(rpc)), *reply);
    EXPECT_TRUE(status.ok()) << status.error_message();
    // A message type without fields serialises to zero bytes whatever is done with it, so the size
    // check applies only to replies that could carry something.
    const bool emptyByDesign = reply->GetDescriptor()->field_count() == 0;
    if (!emptyByDesign) {
      EXPECT_GT(reply->ByteSizeLong(), 0u);
    }
  }
  const cfg::resources::Config config = Tools::SampleConfig();
  // optin is left unset in the sample on purpose of this check, so a client sees both present and
  // absent sections. The interval of \"45\" below is also what the standalone program has to
  // serve.
  EXPECT_TRUE(config.has_game() && config.has_stepback() && config.has_gdpr());
  EXPECT_FALSE(config.has_optin());
  EXPECT_EQ(config.game().values().at("interstitial_interval_seconds"), "45");
  EXPECT_EQ(config.thresholds_size(), 3);
}

// ---------------------------------------------------------------------------------------------
// The standalone program

#ifdef TEST_BACKEND_PROGRAM

extern "C" char** environ;

TEST(TestBackendProgram, ServesTheSampleAnswersWithItsWrittenRootUntilSigterm) {
  Tools::TemporaryFolder temp;
  const auto certDir = temp.Path() / "certs";

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the write end of the pipe, and the read end is closed
  // because only the parent reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawn takes arguments as non-const char pointers, so each one lives in a string or array
  // of its own until the call has been made.
  std::string program = TEST_BACKEND_PROGRAM;
  std::string certArg = certDir.string();
  char flagCert[] = "--cert-dir";
  char flagPort[] = "--port";
  // Port 0 leaves the choice of a free port to the program, so parallel runs do not collide; the
  // real number has to be read from its first line.
  char zero[] = "0";
  char flagEvents[] = "--events";
  const auto eventsFile = temp.Path() / "events.jsonl";
  std::string eventsArg = eventsFile.string();
  char* argv[] = {program.data(), flagCert, certArg.data(), flagPort, zero, flagEvents, eventsArg.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  // The parent then closes its own write end. If it stayed open, a child that died without
  // printing would never bring the pipe to its end, and the poll below would sit out its whole
  // time.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // The first line names the address; a program that never prints fails the test, not the run.
  pollfd ready{out[0], POLLIN, 0};
  const bool printed = ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(Guard).count())) == 1;
  FILE* lines = ::fdopen(out[0], "r");
  ASSERT_NE(lines, nullptr);
  char buffer[512] = {};
  // fgets is tried only after poll has reported something, as it would otherwise block without
  // limit. If the child has exited silently, poll also returns 1, but fgets finds the end of the
  // pipe and gotLine stays false.
  const bool gotLine = printed && std::fgets(buffer, sizeof buffer, lines) != nullptr;
  const std::string first = buffer;
  const auto at = first.find("127.0.0.1:");
  int port = 0;
  if (at != std::string::npos) port = std::atoi(first.c_str() + at + 10);

  // The results are kept in variables and checked after the child has been stopped. A fatal
  // assertion between here and the signal would leave the test at once with the program still
  // running.
  grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
  std::string interval;
  // Reading the folder right after the first line requires that the program writes its
  // certificates before it announces its address.
  const auto root = TestCertificates::ReadFrom(certDir);
  if (gotLine && port > 0 && root) {
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = root->RootCertificatePem();
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    auto stub = cfg::services::ConfigService::NewStub(
        grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(tls), args));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + Guard);
    cfg::resources::Config reply;
    code = stub->Get(&context, cfg::services::GetConfigRequest(), &reply).error_code();
    if (reply.has_game() && reply.game().values().count("interstitial_interval_seconds"))
      interval = reply.game().values().at("interstitial_interval_seconds");

    // Analytics events are written to the events file, one line each.
    auto tracker = analyticspb::Tracker::NewStub(
        grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(tls), args));
    analyticspb::Event single;
    single.set_id("id-1");
    single.set_type("session_start");
    (*single.mutable_eventdata())["level"] = "3";
    (*single.mutable_eventdata())["house"] = "1";
    (*single.mutable_userproperties())["coins"] = "120";
    analyticspb::Events batch;
    batch.add_events()->set_id("id-2");
    batch.mutable_events(0)->set_type("first_open");
    batch.add_events()->set_id("id-3");
    batch.mutable_events(1)->set_type("level_event");
    // The same batch again, with one new event: only the new one is written.
    analyticspb::Events again = batch;
    // The repeated batch holds id-2, id-3 and id-4. With the single id-1 and the first batch, six
    // events are sent in three calls, and four lines are expected in the file.
    again.add_events()->set_id("id-4");
    again.mutable_events(2)->set_type("level_event");
    for (int rpc = 0; rpc < 3; ++rpc) {
      grpc::ClientContext call;
      call.set_deadline(std::chrono::system_clock::now() + Guard);
      analyticspb::EventResponse accepted;
      auto status = rpc == 0   ? tracker->Track(&call, single, &accepted)
                    : rpc == 1 ? tracker->TrackAll(&call, batch, &accepted)
                               : tracker->TrackAll(&call, again, &accepted);
      EXPECT_TRUE(status.ok() && accepted.success()) << status.error_message();
    }
  }

  ::kill(pid, SIGTERM);
  int status = 0;
  // waitpid can be interrupted by a signal before the child has ended, so it is repeated for
  // EINTR; any other error ends the loop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // The pipe is closed only after the child has ended. Closing it earlier could kill the program
  // with SIGPIPE if it printed while shutting down, and its exit status would be wrong.
  std::fclose(lines);

  EXPECT_TRUE(gotLine);
  EXPECT_GT(port, 0) << first;
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(code, grpc::StatusCode::OK);
  EXPECT_EQ(interval, "45");
  // A process killed by SIGTERM's default action has no exit status and fails WIFEXITED. The
  // program therefore has to catch the signal and finish by itself with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The file is read after the program has ended, so lines still buffered at the signal have been
  // written by then.
  std::ifstream written(eventsFile);
  std::vector<std::string> eventLines;
  for (std::string line; std::getline(written, line);) eventLines.push_back(line);
  // Each event's fields, keys sorted; the repeated ids of the second batch are not written again.
  const std::vector<std::string> expectedLines = {
      R"({"rpc":"Track","id":"id-1","type":"session_start","event_data":{"house":"1","level":"3"},"user_properties":{"coins":"120"}})",
      R"({"rpc":"TrackAll","id":"id-2","type":"first_open","event_data":{},"user_properties":{}})",
      R"({"rpc":"TrackAll","id":"id-3","type":"level_event","event_data":{},"user_properties":{}})",
      R"({"rpc":"TrackAll","id":"id-4","type":"level_event","event_data":{},"user_properties":{}})"};
  EXPECT_EQ(eventLines, expectedLines);

  // A second start reuses the certificates it wrote.
  EXPECT_EQ(TestCertificates::LoadOrCreate(certDir, 24h).ServerCertificatePem(), root->ServerCertificatePem());
}

TEST(TestBackendProgram, RefusesIncompleteCommandLines) {
  // The cases are a missing option, an option without its value, a port above 65535, a port with
  // letters after its digits, which a lenient parser would read as 12, and the option --bind. Each
  // has to end with status 2, apart from the 0 of a normal end.
  const std::vector<std::vector<std::string>> cases = {
      {},  // no --cert-dir
      {"--cert-dir"},
      {"--cert-dir", "/nonexistent-never-used", "--port", "99999"},
      {"--cert-dir", "/nonexistent-never-used", "--port", "12ab"},
      {"--cert-dir", "/nonexistent-never-used", "--bind", "0.0.0.0"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> strings = {TEST_BACKEND_PROGRAM};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once strings is complete, since adding another element could
    // move the strings and leave argv pointing at freed memory. The list has to end with a null
    // pointer.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's complaints are expected here and would only clutter the test output; the exit
    // status is what counts.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, strings[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << strings.size() << " arguments, status " << status;
  }
  // The command line has to be refused as a whole before anything is done with it: a valid
  // --cert-dir beside a bad port must not leave a folder behind.
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-never-used"));
}

TEST(TestBackendProgram, HelpPrintsTheUsageAndExitsZero) {
  std::string out;
  // popen runs the command through a shell, which joins standard error to the pipe, so the usage
  // text is found whichever stream it is printed to.
  FILE* p = popen((std::string(TEST_BACKEND_PROGRAM) + " --help 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  // pclose waits for the command and returns a status in the form of waitpid, so the same macros
  // apply. The output has been read to its end before this, so the program is not cut off while
  // printing.
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const char* text : {"usage: test_backend", "--cert-dir DIR", "--events FILE", "Exit status"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

#endif

}  // namespace
