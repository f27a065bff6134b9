// The compressor curve view: the static transfer characteristic as three columns (input, compressed,
// output after make-up gain) on one decibel scale, whose vertical drags set threshold, ratio and make-up
// gain as host parameters, and which reloads them within 30 ms of a host change.
#pragma once

#include "ColumnBox.h"
#include "LevelMeter.h"
#include "MyPainter.h"
#include "MyTimer.h"
#include "MyWidget.h"
#include "ProcessorLink.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace custom_gui::cvs
{
// The cached picture: an RGB image of the view's size in physical pixels and a context drawing into it
// in the view's own pixels. The context is declared second so that it is destroyed before its image.
struct BackgroundPicture
{
    // scale: physical pixels per pixel of the view; 1 on ordinary screens.
    BackgroundPicture(int width, int height, float scale);

    const float scale;
    juce::Image image;
    juce::Graphics graphics;
};

// Every field and operation below is message thread only, except `changed`.
struct Comp : MyWidget, MyTimer
{
    explicit Comp(dovrik::ProcessorLink* processorToShow);
    ~Comp() override;

    // MyWidget and MyTimer.
    void resized() override;
    void paint(MyPainter& p) override;
    bool mousePress(int x, int y) override;
    bool mouseDrag(int x, int y) override;
    bool mouseRelease(int x, int y) override;
    void timerTick() override;

    // W, H and the column boxes from the component's current size and the fractions.
    CurveLayout layout() const;

    // The transfer model: the three parameters as the fractions show them.
    float thresholdDb() const;
    double currentRatio() const;
    float makeupGainDb() const;
    // Move one handle; each keeps the other two parameters as they are, within the model's clamps.
    void setInThreshold(float x);
    void setOutTop(float x);
    void setMakeupTop(float x);

    // Parameter traffic with the processor. The loads neither repaint nor touch needsRedraw.
    void loadThreshold();
    void loadRatio();
    void loadMakeupGain();
    void storeParameters();

    void dragTo(int y);

    // At the scale of the last paint, or the one given: the picture keeps the screen's pixel density.
    void recreateBackground();
    void recreateBackground(float scale);
    void redrawBackground();

    // The level meters: fed from the compressor's meters at every tick, marking only the strips that
    // change dirty (on the view's component, or on the sink given), and drawn over the cached picture.
    void updateMeters();
    void updateMeters(RepaintSink& view);
    void paintLiveLayer(MyPainter& p, const ColumnBox& c0, const ColumnBox& c1, const ColumnBox& c2);

    // The picture (drawn into `background`, never directly on screen).
    void paintBackground(MyPainter& p);
    void paintTransferFill(MyPainter& p, const ColumnBox& c0, const ColumnBox& c1, const ColumnBox& c2);
    void shadeColumn(MyPainter& p, const ColumnBox& b);
    void paintLabel(MyPainter& p, const ColumnBox& b, const std::string& title, double value,
                    const std::string& unit);

    dovrik::ProcessorLink* const processor; // not owned; outlives the view

    // Height fractions, 0 at a column's top, 1 at its bottom; not limited to 0..1.
    double inTop = 0.0;                              // where +40 dB input lies; 0 while the ratio is >= 1
    double inThreshold = static_cast<double>(0.7f);  // the threshold handle
    double outTop = static_cast<double>(0.3f);       // the ratio handle
    double outThreshold = static_cast<double>(0.7f); // equals inThreshold after every change
    double makeupTop = static_cast<double>(0.3f);    // outTop moved by the make-up gain
    double makeupThreshold = static_cast<double>(0.7f);

    // 0 no drag, 1 threshold (column 0), 2 ratio (column 1), 3 make-up gain (column 2).
    std::int32_t dragMode = 0;

    // 1 while a host change awaits reloading. Raised by the processor from any host thread with a
    // seq_cst exchange; cleared only by timerTick with a compare-exchange from 1 to 0.
    std::atomic<std::int32_t> changed{0};

    // Over columns 0, 1 and 2: the input, the input plus the gain change, and that plus the make-up gain.
    LevelMeter inputMeter;
    LevelMeter compressedMeter;
    LevelMeter outputMeter;

    bool needsRedraw = true;
    std::unique_ptr<BackgroundPicture> background;

    double dragStartValue = 0.0; // the grabbed handle's height fraction at the press
    std::int32_t dragStartY = 0;
    bool dragMoved = false; // whether the pointer has left the press's row since the press
};
} // namespace custom_gui::cvs
