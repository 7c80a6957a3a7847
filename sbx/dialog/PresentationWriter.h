// Writes model objects as JavaScript items (an object with its focus key, its
// kind and the members of that kind) read from a service pointed at each
// item, and the named texts, text maps and constants the page scripts read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dialog/JsOutput.h"
#include "dialog/Presentation.h"

namespace Service {
class Focussable;
}

// A text map written as an array keyed by text, in key order (byte-wise).
using StringMap = std::map<std::string, JsText>;

// The item kinds the page scripts compare with.
namespace ItemType {
inline constexpr std::uint32_t kController = 0;
inline constexpr std::uint32_t kArray = 1;
inline constexpr std::uint32_t kLogicalDrive = 2;
inline constexpr std::uint32_t kPhysicalDrive = 3;
inline constexpr std::uint32_t kUnusedSpace = 4;
inline constexpr std::uint32_t kTapeDrive = 5;
inline constexpr std::uint32_t kUnassignedDrive = 6;
inline constexpr std::uint32_t kSwitch = 7;
}  // namespace ItemType

class PresentationWriter {
public:
    explicit PresentationWriter(OutputCallback& output) : output_(&output) {}
    PresentationWriter(const PresentationWriter&) = delete;
    PresentationWriter& operator=(const PresentationWriter&) = delete;

    // 2 makes unused space name its array first; 1 (the start) names the size.
    void SetUnusedSpaceNameMode(int mode) { unusedSpaceNameMode_ = mode; }
    void Emit(const std::string& statement) { output_->Write(statement); }

    virtual ~PresentationWriter();
    virtual void WriteNamedObject(const std::string& name, const JsText& text, const JsText& q1 = {},
                                  const JsText& q2 = {}, const JsText& q3 = {}, const JsText& q4 = {},
                                  const JsText& q5 = {});
    virtual void WritePairObject(const std::string& name, const JsText& first, const JsText& second,
                                 const JsText& q1 = {}, const JsText& q2 = {}, const JsText& q3 = {},
                                 const JsText& q4 = {}, const JsText& q5 = {});
    virtual void WriteStringMap(const std::string& name, const StringMap& map);
    // The choice texts of the ids keyed by keyword; a repeated keyword keeps its first text.
    virtual void WriteChoiceTextArray(const std::string& name, const std::vector<std::int32_t>& ids);

    // Items. The handle's service must also be a Service::Focussable: each
    // item is made its focus first; for any other service nothing is written.
    // The writer of the deepest level: switch, tape, physical drive, logical
    // drive, array, controller; a key with none of them writes nothing.
    virtual void WriteItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteControllerItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteArrayItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteLogicalDriveItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WritePhysicalDriveItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteUnassignedDriveItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteTapeItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteSwitchItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteUnusedSpaceItem(const std::string& name, const std::string& key, ServiceHandle service);
    // The key is the adapter's world-wide id.
    virtual void WriteHostAdapterItem(const std::string& name, const std::string& wwn, ServiceHandle service);

    // An item with only its key and a name whose template is the caption:
    // physical drive, logical drive, array or controller, by the deepest level.
    virtual void WriteNamedItem(const JsText& caption, const std::string& name, const std::string& key,
                                ServiceHandle service);
    virtual void WriteNamedControllerItem(const JsText& caption, const std::string& name, const std::string& key,
                                          ServiceHandle service);
    virtual void WriteNamedArrayItem(const JsText& caption, const std::string& name, const std::string& key,
                                     ServiceHandle service);
    virtual void WriteNamedLogicalDriveItem(const JsText& caption, const std::string& name, const std::string& key,
                                            ServiceHandle service);
    virtual void WriteNamedPhysicalDriveItem(const JsText& caption, const std::string& name, const std::string& key,
                                             ServiceHandle service);

    // "<choice text> = <id>;"; returns the choice text.
    virtual std::string WriteChoiceConstant(std::int32_t id);
    virtual void WriteStatusConstants();
    virtual void WriteItemTypeConstants();

    // Makes the key the service's focus, then declares the item and its
    // ".focusTag"; false (and nothing written) when the service cannot be focused.
    virtual bool BeginItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void EndItem(const std::string& name, const std::string& key, ServiceHandle service);
    virtual void WriteItemName(const std::string& name, const JsText& text, const JsText& q1 = {},
                               const JsText& q2 = {}, const JsText& q3 = {}, const JsText& q4 = {},
                               const JsText& q5 = {});
    // A named text: ".text", ".parm" up to the first empty parameter, and
    // ".parmLength". Service parameters are display texts, HTML-escaped.
    virtual void WriteTextMember(const std::string& name, const std::string& member, const JsText& text,
                                 const JsText& q1 = {}, const JsText& q2 = {}, const JsText& q3 = {},
                                 const JsText& q4 = {}, const JsText& q5 = {});

private:
    // The array's name of a drive key with an array level (empty without
    // one); the drive's key is the focus again afterwards.
    JsText ReadArrayName(Service::Focussable& focus, const std::string& key, Service::GetService& service);
    void WriteBool(const std::string& name, bool value);
    void WriteNumber(const std::string& name, std::uint32_t value);

    OutputCallback* output_;
    int unusedSpaceNameMode_ = 1;
};

// The handle's service as a Service::Focussable, or null when it is none.
Service::Focussable* AsFocussable(const ServiceHandle& service);

// The location text of the drive the service has in focus: box and bay, or
// port and SCSI id, as one expression ending at the first empty value.
JsText FormatDriveLocation(ServiceHandle service);
// The box-and-bay form of that text.
JsText FormatBoxAndBay(Service::GetService& service);

// The page text that names a choice id (a model, a RAID level, a setting),
// empty for an id without one.
JsText ChoiceNameText(std::int32_t id);
// The number of rows of that table, for its tests.
std::size_t ChoiceNameRowCount();
