/*
 * fixture.h --
 *
 *	Test fixture of the native tests: a fresh interpreter with the built
 *	library loaded through "load", as a real host loads it, plus helpers to
 *	evaluate scripts and reach the per-interpreter records.
 */

#ifndef VESK_TEST_FIXTURE_H
#define VESK_TEST_FIXTURE_H

#include "veskPrivate.h"
#include <gtest/gtest.h>
#include <string>

/*
 * Creates an interpreter and loads the library into it; returns NULL (with a
 * failure recorded) when loading fails.
 */

Tcl_Interp *NewVeskInterp();

/*
 * The library's own definition of an exported function. Native tests never
 * call an exported name directly: a Tcl build may export functions of the
 * same names (with other signatures), and a direct call would bind to those.
 */

void *VeskSymbol(const char *name);

template <typename F>
F *
VeskFunction(const char *name)
{
    return reinterpret_cast<F *>(VeskSymbol(name));
}

#define VESK_FN(name) (VeskFunction<decltype(name)>(#name))

/*
 * The chain cache that calls through an object's public command (or its
 * "my") use: the object's own while it has definitions of its own, else
 * its class's, shared by the class's plain instances.
 */

inline Tcl_HashTable *
ChainCacheOf(Object *oPtr, bool viaMy = false)
{
    ChainCaches *cachesPtr = (oPtr->flags & OBJ_OWN_CHAINS)
	    ? &oPtr->extrasPtr->chainCaches : &oPtr->selfClass->chainCaches;

    return cachesPtr->tables[viaMy ? 0 : CHAIN_PUBLIC];
}

class VeskTest : public ::testing::Test {
protected:
    Tcl_Interp *interp = nullptr;
    Foundation *fPtr = nullptr;

    void SetUp() override;
    void TearDown() override;

    /* Evaluates a script; fails the test if it does not return TCL_OK. */
    std::string Eval(const std::string &script);
    /* Evaluates a script that must fail; returns its error message. */
    std::string EvalError(const std::string &script);
    /* The error code the interpreter holds, as a string. */
    std::string ErrorCode();
    /* The record behind an object command's name, or NULL. */
    Object *ObjectNamed(const char *name);
};

#endif
