// The array management steps: creating an array with its drives and spares,
// expanding one, assigning, managing and removing spares, and deleting one.
#pragma once

#include "dialog/Presentation.h"
#include "pages/common/ListPageServices.h"
#include "pages/express/PxExpress.h"

// Every page but PxAMCA02 holds the user tag's, the focus tag's, the
// describing and the listing service, in that order.

// The drives of a new array: the add/drop list of its candidate and chosen drives.
class PxAMCA01 : public Presentation {
public:
    PxAMCA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMCA01(const PxAMCA01&) = default;
    ~PxAMCA01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// Whether the new array can have a spare; tells the script to pass on when not.
class PxAMCA02 : public Presentation {
public:
    PxAMCA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxAMCA02(const PxAMCA02&) = default;
    ~PxAMCA02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// The spares of a new array: the add/drop list of its spare candidates and spares.
class PxAMCA03 : public Presentation {
public:
    PxAMCA03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMCA03(const PxAMCA03&) = default;
    ~PxAMCA03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The arrays that can be expanded, the first chosen.
class PxAMEA01 : public Presentation {
public:
    PxAMEA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMEA01(const PxAMEA01&) = default;
    ~PxAMEA01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The drives added to an array, whether their count must be even, and the
// RAID migration the expansion may need.
class PxAMEA02 : public Presentation {
public:
    PxAMEA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMEA02(const PxAMEA02&) = default;
    ~PxAMEA02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The arrays that can take a spare, or whose spares can be managed.
class PxAMAS01 : public Presentation {
public:
    PxAMAS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMAS01(const PxAMAS01&) = default;
    ~PxAMAS01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The spares of the chosen array: the add/drop list of its candidates and spares.
class PxAMAS02 : public Presentation {
public:
    PxAMAS02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMAS02(const PxAMAS02&) = default;
    ~PxAMAS02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The arrays whose spares can be removed, the first chosen.
class PxAMRS01 : public Presentation {
public:
    PxAMRS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMRS01(const PxAMRS01&) = default;
    ~PxAMRS01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The arrays that can be deleted, none chosen.
class PxAMDA01 : public Presentation {
public:
    PxAMDA01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMDA01(const PxAMDA01&) = default;
    ~PxAMDA01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// The arrays whose deletion loses data, holds a partition or carries SWVR sectors.
class PxAMDA02 : public Presentation {
public:
    PxAMDA02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& item,
             const ServiceHandle& values);
    PxAMDA02(const PxAMDA02&) = default;
    ~PxAMDA02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};
