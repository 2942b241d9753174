#pragma once

#include <QString>

#include "screens/device_control/services/input_equalizer_results.h"

namespace quorvalen {

class AppLocalizations;

// Texts of the processor panel and of the write confirmation. N is a band count, P a model name.
struct SoundProfileApplyTexts {
    static QString applyLabel(const AppLocalizations& l10n);
    static QString applyingLabel(const AppLocalizations& l10n);
    static QString readAgainLabel(const AppLocalizations& l10n);
    static QString noProcessor(const AppLocalizations& l10n);
    static QString profileOnBands(const AppLocalizations& l10n, int bands, const QString& processor);
    static QString reading(const AppLocalizations& l10n, const QString& processor);
    static QString unreadable(const AppLocalizations& l10n, const QString& processor);
    static QString noWrites(const AppLocalizations& l10n, const QString& processor);
    static QString confirmTitle(const AppLocalizations& l10n);
    static QString confirmText(const AppLocalizations& l10n, const QString& processor, int bands);
    static QString cancel(const AppLocalizations& l10n);
    static QString confirm(const AppLocalizations& l10n);
    // What the panel says after a write with this outcome.
    static QString outcome(const AppLocalizations& l10n, InputEqualizerApply outcome, int bands,
                           const QString& processor);
    static QString notApplied(const AppLocalizations& l10n);
};

}  // namespace quorvalen
