#pragma once

#include "worker/FilePair.h"

#include <QString>
#include <QTableWidgetItem>
#include <QVariant>

#include <cstddef>

// Cells of the result tables. A full run fills over a million of them, so
// each answers every role from one compact member instead of the base item's
// list of role values (display value, alignment, tool tip, each in its own
// allocation), and their memory comes in large blocks (see ResultCells.cpp).
// A role set explicitly later is kept by the base item and wins.
//
// Created and destroyed on the GUI thread only, like every widget item.
class CompactCell : public QTableWidgetItem
{
public:
    explicit CompactCell(int type) : QTableWidgetItem(type) {}

    QVariant data(int role) const override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

protected:
    // The cell's own answer for `role` (EditRole is asked as DisplayRole).
    virtual QVariant value(int role) const = 0;
};

// A keyword or other text, left-aligned and vertically centred. Keywords come
// from the worker as shared strings, so a cell holds no text of its own.
class TextCell : public CompactCell
{
public:
    static constexpr int Type = QTableWidgetItem::UserType + 1;
    explicit TextCell(const QString& text) : CompactCell(Type), m_text(text) {}

protected:
    QVariant value(int role) const override;

private:
    QString m_text;
};

// An integer or a real, right-aligned and vertically centred; sorts by value.
class NumberCell : public CompactCell
{
public:
    static constexpr int Type = QTableWidgetItem::UserType + 2;
    // `number` holds an integer type or a real.
    explicit NumberCell(const QVariant& number);

    bool operator<(const QTableWidgetItem& other) const override;

protected:
    QVariant value(int role) const override;

private:
    bool m_real = false;
    union
    {
        qlonglong integer;
        double real;
    } m_value{0};
};

// A file: its base name shown, left-aligned and vertically centred; its full
// path under role 1 (where the click handler reads it) and as the tool tip.
class FileCell : public CompactCell
{
public:
    static constexpr int Type = QTableWidgetItem::UserType + 3;
    explicit FileCell(const FilePair& file) : CompactCell(Type), m_file(file) {}

protected:
    QVariant value(int role) const override;

private:
    FilePair m_file;
};

// A cell for a number of a payload: a NumberCell for the integer and real
// types the worker sends, anything else kept as given in a plain item.
QTableWidgetItem* numberCell(const QVariant& value);
