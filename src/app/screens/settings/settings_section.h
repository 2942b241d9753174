#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/landing/settings/landing_settings_panel.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// The settings screen's sections, in the order of the rail and the tabs.
enum class SettingsSectionId { entradas, canais, analise, visualizacao, estabilidade, idioma, aparencia, conta };

class SettingsSectionPresentation {
public:
    static const QList<SettingsSectionId>& all();
    static QString label(SettingsSectionId section);
    static LineIconKind icon(SettingsSectionId section);
    // "entradas", ..., the stable part of the section's keys.
    static QString name(SettingsSectionId section);
    // The panel section that draws it; none for appearance and account.
    static std::optional<LandingSettingsPanelSection> panelSection(SettingsSectionId section);
};

}  // namespace quorvalen
