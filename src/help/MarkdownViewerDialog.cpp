/*
 * Turns a Markdown file into HTML with cmark-gfm and shows it in a QTextBrowser inside a dialog.
 * The constructor builds the widgets and loads the file last, because loading writes into the
 * browser. The conversion works on the parsed tree: it gathers headings and "[TOC]" paragraphs,
 * gives the headings their identifiers, then swaps the markers for lists, so the identifiers exist
 * before links to them are built. The result is wrapped with a base URL and a style sheet, and
 * font sizes are corrected in the browser's document once it holds the page.
 */
#include "help/MarkdownViewerDialog.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Freeing the root frees the whole tree, including the anchors and lists that are linked into it
// after parsing.
struct DocDeleter
{
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
// The parser has to outlive rendering, which still reads the list of attached extensions from it.
struct ParserDeleter
{
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

// The readable text of an inline tree, as a heading's reader sees it.
void appendPlainText(cmark_node* node, QString& out)
{
    // Literals are joined in document order with the markup left out: "Use `git` *now*" gives "Use
    // git now".
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            out += QString::fromUtf8(cmark_node_get_literal(child));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += QLatin1Char(' ');
            break;
        // The tag itself adds nothing, but text between two tags is a node of its own and is still
        // collected.
        case CMARK_NODE_HTML_INLINE:
            break;
        // Emphasis, links and the like carry their words in child nodes, so the walk goes down
        // into them.
        default:
            appendPlainText(child, out);
        }
    }
}

bool isTocMarker(cmark_node* paragraph)
{
    // "[TOC]" has no link definition, so it stays literal text, possibly
    // split into several text nodes around the brackets.
    QString text;
    for (cmark_node* c = cmark_node_first_child(paragraph); c; c = cmark_node_next(c)) {
        // One child of another kind settles it, so the marker must stand alone in its paragraph: a
        // second line adds a soft break, and emphasis adds its own node.
        if (cmark_node_get_type(c) != CMARK_NODE_TEXT)
            return false;
        text += QString::fromUtf8(cmark_node_get_literal(c));
    }
    return text.trimmed() == QLatin1String("[TOC]");
}

// Filled in two steps: the tree walk sets all but id, which stays empty until the identifiers are
// made unique.
struct Heading
{
    // Borrowed from the document tree, so it is valid only while that tree lives.
    cmark_node* node;
    int level;
    QString text;
    QString id;
};

// The list comes back unattached and belongs to the caller until it is linked into a tree.
cmark_node* newList()
{
    cmark_node* list = cmark_node_new(CMARK_NODE_LIST);
    cmark_node_set_list_type(list, CMARK_BULLET_LIST);
    // In a tight list the renderer leaves out the <p> around each item's text.
    cmark_node_set_list_tight(list, 1);
    return list;
}

// Builds item > paragraph > link > text. The heading's id must already be set, since the link
// target is made from it.
cmark_node* newTocItem(const Heading& h)
{
    cmark_node* item = cmark_node_new(CMARK_NODE_ITEM);
    cmark_node* para = cmark_node_new(CMARK_NODE_PARAGRAPH);
    cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
    cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
    // cmark copies the string, so the temporary byte array may end with the statement.
    cmark_node_set_url(link, ("#" + h.id).toUtf8().constData());
    cmark_node_set_literal(text, h.text.toUtf8().constData());
    cmark_node_append_child(link, text);
    cmark_node_append_child(para, link);
    cmark_node_append_child(item, para);
    return item;
}

// Nested bullet list of links: a heading deeper than the one before opens
// a sub-list inside the previous item.
cmark_node* buildToc(const std::vector<Heading>& headings)
{
    // The headings must not be empty, because the first one is read here; markdownToHtml checks
    // that before calling. The stack holds the lists still open, outermost first, each with the
    // heading level it collects.
    cmark_node* root = newList();
    std::vector<std::pair<int, cmark_node*>> stack{{headings.front().level, root}};
    for (const Heading& h : headings) {
        // Closes lists deeper than this heading. For levels 1, 3, 2 the level 3 list is popped,
        // and the 2 then opens a second sub-list under the same level 1 item.
        while (stack.size() > 1 && stack.back().first > h.level)
            stack.pop_back();
        // A heading above the starting level cannot go further out than the root, so the root
        // takes over its level: with 3, 2 both become top-level items, and a later 3 is nested
        // under the 2.
        if (stack.size() == 1 && stack.front().first > h.level)
            stack.front().first = h.level;
        if (stack.back().first < h.level) {
            // Every list on the stack already holds an item: the first heading
            // sets the root's level, and a sub-list is opened only for an item.
            cmark_node* sub = newList();
            cmark_node_append_child(cmark_node_last_child(stack.back().second), sub);
            stack.emplace_back(h.level, sub);
        }
        cmark_node_append_child(stack.back().second, newTocItem(h));
    }
    return root;
}

} // namespace

// Hyphens are not collapsed and other characters vanish without a substitute: "What's New - 2.0"
// becomes "whats-new---20". A text of punctuation alone can give an empty result, which the caller
// has to handle.
QString MarkdownViewerDialog::slugify(const QString& headingText)
{
    QString slug;
    // Working on whole code points keeps letters outside the basic plane intact; as UTF-16 halves
    // they would fail the letter test.
    const QList<uint> codePoints = headingText.trimmed().toLower().toUcs4();
    for (const uint c : codePoints) {
        if (c == ' ' || c == '-') {
            slug += QLatin1Char('-');
        } else if (QChar::isLetterOrNumber(c) || QChar::isMark(c) ||
                   QChar::category(c) == QChar::Punctuation_Connector) {
            const char32_t ch = c;
            slug += QString::fromUcs4(&ch, 1);
        }
    }
    return slug;
}

QString MarkdownViewerDialog::markdownToHtml(const QString& markdown)
{
    // Extensions can be looked up by name only after this registration; calling it again has no
    // effect.
    cmark_gfm_core_extensions_ensure_registered();
    // The help pages ship with the application, so their raw HTML is trusted.
    const int options = CMARK_OPT_UNSAFE;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    for (const char* name : {"table", "strikethrough", "autolink"}) {
        // An extension that is not found is skipped, and its syntax is then parsed as ordinary
        // Markdown.
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    std::unique_ptr<cmark_node, DocDeleter> doc(cmark_parser_finish(parser.get()));

    // The walk only collects nodes. Anchors and lists are put in afterwards, because changing the
    // tree under a running iterator could upset it.
    std::vector<Heading> headings;
    std::vector<cmark_node*> tocMarkers;
    cmark_iter* iter = cmark_iter_new(doc.get());
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        // Container nodes are reported on entry and again on exit; taking entries alone keeps a
        // heading from being listed twice.
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_HEADING) {
            QString text;
            appendPlainText(node, text);
            headings.push_back({node, cmark_node_get_heading_level(node), text.simplified(), {}});
        } else if (type == CMARK_NODE_PARAGRAPH && isTocMarker(node)) {
            tocMarkers.push_back(node);
        }
    }
    cmark_iter_free(iter);

    // Unique identifiers the way GitHub makes them: repeats get -1, -2, ...
    QSet<QString> taken;
    QHash<QString, int> repeats;
    for (Heading& h : headings) {
        QString base = slugify(h.text);
        if (base.isEmpty())
            base = QStringLiteral("section");
        QString id = base;
        // "Setup", "Setup", "Setup 1" give "setup", "setup-1" and "setup-1-1": the third slug is
        // already taken, so it starts a count of its own. The loop goes on until a free identifier
        // turns up.
        while (taken.contains(id))
            id = base + QLatin1Char('-') + QString::number(++repeats[base]);
        taken.insert(id);
        h.id = id;
        // QTextBrowser scrolls to <a name>; id serves other readers of the HTML.
        cmark_node* anchor = cmark_node_new(CMARK_NODE_HTML_INLINE);
        // The renderer writes raw HTML nodes out only under CMARK_OPT_UNSAFE, so these anchors
        // depend on that option as much as the pages' own HTML does.
        const QByteArray html = QStringLiteral("<a name=\"%1\" id=\"%1\"></a>").arg(id.toHtmlEscaped()).toUtf8();
        cmark_node_set_literal(anchor, html.constData());
        cmark_node_prepend_child(h.node, anchor);
    }

    for (cmark_node* marker : tocMarkers) {
        // Without headings there is nothing to link to, so the marker paragraph disappears from
        // the page.
        if (headings.empty()) {
            cmark_node_free(marker); // unlinks it as well
            continue;
        }
        // A node can have only one parent, so each marker gets a freshly built list. Replacing
        // unlinks the marker but does not free it.
        cmark_node_replace(marker, buildToc(headings));
        cmark_node_free(marker);
    }

    char* rendered = cmark_render_html(doc.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    // The text is copied into a QString before the renderer's buffer, which the caller owns, is
    // released.
    const QString html = QString::fromUtf8(rendered);
    std::free(rendered);
    return html;
}

QString MarkdownViewerDialog::styleSheet(const QFont& font)
{
    int size = font.pointSize();
    if (size < 1)
        size = 10; // the font is sized in pixels
    const QString family = font.family();
    // Heading sizes are steps above the body size: a 10pt font gives 16, 13 and 11pt for h1 to h3.
    const QStringList rules{
        QStringLiteral("body { font-family: '%1', sans-serif; font-size: %2pt; margin: 12px; }")
            .arg(family, QString::number(size)),
        QStringLiteral("h1 { font-size: %1pt; }").arg(size + 6),
        QStringLiteral("h2 { font-size: %1pt; }").arg(size + 3),
        QStringLiteral("h3 { font-size: %1pt; }").arg(size + 1),
        QStringLiteral("table { border-collapse: collapse; margin: 8px 0; }"),
        QStringLiteral("th, td { border: 1px solid #ccc; padding: 4px 8px; }"),
        QStringLiteral("th { background-color: #f0f0f0; }"),
        QStringLiteral("code { background-color: #f5f5f5; padding: 1px 4px; }"),
        QStringLiteral("pre { background-color: #f5f5f5; padding: 8px; overflow-x: auto; }"),
        QStringLiteral("a { color: #1a73e8; }"),
        QStringLiteral("img { max-width: 100%; }"),
    };
    return rules.join(QLatin1Char('\n'));
}

QString MarkdownViewerDialog::buildHtml(const QString& markdown, const QString& baseUrl, const QFont& font)
{
    // One arg() call with all three values fills the places in a single pass. Chained calls would
    // also replace a "%1" that occurs in the converted text.
    return QStringLiteral("<html><head><base href=\"%1\"><style>\n%2\n</style></head><body>\n%3"
                          "</body></html>")
        .arg(baseUrl.toHtmlEscaped(), styleSheet(font), markdownToHtml(markdown));
}

MarkdownViewerDialog::MarkdownViewerDialog(const QString& title, const QString& path, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    resize(760, 560);

    browser = new QTextBrowser(this);
    browser->setOpenExternalLinks(true);

    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser, 1);
    layout->addLayout(buttons);

    // Needs the browser created above, so it has to come after it.
    _load_markdown(path);
}

void MarkdownViewerDialog::useExactFontSizes(QTextDocument* document)
{
    // Gives back a corrected format only when a point size and a non-zero size step are both
    // present. A heading without an explicit size keeps its step, as nothing else would enlarge
    // it.
    const auto exact = [](QTextCharFormat format) {
        if (!format.hasProperty(QTextFormat::FontPointSize) || format.intProperty(QTextFormat::FontSizeAdjustment) == 0)
            return std::optional<QTextCharFormat>();
        format.clearProperty(QTextFormat::FontSizeAdjustment);
        return std::optional<QTextCharFormat>(format);
    };
    // Collect first: changing a format may merge fragments under an iterator.
    struct Change
    {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Change> fragments;
    std::vector<std::pair<int, QTextCharFormat>> blocks;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        // A block has a character format of its own besides those of its fragments, so both are
        // gathered.
        if (auto f = exact(b.charFormat()))
            blocks.emplace_back(b.position(), *f);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (auto f = exact(frag.charFormat()))
                fragments.push_back({frag.position(), frag.position() + frag.length(), *f});
        }
    }
    QTextCursor cursor(document);
    // Formatting does not move characters, so the collected positions still hold here.
    for (const auto& [position, format] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockCharFormat(format);
    }
    for (const Change& c : fragments) {
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        // Sets the whole format instead of merging it, since a merge cannot take a property away.
        cursor.setCharFormat(c.format);
    }
}

QString MarkdownViewerDialog::baseUrlFor(const QString& markdownPath)
{
    const QString folder = QFileInfo(markdownPath).absolutePath();
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded) + QLatin1Char('/');
}

void MarkdownViewerDialog::_load_markdown(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString baseUrl = baseUrlFor(path);

    QString markdown;
    QFile file(path);
    // Failures become Markdown text and take the same route as a real page, so the dialog still
    // opens and shows the message in italics.
    if (!info.exists()) {
        markdown = QStringLiteral("*File not found.*");
    } else if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        markdown = QStringLiteral("*File could not be read.*");
    } else {
        markdown = QString::fromUtf8(file.readAll());
        // The pair must go first: replacing lone carriage returns before it would turn each "\r\n"
        // into two line breaks.
        markdown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        markdown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }

    // Set before the HTML so that relative images can be found while the page is laid out.
    browser->setSearchPaths({QDir::toNativeSeparators(folder)});
    browser->setHtml(buildHtml(markdown, baseUrl, QApplication::font()));
    // Must follow setHtml, which replaces the document's content and formats.
    useExactFontSizes(browser->document());
}
