// Microphone calibration files, as text and as the stored JSON; what reads writes and reads again alike.
#include "fuzz_support.h"
#include "models/microphone_calibration_profile.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    MicrophoneCalibrationProfile::fromText(QString::fromUtf8(bytes), QStringLiteral("mic.txt"));
    const CalibrationReadResult read = MicrophoneCalibrationProfile::fromJson(bytes.toStdString());
    if (read.profile) {
        const CalibrationReadResult again = MicrophoneCalibrationProfile::fromMap(read.profile->toMap());
        fuzz::check(again.profile && again.profile->toMap() == read.profile->toMap(), "a profile that does not read back");
    }
    return 0;
}
