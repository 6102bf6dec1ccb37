#pragma once

#include <QString>

// Texts that come from the update server or its manifest, as the application
// shows them: any length a server likes must not flood a dialog.
namespace velmora::update {

inline constexpr qsizetype kMaxShownCodePoints = 200;

// The text unchanged when it has at most kMaxShownCodePoints code points;
// else its first kMaxShownCodePoints code points (a surrogate pair counts
// once and is never split) followed by U+2026.
QString clip_outside_text(const QString& text);

} // namespace velmora::update
