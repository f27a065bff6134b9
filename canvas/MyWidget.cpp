// The widget bridge: framework component events turned into the widget's own operations.
#include "MyWidget.h"

#include "MyPainter.h"

namespace custom_gui::cvs
{
void MyWidget::MyQWidget::mouseDown(const juce::MouseEvent& e)
{
    widget->mousePress(e.x, e.y);
}

void MyWidget::MyQWidget::mouseDrag(const juce::MouseEvent& e)
{
    widget->mouseDrag(e.x, e.y);
}

void MyWidget::MyQWidget::mouseUp(const juce::MouseEvent& e)
{
    widget->mouseRelease(e.x, e.y);
}

void MyWidget::MyQWidget::resized()
{
    widget->resized();
}

void MyWidget::MyQWidget::paint(juce::Graphics& g)
{
    // Cached pictures are copied unscaled; low quality keeps that copy a plain blit.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    MyPainter p(g);
    p.setDefaultFont();
    widget->paint(p);
}
} // namespace custom_gui::cvs
