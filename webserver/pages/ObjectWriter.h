// Writers of the JavaScript data objects that the object tags put into pages: constructor blocks,
// item lines and single objects, every text a quoted literal; and the tags' time texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/ExtensionControlBlock.h"

// One value of an object: a number written bare or a text written as a quoted literal.
struct JsValue {
    std::string Text;
    static JsValue Of(uint32_t number) { return {std::to_string(number)}; }
    static JsValue Of(const std::string& text);
    static JsValue Of(const char* text) { return Of(std::string(text != nullptr ? text : "")); }
};

// An array object: "function Object<name>(" with one parameter a line, then the array and its
// count variable; items "<name>[n] = new Object<name>(" with one value a line.
class JsArrayObject {
public:
    JsArrayObject(std::string name, std::string countName, std::initializer_list<const char*> fields);
    void WriteConstructor(IsapiECB* ecb, ZymoTagWriter writer) const;
    void WriteItem(IsapiECB* ecb, ZymoTagWriter writer, const std::vector<JsValue>& values);
    void WriteCount(IsapiECB* ecb, ZymoTagWriter writer) const;
    int Count() const { return count_; }

private:
    std::string name_;
    std::string countName_;
    std::vector<const char*> fields_;
    int count_ = 0;
};

// A single object: "function Object<name>()" with the values in its body, then
// "<name> = new Object<name>();". Mode -1 writes the description with the field names.
class JsSingleObject {
public:
    explicit JsSingleObject(std::string name) : name_(std::move(name)) {}
    void Number(const char* field, uint32_t value) { fields_.emplace_back(field, JsValue::Of(value)); }
    void Text(const char* field, const std::string& value) { fields_.emplace_back(field, JsValue::Of(value)); }
    void Text(const char* field, const char* value) { fields_.emplace_back(field, JsValue::Of(value)); }
    void Write(IsapiECB* ecb, ZymoTagWriter writer, int mode) const;

private:
    std::string name_;
    std::vector<std::pair<const char*, JsValue>> fields_;
};

// "%H:%M" ("--:--" for 0) and "%m/%d/%Y %H:%M" ("--/--/---- --:--" for 0), in UTC.
std::string FormatUtcTime(uint32_t seconds);
std::string FormatUtcDateTime(uint32_t seconds);
// "%m/%d/%Y %H:%M:%S" in local time.
std::string FormatLocalDateTime(uint32_t seconds);
