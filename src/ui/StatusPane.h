#pragma once
// statPic: the status bar of the main window. Eight panels side by side; panel 5 holds the
// speed slider sdSpeed and panel 7 the download speed bar pbDLSpeed. Controls sit at the
// x positions that LayoutStatusBar computes from the panel widths.
#include <QStatusBar>
#include <QTimer>
#include <array>

class QLabel;
class QProgressBar;
class QSlider;

class TStatusPane : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int PanelCount = 8;
    static constexpr int SliderPanel = 5;
    static constexpr int LimitPanel = 6;
    static constexpr int SpeedBarPanel = 7;

    explicit TStatusPane(QWidget* parent = nullptr);

    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    int PanelWidth(int index) const { return Widths_[index]; }
    // Clears every panel and the simple text (window creation, last step).
    void ClearPanels();

    // Panels 0 to 4 and 6 fit their texts (+4, or 50 when empty); the slider and the speed
    // bar follow them, and panels 5 and 7 take their widths + 4.
    void LayoutStatusBar();
    // Every text panel gets its text width + margin, or 0 when empty; the embedded
    // controls stay where they are.
    void FitStatusPanels(int margin);

    // The slider's range and the speed bar's maximum from the option SpeedLimit.
    void ApplySpeedLimit();
    // The measured speed in KB/s, bounded by the limit when one is set. The bar takes the
    // value at once and paints it at most every SpeedPaintInterval: a harvest reports the
    // speed with every file, thousands of times a second, and a progress bar repaints
    // itself at once (on the X server too) at every change of its value.
    void ShowDownloadSpeed(int kilobytesPerSecond);
    static constexpr int SpeedPaintIntervalMs = 100;

    // A menu or button hint shows in panel 0 while it is active; an empty one restores
    // the panel's own text.
    void ShowHint(const QString& hint);

    // A notice that stands in panel 0 until it is taken back (the catalog's server does
    // not answer); taking it back clears the panel only while it still shows the notice.
    void ShowNotice(const QString& notice);
    void TakeBackNotice();

    QSlider* sdSpeed = nullptr;
    QProgressBar* pbDLSpeed = nullptr;

private:
    void sdSpeedChanged(int position);
    void PlacePanels();
    int TextWidth(const QString& text) const;

    QWidget* Host_ = nullptr;
    std::array<QLabel*, PanelCount> Panels_{};
    std::array<int, PanelCount> Widths_{50, 50, 50, 50, 50, 62, 50, 102};
    QTimer SpeedPaint_; // lets the speed bar paint again
    QString SavedPanel0_;
    QString Notice_;
    bool HintShown_ = false;
};
