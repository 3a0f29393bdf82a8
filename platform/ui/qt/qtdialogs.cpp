// Qt's file dialog, message box and input dialog behind the platform's common
// dialogs. They never use the desktop's native dialogs, and show their texts
// in the table's "Tahoma" face loaded by file, so that they look the same on
// every machine.
#include "platform/ui/qt/qtdialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

#include "platform/graphics/fontfiles.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt/qtwindow.h"

namespace platform {

namespace {

// The top-level window a dialog of Owner stands over (so that disabling
// the owning control leaves the dialog usable); nullptr when it has none.
QWidget* OwnerWidget(TComponent* owner) {
    auto* control = dynamic_cast<TWinControl*>(owner);
    if (!control || !control->HandleAllocated()) return nullptr;
    auto* window = dynamic_cast<TQtWindow*>(&control->Handle());
    return window ? window->Frame()->window() : nullptr;
}

// The owning control, kept on the dialog for those who ask which it is.
void NoteOwner(QDialog& dialog, TComponent* owner) {
    dialog.setProperty(
        kOwnerProperty,
        QVariant::fromValue(reinterpret_cast<quintptr>(dynamic_cast<TWinControl*>(owner))));
}

// The dialogs' face: the table's "Tahoma", loaded by file once.
void UseTableFont(QWidget& dialog) {
    static QString family;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const int id = QFontDatabase::addApplicationFont(
            QString::fromStdString(FontFilePath(FontFaceFor("Tahoma"), false, false)));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) family = families.first();
    }
    if (family.isEmpty()) return;
    QFont font(family);
    font.setPointSize(9);
    dialog.setFont(font);
}

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// What a title bar takes beside its text: the window's icon and its
// minimise, maximise and close boxes with their margins.
constexpr int kTitleBarRoom = 128;

// Titles Dialog with Caption, or with the program's name (what the window
// system shows for an empty title) when Caption is empty, and keeps the
// dialog wide enough for the window system to show that title whole in a
// bold face beside its title-bar boxes.
void ShowWholeTitle(QDialog& dialog, const std::u16string& caption) {
    const QString title = caption.empty() ? QGuiApplication::applicationDisplayName() : Q(caption);
    dialog.setWindowTitle(title);
    QFont bold = dialog.font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom;
    // A message box sets its own size from its layout's: a spacer across
    // the layout's foot makes that at least Width.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    else
        dialog.setMinimumWidth(width);
}

// A filter entry as Qt shows it: the description without its own pattern
// list, then the entry's patterns in brackets, which Qt matches.
QString QtFilter(const TFilterEntry& entry) {
    QString description = QString::fromStdString(entry.Description).trimmed();
    if (description.endsWith(')')) {
        const qsizetype open = description.lastIndexOf('(');
        if (open > 0) description = description.left(open).trimmed();
    }
    QStringList patterns;
    for (const std::string& p : entry.Patterns) patterns << QString::fromStdString(p);
    return description + " (" + patterns.join(' ') + ")";
}

class TQtDialogs : public TDialogBackend {
  public:
    bool ExecuteFileDialog(TOpenDialog& d, TFileDialogKind kind) override {
        const bool save = kind == TFileDialogKind::fdkSave;
        QFileDialog dialog(OwnerWidget(d.Owner()));
        NoteOwner(dialog, d.Owner());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setObjectName(save                                      ? "SaveDialog"
                             : kind == TFileDialogKind::fdkOpenPicture ? "OpenPictureDialog"
                                                                       : "OpenDialog");
        dialog.setWindowTitle(!d.Title.empty() ? Q(d.Title)
                              : save           ? QStringLiteral("Save As")
                                               : QStringLiteral("Open"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!d.Options.Contains(TOpenOption::ofOverwritePrompt))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        QStringList filters;
        for (const TFilterEntry& entry : ParseFilter(d.Filter)) filters << QtFilter(entry);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size())
                dialog.selectNameFilter(filters[d.FilterIndex - 1]);
        }
        if (!d.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(d.InitialDir));
        if (!d.FileName.empty()) dialog.selectFile(QString::fromStdString(d.FileName));
        if (!d.DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(d.DefaultExt));
        UseTableFont(dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return false;
        d.FileName = files.first().toStdString();
        const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
        if (index >= 0) d.FilterIndex = static_cast<int32_t>(index + 1);
        return true;
    }

    int32_t MessageBox(TWinControl* owner, const std::u16string& text,
                       const std::u16string& caption, uint32_t flags) override {
        QMessageBox box(OwnerWidget(owner));
        NoteOwner(box, owner);
        box.setObjectName("MessageBox");
        box.setText(Q(text));
        const uint32_t icon = flags & 0xF0;
        box.setIcon(icon == MB_ICONQUESTION      ? QMessageBox::Question
                    : icon == MB_ICONWARNING     ? QMessageBox::Warning
                    : icon == MB_ICONINFORMATION ? QMessageBox::Information
                    : icon == MB_ICONERROR       ? QMessageBox::Critical
                                                 : QMessageBox::NoIcon);
        switch (flags & 0xF) {
            case MB_OKCANCEL:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                break;
            case MB_YESNOCANCEL:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
            case MB_YESNO:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            default:
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        UseTableFont(box);
        ShowWholeTitle(box, caption);
        const int answer = box.exec();
        switch (answer) {
            case QMessageBox::Ok:
                return IDOK;
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            default:
                return (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
        }
    }

    bool InputQuery(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) override {
        QInputDialog dialog;
        dialog.setObjectName("InputQuery");
        dialog.setWindowTitle(Q(caption));
        dialog.setLabelText(Q(prompt));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(Q(value));
        UseTableFont(dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue().toStdU16String();
        return true;
    }
};

}  // namespace

void InstallQtDialogs() {
    // Never destroyed, like the user interface it belongs to.
    static TQtDialogs* dialogs = new TQtDialogs();
    SetDialogBackend(dialogs);
}

}  // namespace platform
