// CatalogueModel: the entry table of the advanced window.
#include "ui/catalogue_model.h"

#include "archive/archive_entry.h"

#include <algorithm>
#include <numeric>

using brindle::archive::catalogue_method_name;

namespace {

// Presents the archive's catalogue rows to Qt's item views as a flat, seven-column table.
// cell_text makes the display strings, and sort compares those same strings, so rows are ordered
// by what the user sees and not by the underlying numbers. set_rows replaces the rows under a
// model reset, while sort moves them and remaps persistent indexes so that a selection stays on
// its entries. The captions stand in the order of the Column enum, because headerData looks them
// up by section number.
const char* const captions[]
    = { "Filename", "Extracted Size", "Date/Time", "Compression", "Encrypted?", "Path", "Index" };

// The first character of a locale format that is not part of a field: its separator.
QChar separator_in(const QString& format, QChar fallback)
{
    for (const QChar c : format) {
        // Letters, quotes, spaces and commas are passed over: "dd.MM.yy" yields '.', while "d MMM
        // yyyy" has no separator and yields the fallback.
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace() && c != QLatin1Char(',')) {
            return c;
        }
    }
    return fallback;
}

QString date_pattern_for(const QLocale& locale)
{
    const QChar date_sep = separator_in(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    const QChar time_sep = separator_in(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    // The quotes keep " - " literal. With '/' and ':' the pattern turns 5 March 2024, 14:07 into
    // "2024/03/05 - 14:07"; year first and padded fields make text order match time order for
    // four-digit years.
    return QStringLiteral("yyyy") + date_sep + QStringLiteral("MM") + date_sep + QStringLiteral("dd' - 'HH") + time_sep
        + QStringLiteral("mm");
}

int alignment_of(int column)
{
    switch (column) {
    case CatalogueModel::size_column:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case CatalogueModel::date_column:
    case CatalogueModel::compression_column:
    case CatalogueModel::encrypted_column:
        return int(Qt::AlignCenter);
    default:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace

// m_locale is declared before m_date_pattern and so is ready when the pattern is built from it.
// The pattern is made once here instead of for each cell.
CatalogueModel::CatalogueModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_locale(QLocale::system())
    , m_date_pattern(date_pattern_for(m_locale))
{
}

int CatalogueModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QString CatalogueModel::size_text(qint64 size, const QLocale& locale)
{
    if (size == 0) {
        return {};
    }
    QLocale grouped = locale;
    // Clearing OmitGroupSeparator turns grouping on even if the given locale leaves it out:
    // 1234567 becomes "1,234,567" in US English.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(size);
}

QString CatalogueModel::date_text(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid()) {
        return {};
    }
    return date.toString(date_pattern_for(locale));
}

QString CatalogueModel::cell_text(const CatalogueEntry& entry, int column) const
{
    switch (column) {
    case filename_column:
        return entry.file_name();
    case size_column:
        return size_text(entry.size, m_locale);
    case date_column:
        return entry.date.isValid() ? entry.date.toString(m_date_pattern) : QString();
    case compression_column:
        return catalogue_method_name(entry.method);
    case encrypted_column:
        return entry.encrypted ? QStringLiteral("Yes") : QStringLiteral("No");
    case path_column:
        return entry.path();
    case index_column:
        return QString::number(entry.number);
    default:
        return {};
    }
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return cell_text(m_rows.at(index.row()), index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        return alignment_of(index.column());
    }
    return {};
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= column_count) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(captions[section]);
    }
    if (role == Qt::TextAlignmentRole) {
        return alignment_of(section);
    }
    return {};
}

// Text order applies to numbers too: in the Index column "10" comes before "2".
void CatalogueModel::sort(int column, Qt::SortOrder)
{
    if (column < 0 || column >= column_count || m_rows.size() < 2) {
        return;
    }
    // This signal must precede persistentIndexList, because selection models may create their
    // persistent indexes in answer to it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The texts are built once per row, so the comparisons need not format cells again.
    QStringList keys;
    keys.reserve(m_rows.size());
    for (const CatalogueEntry& entry : std::as_const(m_rows)) {
        keys.append(cell_text(entry, column));
    }
    std::vector<int> order(std::size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return QString::compare(keys.at(a), keys.at(b), Qt::CaseInsensitive) < 0;
    });
    QList<CatalogueEntry> sorted;
    sorted.reserve(m_rows.size());
    // new_position is the inverse of order. Rows c, a, b give order {1, 2, 0} and new_position {2,
    // 0, 1}: old row 0 moves to row 2.
    std::vector<int> new_position(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.append(std::move(m_rows[order[i]]));
        new_position[std::size_t(order[i])] = int(i);
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(createIndex(new_position[std::size_t(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CatalogueModel::set_rows(QList<CatalogueEntry> rows)
{
    // The reset makes views drop their selection, and row numbers kept from before no longer
    // identify the same entries.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CatalogueModel::clear()
{
    set_rows({});
}
