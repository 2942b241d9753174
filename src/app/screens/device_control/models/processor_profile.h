#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/models/input_source.h"
#include "screens/device_control/models/routing_choice.h"
#include "screens/device_control/models/slope.h"

namespace quorvalen {

enum class ProcessorModel { nimbraCorvane, nimbraLumetra, nimbraSarvik };

// "nimbraCorvane" and so on: the name saved files store.
QString processorModelName(ProcessorModel model);
// "ProcessorModel.nimbraCorvane" and so on.
QString processorModelText(ProcessorModel model);

// The built-in description of one processor model. Only the three constants exist; compare by address.
class ProcessorProfile {
public:
    static const ProcessorProfile& corvane();
    static const ProcessorProfile& lumetra();
    static const ProcessorProfile& sarvik();
    // The profile used when a processor's model is not recognised.
    static const ProcessorProfile& defaultProfile() { return sarvik(); }
    // The three profiles in their fixed order.
    static const std::vector<const ProcessorProfile*>& all();
    static const ProcessorProfile& of(ProcessorModel model);
    static const ProcessorProfile* byModelName(const QString& processorModelName);
    // The first profile whose name token occurs in the advertised name, ignoring case.
    static const ProcessorProfile* matchAdvertisedName(const QString& name);
    // Trimmed, capitals, no leading zeros, a trailing "DBEXP" shortened to "DBEX".
    static QString unpadSlopeWire(const QString& text);
    // The 15 slopes every model offers, in menu order.
    static const std::vector<Slope>& standardSlopes();

    ProcessorModel model;
    QString modelName;
    QString nameToken;
    int channels;
    double gainMinDb;
    double gainMaxDb;
    double masterMinDb;
    double masterMaxDb;
    double mmPerSample;
    int maxDelaySamples;
    std::vector<Slope> slopes;
    bool hasInputSource;
    std::vector<RoutingChoice> routingChoices;
    std::optional<InputEqualizerLayout> inputEqualizer;

    bool isControllable() const { return model != ProcessorModel::nimbraCorvane; }
    double mmPerMs() const { return mmPerSample * 48.0; }
    bool hasRouting() const { return !routingChoices.empty(); }
    // The choices of a source in menu order; every choice for custom.
    std::vector<RoutingChoice> routingChoicesFor(InputSource source) const;
    std::optional<RoutingChoice> routingChoiceOf(int wire) const;
    Slope slopeFromWire(const QString& text) const;

    ProcessorProfile(const ProcessorProfile&) = delete;
    ProcessorProfile& operator=(const ProcessorProfile&) = delete;

private:
    ProcessorProfile(ProcessorModel model, const QString& token, int channels, bool hasInputSource,
                     std::vector<RoutingChoice> routing, bool hasEqualizer);
};

// The next cut frequency for the up (direction > 0) or down buttons: a tenth of the value's decade.
double steppedCutHz(int direction, double hz);

}  // namespace quorvalen
