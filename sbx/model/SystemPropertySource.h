// What the discovery engine offers the model objects it builds, through the
// system-property part of their path contexts.
#pragma once

class SystemPropertySource {
public:
    virtual bool IsValid() const = 0;

protected:
    SystemPropertySource() = default;
    SystemPropertySource(const SystemPropertySource&) = default;
    SystemPropertySource& operator=(const SystemPropertySource&) = default;
    ~SystemPropertySource() = default;
};
