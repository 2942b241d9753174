/*
 * Checks how microphone calibration profiles are read from text, JSON and point lists, and how a
 * correction is looked up between points. Each reader returns either a profile or an error text,
 * and the tests pin those texts word for word. Text files hold the microphone's deviation, so its
 * sign is flipped to get the correction, while points and JSON already hold corrections.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "models/microphone_calibration_profile.h"

using namespace quorvalen;

namespace {
MicrophoneCalibrationProfile profileOf(std::vector<MicrophoneCalibrationPoint> points) {
    auto read = MicrophoneCalibrationProfile::fromPoints("mic.txt", std::move(points));
    EXPECT_TRUE(read.ok()) << read.error.toStdString();
    return *read.profile;
}
}  // namespace

TEST(MicrophoneCalibration, ReadsTextSkippingCommentsAndBadLines) {
    // Covers the separators (space, tab, comma) and line ends: the lone carriage return after
    // "1000 0" must also end a line, or the first 500 Hz entry would be lost. Frequencies of 0 and
    // -10 are dropped, and so is a third column.
    const QString text =
        "# Calibration\n"
        "  // another comment\n"
        "; third\r\n"
        "20 -1.5\n"
        "Sens 94.0\n"
        "0 3\n"
        "-10 3\n"
        "1000\t0\r"
        "500 1\n"
        "500 2\n"
        "20000, 2.0, 90\n"
        ".5e3 +1\n";
    const auto read = MicrophoneCalibrationProfile::fromText(text, "  umik.txt ");
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.profile->fileName(), "umik.txt");
    // Sorted by frequency with signs flipped: "20 -1.5" becomes +1.5. For equal frequencies the
    // last line wins, so .5e3 with +1 leaves 500 Hz at -1.
    const std::vector<MicrophoneCalibrationPoint> expected{{20, 1.5}, {500, -1}, {1000, 0}, {20000, -2.0}};
    EXPECT_EQ(read.profile->points(), expected);  // ".5e3 +1" replaced the two 500 Hz lines
}

TEST(MicrophoneCalibration, ReadsNumbersTheSameWayUnderACommaLocale) {
    // Under this locale the decimal sign is a comma, so a locale-bound parser would stop at 1000.
    // Where the locale is not installed, setlocale returns null and changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const auto read = MicrophoneCalibrationProfile::fromText("1000.5 -2.25\n", "a.txt");
    if (previous) std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.profile->points().front(), (MicrophoneCalibrationPoint{1000.5, 2.25}));
}

TEST(MicrophoneCalibration, FormatErrors) {
    struct Case {
        const char* input;
        bool json;
        const char* error;
    };
    // One object with a zero or non-numeric frequency fails the whole profile, whereas a list
    // holding no objects gives the same error as an empty list.
    const Case cases[] = {
        {"# only a comment\nabc 1\n", false, "No valid frequency/amplitude pairs were found in calibration file."},
        {"[1,2]", true, "Invalid microphone calibration JSON."},
        {"not json", true, "Invalid microphone calibration JSON."},
        {R"({"fileName":"a","points":[]})", true, "Calibration profile has no valid points."},
        {R"({"fileName":"   ","points":[{"frequencyHz":1,"correctionDb":0}]})", true,
         "Invalid microphone calibration profile."},
        {R"({"fileName":"a","points":{}})", true, "Invalid microphone calibration profile."},
        {R"({"fileName":"a","points":[{"frequencyHz":0,"correctionDb":0}]})", true, "Invalid calibration point."},
        {R"({"fileName":"a","points":[{"frequencyHz":"1","correctionDb":0}]})", true, "Invalid calibration point."},
        {R"({"fileName":"a","points":[1, "x"]})", true, "Calibration profile has no valid points."},
    };
    for (const auto& c : cases) {
        const auto read = c.json ? MicrophoneCalibrationProfile::fromJson(c.input)
                                 : MicrophoneCalibrationProfile::fromText(c.input, "f.txt");
        EXPECT_FALSE(read.ok()) << c.input;
        EXPECT_EQ(read.error.toStdString(), c.error) << c.input;
    }
    EXPECT_EQ(MicrophoneCalibrationProfile::fromText("100 1", " ").error, "Missing calibration file name.");
    EXPECT_EQ(MicrophoneCalibrationProfile::fromPoints("a", {}).error, "Calibration profile has no points.");
}

TEST(MicrophoneCalibration, CorrectionInterpolatesOnLogFrequency) {
    // Given in descending order on purpose. 316.23 Hz is the square root of 100 × 1000, halfway on
    // a log scale, hence 3 dB; linear interpolation would give about 1.44 dB.
    const auto profile = profileOf({{1000, 6}, {100, 0}});
    const std::pair<double, double> cases[] = {{316.227766, 3.0}, {50, 0}, {5000, 6}, {100, 0}, {1000, 6},
                                               {0, 0},            {-5, 0}, {std::nan(""), 0}};
    // Beyond the ends the nearest point's value holds, so 5000 Hz gives 6. Zero, negative and NaN
    // frequencies must give 0 instead of a NaN from the logarithm.
    for (const auto& [f, db] : cases) EXPECT_NEAR(profile.correctionAt(f), db, 1e-6) << f;
    EXPECT_EQ(profileOf({{200, -2}}).correctionAt(20000), -2);
}

TEST(MicrophoneCalibration, JsonRoundTrip) {
    const auto profile = profileOf({{20, 1.5}, {1000, 0}, {20000, -2}});
    const auto back = MicrophoneCalibrationProfile::fromJson(profile.toJson());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back.profile, profile);
    EXPECT_EQ(profile.toMap()["points"][0], (nlohmann::json{{"frequencyHz", 20.0}, {"correctionDb", 1.5}}));
}
