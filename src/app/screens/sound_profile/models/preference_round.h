/*
 * Holds one comparison between two clips, option A and option B, and turns an answer into the
 * option it picked. An answer of no difference has no winner, so it is refused with an exception
 * that keeps the refused value in its own type.
 */
#pragma once

#include <QString>
#include <stdexcept>

#include "screens/sound_profile/models/sound_axis.h"

namespace quorvalen {

enum class PreferenceRoundStage { direction, refinement };
enum class PreferencePresentationSide { a, b };
enum class PreferenceRoundChoice { optionA, optionB, noDifference };

// A bad argument: names the argument and carries the value it refused.
template <typename T>
class ArgumentValueError : public std::invalid_argument {
public:
    // The base class is built before the members, so the message still reads the full name before
    // it is moved into name_.
    ArgumentValueError(QString name, T invalidValue, const QString& message)
        : std::invalid_argument((name + QStringLiteral(": ") + message).toStdString()),
          name_(std::move(name)),
          invalidValue_(invalidValue) {}
    const QString& name() const { return name_; }
    T invalidValue() const { return invalidValue_; }

private:
    QString name_;
    T invalidValue_;
};

struct PreferenceRoundOption {
    PreferenceVariantKind variant = PreferenceVariantKind::neutral;
    QString assetPath;
    bool operator==(const PreferenceRoundOption&) const = default;
};

struct PreferenceRound {
    SoundAxisId axis = SoundAxisId::bass;
    PreferenceRoundStage stage = PreferenceRoundStage::direction;
    PreferenceRoundOption optionA;
    PreferenceRoundOption optionB;

    // The chosen option; ArgumentValueError "choice" for noDifference.
    const PreferenceRoundOption& optionForChoice(PreferenceRoundChoice choice) const {
        // The returned reference points into this round, so it may be used only while the round
        // lives.
        if (choice == PreferenceRoundChoice::optionA) return optionA;
        if (choice == PreferenceRoundChoice::optionB) return optionB;
        throw ArgumentValueError<PreferenceRoundChoice>(QStringLiteral("choice"), choice,
                                                        QStringLiteral("No-difference has no winning option."));
    }
};

}  // namespace quorvalen
