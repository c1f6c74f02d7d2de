// Short names for atoms in test tables: L(1), F(2.5), Y("sym"), O(object).
#pragma once

#include "quarn.h"

namespace test_atoms {

inline atom L(int32_t v) {
    atom a;
    atom_setlong(&a, v);
    return a;
}

inline atom F(double v) {
    atom a;
    atom_setfloat(&a, v);
    return a;
}

inline atom Y(const char *text) {
    atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

inline atom O(void *object) {
    atom a;
    atom_setobj(&a, object);
    return a;
}

} // namespace test_atoms
