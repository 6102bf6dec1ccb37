// The Markdown viewer: style rules from the application font, heading anchors
// and the table of contents, tables, in-page and external links, a missing file.
#include "help/MarkdownViewerDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace {

// The sample is shared by the anchor, table and link tests, which count on its exact shape. The
// two identical headings force a suffixed anchor, and the marker puts each heading's text in the
// document twice, first as a contents entry and later as the heading. Adding a heading or a line
// with the same text shifts the occurrence numbers those tests pass to blockWithText.
const char* const kDoc = R"md([TOC]

# Getting started

Read [the settings](#settings--options) first.

## Settings & options

| Setting | Default |
|---|:-:|
| Cut-off | 0 |
| Norm | 1000 |

## Settings & options

### The `--cutoff` flag

```sh
velmora-cli --target a.txt
```

# Übersicht

Visit [the site](https://example.org/velmora).
)md";

// The parent owns the returned document. Callers pass a local QObject, so the document is freed
// when the test function returns, even when a failed check returns early.
QTextDocument* documentFor(const QString& markdown, QObject* parent)
{
    auto* doc = new QTextDocument(parent);
    doc->setHtml(MarkdownViewerDialog::buildHtml(markdown, "file:///tmp/", QApplication::font()));
    return doc;
}

// Occurrences count from 0 in document order, and nth goes down only on a block whose text
// matches, because && skips the decrement otherwise. With kDoc, "Settings & options" is a contents
// entry for nth 0 and 1 and a heading for 2 and 3. Too large an nth gives an invalid block, which
// callers must check before they use it.
QTextBlock blockWithText(const QTextDocument* doc, const QString& text, int nth = 0)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().trimmed() == text && nth-- == 0)
            return b;
    return {};
}

// Takes the target of the first link fragment in the block, or an empty string when the block has
// no link.
QString hrefOf(const QTextBlock& block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            return it.fragment().charFormat().anchorHref();
    return {};
}

// Names are gathered over all fragments of the block without removing repeats. Comparing the
// result with a one-item list therefore also proves that a heading split into several fragments,
// such as the one with inline code, carries its name just once.
QStringList anchorNamesOf(const QTextBlock& block)
{
    QStringList names;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        names << it.fragment().charFormat().anchorNames();
    return names;
}

// Where the text of a block sits in the browser's viewport.
QPoint pointOn(QTextBrowser* browser, const QTextBlock& block)
{
    QTextCursor c(block);
    // One character in, the cursor stands between two letters of the text. At the block's very
    // start its rectangle would lie on the left edge, where a click could miss the link.
    c.setPosition(block.position() + 1);
    return browser->cursorRect(c).center();
}

} // namespace

// Stands in for the desktop's browser, so that a clicked link is recorded and nothing is launched.
// QDesktopServices finds the slot by its name as a string, so renaming open() means changing the
// setUrlHandler call too.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the slot it is named after.
class TestMarkdownViewer : public QObject
{
    Q_OBJECT

private slots:
    void styleFollowsPointFont();
    void styleOfPixelFont();
    void headingSizesReachTheDocument();
    void slugs_data();
    void slugs();
    void anchorsAndNestedToc();
    void tocWithoutHeadingsVanishes();
    void tableAndCode();
    void baseUrl_data();
    void baseUrl();
    void linksScrollAndOpenBrowser();
    void missingFile();
    void imagesResolveBesideTheFile();
    void shippedHelpLinksLandOnHeadings();
};

void TestMarkdownViewer::styleFollowsPointFont()
{
    QFont font("DejaVu Sans");
    font.setPointSize(9);
    // The whole sheet is compared as one string, so rule order, spacing and the missing line break
    // at the end all count. With a 9pt body the headings are 15, 12 and 10pt, that is 6, 3 and 1
    // points more.
    const QString expected = "body { font-family: 'DejaVu Sans', sans-serif; font-size: 9pt; margin: 12px; }\n"
                             "h1 { font-size: 15pt; }\n"
                             "h2 { font-size: 12pt; }\n"
                             "h3 { font-size: 10pt; }\n"
                             "table { border-collapse: collapse; margin: 8px 0; }\n"
                             "th, td { border: 1px solid #ccc; padding: 4px 8px; }\n"
                             "th { background-color: #f0f0f0; }\n"
                             "code { background-color: #f5f5f5; padding: 1px 4px; }\n"
                             "pre { background-color: #f5f5f5; padding: 8px; overflow-x: auto; }\n"
                             "a { color: #1a73e8; }\n"
                             "img { max-width: 100%; }";
    QCOMPARE(MarkdownViewerDialog::styleSheet(font), expected);

    const QString html = MarkdownViewerDialog::buildHtml("*x*", "file:///opt/app/help/", font);
    QVERIFY(html.startsWith("<html><head><base href=\"file:///opt/app/help/\"><style>"));
    QVERIFY(html.contains(expected));
    QVERIFY(html.contains("</style></head><body>"));
    QVERIFY(html.contains("<p><em>x</em></p>"));
    QVERIFY(html.endsWith("</body></html>"));
}

void TestMarkdownViewer::styleOfPixelFont()
{
    QFont font("Noto Sans");
    font.setPixelSize(13);
    // A font sized in pixels reports a point size of -1, which must not reach the rules. This
    // check makes sure the font really is in that state before the sheet is examined.
    QCOMPARE(font.pointSize(), -1);
    // The first four rules must stay one to a line and in this order. value() gives an empty
    // string for a missing index, so a shorter sheet fails the comparison instead of reading out
    // of range.
    const QStringList rules = MarkdownViewerDialog::styleSheet(font).split('\n');
    QCOMPARE(rules.value(0), QString("body { font-family: 'Noto Sans', sans-serif; font-size: 10pt; margin: 12px; }"));
    QCOMPARE(rules.value(1), QString("h1 { font-size: 16pt; }"));
    QCOMPARE(rules.value(2), QString("h2 { font-size: 13pt; }"));
    QCOMPARE(rules.value(3), QString("h3 { font-size: 11pt; }"));
}

// The sizes are not only written but are the sizes the viewer shows.
void TestMarkdownViewer::headingSizesReachTheDocument()
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + "/sizes.md");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# One\n\n## Two\n\n### Three\n\nBody text\n\n| Cell |\n|---|\n| in table |\n");
    f.close();

    // The application font is shared by the whole process, so it is changed only while the dialog
    // is built and then put back. No check stands in between, since a failing one would return and
    // leave later tests with 9pt. The sizes below must hold after the font is restored.
    const QFont saved = QApplication::font();
    QFont nine = saved;
    nine.setPointSize(9);
    QApplication::setFont(nine);
    MarkdownViewerDialog dialog("Help", tmp.path() + "/sizes.md");
    QApplication::setFont(saved);

    const QTextDocument* doc = dialog.browser->document();
    auto sizeOf = [&](const char* text) {
        const QTextBlock b = blockWithText(doc, text);
        // The value -100 marks a block that was not found and cannot be confused with the -1 that
        // pointSizeF gives for a font sized in pixels.
        return b.isValid() ? b.begin().fragment().charFormat().font().pointSizeF() : -100.0;
    };
    QCOMPARE(sizeOf("One"), 15.0);
    QCOMPARE(sizeOf("Two"), 12.0);
    QCOMPARE(sizeOf("Three"), 10.0);
    QCOMPARE(sizeOf("Body text"), 9.0);
    QCOMPARE(sizeOf("in table"), 9.0);
    // The heading's anchor survives the size fix.
    QCOMPARE(anchorNamesOf(blockWithText(doc, "One")), QStringList{"one"});
}

void TestMarkdownViewer::slugs_data()
{
    // Column names and types must match the QFETCH lines in slugs().
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("slug");
    QTest::newRow("spaces") << "Getting started"
                            << "getting-started";
    // The ampersand disappears but the space on each side still becomes a hyphen, hence two in a
    // row. Runs of hyphens are not collapsed, and the in-page link written in kDoc depends on
    // that.
    QTest::newRow("punctuation dropped") << "Settings & options"
                                         << "settings--options";
    QTest::newRow("question") << "What is keyness?"
                              << "what-is-keyness";
    QTest::newRow("hyphen and underscore kept") << "--cut_off flag"
                                                << "--cut_off-flag";
    QTest::newRow("letters beyond ASCII") << "Übersicht (Ökonomie)"
                                          << "übersicht-ökonomie";
    QTest::newRow("digits") << "Version 1.4.0"
                            << "version-140";
    // The first letter is U+10400, which QString holds as two surrogates, and it must be lowered
    // to U+10428 as one character. The emoji goes, but the space before it leaves a hyphen at the
    // end.
    QTest::newRow("letters outside the BMP kept, emoji dropped")
        << QString::fromUtf8("\xF0\x90\x90\x80 Deseret \xF0\x9F\x98\x80")
        << QString::fromUtf8("\xF0\x90\x90\xA8-deseret-");
}

void TestMarkdownViewer::slugs()
{
    QFETCH(QString, heading);
    QFETCH(QString, slug);
    // Only a single heading's slug is tested here. The suffix for a repeated heading depends on
    // the rest of the document and is checked in anchorsAndNestedToc.
    QCOMPARE(MarkdownViewerDialog::slugify(heading), slug);
}

void TestMarkdownViewer::anchorsAndNestedToc()
{
    QObject owner;
    const QTextDocument* doc = documentFor(kDoc, &owner);

    // Each heading carries its anchor; a repeated heading gets -1.
    QCOMPARE(anchorNamesOf(blockWithText(doc, "Getting started", 1)), QStringList{"getting-started"});
    // Occurrences 0 and 1 are the contents entries, so the headings start at 2.
    QCOMPARE(anchorNamesOf(blockWithText(doc, "Settings & options", 2)), QStringList{"settings--options"});
    QCOMPARE(anchorNamesOf(blockWithText(doc, "Settings & options", 3)), QStringList{"settings--options-1"});
    // The backticks leave no trace in the slug, and the space followed by the flag's own two
    // hyphens makes three.
    QCOMPARE(anchorNamesOf(blockWithText(doc, "The --cutoff flag", 1)), QStringList{"the---cutoff-flag"});
    QCOMPARE(anchorNamesOf(blockWithText(doc, "Übersicht", 1)), QStringList{"übersicht"});

    // The marker became a list of links, nested by heading level.
    struct Entry
    {
        const char* text;
        int nth;
        const char* href;
        int indent;
    };
    // Indent equals heading level, from 1 for "#" to 3 for "###". In the link the "ü" is
    // percent-encoded as its UTF-8 bytes C3 BC, while the anchor name on the heading keeps the
    // plain letter.
    const Entry toc[] = {{"Getting started", 0, "#getting-started", 1},
                         {"Settings & options", 0, "#settings--options", 2},
                         {"Settings & options", 1, "#settings--options-1", 2},
                         {"The --cutoff flag", 0, "#the---cutoff-flag", 3},
                         {"Übersicht", 0, "#%C3%BCbersicht", 1}};
    // Block numbers start at 0, so -1 lets the first entry pass. After that each entry must lie
    // strictly below the one before it, which proves the contents follow document order.
    int previous = -1;
    for (const Entry& e : toc) {
        const QTextBlock b = blockWithText(doc, e.text, e.nth);
        // Being in a list is what tells a contents entry from the heading with the same text, and
        // it must hold before the list's format is read.
        QVERIFY2(b.isValid() && b.textList(), e.text);
        QCOMPARE(b.textList()->format().indent(), e.indent);
        QCOMPARE(hrefOf(b), QString(e.href));
        QVERIFY(b.blockNumber() > previous);
        previous = b.blockNumber();
    }
    QVERIFY(!doc->toPlainText().contains("[TOC]"));
}

void TestMarkdownViewer::tocWithoutHeadingsVanishes()
{
    // A marker alone in its paragraph is removed together with that paragraph when there is
    // nothing to list, while one inside a sentence is ordinary text and stays.
    const QString html = MarkdownViewerDialog::markdownToHtml("Intro\n\n[TOC]\n\nText [TOC] inline\n");
    QVERIFY(!html.contains("<ul>"));
    QCOMPARE(html, QString("<p>Intro</p>\n<p>Text [TOC] inline</p>\n"));
}

void TestMarkdownViewer::tableAndCode()
{
    QObject owner;
    QTextDocument* doc = documentFor(kDoc, &owner);

    QTextTable* table = nullptr;
    // The cast gives null for blocks in the root frame, so the loop stops at the first block that
    // lies inside a table.
    for (QTextBlock b = doc->begin(); b.isValid() && !table; b = b.next())
        table = qobject_cast<QTextTable*>(QTextCursor(b).currentFrame());
    QVERIFY(table);
    // The header and two body rows; the delimiter line of the Markdown table sets alignment and
    // makes no row.
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 2);
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QString("Setting"));
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), QString("1000"));
    QVERIFY(table->format().borderCollapse());
    const QTextTableCellFormat header = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat body = table->cellAt(1, 0).format().toTableCellFormat();
    QCOMPARE(header.leftBorder(), 1.0);
    QCOMPARE(body.topBorder(), 1.0);
    QCOMPARE(body.leftBorderBrush().color(), QColor("#ccc"));
    QCOMPARE(header.background().color(), QColor("#f0f0f0"));
    // The ":-:" column must come out centred. The mask drops the vertical alignment bits, which
    // are not under test.
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);

    // The fenced block keeps its text and gets the shaded background.
    const QTextBlock code = blockWithText(doc, "velmora-cli --target a.txt");
    QVERIFY(code.isValid());
    QCOMPARE(code.blockFormat().background().color(), QColor("#f5f5f5"));
    // Code lines must not wrap, as is expected of preformatted text.
    QVERIFY(code.blockFormat().nonBreakableLines());
}

void TestMarkdownViewer::baseUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    // The file name is dropped but the final slash must stay, since without it relative links
    // would resolve against the parent folder.
    QTest::newRow("plain") << "/opt/app/help/help.md"
                           << "file:///opt/app/help/";
    QTest::newRow("space encoded") << "/tmp/my help/help.md"
                                   << "file:///tmp/my%20help/";
}

void TestMarkdownViewer::baseUrl()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(MarkdownViewerDialog::baseUrlFor(path), url);
}

void TestMarkdownViewer::linksScrollAndOpenBrowser()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // QString::replace changes every match, so both "Settings & options" headings get 80 filler
    // paragraphs in front. Matching on the line break and the hashes leaves the link to that
    // heading alone.
    QString text = kDoc;
    // Enough body text that the later headings lie well below the fold.
    text.replace("\n## Settings", QString("\n") + QString("Filler line.\n\n").repeated(80) + "## Settings");
    text.replace("\n# Übersicht", QString("\n") + QString("More filler.\n\n").repeated(80) + "# Übersicht");
    QFile f(tmp.path() + "/help.md");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");

    MarkdownViewerDialog dialog("Help", tmp.path() + "/help.md");
    dialog.show();
    // Clicks and scroll positions need a laid-out, visible window, so nothing is measured before
    // it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTextBrowser* browser = dialog.browser;
    QScrollBar* bar = browser->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // A table-of-contents entry scrolls its heading to the top of the view.
    const QTextBlock tocEntry = blockWithText(browser->document(), "Übersicht", 0);
    const QTextBlock heading = blockWithText(browser->document(), "Übersicht", 1);
    QVERIFY(tocEntry.isValid() && heading.isValid());
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, pointOn(browser, tocEntry));
    QTRY_VERIFY(bar->value() > 0);
    // The scroll bar's value is the document height hidden above the viewport, so it compares
    // directly with the heading's top in document coordinates.
    const int headingTop = qRound(browser->document()->documentLayout()->blockBoundingRect(heading).top());
    // The last heading may have less than a viewport of text below it, in which case the bar stops
    // at its maximum before the heading reaches the top. Two pixels are allowed for rounding.
    QVERIFY2(qAbs(bar->value() - headingTop) <= 2 || bar->value() == bar->maximum(),
             qPrintable(QString("scrolled to %1, heading at %2").arg(bar->value()).arg(headingTop)));
    QVERIFY(!browser->toPlainText().isEmpty()); // still the same page

    // An in-page link in the text scrolls back up to its heading.
    bar->setValue(0);
    const QTextBlock inText = blockWithText(browser->document(), "Read the settings first.");
    QTextCursor c(inText);
    // "Read " takes up positions 0 to 4 and the link starts at 5, so 7 is two letters into it.
    c.setPosition(inText.position() + 7); // inside "the settings"
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(c).center());
    const QTextBlock settings = blockWithText(browser->document(), "Settings & options", 2);
    const int settingsTop = qRound(browser->document()->documentLayout()->blockBoundingRect(settings).top());
    // No exception for the maximum is needed here, because plenty of filler follows this heading.
    QTRY_VERIFY2(qAbs(bar->value() - settingsTop) <= 2,
                 qPrintable(QString("scrolled to %1, heading at %2").arg(bar->value()).arg(settingsTop)));

    // An external link goes to the desktop's browser; the dialog stays open.
    const QTextBlock external = blockWithText(browser->document(), "Visit the site.");
    QTextCursor e(external);
    // "Visit " is six characters long, so 8 is two letters into the link.
    e.setPosition(external.position() + 8);
    browser->ensureCursorVisible();
    // The link is in the last paragraph, so the view goes to the bottom first. cursorRect depends
    // on the scroll position and is therefore read only afterwards, in the click itself.
    bar->setValue(bar->maximum());
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(e).center());
    QTRY_COMPARE(catcher.urls, QList<QUrl>{QUrl("https://example.org/velmora")});
    QVERIFY(dialog.isVisible());
    // The handler is registered for the whole process while the catcher is local to this test, so
    // the registration must not outlast it.
    QDesktopServices::unsetUrlHandler("https");
}

void TestMarkdownViewer::missingFile()
{
    QTemporaryDir tmp;
    // The temporary folder is empty, so the path names nothing. The dialog must still open at its
    // usual size and show the message in place of the page.
    MarkdownViewerDialog dialog("Help", tmp.path() + "/help.md");
    QCOMPARE(dialog.windowTitle(), QString("Help"));
    QCOMPARE(dialog.size(), QSize(760, 560));
    QCOMPARE(dialog.browser->toPlainText(), QString("File not found."));
    const QTextBlock b = dialog.browser->document()->firstBlock();
    QVERIFY(b.begin().fragment().charFormat().fontItalic());
    QVERIFY(dialog.browser->openExternalLinks());

    // "Close" is the default button and accepts the dialog.
    auto* close = dialog.findChild<QPushButton*>();
    QVERIFY(close);
    QCOMPARE(close->text(), QString("Close"));
    QVERIFY(close->isDefault());
    dialog.show();
    close->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // Something that exists but is no readable file says so instead.
    QVERIFY(QDir().mkpath(tmp.path() + "/folder.md"));
    // A folder passes a test for existence but cannot be read as a file, which separates this
    // message from the one for a missing file.
    MarkdownViewerDialog folder("License", tmp.path() + "/folder.md");
    QCOMPARE(folder.browser->toPlainText(), QString("File could not be read."));
}

void TestMarkdownViewer::imagesResolveBesideTheFile()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The space in the folder name checks that the search path is a plain native path, not the
    // percent-encoded form used in the base URL.
    const QString folder = tmp.path() + "/help pages";
    QVERIFY(QDir().mkpath(folder + "/img"));
    // Unequal sides make the size check below recognise this very picture.
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QVERIFY(logo.save(folder + "/img/logo.png"));
    QFile f(folder + "/help.md");
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The Windows line ends check that no carriage return is left in the heading's text.
    f.write("# Logo\r\n\r\n![logo](img/logo.png)\r\n");
    f.close();

    MarkdownViewerDialog dialog("Help", folder + "/help.md");
    QCOMPARE(dialog.browser->searchPaths(), QStringList{QDir::toNativeSeparators(folder)});
    const QVariant image = dialog.browser->loadResource(QTextDocument::ImageResource, QUrl("img/logo.png"));
    QVERIFY(image.isValid());
    QImage loaded;
    // The resource may come back as a decoded image or as the file's bytes, and either is
    // accepted.
    if (image.canConvert<QImage>())
        loaded = image.value<QImage>();
    else
        loaded.loadFromData(image.toByteArray());
    QCOMPARE(loaded.size(), QSize(4, 3));
    QCOMPARE(dialog.browser->document()->firstBlock().text(), QString("Logo"));
}

// Every in-page link of the shipped help page, in the text and in its table
// of contents, names an anchor that a heading carries.
void TestMarkdownViewer::shippedHelpLinksLandOnHeadings()
{
    // The macro must expand to a quoted string, since it is joined to the literal after it. The
    // page is read from the source tree.
    const QString path = QStringLiteral(VELMORA_SOURCE_ROOT "/to_include/help/help.md");
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QString markdown = QString::fromUtf8(f.readAll());
    QVERIFY(markdown.startsWith("[TOC]\n"));

    QObject owner;
    const QTextDocument* doc = documentFor(markdown, &owner);
    // The set merges repeated names, while the list keeps every link, so a target linked from both
    // the contents and the text counts twice.
    QSet<QString> anchors;
    QStringList hrefs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            for (const QString& name : cf.anchorNames())
                anchors.insert(name);
            if (cf.anchorHref().startsWith('#'))
                hrefs << cf.anchorHref();
        }
    }
    // Without these two size checks the loop below would pass on a page where no links or anchors
    // were found at all.
    QVERIFY(anchors.size() > 20);
    QVERIFY(hrefs.size() > anchors.size()); // the contents plus links in the text
    for (const QString& href : hrefs)
        QVERIFY2(anchors.contains(QUrl(href).fragment()), qPrintable(href));
}

// Supplies main() with the application object that fonts and widgets need. The moc output is
// included below because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestMarkdownViewer)
#include "tst_markdownviewer.moc"
