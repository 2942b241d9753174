/*
 * Turns a player failure into text for the user: the two output-device failures have a sentence in
 * three languages, from which the current localization picks, and the rest show the error's own
 * detail.
 */
#include "services/player_error_text.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

QString playerErrorText(const platform::PlayerError& error) {
    switch (error.failure) {
        case platform::PlayerFailure::noDevice:
            return currentL10n().pick(QStringLiteral("No audio output device"),
                                      QStringLiteral("No hay ningún dispositivo de salida de audio"),
                                      QStringLiteral("Nenhum dispositivo de saída de áudio"));
        case platform::PlayerFailure::deviceLost:
            return currentL10n().pick(QStringLiteral("The audio output device went away"),
                                      QStringLiteral("El dispositivo de salida de audio se desconectó"),
                                      QStringLiteral("O dispositivo de saída de áudio se desconectou"));
        // Leaves the switch for the return below, so the detail is shown untranslated.
        case platform::PlayerFailure::other: break;
    }
    return error.detail;
}

}  // namespace quorvalen
