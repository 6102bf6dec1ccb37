#pragma once

#include <QString>
#include <QVariant>

// Texts of manifest values as the update dialog shows them.
namespace velmora::update {

// A download size: a text unchanged; a number of bytes as "512 bytes",
// "1.5 KB", "5.0 MB" or "1.50 GB" (fixed decimals, correctly rounded);
// anything else as its JSON text.
QString format_download_size(const QVariant& size);

// A manifest value as it stood in the manifest: texts unchanged, integers as
// digits, reals in shortest round-trip form, true/false, lists and objects
// as compact JSON, null as the empty text.
QString value_text(const QVariant& value);

bool is_json_null(const QVariant& value);

} // namespace velmora::update
