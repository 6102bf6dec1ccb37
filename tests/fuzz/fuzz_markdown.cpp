// The help viewer's Markdown to HTML conversion (cmark-gfm with tables,
// heading anchors and "[TOC]" expansion).

#include "help/MarkdownViewerDialog.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As the viewer reads a file: UTF-8, line ends made "\n".
    QString markdown = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    markdown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    markdown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    (void)MarkdownViewerDialog::markdownToHtml(markdown);
    return 0;
}
