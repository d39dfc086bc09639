#include "native/calls.h"

#include <vector>

namespace native {
namespace detail {

namespace {

// Most calls fit on the stack; slot 0 stays free so callees may use
// PY_VECTORCALL_ARGUMENTS_OFFSET to prepend a bound self without copying.
constexpr size_t kStackSlots = 12;

class ArgumentStack {
public:
    explicit ArgumentStack(size_t count) {
        // The free slot counts too: 11 arguments make 12 slots and stay on the stack, 12 make 13
        // and move to the heap.
        if (count + 1 > kStackSlots) heap_.resize(count + 1);
        slots_ = heap_.empty() ? stack_ : heap_.data();
    }
    PyObject** arguments() { return slots_ + 1; }

private:
    PyObject* stack_[kStackSlots];
    std::vector<PyObject*> heap_;
    // Points into this object when the stack array is used, so an ArgumentStack must not be copied
    // or moved.
    PyObject** slots_;
};

py::object finish(PyObject* result) {
    if (!result) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

}  // namespace

py::object vectorcall(py::handle callable, std::initializer_list<py::handle> positional, py::handle keyword_names,
                      std::initializer_list<py::handle> keyword_values) {
    ArgumentStack stack(positional.size() + keyword_values.size());
    PyObject** arguments = stack.arguments();
    size_t index = 0;
    for (py::handle argument : positional) arguments[index++] = argument.ptr();
    for (py::handle argument : keyword_values) arguments[index++] = argument.ptr();
    return finish(PyObject_Vectorcall(callable.ptr(), arguments, positional.size() | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                      keyword_names.ptr()));
}

py::object vectorcall_method(py::handle self, const Name& name, std::initializer_list<py::handle> args) {
    ArgumentStack stack(args.size() + 1);
    PyObject** arguments = stack.arguments();
    arguments[0] = self.ptr();
    size_t index = 1;
    for (py::handle argument : args) arguments[index++] = argument.ptr();
    return finish(PyObject_VectorcallMethod(name.get().ptr(), arguments,
                                            (args.size() + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

}  // namespace detail
}  // namespace native
