// The More Information window: the titles and the numbered property rows of
// the one object the request's focus names (controller, array, logical drive,
// physical drive or tape drive), and the small progress page of an expanding
// or rebuilding logical drive. Every row is a label and a value template with
// up to five parameter texts; the browser fills the template's "<n...>"
// placeholders from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/JsOutput.h"
#include "dialog/Presentation.h"
#include "model/devices/PathContext.h"

// Value id that stands for no value in a row's id list.
inline constexpr int kNoValue = 173;

class PxMoreInfo : public Presentation, public PathReceiver {
public:
    // Common, controller save, focussed item and focussed SSP services.
    PxMoreInfo(const ServiceHandle& common, const ServiceHandle& controllerSave, const ServiceHandle& focussedItem,
               const ServiceHandle& focussedSsp);
    PxMoreInfo(const PxMoreInfo&) = default;
    ~PxMoreInfo() override;

    // The common, focussed-item and focussed-SSP services; the save service
    // and the page base are not asked.
    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    // The window's titles and rows of the deepest focus level; the level's
    // number is not needed, the services know their object.
    void SetController(int key) override;
    void SetArray(int number) override;
    void SetLogicalDrive(int number) override;
    void SetPhysicalDrive(int deviceIndex) override;
    void SetTapeDevice(int key) override;

    // A row of the value texts of five ids (kNoValue where none).
    void WriteRow(const JsText& label, const JsText& valueTemplate, int id1, int id2 = kNoValue, int id3 = kNoValue,
                  int id4 = kNoValue, int id5 = kNoValue);
    // The same, left out when every value text is the none text.
    void WriteRowIfAny(const JsText& label, const JsText& valueTemplate, int id1, int id2 = kNoValue,
                       int id3 = kNoValue, int id4 = kNoValue, int id5 = kNoValue);
    // A row of ready texts; its parameters end at the first empty one.
    void WriteRowTexts(const JsText& label = {}, const JsText& valueTemplate = {}, const JsText& p1 = {},
                       const JsText& p2 = {}, const JsText& p3 = {}, const JsText& p4 = {}, const JsText& p5 = {});
    void WriteNumChoices();
    // The parameter text of one value of the focussed item, never empty.
    JsText ValueText(int valueId);

    std::uint32_t RowCount() const { return rowCount_; }

private:
    void WriteOption(const JsText& label, const JsText& valueTemplate, const JsText& p1, const JsText& p2,
                     const JsText& p3, const JsText& p4, const JsText& p5);
    void WriteTitles(const JsText& item);
    void WriteLogicalDriveTitles();
    void WriteExpansionInfo();
    // The request's focus of the focussed item; false when it has no focus side.
    bool ReadRequestFocus(std::string& key);

    JsText ChoiceValueText(int valueId);
    JsText StringValueText(int valueId);
    JsText SizeValueText(int valueId);
    JsText RatioValueText(int valueId);
    JsText ListValueText(int valueId);

    // The row groups of each kind.
    void WriteControllerHeaderRows();
    void WriteControllerRows();
    void WriteArrayRows();
    void WriteArrayDriveRows();
    void WriteLogicalDriveRows();
    void WritePhysicalDriveRows();
    void WriteTapeRows();
    void WriteDrivesByPortRows();
    void WriteAcceleratorRows();
    void WriteOsMapRows();
    JsText DriveListText(int listId);
    JsText HostsWithAccessText(std::int32_t sspState);

    ServiceHandle common_;
    ServiceHandle controllerSave_;
    ServiceHandle focussedItem_;
    ServiceHandle focussedSsp_;
    OutputCallback* out_ = nullptr;
    std::uint32_t rowCount_ = 0;
};

// Each element followed by the separator, as one expression; empty for an empty list.
JsText JoinTextList(const std::vector<JsText>& list, const JsText& separator);

// The page text of a choice value: the first row of the window's choice
// table with that value, the unknown-choice text for a value without one.
JsText MoreInfoChoiceText(std::int32_t value);
std::size_t MoreInfoChoiceRowCount();
