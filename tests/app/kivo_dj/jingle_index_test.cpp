/*
 * Checks the JSON form of the jingle index in both directions, and the value types it is made of.
 * The helpers build index texts from one valid record, so that a case states just the part it
 * changes. Faulty texts go through decodeError and are compared by message; valid ones are
 * decoded, encoded again and compared as exact text. The later tests construct records, buttons
 * and snapshots directly to check the rules their constructors enforce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/bounded_json.h"
#include "screens/kivo_dj/jingles/jingle_index.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

// A valid record object with one field replaced (or removed when the replacement is discarded).
std::string record(const std::string& key = {}, const std::string& value = {}) {
    // The ordered type keeps the keys as written here, which the exact text comparison of the
    // encoded index depends on when it uses these records.
    nlohmann::ordered_json map = parseJson<nlohmann::ordered_json>(
        R"({"id":"u1","name":"Hit","origin":"recorded","file":"user/recorded-u1.wav","durationSeconds":1.5,"createdAt":1700000000123})");
    if (!key.empty()) {
        // The value is JSON text, so a string needs its own quotes: record("id", R"("u2")") sets
        // the id to u2, while record("name", "7") puts a number where a string belongs. With no
        // value, as in record("file"), the key is erased.
        if (value.empty())
            map.erase(key);
        else
            map[key] = parseJson<nlohmann::ordered_json>(value);
    }
    return map.dump();
}

// Pastes raw JSON texts together: jingles is meant to be an array and buttons an object, but
// neither is checked, so a case can pass a broken part. By default the three buttons point at the
// built-in jingles.
std::string index(const std::string& jingles,
                  const std::string& buttons = R"({"sirene":"app:sirene","buzina":"app:buzina","chamada":"app:chamada"})") {
    return R"({"schema":1,"jingles":)" + jingles + R"(,"buttons":)" + buttons + "}";
}

// Turns the outcome of decoding into one comparable string. Only JingleFormatError is caught, so
// another exception type escapes and fails the test. The marker for success matches no expected
// message, so a faulty text that decodes is reported as a mismatch.
QString decodeError(const std::string& text) {
    try {
        decodeJingleIndex(parseJson(text));
    } catch (const JingleFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<decoded>");
}

// A built-in record with a null duration, which stands for a length not known yet and has to
// survive a round trip as null.
const std::string kSiren =
    R"({"id":"app:sirene","name":"kivoJinglesNameSiren","origin":"app","file":"app/sirene.wav","durationSeconds":null,"createdAt":5})";

TEST(JingleIndexTest, ReadFaultsGiveTheFirstFaultsMessage) {
    // The cases follow the path of decoding: schema and version, the two containers, the fields of
    // a record, the record's own construction rules, then identities and duplicates across the
    // catalog. Faults found by the record's constructor carry the prefix "Invalid jingle record:
    // ". The times 1.0 and 1e3 are refused although their values are whole, because JSON numbers
    // written that way parse as floating point.
    const struct {
        std::string text;
        QString message;  // the whole message, or its start when it ends in "…"
    } cases[] = {
        {"[]", "Unknown jingle index schema"},
        {R"({"schema":2,"jingles":[],"buttons":{}})", "Unknown jingle index schema"},
        {R"({"schema":"1","jingles":[],"buttons":{}})", "Unknown jingle index schema"},
        {R"({"schema":1,"appVersion":3,"jingles":[],"buttons":{}})", "Invalid jingle asset version"},
        {R"({"schema":1,"jingles":{},"buttons":{}})", "Invalid jingle catalog"},
        {R"({"schema":1,"jingles":[],"buttons":[]})", "Invalid jingle catalog"},
        {index("[1]"), "Invalid jingle record"},
        {index("[" + record("origin", R"("mic")") + "]"), "Invalid jingle origin or duration"},
        {index("[" + record("durationSeconds", R"("1")") + "]"), "Invalid jingle origin or duration"},
        // origin and duration are tested before the id
        {index(R"([{"id":"","origin":"x","createdAt":1}])"), "Invalid jingle origin or duration"},
        {index("[" + record("id", R"("")") + "]"), "Invalid jingle field: id"},
        {index("[" + record("name", "7") + "]"), "Invalid jingle field: name"},
        {index("[" + record("file") + "]"), "Invalid jingle field: file"},
        {index("[" + record("createdAt", "1.0") + "]"), "Invalid jingle field: createdAt"},
        {index("[" + record("createdAt", "1e3") + "]"), "Invalid jingle field: createdAt"},
        {index("[" + record("createdAt", "8640000000000001") + "]"), "Invalid jingle record: …"},
        {index("[" + record("durationSeconds", "-1") + "]"), "Invalid jingle record: …"},
        {index("[" + record("file", R"("user/a/b.wav")") + "]"),
         R"(Invalid jingle record: Invalid argument (file): expected a file in user/: user/a/b.wav)"},
        {index("[" + record("file", R"("user/")") + "]"), "Invalid jingle record: …"},
        {index("[" + record("file", R"("user/a\\b.wav")") + "]"), "Invalid jingle record: …"},
        {index("[" + record("file", R"("app/x.wav")") + "]"), "Invalid jingle record: …"},
        {index("[" + record("file", R"("user/..")") + "]"), "Invalid jingle record: Invalid argument (file): user/.."},
        {index("[" + record("id", R"("app:sirene")") + "]"), "Invalid built-in jingle identity"},
        {index(R"([{"id":"app:sirene2","name":"S","origin":"app","file":"app/s.wav","createdAt":1}])"),
         "Invalid built-in jingle identity"},
        {index(R"([{"id":"app:sirene","name":"S","origin":"app","file":"user/s.wav","createdAt":1}])"),
         "Invalid jingle record: Invalid argument (file): expected a file in app/: user/s.wav"},
        {index("[" + kSiren + "]", R"({"sirene":"app:sirene","buzina":"","chamada":"app:chamada"})"),
         "Invalid jingle field: buzina"},
        {index("[" + record() + "," + record() + "]"), "Invalid jingle catalog: Duplicate jingle ids"},
    };
    for (const auto& c : cases) {
        const QString message = decodeError(c.text);
        // Chopping one character removes the ellipsis, so "Invalid jingle record: …" accepts a
        // message with that start and leaves the wording after it open.
        if (c.message.endsWith(QStringLiteral("…")))
            EXPECT_TRUE(message.startsWith(c.message.chopped(1))) << c.text << " gave " << message.toStdString();
        else
            EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(JingleIndexTest, ReadsAndWritesBackInTheWrittenKeyOrder) {
    // Three records cover the variants: an integer duration, a real one and null. The button
    // buzina names an id that no record has.
    const std::string text = R"({"schema":1,"appVersion":"2.1.0+41","jingles":[)" + record("durationSeconds", "2") +
                             "," + record("id", R"("u2")") + "," + kSiren +
                             R"(],"buttons":{"sirene":"u1","buzina":"gone","chamada":"app:chamada"}})";
    const JingleIndex read = decodeJingleIndex(parseJson(text));
    ASSERT_EQ(read.snapshot.jingles().size(), 3);
    const JingleRecord& first = read.snapshot.jingles()[0];
    EXPECT_EQ(first.durationSeconds(), 2.0) << "an integer duration reads as a real number";
    // The file holds milliseconds and the record microseconds, so 1700000000123 becomes
    // 1700000000123000.
    EXPECT_EQ(first.createdAt().time_since_epoch().count(), 1700000000123000);
    EXPECT_EQ(read.snapshot.jingles()[2].durationSeconds(), std::nullopt);
    EXPECT_EQ(read.snapshot.buttons().horn, "gone") << "buttons may name ids the catalog lacks";
    EXPECT_EQ(read.appVersion, "2.1.0+41");

    // The text is not a byte copy of the input: the duration read as 2 is a double by now and is
    // written as 2.0. Key order and the null duration stay the same.
    const QByteArray written = encodeJingleIndex(read.snapshot, read.appVersion);
    EXPECT_EQ(written.toStdString(),
              R"({"schema":1,"appVersion":"2.1.0+41","jingles":[)"
              R"({"id":"u1","name":"Hit","origin":"recorded","file":"user/recorded-u1.wav","durationSeconds":2.0,"createdAt":1700000000123},)"
              R"({"id":"u2","name":"Hit","origin":"recorded","file":"user/recorded-u1.wav","durationSeconds":1.5,"createdAt":1700000000123},)"
              R"({"id":"app:sirene","name":"kivoJinglesNameSiren","origin":"app","file":"app/sirene.wav","durationSeconds":null,"createdAt":5}],)"
              R"("buttons":{"sirene":"u1","buzina":"gone","chamada":"app:chamada"}})");
    EXPECT_EQ(decodeJingleIndex(parseJson(written.toStdString())).snapshot, read.snapshot);

    // Without a version the key is left out and not written as null. A default snapshot has no
    // jingles, yet its buttons already name the built-in ones.
    const QByteArray unversioned = encodeJingleIndex(JingleSnapshot(), std::nullopt);
    EXPECT_EQ(unversioned.toStdString(),
              R"({"schema":1,"jingles":[],"buttons":{"sirene":"app:sirene","buzina":"app:buzina","chamada":"app:chamada"}})");
}

TEST(JingleIndexTest, CreatedAtBeforeTheEpochIsWrittenAsTheFlooredMillisecond) {
    const JingleRecord record(QStringLiteral("x"), QStringLiteral("X"), JingleOrigin::file, QStringLiteral("user/x.wav"),
                              std::nullopt, JingleInstant(std::chrono::microseconds(-1500)));
    // -1500 microseconds are -1.5 milliseconds. Flooring gives -2, where plain integer division
    // would cut towards zero and give -1.
    EXPECT_EQ(record.toJson()["createdAt"], -2);
}

TEST(JingleRecordTest, ConstructionRulesAndCopies) {
    const auto make = [](QString id, QString name, JingleOrigin origin, QString file,
                         std::optional<double> duration = std::nullopt) {
        return JingleRecord(std::move(id), std::move(name), origin, std::move(file), duration, JingleInstant{});
    };
    EXPECT_THROW(make("", "A", JingleOrigin::file, "user/a.wav"), std::invalid_argument);
    EXPECT_THROW(make("a", "", JingleOrigin::file, "user/a.wav"), std::invalid_argument);
    // NaN needs a case of its own: every ordered comparison with it is false, so a test such as
    // duration < 0 alone would let it through.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -0.5}) {
        try {
            make("a", "A", JingleOrigin::file, "user/a.wav", bad);
            ADD_FAILURE() << bad;
        } catch (const KivoArgumentError& error) {
            EXPECT_EQ(error.name(), "durationSeconds");
        }
    }
    // Three dots followed by wav are an ordinary file name, unlike the bare ".." refused in the
    // table above. A duration of zero is allowed too; the limit lies below it.
    EXPECT_NO_THROW(make("a", "A", JingleOrigin::voice, "user/...wav", 0.0));

    const JingleRecord record = make("a", "A", JingleOrigin::file, "user/a.wav", 1.0);
    // The second argument sets the missing flag. Left out, as in the calls below, it keeps the
    // flag the record already has, so learning a new length does not mark the file as present
    // again.
    const JingleRecord missing = record.copyWith(std::nullopt, true);
    EXPECT_TRUE(missing.missing());
    EXPECT_EQ(missing.durationSeconds(), 1.0) << "an absent duration keeps the old one";
    EXPECT_EQ(missing.copyWith(2.5).durationSeconds(), 2.5);
    EXPECT_TRUE(missing.copyWith(2.5).missing());
}

TEST(JingleSnapshotTest, ButtonsAndLookups) {
    // withJingle is called on a temporary, so its result is what counts: it carries the change to
    // one button and leaves the other two at their defaults.
    const JingleButtons buttons = JingleButtons{}.withJingle(JingleButton::horn, QStringLiteral("u1"));
    EXPECT_EQ(buttons.siren, "app:sirene");
    EXPECT_EQ(buttons.horn, "u1");
    EXPECT_EQ(buttons.call, "app:chamada");
    const JingleRecord a(QStringLiteral("u1"), QStringLiteral("A"), JingleOrigin::file, QStringLiteral("user/a.wav"),
                         std::nullopt, JingleInstant{});
    // Ids must be unique within a snapshot, since lookups go by id. The constructor refuses the
    // same record given twice.
    EXPECT_THROW(JingleSnapshot({a, a}), std::invalid_argument);
    const JingleSnapshot snapshot({a}, buttons);
    EXPECT_EQ(snapshot.jingle(QStringLiteral("u1"))->name(), "A");
    // An unknown id gives an empty result, so callers have to test it before they dereference it.
    EXPECT_FALSE(snapshot.jingle(QStringLiteral("u2")));
}

}  // namespace
}  // namespace quorvalen
