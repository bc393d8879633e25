#include "app/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// One entry's patterns as the filter string gives them ("*.bmp;*.jpg").
QStringList patternsOf(const QString& patterns)
{
    return patterns.split(u';', Qt::SkipEmptyParts);
}

// The pattern that matches what `pattern` means on the platform the filters
// come from, where "*.*" is every file and letter case never counts: each
// ASCII letter becomes a set of both cases ("*.[pP][nN][gG]").
QString matchingPattern(const QString& pattern)
{
    if (pattern == u"*.*") return QStringLiteral("*");
    QString result;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (c.unicode() < 128 && lower != upper)
            result += QStringLiteral("[") + lower + upper + u']';
        else
            result += c;
    }
    return result;
}
}  // namespace

TFileDialog::TFileDialog(Kind kind, QString filter, QString defaultExt)
    : kind_(kind), filter_(std::move(filter)), defaultExt_(std::move(defaultExt))
{
}

void TFileDialog::matchExtensions(int entry, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
    matched_.insert(entry - 1, patterns);
}

QStringList TFileDialog::matchedPatterns(qsizetype index, const QString& shownPatterns) const
{
    return matched_.value(index, patternsOf(shownPatterns));
}

QStringList TFileDialog::qtFilters() const
{
    const QStringList parts = filter_.split('|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // A description that already shows its patterns, such as
        // "Include Files (*.inc)", is what Qt expects as it stands.
        result << (parts[i].endsWith(')') ? parts[i] : parts[i] + " (" + patterns + ")");
    }
    return result;
}

QStringList TFileDialog::qtDialogFilters() const
{
    const QStringList parts = filter_.split('|');
    const QStringList shown = qtFilters();
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = matchedPatterns(i / 2, parts[i + 1]);
        for (QString& pattern : patterns) pattern = matchingPattern(pattern);
        // Qt takes the patterns from the last parenthesis and, with
        // HideNameFilterDetails, shows what stands before it.
        result << shown[i / 2] + " (" + patterns.join(u' ') + ")";
    }
    return result;
}

int TFileDialog::filterIndexFor(const QString& path) const
{
    const QStringList parts = filter_.split('|');
    const QString name = QFileInfo(path).fileName();
    int index = 0;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        ++index;
        for (const QString& pattern : matchedPatterns(i / 2, parts[i + 1])) {
            const QRegularExpression re(
                QRegularExpression::wildcardToRegularExpression(matchingPattern(pattern)));
            if (re.match(name).hasMatch()) return index;
        }
    }
    return index;
}

int TFileDialog::filterIndexOf(const QString& selectedNameFilter) const
{
    // Qt's own dialog names the entry by the text it shows, a native one by
    // the whole filter it was given.
    qsizetype index = qtDialogFilters().indexOf(selectedNameFilter);
    if (index < 0) index = qtFilters().indexOf(selectedNameFilter);
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

TFileDialog::Runner& TFileDialog::runner()
{
    static Runner current = &TFileDialog::runQtDialog;
    return current;
}

bool TFileDialog::Execute(QWidget* parent)
{
    TFileDialog chosen = *this;
    if (!runner()(chosen, parent)) return false;
    FileName = chosen.FileName;
    FilterIndex = chosen.FilterIndex;
    return true;
}

void TFileDialog::setUp(QFileDialog& box) const
{
    box.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = qtDialogFilters();
    box.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) box.selectNameFilter(filters[FilterIndex - 1]);
    // The chosen file need not exist, and an existing one is replaced without a question.
    box.setFileMode(QFileDialog::AnyFile);
    box.setAcceptMode(kind() == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setOption(QFileDialog::DontConfirmOverwrite, true);
    box.setDefaultSuffix(DefaultExt());
    if (!FileName.isEmpty()) box.selectFile(FileName);
}

bool TFileDialog::runQtDialog(TFileDialog& dialog, QWidget* parent)
{
    QFileDialog box(parent);
    dialog.setUp(box);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.FileName = box.selectedFiles().constFirst();
    dialog.FilterIndex = dialog.filterIndexOf(box.selectedNameFilter());
    return true;
}
