// NamePattern: a wildcard over entry names, as file_spec and the command line give them.
#include "archive/name_pattern.h"

NamePattern::NamePattern(const QString& pattern)
    : m_text(pattern)
{
    m_everything = pattern.isEmpty() || pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
    if (m_everything) {
        return;
    }
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*')) {
            expression += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            expression += QLatin1Char('.');
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    expression += QLatin1String("\\z");
    m_expression = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

bool NamePattern::matches(const QString& name) const
{
    return m_everything || m_expression.match(name).hasMatch();
}
