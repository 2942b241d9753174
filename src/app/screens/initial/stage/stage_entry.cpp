/*
 * Gives each entry kind its fixed tint, asset name and card key, and hashes a whole entry. The
 * poster and loop paths are both built on the one asset name, so a kind's still picture and its
 * video share a base name and a rename has to cover both files. The switches have no default case;
 * a value outside the enum falls through to an empty result.
 */
#include "screens/initial/stage/stage_entry.h"

#include <QHashFunctions>

namespace quorvalen {

QColor stageEntryTint(StageEntryKind kind) {
    switch (kind) {
        case StageEntryKind::alignment: return QColor::fromRgba(0xFFF49F57);
        case StageEntryKind::kivo: return QColor::fromRgba(0xFFFF4FB8);
        case StageEntryKind::measurement: return QColor::fromRgba(0xFF00D4FF);
        case StageEntryKind::soundProfile: return QColor::fromRgba(0xFFA77BFF);
        case StageEntryKind::settings: return QColor::fromRgba(0xFFEFB773);
    }
    // Reached only by a value outside the enum; the default QColor is an invalid colour.
    return {};
}

QString stageEntryAssetName(StageEntryKind kind) {
    switch (kind) {
        case StageEntryKind::alignment: return QStringLiteral("alinhar");
        case StageEntryKind::kivo: return QStringLiteral("kivo");
        case StageEntryKind::measurement: return QStringLiteral("medicao");
        case StageEntryKind::soundProfile: return QStringLiteral("perfil");
        case StageEntryKind::settings: return QStringLiteral("config");
    }
    return {};
}

QString stageEntryPosterAsset(StageEntryKind kind) {
    return QStringLiteral("assets/images/home/stage/") + stageEntryAssetName(kind) + QStringLiteral(".webp");
}

QString stageEntryLoopAsset(StageEntryKind kind) {
    return QStringLiteral("assets/video/stage/") + stageEntryAssetName(kind) + QStringLiteral(".mp4");
}

QString stageEntryCardKey(StageEntryKind kind) {
    switch (kind) {
        case StageEntryKind::alignment: return QStringLiteral("initial_ai_alignment_button");
        case StageEntryKind::kivo: return QStringLiteral("initial_kivo_dj_button");
        case StageEntryKind::measurement: return QStringLiteral("initial_measurement_button");
        case StageEntryKind::soundProfile: return QStringLiteral("initial_sound_profile_button");
        case StageEntryKind::settings: return QStringLiteral("initial_settings_button");
    }
    return {};
}

namespace {
// Absent text hashes a fixed number in place of a string, so absence still feeds the hash. The
// caller passes a different seed for each field, so the same text as a tag or as a fact
// contributes differently.
size_t hashOptional(const std::optional<QString>& text, size_t seed) {
    return text ? ::qHash(*text, seed) : ::qHash(quint32(0x5eed), seed);
}
}  // namespace

// Feeds in the same seven fields that the defaulted operator== compares, so equal entries get
// equal hashes. A field that equality ignored must not be added here.
size_t qHash(const StageEntry& entry, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(entry.kind));
    seed = combine(seed, entry.title);
    seed = combine(seed, hashOptional(entry.tag, 1));
    seed = combine(seed, hashOptional(entry.fact, 2));
    seed = combine(seed, hashOptional(entry.detail, 3));
    seed = combine(seed, entry.lit);
    seed = combine(seed, entry.marked);
    return seed;
}

}  // namespace quorvalen
