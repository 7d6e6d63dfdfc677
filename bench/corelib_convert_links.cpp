// Converting a 10,000-link subscription body (Base64, mixed protocols) into outbounds, through
// the core library's envelope as the application calls it.

#include "base64.h"
#include "invoke.h"
#include "json_input.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string subscriptionBody(int links) {
  const char* const kTemplates[] = {
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@node{}.example.com:443?encryption=none&flow=xtls-rprx-vision&"
      "security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba8&"
      "type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Node%20{}",
      "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@node{}.example.com:8443?encryption=auto&type=ws&path=%2Fws&"
      "host=cdn.example.com&security=tls&sni=cdn.example.com#ws%20{}",
      "trojan://password{}@node{}.example.com:443?type=grpc&serviceName=svc&sni=t.example.org#Trojan%20{}",
      "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@198.51.100.{}:8388#SS%20{}",
      "hysteria2://pw{}@node{}.example.com:443?sni=hy.example.com&obfs=salamander&obfs-password=s#hy{}",
  };
  std::string body;
  for (int i = 0; i < links; ++i) {
    std::string line = kTemplates[i % 5];
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, std::to_string(i % 250));
    body += line + "\n";
  }
  return tovik::corelib::encodeBase64(body);
}

void BM_ConvertSubscriptionBody(benchmark::State& state) {
  using tovik::corelib::Json;
  const std::string request =
      Json{{"apiVersion", 3},
           {"method", "convertShareLinksToXrayJson"},
           {"payload", {{"text", subscriptionBody(static_cast<int>(state.range(0)))}}}}
          .dump(2);
  for (auto _ : state) {
    std::string reply = tovik::corelib::invoke(request);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertSubscriptionBody)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
