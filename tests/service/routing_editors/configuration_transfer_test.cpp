// The transfer document: references by position, manifests in and out, round trips of the
// three kinds, and hostile documents.

#include "service/shared/share/transfer/configuration_transfer_service.h"

#include <gtest/gtest.h>

#include "editors_fixture.h"
#include "service/shared/share/transfer/configuration_references.h"
#include "support/message_of.h"

namespace tovik {
namespace {

using configuration_transfer::GeoDataReferences;
using configuration_transfer::geoDataReferences;
using test::failureOf;
using test::messageOf;
using test::run;

class ConfigurationTransferTest : public test::EditorsTest {
 protected:
  // Both callbacks capture the fixture pointer, so the returned service must not outlive the test
  // that made it. They share one database and one counter, however often this is called.
  ConfigurationTransferService service() {
    PrepareGeoDataImports prepare = [this](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
      ++downloads;
      std::shared_ptr<GeoDataImport> none;
      co_return none;
    };
    ConfigurationTransferService::RowReader reader = [this](QString name) -> QCoro::Task<std::optional<GeoDataData>> {
      co_return co_await GeoDataDao(db()).searchRowByName(name);
    };
    return ConfigurationTransferService(prepare, reader);
  }
  // Rows are stored under the bare name, such as "office", while references and manifests write
  // "office.dat". Both spellings have to meet for an export to find the row.
  void install(const QString& name, const QString& type, const QString& url) {
    run(GeoDataDao(db()).insertRow(GeoDataCompanion::insert(name, type, url, QDateTime::currentDateTime(), 1, 1)));
  }
  // Calls of the download preparer. Tests expect 0 here, because exporting, reading and preparing
  // a document must not fetch anything.
  int downloads = 0;
};

// The type of a file comes from where its reference stands, not from the reference text: the same
// "a.dat" is a domain file under "domain" and an ip file under "ip". Each case holds a single
// reference, so the result must be a list with exactly one file and one type.
TEST(ConfigurationReferencesTest, EveryPositionGivesItsType) {
  using T = GeoDataType;
  struct Case {
    const char* position;
    Json configuration;
    GeoDataType type;
  };
  // Gives "ext:a.dat:list" for "a.dat". It returns std::string rather than const char* so that the
  // "!" of the ip case can be put in front with +.
  const auto ref = [](const char* file) { return std::string("ext:") + file + ":list"; };
  // The nested braces follow the JSON library's rule: a list made up of pairs that start with a
  // string becomes an object, and other lists become arrays. {ref("a.dat")} is therefore an array
  // of one text, while the "rule ip" case passes a bare text and shows that both forms are read,
  // as well as the leading "!" of a negated entry.
  const std::vector<Case> cases = {
      {"rule domain", {{"routing", {{"rules", {{{"domain", {ref("a.dat")}}}}}}}}, T::domain},
      {"rule ip", {{"routing", {{"rules", {{{"ip", "!" + ref("a.dat")}}}}}}}, T::ip},
      {"rule sourceIP", {{"routing", {{"rules", {{{"sourceIP", {ref("a.dat")}}}}}}}}, T::ip},
      {"rule source", {{"routing", {{"rules", {{{"source", {ref("a.dat")}}}}}}}}, T::ip},
      {"rule localIP", {{"routing", {{"rules", {{{"localIP", {ref("a.dat")}}}}}}}}, T::ip},
      {"hosts key", {{"dns", {{"hosts", {{ref("a.dat"), "127.0.0.1"}}}}}}, T::domain},
      {"server domains", {{"dns", {{"servers", {{{"domains", {ref("a.dat")}}}}}}}}, T::domain},
      {"server expectedIPs", {{"dns", {{"servers", {{{"expectedIPs", {ref("a.dat")}}}}}}}}, T::ip},
      {"server expectIPs", {{"dns", {{"servers", {{{"expectIPs", {ref("a.dat")}}}}}}}}, T::ip},
      {"server unexpectedIPs", {{"dns", {{"servers", {{{"unexpectedIPs", {ref("a.dat")}}}}}}}}, T::ip},
      {"sniffing domainsExcluded", {{"inbounds", {{{"sniffing", {{"domainsExcluded", {ref("a.dat")}}}}}}}}, T::domain},
      {"sniffing ipsExcluded", {{"inbounds", {{{"sniffing", {{"ipsExcluded", {ref("a.dat")}}}}}}}}, T::ip},
      {"dns outbound rule",
       {{"outbounds", {{{"protocol", "dns"}, {"settings", {{"rules", {{{"domain", {ref("a.dat")}}}}}}}}}}},
       T::domain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geoDataReferences(c.configuration), (GeoDataReferences{{"a.dat", c.type}})) << c.position;
  }
  // Each part is passed over for its own reason: "geosite:cn" is no file reference, geosite.dat
  // and geoip.dat are not custom files, 7 is not text, a server written as plain text has no
  // lists, the rules sit in an outbound whose protocol is not "dns", and "ext:c.dat:" names no
  // list after the last colon.
  const Json skipped = {
      {"routing", {{"rules", {{{"domain", {"geosite:cn", "ext:geosite.dat:cn", 7}}, {"ip", "ext:geoip.dat:cn"}}}}}},
      {"dns", {{"servers", {"8.8.8.8"}}}},
      {"outbounds", {{{"protocol", "freedom"}, {"settings", {{"rules", {{{"domain", {ref("b.dat")}}}}}}}}}},
      {"inbounds", {{{"sniffing", {{"ipsExcluded", "ext:c.dat:"}}}}}},
  };
  EXPECT_TRUE(geoDataReferences(skipped).empty());
  // "sourceIP" wins over "source".
  EXPECT_EQ(geoDataReferences({{"routing", {{"rules", {{{"sourceIP", ref("x.dat")}, {"source", ref("y.dat")}}}}}}}),
            (GeoDataReferences{{"x.dat", GeoDataType::ip}}));
}

// Both problems are thrown while the references are collected, so a caller gets no partial list.
TEST(ConfigurationReferencesTest, ConflictingAndPathLikeFilesAreRefused) {
  // The "!" does not hide the file name: the rule makes corp.dat an ip file, then the server's
  // "domains" asks for it as a domain file. One file holds one kind of data, so the second use is
  // an error and not a second entry.
  const Json twoTypes = {{"routing", {{"rules", {{{"ip", {"!ext:corp.dat:lan"}}}}}}},
                         {"dns", {{"servers", {{{"domains", {"ext:corp.dat:names"}}}}}}}};
  EXPECT_EQ(messageOf([&] { geoDataReferences(twoTypes); }), "A Geodata file cannot have two types");
  // A parent folder, a subfolder, a device name that Windows reserves, and a leading space. These
  // texts have the shape of a reference, which is why they are refused loudly instead of being
  // skipped as ordinary text.
  for (const char* file : {"../evil.dat", "a/b.dat", "con.dat", " spaced.dat"}) {
    const Json document = {{"routing", {{"rules", {{{"domain", {std::string("ext:") + file + ":x"}}}}}}}};
    EXPECT_EQ(messageOf([&] { geoDataReferences(document); }), "Invalid custom Geodata filename") << file;
  }
}

// A text that misses the shape is silently treated as something other than a file reference, so
// the result is an empty list and not an error. That differs from a well-shaped reference with a
// bad file name, which throws.
TEST(ConfigurationReferencesTest, OnlyTextsOfTheReferenceShapeNameAFile) {
  struct Case {
    const char* text;
    const char* file;  // none: not a reference
  };
  // The file name runs to a ".dat" that a colon follows, so "ext:a.dat.dat:x" gives "a.dat.dat",
  // and whatever comes after that colon belongs to the list name, as in "x:y". The prefix and the
  // extension are case-sensitive, there must be something before ".dat" and after the colon, and a
  // line break in the list name spoils the match.
  const Case cases[] = {
      {"ext:a.dat:list", "a.dat"},      {"ext:a.dat:x:y", "a.dat"},  {"ext:a.b.dat:x", "a.b.dat"},
      {"ext:a.dat.dat:x", "a.dat.dat"}, {"ext:.dat:x", nullptr},     {"ext:a.dat:", nullptr},
      {"ext:a.dat", nullptr},           {"ext:a.DAT:x", nullptr},    {"EXT:a.dat:x", nullptr},
      {"ext::a.dat:x", nullptr},        {"ext:a.dat:x\ny", nullptr}, {"ext:a.dat:x\r", nullptr},
      {" ext:a.dat:x", nullptr},        {"ext:a.datx:y", nullptr},
  };
  for (const Case& c : cases) {
    const Json document = {{"routing", {{"rules", {{{"domain", {c.text}}}}}}}};
    const GeoDataReferences expected = c.file ? GeoDataReferences{{c.file, GeoDataType::domain}} : GeoDataReferences{};
    EXPECT_EQ(geoDataReferences(document), expected) << c.text;
  }
}

// A document may name very many routing-data files; reading it looks each name up instead of
// walking every name met so far (which took minutes for this one).
TEST(ConfigurationReferencesTest, ADocumentNamingAHundredThousandFilesReadsEveryReference) {
  constexpr int kFiles = 100'000;
  const auto file = [](int i) { return "f" + std::to_string(i) + ".dat"; };
  Json domains = Json::array();
  Json ips = Json::array();
  Json assets = Json::array();
  // Even numbers become domain references and odd ones ip references, so the expected type of a
  // file can be worked out from its number. The manifest lists them in plain number order, with
  // the two types alternating.
  for (int i = 0; i < kFiles; ++i) {
    (i % 2 == 0 ? domains : ips).push_back("ext:" + file(i) + ":list");
    assets.push_back(Json{{"file", file(i)}, {"url", "https://data.example/" + file(i)}});
  }
  // Each file named once more: the repeats are found, not added again.
  domains.push_back("ext:" + file(0) + ":other");
  const Json document = {
      {"name", "Many"},
      {"routing",
       {{"rules", {{{"domain", domains}, {"outboundTag", "direct"}}, {{"ip", ips}, {"outboundTag", "direct"}}}}}},
      {"geodata", {{"assets", assets}}}};
  const ConfigurationContent content = ConfigurationTransferService::read(document.dump(), ConfigurationKind::raw);
  // The document makes 100,001 references to 100,000 files: f0.dat is named with the lists "list"
  // and "other" but counts once.
  ASSERT_EQ(content.inputs.size(), std::size_t(kFiles));
  // The inputs follow the manifest's order, not the order of the references. The rules name
  // f0.dat, f2.dat and the other even files first, so by reference order position 1 would hold
  // f2.dat; the check expects f1.dat there.
  for (int i : {0, 1, 4'567, kFiles - 1}) {
    EXPECT_EQ(content.inputs[i].file, file(i));
    EXPECT_EQ(content.inputs[i].type, i % 2 == 0 ? GeoDataType::domain : GeoDataType::ip);
    EXPECT_EQ(content.inputs[i].url, "https://data.example/" + file(i));
  }
  // A file listed twice in the manifest is still refused.
  Json twice = document;
  twice["geodata"]["assets"].push_back(assets[kFiles / 2]);
  // The added entry is a second f50000.dat. The first one already serves the reference, so the
  // repeat gets the same message as a file that nothing refers to.
  EXPECT_EQ(messageOf([&] { ConfigurationTransferService::read(twice.dump(), ConfigurationKind::raw); }),
            "Geodata manifest contains an unused file");
}

TEST_F(ConfigurationTransferTest, RawExportsKeepTextOrAddTheManifest) {
  ConfigurationTransferService transfer = service();
  // The double spaces and the blank line would be lost if the text were parsed and written out
  // again, so an equal result shows that the export returned the text itself. This holds because
  // no manifest is needed and the name given, once trimmed, is the one already in the text.
  const std::string plain = "{\n  \"name\" :  \"Mine\",\n\n  \"outbounds\": []\n}";
  EXPECT_EQ(run(transfer.exportJson({}, ConfigurationKind::raw, " Mine ", plain)), plain);

  const std::string referencing =
      R"({"routing": {"rules": [{"domain": ["ext:office.dat:corp", "geosite:cn"], "outboundTag": "direct"}]}})";
  // No row for office.dat exists yet. Without a known address the manifest cannot be written, so
  // the export fails instead of producing a document the receiver could not complete.
  EXPECT_EQ(failureOf(transfer.exportJson({}, ConfigurationKind::raw, "Mine", referencing)),
            "Referenced Geodata is unavailable");
  // The row now exists but with the wrong type: the rule uses the file under "domain" while the
  // row says ip. A matching name alone is not enough.
  install(QStringLiteral("office"), QStringLiteral("ip"), QStringLiteral("https://127.0.0.1/office.dat"));
  EXPECT_EQ(failureOf(transfer.exportJson({}, ConfigurationKind::raw, "Mine", referencing)),
            "Referenced Geodata is unavailable");
  // Changing the row in place and exporting through the same service shows that rows are read
  // again for each export.
  exec(QStringLiteral("UPDATE geo_data SET type = 'domain' WHERE name = 'office'"));
  const Json exported = parseJson(run(transfer.exportJson({}, ConfigurationKind::raw, "Mine", referencing)));
  EXPECT_EQ(exported.at("name"), "Mine");
  // The entry carries the file and its address but no type, since the reader derives the type from
  // the position of the reference. "geosite:cn" adds no entry.
  EXPECT_EQ(exported.at("geodata"),
            Json::parse(R"({"assets": [{"file": "office.dat", "url": "https://127.0.0.1/office.dat"}]})"));
  EXPECT_EQ(run(transfer.sharingDataCount(referencing, {})), 1u);
  EXPECT_EQ(failureOf(transfer.sharingDataCount("[]", {})), "Configuration must be an object");
  // The parser's wording is left open; what matters is that cut-off text ends in an error.
  EXPECT_NE(failureOf(transfer.sharingDataCount("{\"routing\": ", {})), "no error");
  // A known source wins over the installed row.
  const GeoDataInput known{"office.dat", GeoDataType::domain, "https://127.0.0.1/mirror.dat"};
  const Json mirrored = parseJson(run(transfer.exportJson({known}, ConfigurationKind::raw, "Mine", referencing)));
  EXPECT_EQ(mirrored.at("geodata").at("assets").at(0).at("url"), "https://127.0.0.1/mirror.dat");
}

// Exports a text, reads the result back and compares it with what went in, once for each kind. The
// text has no name and no manifest of its own; the export adds both and the read takes both out
// again.
TEST_F(ConfigurationTransferTest, EachKindSurvivesARoundTrip) {
  install(QStringLiteral("office"), QStringLiteral("domain"), QStringLiteral("https://127.0.0.1/office.dat"));
  ConfigurationTransferService transfer = service();
  const std::string rule = R"({"domain": ["ext:office.dat:corp"], "outboundTag": "direct"})";
  struct Case {
    ConfigurationKind kind;
    std::string text;
  };
  // The basic custom document has one outbound and the advanced one has two. The raw document
  // needs a real outbound only in the sense that its content is kept as it is.
  const std::vector<Case> cases = {
      {ConfigurationKind::raw, R"({"outbounds": [{"protocol": "freedom"}], "routing": {"rules": [)" + rule + "]}}"},
      {ConfigurationKind::custom, R"({"outbounds": [{}], "routing": {"rules": [)" + rule + "]}}"},
      {ConfigurationKind::customAdvanced, R"({"outbounds": [{}, {}], "routing": {"rules": [)" + rule + "]}}"},
  };
  for (const Case& c : cases) {
    // The trailing spaces of "Office  " are dropped on the way, which is why the name read back is
    // "Office".
    const std::string document = run(transfer.exportJson({}, c.kind, "Office  ", c.text));
    const ConfigurationContent content = ConfigurationTransferService::read(document, c.kind);
    EXPECT_EQ(content.name, "Office");
    EXPECT_EQ(content.inputs,
              (std::vector<GeoDataInput>{{"office.dat", GeoDataType::domain, "https://127.0.0.1/office.dat"}}));
    // A raw document is not turned into a routing profile. Its parsed source must equal the
    // original, which also proves that the added "name" and "geodata" were removed and not left
    // inside.
    if (c.kind == ConfigurationKind::raw) {
      EXPECT_FALSE(content.configuration);
      EXPECT_EQ(content.source.parsed, parseJson(c.text));
    } else {
      // Stops the test here when there is no profile, because the following lines dereference it.
      ASSERT_TRUE(content.configuration);
      EXPECT_EQ(content.configuration->name(), "Office");
      EXPECT_EQ(content.configuration->advanced(), c.kind == ConfigurationKind::customAdvanced);
      // The original text carries no name, so it is passed separately; otherwise the two profiles
      // could not be compared as equal.
      const auto original = ConfigurationTransferService::routingDocument(c.text, c.kind, std::string("Office"));
      EXPECT_EQ(content.configuration->toJson(), original.configuration->toJson());
      // For custom kinds the text is the profile's own encoding, not a copy of the imported
      // document.
      EXPECT_EQ(content.text, content.configuration->encode());
    }
  }
  // Reading only lists the files to fetch; no import was prepared in any of the rounds.
  EXPECT_EQ(downloads, 0);
}

TEST_F(ConfigurationTransferTest, RawManifestsAreChecked) {
  // A fragment without outer braces, so that it can be joined with different manifests. It refers
  // to office.dat as an ip file, which makes that name the one a manifest may list.
  const std::string rules = R"("routing": {"rules": [{"ip": ["ext:office.dat:lan"], "outboundTag": "direct"}]})";
  const auto manifest = [&](const std::string& assets) {
    return "{" + rules + R"(, "name": "N", "geodata": {"assets": )" + assets + "}}";
  };
  struct Case {
    const char* what;
    std::string document;
    std::string failure;
  };
  const std::string asset = R"({"file": "office.dat", "url": "https://127.0.0.1/o.dat"})";
  // Each case breaks one rule and leaves the rest of the document sound, so the message identifies
  // the check that fired. A file the rules do not name and a file listed twice share one message;
  // wrong JSON types for the list or the address share another.
  const std::vector<Case> cases = {
      {"unused file", manifest(R"([{"file": "other.dat", "url": "https://127.0.0.1/o.dat"}])"),
       "Geodata manifest contains an unused file"},
      {"listed twice", manifest("[" + asset + ", " + asset + "]"), "Geodata manifest contains an unused file"},
      {"not a list", "{" + rules + R"(, "geodata": {"assets": {}}})", "Invalid Geodata manifest"},
      {"url not text", manifest(R"([{"file": "office.dat", "url": 1}])"), "Invalid Geodata manifest"},
      {"plain http", manifest(R"([{"file": "office.dat", "url": "http://127.0.0.1/o.dat"}])"),
       "An HTTPS Geodata URL is required"},
      {"array root", "[1, 2]", "Configuration must be an object"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf([&] { ConfigurationTransferService::read(c.document, ConfigurationKind::raw); }), c.failure)
        << c.what;
  }
  const ConfigurationContent named =
      ConfigurationTransferService::read(R"({"name": "Only name", "outbounds": []})", ConfigurationKind::raw);
  EXPECT_EQ(named.name, "Only name");
  EXPECT_TRUE(named.inputs.empty());
  // Taking out the name forces the document to be written again, with an indent of two spaces.
  EXPECT_EQ(named.text, "{\n  \"outbounds\": []\n}");
  const std::string untouched = "{ \"outbounds\" : [ ] }";
  // With neither a name nor a manifest to remove, the text comes back byte for byte, odd spacing
  // included.
  EXPECT_EQ(ConfigurationTransferService::read(untouched, ConfigurationKind::raw).text, untouched);
}

TEST_F(ConfigurationTransferTest, HostileDocumentsAreRefusedWithAClearError) {
  // 200,000 bytes in total, far below the size limit, so it has to be the nesting depth that gets
  // refused.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  std::string large = R"({"pad": ")";
  // Fills the document to exactly the limit. The opening {"pad": " takes 9 bytes and the closing
  // quote and brace take 2, so the padding is the limit minus 11, the same number that is checked
  // on the parsed value below.
  large += std::string(kMaxTransferDocumentBytes - large.size() - 2, 'a') + "\"}";
  ASSERT_EQ(large.size(), kMaxTransferDocumentBytes);
  struct Case {
    const char* what;
    std::string text;
    ConfigurationKind kind;
    std::string failure;
  };
  // Some cases also fix the order or basis of the checks. The extra space after the large document
  // keeps it valid JSON, so only its untrimmed size can refuse it. "../x.dat" is unused as well as
  // path-like, yet the file name message comes first. In the backslash case JSON unescapes the
  // text to "..\x.dat" before the name is judged.
  const std::vector<Case> cases = {
      {"blank", " \n\t ", ConfigurationKind::raw, "Invalid configuration size"},
      {"one byte over 16 MiB", large + " ", ConfigurationKind::raw, "Invalid configuration size"},
      {"path-like manifest file",
       R"({"outbounds": [{}], "geodata": {"assets": [{"file": "../x.dat", "url": "https://127.0.0.1/x"}]}})",
       ConfigurationKind::custom, "Invalid custom Geodata filename"},
      {"path-like reference", R"({"routing": {"rules": [{"domain": ["ext:..\\x.dat:a"]}]}})", ConfigurationKind::raw,
       "Invalid custom Geodata filename"},
      {"unused custom asset",
       R"({"outbounds": [{}], "geodata": {"assets": [{"file": "x.dat", "url": "https://127.0.0.1/x"}]}})",
       ConfigurationKind::custom, "Geodata manifest contains an unused file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf([&] { ConfigurationTransferService::read(c.text, c.kind); }), c.failure) << c.what;
  }
  // Caught by type instead of through messageOf, because the point is that the error carries a
  // position in the text. An exception of another type would escape and fail the test.
  try {
    ConfigurationTransferService::read(deep, ConfigurationKind::raw);
    FAIL() << "deep nesting accepted";
  } catch (const JsonDiagnostic& diagnostic) {
    EXPECT_TRUE(diagnostic.offset().has_value());
  }
  // A document of exactly the limit is accepted, so the limit is inclusive. get_ref reads the size
  // without copying the text.
  EXPECT_EQ(ConfigurationTransferService::read(large, ConfigurationKind::raw)
                .source.parsed.at("pad")
                .get_ref<const std::string&>()
                .size(),
            kMaxTransferDocumentBytes - 11);
  // The raw kind has no routing profile to build, so even an empty object is refused with this
  // message.
  EXPECT_EQ(messageOf([] {
              ConfigurationTransferService::routingDocumentFromJson(Json::object(), ConfigurationKind::raw,
                                                                    std::nullopt);
            }),
            "Expected Custom routing");
}

// A document without a manifest still goes through the whole draft path: prepare, then save with a
// writer. There is simply no import behind it.
TEST_F(ConfigurationTransferTest, ADraftWithoutSourcesCommitsNothingExtra) {
  ConfigurationTransferService transfer = service();
  const ConfigurationContent content =
      ConfigurationTransferService::read(R"({"outbounds": [{}], "name": "Plain"})", ConfigurationKind::custom);
  std::shared_ptr<ConfigurationImportDraft> draft = run(transfer.prepare(content));
  EXPECT_FALSE(draft->import());
  int writes = 0;
  // Plays the part of an editor: it receives a commit that stores the import's rows and runs it
  // inside its own transaction. With no import the commit must still be callable and do nothing to
  // the table.
  auto writer = [this, &writes](GeoDataRowWriter commit) -> QCoro::Task<void> {
    ++writes;
    auto body = [commit](Transaction& tx) -> QCoro::Task<void> { co_await commit(tx); };
    co_await db().transaction(std::move(body));
  };
  run(draft->save(writer));
  // The writer runs exactly once even without sources; otherwise the configuration itself would
  // not be saved, or would be saved twice.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(downloads, 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM geo_data WHERE id > 0")), 0);
}

}  // namespace
}  // namespace tovik
