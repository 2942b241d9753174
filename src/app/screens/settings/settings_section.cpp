/*
 * Maps each settings section to what the screen needs to present it: its place in the order,
 * label, icon, key name and the panel section that draws it. The functions hold no state beyond
 * one constant list and depend only on the section passed in. Adding a section means extending the
 * enum, the list in all() and each switch. The switches have no default branch, so a compiler with
 * switch warnings on can point out a missing case.
 */
#include "screens/settings/settings_section.h"

#include "utils/landing_texts.h"

namespace quorvalen {

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. It is written by hand in the enum's order; an enumerator left out here would be absent
// for whoever walks the list.
const QList<SettingsSectionId>& SettingsSectionPresentation::all() {
    static const QList<SettingsSectionId> sections{
        SettingsSectionId::entradas,     SettingsSectionId::canais, SettingsSectionId::analise,
        SettingsSectionId::visualizacao, SettingsSectionId::estabilidade, SettingsSectionId::idioma,
        SettingsSectionId::aparencia,    SettingsSectionId::conta};
    return sections;
}

// The text is fetched from LandingTexts on each call and not cached here.
QString SettingsSectionPresentation::label(SettingsSectionId section) {
    switch (section) {
        case SettingsSectionId::entradas: return LandingTexts::settingsSectionInputs();
        case SettingsSectionId::canais: return LandingTexts::settingsSectionChannels();
        case SettingsSectionId::analise: return LandingTexts::settingsSectionAnalysis();
        case SettingsSectionId::visualizacao: return LandingTexts::settingsSectionVisualization();
        case SettingsSectionId::estabilidade: return LandingTexts::settingsSectionStability();
        case SettingsSectionId::idioma: return LandingTexts::settingsSectionLanguage();
        case SettingsSectionId::aparencia: return LandingTexts::settingsSectionAppearance();
        case SettingsSectionId::conta: return LandingTexts::settingsSectionAccount();
    }
    // Reached only by a value outside the enum, which gives an empty label.
    return {};
}

LineIconKind SettingsSectionPresentation::icon(SettingsSectionId section) {
    switch (section) {
        case SettingsSectionId::entradas: return LineIconKind::input;
        case SettingsSectionId::canais: return LineIconKind::route;
        case SettingsSectionId::analise: return LineIconKind::analytics;
        case SettingsSectionId::visualizacao: return LineIconKind::insights;
        case SettingsSectionId::estabilidade: return LineIconKind::tune;
        case SettingsSectionId::idioma: return LineIconKind::language;
        case SettingsSectionId::aparencia: return LineIconKind::brightness;
        case SettingsSectionId::conta: return LineIconKind::account;
    }
    // The gear stands in for a value that has no case above.
    return LineIconKind::gear;
}

// These strings are fixed literals, separate from the display labels, so rewording a label leaves
// keys built from them unchanged.
QString SettingsSectionPresentation::name(SettingsSectionId section) {
    switch (section) {
        case SettingsSectionId::entradas: return QStringLiteral("entradas");
        case SettingsSectionId::canais: return QStringLiteral("canais");
        case SettingsSectionId::analise: return QStringLiteral("analise");
        case SettingsSectionId::visualizacao: return QStringLiteral("visualizacao");
        case SettingsSectionId::estabilidade: return QStringLiteral("estabilidade");
        case SettingsSectionId::idioma: return QStringLiteral("idioma");
        case SettingsSectionId::aparencia: return QStringLiteral("aparencia");
        case SettingsSectionId::conta: return QStringLiteral("conta");
    }
    return {};
}

// Callers must handle an empty result, as two sections have no counterpart in the landing panel.
std::optional<LandingSettingsPanelSection> SettingsSectionPresentation::panelSection(SettingsSectionId section) {
    switch (section) {
        case SettingsSectionId::entradas: return LandingSettingsPanelSection::inputs;
        case SettingsSectionId::canais: return LandingSettingsPanelSection::channels;
        case SettingsSectionId::analise: return LandingSettingsPanelSection::analysis;
        case SettingsSectionId::visualizacao: return LandingSettingsPanelSection::visualization;
        case SettingsSectionId::estabilidade: return LandingSettingsPanelSection::stability;
        case SettingsSectionId::idioma: return LandingSettingsPanelSection::language;
        // Both are listed by name instead of falling under a default, which keeps the switch
        // complete and marks the missing panel as intended.
        case SettingsSectionId::aparencia:
        case SettingsSectionId::conta: break;
    }
    return std::nullopt;
}

}  // namespace quorvalen
