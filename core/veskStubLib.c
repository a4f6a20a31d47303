/*
 * veskStubLib.c --
 *
 *	The client stub library, linked statically into extensions that call
 *	the object system through its stub tables (compiled with
 *	USE_VESK_STUBS). It holds the client's two table pointers and the
 *	binding function that sets them from the package's client data. It is
 *	C, and itself uses Tcl through Tcl's stubs, so that any extension can
 *	link it.
 */

#include <tcl.h>
#include "vesk.h"
#include "veskInt.h"

const VeskStubs *veskStubsPtr = NULL;
const VeskIntStubs *veskIntStubsPtr = NULL;

const char *
Vesk_InitStubs(
    Tcl_Interp *interp,
    const char *version,
    int exact)
{
    const VeskStubRecord *recordPtr = NULL;
    const char *actualVersion;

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
    return actualVersion;
}
