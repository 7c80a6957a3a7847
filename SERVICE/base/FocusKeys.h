// Lists of focus keys over a model container and the predicates they are
// built with. A walk visits the elements in the container's own order (the
// occupied slots of a model container ascending, a list in list order), asks
// the predicate of each, and appends the focus key of every element that
// passes. Predicates are small values taking a pointer to one element;
// combinators own their members by value.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "glue/Focus.h"

namespace Service {

using FocusKeyList = std::vector<std::string>;

namespace Detail {

// A model container's iterator hands out its element through Current and
// steps by postfix increment; a standard one by * and ++.
template <class Iterator>
auto* ElementAt(const Iterator& it) {
    if constexpr (requires { it.Current(); }) {
        return it.Current();
    } else {
        return &*it;
    }
}

template <class Iterator>
void Advance(Iterator& it) {
    it++;
}

}  // namespace Detail

template <class P1, class P2>
class And {
public:
    And(P1 first, P2 second) : first_(std::move(first)), second_(std::move(second)) {}
    // The second member is asked only when the first holds.
    template <class Element>
    bool operator()(Element* element) const {
        return first_(element) && second_(element);
    }

private:
    P1 first_;
    P2 second_;
};

template <class P>
class Not {
public:
    explicit Not(P inner) : inner_(std::move(inner)) {}
    template <class Element>
    bool operator()(Element* element) const {
        return !inner_(element);
    }

private:
    P inner_;
};

template <class P1, class P2>
And<P1, P2> MakeAnd(P1 first, P2 second) {
    return And<P1, P2>(std::move(first), std::move(second));
}

template <class P>
Not<P> MakeNot(P inner) {
    return Not<P>(std::move(inner));
}

// Appends the focus key of each element the predicate accepts to a list
// the caller owns.
template <class Predicate>
class FocusKeyCollector {
public:
    FocusKeyCollector(FocusKeyList& keys, Predicate predicate) : keys_(&keys), predicate_(std::move(predicate)) {}
    template <class Element>
    void operator()(Element* element) {
        if (predicate_(element)) keys_->push_back(Glue::GetFocusKey(*element));
    }

private:
    FocusKeyList* keys_;
    Predicate predicate_;
};

template <class Predicate>
FocusKeyCollector<Predicate> MakeFocusKeyCollector(FocusKeyList& keys, Predicate predicate) {
    return FocusKeyCollector<Predicate>(keys, std::move(predicate));
}

// Runs the collector over [first, last) and hands it back.
template <class Iterator, class Predicate>
FocusKeyCollector<Predicate> WalkFocusKeys(Iterator first, Iterator last, FocusKeyCollector<Predicate> collector) {
    for (; first != last; Detail::Advance(first)) collector(Detail::ElementAt(first));
    return collector;
}

// The focus key of every element of [first, last), in order.
template <class Iterator>
FocusKeyList CollectFocusKeys(Iterator first, Iterator last) {
    FocusKeyList keys;
    for (; first != last; Detail::Advance(first)) keys.push_back(Glue::GetFocusKey(*Detail::ElementAt(first)));
    return keys;
}

// The first position whose element the predicate accepts; last when none.
template <class Iterator, class Predicate>
Iterator FindFirst(Iterator first, Iterator last, Predicate predicate) {
    for (; first != last; Detail::Advance(first)) {
        if (predicate(Detail::ElementAt(first))) return first;
    }
    return last;
}

template <class Iterator, class Predicate>
bool AnyOf(Iterator first, Iterator last, Predicate predicate) {
    return !(FindFirst(first, last, std::move(predicate)) == last);
}

// What a standard output stream writes with default settings: "16", "2.04".
inline std::string ToText(unsigned int value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}
inline std::string ToText(float value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace Service
