// CatalogueModel: the entry table of the advanced window (seven columns over the catalogue rows).
#pragma once

#include "archive/facade/catalogue.h"

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>

class CatalogueModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        filename_column,
        size_column,
        date_column,
        compression_column,
        encrypted_column,
        path_column,
        index_column,
        column_count
    };

    explicit CatalogueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Orders the rows by the text of the column, ascending (the order is never reversed);
    // rows with equal text keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every row (the read's order), or removes them all.
    void set_rows(QList<CatalogueEntry> rows);
    void clear();
    const CatalogueEntry& row(int r) const { return m_rows.at(r); }

    // The text of a cell, as the table shows it.
    QString cell_text(const CatalogueEntry& entry, int column) const;

    // "Extracted Size": digit-grouped with the locale's separator, empty for 0.
    static QString size_text(qint64 size, const QLocale& locale);
    // "Date/Time": yyyy/mm/dd - hh:mm with the locale's date and time separators; empty for an
    // invalid date.
    static QString date_text(const QDateTime& date, const QLocale& locale);

private:
    QList<CatalogueEntry> m_rows;
    QLocale m_locale;
    QString m_date_pattern;
};
