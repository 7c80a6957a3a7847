/*
 * Answers page tag 61 with two script lists: the errors met during discovery, read from the error
 * service, then the controllers the discovery service lists, each followed by its count.
 */
#include "pages/errors/PxCC00.h"

#include <cstdint>
#include <string>

#include "base/ErrorService.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/errors/ErrorTexts.h"

namespace {

constexpr int kControllerChoices = 61;

}  // namespace

PxCC00::PxCC00(const ServiceHandle& discovery, const ServiceHandle& errors) : discovery_(discovery), errors_(errors) {}

PxCC00::~PxCC00() = default;

bool PxCC00::IsValid() const {
    return Presentation::IsValid() && IsValidService(discovery_) && IsValidService(errors_);
}

void PxCC00::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kControllerChoices) WriteChoices(out);
}

// An error without a text takes its index all the same: the script finds
// no element there.
void PxCC00::WriteChoices(OutputCallback& out) {
    PresentationWriter writer(out);
    std::uint16_t n = 0;
    // A service that is no error list fails the cast, so no error object is written and numErrors
    // is 0.
    if (auto* list = dynamic_cast<Service::ErrorService*>(errors_.Get())) {
        for (auto it = list->Begin(); it != list->End(); ++it, ++n) {
            const CodeTextRow* row = FindCodeText(DiscoveryErrorTexts(), it->GetCode());
            // With three errors and no text for the second, objects 0 and 2 are written and
            // numErrors is 3.
            if (row == nullptr) continue;
            writer.WriteNamedObject(JsIndex("error", n), PageText(row->tag),
                                    ProgramText(std::to_string(it->GetCode())));
        }
    }
    out.Write(JsAssignNumber("numErrors", n));
    std::uint32_t m = 0;
    // The page tag's number is also the id of the key list.
    for (const std::string& key : discovery_.Get()->GetStringList(kControllerChoices))
        writer.WriteControllerItem(JsIndex("option", m++), key, discovery_);
    out.Write(JsAssignNumber("numChoices", m));
}
