/*
 * fixture.cpp --
 *
 *	The native tests' interpreter fixture.
 */

#include "fixture.h"
#include <dlfcn.h>

Tcl_Interp *
NewVeskInterp()
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    std::string script = std::string("load ") + VESK_LIBRARY_FILE + " Vesk";

    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
	ADD_FAILURE() << "load failed: " << Tcl_GetStringResult(interp);
	Tcl_DeleteInterp(interp);
	return nullptr;
    }
    return interp;
}

void *
VeskSymbol(const char *name)
{
    /*
     * "load" has mapped the library already; RTLD_NOLOAD just returns its
     * handle, and dlsym on it finds the library's definition, not libtcl's.
     */

    void *handle = dlopen(VESK_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
	ADD_FAILURE() << "library not loaded: " << dlerror();
	return nullptr;
    }
    void *symbol = dlsym(handle, name);
    dlclose(handle);
    if (symbol == nullptr) {
	ADD_FAILURE() << "no symbol " << name;
    }
    return symbol;
}

void
VeskTest::SetUp()
{
    interp = NewVeskInterp();
    ASSERT_NE(interp, nullptr);
    fPtr = (Foundation *) Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY, NULL);
    ASSERT_NE(fPtr, nullptr);
}

void
VeskTest::TearDown()
{
    if (interp != nullptr) {
	Tcl_DeleteInterp(interp);
    }
}

std::string
VeskTest::Eval(const std::string &script)
{
    int code = Tcl_Eval(interp, script.c_str());
    std::string result = Tcl_GetStringResult(interp);

    EXPECT_EQ(code, TCL_OK) << script << "\n-> " << result;
    return result;
}

std::string
VeskTest::EvalError(const std::string &script)
{
    int code = Tcl_Eval(interp, script.c_str());

    EXPECT_EQ(code, TCL_ERROR) << script;
    return Tcl_GetStringResult(interp);
}

std::string
VeskTest::ErrorCode()
{
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_Obj *codeObj = nullptr;

    Tcl_IncrRefCount(options);
    Tcl_IncrRefCount(key);
    Tcl_DictObjGet(NULL, options, key, &codeObj);
    std::string code = (codeObj != nullptr) ? Tcl_GetString(codeObj) : "";
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    return code;
}

Object *
VeskTest::ObjectNamed(const char *name)
{
    /*
     * Read the command's client data directly: the exported lookup is for
     * clients that bind through the stub table, and libtcl may export a
     * function of the same name.
     */

    Tcl_CmdInfo info;

    if (!Tcl_GetCommandInfo(interp, name, &info)) {
	return nullptr;
    }
    return (Object *) info.objClientData;
}
