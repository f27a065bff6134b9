// The curve view's life cycle, geometry, parameter traffic with the processor, mouse gestures, change
// flag timer and painting from its cached picture.
#include "Comp.h"

#include "Mappings.h"
#include "ParameterTable.h"

#include <algorithm>

namespace custom_gui::cvs
{
namespace
{
constexpr int tickMilliseconds = 30;

// The host parameter that a drag mode changes.
int parameterForDrag(std::int32_t mode)
{
    switch (mode)
    {
    case 1:
        return dovrik::thresholdIndex;
    case 2:
        return dovrik::ratioIndex;
    default:
        return dovrik::makeupGainIndex;
    }
}

bool inside(const ColumnBox& b, int x, int y)
{
    return b.x1 <= x && x < b.x2 && b.y1 < y && y < b.y2;
}
} // namespace

BackgroundPicture::BackgroundPicture(int width, int height, float pixelScale)
    : scale(pixelScale),
      image(juce::Image::RGB, juce::roundToInt(static_cast<float>(width) * pixelScale),
            juce::roundToInt(static_cast<float>(height) * pixelScale), false, juce::NativeImageType()),
      graphics(image)
{
    if (scale != 1.0f)
        graphics.addTransform(juce::AffineTransform::scale(scale));
}

Comp::Comp(dovrik::ProcessorLink* processorToShow) : processor(processorToShow)
{
    // From here on any host thread may raise `changed`; the destructor detaches it first.
    processor->attachChangeFlag(&changed);
    recreateBackground();
    timer.startTimer(tickMilliseconds);
    loadThreshold();
    loadRatio();
    loadMakeupGain();
    updateMeters();
}

Comp::~Comp()
{
    // Teardown guard: detaching waits until no host thread can still reach `changed`, so the flag is
    // never written after this view starts to go away.
    processor->detachChangeFlag();
    background.reset();
}

CurveLayout Comp::layout() const
{
    CurveLayout l{};
    l.W = std::max(component.getWidth(), 10);
    l.H = std::max(component.getHeight(), 10);
    l.q = (l.W - 1) / 4;
    l.h = l.q / 2;
    const int bottom = l.H - 1;
    const int q = l.q;
    const int h = l.h;
    l.columns[0] = {0, 0, q, bottom, rows(inTop, l.H), rows(inThreshold, l.H)};
    l.columns[1] = {q + h, 0, 2 * q + h, bottom, rows(outTop, l.H), rows(outThreshold, l.H)};
    l.columns[2] = {
        2 * q + 2 * h, 0, 3 * q + 2 * h, bottom, rows(makeupTop, l.H), rows(makeupThreshold, l.H)};
    return l;
}

void Comp::loadThreshold()
{
    const float t = processor->getControl(dovrik::thresholdIndex);
    setInThreshold(dovrik::scale(t, 40.0f, -40.0f, static_cast<float>(inTop), 1.0f));
}

void Comp::loadRatio()
{
    const double r = processor->getControl(dovrik::ratioIndex);
    if (r < 1.0)
        setOutTop(dovrik::scale(static_cast<float>(r), 1.0f, 0.0f, 0.0f, -1.0f));
    else
        setOutTop(static_cast<float>(outThreshold - outThreshold / r));
}

void Comp::loadMakeupGain()
{
    const float m = processor->getControl(dovrik::makeupGainIndex);
    const float outTopDb = dovrik::scale(static_cast<float>(outTop), 0.0f, 1.0f, 40.0f, -40.0f);
    setMakeupTop(dovrik::scale(outTopDb + m, 40.0f, -40.0f, 0.0f, 1.0f));
}

void Comp::storeParameters()
{
    const float t = thresholdDb();
    const float m = makeupGainDb();
    const auto r = static_cast<float>(currentRatio());
    processor->setNativeValue(dovrik::ratioIndex, r);
    processor->setNativeValue(dovrik::thresholdIndex, t);
    processor->setNativeValue(dovrik::makeupGainIndex, m);
}

bool Comp::mousePress(int x, int y)
{
    const auto l = layout();
    const auto& c1 = l.columns[1];
    const auto& c2 = l.columns[2];

    // The drag starts from the grabbed handle's own fraction, so a drag of n pixels moves it by n / H
    // and a press and release without movement changes nothing.
    double start = 0.0;
    // The whole column is the handle: there is no hit test against the handle lines.
    if (0 <= x && x < l.q && 0 < y && y < l.H - 1)
    {
        dragMode = 1;
        start = inThreshold;
    }
    else if (inside(c1, x, y))
    {
        dragMode = 2;
        // For ratios below 1 the ratio handle lies above the column at ratio - 1, continuing that
        // scale: the fraction that setOutTop reads as that ratio.
        start = inTop > 0.0 ? -inTop / inThreshold : outTop;
    }
    else if (inside(c2, x, y))
    {
        dragMode = 3;
        start = makeupTop;
    }
    else
    {
        return false;
    }

    dragStartY = y;
    dragStartValue = start;
    dragMoved = false;
    processor->beginGesture(parameterForDrag(dragMode));
    return true;
}

bool Comp::mouseDrag(int, int y)
{
    if (dragMode == 0)
        return false;
    dragTo(y);
    return true;
}

bool Comp::mouseRelease(int, int y)
{
    if (dragMode == 0)
        return false;
    // The host hears the gesture end before the release position is applied and written.
    processor->endGesture(parameterForDrag(dragMode));
    dragTo(y);
    dragMode = 0;
    return true;
}

void Comp::dragTo(int y)
{
    // Until the pointer first leaves the row it was pressed on, nothing is applied or written.
    if (!dragMoved && y == dragStartY)
        return;
    dragMoved = true;

    const auto l = layout();
    const double v = static_cast<double>(dovrik::scale(static_cast<float>(y - dragStartY), 0.0f,
                                                       static_cast<float>(l.H), 0.0f, 1.0f)) +
                     dragStartValue;
    const auto x = static_cast<float>(v);
    if (dragMode == 1)
        setInThreshold(x);
    else if (dragMode == 2)
        setOutTop(x);
    else
        setMakeupTop(x);
    storeParameters();
    needsRedraw = true;
    component.repaint();
}

void Comp::timerTick()
{
    if (!component.isVisible())
        return; // a hidden view leaves `changed` raised and its meters as they are

    std::int32_t expected = 1;
    if (changed.compare_exchange_strong(expected, 0))
    {
        loadThreshold();
        loadRatio();
        loadMakeupGain();
        redrawBackground();
        component.repaint();
    }
    updateMeters();
}

void Comp::resized()
{
    recreateBackground();
}

void Comp::recreateBackground()
{
    recreateBackground(background != nullptr ? background->scale : 1.0f);
}

void Comp::recreateBackground(float scale)
{
    background.reset();
    const auto l = layout();
    background = std::make_unique<BackgroundPicture>(l.W, l.H, scale);
    redrawBackground();
}

void Comp::redrawBackground()
{
    MyPainter p(background->graphics);
    p.setDefaultFont();
    paintBackground(p);
}

void Comp::paint(MyPainter& p)
{
    // A host on a high-density screen scales the editor: the picture is drawn anew at the screen's
    // density rather than enlarged, so its lines and texts stay sharp.
    const float scale = p.physicalScale();
    if (scale != background->scale)
        recreateBackground(scale);
    else if (needsRedraw)
        redrawBackground();
    const auto l = layout();
    p.drawImageAtScale(background->image, background->scale);
    paintLiveLayer(p, l.columns[0], l.columns[1], l.columns[2]);
}
} // namespace custom_gui::cvs
