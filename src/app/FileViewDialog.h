#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// A target file inside the application, decoded as the run decoded it, with
// every keyword of the run highlighted and one hit marked; Previous Hit and
// Next Hit move the mark.
class FileViewDialog : public QDialog
{
    Q_OBJECT

public:
    // hits: code point offset and length of each keyword hit in the text,
    // in text order. current: the index of the hit to mark.
    FileViewDialog(const QString& path, const std::string& text, const std::vector<std::pair<qint64, qint64>>& hits,
                   int current, QWidget* parent = nullptr);

    int currentHit() const { return m_current; }
    int hitCount() const { return static_cast<int>(m_hits.size()); }
    QPlainTextEdit* editor() const { return m_editor; }
    void showHit(int index);

private:
    std::vector<std::pair<int, int>> m_hits; // UTF-16 start and end
    int m_current = -1;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_where = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
};
