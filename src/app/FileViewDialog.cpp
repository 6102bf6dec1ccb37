/*
 * Shows a text read-only, with its hits highlighted and one of them marked as current. The
 * constructor replaces line ends without changing the length of the text, then converts the hits
 * from code point offsets to the UTF-16 positions that Qt's cursors use. showHit() works from
 * those stored positions, and both buttons go through it, so the marks, the label and the buttons'
 * state change together.
 */
#include "app/FileViewDialog.h"

#include "app/ConcordanceModel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

FileViewDialog::FileViewDialog(const QString& path, const std::string& text,
                               const std::vector<std::pair<qint64, qint64>>& hits, int current, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QFileInfo(path).fileName());
    resize(900, 600);
    m_editor = new QPlainTextEdit(this);
    m_editor->setReadOnly(true);
    // One character stays one position: a CR LF pair becomes a space and a
    // line end, a lone CR a line end, so hit positions need no adjusting.
    QString shown = qStringOf(text);
    // The pairs go first: replacing lone CRs first would turn each CR LF into two line ends and
    // show an extra blank line.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" \n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_editor->setPlainText(shown);
    m_where = new QLabel(this);
    m_previous = new QPushButton(tr("Previous Hit"), this);
    m_next = new QPushButton(tr("Next Hit"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_where, 1);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(path, this));
    layout->addWidget(m_editor, 1);
    layout->addLayout(buttons);

    // Code point offsets to UTF-16 positions, in one walk over the text.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t byte = 0;
    qint64 cp = 0;
    int utf16 = 0;
    // Only moves forward, so hits must be in text order and must not overlap. The lead byte gives
    // a character's length in UTF-8, and a 4-byte one takes two UTF-16 units. In "a", an emoji,
    // "b", the hit at offset 2 with length 1 becomes 3 to 4. A target past the end stops at the
    // end of the text.
    auto walkTo = [&](qint64 target) {
        while (cp < target && byte < text.size()) {
            const unsigned char c = p[byte];
            const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            byte += len;
            utf16 += len == 4 ? 2 : 1;
            ++cp;
        }
        return utf16;
    };
    for (const auto& [offset, length] : hits) {
        const int start = walkTo(offset);
        m_hits.emplace_back(start, walkTo(offset + length));
    }

    connect(m_previous, &QPushButton::clicked, this, [this] { showHit(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showHit(m_current + 1); });
    showHit(current);
}

// Any index will do: it is clamped to the first or last hit. The empty case has to return first,
// since std::clamp needs a lower bound no greater than the upper one; m_current then stays -1.
void FileViewDialog::showHit(int index)
{
    if (m_hits.empty()) {
        m_where->setText(tr("No hits"));
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        return;
    }
    m_current = std::clamp(index, 0, hitCount() - 1);
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat keyword;
    keyword.setBackground(QColor(255, 236, 140));
    QTextCharFormat currentFormat;
    currentFormat.setBackground(QColor(255, 150, 50));
    currentFormat.setFontWeight(QFont::Bold);
    // setExtraSelections() replaces the whole set, so all hits are built again for each move.
    for (int i = 0; i < hitCount(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_editor->document());
        mark.cursor.setPosition(m_hits[static_cast<std::size_t>(i)].first);
        mark.cursor.setPosition(m_hits[static_cast<std::size_t>(i)].second, QTextCursor::KeepAnchor);
        mark.format = i == m_current ? currentFormat : keyword;
        marks.append(mark);
    }
    m_editor->setExtraSelections(marks);
    // This cursor has no selection, so the current hit keeps its own colour instead of the
    // selection's.
    QTextCursor at(m_editor->document());
    at.setPosition(m_hits[static_cast<std::size_t>(m_current)].first);
    m_editor->setTextCursor(at);
    m_editor->centerCursor();
    m_where->setText(tr("Hit %1 of %2").arg(m_current + 1).arg(hitCount()));
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < hitCount());
}
