#pragma once
// The main window: its controls at their laid-out places, the working state
// shared by the operations, and the handlers that the user's events reach.

#include <QWidget>
#include <optional>
#include <string>

#include "app/file_dialog.h"
#include "app/fitted_texts.h"
#include "app/source_picture.h"
#include "app/threshold_bar.h"
#include "common/grey_levels.h"
#include "common/picture.h"
#include "input/icon_reader.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QStatusBar;
class PictureView;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Controls, by the names of the layout.
    QFrame* ConvPanel = nullptr;
    ThresholdBar* E1 = nullptr;
    ThresholdBar* E2 = nullptr;
    ThresholdBar* E3 = nullptr;
    CaptionBox* Bilderrrahmen = nullptr;
    PictureView* TheImage = nullptr;
    QGroupBox* IconSelBox = nullptr;
    QComboBox* IconSelCombo = nullptr;
    QStatusBar* Stabar = nullptr;
    StatusPanel* StabarPanels[3] = {nullptr, nullptr, nullptr};
    QGroupBox* ZielBox = nullptr;
    PictureView* ZielImage = nullptr;
    QPushButton* LadeButton = nullptr;
    QPushButton* grButton = nullptr;
    QPushButton* StoreButton = nullptr;
    QPushButton* CButton = nullptr;

    TFileDialog OpenDialog;
    TFileDialog BildSaveDialog;
    TFileDialog CSaveDialog;

    // Read access to the working state, for tests and tools.
    const std::optional<SourcePicture>& srcBitmap() const { return SrcBitmap; }
    const Picture& fitBitmap() const { return FitBitmap; }
    const Picture& greyBitmap() const { return GreyBitmap; }
    const std::string& sourceName() const { return SourceName; }
    const std::string& baseName() const { return BaseName; }
    const IconReader& iconReader() const { return Icons; }

    // Handlers. Each enters through the failure wrapper.
    void LadeButtonClick();
    void grButtonClick();
    void ScrollBarsChange();
    void StoreButtonClick();
    void CButtonClick();
    void IconSelComboChange();
    void TheImageMouseMove(int x, int y);

    // Loading a file as if it had been chosen in OpenDialog (also used by drops).
    void openFile(const QString& path);
    // The same, and OpenDialog keeps the file for its next showing, with the
    // first filter entry that lists it, as if the user had chosen it there:
    // how a file named on the command line opens.
    void openChosenFile(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Connects `signal` to the event handler `handler`; what the handler
    // throws shows as a message, as for every event of the window.
    template <typename Sender, typename Signal, typename... Args>
    void handle(Sender* sender, Signal signal, void (TMainForm::*handler)(Args...));
    // Throws when `path` is the file the loaded picture came from.
    void refuseToOverwriteSource(const std::string& path) const;
    // Builds the window's controls in these steps, then lays them out.
    void buildControls();
    void setUpWindow();
    void buildThresholdPanel();
    // The loaded picture, its caption and the icon entry list.
    void buildSourceFrame();
    void buildTargetBox();
    void buildButtons();
    void buildStatusBar();
    void setTabOrders();
    void setUpFonts();
    void layoutEdges();
    // Places the frame at its laid-out place, or as near as the screen allows.
    void keepOnScreen();
    // keepOnScreen once more, when the window's frame has become known.
    void keepFramedOnScreen();
    void FormCreate();
    void LoadPicture(const std::string& path);
    // `identity` becomes the loaded file's once the file has been read.
    void loadIconFile(const std::string& path, const std::string& identity);
    void GreyConvert();

    std::string SourceName;
    // fileIdentity of the file the shown picture was loaded from.
    std::string LoadedIdentity;
    std::string BaseName;
    std::optional<SourcePicture> SrcBitmap;
    Picture FitBitmap;
    // The levels of the last conversion, which the saves write, and the
    // same in colours for the view.
    GreyPicture GreyLevels;
    Picture GreyBitmap;
    // Owns IconBuf and IconDir for the life of the window.
    IconReader Icons;
    bool placedInFrame_ = false;
};
