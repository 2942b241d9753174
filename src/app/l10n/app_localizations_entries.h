#pragma once

// Every entry of the text table, once: X(return type, name, parameter list).
// Adding an entry: one line here, then its text in each of app_localizations_{en,es,pt}.cpp.
#define QUORVALEN_L10N_ENTRIES(X)                                 \
    X(QString, appTitle, ())                                      \
    X(QString, backTooltip, ())                                   \
    X(QString, licensesTitle, ())                                 \
    X(QString, licensesLoadFailed, ())                            \
    X(QString, licensesEmpty, ())                                 \
    X(QString, kivoBackgroundChannelName, ())                     \
    X(QString, kivoBackgroundNotificationPlaying, ())             \
    X(QString, kivoBackgroundNotificationRecording, ())           \
    X(QString, kivoDjVoiceAndroidName, (const QString& name))     \
    X(QString, processorActivityLeavingWaits, ())                 \
    /* update barrier */                                          \
    X(QString, updateRequiredTitle, ())                           \
    X(QString, updateRequiredMessage, ())                         \
    X(QString, updateRequiredStoreHint, ())                       \
    X(QString, updateButtonLabel, ())                             \
    X(QString, updateOpenStoreFailed, ())                         \
    X(QString, updateRecommendationText, ())                      \
    X(QString, updateRecommendationNotNow, ())
