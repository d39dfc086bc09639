#include "native/format.h"

namespace native {

py::object format(py::handle value) {
    PyObject* text = PyObject_Format(value.ptr(), nullptr);
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

py::object concat(std::initializer_list<py::handle> texts) {
    py::object joined = py::str("");
    for (py::handle text : texts) {
        PyObject* longer = PyUnicode_Concat(joined.ptr(), text.ptr());
        if (!longer) throw py::error_already_set();
        joined = py::reinterpret_steal<py::object>(longer);
    }
    return joined;
}

}  // namespace native
