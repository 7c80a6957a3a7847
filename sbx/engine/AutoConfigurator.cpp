#include "engine/AutoConfigurator.h"

AutoConfigurator::~AutoConfigurator() = default;

void AutoConfigurator::Bind(QScsiController* controller) {
    controller_ = controller;
    initialised_ = false;
}

void AutoConfigurator::InitialiseDefaults() { initialised_ = true; }
