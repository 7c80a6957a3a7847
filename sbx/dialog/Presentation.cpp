/*
 * Resolves a template variable's name to its page-tag id, hands that to the page's own WriteTagId,
 * and gives pages shared ways to read a service and write its focus and user tags.
 */
#include "dialog/Presentation.h"

#include "dialog/JsOutput.h"
#include "glue/HTTPStringDictionary.h"

void Presentation::WriteTag(const std::string& name, OutputCallback& out) {
    WriteTagId(HTTPStringDictionary().GetPageTagId(name), out);
}

Presentation::~Presentation() = default;

bool Presentation::IsValid() const { return OutputCallbackSink::IsValid(); }

void WriteFocusTag(const ServiceHandle& service, OutputCallback& out) {
    out.Write(JsAssignString("focusTag", ServiceText(service.Get()->GetString(ValueId::kFocus))));
}

void WriteUserTag(const ServiceHandle& service, OutputCallback& out) {
    out.Write(JsAssignString("userTag", ServiceText(service.Get()->GetString(ValueId::kTag))));
}

bool IsValidService(const ServiceHandle& service) {
    // Null is ruled out before the first call, and IsValid() is asked only once the signature
    // holds.
    const Service::GetService* object = service.Get();
    return object != nullptr && object->HasValidSignature() && object->IsValid();
}

bool IsYes(Service::GetService& service, int valueId) { return service.GetInt(valueId) == Service::Choice::kYes; }

// The null test comes first; the overload by reference needs a live service.
bool IsYes(const ServiceHandle& service, int valueId) {
    return service.Get() != nullptr && IsYes(*service.Get(), valueId);
}

JsText ServiceValueText(Service::GetService& service, int valueId) { return ServiceText(service.GetString(valueId)); }

Target::~Target() = default;
