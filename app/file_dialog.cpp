#include "app/file_dialog.h"

#include <QFileDialog>


TFileDialog::TFileDialog(Kind kind, QString filter, QString defaultExt)
    : kind_(kind), filter_(std::move(filter)), defaultExt_(std::move(defaultExt))
{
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

bool TFileDialog::runQtDialog(TFileDialog& dialog, QWidget* parent)
{
    QFileDialog box(parent);
    const QStringList filters = dialog.qtFilters();
    box.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        box.selectNameFilter(filters[dialog.FilterIndex - 1]);
    // The chosen file need not exist, and an existing one is replaced without a question.
    box.setFileMode(QFileDialog::AnyFile);
    box.setAcceptMode(dialog.kind() == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setOption(QFileDialog::DontConfirmOverwrite, true);
    box.setDefaultSuffix(dialog.DefaultExt());
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.FileName = box.selectedFiles().constFirst();
    dialog.FilterIndex = static_cast<int>(filters.indexOf(box.selectedNameFilter())) + 1;
    if (dialog.FilterIndex < 1) dialog.FilterIndex = 1;
    return true;
}
