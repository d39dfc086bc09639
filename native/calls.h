// Calls by vectorcall, with keyword names interned once. Arguments go in the order written,
// keywords after the positional ones, exactly as a Python call expression passes them.
//
// The rule: on per-request paths (Pathmoor's _dispatch and the request record it builds,
// Fetchwell's request operations and _Internal_HandleResponse) every call goes through
// native::call / native::call_method; everywhere else, pybind11's own call reads best:
// callable(a, py::arg("k") = v), object.attr(name)(a). pybind11 calls by vectorcall too, but
// builds its keyword names anew on every call (a list, a tuple and one text per keyword) and
// the callee then matches names that are not interned. Measured with callgrind on CPython
// 3.10, pybind11's call costs 22% more instructions per dispatch (hit on the last of 50
// actions), 91% more per ZOP_GET and 13% more per ZOP_POST_JSON (both over a canned session).
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <initializer_list>

#include "native/names.h"

namespace py = pybind11;

namespace native {

// A call site's keyword names, as one interned tuple made at first use and kept for the
// life of the process.
template <size_t N>
class Keywords {
public:
    template <class... Texts>
    constexpr explicit Keywords(Texts... texts) : texts_{texts...} {}
    Keywords(const Keywords&) = delete;
    Keywords& operator=(const Keywords&) = delete;

    py::handle names() const {
        if (!tuple_) {
            py::tuple tuple(N);
            for (size_t i = 0; i < N; ++i) {
                PyObject* name = PyUnicode_InternFromString(texts_[i]);
                if (!name) throw py::error_already_set();
                PyTuple_SET_ITEM(tuple.ptr(), i, name);
            }
            tuple_ = tuple.release().ptr();
        }
        return tuple_;
    }

private:
    const char* texts_[N];
    mutable PyObject* tuple_ = nullptr;
};

template <class... Texts>
Keywords(Texts...) -> Keywords<sizeof...(Texts)>;

namespace detail {
py::object vectorcall(py::handle callable, std::initializer_list<py::handle> positional, py::handle keyword_names,
                      std::initializer_list<py::handle> keyword_values);
py::object vectorcall_method(py::handle self, const Name& name, std::initializer_list<py::handle> args);
}  // namespace detail

// callable(*positional)
inline py::object call(py::handle callable, std::initializer_list<py::handle> positional = {}) {
    return detail::vectorcall(callable, positional, py::handle(), {});
}

// callable(*positional, name0=values[0], name1=values[1], ...)
template <size_t N>
py::object call(py::handle callable, std::initializer_list<py::handle> positional, const Keywords<N>& keywords,
                std::initializer_list<py::handle> values) {
    return detail::vectorcall(callable, positional, keywords.names(), values);
}

// self.name(*args), looked up on self at the moment of the call.
inline py::object call_method(py::handle self, const Name& name, std::initializer_list<py::handle> args = {}) {
    return detail::vectorcall_method(self, name, args);
}

}  // namespace native
