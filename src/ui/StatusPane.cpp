/*
 * A hand-laid status bar: a row of framed text panels inside one host widget, with a speed slider
 * and a download-speed bar placed over two of them. Widths_ holds each panel's width; the layout
 * methods recompute it and PlacePanels sets every label's geometry from it, then raises the slider
 * and bar above the labels. While a hint covers panel 0, writes and reads of panel 0 go to a saved
 * text instead, which comes back when the hint clears. The slider writes the speed limit into the
 * options, and ApplySpeedLimit reads it back.
 */
#include "ui/StatusPane.h"

#include "core/Globals.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>

namespace {
constexpr int BarHeight = 25;
// The bar's range while no limit is set, that is, when the limit is below 1.
constexpr int NoLimitMaximum = 100000;

QString SpeedText(int value) {
    return QString::number(value) + " KB/s";
}
} // namespace

TStatusPane::TStatusPane(QWidget* parent) : QStatusBar(parent) {
    setObjectName("statPic");
    setSizeGripEnabled(false);
    setFixedHeight(BarHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Re-enabling updates repaints the bar once with the newest speed.
    SpeedPaint_.setSingleShot(true);
    SpeedPaint_.setInterval(SpeedPaintIntervalMs);
    connect(&SpeedPaint_, &QTimer::timeout, this, [this] { pbDLSpeed->setUpdatesEnabled(true); });

    Host_ = new QWidget(this);
    Host_->setMinimumHeight(BarHeight - 4);
    addWidget(Host_, 1);
    for (int i = 0; i < PanelCount; ++i) {
        auto* panel = new QLabel(Host_);
        panel->setObjectName(QString("statPicPanel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            panel->setAlignment(Qt::AlignCenter);
        Panels_[i] = panel;
    }

    sdSpeed = new QSlider(Qt::Horizontal, Host_);
    sdSpeed->setObjectName("sdSpeed");
    sdSpeed->setMinimum(1);
    sdSpeed->setSingleStep(1);
    sdSpeed->setPageStep(1);
    sdSpeed->setFocusPolicy(Qt::NoFocus);
    // The slider is 4 px narrower than its panel, so once it is moved 2 px in it keeps a 2 px
    // margin on each side; the speed bar does the same.
    sdSpeed->setGeometry(0, 2, Widths_[SliderPanel] - 4, BarHeight - 6);
    connect(sdSpeed, &QSlider::valueChanged, this, &TStatusPane::sdSpeedChanged);

    pbDLSpeed = new QProgressBar(Host_);
    pbDLSpeed->setObjectName("pbDLSpeed");
    pbDLSpeed->setRange(0, NoLimitMaximum);
    pbDLSpeed->setValue(0);
    pbDLSpeed->setTextVisible(true);
    pbDLSpeed->setAlignment(Qt::AlignCenter);
    pbDLSpeed->setFormat(QString());
    pbDLSpeed->setStyleSheet("QProgressBar { border: 1px solid gray; background: white; }"
                             "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, "
                             "x2:1, y2:0, stop:0 #00ffff, stop:1 #00ffff); }");
    pbDLSpeed->setGeometry(0, 2, Widths_[SpeedBarPanel] - 4, BarHeight - 6);
    PlacePanels();
}

void TStatusPane::SetPanelText(int index, const QString& text) {
    // While a hint is shown, the text is kept for when the hint goes, and the visible label stays
    // on the hint.
    if (index == 0 && HintShown_) {
        SavedPanel0_ = text;
        return;
    }
    Panels_[index]->setText(text);
}

QString TStatusPane::PanelText(int index) const {
    if (index == 0 && HintShown_)
        return SavedPanel0_;
    return Panels_[index]->text();
}

void TStatusPane::ClearPanels() {
    HintShown_ = false;
    for (QLabel* panel : Panels_)
        panel->clear();
    clearMessage();
}

int TStatusPane::TextWidth(const QString& text) const {
    return QFontMetrics(Panels_[0]->font()).horizontalAdvance(text);
}

void TStatusPane::PlacePanels() {
    int x = 0;
    for (int i = 0; i < PanelCount; ++i) {
        Panels_[i]->setGeometry(x, 0, Widths_[i], BarHeight - 4);
        // A panel fitted to width 0 comes back as soon as it has a width again.
        Panels_[i]->setVisible(Widths_[i] > 0);
        x += Widths_[i];
    }
    sdSpeed->raise();
    pbDLSpeed->raise();
}

void TStatusPane::LayoutStatusBar() {
    for (int i = 0; i < PanelCount; ++i) {
        if (i == SliderPanel || i == SpeedBarPanel)
            continue;
        const QString text = Panels_[i]->text();
        // An empty panel keeps 50 px here; a text 96 px wide gives a 100 px panel. The slider and
        // bar panels take their widths from their widgets instead.
        Widths_[i] = text.isEmpty() ? 50 : TextWidth(text) + 4;
    }
    int x = 0;
    for (int i = 0; i < SliderPanel; ++i)
        x += Widths_[i];
    sdSpeed->move(x + 2, sdSpeed->y());
    Widths_[SliderPanel] = sdSpeed->width() + 4;
    // The bar's panel is placed after the slider's panel and the limit panel, in that order.
    x += Widths_[SliderPanel] + Widths_[LimitPanel];
    pbDLSpeed->move(x + 2, pbDLSpeed->y());
    Widths_[SpeedBarPanel] = pbDLSpeed->width() + 4;
    PlacePanels();
}

void TStatusPane::FitStatusPanels(int margin) {
    for (int i = 0; i < PanelCount; ++i) {
        const QString text = Panels_[i]->text();
        // Unlike LayoutStatusBar, this covers every panel, the slider and bar panels included, and
        // an empty one gets width 0, which PlacePanels hides.
        Widths_[i] = text.isEmpty() ? 0 : TextWidth(text) + margin;
    }
    PlacePanels();
}

void TStatusPane::ApplySpeedLimit() {
    const int limit = IniOptions.SpeedLimit.load();
    // Blocking signals keeps setMaximum and setValue from calling sdSpeedChanged, which would
    // write the options again and relayout.
    const QSignalBlocker quiet(sdSpeed);
    // The maximum never drops below the minimum of 1, so a limit of 0 leaves a range of 1 to 1 on
    // the hidden slider.
    sdSpeed->setMaximum(std::max(limit, sdSpeed->minimum()));
    if (limit < 1) {
        pbDLSpeed->setMaximum(NoLimitMaximum);
        sdSpeed->hide();
        Panels_[LimitPanel]->clear();
        return;
    }
    pbDLSpeed->setMaximum(limit);
    sdSpeed->show();
    sdSpeed->setValue(limit);
    Panels_[LimitPanel]->setText(SpeedText(limit));
}

void TStatusPane::sdSpeedChanged(int position) {
    IniOptions.SpeedLimit = position;
    Panels_[LimitPanel]->setText(SpeedText(position));
    LayoutStatusBar();
}

void TStatusPane::ShowDownloadSpeed(int kilobytesPerSecond) {
    const int limit = IniOptions.SpeedLimit.load();
    // With a limit of 200 and a speed of 350, the bar and its text show 200 KB/s.
    const int shown = limit < 1 ? kilobytesPerSecond : std::min(kilobytesPerSecond, limit);
    pbDLSpeed->setUpdatesEnabled(false);
    pbDLSpeed->setValue(std::clamp(shown, pbDLSpeed->minimum(), pbDLSpeed->maximum()));
    pbDLSpeed->setFormat(SpeedText(shown));
    // The timer starts only when idle, so a burst of calls repaints once, when the first call's
    // interval ends.
    if (!SpeedPaint_.isActive())
        SpeedPaint_.start();
}

void TStatusPane::ShowHint(const QString& hint) {
    // An empty hint restores the text saved when the hint appeared, including any text written to
    // panel 0 meanwhile.
    if (hint.isEmpty()) {
        if (HintShown_) {
            HintShown_ = false;
            Panels_[0]->setText(SavedPanel0_);
        }
        return;
    }
    if (!HintShown_) {
        SavedPanel0_ = Panels_[0]->text();
        HintShown_ = true;
    }
    Panels_[0]->setText(hint);
}

void TStatusPane::ShowNotice(const QString& notice) {
    Notice_ = notice;
    SetPanelText(0, notice);
    LayoutStatusBar();
}

void TStatusPane::TakeBackNotice() {
    if (Notice_.isEmpty())
        return;
    // Panel 0 is cleared only if it still shows this notice; a text written over it since is left
    // as it is.
    if (PanelText(0) == Notice_)
        SetPanelText(0, QString());
    Notice_.clear();
    LayoutStatusBar();
}
