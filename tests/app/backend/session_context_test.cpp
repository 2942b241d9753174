/*
 * Checks the JSON that a session context gives, first for the installation alone and then with a
 * processor added. SessionContextService::load collects version, platform and device name, and
 * withProcessor returns a copy that also holds the processor's details. The tests fix the order of
 * the keys as well as the values, and expect fields without a value to be left out.
 */
#include <QSysInfo>

#include "backend_fixture.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/models/processor_identity.h"
#include "services/session_context.h"

namespace quorvalen {
namespace {

class SessionContextTest : public BackendFixture {
protected:
    // A failed load is reported here and gives an empty context, so the test goes on without
    // reading an empty optional.
    SessionContext load() {
        auto loading = run(SessionContextService::load());
        EXPECT_TRUE(finish(loading));
        EXPECT_TRUE(loading->value) << errorOf(*loading);
        return loading->value.value_or(SessionContext{});
    }
};

TEST_F(SessionContextTest, WithoutAProcessorItDescribesTheInstallationOnly) {
    setInstalled("1.4.0", "27");
    const nlohmann::ordered_json json = load().toJson();
    // ordered_json keeps the order of writing, so this compares the order as well as the set, and
    // shows that there is no processor key.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "platform", "deviceModel"}));
    // Version and build are joined with a plus sign: 1.4.0 and 27 give 1.4.0+27.
    EXPECT_EQ(json["appVersion"], "1.4.0+27");
    EXPECT_EQ(json["platform"], "windows");
    EXPECT_EQ(json["deviceModel"], QSysInfo::prettyProductName().toStdString());

    // The error of the package source comes out of load itself; no partly filled context is
    // returned.
    setPackageInfoSource([]() -> PackageInfo { throw std::runtime_error("no package"); });
    auto failing = run(SessionContextService::load());
    ASSERT_TRUE(finish(failing));
    EXPECT_EQ(errorOf(*failing), "no package");
}

TEST_F(SessionContextTest, AProcessorWritesWhatItsIdentityAndEqualizerGave) {
    const SessionContext installation = load();
    const std::vector<int> bands(InputEqualizerLayout::standard().bandsHz());
    // One gain per band, so both lists have the same length.
    const std::vector<int> gains(bands.size(), -15);
    // The third field is empty and gives no key, so the processor has the four keys listed below
    // and no null among them.
    const ProcessorIdentity identity{"AA:BB", QString("LUM-8"), std::nullopt, QString("2.1")};
    const SessionContext session =
        installation.withProcessor(ProcessorContext::fromIdentity(identity, InputEqualizerContext{bands, gains}));
    const nlohmann::ordered_json json = session.toJson();
    EXPECT_EQ(json["appVersion"], installation.toJson()["appVersion"]);
    const nlohmann::ordered_json& processor = json["processor"];
    std::vector<std::string> keys;
    for (auto it = processor.begin(); it != processor.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"bleId", "model", "firmware", "inputEqualizer"}));
    EXPECT_EQ(processor["bleId"], "AA:BB");
    EXPECT_EQ(processor["inputEqualizer"]["bandsHz"], bands);
    EXPECT_EQ(processor["inputEqualizer"]["gainsTenths"], gains);
    EXPECT_EQ(processor["inputEqualizer"].begin().key(), "bandsHz");

    // With nothing but the first field set, the result is that one key, without nulls and without
    // an inputEqualizer object.
    const nlohmann::ordered_json bare =
        ProcessorContext::fromIdentity(ProcessorIdentity{"CC", {}, {}, {}}, std::nullopt).toJson();
    EXPECT_EQ(bare.dump(), R"({"bleId":"CC"})");
    EXPECT_FALSE(installation.processor) << "the copy leaves the original as it was";
}

}  // namespace
}  // namespace quorvalen
