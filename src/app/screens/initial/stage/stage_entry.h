#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace quorvalen {

// The features a home card can stand for, in their fixed order.
enum class StageEntryKind { alignment, kivo, measurement, soundProfile, settings };

// The kind's fixed tint (backdrop, floor glow, card accent, tags and marks).
QColor stageEntryTint(StageEntryKind kind);
// "alinhar", "kivo", "medicao", "perfil", "config".
QString stageEntryAssetName(StageEntryKind kind);
// "assets/images/home/stage/<asset>.webp".
QString stageEntryPosterAsset(StageEntryKind kind);
// "assets/video/stage/<asset>.mp4".
QString stageEntryLoopAsset(StageEntryKind kind);
// The key the stage gives the card of the kind ("initial_ai_alignment_button", ...).
QString stageEntryCardKey(StageEntryKind kind);

// One home card's content.
struct StageEntry {
    StageEntryKind kind = StageEntryKind::alignment;
    QString title;
    std::optional<QString> tag;
    std::optional<QString> fact;
    std::optional<QString> detail;
    bool lit = false;
    bool marked = false;

    bool operator==(const StageEntry& other) const = default;
};

size_t qHash(const StageEntry& entry, size_t seed = 0);

}  // namespace quorvalen
