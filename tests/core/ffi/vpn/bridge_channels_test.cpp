// The bridge's wire format and calling rules: integers always as 64-bit, enumerations and
// records behind their type bytes, host calls that nothing answers fail with "channel-error",
// and the application-side handlers answer the native side.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/bridge/native/bridge_codec.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "fake_core_backend.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// Taking ints lets the tests write type bytes above 127, such as 139, without a narrowing error;
// the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}
// Type byte 4 followed by eight bytes, lowest first. Only the lowest one is filled, so `v` must
// lie between 0 and 255: int64(3) is 4, 3 and seven zeros.
QByteArray int64(int v) { return bytes({4, v, 0, 0, 0, 0, 0, 0, 0}); }

TEST(BridgeCodec, CommandResultWireForm) {
  const NativeVpnCommandResult result{NativeVpnCommandState::success, VpnStatus::connected, std::nullopt, std::nullopt};
  // Read from the left: the record's type byte 139, a list (12) of 4 fields, the state as type
  // byte 132 with index 0 for success, the status as 129 with index 3 for connected, then a null
  // byte each for the absent permission and message. That makes 25 bytes.
  const QByteArray expected = bytes({139, 12, 4, 132}) + int64(0) + bytes({129}) + int64(3) + bytes({0, 0});
  EXPECT_EQ(BridgeCodec::encode(result), expected);
  EXPECT_EQ(BridgeCodec::decode(expected), BridgeValue(result));

  // The opposite choice of optional fields: no status, but a nested record and a text, so both the
  // absent and the present form of each field are covered.
  const NativeVpnCommandResult full{
      NativeVpnCommandState::failed, std::nullopt,
      PlatformPermissionResult{PlatformPermissionKind::none, PlatformPermissionState::failed, std::nullopt},
      "Bad state: x"};
  EXPECT_EQ(BridgeCodec::decode(BridgeCodec::encode(full)), BridgeValue(full));
  // Standard values round-trip, with a double aligned to eight bytes.
  const BridgeValue mixed = BridgeList{true, 1.5, std::string(300, 'a'), BridgeValue(), BridgeMap{{"k", 7}}};
  EXPECT_EQ(BridgeCodec::decode(BridgeCodec::encode(mixed)), mixed);
}

TEST(BridgeCodec, RefusesBrokenMessages) {
  // Each message breaks one rule. The text announces five bytes and brings one; the last case is
  // already complete after its first byte, so the decoder has to check that nothing is left over.
  const QByteArray cases[] = {
      bytes({139, 12, 1, 0}),     // record without its required state
      bytes({138, 12, 2, 2, 2}),  // enumeration fields of the wrong type
      bytes({129}) + int64(4),    // VpnStatus index out of range
      bytes({7, 5, 'a'}),         // truncated text
      bytes({200}),               // unknown type
      bytes({1, 1}),              // trailing bytes
  };
  for (const QByteArray& message : cases) {
    SCOPED_TRACE(message.toHex().toStdString());
    EXPECT_THROW(BridgeCodec::decode(message), FormatError);
  }
  // Unlike index 4 above, a null in place of the index is accepted, because optional enumerations
  // may arrive in this form.
  EXPECT_TRUE(BridgeCodec::decode(bytes({129, 0})).isNull());  // a null index is a null value
}

TEST(BridgeCodec, RefusesDeepNesting) {
  // Lists of one list each, closed by a null: 15,000 bytes used to overflow the stack.
  const auto lists = [](int levels) {
    QByteArray message;
    // A level costs two bytes, the list type and a count of one, so 7500 levels and the closing
    // null make 15,001 bytes.
    for (int i = 0; i < levels; ++i) message.append(char(12)).append(char(1));
    return message.append(char(0));
  };
  // 31 lists and the null inside them are 32 nested values, the deepest message accepted. One more
  // list makes 33 and is refused.
  EXPECT_NO_THROW(BridgeCodec::decode(lists(31)));
  for (int levels : {32, 7500}) {
    try {
      BridgeCodec::decode(lists(levels));
      ADD_FAILURE() << levels;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid bridge message: nested deeper than 32 levels") << levels;
    }
  }
  // A record's fields count as a level too; an enumeration's index as well.
  QByteArray records;
  // Each round nests a record and its field list, two levels, so 20 rounds reach 40 and pass the
  // limit of 32.
  for (int i = 0; i < 20; ++i) records.append(char(139)).append(char(12)).append(char(1));
  EXPECT_THROW(BridgeCodec::decode(records + bytes({0})), FormatError);
}

TEST(BridgeChannels, HostCallsFollowTheReplyRules) {
  BinaryMessenger messenger;
  try {
    // No handler was registered on this messenger, so the call must fail with an error that names
    // the channel instead of waiting for a reply.
    run(BridgeHostApi(messenger).appleVpnCapabilities());
    ADD_FAILURE() << "a call without a handler succeeded";
  } catch (const NativePlatformError& e) {
    EXPECT_EQ(e.code(), "channel-error");
    EXPECT_EQ(e.message(), "Unable to establish connection on channel: \"" +
                               bridgeChannelName("BridgeHostApi", "appleVpnCapabilities") + "\".");
  }

  const std::string read = bridgeChannelName("AndroidAutomationHostApi", "read");
  // Installs a handler with a fixed reply, replacing the one before it. The reply is captured by
  // value because the parameter is gone by the time the handler runs.
  auto answer = [&](BridgeValue reply) {
    messenger.setMessageHandler(read, [reply](const std::optional<QByteArray>& message) {
      EXPECT_FALSE(message.has_value());  // no arguments: a null message
      return BridgeCodec::encode(reply);
    });
  };
  // Three elements mean an error: code, message and details, in that order.
  answer(BridgeList{"E1", "went wrong", "details"});
  try {
    run(AndroidAutomationHostApi(messenger).read());
    ADD_FAILURE();
  } catch (const NativePlatformError& e) {
    EXPECT_EQ(e.code(), "E1");
    EXPECT_EQ(e.message(), "went wrong");
    EXPECT_EQ(e.details(), "details");
  }
  // A single null is a well-formed reply, but `read` has to return settings, so it becomes a
  // "null-error".
  answer(BridgeList{BridgeValue()});
  try {
    run(AndroidAutomationHostApi(messenger).read());
    ADD_FAILURE();
  } catch (const NativePlatformError& e) {
    EXPECT_EQ(e.code(), "null-error");
  }
  // An empty list is neither a value nor an error for a call that returns something, so it counts
  // as a malformed message.
  answer(BridgeList{});
  EXPECT_THROW(run(AndroidAutomationHostApi(messenger).read()), FormatError);
  answer(BridgeList{AndroidAutomationSettings{true, "t"}});
  EXPECT_EQ(run(AndroidAutomationHostApi(messenger).read()), (AndroidAutomationSettings{true, "t"}));
}

TEST(BridgeChannels, AppApiFeedsTheListener) {
  BinaryMessenger messenger;
  AppBridgeListener listener;
  std::vector<VpnStatus> statuses;
  QObject::connect(&listener, &AppBridgeListener::vpnStatus, [&](VpnStatus s) { statuses.push_back(s); });
  // Registers the application-side handlers on this messenger; `messenger.send` below then plays
  // the native side.
  BridgeAppApi::setUp(listener, messenger);
  const std::string channel = bridgeChannelName("BridgeAppApi", "vpnStatusChanged");

  const auto ok = run(messenger.send(channel, BridgeCodec::encode(BridgeList{VpnStatus::connected})));
  // The empty list is the success reply of a call without a result. It comes back before the
  // listener has delivered anything.
  EXPECT_EQ(ok, BridgeCodec::encode(BridgeList{}));
  // The same status again: repeated reports are not merged, so two entries are expected.
  run(messenger.send(channel, BridgeCodec::encode(BridgeList{VpnStatus::connected})));
  EXPECT_TRUE(statuses.empty());  // delivered in a later turn of the event loop
  QCoreApplication::processEvents();
  EXPECT_EQ(statuses, (std::vector<VpnStatus>{VpnStatus::connected, VpnStatus::connected}));

  // A null where a status is required is answered with an error list, and the sender sees no
  // exception.
  const auto refused = run(messenger.send(channel, BridgeCodec::encode(BridgeList{BridgeValue()})));
  ASSERT_TRUE(refused.has_value());
  const BridgeValue reply = BridgeCodec::decode(*refused);
  ASSERT_TRUE(reply.get<BridgeList>());
  EXPECT_EQ(reply.get<BridgeList>()->at(0), BridgeValue("error"));
  // Gives a wrongly queued delivery the chance to show up before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(statuses.size(), 2u);
}

TEST(AppHostApiVpn, ForwardsToTheNativeCommands) {
  test::TempDir dir;
  auto backend = std::make_shared<test::FakeCoreBackend>();
  // One running pid is enough for the first status query to answer connected.
  backend->running = {5};
  AppBridgeListener listener;
  AppHostApi::Dependencies deps;
  deps.tunFilesDirSource = [path = dir.path()]() -> QCoro::Task<QString> { co_return path; };
  deps.vpnApiFactory = [backend, &listener](const QString& tunFilesDir) {
    return std::make_unique<DesktopCoreVpnApi>(
        backend, DesktopCoreVpnSettings{tunFilesDir, "/opt/TovikCore", std::chrono::milliseconds(0)}, &listener);
  };
  AppHostApi api(deps);
  // Nothing has called `initTunFilesDir` yet: the first command fetches the directory itself and
  // passes it to the factory, as the next check shows.
  EXPECT_EQ(run(api.readVpnStatus()), DesktopCoreVpnApi::commandSuccess(VpnStatus::connected));
  EXPECT_EQ(api.tunFilesDir(), dir.path());
  EXPECT_EQ(run(api.stopVpn()), DesktopCoreVpnApi::commandSuccess(VpnStatus::disconnected));
  EXPECT_EQ(run(api.requestPlatformPermission()), PlatformPermissionResult{});
  EXPECT_TRUE(run(api.getInstalledApps()).empty());
  EXPECT_EQ(run(api.getAppIcon("x")), std::nullopt);

  AppHostApi::Dependencies broken;
  broken.tunFilesDirSource = []() -> QCoro::Task<QString> { co_return QString("relative"); };
  AppHostApi unavailable(broken);
  // The refused directory comes back as a failed result with a failed permission, not as an
  // exception, so callers of `startVpn` have a single form of failure to handle.
  const NativeVpnCommandResult failed = run(unavailable.startVpn());
  EXPECT_EQ(failed.state, NativeVpnCommandState::failed);
  ASSERT_TRUE(failed.permission.has_value());
  EXPECT_EQ(failed.permission->state, PlatformPermissionState::failed);
  EXPECT_EQ(failed.message, "VPN data directory is unavailable");
}

}  // namespace
}  // namespace tovik
