// The express-configuration engine of a controller image, as far as the
// image uses it: it is bound to the image's current controller copy and
// works out its defaults on first use after every binding.
#pragma once

class QScsiController;

class AutoConfigurator {
public:
    AutoConfigurator() = default;
    AutoConfigurator(const AutoConfigurator&) = default;
    AutoConfigurator& operator=(const AutoConfigurator&) = default;
    virtual ~AutoConfigurator();

    // Makes the controller the bound one; the defaults are to be worked out again.
    void Bind(QScsiController* controller);
    QScsiController* GetController() const { return controller_; }
    bool IsInitialised() const { return initialised_; }
    void InitialiseDefaults();

private:
    QScsiController* controller_ = nullptr;  // not owned
    bool initialised_ = false;
};
