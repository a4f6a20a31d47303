/*
 * veskStubLib.c --
 *
 *	The client stub library, linked statically into extensions that call
 *	the object system through its stub tables (compiled with
 *	USE_VESK_STUBS). It holds the client's table pointers and the binding
 *	functions that set them from the package's client data: the two
 *	tables every system has, and the extension table of a system that
 *	announces one (veskExt.h). It is C, and itself uses Tcl through Tcl's
 *	stubs, so that any extension can link it.
 */

#include <tcl.h>
#include "vesk.h"
#include "veskInt.h"
#include "veskExt.h"

const VeskStubs *veskStubsPtr = NULL;
const VeskIntStubs *veskIntStubsPtr = NULL;
const VeskExtStubs *veskExtStubsPtr = NULL;

/*
 * Binds the two tables, and the third when the system announces it: only a
 * record registered under VESK_EXT_STUBS_KEY is read past its two
 * pointers. Sets *extPtrPtr to the third table or NULL.
 */

static const char *
BindTables(
    Tcl_Interp *interp,
    const char *version,
    int exact,
    const VeskExtStubs **extPtrPtr)
{
    const VeskStubRecord *recordPtr = NULL;
    const char *actualVersion;

    *extPtrPtr = NULL;
    actualVersion = Tcl_PkgRequireEx(interp, "Vesk", version, exact,
	    (void *) &recordPtr);
    if (actualVersion == NULL) {
	return NULL;
    }
    if (recordPtr == NULL || recordPtr->stubs == NULL
	    || recordPtr->intStubs == NULL
	    || recordPtr->stubs->header.magic != TCL_STUB_MAGIC
	    || recordPtr->intStubs->header.magic != TCL_STUB_MAGIC) {
	Tcl_ResetResult(interp);
	Tcl_AppendResult(interp, "package \"Vesk\" version ", actualVersion,
		" has no usable stub tables", NULL);
	return NULL;
    }
    veskStubsPtr = recordPtr->stubs;
    veskIntStubsPtr = recordPtr->intStubs;
    if (Tcl_GetAssocData(interp, VESK_EXT_STUBS_KEY, NULL)
	    == (ClientData) recordPtr) {
	const VeskExtStubs *extPtr =
		((const VeskExtStubRecord *) recordPtr)->extStubs;

	if (extPtr != NULL && extPtr->header.magic == TCL_STUB_MAGIC
		&& extPtr->header.epoch == VESK_EXT_STUBS_EPOCH
		&& extPtr->header.revision >= VESK_EXT_STUBS_REVISION) {
	    *extPtrPtr = extPtr;
	}
    }
    return actualVersion;
}

const char *
Vesk_InitStubs(
    Tcl_Interp *interp,
    const char *version,
    int exact)
{
    const VeskExtStubs *extPtr;
    const char *actualVersion = BindTables(interp, version, exact, &extPtr);

    if (actualVersion != NULL) {
	veskExtStubsPtr = extPtr;
    }
    return actualVersion;
}

const char *
Vesk_InitExtStubs(
    Tcl_Interp *interp,
    const char *version,
    int exact)
{
    const VeskExtStubs *extPtr;
    const char *actualVersion = BindTables(interp, version, exact, &extPtr);

    if (actualVersion == NULL) {
	return NULL;
    }
    if (extPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("package \"Vesk\" version %s"
		" has no extension stub table of revision %d or later: it"
		" offers only the public and internal tables", actualVersion,
		VESK_EXT_STUBS_REVISION));
	Tcl_SetErrorCode(interp, "VESK", "STUBS", "NOEXTENSION", NULL);
	return NULL;
    }
    veskExtStubsPtr = extPtr;
    return actualVersion;
}
