#include "MyUI.h"

#include "RelaxedFloat.h"

namespace dovrik_compressor
{

void MyUI::openGroup1(const char* label)
{
    groupLabel = label;
}

void MyUI::openGroup2(const char* label)
{
    groupLabel = label;
}

void MyUI::openGroup3(const char* label)
{
    groupLabel = label;
}

void MyUI::closeGroup()
{
    groupLabel = nullptr;
}

void MyUI::addControl1(const char*, float* value)
{
    controls.push_back(value);
}

void MyUI::addControl2(const char*, float* value)
{
    controls.push_back(value);
}

void MyUI::addSlider1(const char*, float* value, float, float, float, float)
{
    controls.push_back(value);
}

void MyUI::addSlider2(const char*, float* value, float, float, float, float)
{
    controls.push_back(value);
}

void MyUI::addSlider3(const char*, float* value, float, float, float, float)
{
    controls.push_back(value);
}

void MyUI::addMeter1(const char*, float* value, float minimum, float maximum)
{
    addMeter(value, minimum, maximum);
}

void MyUI::addMeter2(const char*, float* value, float minimum, float maximum)
{
    addMeter(value, minimum, maximum);
}

void MyUI::addMeter(float* value, float minimum, float maximum)
{
    storeRelaxed(*value, (minimum + maximum) * 0.5f);
    meters.push_back(value);
}

} // namespace dovrik_compressor
