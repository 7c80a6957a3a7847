// Model properties turned into service values. A property is read through a
// holder of its own type: the caller makes the holder, the conversion runs
// the object's extractor for it and converts what it holds. A holder is
// taken by value, so it is gone on every path out, a throwing extractor's too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <vector>

#include "common/ChoiceIds.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "model/parts/ValueHolders.h"
#include "values/STRING.h"

class QArray;
class QLogicalDrive;
class QScsiController;

namespace Service {

// The holder of the property whose model extractor is not an overload of
// Get: it names the reading it stands for.
class LogicalDriveConfiguredValue : public ByteValue {};

void ExtractInto(const QLogicalDrive& drive, LogicalDriveConfiguredValue& out);

// Every other holder is filled by the object's own Get overload.
template <class Object, class Holder>
requires requires(Object& object, Holder& holder) { object.Get(holder); }
void ExtractInto(Object& object, Holder& holder) { object.Get(holder); }

template <class Object, class Holder>
auto ExtractValue(Object& object, Holder holder) {
    ExtractInto(object, holder);
    return holder.Get();
}

// Any non-zero byte is YES.
template <class Object, class Holder>
int32_t ExtractYesNo(Object& object, Holder holder) {
    ExtractInto(object, holder);
    return BoolToYesNo(holder.Get() != 0);
}

template <class Object, class Holder>
std::string ExtractDecimalText(Object& object, Holder holder) {
    ExtractInto(object, holder);
    return std::to_string(static_cast<unsigned long long>(holder.Get()));
}

template <class Object, class Holder>
STRING ExtractText(Object& object, Holder holder) {
    ExtractInto(object, holder);
    return holder.Get();
}

// The object's extractor leaves a data atom as it is; the copy returned reads
// its field from the current command cache.
template <class Object, class Atom>
Atom ExtractAtom(Object& object, Atom atom) {
    object.GetAtomProperty(atom);
    return atom;
}

// The low byte as one character; 0 appends nothing, as a zero-terminated
// text of it would.
inline std::string& AppendCharacter(std::string& text, uint32_t value) {
    const char character = static_cast<char>(value & 0xFF);
    if (character != '\0') text.push_back(character);
    return text;
}

// "A" for array 0 to "Z" for 25, then on past the six signs after "Z": "a"
// for 26.
inline std::string ArrayLetter(uint16_t number) {
    std::string letter;
    const uint32_t code = 'A' + uint32_t{number};
    return AppendCharacter(letter, code > 'Z' ? code + 6 : code);
}

// The characters of a fixed text field up to its first zero byte, at most
// its length.
template <class Bytes>
std::string& AppendFieldText(std::string& text, const Bytes& field) {
    for (unsigned char byte : field) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// The name field at the start of the logical drive's information record.
std::string GetLogicalDriveStructureText(const QLogicalDrive& drive);

// YES when the object reports any of the state codes 1, 2 and 3.
template <class Codes>
int32_t HasAnyStateIn(Codes codes) {
    std::vector<int> wanted = {2, 3, 1};
    std::vector<int> held(codes.begin(), codes.end());
    std::sort(wanted.begin(), wanted.end());
    std::sort(held.begin(), held.end());
    std::vector<int> common;
    std::set_intersection(wanted.begin(), wanted.end(), held.begin(), held.end(), std::back_inserter(common));
    return BoolToYesNo(!common.empty());
}
int32_t HasAnyStateOf(QScsiController& controller);
int32_t HasAnyStateOf(QArray& array);
int32_t HasAnyStateOf(QLogicalDrive& drive);

// The RAID choice of each level object of the range, in order.
template <class LevelIterator>
std::vector<int32_t> MakeRaidChoiceList(LevelIterator first, LevelIterator last) {
    std::vector<int32_t> choices;
    for (; first != last; ++first) choices.push_back(RaidCodeToChoice((*first)->GetCode()));
    return choices;
}

}  // namespace Service
