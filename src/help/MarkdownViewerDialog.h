#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QTextBrowser;
class QTextDocument;

// Shows one Markdown document (help, licence, version history) as rich text.
// Each request builds a new dialog and reads the file afresh.
class MarkdownViewerDialog : public QDialog
{
    Q_OBJECT

public:
    MarkdownViewerDialog(const QString& title, const QString& path, QWidget* parent = nullptr);

    QTextBrowser* browser = nullptr;

    // Markdown to an HTML fragment: pipe tables, fenced code, heading anchors
    // and a "[TOC]" line expanded to a nested list of links to the headings.
    static QString markdownToHtml(const QString& markdown);
    // The style rules that make the page follow the application font.
    static QString styleSheet(const QFont& font);
    // The whole page: base URL and style sheet in the head, converted body.
    static QString buildHtml(const QString& markdown, const QString& baseUrl, const QFont& font);
    // Qt scales a heading's explicit CSS size by the heading's own size step
    // (a 15pt h1 shows at 18pt); this drops the step where a size is given.
    static void useExactFontSizes(QTextDocument* document);
    // The file URI of the folder that holds the file, with "/" appended.
    static QString baseUrlFor(const QString& markdownPath);
    // Anchor identifier of a heading text: lower case, punctuation dropped,
    // spaces to "-". Uniqueness within a page is the caller's business.
    static QString slugify(const QString& headingText);

private:
    void _load_markdown(const QString& path);
};
