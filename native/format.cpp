#include "native/format.h"

#include <algorithm>

namespace native {

py::object format(py::handle value) {
    PyObject* text = PyObject_Format(value.ptr(), nullptr);
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

// One allocation for the whole text, as the interpreter builds an f-string.
py::object concat(std::initializer_list<py::handle> texts) {
    Py_ssize_t length = 0;
    Py_UCS4 widest = 0;
    for (py::handle text : texts) {
        if (!PyUnicode_Check(text.ptr())) {
            PyErr_Format(PyExc_TypeError, "can only concatenate str (not \"%.200s\") to str",
                         Py_TYPE(text.ptr())->tp_name);
            throw py::error_already_set();
        }
#if PY_VERSION_HEX < 0x030C0000
        // Texts made through the legacy API are readied on demand; from 3.12 every text is.
        if (PyUnicode_READY(text.ptr()) < 0) throw py::error_already_set();
#endif
        length += PyUnicode_GET_LENGTH(text.ptr());
        widest = std::max(widest, PyUnicode_MAX_CHAR_VALUE(text.ptr()));
    }
    PyObject* joined = PyUnicode_New(length, widest);
    if (!joined) throw py::error_already_set();
    py::object result = py::reinterpret_steal<py::object>(joined);
    Py_ssize_t offset = 0;
    for (py::handle text : texts) {
        Py_ssize_t piece = PyUnicode_GET_LENGTH(text.ptr());
        if (PyUnicode_CopyCharacters(joined, offset, text.ptr(), 0, piece) < 0) throw py::error_already_set();
        offset += piece;
    }
    return result;
}

}  // namespace native
