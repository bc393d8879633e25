#include "app/BildConvUnit.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>

#include "app/failure_display.h"
#include "app/fitted_texts.h"
#include "app/path_bytes.h"
#include "app/picture_view.h"
#include "app/pixel_probe.h"
#include "app/screen_place.h"
#include "app/threshold_bar.h"
#include "common/errors.h"
#include "common/file_io.h"
#include "common/names.h"
#include "convert/grey.h"
#include "input/decode.h"
#include "input/fit.h"
#include "input/source_view.h"
#include "output/bmp_writer.h"
#include "output/include_writer.h"

namespace {
// The client area as laid out, and how far the window may grow.
constexpr int kClientWidth = 672;
constexpr int kClientHeight = 473;
constexpr int kMaxClientWidth = 692;
constexpr int kMaxClientHeight = 573;
constexpr int kStatusHeight = 25;
constexpr int kPanelWidth = 101;
// The layout's font size: its texts were measured in an 8-point font, 13
// pixels high, and the places and sizes above are kept as they are.
constexpr int kFontPoints = 8;
// How far the status bar's font may be narrowed, as a percentage of its width.
constexpr int kNarrowestStretch = 75;

ThresholdBar* makeBar(QWidget* parent, int left, int position)
{
    auto* bar = new ThresholdBar(parent);
    bar->setGeometry(left, 24, 17, 417);
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(position);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, int left, int top)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, top, 129, 25);
    // Enter and Return press the focused button, as Space does. The window is
    // no dialog, so no button is a default that another key could press.
    button->setAutoDefault(true);
    return button;
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}
}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      OpenDialog(TFileDialog::Kind::Open,
                 QStringLiteral("Bilder|*.bmp;*.jpg;*.png;*.tif|Icons|*.ico|alles|*.*")),
      BildSaveDialog(TFileDialog::Kind::Save, QStringLiteral("BMP Datei|*.bmp|sonstig|*.*"),
                     QStringLiteral("bmp")),
      CSaveDialog(TFileDialog::Kind::Save, QStringLiteral("Include Files (*.inc)|*.inc|other|*.*"),
                  QStringLiteral("inc"))
{
    // "Bilder" names four extensions and lists every picture the decoders read.
    QStringList pictures;
    for (const std::string_view extension : kPictureExtensions)
        pictures << QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
    OpenDialog.matchExtensions(1, pictures);
    buildControls();
    guarded([this] { FormCreate(); });
}

TMainForm::~TMainForm() = default;

void TMainForm::buildControls()
{
    setUpWindow();
    buildThresholdPanel();
    buildSourceFrame();
    buildTargetBox();
    buildButtons();
    buildStatusBar();
    setTabOrders();
    layoutEdges();
    setUpFonts();
}

void TMainForm::setUpWindow()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kAppTitle);
    // The icons live in this library's resources, which a static link drops
    // unless something names them.
    Q_INIT_RESOURCE(dorvi);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) icon.addFile(QStringLiteral(":/dorvi-%1.png").arg(size));
    setWindowIcon(icon);
    setMinimumSize(kClientWidth, kClientHeight);
    setMaximumSize(kMaxClientWidth, kMaxClientHeight);
    resize(kClientWidth, kClientHeight);
    keepOnScreen();
    setAcceptDrops(true);
    QFont windowFont = font();
    windowFont.setPointSize(kFontPoints);
    setFont(windowFont);
}

void TMainForm::buildThresholdPanel()
{
    ConvPanel = new QFrame(this);
    ConvPanel->setObjectName(QStringLiteral("ConvPanel"));
    ConvPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ConvPanel->setLineWidth(1);
    E1 = makeBar(ConvPanel, 16, 64);
    E2 = makeBar(ConvPanel, 40, 128);
    E3 = makeBar(ConvPanel, 64, 192);
    for (QScrollBar* bar : {E1, E2, E3}) {
        // Every position change converts, also each step while a thumb is dragged.
        handle(bar, &QScrollBar::valueChanged, &TMainForm::ScrollBarsChange);
    }
}

void TMainForm::buildSourceFrame()
{
    Bilderrrahmen = new CaptionBox(this);
    Bilderrrahmen->setGeometry(8, 8, 273, 393);
    TheImage = new PictureView(Bilderrrahmen);
    TheImage->setGeometry(8, 16, 256, 320);
    IconSelBox = new GroupBox(QStringLiteral("enthaltene Icons"), Bilderrrahmen);
    IconSelBox->setGeometry(2, 344, 269, 47);
    IconSelCombo = new QComboBox(IconSelBox);
    IconSelCombo->setGeometry(8, 16, 257, 21);
    IconSelCombo->setEditable(true);
    IconSelCombo->setInsertPolicy(QComboBox::NoInsert);
    IconSelCombo->setMaxVisibleItems(10);
    // A picked item arrives here; typed text names no item, which decodes nothing.
    handle(IconSelCombo, &QComboBox::currentIndexChanged, &TMainForm::IconSelComboChange);
}

// The converted picture; the probe reads over either view.
void TMainForm::buildTargetBox()
{
    ZielBox = new GroupBox(QStringLiteral("4 Graustufen"), this);
    ZielBox->setGeometry(289, 8, 273, 345);
    ZielImage = new PictureView(ZielBox);
    ZielImage->setGeometry(8, 16, 256, 320);
    for (PictureView* view : {TheImage, ZielImage}) {
        handle(view, &PictureView::mouseMoved, &TMainForm::TheImageMouseMove);
    }
}

void TMainForm::buildButtons()
{
    LadeButton = makeButton(this, QStringLiteral("Bild Laden"), 288, 360);
    grButton = makeButton(this, QStringLiteral("Grau-Konverter"), 432, 360);
    StoreButton = makeButton(this, QStringLiteral("Bild speichern"), 288, 400);
    CButton = makeButton(this, QStringLiteral("C  erzeugen (.inc)"), 432, 400);
    handle(LadeButton, &QPushButton::clicked, &TMainForm::LadeButtonClick);
    handle(grButton, &QPushButton::clicked, &TMainForm::grButtonClick);
    handle(StoreButton, &QPushButton::clicked, &TMainForm::StoreButtonClick);
    handle(CButton, &QPushButton::clicked, &TMainForm::CButtonClick);
}

void TMainForm::buildStatusBar()
{
    Stabar = new QStatusBar(this);
    Stabar->setSizeGripEnabled(false);
    // The panels are placed by layoutEdges, edge to edge; the status bar's own
    // layout would set them apart.
    for (StatusPanel*& panel : StabarPanels) panel = new StatusPanel(Stabar);
}

void TMainForm::setTabOrders()
{
    setTabOrder(E1, E2);
    setTabOrder(E2, E3);
    setTabOrder(E3, IconSelCombo);
    setTabOrder(IconSelCombo, LadeButton);
    setTabOrder(LadeButton, grButton);
    setTabOrder(grButton, StoreButton);
    setTabOrder(StoreButton, CButton);
}

void TMainForm::setUpFonts()
{
    // The status bar has a font of its own. It starts from the window's and
    // is narrowed, where it must be, until the widest text that the probe
    // writes over a view fits panel 0, whose 150 pixels were laid out for it.
    // The digits of a user-interface font share one width, so the largest
    // coordinates stand for all.
    const QString widest =
        QStringLiteral("%1/%2 R:255 G:255 B:255").arg(TheImage->width() - 1).arg(TheImage->height() - 1);
    QFont statusFont = font();
    for (int stretch = 100; stretch >= kNarrowestStretch; --stretch) {
        statusFont.setStretch(stretch);
        if (QFontMetrics(statusFont).horizontalAdvance(widest) <= panelRoom(StabarPanels[0])) break;
    }
    Stabar->setFont(statusFont);
}

void TMainForm::layoutEdges()
{
    // Only the threshold panel (right edge, full height) and the status bar
    // (bottom, full width) follow the window; everything else keeps its place.
    ConvPanel->setGeometry(width() - kPanelWidth, 0, kPanelWidth, height() - kStatusHeight);
    Stabar->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    // Panels of 150 and 250 pixels, and the last one to the bar's right end.
    const int panelTop = 2;
    const int panelHeight = kStatusHeight - panelTop;
    StabarPanels[0]->setGeometry(0, panelTop, 150, panelHeight);
    StabarPanels[1]->setGeometry(150, panelTop, 250, panelHeight);
    StabarPanels[2]->setGeometry(400, panelTop, std::max(0, width() - 400), panelHeight);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutEdges();
}

void TMainForm::keepOnScreen()
{
    const QPoint place(427, 173);
    const QScreen* on = QGuiApplication::screenAt(place);
    if (!on) on = QGuiApplication::primaryScreen();
    if (!on) return;
    // move() places a window's outer frame, where setGeometry() would place
    // its client area. Before the window is shown its frame is not known,
    // so the place is checked again once it is.
    move(placeWithin(QRect(place, frameGeometry().size()), on->availableGeometry()));
}

void TMainForm::keepFramedOnScreen()
{
    // A window manager puts its frame around the window only once the window
    // is shown, at the latest when it has moved the window into the frame.
    if (placedInFrame_ || !isVisible() || frameGeometry().size() == size()) return;
    placedInFrame_ = true;
    keepOnScreen();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    keepFramedOnScreen();
}

void TMainForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    keepFramedOnScreen();
}

template <typename Sender, typename Signal, typename... Args>
void TMainForm::handle(Sender* sender, Signal signal, void (TMainForm::*handler)(Args...))
{
    connect(sender, signal, this,
            [this, handler](Args... args) { guarded([&] { (this->*handler)(args...); }); });
}

void TMainForm::FormCreate()
{
    SrcBitmap.reset();
    SourceName = "nofile";
    LoadedIdentity.clear();
    BaseName = "mypicture";
    GreyLevels = GreyPicture();
    GreyBitmap = Picture();
    FitBitmap = Picture();
    ConvPanel->hide();
}

void TMainForm::LadeButtonClick()
{
    if (!OpenDialog.Execute(this)) return;
    LoadPicture(pathBytes(OpenDialog.FileName));
}

void TMainForm::openFile(const QString& path)
{
    guarded([&] { LoadPicture(pathBytes(path)); });
}

void TMainForm::openChosenFile(const QString& path)
{
    OpenDialog.FileName = path;
    OpenDialog.FilterIndex = OpenDialog.filterIndexFor(path);
    openFile(path);
}

void TMainForm::LoadPicture(const std::string& path)
{
    {
        const QSignalBlocker quiet(IconSelCombo);
        IconSelCombo->clear();
        IconSelCombo->clearEditText();
    }
    IconSelBox->hide();
    FitBitmap.resize(kFrameWidth, kFrameHeight);
    SourceName = path;
    BaseName = baseNameOf(path);
    // The file as it is opened, kept only once it has loaded: a failed load
    // leaves the loaded picture what it was, and a rename does not hide it.
    const std::string identity = fileIdentity(path);
    if (isIconPath(path)) {
        loadIconFile(path, identity);
        return;
    }
    // One decoding gives the fitted picture, the view and the probe's
    // colours; the picture itself is never held whole.
    SourcePicture loaded;
    Picture fitted = loadFittedWithViews(path, frameOnly(kWindowFrame), loaded.views);
    SrcBitmap = std::move(loaded);
    FitBitmap = std::move(fitted);
    LoadedIdentity = identity;
    const std::string sizeText =
        std::to_string(SrcBitmap->width()) + "x" + std::to_string(SrcBitmap->height());
    TheImage->setDrawnPicture(SrcBitmap->views.view, QSize(SrcBitmap->width(), SrcBitmap->height()));
    Bilderrrahmen->setCaption(shownPath(path), qs(sizeText));
}

void TMainForm::loadIconFile(const std::string& path, const std::string& identity)
{
    IconSelBox->show();
    switch (Icons.readFile(path)) {
        case IconReader::ReadResult::TooLarge:
        case IconReader::ReadResult::NoEntries:
            beepSeam()();
            return;
        case IconReader::ReadResult::Read:
            break;
    }
    LoadedIdentity = identity;
    SrcBitmap.emplace();
    {
        // Filling the list and selecting raise no change event.
        const QSignalBlocker quiet(IconSelCombo);
        for (int i = 0; i < Icons.count(); ++i) {
            IconSelCombo->addItem(qs(Icons.itemText(i)));
            IconSelCombo->setCurrentIndex(i);
        }
    }
    const std::string lastItem = Icons.itemText(Icons.count() - 1);
    setWindowTitle(shownPath(path) + u' ' + qs(lastItem));
    Bilderrrahmen->setCaption(shownPath(fileNamePart(path)), qs(lastItem));
    IconSelComboChange();
}

void TMainForm::IconSelComboChange()
{
    const int index = IconSelCombo->currentIndex();
    if (index < 0 || index >= Icons.count() || !SrcBitmap) return;
    // Where the status text is too wide, its middle gives way: the size at its
    // start and the bit count and length at its end stay.
    const QString status = qs(Icons.statusText(index));
    StabarPanels[2]->setPanelText(status, status.indexOf(QStringLiteral(" ab Buf[")),
                                  status.size() - status.indexOf(QStringLiteral(" Bitcnt: ")));
    Picture entry;
    Icons.decodeEntry(index, entry);
    SrcBitmap->views = sourceViews(entry);
    FitPicture(entry, FitBitmap);
    SrcBitmap->whole = std::move(entry);
    TheImage->setDrawnPicture(SrcBitmap->views.view, QSize(SrcBitmap->width(), SrcBitmap->height()));
    GreyConvert();
}

void TMainForm::GreyConvert()
{
    // A bar's threshold is 255 minus its position.
    quantizeToGrey(FitBitmap, GreyLevels,
                   Thresholds{255 - E1->value(), 255 - E2->value(), 255 - E3->value()});
    GreyBitmap = colourPicture(GreyLevels);
    ZielImage->setPicture(GreyBitmap);
}

void TMainForm::grButtonClick()
{
    ConvPanel->show();
    if (SrcBitmap) GreyConvert();
}

void TMainForm::ScrollBarsChange()
{
    GreyConvert();
}

void TMainForm::StoreButtonClick()
{
    if (!BildSaveDialog.Execute(this)) return;
    const std::string path = pathBytes(BildSaveDialog.FileName);
    refuseToOverwriteSource(path);
    saveBmpFile(path, GreyLevels);
}

void TMainForm::CButtonClick()
{
    // The name is offered as Qt shows the loaded file's bytes, and a name that
    // comes back as offered takes those bytes again: the include file and
    // its array are named as dorvi-convert names them.
    const std::string proposed = BaseName.empty() ? std::string() : BaseName + ".inc";
    if (!proposed.empty()) CSaveDialog.FileName = shownPath(proposed);
    if (!CSaveDialog.Execute(this)) return;
    const std::string path = pathBytes(CSaveDialog.FileName, proposed);
    refuseToOverwriteSource(path);
    writeIncludeFile(path, GreyLevels, SourceName);
}

void TMainForm::refuseToOverwriteSource(const std::string& path) const
{
    // The loaded picture (or icon file) is the one thing a save must never
    // replace: it would be gone before the user saw the result.
    if (SrcBitmap && fileIdentity(path) == LoadedIdentity)
        throw Error("Cannot overwrite the loaded picture " + path);
}

void TMainForm::TheImageMouseMove(int x, int y)
{
    if (!SrcBitmap) return;
    StabarPanels[0]->setPanelText(probeText(SrcBitmap->views, x, y));
}

namespace {
// The first dropped URL, when it names a local file.
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    openFile(path);
}
