#pragma once
// A file dialog that keeps its name and filter entry for the whole run, with
// filters written in the classic "Description|patterns|..." form.
// Showing it goes through a replaceable runner, so tests choose a path or cancel.

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

class TFileDialog {
public:
    enum class Kind { Open, Save };

    TFileDialog(Kind kind, QString filter, QString defaultExt = {});

    // Entry `entry` (1-based) matches files by `extensions` ("jpeg", "webp")
    // instead of the patterns its text shows: an entry that names a few
    // usual extensions can list every name its files carry, the text unchanged.
    void matchExtensions(int entry, const QStringList& extensions);

    // Returns true when the user confirmed a file; FileName then holds its full path
    // as the dialog returns it (the dialog adds DefaultExt to a name typed without one).
    bool Execute(QWidget* parent);

    Kind kind() const { return kind_; }
    const QString& Filter() const { return filter_; }
    const QString& DefaultExt() const { return defaultExt_; }
    // The filter entries in Qt's form, e.g. "Bilder (*.bmp *.jpg *.png *.tif)",
    // as the dialog shows them.
    QStringList qtFilters() const;
    // The same entries as handed to QFileDialog: each shown text followed by
    // the patterns that Qt matches with, which the dialog keeps out of sight.
    // "*.*" is every file, also one without a dot, where Qt's "*.*" would need
    // one; every other pattern matches in any letter case, as on the platform
    // the filters come from, also where a dialog compares letters exactly.
    QStringList qtDialogFilters() const;
    // The 1-based index of the first filter entry that lists `path`'s file
    // name (the last entry when none does).
    int filterIndexFor(const QString& path) const;
    // The 1-based index of the entry that QFileDialog::selectedNameFilter()
    // names, 1 when it names none.
    int filterIndexOf(const QString& selectedNameFilter) const;
    // Gives `box` this dialog's filters, entry, name and options.
    void setUp(QFileDialog& box) const;

    QString FileName;
    int FilterIndex = 1;  // 1-based, the first entry at first

    // Shows the dialog; on confirm sets FileName and FilterIndex and returns true.
    using Runner = std::function<bool(TFileDialog&, QWidget* parent)>;
    static Runner& runner();
    static bool runQtDialog(TFileDialog& dialog, QWidget* parent);

private:
    // The patterns that entry `index` (0-based) matches with, before the
    // letter-case widening.
    QStringList matchedPatterns(qsizetype index, const QString& shownPatterns) const;

    Kind kind_;
    QString filter_;
    QString defaultExt_;
    QMap<qsizetype, QStringList> matched_;  // 0-based entry: its own patterns
};
