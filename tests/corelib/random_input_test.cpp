// Random and mangled inputs for everything that reads outside text: each must give a
// result or a CoreError, never a crash, a hang or another exception (run under sanitizers).

#include "age_decrypt.h"
#include "base64.h"
#include "config_validator.h"
#include "core_error.h"
#include "geo_data_counter.h"
#include "invoke.h"
#include "share_link.h"
#include "subscription_text.h"

#include <gtest/gtest.h>

#include <random>

namespace tovik::corelib {
namespace {

const char* const kSeeds[] = {
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::1]:443?encryption=none&flow=xtls-rprx-vision&"
    "security=reality&sni=a.example&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6b&type=grpc&"
    "serviceName=s#%F0%9F%87%A9",
    "vmess://eyJhZGQiOiJ2LmV4YW1wbGUiLCJwb3J0Ijo0NDMsImlkIjoiYSIsIm5ldCI6ImtjcCIsInR5cGUiOiJkdGxzIn0=",
    "ss://YWVzLTI1Ni1nY206cGFzc3dvcmRAMTk4LjUxLjEwMC43OjgzODg#old",
    "trojan://p%40ss@h.example:443?type=xhttp&extra=%7B%22a%22%3A%5B1%5D%7D",
    "hysteria2://pw@h.example:443?obfs=salamander&obfs-password=x",
    "wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2Bhd2rYUIgJBgB3fBmk%3D@h.example:1?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2&reserved=AQID",
    "socks://dXNlcjpwYXNz@127.0.0.1:1080",
    R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"a","port":1,"users":[{"id":"x","encryption":"none"}]}]}}],"routing":{"rules":[{"port":"1-2","outboundTag":"x"}]},"dns":{"servers":["https://a/b"]}})",
};

const char kAlphabet[] = "%:/@?#&=[]{}\",.+-_0123456789abcdefABCDEF \n\r\t\\\x01\xc3\xa9\xff";

std::string mutate(std::string text, std::mt19937& random) {
  std::uniform_int_distribution<int> ops(0, 3);
  int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    std::size_t at = random() % text.size();
    char c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    switch (ops(random)) {
      case 0: text[at] = c; break;
      case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
      case 2: text.erase(at, 1 + random() % 8); break;
      default: text = text.substr(0, at); break;
    }
  }
  return text;
}

template <typename Fn>
void survives(const std::string& input, Fn fn) {
  try {
    fn(input);
  } catch (const CoreError&) {
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected " << error.what() << " for " << input;
  }
}

TEST(RandomInput, ReadersNeverCrash) {
  std::mt19937 random(20261214);  // fixed seed: failures reproduce
  for (int round = 0; round < 3000; ++round) {
    const std::string seed = kSeeds[round % std::size(kSeeds)];
    const std::string input = mutate(seed, random);
    survives(input, [](const std::string& s) {
      Json outbound = parseShareLink(s);
      survives(outbound.dump(), [&](const std::string&) { parseShareLink(writeShareLink(outbound)); });
    });
    survives(input, [](const std::string& s) { convertShareText(s, std::nullopt); });
    survives(encodeBase64(input), [](const std::string& s) { decodeSubscriptionText(s, std::nullopt); });
    survives(input, [](const std::string& s) { validateXrayConfigText(s); });
    survives(input, [](const std::string& s) { convertXrayJsonToLinks(s); });
    survives(input, [](const std::string& s) { countGeoList(s); });
  }
}

TEST(RandomInput, EnvelopesAlwaysAnswerWithAnEnvelope) {
  std::mt19937 random(7);
  const std::string seed =
      R"({"apiVersion":3,"method":"convertShareLinksToXrayJson","payload":{"text":"trojan://pw@h:1","age":{"secretKey":"k"}}})";
  for (int round = 0; round < 2000; ++round) {
    std::string reply = invoke(mutate(seed, random));
    Json parsed = Json::parse(reply);
    ASSERT_TRUE(parsed["success"].is_boolean()) << reply;
    ASSERT_TRUE(parsed["error"].is_string()) << reply;
  }
}

TEST(RandomInput, MangledAgeFilesAreRejected) {
  AgeKeyPair pair = generateAgeKeyPair();
  const std::string header = "age-encryption.org/v1\n-> X25519 " + std::string(43, 'A') + "\n" + std::string(43, 'B') +
                             "\n--- " + std::string(43, 'C') + "\n" + std::string(40, '\x07');
  std::mt19937 random(99);
  for (int round = 0; round < 2000; ++round) {
    std::string input = mutate(header, random);
    survives(input, [&](const std::string& s) { decryptAge(s, pair.secretKey); });
    survives(input, [&](const std::string& s) {
      decryptAge("-----BEGIN AGE ENCRYPTED FILE-----\n" + encodeBase64(s) + "\n-----END AGE ENCRYPTED FILE-----",
                 pair.secretKey);
    });
  }
}

TEST(RandomInput, HugeAndDeepInputs) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_NE(validateXrayConfigText(deep).find("nesting"), std::string::npos);
  EXPECT_THROW(convertShareText(deep, std::nullopt), CoreError);
  EXPECT_FALSE(Json::parse(invoke(std::string(17u * 1024 * 1024, ' ')))["success"].get<bool>());
  std::string longLine = "vless://" + std::string(1 << 20, 'a') + "@h:1";
  survives(longLine, [](const std::string& s) { parseShareLink(s); });
}

// The shapes that made depth-checked parsing slow or deep: a long list of small objects reads in
// full, brackets inside strings do not count as nesting, and one level too many is refused.
TEST(RandomInput, HostileJsonShapes) {
  std::string list = "[";
  for (int i = 0; i < 50000; ++i) list += i ? ",{\"protocol\":\"vless\"}" : "{\"protocol\":\"vless\"}";
  list += "]";
  EXPECT_EQ(convertShareText(list, std::nullopt).size(), 50000u);

  const std::string bracketsInTag = "[{\"protocol\":\"vless\",\"tag\":\"" + std::string(3000, '[') + "\\\"{\"}]";
  const Json one = convertShareText(bracketsInTag, std::nullopt);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["tag"], std::string(3000, '[') + "\"{");

  const std::string atLimit = std::string(512, '[') + std::string(512, ']');
  const std::string beyond = std::string(513, '[') + std::string(513, ']');
  EXPECT_NO_THROW(parseInputJson(atLimit));
  try {
    parseInputJson(beyond, "invalid JSON");
    ADD_FAILURE() << "accepted";
  } catch (const CoreError& error) {
    EXPECT_NE(std::string(error.what()).find("nesting deeper than 512"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tovik::corelib
